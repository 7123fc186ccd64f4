#pragma once

#include <QObject>

#include <array>

class QAction;
class QComboBox;
class QMainWindow;
class QMenu;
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

private:
    QMainWindow& FWindow;
    std::array<QToolBar*, 7> FBars{};
    std::array<bool, 7> FWanted{};
};
