/*
 * Four Qt item models put the debugger's data on screen: breakpoints, the trace, one debug buffer
 * and the watches. Cell text is read from the project, the breakpoint list or the buffer and watch
 * views each time a view asks, so these models keep no copy of it. What a view does remember is
 * the shape, so Reload has to follow a change in the number or order of rows. The breakpoint model
 * also keeps a list of keys, which ties its rows to breakpoints, and its own grey marks. The watch
 * model is a two-level tree laid over a flat list of rows, with the flat row number carried inside
 * each index.
 */
#include "tools/debugger/ui/debuggermodels.h"

#include "state/project.h"
#include "tools/debugger/breakpointlist.h"
#include "tools/debugger/debugbuffers.h"
#include "tools/debugger/ui/breakpointmarks.h"
#include "tools/debugger/watchvalues.h"

#include <QColor>

namespace {

const QColor kCurrentRow(252, 157, 159);
const QColor kLabelCell(213, 220, 232);
const QColor kGreyCell(0x80, 0x80, 0x80);

// Indexed by column, like the hints below; both need ten entries to match columnCount() and the
// column numbers used in data(), flags() and setData().
const char* const kBreakpointHeader[10] = {"",          "",          "BP",        "Address", "Auto Skip",
                                           "Read Data", "Condition", "Hit Count", "Line",    "File"};
const char* const kBreakpointHints[10] = {"Enable/disable breakpoint",
                                          "",
                                          "Breakpoint name",
                                          "Memory address of a breakpoint",
                                          "Automatic breakpoint skip",
                                          "Reading Watch and debug tables data",
                                          "",
                                          "Number of execution of a breakpoint and its break condition",
                                          "Line number with a breakpoint",
                                          "File containing the breakpoint"};
const char* const kTraceHeader[8] = {"Time",      "\u0394Time", "BP",   "Address",
                                     "Hit Count", "Watch Data", "Line", "File"};
const char* const kTraceHints[8] = {"Time of breakpoint execution",
                                    "Time from last break",
                                    "Breakpoint name",
                                    "Memory address of a breakpoint",
                                    "Number of execution of a breakpoint",
                                    "Data Availability in Watch",
                                    "Line number with a breakpoint",
                                    "File containing the breakpoint"};
const char* const kWatchHeader[8] = {"Adress", "Name", "Value", "HEX", "DEC", "BIN", "Char", "Comment"};

} // namespace

TBreakpointGridModel::TBreakpointGridModel(TProject& project, TBreakpointList& list, QObject* parent)
    : QAbstractTableModel(parent), P(project), L(list) {
    Reload();
}

// Takes a fresh snapshot of the keys, empty while the list has no table, so row numbers stay put
// until the next call. Grey marks are stored by key, not by row, so they survive a reload that
// merely adds or removes rows. They are dropped when the list's table generation differs from the
// one last seen.
void TBreakpointGridModel::Reload() {
    beginResetModel();
    FKeys = L.HasTable() ? P.Breakpoints.keys() : QList<int32_t>();
    if (FGeneration != L.TableGeneration()) {
        FGeneration = L.TableGeneration();
        FGrey.clear();
        FGreyAddress.clear();
    }
    endResetModel();
}

// The mark is kept even if the key has no row now; it shows once a later Reload of the same
// generation lists that key.
void TBreakpointGridModel::GreyRow(int32_t key) {
    FGrey.insert(key);
    RowChanged(key);
}

void TBreakpointGridModel::GreyAddress(int32_t key) {
    FGreyAddress.insert(key);
    RowChanged(key);
}

// Repaints one row across columns 0 to 9 without a reset, so a view keeps its selection and scroll
// position. A key that is not in the snapshot is ignored.
void TBreakpointGridModel::RowChanged(int32_t key) {
    const int row = RowOfKey(key);
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, 9));
}

// Returns -1 for a row outside the snapshot, which includes the row of an invalid QModelIndex.
int32_t TBreakpointGridModel::KeyOfRow(int row) const {
    return row >= 0 && row < FKeys.size() ? FKeys[row] : -1;
}

