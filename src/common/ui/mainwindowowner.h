#pragma once

class QWidget;

// The main window that owns and centres the program's dialogs; nullptr before it exists.
QWidget* MainWindowOwner();
void SetMainWindowOwner(QWidget* window);

// Moves the window so that it is centred over `over` (halves rounded towards zero); nothing when
// `over` is nullptr.
void CentreOver(QWidget* window, const QWidget* over);
