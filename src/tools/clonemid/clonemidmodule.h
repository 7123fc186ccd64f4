#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class TDeviceCommands;
class TProgrammingHost;
class TProgrammingCommands;
class TmyUSBDevice;

// The Backup MID and Set MID steps of the Clone MID wizard on the module on the programmer, without
// the form. Each holds the device for its run, reports its failures in the program's message boxes
// and returns false.

// The module's MID protection is changed only by ORVA OS 3.06 to 3.08.
bool CloneMIDSupported(uint8_t osB);

// Modules whose present or new MID lies in a fix-up range take the two fix-up plug-ins around the
// MID change. MIDs are 8 hexadecimal digits; text that is not one lies in no range.
bool NeedsCloneFixup(const QString& currentMID, const QString& newMID);

// The device thread, the main window's step-by-step device commands and the window itself.
struct TCloneMIDDevice {
    TmyUSBDevice& Device;
    TDeviceCommands& Commands;
    TProgrammingHost& Window;
};

// Backup MID, step 1: reads the module's MID protection data into the project's FBackupDataMID and
// its identification; mid receives the module's MID.
bool ReadBackupModule(const TCloneMIDDevice& d, QString& mid);

// Backup MID, step 2: writes the MID protection data with the module's MID as the one entry of a
// backup file ("TR", version "1.0"). path gets the backup file's extension.
bool SaveMIDBackup(QString& path, const QString& mid);

// Set MID, step 1: identifies the module that takes the new MID; mid receives its present MID.
bool ReadCloneTarget(const TCloneMIDDevice& d, QString& mid);

// What the MID write of Set MID needs besides the loaded files.
struct TWriteMIDJob {
    QString NewMID;          // the MID the module takes
    QString RestoreFileText; // the backup file as the wizard shows it
    QString ChangeFileText;  // the MID change file as the wizard shows it
};

// Set MID, step 4: restores the MID protection data of the loaded backup, writes the MID change
// record and reads the module again; finalMID receives the MID it reports then. False also when the
// module kept another MID.
bool WriteMID(const TCloneMIDDevice& d, const TWriteMIDJob& job, QString& finalMID);

// What the wizard's Backup MID and Set MID forms need of the main window.
struct TCloneMIDHost {
    std::function<bool(QString& mid)> ReadBackupModule;
    std::function<bool(QString& mid)> ReadCloneTarget;
    std::function<bool(const TWriteMIDJob& job, QString& finalMID)> WriteMID;
    // Writes one plug-in file into the module; true when it was written (failures are reported).
    std::function<bool(const QString& path)> UploadPluginFile;
    // The program's folder ("Plug-ins" beside the program).
    QString ProgramFolder;
};

// The host on the main window's device, its commands and the programming commands' plug-in upload.
TCloneMIDHost ProgrammingCloneMIDHost(TmyUSBDevice& device, TDeviceCommands& commands,
                                      TProgrammingCommands& programming, TProgrammingHost& window,
                                      const QString& programFolder);
