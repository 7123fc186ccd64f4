#pragma once

#include <QObject>

#include <functional>

class QActionGroup;
class QComboBox;
class QMenu;
class TDesktopHost;
class TFormDesktop;
class TMainActions;

// The desktops of the main window: the Desktop toolbar's layout combo and the Desktop menu's
// radio entries over the desktop host's name list, and the Save, Delete, Restore Windows and
// Restore Default Desktops commands.
class TDesktopMenu : public QObject {
    Q_OBJECT
public:
    TDesktopMenu(TMainActions& actions, TDesktopHost& host, QWidget* window);

    QComboBox* ComboBoxLayout = nullptr;
    // A device operation runs: Restore Windows waits for its end.
    std::function<bool()> Manual;
    // Restores and raises the main window: the desktop dialogs open over it, not over an icon.
    std::function<void()> BringToFront;

    // Refills the combo and the menu from the host's names.
    void Refill();
    // The combo's change: ticks the menu entry, loads the desktop, remembers it for the mode.
    void ComboBoxLayoutChange(int index);
    // Shows an entry as the current desktop without loading it.
    void SelectEntry(int index);
    void DesktopRestore();
    void DesktopSave();
    void DesktopDelete();

private:
    TMainActions& FActions;
    TDesktopHost& FHost;
    QWidget* FWindow;
    QMenu* FMenu;
    QActionGroup* FGroup;
    TFormDesktop& Form();
    void ShareDesktopKeys();
    TFormDesktop* FForm = nullptr;
    bool FFilling = false;
};
