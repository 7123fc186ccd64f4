#pragma once

#include <QRect>
#include <QSize>

// Where a desktop puts the main window: the stored rectangle, centred on the screen when the
// setting CenterWindow is on, else cut to the screen and moved to 0 where it would stick out.
QRect DesktopWindowPlacement(const QRect& stored, const QSize& screen, bool centerWindow);