// Linear search through the snapshot; -1 when the key is not listed.
int TBreakpointGridModel::RowOfKey(int32_t key) const {
    return int(FKeys.indexOf(key));
}

// A table has no child rows, so a valid parent must give 0 here and in columnCount().
int TBreakpointGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(FKeys.size());
}

int TBreakpointGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 10;
}

// The breakpoint is looked up again by key for each cell and role, so edits show without a reload;
// if the lookup finds nothing the cell is empty.
QVariant TBreakpointGridModel::data(const QModelIndex& index, int role) const {
    const TBreakpoint* b = L.Find(KeyOfRow(index.row()));
    if (!b)
        return QVariant();
    // CurrentBreakpointRow is compared with the ID plus one, not with the model row: a breakpoint
    // with ID 4 is the current one when the value is 5.
    const bool current = L.CurrentBreakpointRow == b->ID + 1;
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (c) {
        case 2:
            return BreakpointNumberText(*b);
        case 3:
            return BreakpointAddressText(b->Address);
        case 6:
            return QStringLiteral("(no condition)");
        case 7:
            return BreakpointModeText(*b);
        case 8:
            return QString::number(b->CLineNum);
        case 9:
            return b->Source;
        default:
            return QVariant();
        }
    case Qt::CheckStateRole:
        if (c == 0)
            return b->Enable ? Qt::Checked : Qt::Unchecked;
        // For any other hit count mode this falls through to the empty QVariant below, so no check
        // box is drawn. flags() tests the same condition; change the two together.
        if (c == 4 && b->HitCountMode == hitAlways)
            return b->AutoSkip ? Qt::Checked : Qt::Unchecked;
        if (c == 5)
            return b->ReadData ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case Qt::DecorationRole:
        // The current stop takes precedence over the breakpoint's own icon, here and in kIconRole.
        // That role ignores the column, so a delegate can ask any cell of the row.
        return c == 1 ? QVariant(BreakpointIconColor(current ? int(biCurrent) : BreakpointIcon(*b)))
                      : QVariant();
    case kIconRole:
        return current ? int(biCurrent) : BreakpointIcon(*b);
    case Qt::BackgroundRole:
        return current ? QVariant(kCurrentRow) : QVariant();
    case Qt::ForegroundRole:
        // A greyed row greys its name, address, condition, hit count and line; the check boxes
        // and the file stay.
        if ((c == 3 && IsAddressGrey(b->ID)) ||
            (IsGrey(b->ID) && (c == 1 || c == 2 || c == 3 || (c >= 6 && c <= 8))))
            return kGreyCell;
        return QVariant();
    case Qt::TextAlignmentRole:
        return c >= 2 && c <= 8 ? QVariant(Qt::AlignCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

QVariant TBreakpointGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= 10)
        return QVariant();
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(kBreakpointHeader[section]);
    // An empty hint is skipped, so columns 1 and 6 give no tooltip text.
    if (role == Qt::ToolTipRole && kBreakpointHints[section][0])
        return QString::fromUtf8(kBreakpointHints[section]);
    return QVariant();
}

// Qt's standard delegate toggles a box only if the cell is user checkable, so this decides which
// clicks reach setData(): columns 0 and 5, and column 4 only while data() shows a box there.
Qt::ItemFlags TBreakpointGridModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const TBreakpoint* b = L.Find(KeyOfRow(index.row()));
    if (b &&
        (index.column() == 0 || index.column() == 5 || (index.column() == 4 && b->HitCountMode == hitAlways)))
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool TBreakpointGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole)
        return false;
    const int32_t key = KeyOfRow(index.row());
    // Qt::Checked is 2, so a partially checked value (1) counts as off.
    const bool on = value.toInt() == Qt::Checked;
    switch (index.column()) {
    case 0:
        // With an external editor the breakpoints follow its source; the box stays checked.
        L.SetBreakpointEnable(key, !InternalEditor || InternalEditor() ? on : true);
        break;
    case 4:
        L.SetBreakpointAutoSkip(key, on);
        break;
    case 5:
        L.SetBreakpointReadData(key, on);
        break;
    default:
        return false;
    }
    // The whole row is announced, not just the clicked cell, because the icon in column 1 is
    // worked out from the same breakpoint.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), 9));
    return true;
}

