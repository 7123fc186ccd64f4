/*
 * Builds a copy of the project in a temporary folder and packs that copy, so the archive is
 * written only after all the other steps have succeeded. ArchiveProject copies the chosen tree
 * groups, then lets the logs be written, then adds a project file with its desktops, and zips
 * last. A step that cannot go on throws through Fail; the single catch turns this into false with
 * a text, and leaving the try block removes the folder.
 */
#include "ide/shell/projectarchive.h"

#include "common/htmltext.h"
#include "common/ziparchive.h"
#include "logs/logfile.h"
#include "logs/logsavers.h"
#include "logs/logterminaltable.h"
#include "logs/outputlogs.h"
#include "platform/shellhelpers.h"
#include "project/desktoplayouts.h"
#include "state/project.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace {

struct TArchiveFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The text travels as UTF-8: toStdString here and fromStdString in ArchiveProject's catch match,
// so paths with letters beyond ASCII reach the caller unchanged.
[[noreturn]] void Fail(const QString& reason) {
    throw TArchiveFailure(reason.toStdString());
}

// The working folder, removed with everything in it however the archiving ends.
class TWorkFolder {
public:
    // The random UUID name keeps two runs apart, so the recursive removal in the destructor takes
    // away only what this run put there.
    explicit TWorkFolder(const QString& temp)
        : FPath(QDir(temp.isEmpty() ? QDir::tempPath() : temp)
                    .filePath(QUuid::createUuid().toString(QUuid::WithoutBraces))) {
        if (!QDir().mkpath(FPath))
            Fail(QStringLiteral("Cannot create folder \"%1\".").arg(FPath));
    }
    ~TWorkFolder() { QDir(FPath).removeRecursively(); }
    // A copy would remove the same folder a second time, and the first removal could come while
    // the folder is still in use.
    TWorkFolder(const TWorkFolder&) = delete;
    TWorkFolder& operator=(const TWorkFolder&) = delete;
    const QString& Path() const { return FPath; }

private:
    QString FPath;
};

// A folder that exists already counts as success, so two tree folders with the same name and place
// merge into one on disk.
void MakeFolder(const QString& path) {
    if (!QDir().mkpath(path))
        Fail(QStringLiteral("Cannot create folder \"%1\".").arg(path));
}

// T + "/" + name, or name(1), name(2), ... before the extension when that file exists.
QString FreeTarget(const QString& folder, const QString& name) {
    const QDir dir(folder);
    if (!QFileInfo::exists(dir.filePath(name)))
        return dir.filePath(name);
    // Only a dot after the first character starts an extension: a second "main.c" becomes
    // "main(1).c", a second ".cfg" becomes ".cfg(1)".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    for (int n = 1;; ++n) {
        const QString candidate = dir.filePath(stem + QStringLiteral("(%1)").arg(n) + ext);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

// Copies the children of entry parent (-1: the top level) into folder, in tree order.
void CopyBranch(TListFile& list, int32_t parent, const QString& folder, int depth = 0) {
    // A chain of n different entries is at most n levels deep, so going deeper means that an entry
    // has come round again; without this stop the recursion would not end.
    if (depth > int(list.size()))
        Fail(QStringLiteral("The project tree holds a folder inside itself."));
    for (size_t i = 0; i < list.size(); ++i) {
        TFileInPrj& item = list[i];
        if (item.Parent != parent || int32_t(i) == parent)
            continue;
        // Having children is what marks an entry as a folder here. An entry without any is handled
        // as a file, so a folder with nothing in it is not created in the archive.
        const bool hasChildren = std::any_of(list.begin(), list.end(), [&](const TFileInPrj& e) {
            return e.Parent == int32_t(i) && &e != &item;
        });
        const QString name = ArchiveSafeName(item.Name);
        if (hasChildren) {
            const QString sub = QDir(folder).filePath(name);
            MakeFolder(sub);
            CopyBranch(list, int32_t(i), sub, depth + 1);
            continue;
        }
        if (!QFileInfo(item.AbsPath).isFile())
            continue; // a missing file is left out without a message
        // Tree entries from different disk folders can share a name, and QFile::copy refuses to
        // overwrite, so a free name is needed first.
        const QString target = FreeTarget(folder, name);
        if (!QFile::copy(item.AbsPath, target))
            Fail(QStringLiteral("Cannot copy \"%1\" to \"%2\".").arg(item.AbsPath, target));
        // This path lies in the working folder and is of use only until that is removed; the
        // project file is written before then.
        item.ArchivePath = target;
    }
}

QString VersionText() {
    return ProgramVersionText();
}

} // namespace

// Year first and two digits per field make the archives of one project sort by time when sorted by
// name.
QString ArchiveProposedName(const QString& projectName, const QDateTime& now) {
    return projectName + QLatin1Char('_') + now.toString(QStringLiteral("yyMMdd_hhmmss"));
}

QString ArchiveDefaultComment(const QString& projectName, const QDateTime& now) {
    return now.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) + QStringLiteral("  Project: ") + projectName +
           QStringLiteral("  ORVA IDE: ") + VersionText();
}

