/*
 * Shows the debug buffers as grids of bytes, one page for each buffer, grouped into single panes,
 * EEPROM tabs and RAM bank tabs. The contents and the selected cell live in the shared
 * TDebugBufferViews, the display formats in the project, so a page can be made late and still show
 * the right state. TBufferPanes first sets out empty places and makes a page when its tag is first
 * asked for. A page changes the shared state on a click and then reloads its model and label from
 * it.
 */
#include "tools/debugger/ui/bufferpanes.h"

#include "common/ui/edithelpers.h"
#include "common/ui/htmldelegate.h"
#include "common/ui/pageplace.h"
#include "common/ui/windowfocus.h"
#include "state/project.h"
#include "tools/debugger/debugbuffers.h"
#include "tools/debugger/ui/debuggermodels.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Tags 1 to 8 have fixed names, and later ones are RAM banks counted from 0: tag 9 gives
// GridBufferRAM0 and tag 21 GridBufferRAM12. The empty first entry only lets the tag serve as the
// index.
QString GridName(int tag) {
    static const char* const kNames[9] = {"",
                                          "GridBufferINFO",
                                          "GridBufferCOM",
                                          "GridBufferRF",
                                          "GridBufferAUX",
                                          "GridBufferEEP",
                                          "GridBufferEEPAPP",
                                          "GridBufferEEPOS",
                                          "GridBufferRAMUser"};
    return tag <= 8 ? QString::fromLatin1(kNames[tag]) : QStringLiteral("GridBufferRAM%1").arg(tag - 9);
}

} // namespace

// Hides a pop-up panel at the next key or mouse press anywhere in the program, as a hint goes; the
// key or click then goes on to where it was meant.
class TPanelHider : public QObject {
public:
    // Being a child of the panel, the hider is deleted with it, and Qt then drops it from the
    // application's filters.
    explicit TPanelHider(QWidget* panel) : QObject(panel), FPanel(panel) {}
    // Arming twice is harmless, since Qt keeps a filter object only once for each watched object.
    void Arm() { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            FPanel->hide();
            // One press is enough; the filter comes off so that it does not see every event of the
            // program while no panel is open.
            qApp->removeEventFilter(this);
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget* FPanel;
};

// The tag counts from 1 and indexes the grids and labels of the buffers directly, while
// P.DebugView counts from 0, hence the tag - 1 throughout. Both references must outlive the page.
TBufferPage::TBufferPage(TProject& project, TDebugBufferViews& buffers, int tag, QWidget* parent)
    : QWidget(parent), P(project), B(buffers), FTag(tag) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* panel = new QWidget;
    auto* tools = new QHBoxLayout(panel);
    tools->setContentsMargins(4, 2, 4, 2);
    Label = new QLabel(QStringLiteral("[ 0x0000: 0x00 ]"));
    Label->setObjectName(GridName(tag) + QStringLiteral("Label"));
    tools->addWidget(Label);
    tools->addStretch(1);
    auto button = [&](const QString& text, const QString& name) {
        auto* b = new QToolButton;
        b->setText(text);
        b->setObjectName(name);
        b->setAutoRaise(true);
        tools->addWidget(b);
        return b;
    };
    ButtonClear = button(QStringLiteral("Clear Table"), GridName(tag) + QStringLiteral("Clear"));
    ButtonHEX = button(QStringLiteral("HEX"), GridName(tag) + QStringLiteral("HEX"));
    ButtonDEC = button(QStringLiteral("DEC"), GridName(tag) + QStringLiteral("DEC"));
    ButtonHEX->setCheckable(true);
    ButtonDEC->setCheckable(true);
    // A button group is exclusive by default, so checking HEX unchecks DEC and the other way
    // round.
    auto* group = new QButtonGroup(this);
    group->addButton(ButtonHEX);
    group->addButton(ButtonDEC);
    layout->addWidget(panel);
    FocusWindowOnPress({panel, Label});

