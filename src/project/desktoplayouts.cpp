/*
 * Reads, writes and copies desktop streams and the desktop-name list as binary INI values. The
 * desktop's name picks the file: built-in names lead to the settings file, others to the project
 * file. Loading and copying go through ReadValue, which answers from a cache of the project's
 * desktops while the file's stamp still matches; RememberProjectDesktops fills that cache. Writes
 * go to the file and leave the cache alone, so it is the changed stamp that sends later reads back
 * to the file.
 */
#include "project/desktoplayouts.h"

#include "common/meminifile.h"
#include "project/projectvalues.h"
#include "project/setupidefile.h"

#include <QFile>
#include <QHash>

#include <sys/stat.h>

const QString TDesktopLayouts::EditDefault = QStringLiteral("Edit Default Layout");
const QString TDesktopLayouts::DebugDefault = QStringLiteral("Debug Default Layout");
const QString TDesktopLayouts::TerminalDefault = QStringLiteral("Terminal Default Layout");
const QString TDesktopLayouts::None = QStringLiteral("<none>");

namespace {

const QString SUserLayout = QStringLiteral("UserLayout");
const QString SUserToolBar = QStringLiteral("UserToolBar");
const QString SDefaultLayout = QStringLiteral("DefaultLayout");
const QString SDefaultToolBar = QStringLiteral("DefaultToolBar");
const QString SLayoutItems = QStringLiteral("LayoutItems");
const QString KItems = QStringLiteral("Items");

bool StoreValue(const QString& file, const QString& section, const QString& key, const QByteArray& value) {
    TMemIniFile ini(file);
    ini.WriteBinary(section, key, value);
    return ini.UpdateFile();
}

// What identifies one version of a file: a save renames a new file over the old one (a new inode),
// an edit in place changes the size or the modification time.
struct TFileStamp {
    // Stays false when the name is empty or stat fails. Two such stamps compare equal, so a match
    // proves something only when Exists is tested as well.
    bool Exists = false;
    ino_t Inode = 0;
    off_t Size = 0;
    timespec Modified{};
    bool operator==(const TFileStamp& o) const {
        return Exists == o.Exists && Inode == o.Inode && Size == o.Size &&
               Modified.tv_sec == o.Modified.tv_sec && Modified.tv_nsec == o.Modified.tv_nsec;
    }
};

TFileStamp StampOf(const QString& file) {
    struct stat st {};
    TFileStamp stamp;
    if (file.isEmpty() || stat(QFile::encodeName(file).constData(), &st) != 0)
        return stamp;
    stamp.Exists = true;
    stamp.Inode = st.st_ino;
    stamp.Size = st.st_size;
    stamp.Modified = st.st_mtim;
    return stamp;
}

// The desktops of the project file as its reader found them, so that choosing the project's desktop
// right after the open does not read and parse a large project file again per value. Used only while
// the file is still the version that was read.
struct TRememberedDesktops {
    // Empty while nothing is remembered, which turns the cache off.
    QString File;
    TFileStamp Stamp;
    QHash<QString, QByteArray> Values; // section + '\n' + key, in lower case
};

TRememberedDesktops& Remembered() {
    static TRememberedDesktops remembered;
    return remembered;
}

// The line break keeps section and key apart, and the lower case makes "My Desk" and "my desk" one
// entry: both give "userlayout", a line break and "my desk".
QString RememberedKey(const QString& section, const QString& key) {
    return (section + u'\n' + key).toLower();
}

QByteArray ReadValue(const QString& file, const QString& section, const QString& key) {
    const TRememberedDesktops& r = Remembered();
    // The cache covers only the two user sections, so the name list is read from the file each
    // time. The stamp is compared last because it costs a stat call. A key the cache lacks gives
    // an empty value without opening the file.
    if (!r.File.isEmpty() && file == r.File && (section == SUserLayout || section == SUserToolBar) &&
        r.Stamp.Exists && StampOf(file) == r.Stamp)
        return r.Values.value(RememberedKey(section, key));
    return TMemIniFile(file).ReadBinary(section, key).value_or(QByteArray());
}

// A source without a value counts as success and leaves the target untouched, including a stream
// it already holds under that name.
bool CopyValue(const QString& source, const QString& target, const QString& section, const QString& key) {
    const QByteArray value = ReadValue(source, section, key);
    if (value.isEmpty())
        return true;
    return StoreValue(target, section, key, value);
}

} // namespace

