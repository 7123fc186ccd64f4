/*
 * Draws the network table's cells and turns clicks on it into an open detail row, sorting, FRC
 * ticks or a menu. One information tree serves every detail row: opening a row moves it into a
 * holder widget there, and it returns to the view before that holder goes away. Column changes
 * close the detail row first, because its span is worked out from the shown columns, then hide or
 * show columns in both the view and the model and have the header measured again. Measuring waits
 * until the view is visible. Column choices and sort order are kept in CurrentProject when there
 * is one.
 */
#include "network/ui/networktableview.h"

#include "network/networkmapdraw.h"
#include "network/networktable.h"
#include "network/nodeinfotree.h"
#include "network/ui/menuimages.h"
#include "network/ui/nodeinfotreeview.h"
#include "state/project.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// The detail row's height, and the least width its tree needs to be readable.
constexpr int DetailRowHeight = 210;
constexpr int DetailMinWidth = 360;
// The columns the detail row merges (the MID to the OS build).
constexpr int DetailFirstColumn = 1;
constexpr int DetailLastColumn = 11;

// The lowest byte is red and the third is blue: 6443519 is 0x6251FF, which gives red 255, green
// 81, blue 98.
QColor Bgr(unsigned v) {
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

// Bars of the RSSI and supply voltage columns and the data pictures.
class TCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // A cell with a bar value is drawn entirely here and returns early. Other cells get the
    // standard painting first and their picture on top, so the selection background stays behind
    // the picture.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QVariant bar = index.data(TNetworkTableModel::BarValueRole);
        const QVariant imageData = index.data(TNetworkTableModel::ImageRole);
        // -1 stands for no picture. An invalid variant would convert to 0, which is a picture
        // number of its own in column 0.
        const int image = imageData.isValid() ? imageData.toInt() : -1;
        if (bar.isValid()) {
            const bool last = index.data(TNetworkTableModel::StateRole).toInt() == vsLast;
            const bool inRange = index.data(TNetworkTableModel::InRangeRole).toBool();
            // At least 1, because the value is divided by it below and std::clamp needs an upper
            // bound not under its lower bound of 0.
            const int maximum = std::max(1, index.data(TNetworkTableModel::BarMaximumRole).toInt());
            // Colours of the last reading (in and out of range) and of an earlier one.
            const QColor fill = last ? Bgr(inRange ? 14811105 : 15855871) : Bgr(15724527);
            const QColor edge = last ? Bgr(inRange ? 1618224 : 6443519) : Bgr(14408667);
            const QRect r = option.rect.adjusted(3, 3, -3, -3);
            p->save();
            p->fillRect(r, Qt::white);
            // Multiplies before dividing, since value / maximum alone would be 0 in integers for a
            // part-filled bar. With a width of 58, a value of 30 and a maximum of 100 the fill is
            // 1740 / 100 = 17 pixels; values outside the range give an empty or a full bar.
            p->fillRect(QRect(r.left(), r.top(), r.width() * std::clamp(bar.toInt(), 0, maximum) / maximum,
                              r.height()),
                        fill);
            p->setPen(edge);
            // A one-pixel outline from drawRect reaches one pixel past the rectangle's width and
            // height, so it is shrunk to stay on the filled area.
            p->drawRect(r.adjusted(0, 0, -1, -1));
            p->setPen(last ? Qt::black : Qt::gray);
            p->drawText(r, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
            p->restore();
            return;
        }
        QStyledItemDelegate::paint(p, option, index);
        if (image >= 0 && index.column() != 0) {
            const QPixmap pm = MenuImage(image);
            p->drawPixmap(option.rect.center() - QPoint(pm.width() / 2, pm.height() / 2), pm);
        } else if (image == 0) {
            // A node whose peripherals are not enumerated: the free cell of the address grid.
            DrawAddressCell(*p, QRectF(option.rect.left() + 4, option.rect.center().y() - 6, 12, 12), 0);
        } else if (image >= 0) {
            p->drawPixmap(option.rect.left() + 2, option.rect.center().y() - 8, MenuImage(image));
        }
    }
};

} // namespace