    Model = new TBufferGridModel(B, tag, this);
    Grid = new QTableView;
    Grid->setObjectName(GridName(tag));
    Grid->setModel(Model);
    Grid->horizontalHeader()->hide();
    Grid->verticalHeader()->hide();
    Grid->verticalHeader()->setDefaultSectionSize(20);
    // The widest texts either format writes: a byte in decimal ("255"), a row label in decimal
    // ("65535") or its caption ("Offset"), with the cell's margins.
    const QFontMetrics metrics(Grid->font());
    const int margin = 2 * (Grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Grid) + 1) + 4;
    Grid->horizontalHeader()->setDefaultSectionSize(
        std::max(metrics.horizontalAdvance(QStringLiteral("255")),
                 metrics.horizontalAdvance(QStringLiteral("FF"))) +
        margin);
    int labels = 0;
    for (const char* text : {"Offset", "Addr", "65535"})
        labels = std::max(labels, metrics.horizontalAdvance(QString::fromLatin1(text)));
    // Column 0 holds the row labels and column 17 a wider text; the columns between keep the width
    // of one byte set above.
    Grid->setColumnWidth(0, labels + margin);
    Grid->setColumnWidth(17, 140);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setItemDelegateForColumn(17, new THtmlItemDelegate(Grid));
    // An item view receives its mouse events through the viewport, so the filter has to sit there
    // and not on the grid.
    Grid->viewport()->installEventFilter(this);
    layout->addWidget(Grid, 1);

    // As a child of the viewport the panel is placed in the same coordinates in which the clicks
    // arrive.
    ValuePanel = new QLabel(Grid->viewport());
    ValuePanel->setObjectName(GridName(tag) + QStringLiteral("Value"));
    ValuePanel->setFrameShape(QFrame::Box);
    ValuePanel->setAutoFillBackground(true);
    ValuePanel->hide();
    FPanelHider = new TPanelHider(ValuePanel);

    connect(ButtonClear, &QToolButton::clicked, this, [this] {
        B.ClearTable(FTag, P.DebugView[size_t(FTag - 1)]);
        Reload();
    });
    connect(ButtonHEX, &QToolButton::clicked, this, [this] {
        FocusOwnWindow(this);
        SetFormat(false);
    });
    connect(ButtonDEC, &QToolButton::clicked, this, [this] {
        FocusOwnWindow(this);
        SetFormat(true);
    });
    // Catches moves by key as well as by mouse, and the selection set by Reload.
    connect(Grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& i) { CellSelected(i.column(), i.row()); });
}

// Draws the page from the shared state without changing the format: setChecked raises no clicked
// signal, so SetFormat does not run.
void TBufferPage::Reload() {
    Model->Reload();
    const TTabDebugView& view = P.DebugView[size_t(FTag - 1)];
    (view.View == vDEC ? ButtonDEC : ButtonHEX)->setChecked(true);
    Label->setText(B.SelectionLabel[FTag]);
    const TBufferGrid& g = B.Grids[FTag];
    // Row 0 holds the captions, and a stored row may lie beyond a grid that has become smaller; in
    // both cases the current cell is left as it is.
    if (g.SelRow > 0 && g.SelRow < g.Rows)
        Grid->setCurrentIndex(Model->index(g.SelRow, g.SelCol));
}

// The grid must be set up before the selected cell is looked up in it, and both before they are
// shown.
void TBufferPage::SetUpAfresh() {
    const TTabDebugView& view = P.DebugView[size_t(FTag - 1)];
    B.SetupBufferGrid(FTag, view);
    B.ShowSelectedBufferCell(FTag, view);
    Reload();
}

void TBufferPage::SetFormat(bool dec) {
    TTabDebugView& view = P.DebugView[size_t(FTag - 1)];
    // The project is marked and the page redrawn only when the call reports true, but the button
    // is checked in any case, so it matches the format asked for.
    if (B.SetValueFormat(FTag, view, dec ? vDEC : vHEX)) {
        // The format is kept with the project, so a change must reach a save or its question.
        P.Modifi();
        Reload();
    }
    (dec ? ButtonDEC : ButtonHEX)->setChecked(true);
}

// Stores the cell in the shared grid, from which the label is then made. Captions, and the -1 of a
// grid without a current cell, do not count as a selection.
void TBufferPage::CellSelected(int col, int row) {
    TBufferGrid& g = B.Grids[FTag];
    if (row < 1 || col < 1)
        return;
    g.SelCol = col;
    g.SelRow = row;
    B.ShowSelectedBufferCell(FTag, P.DebugView[size_t(FTag - 1)]);
    Label->setText(B.SelectionLabel[FTag]);
    // Selected text normally turns black; a cell shown in red stays red, so the selection does not
    // hide the mark.
    SetSelectionColours(Grid, kKeepColour, g.IsRed(col, row) ? 0xF00000u : 0x000000u);
}

// The corner switches the row labels between address and offset. Another caption moves only one
// half of the selection: with row 4, column 3 selected, a click on the caption of column 7 selects
// row 4, column 7. Cells with data are left to the grid's own selection.
void TBufferPage::LeftClick(int col, int row) {
    TTabDebugView& view = P.DebugView[size_t(FTag - 1)];
    TBufferGrid& g = B.Grids[FTag];
    if (col == 0 && row == 0) {
        view.Address = view.Address == vAddr ? vOffset : vAddr;
        B.RelabelBufferGrid(FTag, view);
        P.Modifi();
    } else if (row == 0) {
        g.SelCol = col;
    } else if (col == 0) {
        g.SelRow = row;
    } else {
        return;
    }
    B.ShowSelectedBufferCell(FTag, view);
    Reload();
}

