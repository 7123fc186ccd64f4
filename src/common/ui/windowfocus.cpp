/*
 * Gives keyboard focus to the dock or top-level window around a widget, on request or through an
 * event filter, and raises windows.
 */
#include "common/ui/windowfocus.h"

#include <QDockWidget>
#include <QEvent>

namespace {

class TWindowFocusOnPress : public QObject {
public:
    explicit TWindowFocusOnPress(QObject* parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            FocusOwnWindow(qobject_cast<QWidget*>(watched));
        return false;
    }
};

} // namespace

void FocusOwnWindow(QWidget* widget) {
    if (!widget)
        return;
    QWidget* target = widget->window();
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* dock = qobject_cast<QDockWidget*>(w)) {
            // The nearest enclosing dock wins, because window() on a docked panel returns the main
            // window instead.
            target = dock;
            break;
        }
    if (target->isVisible() && target->isEnabled())
        target->setFocus(Qt::MouseFocusReason);
}

void BringWindowToFront(QWidget* window) {
    if (!window)
        return;
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
}

void FocusWindowOnPress(std::initializer_list<QWidget*> passive) {
    // Each filter is a child of the widget it watches, so Qt deletes both together. Null entries
    // are skipped.
    for (QWidget* w : passive)
        if (w)
            w->installEventFilter(new TWindowFocusOnPress(w));
}
