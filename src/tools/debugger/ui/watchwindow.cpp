/*
 * Shows four watch views as tabs over a stack of trees, with pickers that add watches and menus
 * that copy, comment, remove and arrange them. The rows come from D.Watches, while view names,
 * column layout and expansion are kept in P.WatchView; ReloadView brings a tree in line with both
 * after a change. Views are numbered from 1, one more than the tab index. FApplying is set while
 * code reloads or lays out a tree, so that the signals this causes are not stored as the user's
 * choices. One line edit serves the comments of all four trees.
 */
#include "tools/debugger/ui/watchwindow.h"

#include "common/htmltext.h"
#include "common/ui/htmldelegate.h"
#include "common/ui/pickonlycombo.h"
#include "common/ui/windowfocus.h"
#include "state/project.h"
#include "tools/debugger/debugger.h"
#include "tools/debugger/ui/debuggermodels.h"
#include "tools/debugger/ui/formwatch.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Both arrays go by logical column, the index also used for Header and Cells. Moving a column
// changes only its visual place.
const char* const kColumnNames[8] = {"Address", "Name", "Value", "HEX", "DEC", "BIN", "Char", "Comment"};
const int kDefaultWidths[8] = {100, 160, 100, 60, 60, 100, 60, 200};

} // namespace

TWatchWindow::TWatchWindow(TProject& project, TDebugger& debugger, QWidget* parent)
    : QWidget(parent), P(project), D(debugger) {
    setObjectName(QStringLiteral("WatchWindow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    FPickerPanel = new QWidget;
    FPickerPanel->setObjectName(QStringLiteral("ElPanel23"));
    auto* pickers = new QGridLayout(FPickerPanel);
    pickers->setContentsMargins(6, 4, 6, 4);
    const char* const labels[3] = {"MCU Regs:", "OS Regs:", "APP Vars:"};
    const char* const names[3] = {"ComboBoxMCU", "ComboBoxOS", "ComboBoxAPP"};
    std::array<QComboBox*, 3> combos{};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(QString::fromLatin1(labels[i]));
        label->setObjectName(i == 0 ? QStringLiteral("LabelMCU") : i == 1 ? QStringLiteral("LabelOS") : QStringLiteral("LabelAPP"));
        combos[size_t(i)] = new QComboBox;
        combos[size_t(i)]->setObjectName(QString::fromLatin1(names[i]));
        combos[size_t(i)]->setMinimumWidth(120);
        AddButtons[size_t(i)] = new QToolButton;
        AddButtons[size_t(i)]->setText(QStringLiteral("Add"));
        AddButtons[size_t(i)]->setObjectName(QString::fromLatin1(names[i]) + QStringLiteral("Add"));
        pickers->addWidget(label, 0, i * 3);
        pickers->addWidget(combos[size_t(i)], 0, i * 3 + 1);
        pickers->addWidget(AddButtons[size_t(i)], 0, i * 3 + 2);
        // The captured i is the picker number that AddClick takes: 0 for MCU, 1 for OS, 2 for APP.
        connect(AddButtons[size_t(i)], &QToolButton::clicked, this, [this, i] { AddClick(i); });
    }
    ComboBoxMCU = combos[0];
    ComboBoxOS = combos[1];
    ComboBoxAPP = combos[2];
    for (QComboBox* box : combos)
        ChooseOnlyFromOpenList(box);
    auto* watchdog = new QLabel(QStringLiteral("Watchdog Timer:"));
    watchdog->setObjectName(QStringLiteral("Label30"));
    LabelWDTE = new QLabel(QStringLiteral("Off"));
    LabelWDTE->setObjectName(QStringLiteral("LabelWDTE"));
    auto* period = new QLabel(QStringLiteral("Period:"));
    period->setObjectName(QStringLiteral("Label33"));
    LabelWDTPeriod = new QLabel(QStringLiteral("0"));
    LabelWDTPeriod->setObjectName(QStringLiteral("LabelWDTPeriod"));
    // The four labels start in one cell. ResizePickers(0) below gives them their places, so it
    // must run after pickers and labels exist.
    for (QLabel* l : {watchdog, LabelWDTE, period, LabelWDTPeriod})
        pickers->addWidget(l, 1, 0);
    for (QLabel* l : FPickerPanel->findChildren<QLabel*>())
        FocusWindowOnPress({l});
    // Three pickers in a row take columns 0 to 8, so column 9 is free to take up the spare width.
    pickers->setColumnStretch(9, 1);
    // The pickers flow into as many rows as the width needs: the panel asks for no width of its own,
    // so a docked Watch window never widens the main window.
    FPickerPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ResizePickers(0);
    layout->addWidget(FPickerPanel);

    auto* tabRow = new QHBoxLayout;
    AdvPagerWatch = new QTabBar;
    AdvPagerWatch->setObjectName(QStringLiteral("AdvPagerWatch"));
    for (int v = 1; v <= 4; ++v)
        AdvPagerWatch->addTab(QStringLiteral("Watch %1").arg(v));
    AdvPagerWatch->setContextMenuPolicy(Qt::CustomContextMenu);
    FocusWindowOnPress({AdvPagerWatch});
    tabRow->addWidget(AdvPagerWatch);
    tabRow->addStretch(1);
    ToolWatchClear = new QToolButton;
    ToolWatchClear->setObjectName(QStringLiteral("ToolWatchClear"));
    ToolWatchClear->setText(QStringLiteral("Clear All Values"));
    ToolWatchClear->setAutoRaise(true);
    tabRow->addWidget(ToolWatchClear);
    layout->addLayout(tabRow);

    NotebookWatch = new QStackedWidget;
    NotebookWatch->setObjectName(QStringLiteral("NotebookWatch"));
    for (int v = 1; v <= 4; ++v) {
        auto* grid = new QTreeView;
        grid->setObjectName(QStringLiteral("WatchTreeStringGrid%1").arg(v));
        Models[size_t(v)] = new TWatchTreeModel(D.Watches, v, this);
        grid->setModel(Models[size_t(v)]);
        grid->setItemDelegate(new THtmlItemDelegate(grid));
        // A logical column: Name carries the branches and expand marks, also after the columns are
        // moved.
        grid->setTreePosition(1);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        grid->header()->setContextMenuPolicy(Qt::CustomContextMenu);
        grid->header()->setSectionsMovable(true);
        grid->setProperty("HelpContext", 111);
        grid->installEventFilter(this); // Enter opens the properties of the selected watch
        Grids[size_t(v)] = grid;
        NotebookWatch->addWidget(grid);
        connect(grid, &QTreeView::customContextMenuRequested, this, [this](const QPoint& pos) {
            // The commands must be enabled or disabled before the menu appears.
            PopupMenuOpening();
            WatchPopupMenu->popup(QCursor::pos());
            Q_UNUSED(pos);
        });
        // A press on a header gives the window the focus; a right press hands it on to the grid of
        // the view shown, so that the column choice acts where the keys then go.
        FocusWindowOnPress({grid->header()->viewport()});
        connect(grid->header(), &QHeaderView::customContextMenuRequested, this, [this](const QPoint&) {
            if (QTreeView* shown = Grids[size_t(ViewShown())]; shown->isEnabled())
                shown->setFocus(Qt::MouseFocusReason);
            HeaderMenuOpening();
            WatchPopupHeadr->popup(QCursor::pos());
        });
        connect(grid->header(), &QHeaderView::sectionResized, this, [this, v](int column, int, int width) {
            // Hiding a column reports a width of 0. Storing that would lose the width the column
            // should have when it is shown again.
            if (!FApplying && width > 0 && column >= 0 && column < 8) {
                P.WatchView[size_t(v)].Header[size_t(column)].Width = width;
                // The view lays itself out later on its own; only the user's drag is a change.
                if (QApplication::mouseButtons() != Qt::NoButton)
                    P.Modifi();
            }
        });
        connect(grid->header(), &QHeaderView::sectionMoved, this, [this, v, grid](int, int, int) {
            // ApplyLayoutColumns reads the stored positions while it moves sections, so its own
            // moves must not write them.
            if (FApplying)
                return;
            // One move also shifts the columns in between, so all eight positions are stored.
            for (int c = 0; c < 8; ++c)
                P.WatchView[size_t(v)].Header[size_t(c)].Position = uint8_t(grid->header()->visualIndex(c));
            P.Modifi();
        });
        // The grid row keeps the user's choice for the reloads of every stop, the item stores it
        // with the project.
        const auto keepExpansion = [this, v](const QModelIndex& i, bool on) {
            const int row = Models[size_t(v)]->GridRow(i);
            auto& rows = D.Watches.Grids[size_t(v)].Rows;
            // Expansion is kept for top rows only. While FApplying is set the change comes from
            // ReloadView, which is applying the stored state, so there is nothing new to keep.
            if (FApplying || row < 0 || row >= int(rows.size()) || rows[size_t(row)].Parent >= 0)
                return;
            rows[size_t(row)].Expanded = on;
            // Tag is the index of the row's item in the project. A row whose item is not in the
            // list keeps its state in the grid only.
            if (rows[size_t(row)].Tag < int(P.WatchView[size_t(v)].Items.size())) {
                P.WatchView[size_t(v)].Items[size_t(rows[size_t(row)].Tag)].Expand = on;
                P.Modifi();
            }
        };
        connect(grid, &QTreeView::expanded, this, [keepExpansion](const QModelIndex& i) { keepExpansion(i, true); });
        connect(grid, &QTreeView::collapsed, this,
                [keepExpansion](const QModelIndex& i) { keepExpansion(i, false); });
    }
    layout->addWidget(NotebookWatch, 1);

    WatchPopupMenu = new QMenu(this);
    WatchPopupMenu->setObjectName(QStringLiteral("WatchPopupMenu"));
    auto add = [this](QMenu* menu, const char* name, const QString& caption, const QString& keys = QString()) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        if (!keys.isEmpty()) {
            a->setShortcut(QKeySequence(keys));
            // The shortcut works while the focus is in this window or in a widget inside it. For
            // that the action has to belong to the window as well as to the menu, hence the
            // addAction below.
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(a);
        }
        return a;
    };
    connect(add(WatchPopupMenu, "ActionWatchProperties", QStringLiteral("Properties ..."), QStringLiteral("Ctrl+I")),
            &QAction::triggered, this, &TWatchWindow::ActionPropertiesExecute);
    WatchPopupMenu->addSeparator();
    connect(add(WatchPopupMenu, "ActionWatchCopyValue", QStringLiteral("Copy Value")), &QAction::triggered, this,
            &TWatchWindow::ActionCopyValueExecute);
    connect(add(WatchPopupMenu, "ActionWatchCopyRow", QStringLiteral("Copy Row"), QStringLiteral("Ctrl+C")),
            &QAction::triggered, this, &TWatchWindow::ActionCopyRowExecute);
    WatchPopupMenu->addSeparator();
    connect(add(WatchPopupMenu, "ActionWatchEditComment", QStringLiteral("Edit Comment"), QStringLiteral("F2")),
            &QAction::triggered, this, &TWatchWindow::ActionEditCommentExecute);
    connect(add(WatchPopupMenu, "ActionPopupWatchRemove", QStringLiteral("Remove"), QStringLiteral("Del")),
            &QAction::triggered, this, &TWatchWindow::ActionPopupWatchRemoveExecute);
    connect(add(WatchPopupMenu, "ActionWatchRemoveAll", QStringLiteral("Remove All"), QStringLiteral("Ctrl+Del")),
            &QAction::triggered, this, &TWatchWindow::ActionRemoveAllExecute);
    connect(add(WatchPopupMenu, "ActionWatchClearAll", QStringLiteral("Clear All Values")), &QAction::triggered, this,
            &TWatchWindow::ActionClearAllValuesExecute);

    WatchPopupHeadr = new QMenu(this);
    WatchPopupHeadr->setObjectName(QStringLiteral("WatchPopupHeadr"));
    for (int t = 1; t <= 8; ++t) {
        QAction* a = WatchPopupHeadr->addAction(QString::fromLatin1(kColumnNames[t - 1]));
        a->setObjectName(QStringLiteral("WatchColumn%1").arg(t));
        a->setCheckable(true);
        a->setChecked(true);
        // Column plus one, so that 0, which toInt() gives for an action without data, can mean
        // that there is no column.
        a->setData(t);
        connect(a, &QAction::triggered, this, [this, a] { ColumnClicked(a); });
    }
    WatchPopupHeadr->addSeparator();
    QAction* defaults = WatchPopupHeadr->addAction(QStringLiteral("Default columns "));
    defaults->setObjectName(QStringLiteral("WatchDefaultColumns"));
    connect(defaults, &QAction::triggered, this, [this] { ResetWatchLayout(ViewShown()); });

    EditComentWatch = new QLineEdit(this);
    EditComentWatch->setObjectName(QStringLiteral("EditComentWatch"));
    EditComentWatch->setMaxLength(50);
    EditComentWatch->setTextMargins(5, 0, 0, 0);
    EditComentWatch->hide();
    // editingFinished also comes when the editor loses the focus, so a click elsewhere stores the
    // comment.
    connect(EditComentWatch, &QLineEdit::editingFinished, this, &TWatchWindow::FinishComment);
    EditComentWatch->installEventFilter(this);

    connect(AdvPagerWatch, &QTabBar::currentChanged, this, [this](int index) {
        NotebookWatch->setCurrentIndex(index);
        // The editor has to be a child of the shown tree's viewport to lie over its cells.
        EditComentWatch->setParent(Grids[size_t(index + 1)]->viewport());
    });
    connect(AdvPagerWatch, &QTabBar::customContextMenuRequested, this, [this](const QPoint& pos) {
        // Beside the tabs tabAt gives -1, and nothing is renamed.
        const int tab = AdvPagerWatch->tabAt(pos);
        if (tab >= 0)
            RenameView(tab + 1);
    });
    connect(ToolWatchClear, &QToolButton::clicked, this, &TWatchWindow::ActionClearAllValuesExecute);
}

