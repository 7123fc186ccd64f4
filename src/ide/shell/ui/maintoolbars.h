#pragma once

#include <QObject>

#include <array>

class QAction;
class QComboBox;
class QMainWindow;
class QMenu;
class QPoint;
class QToolBar;
class TMainActions;

// The seven toolbars (by tag: 1 Project, 2 Debug, 3 USB Device, 4 Desktop, 5 File, 6 Programming,
// 7 Tools) in the top and left toolbar areas, their Toolbar menus, and the separators that the
// separator rules keep tidy.
class TMainToolBars : public QObject {
    Q_OBJECT
public:
    TMainToolBars(QMainWindow& window, TMainActions& actions, QComboBox* layoutCombo);

    QToolBar* ToolBar(int tag) const { return FBars[size_t(tag - 1)]; }
    // The button or separator of that name.
    QAction* Item(const QString& name) const;
    // Applies the separator rules of one toolbar (nothing while it floats).
    void UpdateSeparators(int tag);
    // Shows or hides both toolbar areas (no project: hidden).
    void SetShown(bool shown);

    // The toolbar areas' popup (`ToolBarPopupMenu`): opened on a toolbar, it remembers whether that
    // toolbar sits in the top area (2) or elsewhere (1); a click shows or hides a toolbar and docks a
    // shown one in that area.
    void ToolBarPopupMenuPopup(QToolBar* openedOn, const QPoint& globalPos);
    void ToolBarPopupMenuClick(int tag);
    // The View menu's Toolbar submenu: shows or hides the toolbar where it is.
    void MenuToolBarClick(int tag);
    // A toolbar docked shows its separators by their rules; floating, it shows none.
    void ToolBarDocked(int tag);
    void ToolBarUnDocked(int tag);
    QMenu* PopupMenu() const { return FPopupMenu; }

    // Toolbar tags in the order of the toolbar menus: File, Project, Programming, USB Device, Debug,
    // Tools, Desktop.
    static const std::array<int, 7> kMenuOrder;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void TickShown(QMenu& menu);
    void SetWanted(int tag, bool shown);

    QMainWindow& FWindow;
    std::array<QToolBar*, 7> FBars{};
    std::array<bool, 7> FWanted{};
    QMenu* FViewMenu = nullptr;
    QMenu* FPopupMenu = nullptr;
    int FToolBarDockSide = 2;
};
