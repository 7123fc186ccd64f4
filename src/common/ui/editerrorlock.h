#pragma once

class QWidget;

// The main window's edit-error lock. A field that refuses its text sets it and keeps the focus: the
// refocus queued here gives the field the focus again (when it can take it) and clears the lock.
// Until then the pagers keep their page and, with blockClicks, mouse presses elsewhere are dropped,
// so the click that took the focus away does nothing.
void SetEditErrorLock(QWidget* field, bool blockClicks);
bool EditErrorLocked();