// Searches below this window by object name and so reaches the actions owned by the menus. Callers
// use the result directly, so a name changed in the constructor must be changed in the calls too.
QAction* TWatchWindow::Action(const QString& name) const {
    return findChild<QAction*>(name);
}

int TWatchWindow::ViewShown() const {
    return AdvPagerWatch->currentIndex() + 1;
}

void TWatchWindow::ReloadView(int view) {
    if (view < 1 || view > 4)
        return;
    QTreeView* grid = Grids[size_t(view)];
    // Each expand() below emits expanded, and the guard keeps that from being written back to the
    // project. The rollback restores the former value at the end of the function, so a caller that
    // had already set it keeps it set.
    const QScopedValueRollback<bool> applying(FApplying, true);
    // Remembered as a row number, since a model index need not hold across a reload.
    const int selected = SelectedGridRow(view);
    Models[size_t(view)]->Reload();
    const auto& rows = D.Watches.Grids[size_t(view)].Rows;
    // Only the top rows carry a stored expansion, so child rows are passed over.
    for (int r = 0; r < int(rows.size()); ++r)
        if (rows[size_t(r)].Parent < 0 && rows[size_t(r)].Expanded)
            grid->expand(Models[size_t(view)]->IndexOfGridRow(r));
    grid->setColumnHidden(2, !P.WatchView[size_t(view)].Header[2].Visible);
    if (selected >= 0)
        SelectGridRow(view, selected);
}

