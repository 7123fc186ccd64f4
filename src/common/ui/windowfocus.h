#pragma once
// A press of the mouse on a passive part of a dock window (a tool panel, a label, a tab row, a grid
// header) gives that window the keyboard focus, as a click on any of its controls would: an entry of
// another window being left commits its value, and keys then go to the window the user pointed at.
#include <QWidget>

// The dock window `widget` lies in (itself when it is one), or its top-level window when it is in
// no dock. The focus is given only while that window is shown and enabled.
void FocusOwnWindow(QWidget* widget);

// Every mouse press on one of `passive` runs FocusOwnWindow on it; the press then goes on to the
// widget as before (a tab is still chosen, a header still sorts).
void FocusWindowOnPress(std::initializer_list<QWidget*> passive);

// Brings a top-level window to the front: a minimised one comes back in the state it had before
// (a maximised window maximised), then it is raised and activated.
void BringWindowToFront(QWidget* window);
