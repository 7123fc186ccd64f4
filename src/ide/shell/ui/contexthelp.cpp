#include "ide/shell/ui/contexthelp.h"

#include "network/ui/formorvnetinfo.h"

#include <QApplication>
#include <QEvent>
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
        const int topic = HelpTopicOf(w);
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