void TWatchWindow::ReloadPickers() {
    auto fill = [](QComboBox* box, const std::vector<TPickerItem>& items) {
        box->clear();
        // AddClick passes on the position in the box, not the Index stored here as data, so the
        // boxes must list the entries in the order of D's lists.
        for (const TPickerItem& i : items)
            box->addItem(i.Name, i.Index);
        // AddClick tests for the -1 of an empty list and then adds nothing.
        box->setCurrentIndex(items.empty() ? -1 : 0);
    };
    fill(ComboBoxMCU, D.PickerMCU);
    fill(ComboBoxOS, D.PickerOS);
    fill(ComboBoxAPP, D.PickerAPP);
    ComboBoxAPP->setEnabled(!D.PickerAPP.empty());
    AddButtons[2]->setEnabled(!D.PickerAPP.empty());
}

void TWatchWindow::ReloadWatchdog() {
    const QString normal = QStringLiteral("color: rgb(41,57,85);"), red = QStringLiteral("color: rgb(240,0,0);");
    LabelWDTE->setText(D.WDTE);
    // The style is set on each call, so a red label returns to the normal colour once its flag is
    // cleared.
    LabelWDTE->setStyleSheet(D.WDTERed ? red : normal);
    LabelWDTPeriod->setText(D.WDTPeriod);
    LabelWDTPeriod->setStyleSheet(D.WDTPeriodRed ? red : normal);
}

