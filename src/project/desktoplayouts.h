#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Where desktops are stored. A desktop is a dock layout stream under [UserLayout] and a toolbar
// arrangement stream under [UserToolBar], both keyed by the desktop's name. The three built-in
// desktops live in the settings file (with their factory versions under [DefaultLayout] and
// [DefaultToolBar]); every other desktop lives in the project file, with the list of names
// under [LayoutItems] "Items". The streams themselves are the main window's business.
class TMemIniFile;

class TDesktopLayouts {
public:
    static const QString EditDefault;     // "Edit Default Layout"
    static const QString DebugDefault;    // "Debug Default Layout"
    static const QString TerminalDefault; // "Terminal Default Layout"
    static const QString None;            // "<none>"

    static bool IsBuiltIn(const QString& name);
    // The settings file for the built-in names, else the project file.
    static QString FileFor(const QString& name, const QString& projectFile);

    // Stores the dock layout under [UserLayout] name and the desktop-name list as given in the
    // project file's [LayoutItems]. "<none>" stores nothing. Failures are swallowed: a desktop
    // that cannot be stored must never stop the closing of a project.
    static void SaveLayout(const QString& name, const QByteArray& layout, const QStringList& names,
                           const QString& projectFile);
    static void SaveToolBar(const QString& name, const QByteArray& toolBar, const QString& projectFile);
    // The stored stream; empty for "<none>", a missing or a damaged value (never applied then).
    static QByteArray LoadLayout(const QString& name, const QString& projectFile);
    static QByteArray LoadToolBar(const QString& name, const QString& projectFile);

    // Removes the desktop from the project file and writes the remaining name list. False when the
    // project file cannot be written.
    static bool DeleteLayoutToolBar(const QString& name, const QStringList& names,
                                    const QString& projectFile);
    // Copy one stored desktop between files; a name without a stored value is skipped.
    static bool SaveLayoutTo(const QString& sourcePrj, const QString& target, const QString& layoutName);
    static bool SaveToolBarTo(const QString& sourcePrj, const QString& target, const QString& layoutName);
    // Restores the three built-in desktops from their factory versions; a missing factory value
    // keeps the user's version.
    static bool SetDefaultLayout();
    // Gives the project the settings file's desktop-name list in `names`; an empty list in the
    // settings changes nothing. False when the project file cannot be written.
    static bool LoadUserLayoutToProject(const QString& projectFile, QStringList& names);
    // The settings file's desktop-name list as stored; empty when it has none.
    static QByteArray SettingsLayoutItems();
    // Keeps the project file's stored desktops as its reader read them: loading one of them reads
    // them from here, not from the file, while the file is unchanged since.
    static void RememberProjectDesktops(const TMemIniFile& ini, const QString& projectFile);
};
