/*
 * Answers questions about files and the machine, and hands files, folders and addresses to the
 * desktop. The opening calls turn their target into a URL and pass through one routine, which
 * picks Qt's desktop services or a directly started opener, depending on whether a GUI application
 * object exists. Version queries read no version from the file: they recognise the program's own
 * files and return the built-in numbers.
 */
#include "platform/shellhelpers.h"

#include "platform/filecreated.h"

#include "orva_version.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

// Canonical paths are compared, so a symbolic link to the running program matches too. Otherwise
// the file name alone decides, whatever folder it is in.
bool IsOwnProgram(const QString& fileName) {
    const QFileInfo fi(fileName);
    if (!fi.isFile())
        return false;
    const QString path = fi.canonicalFilePath();
    if (path == QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath())
        return true;
    return fi.fileName() == QLatin1String("ORVA_IDE") || fi.fileName() == QLatin1String("ORVA_IDE_Command");
}

// The cast also fails when no application object exists yet, which counts as having no GUI.
bool HasGui() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

QUrl TargetUrl(const QString& target) {
    const QString t = target.trimmed();
    if (t.contains(QLatin1String("://")) || t.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        return QUrl(t);
    if (t.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        return QUrl(QStringLiteral("https://") + t);
    return QUrl::fromLocalFile(QFileInfo(t).absoluteFilePath());
}

bool OpenUrl(const QUrl& url) {
    if (!url.isValid())
        return false;
    // Tested here because a detached start reports only that the opener was launched, not that it
    // found the file.
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile()))
        return false;
    if (HasGui())
        return QDesktopServices::openUrl(url);
    // Without a desktop session object the desktop's opener is started directly.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}

} // namespace

bool IsVirtualMachine(const QString& dmiFolder) {
    QFile f(QDir(dmiFolder).filePath(QStringLiteral("product_name")));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return QString::fromUtf8(f.read(256)).toUpper().contains(QLatin1String("VIRTUAL"));
}

QString GetProgramVersion(const QString& FileName) {
    if (!IsOwnProgram(FileName))
        return {};
    return ProgramVersionText();
}

QString ProgramVersionText() {
    // The minor number is padded to two digits here but not in GetFileVersionStr: minor 5 gives
    // "05" here and "5" there.
    return QString::asprintf("%d.%.2d", ORVA_VERSION_MAJOR, ORVA_VERSION_MINOR);
}

QString GetFileVersionStr(const QString& FileName) {
    if (!IsOwnProgram(FileName))
        return QStringLiteral("-");
    return QString::asprintf("%d.%d.%d.%d", ORVA_VERSION_MAJOR, ORVA_VERSION_MINOR, ORVA_VERSION_PATCH, 0);
}

bool GetFileTimes(const QString& FileName, QDateTime& Created, QDateTime& Modified, QDateTime& Accessed) {
    // Cleared before any check, so a failure never leaves the caller's old values behind.
    Created = Modified = Accessed = QDateTime();
    QFile f(FileName);
    if (!QFileInfo(FileName).isFile() || !f.open(QIODevice::ReadOnly))
        return false;
    const QFileInfo fi(FileName);
    QDateTime born = FileCreationTime(FileName);
    // Not every file system records a creation time; the status change stands in for it.
    if (!born.isValid())
        born = fi.metadataChangeTime();
    Created = born.toLocalTime();
    Modified = fi.lastModified().toLocalTime();
    Accessed = fi.lastRead().toLocalTime();
    return true;
}

qint64 GetSizeOfFile(const QString& FileName) {
    const QFileInfo fi(FileName);
    if (!fi.exists())
        return -1;
    // An existing entry that is not a regular file, such as a folder, counts as 0, which keeps it
    // apart from the -1 of a missing one.
    return fi.isFile() ? fi.size() : 0;
}

QIcon GetFileSmallIcon(const QString& FileName) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(FileName);
    // The type's generic icon is the fallback when the theme lacks the specific one.
    return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
}

bool ShellOpen(const QString& Target) {
    return OpenUrl(TargetUrl(Target));
}

// Repeats the tests of OpenUrl in the same order after a failure, so the first that applies names
// the cause; the last text is reached by elimination.
bool ShellOpen(const QString& Target, QString& Why) {
    Why.clear();
    const QUrl url = TargetUrl(Target);
    if (OpenUrl(url))
        return true;
    // The desktop says nothing about a refusal: name the likely cause from what is missing.
    if (!url.isValid())
        Why = QStringLiteral("the address is not valid");
    else if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile()))
        Why = QStringLiteral("the file does not exist");
    else if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        Why = QStringLiteral("no desktop file opener (xdg-open) is installed");
    else
        Why = QStringLiteral("the desktop has no program to open it");
    return false;
}

// Remembers whether a cursor was pushed, so the destructor pops just its own. Qt stacks override
// cursors, so these objects may nest.
TWaitCursor::TWaitCursor() : FShown(HasGui()) {
    if (FShown)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

TWaitCursor::~TWaitCursor() {
    if (FShown)
        QGuiApplication::restoreOverrideCursor();
}

void ShellOpenFile(const QString& FileName) {
    bool opened = false;
    {
        // The inner scope ends the wait cursor before the folder is shown.
        const TWaitCursor wait;
        opened = ShellOpen(FileName);
    }
    if (!opened)
        ShowInExplorer(FileName);
}

bool ShowInExplorer(const QString& FileName) {
    // The folder is taken from the path text, so it can be shown even when the file itself is
    // missing: /tmp/a/b.txt gives /tmp/a.
    return OpenUrl(QUrl::fromLocalFile(QFileInfo(FileName).absolutePath()));
}

bool OpenCommandPrompt(const QString& FileName) {
    const QString folder = QFileInfo(FileName).absolutePath();
    // The folder is passed as the working directory, not as an argument, so blanks in it need no
    // quoting; true means only that the terminal was started.
    return QProcess::startDetached(QStringLiteral("x-terminal-emulator"), {}, folder);
}
