/*
 * Shows the terminal log as a table below a bar of option boxes, and keeps the options and the
 * column layout in the current project. Each layout belongs to a terminal mode and has no entry
 * for section 0, so section s is found at index s - 1. Header changes by the user are written to
 * the layout at once, while loading a layout sets FUpdating so that its own changes are not taken
 * for the user's. Apart from Data Displaying, which goes to the terminal object, an option click
 * writes the project and ShowOptions then brings boxes and table in line with it. Picked records
 * are handed to the owner through callbacks.
 */
#include "ide/terminal/ui/terminallogpane.h"

#include "common/markers.h"
#include "common/ui/forminfo.h"
#include "common/ui/htmldelegate.h"
#include "common/ui/mainwindowowner.h"
#include "ide/terminal/terminallogview.h"
#include "logs/logterminal.h"
#include "logs/logterminaltable.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QApplication>
#include <QCursor>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QLabel>
#include <QLinearGradient>
#include <QProgressBar>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <memory>

namespace {

// Cells are painted from their text; only the data columns with markers on are laid out as HTML,
// and only for the rows the view paints.
class TTermCellDelegate : public QStyledItemDelegate {
public:
    TTermCellDelegate(const TTerminalLogColumns& columns, QObject* parent)
        : QStyledItemDelegate(parent), FColumns(columns) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The column is the model's and not the place on screen, so the test still holds after the
        // user has moved columns.
        if (!FColumns.Marker || index.column() < 7 || index.column() > 9) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        // Fills the copy with the cell's font, colours and state; the marked-up text is fetched
        // separately through HtmlRole.
        initStyleOption(&opt, index);
        PaintHtmlItem(painter, opt, index.data(TTerminalLogColumns::HtmlRole).toString());
    }

private:
    // A reference, so switching Marker in the column model takes effect at the next paint without
    // telling the delegate.
    const TTerminalLogColumns& FColumns;
};

} // namespace

