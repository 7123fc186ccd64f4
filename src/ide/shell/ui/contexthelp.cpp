#include "ide/shell/ui/contexthelp.h"

#include "ide/shell/helptopics.h"
#include "network/ui/formorvnetinfo.h"
#include "state/project.h"
#include "tools/devicemanager/ui/formdevice.h"

#include <QApplication>
#include <QDockWidget>
#include <QEvent>
#include <QHelpEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QWhatsThis>
#include <QWidget>

TContextHelp::TContextHelp(std::function<void(int topic)> showTopic, QObject* parent)
    : QObject(parent), FShowTopic(std::move(showTopic)) {
    qApp->installEventFilter(this);
}

namespace {

// The topic a control carries itself: the one set on it, else the one its name gives.
int OwnTopic(const QWidget* w) {
    for (const char* name : {"HelpContext", "helpContext"})
        if (const int topic = w->property(name).toInt(); topic > 0)
            return topic;
    return NamedHelpTopic(w->objectName());
}

// The views that choose the topic from the row under the mouse, and that row's topic; 0 when the
// click is on none of them.
int ViewTopic(const QWidget* widget, const QPoint& globalPos) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QString name = w->objectName();
        if (name == QLatin1String("TreeProject")) {
            const auto* tree = qobject_cast<const QTreeWidget*>(w);
            if (!tree)
                return 0;
            QTreeWidgetItem* item = tree->itemAt(tree->viewport()->mapFromGlobal(globalPos));
            if (!item || item->text(0).trimmed().isEmpty())
                return ProjectTreeHelpTopic(-1, -1);
            QTreeWidgetItem* branch = nullptr;
            while (item->parent()) {
                branch = item;
                item = item->parent();
            }
            return ProjectTreeHelpTopic(tree->indexOfTopLevelItem(item),
                                        branch ? item->indexOfChild(branch) : -1);
        }
        if (name == QLatin1String("TreeSetup"))
            return NamedHelpTopic(name);
        // The Documents window's tabs of the Home page and of the project properties have topics of
        // their own; its other tabs and pages take the window's.
        if (name == QLatin1String("WinDocument")) {
            const auto* pager = qobject_cast<const QTabWidget*>(w);
            const QTabBar* tabs = pager ? pager->tabBar() : nullptr;
            if (!tabs || (widget != tabs && !tabs->isAncestorOf(widget)))
                return 0;
            const QWidget* page = pager->widget(tabs->tabAt(tabs->mapFromGlobal(globalPos)));
            const QString pageName = page ? page->objectName() : QString();
            return pageName == QLatin1String("ElScrollBox2")   ? 146
                   : pageName == QLatin1String("ElScrollBox4") ? 147
                                                               : 0;
        }
        if (name == QLatin1String("TreeDevice")) {
            for (const QWidget* f = w; f; f = f->parentWidget())
                if (const auto* form = qobject_cast<const TFormDevice*>(f))
                    return DeviceTreeHelpTopic(form->FSelectInterface);
            return NamedHelpTopic(name);
        }
        // A control of its own inside a view keeps its own topic.
        if (w->property("HelpContext").toInt() > 0 || w->property("helpContext").toInt() > 0)
            return 0;
    }
    return 0;
}

} // namespace

int TContextHelp::HelpTopicOf(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (const int topic = OwnTopic(w); topic > 0)
            return topic;
    return 0;
}

int TContextHelp::PickedTopic(QWidget* widget, const QPoint& globalPos) {
    if (const int topic = ViewTopic(widget, globalPos); topic > 0)
        return topic;
    // The control named in the topic rules is the one that carries the topic: with composed controls
    // the click lands on one of its parts.
    QWidget* carrier = widget;
    while (carrier && OwnTopic(carrier) <= 0)
        carrier = carrier->parentWidget();
    QWidget* named = carrier ? carrier : widget;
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
    const int topic = RefineHelpTopic(pick);
    // The control keeps the topic it was last shown with as its own.
    if (topic > 0 && carrier)
        carrier->setProperty("HelpContext", topic);
    return topic;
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
        auto* w = static_cast<QWidget*>(watched);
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
