#pragma once

#include <QDateTime>
#include <QIcon>
#include <QString>

// Folders and system facts.
// True when the machine's DMI product name holds "VIRTUAL" (any letter case).
bool IsVirtualMachine(const QString& dmiFolder = QStringLiteral("/sys/class/dmi/id"));

// Version of a program file: our own programs carry the project version; other files carry
// none. GetProgramVersion gives "major.minor" ("4.05") or empty, GetFileVersionStr gives the four
// parts ("4.5.0.0") or "-".
QString GetProgramVersion(const QString& FileName);
// This program's version text as GetProgramVersion gives it for the running program ("4.05").
QString ProgramVersionText();
QString GetFileVersionStr(const QString& FileName);

// The file's creation (as FileCreationTime gives it, else its status change), modification and access times
// in local time. False with all three null when the file cannot be opened for reading.
bool GetFileTimes(const QString& FileName, QDateTime& Created, QDateTime& Modified, QDateTime& Accessed);
// The size of the file or folder entry; -1 when there is none.
qint64 GetSizeOfFile(const QString& FileName);
// The desktop theme's icon for the file's type.
QIcon GetFileSmallIcon(const QString& FileName);

// The wait cursor while it lives, where there is a window system (a console run has no cursor).
class TWaitCursor {
public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

private:
    bool FShown = false;
};

// Shell actions. Programs are always started with an argument list, never through a shell.
// Opens a file or web address with the desktop's handler; true when it was handed over.
bool ShellOpen(const QString& Target);
// The same; when it fails, Why says in a few words why (for a message to the user).
bool ShellOpen(const QString& Target, QString& Why);
// Opens a file (busy cursor meanwhile); when that fails, shows its folder.
void ShellOpenFile(const QString& FileName);
// Shows the folder that holds the file.
bool ShowInExplorer(const QString& FileName);
// Starts a terminal in the file's folder.
bool OpenCommandPrompt(const QString& FileName);
