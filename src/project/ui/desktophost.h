#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QDockWidget;
class QMainWindow;
class TProject;

// The main window's side of desktops: its desktop-name list (item 0 "<none>", the layout combo's
// items), the current desktop, and its arrangement as Qt's saved states. The dock layout stream
// holds the window's geometry and its dock state; the toolbar stream holds the toolbar state.
class TDesktopHost {
public:
    QMainWindow* Window = nullptr;
    TProject* Project = nullptr;
    QStringList Names{QStringLiteral("<none>")};
    int Current = 0;        // position in Names
    bool DebugMode = false; // which of the project's last-desktop fields a save sets
    // Puts the window where a loaded desktop's geometry says; unset, the geometry is restored as
    // stored.
    std::function<void(const QByteArray& geometry)> ApplyGeometry;
    // Arranges the window as a built-in desktop (by its name) when none is stored for it yet.
    std::function<void(const QString& name)> ApplyFactoryLayout;
    // A window a stored desktop may leave nowhere (one stored before the window was placed): when a
    // loaded desktop does, PlaceLeftOut docks it.
    QDockWidget* MayBeLeftOut = nullptr;
    std::function<void(QDockWidget*)> PlaceLeftOut;
    // Called after Names or Current changed, to refill the combos and the Desktop menu.
    std::function<void()> OnNamesChanged;

    ~TDesktopHost();

    // Works with the project from now on; its automatic desktop save on close stores this window's
    // current desktop.
    void Attach(TProject* project);

    QString ProjectFile() const;

    QByteArray LayoutStream() const;
    bool ApplyLayout(const QByteArray& stream);
    QByteArray ToolBarStream() const;
    bool ApplyToolBar(const QByteArray& stream);

    void SaveLayout(const QString& name);
    void SaveToolBar(const QString& name);
    // Stores the dock layout and the toolbars under the current desktop's name; nothing for the
    // first entry ("<none>").
    void SaveCurrentDesktop();
    // Applies the stored desktop; false when nothing usable is stored (the window stays as it was).
    bool LoadLayout(const QString& name);
    bool LoadToolBar(const QString& name);
    bool DeleteLayoutToolBar(const QString& name);
    // The settings file's list for a new project.
    void LoadUserLayoutToProject();

private:
    TProject* FAttached = nullptr;
};
