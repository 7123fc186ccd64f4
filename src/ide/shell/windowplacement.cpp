/*
 * Fits a stored window rectangle to a screen size; centring moves the window but keeps its stored
 * size.
 */
#include "ide/shell/windowplacement.h"

#include <algorithm>

QRect DesktopWindowPlacement(const QRect& stored, const QSize& screen, bool centerWindow) {
    int left = stored.left();
    int top = stored.top();
    int width = stored.width();
    int height = stored.height();
    if (centerWindow) {
        left = width < screen.width() ? (screen.width() - width) / 2 : 1;
        top = height < screen.height() ? (screen.height() - height) / 2 : 1;
    } else {
        width = std::min(width, screen.width());
        height = std::min(height, screen.height());
        // Uses the width already cut above: left 1500 with width 800 on a 1920 screen reaches
        // 2300, so left becomes 0.
        if (left + width > screen.width() || left < 0)
            left = 0;
        if (top + height > screen.height() || top < 0)
            top = 0;
    }
    return QRect(left, top, width, height);
}