TTerminalLogPane::TTerminalLogPane(TLogTerminal& terminal, QWidget* parent)
    : QWidget(parent), FTerminal(terminal) {
    setObjectName(QStringLiteral("TerminalLogPane"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(2);

    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("PanelViewData"));
    PanelViewData = bar;
    bar->installEventFilter(this);
    auto* options = new QHBoxLayout(bar);
    options->setContentsMargins(4, 2, 4, 2);
    struct Option {
        // Points to the member that receives the new box, which lets one loop create and store
        // them all.
        QCheckBox** Box;
        const char* Name;
        const char* Text;
        const char* Hint;
        // Selects the case in OptionClicked, so a tag here and its case there must change
        // together.
        int Tag;
    };
    const Option list[] = {
        {&CheckTermViewDat, "CheckTermViewDat", "Data Displaying ", "New data displaying enabled", 0},
        {&CheckTermUseNum, "CheckTermUseNum", "Use Numbers ", "", 1},
        {&CheckTermLastRec, "CheckTermLastRec", "Last Record ", "Show always last item", 3},
        {&CheckTermSeparH, "CheckTermSeparH", "Horizontal ",
         "Automatically inserts empty line after every record", 4},
        {&CheckTermSeparV, "CheckTermSeparV", "Vertical ",
         "Displays vertical lines between individual columns", 5},
        {&CheckTermMarker, "CheckTermMarker", "Marker", "", 6},
    };
    for (const Option& o : list) {
        auto* box = new QCheckBox(QString::fromLatin1(o.Text));
        box->setObjectName(QString::fromLatin1(o.Name));
        box->setToolTip(QString::fromLatin1(o.Hint));
        // Copied for the lambda, because the table behind o is gone by the time of a click.
        const int tag = o.Tag;
        connect(box, &QCheckBox::clicked, this, [this, tag](bool on) { OptionClicked(tag, on); });
        *o.Box = box;
        options->addWidget(box);
    }
    options->addStretch(1);
    ToolTermClear = new QToolButton;
    ToolTermClear->setObjectName(QStringLiteral("ToolTermClear"));
    ToolTermClear->setText(QStringLiteral("Clear Log"));
    connect(ToolTermClear, &QToolButton::clicked, this, [this] { FTerminal.Clear(); });
    options->addWidget(ToolTermClear);
    root->addWidget(bar);
    // The bar's colour tells whether new records are shown, held back, or held back and waiting.
    bar->setAutoFillBackground(true);
    // The signal connected next reports later states, so the present one is fetched here.
    // PanelViewData must already be set, as ShowPanelState paints it.
    ShowPanelState(terminal.PanelState());
    connect(&terminal, &TLogTerminal::PanelStateChanged, this, [this](TLogTerminal::TPanelState state) {
        ShowPanelState(state);
        CheckTermViewDat->update();
    });

    ProgressBarTerm = new QProgressBar;
    ProgressBarTerm->setObjectName(QStringLiteral("ProgressBarTerm"));
    ProgressBarTerm->setRange(0, 100);
    ProgressBarTerm->setValue(0);
    ProgressBarTerm->setMaximumHeight(12);
    ProgressBarTerm->setTextVisible(false);
    ProgressBarTerm->installEventFilter(this);
    root->addWidget(ProgressBarTerm);

    LogTerminalList = new QTableView;
    LogTerminalList->setObjectName(QStringLiteral("LogTerminalList"));
    Columns = new TTerminalLogColumns(*terminal.Model(), LogTerminal(), this);
    // Points at the shared marker set, which OptionClicked loads in place when markers are turned
    // on, so the pointer stays good.
    Columns->Markers = &SetupIDE.Markers;
    LogTerminalList->setModel(Columns);
    LogTerminalList->setItemDelegate(new TTermCellDelegate(*Columns, LogTerminalList));
    // Rows of one fixed height: a burst of new rows costs the view nothing per row.
    LogTerminalList->verticalHeader()->hide();
    LogTerminalList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    LogTerminalList->verticalHeader()->setDefaultSectionSize(16);
    LogTerminalList->setShowGrid(false);
    LogTerminalList->setWordWrap(false);
    LogTerminalList->setSelectionBehavior(QAbstractItemView::SelectRows);
    LogTerminalList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    LogTerminalList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LogTerminalList->setContextMenuPolicy(Qt::CustomContextMenu);
    // In context-help mode the header strip and the rows open their topics (by where the click fell).
    LogTerminalList->setProperty("HelpContext", 113);
    // sliderMoved comes only while the user drags the slider, so scrolling to new records pops up
    // no hint.
    connect(LogTerminalList->verticalScrollBar(), &QScrollBar::sliderMoved, this, [this](int value) {
        const QString hint = VertScrollHint(value);
        if (!hint.isEmpty())
            QToolTip::showText(QCursor::pos(), hint, LogTerminalList->verticalScrollBar());
    });
    QHeaderView* header = LogTerminalList->horizontalHeader();
    header->setSectionsMovable(true);
    header->setStretchLastSection(false);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    // Tooltip events over the header go to its viewport, not to the header itself.
    header->viewport()->installEventFilter(this);
    // Section 0 has no layout entry, so its width is set here once.
    header->resizeSection(0, 22);
    // The menu is built anew for each request and so shows the current mode and visibility. exec
    // returns only when the menu closes, so a local object lives long enough.
    connect(header, &QWidget::customContextMenuRequested, this, [this, header](const QPoint& at) {
        QMenu menu;
        menu.setObjectName(QStringLiteral("TerminalPopupHeadr"));
        FillHeaderMenu(menu);
        menu.exec(header->mapToGlobal(at));
    });
    connect(header, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        // A column hidden from the header menu reports the size 0: not a width to come back with.
        if (FUpdating || section < 1 || size <= 0 || !CurrentProject)
            return;
        if (auto* layout = TermColumnsOf(CurrentProject->ViewDataTerm, CurrentProject->Terminal.Mode))
            (*layout)[size_t(section - 1)].Width = size;
    });
    // A moved column is kept in the mode's layout at once, as a resized one is: a save stores what
    // the user arranged, and a later load of the layout never undoes it.
    connect(header, &QHeaderView::sectionMoved, this, [this, header] {
        if (FUpdating || !CurrentProject)
            return;
        // One move shifts the columns in between, so every position is written again: moving
        // section 3 to place 1 pushes sections 1 and 2 to places 2 and 3.
        if (auto* layout = TermColumnsOf(CurrentProject->ViewDataTerm, CurrentProject->Terminal.Mode))
            for (int s = 1; s < TTerminalLogColumns::Sections; ++s)
                (*layout)[size_t(s - 1)].Position = uint8_t(header->visualIndex(s));
        CurrentProject->Modifi();
    });
    root->addWidget(LogTerminalList, 1);

    connect(&terminal, &TLogTerminal::ScrollToLastRow, LogTerminalList,
            [this] { LogTerminalList->scrollToBottom(); });
    connect(&terminal, &TLogTerminal::ClearPacketInspector, ProgressBarTerm,
            [this] { ProgressBarTerm->setValue(0); });
    // setModel gives the view a new selection model, so this connection must come after it and
    // would not survive another setModel.
    connect(LogTerminalList->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // With no row or several rows selected this is -1, and the owner is not told.
        const int record = SelectedRecord();
        if (record >= 0 && OnRecordSelected)
            OnRecordSelected(record);
    });
    connect(LogTerminalList, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (OnInspect)
            OnInspect(index.data(TTerminalLogColumns::RecordRole).toInt());
    });
    // Default widths serve until a layout is loaded; order and visibility are left to
    // LoadTermColumns.
    for (int s = 1; s < TTerminalLogColumns::Sections; ++s)
        LogTerminalList->setColumnWidth(s, DefaultTermColumns(mTerminal)[size_t(s - 1)].Width);
}