TNetworkTableView::TNetworkTableView(TNetworkTableModel& model, QWidget* parent)
    : QTableView(parent), FModel(model) {
    setObjectName(QStringLiteral("GridMeshMap"));
    // Set before the connections below: Qt calls slots in the order they were connected, so on a
    // model reset the view has reset itself before ApplyHeader runs.
    setModel(&model);
    setItemDelegate(new TCellDelegate(this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(20);
    horizontalHeader()->setDefaultSectionSize(64);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    TableViewPopupMenu = new QMenu(this);
    TableViewPopupMenu->setObjectName(QStringLiteral("TableViewPopupMenu"));
    TreeTableView = new TNodeInfoTreeView(this);
    TreeTableView->hide();
    // A reset or a new layout can discard or move the cell widgets, and a deleted holder deletes
    // its children. The tree is taken out beforehand because the same object is used for the next
    // detail row.
    connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { DetachTree(); });
    connect(&model, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { DetachTree(); });
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { ApplyHeader(); });
    connect(&model, &QAbstractItemModel::layoutChanged, this, [this] { resizeRowsToContents(); });
}

bool TNetworkTableView::NodeInfoRowOpen() const {
    return FModel.DetailRow() >= 0;
}

// Returns the first and last shown column for the tree; hidden ones between them take no width. If
// only columns 1 and 2 are shown, 80 and 64 pixels wide, their 144 pixels are under
// DetailMinWidth, so shown columns from 12 on are added: four of 64 pixels reach 400, and the
// result is {1, 15}.
std::pair<int, int> TNetworkTableView::DetailColumns() const {
    int first = -1, last = -1, width = 0;
    for (int c = DetailFirstColumn; c <= DetailLastColumn; ++c)
        if (!isColumnHidden(c)) {
            if (first < 0)
                first = c;
            last = c;
            width += columnWidth(c);
        }
    // Too few of those columns shown: the tree takes the shown columns after them as well.
    for (int c = DetailLastColumn + 1; c < NetworkTableColumns && width < DetailMinWidth; ++c)
        if (!isColumnHidden(c)) {
            if (first < 0)
                first = c;
            last = c;
            width += columnWidth(c);
        }
    if (first < 0)
        return {0, 0}; // only the address is shown
    return {first, last};
}

void TNetworkTableView::ApplyDetailSpan() {
    const int row = FModel.DetailRow();
    // {-1, -1} means no span has been chosen. A range of a single column, such as {0, 0}, needs no
    // merging, and the tree simply sits in that cell.
    if (row >= 0 && FDetailSpan.first >= 0 && FDetailSpan.second > FDetailSpan.first)
        setSpan(row, FDetailSpan.first, 1, FDetailSpan.second - FDetailSpan.first + 1);
}

// A node that fails the first check leaves an already open row as it is; once that check is passed
// the old row is closed, even if the model then refuses the new one.
bool TNetworkTableView::OpenNodeInfoRow(int address) {
    const auto node = MeshKRO.Nodes.constFind(uint8_t(address));
    // The lookup above narrows the address to a byte, so -1 would search for 255. The range check
    // on the full int must therefore reject it whatever the lookup found, and the end check must
    // come before the node is read.
    if (address < 0 || address > MeshMaxNode || node == MeshKRO.Nodes.constEnd() ||
        (node->StatePeripherals != vsEarlier && node->StatePeripherals != vsLast))
        return false;
    CollapseNodeInfoRow();
    if (!FModel.OpenDetail(address))
        return false;
    // The tree's columns are taken from the measured widths.
    if (FHeaderPending)
        MeasureHeader();
    // From here the order matters: measuring the header clears all spans and may change widths, so
    // the row's height and span are set only after it.
    const int row = FModel.DetailRow();
    setRowHeight(row, DetailRowHeight);
    FDetailSpan = DetailColumns();
    ApplyDetailSpan();
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(2, 2, 2, 2);
    // Adding the tree to the layout makes it a child of the holder, which DetachTree later undoes.
    layout->addWidget(TreeTableView);
    const QModelIndex at = FModel.index(row, FDetailSpan.first);
    // The view takes ownership of the holder and deletes it with the row. It is placed at the
    // first column of the span, the cell whose area covers the merged columns.
    setIndexWidget(at, holder);
    ShowNodeInfoTree(address);
    TreeTableView->show();
    scrollTo(at);
    TreeTableView->setFocus();
    return true;
}

void TNetworkTableView::ShowNodeInfoTree(int address) {
    // Without a project the tree is built with a default TExpand.
    const TExpand expand = CurrentProject ? CurrentProject->ORVNETMap.ExpandTreeTableView : TExpand{};
    TreeTableView->ShowTree(NodeInfoTree(MeshKRO.Nodes.value(uint8_t(address)), expand));
}

