#pragma once

#include <QRect>
#include <QSize>

class QWidget;

// The main window that owns and centres the program's dialogs; nullptr before it exists.
QWidget* MainWindowOwner();
void SetMainWindowOwner(QWidget* window);

// Moves the window so that it is centred over `over` (halves rounded towards zero), kept inside
// the screen's available area; nothing when `over` is nullptr.
void CentreOver(QWidget* window, const QWidget* over);

// The area of the screen of `over` (or of the window's own) that the window's inside may take:
// the screen's available area less the window manager's frame.
QRect ScreenRoom(const QWidget* window, const QWidget* over);

// Gives the window the size it wants as far as the screen lets it, then centres it over `over`.
void FitOnScreen(QWidget* window, QSize wanted, const QWidget* over);

// Widens the window so that the window manager's title bar shows its whole title beside the
// bar's buttons (the bar's bold font is assumed a little larger than the window's own).
void WidenForTitle(QWidget* window);