void TTerminalLogPane::ShowPanelState(TLogTerminal::TPanelState state) {
    // The colour starts the bar's gradient, which fades to the window's own colour.
    QLinearGradient gradient(0, 0, 1, 0);
    // In object mode 0 to 1 spans the whole bar, so the gradient fits any width and need not be
    // rebuilt on a resize.
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, TLogTerminal::PanelColor(state));
    // Taken from the pane's palette, because the bar's own Window brush is itself a gradient after
    // the first call.
    gradient.setColorAt(1, palette().color(QPalette::Window));
    QPalette pal = PanelViewData->palette();
    pal.setBrush(QPalette::Window, QBrush(gradient));
    PanelViewData->setPalette(pal);
}

// Gives the number from RecordRole, not the table row, and only when exactly one row is selected.
int TTerminalLogPane::SelectedRecord() const {
    const QModelIndexList rows = LogTerminalList->selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.first().data(TTerminalLogColumns::RecordRole).toInt() : -1;
}

// Copies the header's present state into the layout of the given mode. The header must still show
// that mode's columns, or one mode's arrangement is stored under another.
void TTerminalLogPane::SaveTermColumns(int mode) {
    if (!CurrentProject)
        return;
    auto* layout = TermColumnsOf(CurrentProject->ViewDataTerm, mode);
    if (!layout)
        return;
    QHeaderView* header = LogTerminalList->horizontalHeader();
    for (int s = 1; s < TTerminalLogColumns::Sections; ++s) {
        TColumnView& c = (*layout)[size_t(s - 1)];
        c.Visible = !header->isSectionHidden(s);
        // A hidden section reports the size 0, so its stored width is kept for when it is shown
        // again.
        if (c.Visible && header->sectionSize(s) > 0)
            c.Width = header->sectionSize(s);
        c.Position = uint8_t(header->visualIndex(s));
    }
}

