/*
 * Builds a window of two pages, a breakpoint grid and a trace of stops, which share one tool bar
 * and one popup menu. A selected row or an opened popup puts the key of its breakpoint into
 * L.EditedBreakpoint, and the commands that concern one breakpoint read it from there. Changes go
 * to the breakpoint list L, while sources are opened through the OnShowSource callback, which may
 * be unset. Reload, RowChanged and TraceChanged bring grids, tab captions and buttons back in step
 * with the data. The grids' keys and focus changes pass through eventFilter.
 */
#include "tools/debugger/ui/breakpointwindow.h"

#include "common/messagesink.h"
#include "common/ui/edithelpers.h"
#include "common/ui/htmldelegate.h"
#include "common/ui/windowfocus.h"
#include "state/project.h"
#include "tools/debugger/breakpointlist.h"
#include "tools/debugger/ui/debuggermodels.h"
#include "tools/debugger/ui/formbreakpoint.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The commands offered over a row of the breakpoint grid. PopupAt hides every entry of the menu
// first and then shows these, so a command left out here would not appear over a row. Each name
// must be the object name of an action made in the constructor, because the result of Action is
// used there without a check.
const char* const kBreakpointCommands[] = {"PopupBPEnable",    "PopupBPViewSource", "PopupBPViewASM",
                                           "PopupBPAutoSkip",  "PopupBPReadData",   "PopupBPCondition",
                                           "PopupBPHitCount",  "PopupBPDelete",     "PopupBPDisableAll",
                                           "PopupBPEnableAll", "PopupBPDeleteAll"};
const char* const kHeaderCommands[] = {"PopupBPSetAll", "PopupBPClearAll", "PopupBPBreakAlways",
                                       "PopupBPResetHitCounts"};

// Both grids select one whole row at a time and take no typing into cells. The custom context menu
// policy on the body and on the header turns right clicks into signals, which the constructor
// leads to PopupAt. The grid has no parent yet; the page stack takes ownership when it is added.
QTableView* MakeGrid(const char* name, QAbstractItemModel* model) {
    auto* grid = new QTableView;
    grid->setObjectName(QString::fromLatin1(name));
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    grid->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    SetSelectionColours(grid, 0xFFECB5u, 0x000000u);
    return grid;
}

// The trace's cells, drawn unselected while the selection is not to be shown.
class TTraceDelegate : public THtmlItemDelegate {
public:
    // The function is asked again at each paint, so a change of focus needs no new delegate, only
    // a repaint of the grid.
    TTraceDelegate(std::function<bool()> shown, QObject* parent)
        : THtmlItemDelegate(parent), FShown(std::move(shown)) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The option arrives const, so the state flags are taken off a copy.
        QStyleOptionViewItem o = option;
        if (!FShown())
            o.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        THtmlItemDelegate::paint(painter, o, index);
    }

private:
    std::function<bool()> FShown;
};

} // namespace

