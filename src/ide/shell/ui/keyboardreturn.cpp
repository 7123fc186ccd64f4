#include "ide/shell/ui/keyboardreturn.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDockWidget>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

// A widget that takes the keys the user types: a button that was pressed to open a window is not
// where the typing goes on once the window closes.
bool TakesTyping(const QWidget* w) {
    return w->focusPolicy() != Qt::NoFocus && !qobject_cast<const QAbstractButton*>(w);
}

// The keyboard stands where the program or the user put it, on a widget that is there.
bool Alive(const QWidget* w) {
    return w && w->isEnabled() && w->isVisible();
}

} // namespace

TKeyboardReturn::TKeyboardReturn(QWidget& main) : QObject(&main), FMain(main) {
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { FocusChanged(now); });
    // Every window of the program: the main window's activation and the closing of the others.
    qApp->installEventFilter(this);
}

bool TKeyboardReturn::InMain(const QWidget* w) const {
    for (; w; w = w->parentWidget()) {
        if (w == &FMain)
            return true;
        // A dialog or tool window is a window of its own, also when the main window owns it.
        if (w->isWindow() && !qobject_cast<const QDockWidget*>(w))
            return false;
    }
    return false;
}

void TKeyboardReturn::FocusChanged(QWidget* now) {
    if (now && InMain(now) && TakesTyping(now) && now->isEnabled()) {
        FLast = now;
        return;
    }
    // The keyboard left for nothing.
    if (!now)
        GiveBackLater();
}

bool TKeyboardReturn::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::WindowActivate || type == QEvent::Hide) && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->isWindow() && w == &FMain && type == QEvent::WindowActivate) {
            GiveBackLater();
        } else if (w->isWindow() && w != &FMain && type == QEvent::Hide &&
                   !(w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip)) {
            // The window the user worked in closes: the main window takes the keyboard back, also
            // when the window manager activates no window of the program in its place.
            if (w->isActiveWindow())
                FReactivate = true;
            GiveBackLater();
        }
    }
    return QObject::eventFilter(watched, event);
}

void TKeyboardReturn::GiveBackLater() {
    if (FQueued)
        return;
    FQueued = true;
    QTimer::singleShot(0, this, [this] {
        FQueued = false;
        GiveBack();
    });
}

void TKeyboardReturn::GiveBack() {
    if (!FMain.isVisible() || QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return;
    QWidget* active = QApplication::activeWindow();
    if (!active) {
        if (FReactivate && !FMain.isMinimized())
            FMain.activateWindow();
        FReactivate = false;
        return;
    }
    if (!InMain(active))
        return;
    FReactivate = false;
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->window() == active && Alive(focus))
        return;
    if (FLast && FLast->window() == active && Alive(FLast) && FLast->focusPolicy() != Qt::NoFocus)
        FLast->setFocus(Qt::OtherFocusReason);
}