// Applies the mode's stored layout to the header. Without a project, or for a mode that has no
// layout, the header stays as it is.
void TTerminalLogPane::LoadTermColumns(int mode) {
    if (!CurrentProject)
        return;
    const auto* layout = TermColumnsOf(CurrentProject->ViewDataTerm, mode);
    if (!layout)
        return;
    // The calls below emit the same signals as the user's own changes. Without this flag, the move
    // handler could write half-applied positions over the layout being read.
    FUpdating = true;
    QHeaderView* header = LogTerminalList->horizontalHeader();
    // Brings section 0 back to the front, leaving the places from 1 on to the sections in the
    // layout.
    header->moveSection(header->visualIndex(0), 0);
    for (int s = 1; s < TTerminalLogColumns::Sections; ++s) {
        const TColumnView& c = (*layout)[size_t(s - 1)];
        // A shown column is never drawn zero wide (a layout may hold no width for a column shown
        // only in another mode): it takes its width from the mode that shows it by default.
        int width = c.Width;
        // The test inside the loop keeps the first width found: the default of the mode itself,
        // then that of mKROTest.
        if (c.Visible && width <= 0)
            for (const int from : {mode, int(mKROTest)})
                if (width <= 0)
                    width = DefaultTermColumns(from)[size_t(s - 1)].Width;
        // Done before hiding and for hidden columns too: the header remembers the width and
        // returns to it when the column is shown.
        if (width > 0)
            header->resizeSection(s, width);
        header->setSectionHidden(s, !c.Visible);
        // Keeps a stored place within the movable range: 0 becomes 1, so no column lands in front
        // of section 0.
        const int to = std::clamp(int(c.Position), 1, TTerminalLogColumns::Sections - 1);
        // moveSection takes places on screen, not section numbers, and earlier rounds may have
        // shifted this section, so its present place is looked up each time.
        header->moveSection(header->visualIndex(s), to);
    }
    FUpdating = false;
}

// Replaces the stored layout first and then loads it, so the header and the project agree
// afterwards.
void TTerminalLogPane::SetDefaultTermColumns(int mode) {
    if (!CurrentProject)
        return;
    if (auto* layout = TermColumnsOf(CurrentProject->ViewDataTerm, mode)) {
        *layout = DefaultTermColumns(mode);
        LoadTermColumns(mode);
    }
}

// Adds one checkable item for each section from 1 on, then the item that restores the defaults.
// Without a project or a layout for its mode the menu stays empty.
void TTerminalLogPane::FillHeaderMenu(QMenu& menu) {
    if (!CurrentProject)
        return;
    const int mode = CurrentProject->Terminal.Mode;
    auto* layout = TermColumnsOf(CurrentProject->ViewDataTerm, mode);
    if (!layout)
        return;
    const bool kro = mode == mKROTest;
    for (int s = 1; s < TTerminalLogColumns::Sections; ++s) {
        QAction* item = menu.addAction(Columns->headerData(s, Qt::Horizontal).toString());
        item->setObjectName(QStringLiteral("PopupTerminalHeadr%1").arg(s));
        item->setCheckable(true);
        // Section 10 and those from 12 on can be chosen only in mKROTest mode. In another mode
        // they are listed unchecked and disabled, whatever the layout holds; section 11 can be
        // chosen in both cases.
        const bool protocol = s == 10 || s >= 12;
        item->setChecked((kro || !protocol) && (*layout)[size_t(s - 1)].Visible);
        item->setEnabled(kro || !protocol);
        if (s == 10)
            item->setObjectName(QStringLiteral("PopupTerminalKRO"));
        // The mode is captured, so the choice goes to the layout the menu was made for, while the
        // layout itself is looked up again when the item is triggered.
        connect(item, &QAction::triggered, this, [this, s, mode](bool on) {
            if (auto* l = TermColumnsOf(CurrentProject->ViewDataTerm, mode)) {
                (*l)[size_t(s - 1)].Visible = on;
                // Hiding makes the header report the size 0 and showing reports the restored
                // width; the resize handler drops the first and stores the second.
                LogTerminalList->horizontalHeader()->setSectionHidden(s, !on);
                CurrentProject->Modifi();
            }
        });
    }
    menu.addSeparator();
    QAction* defaults = menu.addAction(QStringLiteral("Default columns "));
    defaults->setObjectName(QStringLiteral("Defaultcolumns1"));
    connect(defaults, &QAction::triggered, this, [this, mode] { SetDefaultTermColumns(mode); });
}