void TDesktopLayouts::RememberProjectDesktops(const TMemIniFile& ini, const QString& projectFile) {
    TRememberedDesktops& r = Remembered();
    // Drops the previous project's desktops before anything else, so that the early return below
    // leaves an empty cache and not a stale one.
    r = TRememberedDesktops();
    r.Stamp = StampOf(projectFile);
    if (!r.Stamp.Exists)
        return;
    r.File = projectFile;
    // A value for which ReadBinary has no result is left out. It then reads as empty, the same
    // answer a direct read of the file gives.
    for (const QString& section : {SUserLayout, SUserToolBar})
        for (const QString& key : ini.ReadSection(section))
            if (const std::optional<QByteArray> value = ini.ReadBinary(section, key))
                r.Values.insert(RememberedKey(section, key), *value);
}

bool TDesktopLayouts::IsBuiltIn(const QString& name) {
    return name == EditDefault || name == DebugDefault || name == TerminalDefault;
}

QString TDesktopLayouts::FileFor(const QString& name, const QString& projectFile) {
    return IsBuiltIn(name) ? TSetupIDEFile::FileName() : projectFile;
}

void TDesktopLayouts::SaveLayout(const QString& name, const QByteArray& layout, const QStringList& names,
                                 const QString& projectFile) {
    if (name == None)
        return;
    // The stream of a built-in desktop goes to the settings file, while the name list goes to the
    // project file in either case. A failed first write does not hold back the second.
    StoreValue(FileFor(name, projectFile), SUserLayout, name, layout);
    StoreValue(projectFile, SLayoutItems, KItems, EncodeTextList(names));
}

void TDesktopLayouts::SaveToolBar(const QString& name, const QByteArray& toolBar,
                                  const QString& projectFile) {
    if (name == None)
        return;
    StoreValue(FileFor(name, projectFile), SUserToolBar, name, toolBar);
}

QByteArray TDesktopLayouts::LoadLayout(const QString& name, const QString& projectFile) {
    if (name == None)
        return {};
    return ReadValue(FileFor(name, projectFile), SUserLayout, name);
}

QByteArray TDesktopLayouts::LoadToolBar(const QString& name, const QString& projectFile) {
    if (name == None)
        return {};
    return ReadValue(FileFor(name, projectFile), SUserToolBar, name);
}

bool TDesktopLayouts::DeleteLayoutToolBar(const QString& name, const QStringList& names,
                                          const QString& projectFile) {
    // Both streams and the shortened list go out in one UpdateFile call. Only the project file is
    // touched, so this does not remove a built-in desktop's streams from the settings file;
    // TDesktopNames::CanDelete tells such names apart.
    TMemIniFile ini(projectFile);
    ini.DeleteKey(SUserLayout, name);
    ini.DeleteKey(SUserToolBar, name);
    ini.WriteBinary(SLayoutItems, KItems, EncodeTextList(names));
    return ini.UpdateFile();
}

bool TDesktopLayouts::SaveLayoutTo(const QString& sourcePrj, const QString& target,
                                   const QString& layoutName) {
    return CopyValue(sourcePrj, target, SUserLayout, layoutName);
}

bool TDesktopLayouts::SaveToolBarTo(const QString& sourcePrj, const QString& target,
                                    const QString& layoutName) {
    return CopyValue(sourcePrj, target, SUserToolBar, layoutName);
}

bool TDesktopLayouts::SetDefaultLayout() {
    TMemIniFile ini(TSetupIDEFile::FileName());
    bool ok = true;
    for (const QString& name : {EditDefault, DebugDefault, TerminalDefault}) {
        const QByteArray layout = ini.ReadBinary(SDefaultLayout, name).value_or(QByteArray());
        if (!layout.isEmpty()) {
            ini.WriteBinary(SUserLayout, name, layout);
            // UpdateFile stands before ok so that it still runs after an earlier failure; with the
            // operands swapped, one failed write would skip all later ones. Each restored value is
            // written separately, up to six in all, and a single failure makes the result false.
            ok = ini.UpdateFile() && ok;
        }
        const QByteArray toolBar = ini.ReadBinary(SDefaultToolBar, name).value_or(QByteArray());
        if (!toolBar.isEmpty()) {
            ini.WriteBinary(SUserToolBar, name, toolBar);
            ok = ini.UpdateFile() && ok;
        }
    }
    return ok;
}

QByteArray TDesktopLayouts::SettingsLayoutItems() {
    return ReadValue(TSetupIDEFile::FileName(), SLayoutItems, KItems);
}

bool TDesktopLayouts::LoadUserLayoutToProject(const QString& projectFile, QStringList& names) {
    const QByteArray items = SettingsLayoutItems();
    if (items.isEmpty())
        return true;
    // The caller's list is replaced before the write, so it holds the settings' names even when
    // the result is false. The project receives the stored bytes as they are, not a new encoding
    // of the decoded list.
    names = DecodeTextList(items);
    TMemIniFile ini(projectFile);
    ini.DeleteKey(SLayoutItems, KItems);
    ini.WriteBinary(SLayoutItems, KItems, items);
    return ini.UpdateFile();
}
