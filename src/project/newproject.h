#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class TProject;

// Creating a new project: the project object is reset to the defaults of a new project, written
// to <folder>/<name>.orvaprj and read back. The main window's parts (memo, histories, tree) are
// refreshed by its own handlers afterwards.
class TNewProject {
public:
    // The new project file's path; empty when the name is empty or would leave the folder (a
    // folder separator, "." or "..").
    static QString ProjectFilePath(const QString& folder, const QString& name);
    static bool ValidName(const QString& name);

    // The defaults other parts give a new project (macro sets, network manager, debugger views);
    // called by SetDefaults.
    static inline std::function<void(TProject&)> OnDefaults;

    // Puts the project into the state of a new project named `name` in `folder`.
    static void SetDefaults(TProject& project, const QString& name, const QString& folder);

    // Resets, writes and reloads the project. `layoutNames` receives the settings file's desktop
    // list when it has one. On a failed first write the name is cleared and false returned.
    static bool Create(TProject& project, const QString& name, const QString& folder,
                       QStringList& layoutNames);
};