// The project and the list are kept by reference and must outlive the window. The order matters: a
// grid has its selection model only once its data model is set, so the selection signals are
// connected after MakeGrid, and the first page is chosen last because that reads the finished
// buttons and grids.
TBreakpointWindow::TBreakpointWindow(TProject& project, TBreakpointList& list, TBreakpointGridModel* model,
                                     QWidget* parent)
    : QWidget(parent), P(project), L(list) {
    setObjectName(QStringLiteral("BreakpointWindow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    HeaderBreakPoints = new QTabBar;
    HeaderBreakPoints->setObjectName(QStringLiteral("HeaderBreakPoints"));
    // Its two tabs have topics of their own, told apart by where the click lands.
    HeaderBreakPoints->setProperty("HelpContext", 259);
    HeaderBreakPoints->addTab(QStringLiteral("  Breakpoints [0]"));
    HeaderBreakPoints->addTab(QStringLiteral("  Trace [0]"));
    layout->addWidget(HeaderBreakPoints);

    FToolPanel = new QToolBar;
    FToolPanel->setObjectName(QStringLiteral("BreakpointToolPanel"));
    FToolPanel->setMovable(false);
    FToolPanel->setFloatable(false);
    FToolPanel->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The buttons are shown whole; those without room go behind the bar's extension button. The
    // bar asks for no width of its own, so a docked Breakpoints window never widens the main window.
    FToolPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(FToolPanel);

    Pages = new QStackedWidget;
    // A model passed in stays with its owner; one made here is a child of the window and goes with
    // it.
    BreakpointModel = model ? model : new TBreakpointGridModel(P, L, this);
    // The member is read at each call and not copied, so it may be assigned after the window is
    // made. While it is unset, the editor counts as the internal one.
    BreakpointModel->InternalEditor = [this] { return !InternalEditor || InternalEditor(); };
    TraceModel = new TTraceGridModel(P, this);
    GridBreakPoints = MakeGrid("GridBreakPoints", BreakpointModel);
    GridTrace = MakeGrid("GridTrace", TraceModel);
    GridTrace->setItemDelegate(new TTraceDelegate([this] { return TraceSelectionShown(); }, GridTrace));
    GridBreakPoints->setColumnWidth(0, 24);
    GridBreakPoints->setColumnWidth(1, 24);
    // The texts between the icons and the file (the hit-count condition the longest) are shown
    // whole; the file takes what is left.
    for (int column = 2; column <= 8; ++column)
        GridBreakPoints->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    Pages->addWidget(GridBreakPoints);
    Pages->addWidget(GridTrace);
    layout->addWidget(Pages, 1);

    // One menu serves the breakpoint rows, the breakpoint header and the trace. The entries are
    // made once, and PopupAt decides at each opening which are visible and enabled.
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("BreakpointPopupMenu"));
    QAction* enable = AddAction(PopupMenu, "PopupBPEnable", QStringLiteral("Enable"), true);
    QAction* viewSource = AddAction(PopupMenu, "PopupBPViewSource", QStringLiteral("View in Source File"));
    QAction* viewASM = AddAction(PopupMenu, "PopupBPViewASM", QStringLiteral("View in ASM List File"));
    QAction* viewWatch = AddAction(PopupMenu, "PopupBPViewWatch", QStringLiteral("View in Watch"));
    PopupMenu->addSeparator();
    QAction* autoSkip = AddAction(PopupMenu, "PopupBPAutoSkip", QStringLiteral("Auto Skip"), true);
    QAction* readData = AddAction(PopupMenu, "PopupBPReadData", QStringLiteral("Read Data"), true);
    QAction* condition = AddAction(PopupMenu, "PopupBPCondition", QStringLiteral("Condition ..."));
    condition->setEnabled(false);
    QAction* hitCount = AddAction(PopupMenu, "PopupBPHitCount", QStringLiteral("Hit Count ..."), true);
    PopupMenu->addSeparator();
    AddAction(PopupMenu, "PopupBPDelete", QStringLiteral("Delete"));
    AddAction(PopupMenu, "PopupBPDisableAll", QStringLiteral("Disable All"));
    AddAction(PopupMenu, "PopupBPEnableAll", QStringLiteral("Enable All"));
    AddAction(PopupMenu, "PopupBPDeleteAll", QStringLiteral("Delete All"));
    QAction* setAll = AddAction(PopupMenu, "PopupBPSetAll", QStringLiteral("Set All"));
    QAction* clearAll = AddAction(PopupMenu, "PopupBPClearAll", QStringLiteral("Clear All"));
    QAction* breakAlways =
        AddAction(PopupMenu, "PopupBPBreakAlways", QStringLiteral("Set All Breakpoints to Break Always"));
    QAction* resetCounts =
        AddAction(PopupMenu, "PopupBPResetHitCounts", QStringLiteral("Reset All Hit Counts"));
    QAction* clearTrace = AddAction(PopupMenu, "PopupBPClear", QStringLiteral("Clear"));
    // The trace takes the key itself (see eventFilter): as a shortcut it would meet Edit's Clear,
    // which has the same key, and neither would run.
    clearTrace->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    // The widget context ties the shortcut to the menu itself, so the key is still written beside
    // the entry but does not fire from the rest of the window.
    clearTrace->setShortcutContext(Qt::WidgetShortcut);
    Q_UNUSED(enable);

    AddButton(FToolPanel, "ToolShowSource", QStringLiteral("Show source file"));
    AddButton(FToolPanel, "ToolShowASM", QStringLiteral("Show ASM list file"));
    AddButton(FToolPanel, "ToolDeleteBreakpoint", QStringLiteral("Delete breakpoint"));
    AddButton(FToolPanel, "ToolEnableAll", QStringLiteral("Enable all breakpoints"));
    AddButton(FToolPanel, "ToolDisableAll", QStringLiteral("Disable all breakpoints"));
    AddButton(FToolPanel, "ToolDeleteAll", QStringLiteral("Delete all breakpoints"));
    AddButton(FToolPanel, "ToolShowWatch", QStringLiteral("Show Watch window"));
    AddButton(FToolPanel, "ToolClearTraces", QStringLiteral("Clear Traces"));
    QToolButton* last = AddButton(FToolPanel, "ToolLastRecord", QStringLiteral("Last Record "));
    ToolAction(QStringLiteral("ToolLastRecord"))->setCheckable(true);
    ToolAction(QStringLiteral("ToolLastRecord"))->setToolTip(QStringLiteral("Show always last item"));

    // The click signal is used and not the change of the current tab, so SelectBreakpointPage can
    // set the tab without being called again. A click beside the tabs reports -1.
    connect(HeaderBreakPoints, &QTabBar::tabBarClicked, this, [this](int page) {
        if (page >= 0)
            SelectBreakpointPage(page);
    });
    connect(viewSource, &QAction::triggered, this, [this] { ViewSource(false); });
    connect(viewASM, &QAction::triggered, this, [this] { ViewSource(true); });
    connect(viewWatch, &QAction::triggered, this,
            [] { InfoShow(0, mtInformation, QStringLiteral("Not implemented yet"), cbOK, 300, 0); });
    // These checkable entries listen to triggered, which only a user's choice raises. PopupAt sets
    // their ticks with setChecked, and with toggled that would write to the list each time the
    // menu opens.
    connect(autoSkip, &QAction::triggered, this,
            [this](bool on) { L.SetBreakpointAutoSkip(L.EditedBreakpoint, on); });
    connect(readData, &QAction::triggered, this,
            [this](bool on) { L.SetBreakpointReadData(L.EditedBreakpoint, on); });
    connect(hitCount, &QAction::triggered, this, [this] { ActionHitCountExecute(); });
    // The same two entries serve two columns. PopupAt stored the column clicked: 4 sets or clears
    // auto skip, and otherwise it was 5, which means read data.
    connect(setAll, &QAction::triggered, this,
            [this] { FHeaderColumn == 4 ? L.SetAllAutoSkip(true) : L.SetAllReadData(true); });
    connect(clearAll, &QAction::triggered, this,
            [this] { FHeaderColumn == 4 ? L.SetAllAutoSkip(false) : L.SetAllReadData(false); });
    connect(breakAlways, &QAction::triggered, this, [this] { L.SetAllBreakAlways(); });
    connect(resetCounts, &QAction::triggered, this, [this] { L.ResetPassCounts(); });
    connect(clearTrace, &QAction::triggered, this, [this] { L.ClearTrace(); });
    // The buttons' commands, also reached through the bar's extension menu.
    connect(ToolAction(QStringLiteral("ToolShowSource")), &QAction::triggered, this,
            [this] { ToolViewSource(false); });
    connect(ToolAction(QStringLiteral("ToolShowASM")), &QAction::triggered, this,
            [this] { ToolViewSource(true); });
    connect(ToolAction(QStringLiteral("ToolClearTraces")), &QAction::triggered, this,
            [this] { L.ClearTrace(); });
    connect(ToolAction(QStringLiteral("ToolShowWatch")), &QAction::triggered, this,
            [] { InfoShow(0, mtInformation, QStringLiteral("Not implemented yet"), cbOK, 300, 0); });
    connect(ToolAction(QStringLiteral("ToolLastRecord")), &QAction::toggled, this,
            [this](bool on) { L.SetLastRecord(on); });
    Q_UNUSED(last);
    // The breakpoint editing buttons have no command of their own yet; they take the focus to the
    // window as every press on it does.
    for (const char* name : {"ToolDeleteBreakpoint", "ToolEnableAll", "ToolDisableAll", "ToolDeleteAll"})
        connect(ToolAction(QString::fromLatin1(name)), &QAction::triggered, this,
                [this] { FocusOwnWindow(this); });
    FocusWindowOnPress({HeaderBreakPoints, FToolPanel});

    // Cell positions are relative to the viewport and header positions to the header, so each is
    // mapped to the screen by its own widget. The header passes row -1, and a click past its last
    // section gives column -1, which PopupAt turns away.
    for (QTableView* grid : {GridBreakPoints, GridTrace}) {
        connect(grid, &QTableView::customContextMenuRequested, this, [this, grid](const QPoint& pos) {
            const QModelIndex i = grid->indexAt(pos);
            if (i.isValid())
                PopupAt(grid, i.row(), i.column(), grid->viewport()->mapToGlobal(pos));
        });
        connect(grid->horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
                [this, grid](const QPoint& pos) {
                    PopupAt(grid, -1, grid->horizontalHeader()->logicalIndexAt(pos),
                            grid->horizontalHeader()->mapToGlobal(pos));
                });
    }
    // This link is what makes the menu and tool commands act on the row selected, whether the
    // mouse, the keys or the code selected it.
    connect(GridBreakPoints->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                L.EditedBreakpoint = BreakpointModel->KeyOfRow(current.row());
            });
    // Parts 3 has both bits set, so the C source and the listing open together. Column 0 opens
    // nothing, and the key must still be in the list.
    connect(GridBreakPoints, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        const int32_t key = BreakpointModel->KeyOfRow(i.row());
        if (i.column() >= 1 && L.Find(key) && OnShowSource)
            OnShowSource(key, true, 3, true, false);
    });
    // The time column opens nothing; the other cells of a stop row open its source.
    connect(GridTrace, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        if (i.column() >= 1)
            TraceRowActivated(i.row(), true, i.column());
    });
    // Enter opens the source of the selected row as a double click does.
    GridBreakPoints->installEventFilter(this);
    GridTrace->installEventFilter(this);
    // Moving through the trace by key or click already shows the place of the stop, without a
    // double click.
    connect(GridTrace->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { TraceRowChanged(current.row()); });
    // Brings captions, buttons and colours to their starting state; the window is not visible yet,
    // so no focus moves.
    SelectBreakpointPage(0);
    ShowTraceSelection();
}