void TWatchWindow::ApplyLayoutColumns(int view) {
    QTreeView* grid = Grids[size_t(view)];
    // Setting widths and moving sections emits the signals that store the user's changes; the
    // guard keeps those handlers from acting.
    const QScopedValueRollback<bool> applying(FApplying, true);
    const auto& header = P.WatchView[size_t(view)].Header;
    for (int c = 0; c < 8; ++c) {
        // A stored width of 0 or less counts as not set, so the Name column would then get 160.
        grid->setColumnWidth(c, header[size_t(c)].Width > 0 ? header[size_t(c)].Width : kDefaultWidths[c]);
        grid->setColumnHidden(c, !header[size_t(c)].Visible);
    }
    // Places are filled from the left, so a move shifts only columns that are not placed yet. With
    // Value stored at 0, Address at 1 and Name at 2, the first pass moves Value from 2 to 0. That
    // pushes Address and Name to 1 and 2, where the next passes find them in place. visualIndex is
    // asked anew each time because the moves change it.
    for (int pos = 0; pos < 8; ++pos)
        for (int c = 0; c < 8; ++c)
            if (header[size_t(c)].Position == pos && grid->header()->visualIndex(c) != pos)
                grid->header()->moveSection(grid->header()->visualIndex(c), pos);
}

