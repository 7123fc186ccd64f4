#include "ide/shell/ui/contexthelp.h"

#include "ide/shell/helptopics.h"
#include "network/ui/formorvnetinfo.h"
#include "state/project.h"

#include <QApplication>
#include <QDockWidget>
#include <QEvent>
#include <QHelpEvent>
#include <QWhatsThis>
#include <QWidget>

TContextHelp::TContextHelp(std::function<void(int topic)> showTopic, QObject* parent)
    : QObject(parent), FShowTopic(std::move(showTopic)) {
    qApp->installEventFilter(this);
}

int TContextHelp::HelpTopicOf(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        for (const char* name : {"HelpContext", "helpContext"}) {
            const int topic = w->property(name).toInt();
            if (topic > 0)
                return topic;
        }
    }
    return 0;
}

int TContextHelp::PickedTopic(const QWidget* widget, const QPoint& globalPos) {
    // The control named in the topic rules is the one that carries the topic: with composed controls
    // the click lands on one of its parts.
    const QWidget* carrier = widget;
    while (carrier && carrier->property("HelpContext").toInt() <= 0 &&
           carrier->property("helpContext").toInt() <= 0)
        carrier = carrier->parentWidget();
    const QWidget* named = carrier ? carrier : widget;
    THelpPick pick;
    pick.Name = named->objectName();
    pick.ParentName = named->parentWidget() ? named->parentWidget()->objectName() : QString();
    pick.OwnTopic = HelpTopicOf(widget);
    const QPoint local = named->mapFromGlobal(globalPos);
    pick.LocalX = local.x();
    pick.LocalY = local.y();
    if (const QString dockName = HelpTopicDock(pick.Name); !dockName.isEmpty())
        if (const auto* dock = named->window()->findChild<QDockWidget*>(dockName))
            pick.DockOffset = globalPos.x() - dock->mapToGlobal(QPoint(0, 0)).x();
    pick.TerminalMode = CurrentProject ? int(CurrentProject->Terminal.Mode) : 0;
    return RefineHelpTopic(pick);
}

bool TContextHelp::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::EnterWhatsThisMode:
        TFormORVNETinfo::HelpMode = true;
        break;
    case QEvent::LeaveWhatsThisMode:
        TFormORVNETinfo::HelpMode = false;
        break;
    case QEvent::QueryWhatsThis:
        // The help cursor over every control a pick can serve.
        if (watched->isWidgetType()) {
            const auto* w = static_cast<QWidget*>(watched);
            if (TFormORVNETinfo::IsInfoTree(w) || HelpTopicOf(w) > 0) {
                event->accept();
                return true;
            }
        }
        break;
    case QEvent::WhatsThis: {
        if (!watched->isWidgetType())
            break;
        const auto* w = static_cast<QWidget*>(watched);
        if (TFormORVNETinfo::IsInfoTree(w)) {
            // The tree's own handler takes this click.
            TFormORVNETinfo::InfoTreeHelpPending = true;
            break;
        }
        const int topic = PickedTopic(w, static_cast<QHelpEvent*>(event)->globalPos());
        if (topic <= 0)
            break; // the mode ends when the button is released
        event->accept();
        QWhatsThis::leaveWhatsThisMode();
        if (FShowTopic)
            FShowTopic(topic);
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
