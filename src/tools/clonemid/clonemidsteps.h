#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// The steps of the Clone MID wizard that work on files and on the device, without the form: each
// reports its failures in the program's message boxes and returns false.

// The MID as 8 hexadecimal digits, most significant first.
QString MIDText(uint32_t mid);

// Checks a path typed or chosen in the wizard: its folder must exist and the file must have a
// name; then the extension (".orvabkp" or ".orvamid") replaces the one typed.
bool CheckClonePath(QString& path, const QString& extension);

// Reads a MID change file meant for the module with expectedMID into the project's clone record;
// newMID receives the MID the module will take. serviceMode: the file must be meant for the module
// attached in a service-mode session, by the MID the session read from it.
bool LoadMIDChangeFile(QString& path, const QString& expectedMID, QString& newMID, bool serviceMode = false);

// Reads the entry of the module with expectedMID from a backup file into the project's backup
// data; KRO: the networking data of a network device, else the MID protection data. serviceMode: the
// networking data are those of the module attached in a service-mode session.
bool LoadCloneBackup(bool KRO, QString& path, const QString& expectedMID, bool serviceMode = false);

// What the radio clone of the network's coordinator needs besides the loaded files.
struct TKROCloneJob {
    QString NewMID;          // the MID the coordinator takes
    QString ChangeFileText;  // the MID change file as the wizard shows it
    QString RestoreFileText; // the backup file as the wizard shows it
    // Progress of the restore: block index of the last block written.
    std::function<void(int position, int maximum)> Progress;
    // The module is attached in a service-mode session: the clone goes through the session, and the
    // session ends with the new MID (EndSession switches the window back to USB mode).
    bool ServiceMode = false;
    std::function<void()> EndSession;
    // The programmer went away half way, and the session with it.
    std::function<void()> SessionLost;
};

// Restores the networking data of the module attached in service mode from the loaded backup, in
// whole blocks of the protocol's length, and sends it the MID change record; the module restarts
// with its new MID, which ends the session. False when a request failed or the user aborted.
bool KSMClone(const TKROCloneJob& job);

// Restores the coordinator's networking data from the loaded backup, sends it the MID change record,
// reloads the network and resets the coordinator's OS, in one network operation. On success the
// network manager shows the new MID. False when anything failed (already reported).
bool KROClone(const TKROCloneJob& job);
