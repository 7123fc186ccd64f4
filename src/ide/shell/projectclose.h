#pragma once

#include "common/messagesink.h"

// Closes the current project as the main window needs it when it closes or opens another: a
// changed project is offered for saving (saved without a question when the settings save
// projects automatically); Cancel, or a save that failed, keeps it open and returns false. The file goes to
// the recent projects and its last-used desktops are written.
bool CloseCurrentProject(TButtonType buttons);
