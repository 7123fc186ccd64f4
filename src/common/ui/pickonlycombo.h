#pragma once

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
