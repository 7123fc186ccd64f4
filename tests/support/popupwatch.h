#pragma once

// Acts on the next popup menu once it is open. A menu run by exec() holds the test until it closes,
// and on a busy machine it can open later than any fixed delay (the focus change before it may serve
// the event queue first): the watch looks every few milliseconds until a menu is up, acts on it
// once, and stops looking when it goes out of scope, so a menu that never opens fails the test's
// own checks instead of hanging it.
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTimer>

#include <functional>
#include <utility>

class TPopupWatch {
public:
    explicit TPopupWatch(std::function<void(QMenu*)> act) : FAct(std::move(act)) {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || FSeen)
                return;
            // The window system activates the menu after it shows; a menu closed before that leaves
            // no window active when the activation arrives. Some window systems never activate a
            // popup, hence the limit.
            if (!FOpen.isValid())
                FOpen.start();
            if (QGuiApplication::focusWindow() != menu->windowHandle() && FOpen.elapsed() < 200)
                return;
            FSeen = true;
            FTimer.stop();
            FAct(menu);
        });
        FTimer.start(5);
    }
    TPopupWatch(const TPopupWatch&) = delete;
    TPopupWatch& operator=(const TPopupWatch&) = delete;
    bool Seen() const { return FSeen; }

private:
    std::function<void(QMenu*)> FAct;
    QTimer FTimer;
    QElapsedTimer FOpen;
    bool FSeen = false;
};