QString ArchiveFileName(const QString& fileName) {
    return ChangeFileExt(fileName, QStringLiteral(".zip"));
}

QString ArchiveSafeName(const QString& name) {
    QString last = name.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1);
    last.remove(QChar(0));
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String(".."))
        return QStringLiteral("_");
    return last;
}

bool ArchiveProject(TProject& p, const TArchiveRequest& r, QString* error) {
    p.FArchiveData = r.Groups & ArchiveGroupMask;
    const QString archive = ArchiveFileName(r.ArchiveFile);
    try {
        // Drops the paths of an earlier run, which led into a folder since removed. Entries of
        // groups not chosen, and missing files, keep an empty path.
        for (auto lists : {&p.SourceFile, &p.HexaFile, &p.PluginFile, &p.ConfigFile, &p.ImportFile})
            for (TFileInPrj& e : *lists)
                e.ArchivePath.clear();
        TWorkFolder work(r.TempFolder);
        const QString name = ArchiveSafeName(p.FName);
        const QString top = QDir(work.Path()).filePath(name);
        MakeFolder(top);
        // The order must follow the bits of TArchiveGroup, as the loop tests bit g for row g:
        // Groups = 5 (binary 101) takes "Source" and "Plug-ins".
        const std::array<std::pair<TListFile*, const char*>, 5> groups{{{&p.SourceFile, "Source"},
                                                                        {&p.HexaFile, "Output Hex"},
                                                                        {&p.PluginFile, "Plug-ins"},
                                                                        {&p.ConfigFile, "TR Configuration"},
                                                                        {&p.ImportFile, "Important Files"}}};
        for (int g = 0; g < 5; ++g) {
            if (!(r.Groups & (1 << g)))
                continue;
            const QString folder = QDir(top).filePath(QLatin1String(groups[g].second));
            MakeFolder(folder);
            CopyBranch(*groups[g].first, -1, folder);
        }
        // Without a WriteLogs function no "Logs" folder is made, even when the group is chosen.
        if ((r.Groups & agLogs) && r.WriteLogs) {
            const QString logs = QDir(top).filePath(QStringLiteral("Logs"));
            MakeFolder(logs);
            r.WriteLogs(logs);
        }
        const QString projectFile = QDir(top).filePath(name + QStringLiteral(".orvaprj"));
        const QString ownFile = p.FFileName;
        const QString ownName = p.FName;
        const bool written = p.SaveFilePrj(projectFile, true, true);
        // Done ahead of the test of written, so that a write that returned false does not leave
        // the open project renamed.
        p.FName = ownName; // writing names the project after the file; the open project keeps its name
        if (!written)
            Fail(QStringLiteral("Cannot write the project file \"%1\".").arg(projectFile));
        // The user's desktops (the built-in ones live in the settings) go with the project file.
        for (qsizetype i = 4; i < p.LayoutItems.size(); ++i) {
            TDesktopLayouts::SaveLayoutTo(ownFile, projectFile, p.LayoutItems[i]);
            TDesktopLayouts::SaveToolBarTo(ownFile, projectFile, p.LayoutItems[i]);
        }
        QString zipError;
        // A ZIP comment carries no encoding mark; the archive library takes only UTF-8 for text
        // beyond ASCII, and the unpacking tools read it so. The AES password is UTF-8 as well, as
        // the unpacking tools derive the key from it (the protected configuration files do the same).
        if (!ZipFolder(work.Path(), archive, r.Password.toUtf8(), r.Comment.toUtf8(), &zipError))
            Fail(QStringLiteral("Cannot create file \"%1\". %2").arg(archive, zipError));
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromStdString(e.what());
        return false;
    }
    // The log takes HTML, so the file name is escaped; an "&" or "<" in it would otherwise be read
    // as markup.
    AddLog(QStringLiteral("Project archived: <B>") + TextToHTML(archive) + QStringLiteral("</B>"));
    p.FArchiveDir = QFileInfo(archive).absolutePath();
    p.Modifi();
    return true;
}

void WriteArchiveLogs(const QString& logsFolder,
                      const std::function<void(const QString& fileName)>& writeDevices,
                      const QString& systemInfo) {
    const QDir dir(logsFolder);
    TOutputLogs& logs = OutputLogs();
    SaveListLog(QStringLiteral("Log: Output"), logs.LogOut, dir.filePath(QStringLiteral("Output.txt")),
                false);
    SaveListLog(QStringLiteral("Log: Build"), logs.LogBuild, dir.filePath(QStringLiteral("Build.txt")),
                false);
    SaveTerminalLog(QStringLiteral("Log: Terminal"), dir.filePath(QStringLiteral("Terminal.txt")), false,
                    LogTerminalCount());
    SaveListLog(QStringLiteral("Log: Upload"), logs.LogUpload, dir.filePath(QStringLiteral("Upload.txt")),
                false);
    // An empty function only leaves out Devices.txt; the system description still follows.
    if (writeDevices)
        writeDevices(dir.filePath(QStringLiteral("Devices.txt")));
    SaveSystemInfo(dir.filePath(QStringLiteral("SystemInfo.txt")), systemInfo);
}
