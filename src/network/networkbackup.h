#pragma once

#include <QList>

// Backups of the networking data that the coordinator and the nodes keep, written to a backup file
// through the project. Each runs as one network operation; false when it did not run to its end.

// The Backup page's choice.
enum class TBackupKind { Coordinator, Node, WholeNetwork };

// "Backup": the chosen backup. The node address is the page's, or MeshKRO.NodeAddress while
// MeshKRO.SingleNode is set (the map's popup "Backup"). With the coordinator chosen in a nested
// network its coordinator (address 0 through the coordinator address) is backed up as a node.
bool RunBackup(TBackupKind choice, int nodeAddress);
bool BackupCoordinator();
bool BackupNode(int nodeAddress);
bool BackupNetwork();

// "Try Selected" of the whole-network backup's dialog: backs up the checked inaccessible nodes
// again; returns the number still inaccessible (0 when none was tried or all were saved).
int BackupSelectedNodes(const QList<int>& checked);

// The progress dialog's decision on an incomplete whole-network backup: what was collected is saved
// when it is true (the dialog's Save sets it, Cancel and Abort clear it).
void SetBackupDecision(bool save);
bool BackupDecision();