// The object name is what Action later searches for, so it must be unique in the window. The menu
// owns the action.
QAction* TBreakpointWindow::AddAction(QMenu* menu, const char* name, const QString& caption, bool checkable) {
    auto* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    a->setCheckable(checkable);
    return a;
}

// The bar makes the tool button for a plain action itself, so the button is fetched from the bar
// afterwards. Action and button get the same object name; the lookups tell them apart by type,
// ToolAction finding the one and Button the other.
QToolButton* TBreakpointWindow::AddButton(QToolBar* bar, const char* name, const QString& caption) {
    QAction* a = bar->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(caption);
    auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a));
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// Looks only through the tool bar's own actions. An unknown name gives nullptr, and the callers
// here use the result directly, so the names they pass must match those given in the constructor.
QAction* TBreakpointWindow::ToolAction(const QString& name) const {
    for (QAction* a : FToolPanel->actions())
        if (a->objectName() == name)
            return a;
    return nullptr;
}

QAction* TBreakpointWindow::Action(const QString& name) const {
    return findChild<QAction*>(name);
}

QToolButton* TBreakpointWindow::Button(const QString& name) const {
    return findChild<QToolButton*>(name);
}

// The tab bar and the page stack are separate widgets, so both are set here to keep them on the
// same page: 0 for the breakpoints, 1 for the trace. Changing only one of them would leave the
// caption and the grid at odds.
void TBreakpointWindow::SelectBreakpointPage(int page) {
    HeaderBreakPoints->setCurrentIndex(page);
    Pages->setCurrentIndex(page);
    HeaderBreakPoints->setTabText(0, BreakpointHeaderText(L, P));
    HeaderBreakPoints->setTabText(1, TraceHeaderText(P));
    HeaderBreakPoints->setTabTextColor(page, Qt::black);
    HeaderBreakPoints->setStyleSheet(
        QStringLiteral("QTabBar::tab:selected { background: rgb(255,228,150); } QTabBar::tab:!selected { "
                       "background: rgb(213,220,232); }"));
    UpdateToolButtons();
    // A hidden window must not take the focus. When the trace grid does get it, eventFilter brings
    // back the colour of its selected row.
    if (isVisible())
        (page == 0 ? GridBreakPoints : GridTrace)->setFocus();
    // Context help: the page shown gives the window's topic.
    setProperty("HelpContext", page == 0 ? 259 : 260);
}