// Brings tab names and columns of the four views in line with the project. The rows are left to
// ReloadView.
void TWatchWindow::LoadWatchLayout() {
    for (int v = 1; v <= 4; ++v) {
        AdvPagerWatch->setTabText(v - 1, P.WatchView[size_t(v)].Name);
        ApplyLayoutColumns(v);
    }
}

// Overwrites the stored columns of the view with visible, default width and original order, then
// lays out the tree from them: Address gets width 100 at place 0, Name 160 at place 1.
void TWatchWindow::ResetWatchLayout(int view) {
    auto& header = P.WatchView[size_t(view)].Header;
    for (int c = 0; c < 8; ++c)
        header[size_t(c)] = TColumnView{true, kDefaultWidths[c], uint8_t(c)};
    ApplyLayoutColumns(view);
    P.Modifi();
}

// The result counts child rows too and so can index the Rows of D.Watches.Grids directly. Callers
// take a negative value as no selection.
int TWatchWindow::SelectedGridRow(int view) const {
    return Models[size_t(view)]->GridRow(Grids[size_t(view)]->currentIndex());
}

void TWatchWindow::SelectGridRow(int view, int gridRow) {
    const QModelIndex i = Models[size_t(view)]->IndexOfGridRow(gridRow);
    if (i.isValid())
        Grids[size_t(view)]->setCurrentIndex(i);
}