// On a caption it switches the labels between decimal and hexadecimal, which is kept apart from
// the format of the values. On a data cell it opens the value panel beside the pointer.
void TBufferPage::RightClick(int col, int row, const QPoint& at) {
    TTabDebugView& view = P.DebugView[size_t(FTag - 1)];
    if (row == 0 || col == 0) {
        view.ViewAdr = view.ViewAdr == vDEC ? vHEX : vDEC;
        B.RelabelBufferGrid(FTag, view);
        P.Modifi();
        B.ShowSelectedBufferCell(FTag, view);
        Reload();
        return;
    }
    QString text, caption;
    if (!B.CellPopup(FTag, view, col, row, text, caption))
        return;
    ValuePanel->setText(caption + QStringLiteral("<BR>") + text);
    ValuePanel->adjustSize();
    ValuePanel->move(at + QPoint(5, 5));
    ValuePanel->show();
    ValuePanel->raise();
    // Armed only now, so the press that opened the panel does not close it again.
    FPanelHider->Arm();
}

bool TBufferPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Grid->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* e = static_cast<QMouseEvent*>(event);
        ValuePanel->hide();
        const QModelIndex i = Grid->indexAt(e->position().toPoint());
        // A press beside the cells goes on to the grid.
        if (!i.isValid())
            return false;
        if (e->button() == Qt::RightButton) {
            RightClick(i.column(), i.row(), e->position().toPoint());
            return true;
        }
        // Presses on captions are used up here, so the grid does not make a caption its current
        // cell.
        if (i.row() == 0 || i.column() == 0) {
            LeftClick(i.column(), i.row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TBufferPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // "Clear Table" stays only where the panel leaves it room.
    ButtonClear->setVisible(width() - 3 * 80 >= 300);
}

TBufferPanes::TBufferPanes(TProject& project, TDebugBufferViews& buffers, QObject* parent)
    : QObject(parent), P(project), B(buffers) {
    for (int tag = 1; tag <= kBufferCount; ++tag)
        FPlaces[size_t(tag)] = new TPagePlace([this, tag] { Page(tag); });
    EepromPages = new QTabWidget;
    EepromPages->setObjectName(QStringLiteral("PageControlEEPROM"));
    EepromPages->addTab(FPlaces[5], QStringLiteral("User Data"));
    EepromPages->addTab(FPlaces[6], QStringLiteral("Application Info"));
    EepromPages->addTab(FPlaces[7], QStringLiteral("OS Data"));
    RamPages = new QTabWidget;
    RamPages->setObjectName(QStringLiteral("PageControlRAM"));
    for (int bank = 0; bank < 13; ++bank)
        RamPages->addTab(FPlaces[size_t(kFirstRamBuffer + bank)],
                         bank == 2 ? QStringLiteral("Bank  2") : QStringLiteral("Bank %1").arg(bank));
    FocusWindowOnPress({EepromPages->tabBar(), RamPages->tabBar()});
}

TBufferPanes::~TBufferPanes() = default;

// Makes the page on first request and returns the same one after that. The reference into Pages
// stores the new page in its slot; a tag out of range gives nullptr.
TBufferPage* TBufferPanes::Page(int tag) {
    if (tag < 1 || tag > kBufferCount)
        return nullptr;
    TBufferPage*& page = Pages[size_t(tag)];
    if (!page) {
        page = new TBufferPage(P, B, tag);
        FPlaces[size_t(tag)]->layout()->addWidget(page);
        // A page made after the first Reload missed it and loads the data now; an earlier one
        // waits for that call. OnPageMade comes after this, so its receiver gets a page already
        // filled.
        if (FReloaded)
            page->Reload();
        if (OnPageMade)
            OnPageMade(page);
    }
    return page;
}

// Returns the place and not the page, so asking for the content of a dock does not itself make a
// page. An unknown name gives nullptr.
QWidget* TBufferPanes::Content(const QString& dockName) const {
    if (dockName == QLatin1String("WinBufINFO"))
        return FPlaces[1];
    if (dockName == QLatin1String("WinBufCOM"))
        return FPlaces[2];
    if (dockName == QLatin1String("WinBufRF"))
        return FPlaces[3];
    if (dockName == QLatin1String("WinBufAUX"))
        return FPlaces[4];
    if (dockName == QLatin1String("WinRAMusr"))
        return FPlaces[8];
    if (dockName == QLatin1String("WinEeprom"))
        return EepromPages;
    if (dockName == QLatin1String("WinRam"))
        return RamPages;
    return nullptr;
}

void TBufferPanes::Reload() {
    // Set before the loop so that pages made from now on fill themselves; the loop covers only
    // those that exist.
    FReloaded = true;
    for (TBufferPage* page : Pages)
        if (page)
            page->Reload();
    // Banks the module's MCU lacks have no page.
    for (int bank = 0; bank < 13; ++bank) {
        const int tag = kFirstRamBuffer + bank;
        RamPages->setTabVisible(RamPages->indexOf(FPlaces[size_t(tag)]), !B.Buffers[size_t(tag)].Hidden);
    }
    // A new placement (a project, another module, a reset) starts on "Bank 0"; the stops keep the
    // bank the user reads.
    if (FPlacementsShown != B.Placements || !RamPages->isTabVisible(RamPages->currentIndex()))
        RamPages->setCurrentIndex(0);
    // Remembered for the next call: with the same number the bank stays, unless its tab has just
    // been hidden.
    FPlacementsShown = B.Placements;
}
