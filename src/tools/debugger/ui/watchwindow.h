#pragma once

#include <QWidget>

#include <array>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QTreeView;
class TDebugger;
class TProject;
class TWatchTreeModel;

// The "Watch" window: the register and variable pickers, the watchdog labels and the four watch
// views with their popup menus.
class TWatchWindow : public QWidget {
    Q_OBJECT
public:
    TWatchWindow(TProject& project, TDebugger& debugger, QWidget* parent = nullptr);

    QComboBox* ComboBoxMCU = nullptr;
    QComboBox* ComboBoxOS = nullptr;
    QComboBox* ComboBoxAPP = nullptr;
    std::array<QToolButton*, 3> AddButtons{};
    QLabel* LabelWDTE = nullptr;
    QLabel* LabelWDTPeriod = nullptr;
    QTabBar* AdvPagerWatch = nullptr;
    QToolButton* ToolWatchClear = nullptr;
    QStackedWidget* NotebookWatch = nullptr;
    std::array<QTreeView*, 5> Grids{}; // index = view
    std::array<TWatchTreeModel*, 5> Models{};
    QMenu* WatchPopupMenu = nullptr;
    QMenu* WatchPopupHeadr = nullptr;
    QLineEdit* EditComentWatch = nullptr;

    // The clipboard field separator (the settings' code; 0 for none).
    std::function<uint8_t()> ClipboardSeparator;
    // Del of the project tree's "Remove" is taken away while a comment is edited (false) and
    // given back (true).
    std::function<void(bool)> OnDeleteShortcut;
    // The main window's context-help command, for the help buttons of the properties dialog.
    QAction* HelpContextAction = nullptr;

    QAction* Action(const QString& name) const;
    int ViewShown() const;

    void ReloadView(int view);
    void ReloadPickers();
    void ReloadWatchdog();
    // The tab captions and the columns of every view from the project.
    void LoadWatchLayout();
    void ResetWatchLayout(int view);

    // The commands of the popup menu on the view shown.
    void ActionPropertiesExecute();
    void ActionCopyValueExecute();
    void ActionCopyRowExecute();
    void ActionEditCommentExecute();
    // A comment being edited is dropped unsaved (the project is about to go).
    void DropComment();
    // A comment being edited is stored, as leaving its editor stores it.
    void FinishComment();
    void ActionPopupWatchRemoveExecute();
    void ActionRemoveAllExecute();
    void ActionClearAllValuesExecute();
    void RenameView(int view);
    void AddClick(int picker);

    // Selected grid row of a view; -1 for none.
    int SelectedGridRow(int view) const;
    void SelectGridRow(int view, int gridRow);

private:
    void BringMainWindowForward();
    void PopupMenuOpening();
    void HeaderMenuOpening();
    void ColumnClicked(QAction* item);
    void ApplyLayoutColumns(int view);
    void ResizePickers(int width);
    // The view whose grid has the keyboard focus while this window is active; 0 when none has.
    int FocusedView() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TProject& P;
    TDebugger& D;
    // True while the window itself lays out or expands the grids: that is no change of the user's.
    bool FApplying = false;
    QWidget* FPickerPanel = nullptr;
    int FEditView = 0, FEditRow = -1;
};