// Reads the project into the boxes and the table, so it can follow any change of the options
// there. Without a project everything keeps its present state.
void TTerminalLogPane::ShowOptions() {
    if (!CurrentProject)
        return;
    const TViewDataTerm& v = CurrentProject->ViewDataTerm;
    // The boxes stay silent until the end of the function, as these changes are not the user's.
    const QSignalBlocker a(CheckTermUseNum), b(CheckTermLastRec), c(CheckTermSeparH), d(CheckTermSeparV),
        e(CheckTermMarker), f(CheckTermViewDat);
    CheckTermUseNum->setChecked(CurrentProject->Terminal.UseNumbers);
    CheckTermLastRec->setChecked(v.LastRecord);
    CheckTermSeparH->setChecked(v.SeparatorH);
    CheckTermSeparV->setChecked(v.SeparatorV);
    CheckTermMarker->setChecked(v.Marker);
    CheckTermViewDat->setChecked(v.ViewData);
    CheckTermViewDat->setToolTip(FTerminal.DataDisplayingHint(v.ViewData));
    Columns->Marker = v.Marker;
    LogTerminalList->setShowGrid(v.SeparatorV);
    // The horizontal separation is made by row height alone: each row gets 9 pixels more, and no
    // rows are added to the model.
    LogTerminalList->verticalHeader()->setDefaultSectionSize(v.SeparatorH ? 25 : 16);
    ModeChanged(CurrentProject->Terminal.Mode);
}

// Records count from 0 but are shown from 1, so record 41 reads 42. A row the model lacks gives an
// empty text, and the caller then shows no hint.
QString TTerminalLogPane::VertScrollHint(int topRow) const {
    const QModelIndex index = Columns->index(topRow, 0);
    if (!index.isValid())
        return QString();
    return QString::number(index.data(TTerminalLogColumns::RecordRole).toInt() + 1);
}

// Shows Clear Log only where it leaves room for the boxes. In a bar 730 wide with a right margin
// of 4 and a button of 70, the button would start at 656: enough for the limit of 600, but not for
// the 690 of mTerminal, where Use Numbers is shown as well.
void TTerminalLogPane::Panel2Resize() {
    const int mode = CurrentProject ? int(CurrentProject->Terminal.Mode) : int(mTerminal);
    const int right = PanelViewData->layout()->contentsMargins().right();
    // The size hint is used because a hidden button is not laid out and its actual width may be
    // out of date.
    const int left = PanelViewData->width() - right - ToolTermClear->sizeHint().width();
    ToolTermClear->setVisible(left >= (mode == mTerminal ? 690 : 600));
}

// Panel2Resize takes the mode from the project and not from this argument, so the project must
// already hold the new mode when this is called.
void TTerminalLogPane::ModeChanged(int mode) {
    CheckTermUseNum->setVisible(mode == mTerminal);
    Panel2Resize();
    const QSignalBlocker block(CheckTermUseNum);
    if (CurrentProject)
        CheckTermUseNum->setChecked(CurrentProject->Terminal.UseNumbers);
}

