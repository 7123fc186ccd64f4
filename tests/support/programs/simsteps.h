#pragma once

// A user's road through a launched program's windows, one step at a time, reaching every command
// as a user does: menus of the menu bar, buttons, the menus of buttons and shortcut keys. A step
// that names a menu, item or control the windows do not show (or show disabled) fails, and the
// road ends there.
//
// Steps are separated by ";" or new lines:
//   menu View>ORVNET Network Manager   the menu bar's menu, then its items, by their texts
//   click Update                       a visible, enabled button by its text or its tooltip (one
//                                      its toolbar had no room for is reached as through the
//                                      toolbar's extension button), or else the tab of a visible
//                                      tab bar
//   popup Perform selected operations>Enumerate
//                                      an item of the menu of a visible button
//   check Perform selected operations>Run Discovery
//                                      the same for a check item, left alone when it is checked
//   uncheck Perform selected operations>Run Discovery
//                                      the same, left alone when it is not checked
//   key Ctrl+Shift+U                   the enabled command of a visible window (or of its menu
//                                      bar's menus) with this shortcut
//   press Ctrl+Num++                   presses and releases keys that no command carries in the
//                                      widget that has the focus ("Num" marks the numeric pad); a
//                                      printable key without Ctrl or Alt types its character
//   set SpinEditMaxZone 12             types a value into the field of that name (spin box, line
//                                      edit, or the combo box item with that text)
//   mouse StatusPanel1                 clicks the middle of the widget of that name with the left
//                                      button (for widgets that are no buttons)
//   mouse ButtonAbort5 ~ ^Close$       the same once the text the widget shows matches the pattern
//                                      after " ~ " (a button whose caption changes as its command ends)
//   double StatusPanel2                the same with a double click
//   select USB>PK-U>0EA1B2C3           clicks a row of a visible tree by the path of its captions
//                                      (as the user reads them, markup left out), opening each
//                                      collapsed row on the way by its branch mark; a row of a
//                                      visible table (a list) by the caption of its first column,
//                                      else of a visible list view (a file dialog's files)
//   open Source>main.c                 the same with a double click on the row
//   row SIM cloud>10A1B2C5             writes "row|<path>|<column texts as stored, '|' apart>|
//                                      <shown|hidden>|<checkable: on|off|disabled|none>"
//   pictures 7                         writes "pictures|<path>|<picture index of each cell, '-'
//                                      where it draws none>" of that row of the network table
//   context GridBreakPoints 0 2        a right click on the cell (row, column from 0) of the list or
//                                      grid of that name
//   choose Hit Count ...               an item of the popup menu that shows now (by its path)
//   cells GridBreakPoints 0            writes "cells|GridBreakPoints|0|<column texts as stored,
//                                      '|' apart>" of that row (from 0) of the list or grid
//                                      ("*": a line for each row, none for an empty list)
//   checked CheckTermRepeat            writes "checked|CheckTermRepeat|yes" (or "no") of the check
//                                      box of that name
//   enabled Connect                    writes "enabled|Connect|yes" (or "no") of the visible button
//                                      with that text or tooltip
//   row USB>PK-U>0EA1B2C4 ~ C0C0C0     a report (text, row, pictures, enabled, checked, cells) with
//                                      " ~ <pattern>" waits until a line it writes matches the
//                                      pattern (a row another process changes, a count a later
//                                      event raises), then writes its lines
//   state after-com                    writes the program's state lines (status panels, logs) each
//                                      with "after-com|" before it
//   await /tmp/p1.locked               waits until that file exists (another process's signal)
//   until ^log\|.*Connected to USB      waits until one of the state lines matches the pattern;
//                                      "until 2 <pattern>" until two of them do; one that gives
//                                      up writes the lines it saw, each with "until|" before it
//   signal /tmp/p2.saw                 creates that file
//   type CloudEditGWPwd gw1            types into the text field of that name as the user does: its
//                                      text selected, the new text typed key by key, then Enter (an
//                                      editable combo box takes it in its field: "type
//                                      EditFRCSelectInterval 1, 5, 8")
//   fill CloudEditGWPwd gw1            the same without the Enter: the field keeps the focus
//   wait 500                           serves the windows' events for that many ms
//   text EditNodes                     writes "text|EditNodes|<text>" of the widget of that name
//                                      (line breaks written as \r and \n)
//   shot /tmp/main.png                 saves the main window as the user sees it (the windows
//                                      floating over it too) as a PNG file
//   shot /tmp/map.png WinNetworkMap    saves the window of the widget of that name alone ("*":
//                                      the whole screen)
// Each step that went through writes "ok|<step>", a failed one "error|<step>|<why>".
//
// A command runs from the event loop, so one that serves events while it runs (a progress dialog
// waiting for its Close button) leaves the road free to go on: a later command waits until its
// control can be used, and a step that reports (text, row, enabled, checked, state, signal) waits
// until each command before it has ended or waits for the user in a window it opened (a shot or a
// wait does not: it shows a command while it runs). A control that is not there yet (its window
// still opening) or disabled is waited for as a user waits for it, two minutes at most
// (ORVA_SIM_STEP_LIMIT_MS sets another bound), and so is what a report names (a widget, a row, a
// button), a state line ("until") or a file ("await"); a step that gives up writes
// "error|<step>|waited <n> s: <what it waited for>". No step waits a fixed time for what a command
// brings about: "until" waits for the state line that shows it.

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Starts the steps against the program's windows. line receives each line as the road goes; done
// whether every step went through, once the road and the commands it started have ended (after a
// failed step, the windows those commands wait in are closed, so that they end).
// state gives the lines of a "state" step.
void RunSimSteps(QWidget* mainWindow, const QString& steps, std::function<void(const QString&)> line,
                 std::function<void(bool)> done, std::function<QStringList()> state = {});

// Closes the window that waits for the user now (a dialog is rejected, as with Escape), if any: a
// road that cannot go on leaves no command waiting in it.
void CloseWaitingWindow();

// What the step the road stands at waits for now (empty while no step waits): the road's watch
// names it when the whole road runs out of time. Safe from any thread.
QString SimStepWaitingFor();