// Decides the visibility and state of the buttons anew from the page shown, the table, the trace
// and the editor chosen. It keeps no state of its own, so it can be called after any change to one
// of these.
void TBreakpointWindow::UpdateToolButtons() {
    const bool breakpoints = Pages->currentIndex() == 0;
    const bool hasTable = L.HasTable();
    const bool hasRows = hasTable && !P.Breakpoints.isEmpty();
    const bool trace = !P.TraceBreakpoint.empty();
    const bool internal = !InternalEditor || InternalEditor();
    // These two buttons are on both pages but depend on different data: on the breakpoint page a
    // table with rows is needed, on the trace page at least one trace entry.
    for (const char* name : {"ToolShowSource", "ToolShowASM"})
        ToolAction(QString::fromLatin1(name))->setEnabled(breakpoints ? hasRows : trace);
    // These belong to the breakpoint page, and need both a table and the internal editor to be
    // enabled.
    for (const char* name : {"ToolDeleteBreakpoint", "ToolEnableAll", "ToolDisableAll", "ToolDeleteAll"}) {
        ToolAction(QString::fromLatin1(name))->setVisible(breakpoints);
        ToolAction(QString::fromLatin1(name))->setEnabled(hasTable && internal);
    }
    ToolAction(QStringLiteral("ToolShowWatch"))->setVisible(!breakpoints);
    ToolAction(QStringLiteral("ToolShowWatch"))->setEnabled(trace);
    // This button gives way on a narrow bar: at a width of 420 it is hidden, at 421 it shows,
    // provided the trace page is open.
    ToolAction(QStringLiteral("ToolClearTraces"))->setVisible(!breakpoints && FToolPanel->width() > 420);
    ToolAction(QStringLiteral("ToolLastRecord"))->setVisible(!breakpoints);
}

