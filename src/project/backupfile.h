#pragma once

#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

// One row of the MID list from which the user picks the backup to restore.
struct TBackupChoice {
    QString Address; // the section's "Address"
    QString MID;     // the section name
};

// What reading and writing backup and MID files needs of the network manager, the service tool
// and the main window. The network manager keeps it up to date.
struct TBackupEnvironment {
    QString ModuleMID;          // the connected module's MID as 8 hexadecimal digits
    bool ServiceMode = false;   // the service tool's service mode is active
    uint8_t ServiceFlags = 0;   // service-mode flags of the attached module: bit 0 coordinator, bit 1 node
    uint8_t ServiceVersion = 0; // major protocol number the service tool reported
    std::array<uint8_t, 4> ServiceMID{}; // MID the service tool read, least significant byte first
    bool RestoreConfirmed = false;       // the main window's restore-confirmed flag
    // Shows the MID list (sorted ascending, `selected` preselected) and returns the confirmed
    // section, or an empty text when the user closed the list without Restore.
    std::function<QString(const QList<TBackupChoice>& rows, const QString& selected)> ChooseBackup;
    // Closes the network manager's progress dialog.
    std::function<void()> CloseProgress;
};
TBackupEnvironment& BackupEnvironment();

// Bytes of a backup block in use for a protocol version: 19 below 0x300, else 49.
int BackupBlockLength(uint16_t kroVersion);
