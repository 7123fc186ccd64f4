/*
 * Reads the start arguments into one TIDECommandLine and chooses the project to open.
 * ParseIDECommandLine records whether the CONFIG: folder exists but neither reports nor replaces
 * it, so the caller checks ConfigExists and can word the report with InvalidConfigMessage. Its
 * Project result is meant as the first argument of StartProject.
 */
#include "ide/shell/commandline.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool FolderExists(const QString& folder) {
    return QFileInfo(folder).isDir();
}

// An empty text passes, so the caller tests for that itself.
bool AllHex(const QString& text) {
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

} // namespace

TIDECommandLine ParseIDECommandLine(const QStringList& args, bool (*folderExists)(const QString&)) {
    if (!folderExists)
        folderExists = FolderExists;
    TIDECommandLine out;
    for (const QString& arg : args) {
        const QString upper = arg.toUpper();
        if (upper.contains(QLatin1String("CONFIG:"))) {
            // The folder keeps the letter case it was given: Linux file names are case-sensitive,
            // so an upper-cased path would name another folder.
            QString folder = arg.mid(arg.indexOf(u':') + 1);
            // Stopping at one character keeps the root folder "/" from becoming empty.
            while (folder.size() > 1 && (folder.endsWith(u'/') || folder.endsWith(u'\\')))
                folder.chop(1);
            out.HasConfig = true;
            out.ConfigFolder = folder;
            out.ConfigExists = !folder.isEmpty() && folderExists(folder);
        } else if (upper.contains(QLatin1String("USBDEV:"))) {
            QString id = upper.mid(upper.indexOf(u':') + 1);
            // At most eight hex digits fit 32 bits, so the conversion cannot overflow. An ID that
            // fails the test is dropped silently and not taken as a project.
            if (!id.isEmpty() && AllHex(id) && (id.size() == 7 || id.size() == 8)) {
                out.UsbLocked = true;
                out.UsbID = id.toUInt(nullptr, 16);
            }
        } else if (!arg.isEmpty()) {
            out.Project = arg;
        }
    }
    return out;
}

QString InvalidConfigMessage(const QString& folder) {
    return QStringLiteral("Invalid command-line parameter CONFIG:\rThe path \"") + folder +
           QStringLiteral("\" does not exist.\rDefault configuration parameters will be used.");
}

QString StartProject(const QString& commandLineProject, uint8_t openProject, const QString& lastProject,
                     const QString& defaultProject) {
    if (!commandLineProject.isEmpty())
        return commandLineProject;
    // With setting 2 and no last project the result is empty; the default project is not tried.
    if (openProject == 2 && !lastProject.isEmpty())
        return lastProject;
    if (openProject == 3)
        return defaultProject;
    return QString();
}