TTraceGridModel::TTraceGridModel(TProject& project, QObject* parent)
    : QAbstractTableModel(parent), P(project) {}

// Nothing is cached here; the reset just makes attached views ask for the row count and cells
// again.
void TTraceGridModel::Reload() {
    beginResetModel();
    endResetModel();
}

int TTraceGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(P.TraceBreakpoint.size());
}

int TTraceGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 8;
}

QVariant TTraceGridModel::data(const QModelIndex& index, int role) const {
    // TraceCells yields the cells of a whole row and one is picked out, so the column must be
    // within the 8 that columnCount() reports.
    if (role == Qt::DisplayRole)
        return TraceCells(P, index.row())[size_t(index.column())];
    if (role == Qt::TextAlignmentRole)
        return index.column() <= 6 ? QVariant(Qt::AlignCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return QVariant();
}

QVariant TTraceGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= 8)
        return QVariant();
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(kTraceHeader[section]);
    if (role == Qt::ToolTipRole)
        return QString::fromUtf8(kTraceHints[section]);
    return QVariant();
}

// The tag selects the entry of B.Grids used by each method below, so it must be a valid index
// there.
TBufferGridModel::TBufferGridModel(TDebugBufferViews& buffers, int tag, QObject* parent)
    : QAbstractTableModel(parent), B(buffers), FTag(tag) {}

void TBufferGridModel::Reload() {
    beginResetModel();
    endResetModel();
}

// Rows counts the label row too, as labels are ordinary cells of this grid.
int TBufferGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : B.Grids[FTag].Rows;
}

int TBufferGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kBufferColumns;
}

QVariant TBufferGridModel::data(const QModelIndex& index, int role) const {
    const TBufferGrid& g = B.Grids[FTag];
    const int c = index.column(), r = index.row();
    // The grid may have shrunk since the view was last reset; a row beyond its present end gives
    // an empty cell instead of reaching Cell().
    if (r >= g.Rows)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return g.Cell(c, r);
    case Qt::ForegroundRole:
        // The corner cell has a fixed colour and has to be tested before IsRed().
        if (r == 0 && c == 0)
            return QColor(41, 57, 85);
        return g.IsRed(c, r) ? QColor(240, 0, 0) : QColor(Qt::black);
    case Qt::BackgroundRole:
        return r == 0 || c == 0 ? QVariant(kLabelCell) : QVariant();
    case Qt::TextAlignmentRole:
        // Column 17 is left-aligned below its label; the other cells are centred.
        return c == 17 && r > 0 ? QVariant(Qt::AlignLeft | Qt::AlignVCenter) : QVariant(Qt::AlignCenter);
    default:
        return QVariant();
    }
}

TWatchTreeModel::TWatchTreeModel(TWatchViews& watches, int view, QObject* parent)
    : QAbstractItemModel(parent), W(watches), FView(view) {}

// Indexes carry flat row numbers, so after rows are inserted or removed an old index could point
// at a different watch. The reset invalidates them all.
void TWatchTreeModel::Reload() {
    beginResetModel();
    endResetModel();
}

// Flat row numbers of the rows without a parent. A top row's model row is its position in this
// list: with Parent values -1, 0, 0, -1 the result is 0, 3, so flat row 3 is model row 1.
QList<int> TWatchTreeModel::Tops() const {
    QList<int> tops;
    const auto& rows = W.Grids[size_t(FView)].Rows;
    for (int i = 0; i < int(rows.size()); ++i)
        if (rows[size_t(i)].Parent < 0)
            tops << i;
    return tops;
}

