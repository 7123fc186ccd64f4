#include "project/desktoplayouts.h"

#include "common/meminifile.h"
#include "project/projectvalues.h"
#include "project/setupidefile.h"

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

QByteArray ReadValue(const QString& file, const QString& section, const QString& key) {
    return TMemIniFile(file).ReadBinary(section, key).value_or(QByteArray());
}

bool CopyValue(const QString& source, const QString& target, const QString& section, const QString& key) {
    const QByteArray value = ReadValue(source, section, key);
    if (value.isEmpty())
        return true;
    return StoreValue(target, section, key, value);
}

} // namespace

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
    names = DecodeTextList(items);
    TMemIniFile ini(projectFile);
    ini.DeleteKey(SLayoutItems, KItems);
    ini.WriteBinary(SLayoutItems, KItems, items);
    return ini.UpdateFile();
}
