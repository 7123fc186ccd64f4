#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

class TProject;

// Packs the open project into one ZIP file: the project file, the files of the chosen project-tree
// groups with their folders, and optionally the logs with the device list and system description.

// The groups of FArchiveData.
enum TArchiveGroup {
    agSource = 1 << 0,
    agHex = 1 << 1,
    agPlugins = 1 << 2,
    agConfig = 1 << 3,
    agImport = 1 << 4,
    agLogs = 1 << 5,
};
constexpr int ArchiveGroupMask = 0x3F;

struct TArchiveRequest {
    QString ArchiveFile; // ".zip" is forced on it
    int Groups = 0;      // TArchiveGroup bits
    QString Password;    // empty: no encryption
    QString Comment;
    QString TempFolder; // empty: the system's temporary folder
    // Writes Output.txt, Build.txt, Terminal.txt, Upload.txt, Devices.txt and SystemInfo.txt into
    // the folder given (Logs ticked).
    std::function<void(const QString& logsFolder)> WriteLogs;
};

// The proposed archive name: P + "_" + "yymmdd_hhnnss".
QString ArchiveProposedName(const QString& projectName, const QDateTime& now);
// The comment the dialog starts with.
QString ArchiveDefaultComment(const QString& projectName, const QDateTime& now);
// The file name with its extension made ".zip".
QString ArchiveFileName(const QString& fileName);
// A name reduced to one path component that cannot leave its folder ("" and ".." become "_").
QString ArchiveSafeName(const QString& name);

// Writes the archive. On success logs "Project archived: <B>file</B>", stores the groups and the
// folder in the project and marks it changed. The working folder is removed in every case. False
// with the reason in error when a file could not be copied or written (an existing archive then
// stays as it was).
bool ArchiveProject(TProject& project, const TArchiveRequest& request, QString* error);

// The program's four logs, the device list (written by writeDevices) and the system description, as
// the archive holds them.
void WriteArchiveLogs(const QString& logsFolder,
                      const std::function<void(const QString& fileName)>& writeDevices,
                      const QString& systemInfo);
