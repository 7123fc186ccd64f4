#pragma once

class QComboBox;
class QEvent;
class QObject;

// Pick-only lists (combo boxes the user cannot type into) change only by a choice from their
// list: a typed character would otherwise select the first item it begins, and with it change a
// setting, load a desktop or switch a mode behind the user's back.

// The event is a typed printable character without Alt or Ctrl (those are shortcuts).
bool IsTypedCharacter(const QEvent* event);

// From now on every pick-only combo box of the program drops typed characters while its list is
// closed. Installed once on the application; later calls do nothing.
void DropTypingIntoPickOnlyLists();

// A list that is read-only while it is closed: besides typed characters, the keys that step
// through its items (arrows, Page Up/Down, Home, End, with any modifier) and the mouse wheel leave
// it as it is, so that its choice (which may start work on a device or change a setting) is made
// only from the opened list; a wheel turn over it scrolls the page instead. The keys that open the
// list (F4, Alt+Down, Space) and those of the window (Tab, Enter, Esc) still work.
void ChooseOnlyFromOpenList(QComboBox* box);