void TNetworkTableView::CollapseNodeInfoRow() {
    // Removing the row detaches the tree first (rowsAboutToBeRemoved).
    FModel.CloseDetail();
    // Forgotten so that a header measured while no row is open, or before the next row has its
    // columns, does not merge with an old range.
    FDetailSpan = {-1, -1};
    DetachTree();
}

// May be called repeatedly, as closing a row does through both rowsAboutToBeRemoved and
// CollapseNodeInfoRow: a tree that already belongs to the view is only hidden.
void TNetworkTableView::DetachTree() {
    TreeTableView->hide();
    if (TreeTableView->parentWidget() != this)
        TreeTableView->setParent(this);
}

void TNetworkTableView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    // With no detail row open this is negative and lies below any removed range. The detaching has
    // to precede the base class call.
    const int row = FModel.DetailRow();
    if (row >= start && row <= end)
        DetachTree();
    QTableView::rowsAboutToBeRemoved(parent, start, end);
}

void TNetworkTableView::wheelEvent(QWheelEvent* event) {
    // The open detail row stays where the user opened it.
    if (NodeInfoRowOpen()) {
        // Accepted so that the event is not passed on to a parent widget, which might scroll
        // instead.
        event->accept();
        return;
    }
    QTableView::wheelEvent(event);
}

void TNetworkTableView::ApplyHeader() {
    if (!isVisible()) {
        // Several changes while hidden cost one measurement, made by showEvent or by
        // OpenNodeInfoRow, whichever comes first.
        FHeaderPending = true;
        return;
    }
    MeasureHeader();
}

void TNetworkTableView::showEvent(QShowEvent* event) {
    if (FHeaderPending)
        MeasureHeader();
    QTableView::showEvent(event);
}

void TNetworkTableView::MeasureHeader() {
    FHeaderPending = false;
    // Drops the detail row's span as well, which is why ApplyDetailSpan follows once the groups
    // are merged.
    clearSpans();
    for (int c = 0; c < NetworkTableColumns;) {
        const auto g = NetworkTableGroupSpan(c);
        int shown = 0;
        for (int k = g.first; k <= g.second; ++k)
            if (!isColumnHidden(k))
                ++shown;
        if (shown > 1 && g.second > g.first)
            setSpan(0, g.first, 1, g.second - g.first + 1);
        // Jumps to the column after the group, so the loop relies on NetworkTableGroupSpan
        // returning an end no smaller than c.
        c = g.second + 1;
    }
    ApplyDetailSpan();
    setColumnWidth(1, 80);
    setColumnWidth(17, 90);
    setColumnWidth(9, 110);
    // No column is narrower than its caption (a caption spanning a group is left to the group).
    for (int c = 0; c < NetworkTableColumns; ++c) {
        // Starts from the present width, so this pass only widens. The three fixed widths above
        // are set anew each time and serve as the least widths of their columns.
        int needed = columnWidth(c);
        for (int r = 0; r < NetworkTableHeaderRows && r < FModel.rowCount(); ++r) {
            // The spans set above decide which captions are skipped here, so merging has to come
            // before measuring.
            if (columnSpan(r, c) > 1)
                continue;
            const QModelIndex at = FModel.index(r, c);
            const QVariant f = at.data(Qt::FontRole);
            const QFontMetrics fm(f.isValid() ? f.value<QFont>() : font());
            // Each line of a caption is measured by itself, as the widest line sets the width and
            // not the length of the whole text.
            for (const QString& line : at.data().toString().split(QLatin1Char('\n')))
                needed = std::max(needed, fm.horizontalAdvance(line) + 10);
        }
        if (needed != columnWidth(c))
            setColumnWidth(c, needed);
    }
    // A group caption of the first header row gets the width it needs, spread over the group's
    // shown columns.
    for (int c = 0; c < NetworkTableColumns && FModel.rowCount() > 0;) {
        const auto g = NetworkTableGroupSpan(c);
        c = g.second + 1;
        if (columnSpan(0, g.first) < 2)
            continue;
        const QModelIndex at = FModel.index(0, g.first);
        const QVariant f = at.data(Qt::FontRole);
        const QFontMetrics fm(f.isValid() ? f.value<QFont>() : font());
        const int needed = fm.horizontalAdvance(at.data().toString()) + 10;
        QList<int> shown;
        int total = 0;
        for (int k = g.first; k <= g.second; ++k)
            if (!isColumnHidden(k)) {
                shown << k;
                total += columnWidth(k);
            }
        if (shown.isEmpty() || total >= needed)
            continue;
        const int extra = needed - total, n = int(shown.size());
        // The remainder goes one pixel each to the first columns, so the sum is exact: 11 extra
        // pixels over 3 columns are added as 4, 4 and 3.
        for (int i = 0; i < n; ++i)
            setColumnWidth(shown[i], columnWidth(shown[i]) + extra / n + (i < extra % n ? 1 : 0));
    }
    // Rows with more than one prebonded module are as high as their lists.
    for (int r = NetworkTableHeaderRows; r < FModel.rowCount(); ++r)
        if (FModel.index(r, 18).data().toString().contains(u'\n'))
            resizeRowToContents(r);
}

