#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// One backup block as the module delivers it; only the first 19 or 49 bytes are used.
using TBackupBlock = std::array<uint8_t, 49>;

// One entry of a network or Clone MID backup.
struct TBackupData {
    QString MID;     // the module's MID as 8 hexadecimal digits
    QString Device;  // "Coordinator", "Node", "CoordinatorNode" or "TR"
    QString Version; // protocol version text
    uint8_t Address = 0;
    std::vector<TBackupBlock> BackupDataC;
    std::vector<TBackupBlock> BackupDataN;
};