// The bar's width has a say in which buttons show, so they are decided again at each new size.
void TBreakpointWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    UpdateToolButtons();
}

bool TBreakpointWindow::TraceSelectionShown() const {
    return GridTrace->hasFocus() && L.HasTable() && !P.TraceBreakpoint.empty();
}

void TBreakpointWindow::ShowTraceSelection() {
    // The row's panel takes the highlight colour; the cells are drawn unselected meanwhile.
    const unsigned base = GridTrace->palette().color(QPalette::Base).rgb() & 0xFFFFFFu;
    // Without a selection to show, the highlight is set to the grid's own background, which makes
    // the selected row look like the others while it stays selected. The mask above drops the
    // alpha byte, so white 0xFFFFFFFF becomes 0xFFFFFF, the form of the other colours here.
    SetSelectionColours(GridTrace, TraceSelectionShown() ? 0xFFECB5u : base, 0x000000u);
    // The delegate's answer may have changed with the focus, so the cells are drawn again.
    GridTrace->viewport()->update();
}

// Serves both grids. Focus changes are only noted and go on to the grid, while Ctrl+D in the trace
// and Enter in either grid are used up here by returning true.
bool TBreakpointWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == GridTrace && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        ShowTraceSelection();
    if (watched == GridTrace &&
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
        static_cast<QKeyEvent*>(event)->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_D)) {
        // Ctrl+D is the trace's Clear here.
        event->accept();
        // One stroke can arrive twice. Accepting the ShortcutOverride makes Qt deliver the key as
        // an ordinary KeyPress instead of running a shortcut, and only that KeyPress clears, so
        // the trace is cleared once.
        if (event->type() == QEvent::KeyPress)
            L.ClearTrace();
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Key_Return is the main Enter key and Key_Enter the one on the keypad.
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return QWidget::eventFilter(watched, event);
    if (watched == GridTrace) {
        // Only a stop row has a line; a restart row has none and opens nothing.
        TraceRowActivated(GridTrace->currentIndex().row(), false, GridTrace->currentIndex().column());
        return true;
    }
    // With no current row or no breakpoint behind it nothing opens, but the key is used up all the
    // same.
    if (watched == GridBreakPoints) {
        const int32_t key = BreakpointModel->KeyOfRow(GridBreakPoints->currentIndex().row());
        if (L.Find(key) && OnShowSource)
            OnShowSource(key, true, 3, true, false);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The selection comes last, because SelectCurrent asks the model for a row and needs the rows of
// the reloaded model.
void TBreakpointWindow::Reload() {
    BreakpointModel->Reload();
    HeaderBreakPoints->setTabText(0, BreakpointHeaderText(L, P));
    UpdateToolButtons();
    SelectCurrent();
}

// L.CurrentBreakpointRow is one more than the key: the breakpoint with key 4 is the current one
// when it holds 5. Only a change to that breakpoint needs the selection set again.
void TBreakpointWindow::RowChanged(int32_t key) {
    BreakpointModel->RowChanged(key);
    if (L.CurrentBreakpointRow == key + 1)
        SelectCurrent();
}

// The model translates the key into a row, since the two need not be equal. Without a current stop
// the user's selection stays and only its colour changes. Selecting a different row also moves
// L.EditedBreakpoint, through the signal connected in the constructor.
void TBreakpointWindow::SelectCurrent() {
    const int row = BreakpointModel->RowOfKey(L.CurrentBreakpointRow - 1);
    const bool current = row >= 0;
    // The module's current breakpoint is selected in red, any other row in the grid's yellow.
    SetSelectionColours(GridBreakPoints, current ? 0xFC9D9Fu : 0xFFECB5u, 0x000000u);
    if (current)
        GridBreakPoints->selectRow(row);
}

// selectRow counts from 1, so 3 selects grid row 2, and 0 leaves the selection alone. A newly
// selected row runs TraceRowChanged, which shows the source of that stop.
void TBreakpointWindow::TraceChanged(int selectRow) {
    TraceModel->Reload();
    // A restart row is one cell over the whole row.
    GridTrace->clearSpans();
    // Grid rows and trace entries share their index. A negative Breakpoint marks a restart. Old
    // spans had to be cleared first, or they would stay on rows that may now be stops.
    for (size_t i = 0; i < P.TraceBreakpoint.size(); ++i)
        if (P.TraceBreakpoint[i].Breakpoint < 0)
            GridTrace->setSpan(int(i), 0, 1, TraceModel->columnCount());
    HeaderBreakPoints->setTabText(1, TraceHeaderText(P));
    if (selectRow > 0)
        GridTrace->selectRow(selectRow - 1);
    // The trace may have become empty or got its first entry, and both the buttons and the visible
    // selection depend on that.
    UpdateToolButtons();
    ShowTraceSelection();
}

// Starts with all entries hidden, then shows those for one of three places: a trace cell, a header
// column of the breakpoint grid, or a breakpoint cell. Places without commands return before the
// menu opens.
void TBreakpointWindow::PopupAt(QTableView* grid, int row, int column, const QPoint& globalPos) {
    for (QAction* a : PopupMenu->actions())
        a->setVisible(false);
    if (column < 0)
        return;
    FHeaderColumn = -1;
    const bool hasTable = L.HasTable();
    if (grid == GridTrace) {
        if (row < 0 || column < 1)
            return;
        for (const char* name : {"PopupBPViewSource", "PopupBPViewASM", "PopupBPViewWatch", "PopupBPClear"})
            Action(QString::fromLatin1(name))->setVisible(true);
        const int index = row;
        // The tests run in this order so that the entry is read only when the row exists. A
        // restart row, or a stop whose breakpoint is no longer in the list, still gets the menu,
        // but with the view entries disabled.
        const bool stop = index < int(P.TraceBreakpoint.size()) &&
                          P.TraceBreakpoint[size_t(index)].Breakpoint >= 0 &&
                          L.Find(P.TraceBreakpoint[size_t(index)].Breakpoint);
        if (stop) {
            // The view commands take their breakpoint from here. L.TraceRow counts from 1, so grid
            // row 0 is stored as 1.
            L.EditedBreakpoint = P.TraceBreakpoint[size_t(index)].Breakpoint;
            L.TraceRow = row + 1;
            GridTrace->selectRow(row);
        }
        Action(QStringLiteral("PopupBPViewSource"))->setEnabled(stop);
        Action(QStringLiteral("PopupBPViewASM"))->setEnabled(stop);
        // The stop test comes first and guards the index; the entry must also carry a watch number
        // of 0 or more.
        Action(QStringLiteral("PopupBPViewWatch"))
            ->setEnabled(stop && P.TraceBreakpoint[size_t(index)].DataWatch >= 0);
        PopupMenu->popup(globalPos);
        return;
    }
    if (row < 0) {
        // Only three header columns have commands: 4 (auto skip) and 5 (read data) share Set All
        // and Clear All, and 7 has the hit count commands.
        if (column == 4 || column == 5) {
            FHeaderColumn = column;
            for (const char* name : {"PopupBPSetAll", "PopupBPClearAll"}) {
                Action(QString::fromLatin1(name))->setVisible(true);
                Action(QString::fromLatin1(name))->setEnabled(hasTable);
            }
        } else if (column == 7) {
            for (const char* name : {"PopupBPBreakAlways", "PopupBPResetHitCounts"}) {
                Action(QString::fromLatin1(name))->setVisible(true);
                Action(QString::fromLatin1(name))->setEnabled(hasTable);
            }
        } else {
            return;
        }
        PopupMenu->popup(globalPos);
        return;
    }
    if (column < 1)
        return;
    const bool internal = !InternalEditor || InternalEditor();
    for (const char* name : kBreakpointCommands) {
        const QString n = QString::fromLatin1(name);
        // Catches Delete and the names ending in All, which here are Disable All, Enable All and
        // Delete All. They are left out when an external editor is chosen.
        const bool editorOnly = n == QLatin1String("PopupBPDelete") || n.endsWith(QLatin1String("All"));
        Action(n)->setVisible(!editorOnly || internal);
        // Ticks from the row opened before are taken off; those that apply to this row are set
        // below.
        Action(n)->setChecked(false);
    }
    const int32_t key = BreakpointModel->KeyOfRow(row);
    // A row without a breakpoint gives a null pointer. The menu opens even so, and each test below
    // checks the pointer before reading through it.
    const TBreakpoint* b = L.Find(key);
    if (b) {
        GridBreakPoints->selectRow(row);
        L.EditedBreakpoint = key;
    }
    Action(QStringLiteral("PopupBPEnable"))->setEnabled(b);
    Action(QStringLiteral("PopupBPEnable"))->setChecked(b && b->Enable);
    Action(QStringLiteral("PopupBPViewSource"))->setEnabled(b);
    Action(QStringLiteral("PopupBPViewASM"))->setEnabled(b);
    // Auto skip can be changed only while the breakpoint stops at every hit. With another hit
    // count mode the entry is disabled, yet its tick still shows the stored setting.
    Action(QStringLiteral("PopupBPAutoSkip"))->setEnabled(b && b->HitCountMode == hitAlways);
    Action(QStringLiteral("PopupBPAutoSkip"))->setChecked(b && b->AutoSkip);
    Action(QStringLiteral("PopupBPHitCount"))->setEnabled(b);
    Action(QStringLiteral("PopupBPHitCount"))->setChecked(b && b->HitCountMode != hitAlways);
    Action(QStringLiteral("PopupBPReadData"))->setEnabled(b);
    Action(QStringLiteral("PopupBPReadData"))->setChecked(b && b->ReadData);
    for (const char* name : {"PopupBPDelete", "PopupBPDisableAll", "PopupBPEnableAll", "PopupBPDeleteAll"})
        Action(QString::fromLatin1(name))->setEnabled(b);
    // popup returns at once, before the user has chosen. The chosen command therefore reads
    // L.EditedBreakpoint and FHeaderColumn later, and they must keep their values until then.
    PopupMenu->popup(globalPos);
}

void TBreakpointWindow::ActionHitCountExecute() {
    if (!L.HasTable())
        return;
    TFormBreakpoint dialog(L, window());
    dialog.exec();
    // The row is refreshed however the dialog was closed; exec has returned by then, so any change
    // is already made.
    BreakpointModel->RowChanged(L.EditedBreakpoint);
}

// Opens one side only: parts 2 with the listing forced, or parts 1 with the source forced. The
// cursor argument is true only from the breakpoint page; from the trace page the focus returns to
// the trace grid, which also keeps its selected row visible.
void TBreakpointWindow::ViewSource(bool listing) {
    if (!OnShowSource || !L.Find(L.EditedBreakpoint))
        return;
    const bool breakpointPage = Pages->currentIndex() == 0;
    if (listing)
        OnShowSource(L.EditedBreakpoint, false, 2, breakpointPage, true);
    else
        OnShowSource(L.EditedBreakpoint, true, 1, breakpointPage, false);
    if (!breakpointPage)
        GridTrace->setFocus();
}

// A tool button has no click position to tell the breakpoint. On the trace page the key is
// therefore taken from the current row first, and a restart row does nothing; on the breakpoint
// page the selected breakpoint must still exist.
void TBreakpointWindow::ToolViewSource(bool listing) {
    if (Pages->currentIndex() == 1) {
        const int row = GridTrace->currentIndex().row();
        if (row < 0 || row >= int(P.TraceBreakpoint.size()) || P.TraceBreakpoint[size_t(row)].Breakpoint < 0)
            return;
        L.EditedBreakpoint = P.TraceBreakpoint[size_t(row)].Breakpoint;
    } else if (!L.Find(L.EditedBreakpoint)) {
        return;
    }
    ViewSource(listing);
}

// Serves both the double click and Enter. Row -1, which a grid without a current cell gives, and
// restart rows are turned away before the entry is read.
void TBreakpointWindow::TraceRowActivated(int row, bool doubleClick, int column) {
    if (row < 0 || row >= int(P.TraceBreakpoint.size()) || P.TraceBreakpoint[size_t(row)].Breakpoint < 0)
        return;
    if (doubleClick && column == 5)
        InfoShow(0, mtInformation, QStringLiteral("Not implemented yet."), cbOK, 300, 0);
    if (OnShowSource)
        OnShowSource(P.TraceBreakpoint[size_t(row)].Breakpoint, true, 3, false, false);
    // Opening the source may move the focus to an editor; taking it back lets the user go on
    // through the trace with the keys.
    GridTrace->setFocus();
    L.TraceRow = row + 1;
}

// Differs from TraceRowActivated in not forcing the source open and in leaving the focus alone. It
// also selects the matching row of the breakpoint grid, which in turn sets L.EditedBreakpoint. Row
// -1 arrives when the grid loses its current row.
void TBreakpointWindow::TraceRowChanged(int row) {
    if (row < 0 || row >= int(P.TraceBreakpoint.size()) || P.TraceBreakpoint[size_t(row)].Breakpoint < 0)
        return;
    const int32_t key = P.TraceBreakpoint[size_t(row)].Breakpoint;
    if (OnShowSource)
        OnShowSource(key, false, 3, false, false);
    const int bpRow = BreakpointModel->RowOfKey(key);
    if (bpRow >= 0)
        GridBreakPoints->selectRow(bpRow);
    L.TraceRow = row + 1;
}
