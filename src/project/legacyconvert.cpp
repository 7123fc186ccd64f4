/*
 * Runs a conversion callback on an INI document held in memory, between a backup of the file and a
 * final write. Control passes from the existence check to CopyOver, then to the callback inside a
 * try block, then to the optional finish callback and the write. Failures inside the block are
 * logged, shown in a message and returned as false, while a failed final write is thrown to the
 * caller.
 */
#include "project/legacyconvert.h"

#include "common/htmltext.h"
#include "common/meminifile.h"
#include "common/messagesink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void ConvertFail(const char* what) {
    throw TConvertFail(what);
}

QString LegacyBackupName(const QString& fileName, const QString& tag, TLegacyKind kind) {
    const QFileInfo info(fileName);
    // Only the last extension is replaced: "net.v2.orvaprj" with tag "412" becomes
    // "net.v2_backup_412.orvaprj".
    const QString ext =
        kind == TLegacyKind::Project ? QStringLiteral(".orvaprj") : QStringLiteral(".orvamap");
    return QDir(info.absolutePath())
        .filePath(info.completeBaseName() + QStringLiteral("_backup_") + tag + ext);
}

namespace {

// Copies the file over an existing backup through a temporary file, so a failed copy never leaves
// half a backup.
bool CopyOver(const QString& from, const QString& to) {
    const QString temp = to + QStringLiteral(".tmp");
    // QFile::copy refuses to overwrite, so a temporary file left from an earlier run would block
    // the copy.
    QFile::remove(temp);
    if (!QFile::copy(from, temp))
        return false;
    // QFile::rename does not overwrite either, so the old backup goes first, and only once the new
    // copy is complete.
    QFile::remove(to);
    if (!QFile::rename(temp, to)) {
        QFile::remove(temp);
        return false;
    }
    return true;
}

} // namespace

bool RunLegacyConversion(const QString& fileName, const QString& tag, TLegacyKind kind,
                         const std::function<void(TMemIniFile&)>& work, const std::function<void()>& finish) {
    const bool project = kind == TLegacyKind::Project;
    const QString what = project ? QStringLiteral("Project") : QStringLiteral("Map");
    const QString name = TextToHTML(fileName);
    if (!QFileInfo(fileName).isFile()) {
        LogToOutput(QStringLiteral("<FONT color=\"#D20000\">Opening %1 error </FONT><B>")
                        .arg(project ? "project" : "Map") +
                    name + QStringLiteral("</B>"));
        return false;
    }
    const QString backup = LegacyBackupName(fileName, tag, kind);
    if (!CopyOver(fileName, backup))
        return false;
    LogToOutput(QStringLiteral("Original %1 backed up: <B>").arg(project ? "project" : "Map") +
                TextToHTML(backup) + QStringLiteral("</B>"));

    TMemIniFile ini(fileName, IniLimit::Project);
    bool result = false;
    try {
        if (!ini.IsLoaded())
            ConvertFail();
        // ConvertFail throws, so a failed early write ends in the catch block below, before the
        // callback has run.
        if (project && !ini.UpdateFile())
            ConvertFail();
        work(ini);
        result = true;
        LogToOutput(QStringLiteral("%1 converted: <B>").arg(what) + name + QStringLiteral("</B>"));
    } catch (const std::exception&) {
        LogToOutput(QStringLiteral("<FONT color=\"#D20000\">%1 file <B>").arg(what) + name +
                    QStringLiteral("</B> conversion failed.</FONT>"));
        InfoShow(0, mtError,
                 what + QStringLiteral(" file ") + QFileInfo(fileName).fileName() +
                     QStringLiteral(" conversion failed."),
                 cbClose, 380, 2, QString());
    }
    // Runs after success and after a caught failure alike, and before the converted document is
    // written.
    if (finish)
        finish();
    // Outside the try block on purpose of control flow: this exception must reach the caller
    // instead of being reported by the catch above.
    if (result && !ini.UpdateFile())
        throw TConvertWriteFail("Project error");
    return result;
}
