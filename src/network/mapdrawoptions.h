#pragma once

#include "network/networkmapdraw.h"

// The map's draw options as the current project and the settings give them; the coordinator address
// is the text of the window's coordinator address field.
TMapDrawOptions MapDrawOptionsOfProject(const QString& coordinatorAddress);
