#include "common/ui/mainwindowowner.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {
QPointer<QWidget> gMainWindow;

// The frame a window manager draws around a window; before the window was first shown it is not
// known yet and a title bar's worth is assumed.
QMargins FrameOf(const QWidget* window) {
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    if (outer != inner)
        return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                outer.bottom() - inner.bottom()};
    return {4, 30, 4, 4};
}
} // namespace

QWidget* MainWindowOwner() {
    return gMainWindow.data();
}

void SetMainWindowOwner(QWidget* window) {
    gMainWindow = window;
}

QRect ScreenRoom(const QWidget* window, const QWidget* over) {
    QScreen* screen = over ? over->screen() : nullptr;
    if (!screen && window)
        screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen || !window)
        return {};
    return screen->availableGeometry().marginsRemoved(FrameOf(window));
}

void FitOnScreen(QWidget* window, QSize wanted, const QWidget* over) {
    if (!window)
        return;
    const QRect room = ScreenRoom(window, over);
    if (room.isValid())
        wanted = wanted.boundedTo(room.size());
    window->resize(wanted.expandedTo(window->minimumSize()));
    CentreOver(window, over);
}

void CentreOver(QWidget* window, const QWidget* over) {
    if (!window || !over)
        return;
    const QRect o = over->frameGeometry();
    int left = o.left() + (o.width() - window->width()) / 2;
    int top = o.top() + (o.height() - window->height()) / 2;
    // A window centred over one that reaches past the screen's edge is kept on the screen, its
    // title bar first (a top-level window's position is that of its frame).
    if (const QRect room = ScreenRoom(window, over); room.isValid()) {
        const QMargins frame = FrameOf(window);
        const QRect area = room.marginsAdded(frame);
        const int outerWidth = window->width() + frame.left() + frame.right();
        const int outerHeight = window->height() + frame.top() + frame.bottom();
        left = std::max(std::min(left, area.right() + 1 - outerWidth), area.left());
        top = std::max(std::min(top, area.bottom() + 1 - outerHeight), area.top());
    }
    window->move(left, top);
}

void WidenForTitle(QWidget* window) {
    if (!window)
        return;
    QFont font = window->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.15);
    // On X11 the title carries the program's name after it.
    QString title = window->windowTitle();
    if (const QString program = QGuiApplication::applicationDisplayName();
        !program.isEmpty() && !title.contains(program))
        title += QStringLiteral(" \u2014 ") + program;
    // The icon and the three buttons of the bar, with the bar's padding.
    const int need = QFontMetrics(font).horizontalAdvance(title) + 4 * 26 + 24;
    if (window->width() < need)
        window->resize(need, window->height());
}