void TNetworkTableView::ApplyColumnSettings() {
    CollapseNodeInfoRow();
    if (!CurrentProject)
        return;
    const auto& tab = CurrentProject->ORVNETMap.ViewDataTab;
    for (int c = 0; c < NetworkTableColumns; ++c) {
        // The address column is shown whatever the project holds, since clicks in it open and
        // close the detail row.
        const bool shown = c == 0 || tab[size_t(c)].Visible;
        setColumnHidden(c, !shown);
        FModel.SetColumnShown(c, shown);
    }
    ApplyHeader();
}

void TNetworkTableView::SetColumnShown(int column, bool shown) {
    if (column < 0 || column >= NetworkTableColumns)
        return;
    // The open row's span was computed for the old set of columns, so it is closed before the set
    // changes.
    CollapseNodeInfoRow();
    setColumnHidden(column, !shown);
    FModel.SetColumnShown(column, shown);
    if (CurrentProject) {
        CurrentProject->ORVNETMap.ViewDataTab[size_t(column)].Visible = shown;
        CurrentProject->Modifi();
    }
    ApplyHeader();
}

void TNetworkTableView::SelectAllColumns() {
    CollapseNodeInfoRow();
    for (int c = 0; c < NetworkTableColumns; ++c) {
        setColumnHidden(c, false);
        FModel.SetColumnShown(c, true);
        if (CurrentProject)
            CurrentProject->ORVNETMap.ViewDataTab[size_t(c)].Visible = true;
    }
    ApplyHeader();
}

void TNetworkTableView::UnselectAllColumns() {
    CollapseNodeInfoRow();
    // Starts at 1 to leave the address column in view; its stored flag is set separately below.
    for (int c = 1; c < NetworkTableColumns; ++c) {
        setColumnHidden(c, true);
        FModel.SetColumnShown(c, false);
        if (CurrentProject)
            CurrentProject->ORVNETMap.ViewDataTab[size_t(c)].Visible = false;
    }
    if (CurrentProject)
        CurrentProject->ORVNETMap.ViewDataTab[0].Visible = true;
    ApplyHeader();
}