// Tag 0 is handed to the terminal object and returns early. The other tags change the project and
// share the steps at the end, which update the boxes and repaint the rows. Without a project a
// click changes nothing else.
void TTerminalLogPane::OptionClicked(int tag, bool on) {
    if (!CurrentProject)
        return;
    TViewDataTerm& v = CurrentProject->ViewDataTerm;
    switch (tag) {
    case 0: {
        CheckTermViewDat->setToolTip(FTerminal.DataDisplayingHint(on));
        // Override cursors are stacked, so this call needs its matching restoreOverrideCursor
        // below.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        {
            // Many waiting records take a while to append: the wait window says so and shows how far
            // the batch has come, and goes whatever happens while they are appended.
            std::unique_ptr<TFormInfo> wait;
            // Stays empty when no wait window is needed, and disconnecting it then does nothing.
            QMetaObject::Connection progress;
            if (on && FTerminal.WaitWindowNeeded()) {
                QWidget* main = MainWindowOwner();
                if (main && !main->isActiveWindow()) {
                    if (main->isMinimized())
                        main->showNormal();
                    main->raise();
                    main->activateWindow();
                }
                wait = std::make_unique<TFormInfo>();
                wait->LabelInfo->setText(QStringLiteral("Data processing. Wait, please."));
                wait->ProgressBarInfo->setRange(0, 100);
                wait->ProgressBarInfo->setValue(0);
                wait->ShowFormMain();
                QProgressBar* bar = wait->ProgressBarInfo;
                // Each signal moves the bar one step and stops at the maximum, so more than 100
                // signals do no harm. With the bar as the receiver, the connection cannot outlive
                // it.
                progress = connect(&FTerminal, &TLogTerminal::Progress, bar, [bar] {
                    bar->setValue(std::min(bar->value() + 1, bar->maximum()));
                    // Draws at once; an update would only queue a paint event, and this handler is
                    // holding up the event loop.
                    bar->repaint();
                });
                // Lets the wait window appear before the long work starts. User input stays
                // queued, so no other click is handled in the middle of this one.
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
            FTerminal.SetDataDisplaying(on);
            // Leaving the block after this line destroys the wait window, before the normal cursor
            // comes back.
            disconnect(progress);
        }
        QApplication::restoreOverrideCursor();
        return;
    }
    case 1:
        // The value is held in two places and both must agree; ShowOptions and ModeChanged read
        // the one in Terminal.
        v.UseNumbers = CurrentProject->Terminal.UseNumbers = on;
        if (OnUseNumbers)
            OnUseNumbers(on);
        break;
    case 3:
        v.LastRecord = on;
        // Goes to the end at once instead of waiting for the next record.
        if (on)
            LogTerminalList->scrollToBottom();
        break;
    case 4:
        v.SeparatorH = on;
        break;
    case 5:
        v.SeparatorV = on;
        break;
    case 6:
        v.Marker = on;
        if (on)
            LoadMarkerDefinition(SetupIDE.Markers, SetupIDE.PathConfiguration);
        break;
    default:
        break;
    }
    CurrentProject->Modifi();
    ShowOptions();
    // Setting Marker in the column model sends no change signal, so the visible rows are repainted
    // explicitly.
    LogTerminalList->viewport()->update();
}

bool TTerminalLogPane::eventFilter(QObject* watched, QEvent* event) {
    // The button's visibility depends on the bar's width, so it is decided again at each resize.
    if (watched == PanelViewData && event->type() == QEvent::Resize)
        Panel2Resize();
    // A press on the option bar's own surface or on the occupancy bar makes the log the pane's
    // active control, so the Edit commands act on it.
    if ((watched == PanelViewData || watched == ProgressBarTerm) && event->type() == QEvent::MouseButtonPress)
        LogTerminalList->setFocus(Qt::MouseFocusReason);
    if (event->type() == QEvent::ToolTip) {
        if (watched == ProgressBarTerm) {
            // The filter runs before the widget handles the event, so the text set here is the one
            // shown, with the occupancy of this moment.
            ProgressBarTerm->setToolTip(LogTerminal().OccupancyHint());
        } else if (watched == LogTerminalList->horizontalHeader()->viewport()) {
            // "Lines:" and "Errors:" belong to the Line and Error sections.
            auto* help = static_cast<QHelpEvent*>(event);
            // Gives the section and not its place, so each hint follows its column when the user
            // moves it.
            const int section = LogTerminalList->horizontalHeader()->logicalIndexAt(help->pos());
            QString hint;
            if (section == 1)
                hint = QStringLiteral("Lines: %1").arg(FTerminal.ViewIndexLog());
            else if (section == 11)
                hint = QStringLiteral("Errors: %1").arg(LogTerminalErrors());
            // Over a section without a hint, the tip of the section the mouse came from is taken
            // away.
            if (hint.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), hint, LogTerminalList->horizontalHeader());
            // The event ends here, so the header's own tooltip handling cannot replace the hint.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