void TWatchWindow::PopupMenuOpening() {
    const int view = ViewShown();
    const int row = SelectedGridRow(view);
    const auto& rows = D.Watches.Grids[size_t(view)].Rows;
    // A child row belongs to the watch above it and cannot be removed by itself.
    const bool top = row >= 0 && rows[size_t(row)].Parent < 0;
    Action(QStringLiteral("ActionPopupWatchRemove"))->setEnabled(top);
    // Cells[2] is the Value column; a row that says "not found" there has nothing to copy.
    const bool copy = row >= 0 && !rows[size_t(row)].Cells[2].contains(QStringLiteral("not found"));
    Action(QStringLiteral("ActionWatchCopyValue"))->setEnabled(copy);
    Action(QStringLiteral("ActionWatchCopyRow"))->setEnabled(copy);
}

void TWatchWindow::HeaderMenuOpening() {
    const auto& header = P.WatchView[size_t(ViewShown())].Header;
    // The four views share this menu, so its ticks are set from the view shown at each opening.
    // The separator and "Default columns " carry no data, give 0 and are passed over.
    for (QAction* a : WatchPopupHeadr->actions())
        if (a->data().toInt() >= 1)
            a->setChecked(header[size_t(a->data().toInt() - 1)].Visible);
}

void TWatchWindow::ColumnClicked(QAction* item) {
    const int view = ViewShown();
    const int column = item->data().toInt() - 1;
    // A checkable action toggles before it emits triggered, so isChecked() is already the new
    // state.
    P.WatchView[size_t(view)].Header[size_t(column)].Visible = item->isChecked();
    Grids[size_t(view)]->setColumnHidden(column, !item->isChecked());
    P.Modifi();
}

void TWatchWindow::AddClick(int picker) {
    QComboBox* box = picker == 0 ? ComboBoxMCU : picker == 1 ? ComboBoxOS : ComboBoxAPP;
    if (box->currentIndex() < 0)
        return;
    const int view = ViewShown();
    D.AddWatch(view, picker, box->currentIndex());
}

// Asked for while another program is in front, the program's main window comes forward (restored
// when minimised) before the dialog opens over it; a floating watch window leads to the main window
// that owns its dock.
void TWatchWindow::BringMainWindowForward() {
    // Null means that no window of this program is active.
    if (QApplication::activeWindow())
        return;
    QWidget* main = window();
    // For a floating dock window() is the dock itself, so the climb goes on from its parent until
    // it reaches a window without one.
    while (main->parentWidget())
        main = main->parentWidget()->window();
    if (main->isMinimized())
        main->showNormal();
    main->raise();
    main->activateWindow();
}

void TWatchWindow::ActionPropertiesExecute() {
    const int view = ViewShown();
    const int row = SelectedGridRow(view);
    const auto& rows = D.Watches.Grids[size_t(view)].Rows;
    int item = 0;
    if (row >= 0) {
        // A child row leads to the watch it belongs to. A Tag of 2 gives item number 3, which the
        // dialog turns back into index 2; without a row the number stays 0 and the dialog opens
        // with no item loaded.
        const int top = D.Watches.Grids[size_t(view)].TopOf(row);
        item = rows[size_t(top)].Tag + 1;
    }
    TFormWatch dialog(P, window());
    BringMainWindowForward();
    dialog.HelpAction = HelpContextAction;
    dialog.OnApplied = [this] {
        // The values are worked out again before the trees reload, so that they show the new
        // formats. Apply runs this while the dialog is still open.
        D.Watches.UpdateWatchValues();
        for (int v = 1; v <= 4; ++v)
            ReloadView(v);
    };
    dialog.ShowProperties(view, item);
}

void TWatchWindow::RenameView(int view) {
    TFormWatch dialog(P, window());
    BringMainWindowForward();
    dialog.HelpAction = HelpContextAction;
    // The dialog works on a copy, so cancelling leaves the view's name as it was and the tab text
    // is merely set to the same name again.
    QString name = P.WatchView[size_t(view)].Name;
    if (dialog.ShowRename(name) == QDialog::Accepted)
        P.WatchView[size_t(view)].Name = name;
    AdvPagerWatch->setTabText(view - 1, P.WatchView[size_t(view)].Name);
}

