#pragma once

// A user's road through a launched program's windows, one step at a time, reaching every command
// as a user does: menus of the menu bar, buttons, the menus of buttons and shortcut keys. A step
// that names a menu, item or control the windows do not show (or show disabled) fails, and the
// road ends there.
//
// Steps are separated by ";" or new lines:
//   menu View>ORVNET Network Manager   the menu bar's menu, then its items, by their texts
//   click Update                       a visible, enabled button by its text or its tooltip
//   popup Perform selected operations>Enumerate
//                                      an item of the menu of a visible button
//   check Perform selected operations>Run Discovery
//                                      the same for a check item, left alone when it is checked
//   key Ctrl+Shift+U                   the enabled command of a visible window with this shortcut
//   wait 500                           serves the windows' events for that many ms
//   text EditNodes                     writes "text|EditNodes|<text>" of the widget of that name
//   shot /tmp/map.png                  saves the main window as a PNG file
// Each step that went through writes "ok|<step>", a failed one "error|<step>|<why>".
#include <QString>
#include <QStringList>

class QWidget;

// Runs the steps against the program's windows; lines go to the list. False when a step failed.
bool RunSimSteps(QWidget* mainWindow, const QString& steps, QStringList& lines);
