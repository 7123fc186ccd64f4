#pragma once

// "Restore": writes the coordinator's networking data from a backup file back into the coordinator
// (the user chooses the file and confirms), offers to reset it and reloads the network. One network
// operation; false when it did not run to its end.
bool RestoreCoordinator();
