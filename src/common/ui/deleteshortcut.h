#pragma once

class QAction;
class QWidget;

// The Remove commands of the project tree and of the watch list own the Delete key. While a text or
// number field has the focus they give it up, so that Delete edits the field; leaving the field gives
// it back. The main window registers the commands; the fields only take and restore the key.
void RegisterDeleteShortcutOwner(QAction* action);
void TakeDeleteShortcut();
void RestoreDeleteShortcut();
// The field takes the Delete key while it has the focus (a spin box, a line edit or a combo box).
void GuardDeleteShortcut(QWidget* field);