// Tries the cases in turn: the detail row, sorting by a caption, then the FRC tick of column 7.
// What none of them takes goes to the base class for normal selection.
void TNetworkTableView::mousePressEvent(QMouseEvent* event) {
    QModelIndex index = indexAt(event->pos());
    const bool left = event->button() == Qt::LeftButton;
    if (left && index.isValid() && (index.row() < NetworkTableHeaderRows || index.column() == 0)) {
        const int address = FModel.RowAddress(index.row());
        if (NodeInfoRowOpen()) {
            // A click on the heading or on an address closes the open row first; on its own
            // node (or in the row itself) that is all it does.
            const int owner = FModel.DetailAddress();
            CollapseNodeInfoRow();
            if (index.row() >= NetworkTableHeaderRows) {
                if (address < 0 || address == owner) {
                    setCurrentIndex(FModel.index(FModel.AddressRow(owner), 0));
                    return;
                }
                // The rows below the closed one moved up: the click stays on its node.
                index = FModel.index(FModel.AddressRow(address), 0);
                // Looked up again by address because the row number is stale: with the detail in
                // row 6, a node clicked in row 9 is in row 8 after closing. A click on the heading
                // skips this and goes on to the sorting below, as heading rows lie above the
                // closed row and do not move.
                setCurrentIndex(index);
                OpenNodeInfoRow(address);
                return;
            }
        } else if (index.row() >= NetworkTableHeaderRows && address >= 0) {
            // The base class sets the selection first; if the node has no information to show, the
            // click still selects its cell.
            QTableView::mousePressEvent(event);
            OpenNodeInfoRow(address);
            return;
        }
    }
    // A click on a caption sorts by its column; a second one turns the order round.
    if (index.isValid() && index.row() == 1 && event->button() == Qt::LeftButton && index.column() != 7) {
        bool ascending = true;
        if (CurrentProject) {
            auto& m = CurrentProject->ORVNETMap;
            // Compared before SortIndexColumn is overwritten, or every click would look like a
            // second one. A different column starts ascending; without a project nothing remembers
            // the last column, so the order is ascending each time.
            ascending = m.SortIndexColumn == index.column() ? !m.SortAscending : true;
            m.SortIndexColumn = uint8_t(index.column());
            m.SortAscending = ascending;
        }
        FModel.sort(index.column(), ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        return;
    }
    if (index.isValid() && index.column() == 7 && (FModel.flags(index) & Qt::ItemIsUserCheckable) &&
        event->button() == Qt::LeftButton) {
        // The new state is the opposite of the clicked cell's and is applied to all affected rows
        // alike, not flipped row by row.
        const bool checked = index.data(Qt::CheckStateRole).toInt() != Qt::Checked;
        if (index.row() == 1) {
            FModel.setData(index, checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
            return;
        }
        QList<int> rows;
        bool inSelection = false;
        for (const QModelIndex& s : selectionModel()->selectedIndexes()) {
            if (s.row() == index.row())
                inSelection = true;
            // Selection is by cell, so a row can turn up once for each of its selected cells and
            // is listed only once.
            if (!rows.contains(s.row()))
                rows << s.row();
        }
        // With rows 4 to 6 selected, a click on the tick in row 5 sets all three, while one in row
        // 9 sets only row 9. Returning without the base class call keeps the selection for another
        // click.
        if (!inSelection || rows.size() < 2)
            rows = {index.row()};
        FModel.SetFRCChecked(rows, checked);
        return;
    }
    QTableView::mousePressEvent(event);
}

void TNetworkTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    // Rows without a node address, such as the detail row, give a negative value and get the
    // standard handling.
    const int address = index.isValid() ? FModel.RowAddress(index.row()) : -1;
    if (address >= 0)
        emit NodeDoubleClicked(address);
    else
        QTableView::mouseDoubleClickEvent(event);
}

void TNetworkTableView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid() || !MeshKRO.Loaded || (CurrentProject && CurrentProject->RAKT.Active) ||
        (MenuAllowed && !MenuAllowed()))
        return;
    if (index.row() >= NetworkTableHeaderRows) {
        const int address = FModel.RowAddress(index.row());
        if (address < 0)
            return; // the detail row
        // Makes the clicked node's cell current before the menu is requested, so the table and the
        // menu refer to the same node.
        setCurrentIndex(index);
        emit NodeMenuRequested(address, event->globalPos());
        return;
    }
    // Rebuilt at each opening so that the ticks match the columns shown now; clearing also deletes
    // the menu's old actions and with them their connections.
    TableViewPopupMenu->clear();
    for (int c = 1; c < NetworkTableColumns; ++c) {
        QString caption = NetworkTableCaption(c);
        const QString group = NetworkTableGroup(c, 2);
        if (!group.isEmpty() && c != 0)
            caption = group + QStringLiteral(" ") + caption;
        QAction* a = TableViewPopupMenu->addAction(caption.trimmed());
        a->setCheckable(true);
        // Set before the signal is connected; otherwise building the menu would itself call
        // SetColumnShown for each visible column.
        a->setChecked(!isColumnHidden(c));
        connect(a, &QAction::toggled, this, [this, c](bool on) { SetColumnShown(c, on); });
    }
    TableViewPopupMenu->addSeparator();
    connect(TableViewPopupMenu->addAction(QStringLiteral("Select All")), &QAction::triggered, this,
            [this] { SelectAllColumns(); });
    connect(TableViewPopupMenu->addAction(QStringLiteral("Unselect All")), &QAction::triggered, this,
            [this] { UnselectAllColumns(); });
    // popup returns at once, so the actions run after this function has ended; the menu is a
    // member and the column number is captured by value for that reason.
    TableViewPopupMenu->popup(event->globalPos());
}