// Element rows must directly follow their top row, since the scan ends at the first row with
// another parent. Hidden rows are skipped without ending it: with Parent values -1, 0, 0, -1 and
// row 1 hidden, the children of 0 are just 2, which becomes model row 0.
QList<int> TWatchTreeModel::ChildrenOf(int top) const {
    QList<int> children;
    const auto& rows = W.Grids[size_t(FView)].Rows;
    for (int i = top + 1; i < int(rows.size()) && rows[size_t(i)].Parent == top; ++i)
        if (!rows[size_t(i)].Hidden)
            children << i;
    return children;
}

// The internal id is the flat row plus one, so flat row 3 is stored as 4 and an id of 0 means no
// row. GridRow() undoes this.
QModelIndex TWatchTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column < 0 || column >= 8)
        return QModelIndex();
    if (!parent.isValid()) {
        const QList<int> tops = Tops();
        return row >= 0 && row < tops.size() ? createIndex(row, column, quintptr(tops[row]) + 1)
                                             : QModelIndex();
    }
    const QList<int> children = ChildrenOf(GridRow(parent));
    return row >= 0 && row < children.size() ? createIndex(row, column, quintptr(children[row]) + 1)
                                             : QModelIndex();
}

QModelIndex TWatchTreeModel::parent(const QModelIndex& child) const {
    const int row = GridRow(child);
    if (row < 0)
        return QModelIndex();
    const int top = W.Grids[size_t(FView)].Rows[size_t(row)].Parent;
    if (top < 0)
        return QModelIndex();
    // The parent index is in column 0, matching rowCount(), which gives children to that column
    // alone.
    return createIndex(int(Tops().indexOf(top)), 0, quintptr(top) + 1);
}

int TWatchTreeModel::GridRow(const QModelIndex& index) const {
    if (!index.isValid())
        return -1;
    const int row = int(index.internalId()) - 1;
    // The range check catches an id left over from a longer list, but not one that now names
    // another row.
    return row >= 0 && row < int(W.Grids[size_t(FView)].Rows.size()) ? row : -1;
}

QModelIndex TWatchTreeModel::IndexOfGridRow(int gridRow) const {
    const auto& rows = W.Grids[size_t(FView)].Rows;
    if (gridRow < 0 || gridRow >= int(rows.size()))
        return QModelIndex();
    const int top = rows[size_t(gridRow)].Parent;
    if (top < 0)
        return createIndex(int(Tops().indexOf(gridRow)), 0, quintptr(gridRow) + 1);
    // A hidden element is not among the children, so indexOf gives -1 and the resulting index is
    // not valid.
    return createIndex(int(ChildrenOf(top).indexOf(gridRow)), 0, quintptr(gridRow) + 1);
}

int TWatchTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return int(Tops().size());
    if (parent.column() != 0)
        return 0;
    const int row = GridRow(parent);
    // Element rows are leaves, which limits the tree to two levels.
    if (row < 0 || W.Grids[size_t(FView)].Rows[size_t(row)].Parent >= 0)
        return 0;
    return int(ChildrenOf(row).size());
}

// Stricter than rowCount(): a top row also needs its ExpandButton flag and at least one visible
// element before a view offers to expand it.
bool TWatchTreeModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid())
        return !Tops().isEmpty();
    const int row = GridRow(parent);
    if (row < 0 || W.Grids[size_t(FView)].Rows[size_t(row)].Parent >= 0)
        return false;
    return W.Grids[size_t(FView)].Rows[size_t(row)].ExpandButton && !ChildrenOf(row).isEmpty();
}

int TWatchTreeModel::columnCount(const QModelIndex&) const {
    return 8;
}

QVariant TWatchTreeModel::data(const QModelIndex& index, int role) const {
    const int row = GridRow(index);
    if (row < 0 || role != Qt::DisplayRole)
        return QVariant();
    return W.Grids[size_t(FView)].Rows[size_t(row)].Cells[size_t(index.column())];
}

QVariant TWatchTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 8)
        return QString::fromLatin1(kWatchHeader[section]);
    return QVariant();
}