// Gives the view whose tree has the keyboard, or 0 when none has or when this window is not the
// active one. View numbers start at 1, so 0 is free for that.
int TWatchWindow::FocusedView() const {
    if (!isActiveWindow())
        return 0;
    for (int v = 1; v <= 4; ++v)
        if (Grids[size_t(v)]->hasFocus())
            return v;
    return 0;
}

// The copy commands take the row of the grid the user works in: with the focus in a picker or
// another window, Ctrl+C copies no watch.
void TWatchWindow::ActionCopyValueExecute() {
    const int view = FocusedView();
    if (view == 0)
        return;
    const QString text = D.Watches.CopyValueText(view, SelectedGridRow(view));
    // An empty text leaves the clipboard as it is.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text.trimmed());
}

void TWatchWindow::ActionCopyRowExecute() {
    const int view = FocusedView();
    if (view == 0)
        return;
    // Without the callback the columns are separated by character 32, a space.
    const uint8_t separator = ClipboardSeparator ? ClipboardSeparator() : uint8_t(32);
    const QString text = D.Watches.CopyRowText(view, SelectedGridRow(view), separator);
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

// F2 edits the comment of the row the user works in; with the keys in a picker it edits none.
void TWatchWindow::ActionEditCommentExecute() {
    const int view = FocusedView();
    if (view == 0)
        return;
    const int row = SelectedGridRow(view);
    const auto& rows = D.Watches.Grids[size_t(view)].Rows;
    // Comments are edited on top rows only.
    if (row < 0 || rows[size_t(row)].Parent >= 0)
        return;
    QTreeView* grid = Grids[size_t(view)];
    // Taken by logical column 7, Comment, so visualRect finds the cell wherever the user has moved
    // that column.
    const QModelIndex cell = Models[size_t(view)]->IndexOfGridRow(row).siblingAtColumn(7);
    // setParent hides the editor, so show() has to come later, once place and text are set.
    EditComentWatch->setParent(grid->viewport());
    EditComentWatch->setGeometry(grid->visualRect(cell));
    // The cell holds HTML: it is turned into plain text and cut to 50 characters, the same limit
    // the editor has for typing.
    EditComentWatch->setText(HTMLToText(rows[size_t(row)].Cells[7]).trimmed().left(50));
    EditComentWatch->selectAll();
    // A row of 0 or more marks a running edit. View and row are kept because the user may have
    // another view or row in front when FinishComment stores the text.
    FEditView = view;
    FEditRow = row;
    // Del edits the comment now, it removes no watch and no project file.
    Action(QStringLiteral("ActionPopupWatchRemove"))->setShortcut(QKeySequence());
    if (OnDeleteShortcut)
        OnDeleteShortcut(false);
    EditComentWatch->show();
    EditComentWatch->setFocus();
}

void TWatchWindow::FinishComment() {
    if (FEditRow < 0)
        return;
    const int view = FEditView, row = FEditRow;
    // Cleared before hide(): the editor loses the focus there and can emit editingFinished again.
    // That second call then finds no running edit and returns, instead of storing the comment
    // twice.
    FEditRow = -1;
    EditComentWatch->hide();
    D.Watches.SetComment(view, row, EditComentWatch->text());
    P.Modifi();
    Action(QStringLiteral("ActionPopupWatchRemove"))->setShortcut(QKeySequence(QStringLiteral("Del")));
    if (OnDeleteShortcut)
        OnDeleteShortcut(true);
    ReloadView(view);
}

// Ends the edit without storing its text, and gives Del back to the remove command. FEditRow is
// cleared before hide() here too, or the editingFinished that can follow would make FinishComment
// store what is being dropped.
void TWatchWindow::DropComment() {
    if (FEditRow < 0)
        return;
    FEditRow = -1;
    EditComentWatch->hide();
    Action(QStringLiteral("ActionPopupWatchRemove"))->setShortcut(QKeySequence(QStringLiteral("Del")));
    if (OnDeleteShortcut)
        OnDeleteShortcut(true);
}

void TWatchWindow::ActionPopupWatchRemoveExecute() {
    const int view = ViewShown();
    // Del removes a watch only from the grid the user works in, never while a picker has the keys.
    if (!Grids[size_t(view)]->hasFocus())
        return;
    const int row = SelectedGridRow(view);
    const auto& rows = D.Watches.Grids[size_t(view)].Rows;
    if (row < 0 || rows[size_t(row)].Parent >= 0)
        return;
    P.Modifi();
    // The item is named by its Tag, not by the grid row, because child rows count as grid rows
    // too. With two child rows under the first watch, the second watch is at row 3 but its item
    // may be 1.
    D.Watches.RemoveWatchItem(view, rows[size_t(row)].Tag);
    ReloadView(view);
}

void TWatchWindow::ActionRemoveAllExecute() {
    const int view = ViewShown();
    D.Watches.RemoveAllWatches(view);
    P.Modifi();
    ReloadView(view);
}

// Serves both the menu command and the button beside the tabs. Unlike the removals it does not
// call P.Modifi().
void TWatchWindow::ActionClearAllValuesExecute() {
    const int view = ViewShown();
    D.Watches.ResetWatchValues(view);
    ReloadView(view);
}

void TWatchWindow::ResizePickers(int w) {
    auto* grid = static_cast<QGridLayout*>(FPickerPanel->layout());
    // One row on a wide window, two or three as it narrows.
    const int perRow = w > 760 ? 3 : w > 480 ? 2 : 1;
    // Rounded up: three in a row give 5 / 3 = 1 row, two give 4 / 2 = 2 and one gives 3. A width
    // of exactly 760 still has two in a row.
    const int pickerRows = (3 + perRow - 1) / perRow;
    QWidget* widgets[3][3] = {};
    for (int i = 0; i < 3; ++i) {
        QComboBox* box = i == 0 ? ComboBoxMCU : i == 1 ? ComboBoxOS : ComboBoxAPP;
        widgets[i][0] = FPickerPanel->findChild<QLabel*>(i == 0   ? QStringLiteral("LabelMCU")
                                                         : i == 1 ? QStringLiteral("LabelOS")
                                                                  : QStringLiteral("LabelAPP"));
        widgets[i][1] = box;
        widgets[i][2] = AddButtons[size_t(i)];
    }
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            // Taken out first, so that a widget has one cell only. Label, box and button fill
            // three columns together: with two in a row, the second picker goes to row 0, columns
            // 3 to 5, and the third to row 1, columns 0 to 2.
            grid->removeWidget(widgets[i][k]);
            grid->addWidget(widgets[i][k], i / perRow, (i % perRow) * 3 + k);
        }
    // The watchdog labels take the row below the pickers.
    const char* const watchdog[4] = {"Label30", "LabelWDTE", "Label33", "LabelWDTPeriod"};
    // Column 2 is left out because it holds the Add buttons. The second pair starts at column 3,
    // under the label of a second picker when there is one in the row.
    const int columns[4] = {0, 1, 3, 4};
    for (int k = 0; k < 4; ++k) {
        QWidget* label = FPickerPanel->findChild<QLabel*>(QString::fromLatin1(watchdog[k]));
        grid->removeWidget(label);
        grid->addWidget(label, pickerRows, columns[k]);
    }
}

bool TWatchWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter ends a comment's edit; passed on to the grid below it would open the properties.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && watched == EditComentWatch) {
            FinishComment();
            return true;
        }
        const int view = ViewShown();
        // Only the tree shown answers to Enter. Without a selected row the key goes on to the tree
        // as usual.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && watched == Grids[size_t(view)] &&
            SelectedGridRow(view) >= 0) {
            ActionPropertiesExecute();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TWatchWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ResizePickers(width());
    // sizeHint() is asked rather than the button's width, since it also holds while the button is
    // hidden. A button that wants 110 pixels shows from a window width of 360 on, which leaves 250
    // for the tabs.
    ToolWatchClear->setVisible(width() - ToolWatchClear->sizeHint().width() >= 250);
}
