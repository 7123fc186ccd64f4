/*
 * Presents the nodes in MeshKRO as a table model: header rows, one row per node and at most one
 * detail row below a node. NetworkTableCell decides what a cell holds, and the display, the hints,
 * the sort keys and the export all start from its result. The model keeps only node addresses, in
 * display order, and looks the nodes up at each call, so Refill has to run after nodes are added
 * or removed. An FRC check mark lives both in the node and in the MeshKRO.Selected list, and the
 * two have to change together. Header, detail and node rows share one numbering, which NodeIndex
 * and AddressRow translate.
 */
#include "network/networktable.h"

#include "common/displaynames.h"
#include "common/texthelpers.h"
#include "logs/tableexport.h"
#include "network/addresslist.h"
#include "network/networkhost.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

// The data state that colours each column (none for the address and the MID).
uint8_t TMeshNode::*const kStateOf[NetworkTableColumns] = {
    nullptr,
    nullptr,
    &TMeshNode::StateNetwork,
    &TMeshNode::StateNetwork,
    &TMeshNode::StateNetwork,
    &TMeshNode::StateNetwork,
    &TMeshNode::StateAccessible,
    &TMeshNode::StateFRC,
    &TMeshNode::StateFRC,
    &TMeshNode::StateOS,
    &TMeshNode::StateOS,
    &TMeshNode::StateOS,
    &TMeshNode::StateEnumeration,
    &TMeshNode::StateEnumeration,
    &TMeshNode::StateEnumeration,
    &TMeshNode::StateValue,
    &TMeshNode::StateOS,
    &TMeshNode::StateOS,
    &TMeshNode::StatePrebond,
    &TMeshNode::StatePrebond,
};

// The column groups under a shared caption, first and last column.
const std::pair<int, int> kGroups[] = {{0, 6}, {7, 8}, {10, 11}, {12, 13}, {14, 15}, {18, 19}};

// Indexed by column like kStateOf, so the two tables have to stay in step with each other and with
// the column numbers in the switches below. Column 7 has no caption because its header cell
// carries the check box for all nodes.
const char* const kCaptions[NetworkTableColumns] = {
    "Address",    "MID",      "Parent Addr", "VRN",       "Zone",    "Discovered",
    "Accessible", "",         "Response",    "TR Module", "Version", "Build",
    "ID",         "Version",  "Version",     "Value",     "RSSI",    "Supply Voltage",
    "MID",        "User Data"};

// The mask drops bit 7, the demo mark, so 0x0380 counts as 0x0300 and is still newer.
bool NewerProtocol(const TNetworkTableContext& c) {
    return (c.ProjectKROVersion & 0xFF7F) >= 0x300;
}

// Decides which formulas apply to the node's raw RSSI and supply voltage codes.
bool RM4xModule(const TMeshNode& n) {
    return n.ModuleIndex > 7;
}

// The supply voltage of a code, or nothing where the code has no voltage (the newer modules' 127
// would divide by zero).
std::optional<double> SupplyVoltage(const TMeshNode& n) {
    const int code = n.SupplyVoltage;
    // Both scales reach 3 V at different codes: 7 * 0.1 + 2.3 = 3.0 in the older modules, 261.12 /
    // (127 - 40) = 3.00 in the newer ones.
    if (!RM4xModule(n))
        return code * 0.1 + 2.3;
    if (code >= 127)
        return std::nullopt;
    return 261.12 / (127 - code);
}

QString VoltageText(const TMeshNode& n) {
    const auto v = SupplyVoltage(n);
    return v ? QString::number(*v, 'f', 2) + QStringLiteral(" V") : QStringLiteral("-");
}

// Newer modules store the level with an offset of 130, so 60 shows as -70 dBm; older ones show the
// raw number without a unit.
QString RSSIText(const TMeshNode& n) {
    return RM4xModule(n) ? QString::number(int(n.RSSI) - 130) + QStringLiteral(" dBm")
                         : QString::number(n.RSSI);
}

QString FRCValueText(const TMeshNode& n) {
    const uint16_t v = n.FRCValue;
    switch (n.FRCValueType) {
    case 0:
    case 1:
        return UpperHex(v & 0xFF, 2);
    case 2:
        return UpperHex(v, 4);
    case 3: {
        // The low byte is a signed temperature: 246 gives 256 - 246, shown as -10°C. Zero degrees
        // arrives as 127 because an FRC value of 0 already means no response in the table, and 128
        // stands for no temperature.
        const int t = v & 0xFF;
        if (t == 127)
            return QStringLiteral("0°C");
        if (t == 128)
            return QStringLiteral("-");
        if (t > 127)
            return QStringLiteral("-") + QString::number(256 - t) + QStringLiteral("°C");
        return QString::number(t) + QStringLiteral("°C");
    }
    default:
        return n.FRCText;
    }
}

// One line per bond in list order, so the lines of the MID column and the user data column belong
// together pair by pair. Older protocols show only the low 16 bits.
QString PrebondList(const TMeshNode& n, bool mids, bool newer) {
    if (n.RemoteBonds.isEmpty())
        return QStringLiteral("-");
    QStringList lines;
    for (const TRemoteBondData& b : n.RemoteBonds) {
        const uint32_t v = uint32_t(mids ? b.MID : b.UserData);
        lines << (newer ? UpperHex(v, 8) : UpperHex(v & 0xFFFF, 4));
    }
    return lines.join(u'\n');
}

} // namespace

TNetworkTableContext CurrentNetworkTableContext() {
    TNetworkTableContext c;
    if (const TProject* p = CurrentProject) {
        c.SelectFRC = p->ORVNETMap.SelectFRC;
        c.ProjectKROVersion = p->Terminal.KROVersion;
        c.KROValueSetting = p->ORVNETMap.KROParams.KROValue;
    }
    return c;
}

TNetworkTableCell NetworkTableCell(const TMeshNode& n, int column, const TNetworkTableContext& c) {
    TNetworkTableCell cell;
    const bool coordinator = n.Address == 0;
    if (column < 0 || column >= NetworkTableColumns)
        return cell;
    // Columns without a state pointer skip this block: the address keeps the cell's default state
    // and the MID works out its own below.
    if (uint8_t TMeshNode::*state = kStateOf[column]) {
        cell.State = n.*state;
        // Data never read shows "?" and ends here. The FRC check box and the coordinator's
        // response cell are let through, because what they show does not depend on a reading.
        if (cell.State == vsNever && column != 7 && !(coordinator && column == 8)) {
            cell.Text = QStringLiteral("?");
            return cell;
        }
    }
    const bool notDiscovered = !n.IsDiscovered;
    switch (column) {
    case 0:
        cell.Text = QString::number(n.Address) + QStringLiteral("  ");
        // The address cell has both a text and an image: 13 while its detail row is open, 14 when
        // there is peripheral data to open, 0 when there is none.
        if (c.OpenDetailAddress == n.Address)
            cell.Image = 13;
        else
            // A node without peripheral data has no detail row to open.
            cell.Image = n.StatePeripherals == vsEarlier || n.StatePeripherals == vsLast ? 14 : 0;
        break;
    case 1:
        // The full MID is known only once the OS data has been read. Until then only the low 16
        // bits are shown, and a MID of 0 counts as unknown.
        if (n.StateOS == vsEarlier || n.StateOS == vsLast)
            cell.Text = UpperHex(uint32_t(n.MID), 8);
        else
            cell.Text = n.MID == 0 ? QStringLiteral("?") : UpperHex(uint32_t(n.MID) & 0xFFFF, 4);
        // Any state but vsLast is drawn grey. A MID is grey when the network data is older than
        // the last reading, or when a newer network has not yet given its OS data; in an older
        // network the short MID alone does not make it grey.
        cell.State =
            n.StateNetwork != vsLast || (n.StateOS == vsNever && NewerProtocol(c)) ? vsEarlier : vsLast;
        break;
    case 2:
        cell.Text = notDiscovered ? QStringLiteral("-") : QString::number(n.Parent);
        break;
    case 3:
        cell.Text = notDiscovered ? QStringLiteral("-") : QString::number(n.VRN);
        break;
    case 4:
        // Zones are stored one higher than they are shown: a stored 1 appears as 0.
        cell.Text = notDiscovered ? QStringLiteral("-") : QString::number(int(n.Zone) - 1);
        break;
    case 5:
        if (notDiscovered)
            cell.Text = QStringLiteral("-");
        else
            cell.Image = n.StateNetwork == vsLast ? 19 : 2;
        break;
    case 6:
        // The text stays empty, which lets SortKey use the image number: nodes that are not
        // accessible (0) sort before fresh (1) and older (2) results.
        cell.Image = n.Accessible ? (n.StateAccessible == vsLast ? 1 : 2) : 0;
        break;
    case 7:
        if (coordinator || !c.SelectFRC) {
            cell.Text = QStringLiteral("-");
        } else {
            cell.HasCheck = true;
            cell.Checked = n.FRCSelected;
        }
        break;
    case 8:
        if (coordinator) {
            cell.Text = QStringLiteral("-");
        } else if (n.FRCValue == 0) {
            cell.Text = QStringLiteral("-");
            cell.Marked = true;
        } else {
            cell.Text = FRCValueText(n);
        }
        break;
    case 9:
        cell.Text = n.OSVersion > 52 ? GetModuleTypeName(SetupIDE.TypeModule, n.ModuleIndex, true,
                                                         n.OSVersion > 64 || n.MID < 0)
                                     : QStringLiteral("-");
        break;
    case 10:
        cell.Text = OSVersionToStr(n.OSVersion, TPICType(n.PIC));
        break;
    case 11:
        cell.Text = UpperHex(n.OSBuild, 4);
        // Marked only when bit 0 of the OS flags is set and the protocol version, without its demo
        // bit, is above 0x100.
        cell.Marked = (n.OSFlags & 1) && (n.KROVersion & 0xFF7F) > 0x100;
        break;
    case 12:
        cell.Text = UpperHex(n.HWPID, 4);
        cell.Marked = n.HandlerMissing || n.SensorExpected;
        break;
    case 13:
        cell.Text = n.HWPID == 0 ? QStringLiteral("-") : WordVersionToStr(n.HWPIDVersion, 255);
        cell.Marked = n.HandlerMissing || n.SensorExpected;
        break;
    case 14:
        // Bit 7 marks a demo version and appears as a trailing D. The comparison below ignores it,
        // so a demo and a normal version with the same number count as equal.
        cell.Text =
            WordVersionToStr(n.KROVersion, 127) + ((n.KROVersion & 0x80) ? QStringLiteral(" D") : QString());
        // Only an enumeration from the last reading is compared; an older one could differ merely
        // because it is out of date.
        cell.Marked =
            n.StateEnumeration == vsLast && (n.KROVersion & 0xFF7F) != (c.ProjectKROVersion & 0xFF7F);
        break;
    case 15:
        cell.Text = QString::number(n.Value);
        break;
    case 16:
        cell.Bar = true;
        cell.Text = RSSIText(n);
        cell.BarMaximum = RM4xModule(n) ? 127 : 100;
        // Capped at the maximum, so an older module's RSSI of 120 gives a full bar of 100 while
        // the text keeps the real number.
        cell.BarValue = std::min<int>(n.RSSI, cell.BarMaximum);
        break;
    case 17: {
        cell.Bar = true;
        cell.Text = VoltageText(n);
        const int code = n.SupplyVoltage;
        // The accepted codes cover similar voltages on both scales: 37 to 59 is about 2.90 to 3.84
        // V on newer modules, 7 to 15 is 3.0 to 3.8 V on older ones.
        if (RM4xModule(n)) {
            cell.BarMaximum = 59;
            cell.InRange = code > 36 && code < 60;
        } else {
            cell.BarMaximum = 15;
            cell.InRange = code > 6 && code < 16;
        }
        cell.BarValue = std::min(code, cell.BarMaximum);
        break;
    }
    case 18:
        cell.Text = PrebondList(n, true, NewerProtocol(c));
        break;
    case 19:
        cell.Text = PrebondList(n, false, NewerProtocol(c));
        break;
    default:
        break;
    }
    return cell;
}

QString NetworkTableValueHint(uint8_t setting) {
    switch (setting & 3) {
    case 0:
        return QStringLiteral("RSSI");
    case 1:
        return QStringLiteral("Supply Voltage");
    case 2:
        return QStringLiteral("Reserved");
    default:
        return QStringLiteral("User");
    }
}

QString NetworkTableCellHint(const TMeshNode& n, int column, const TNetworkTableContext& c) {
    // The cell is built again so that the hint follows the same "?" and marking decisions as the
    // cell the user sees.
    const TNetworkTableCell cell = NetworkTableCell(n, column, c);
    switch (column) {
    case 7: {
        if (!c.SelectFRC || !MeshKRO.Loaded)
            return QString();
        // A copy, so whatever AddressListToStr does to its list leaves the shared selection alone.
        QList<uint16_t> selected = MeshKRO.Selected;
        return QStringLiteral("Selected: <B>[") + QString::number(selected.size()) +
               QStringLiteral("]</B> ") + AddressListToStr(selected, false, true);
    }
    case 8:
        if (cell.Text == QLatin1String("?") || n.Address == 0 || n.FRCValue == 0)
            return QString();
        // Type 0 carries two separate bits: a value of 2 reads as Bit0 = 0, Bit1 = 1.
        if (n.FRCValueType == 0)
            return QStringLiteral("Bit0 = %1, Bit1 = %2").arg(n.FRCValue & 1).arg((n.FRCValue >> 1) & 1);
        // The other forms: the value in decimal and hexadecimal.
        return QStringLiteral("%1 [0x%2]")
            .arg(n.FRCValue)
            .arg(UpperHex(n.FRCValue, n.FRCValueType == 2 ? 4 : 2));
    case 10:
    case 11:
        return cell.Marked
                   ? QStringLiteral("Insufficient ORVA OS Build number for the installed KRO version.")
                   : QString();
    case 12:
    case 13:
        if (!cell.Marked)
            return QString();
        return n.HandlerMissing ? QStringLiteral("Custom KRO Handler enabled but not uploaded.")
                                : QStringLiteral("Error: ORVAA standard sensor expected.");
    case 14:
        return cell.Marked
                   ? QStringLiteral("KRO version differs from a KRO version installed at the coordinator.")
                   : QString();
    case 16:
        if (cell.Text == QLatin1String("?"))
            return QString();
        return (MeshKRO.NetworkRM4x ? QString::number(int(n.RSSI) - 130) : QString::number(n.RSSI)) +
               QStringLiteral(" dBm  [") + QString::number(n.RSSI) + QStringLiteral("]");
    case 17: {
        if (cell.Text == QLatin1String("?"))
            return QString();
        QString v;
        if (!MeshKRO.NetworkRM4x)
            v = QString::number(n.SupplyVoltage * 0.1 + 2.3, 'f', 2);
        else if (n.SupplyVoltage < 127)
            v = QString::number(261.12 / (127 - n.SupplyVoltage), 'f', 2);
        else
            v = QStringLiteral("-");
        return v + QStringLiteral(" V  [") + QString::number(n.SupplyVoltage) + QStringLiteral("]");
    }
    default:
        return QString();
    }
}

QString NetworkTableCaption(int column) {
    return column >= 0 && column < NetworkTableColumns ? QString::fromUtf8(kCaptions[column]) : QString();
}

// A column outside the groups is its own span, so column 9 gives {9, 9}; NetworkTableGroup then
// finds no case for it and returns an empty caption.
std::pair<int, int> NetworkTableGroupSpan(int column) {
    for (const auto& g : kGroups)
        if (column >= g.first && column <= g.second)
            return g;
    return {column, column};
}

QString NetworkTableGroup(int column, int visibleInGroup) {
    const auto g = NetworkTableGroupSpan(column);
    switch (g.first) {
    case 0:
        // With a single visible column there is little room, so the group gets its short name.
        return visibleInGroup < 2 ? QStringLiteral("Network") : QStringLiteral("Network Information");
    case 7:
        return QStringLiteral("FRC");
    case 10:
        return QStringLiteral("OS");
    case 12:
        return QStringLiteral("HWP");
    case 14:
        return QStringLiteral("KRO");
    case 18:
        return visibleInGroup < 2 ? QStringLiteral("Prebond") : QStringLiteral("Prebonding Provided");
    default:
        return QString();
    }
}

// A valid parent gets no rows because a table has no children. The detail row counts only while
// FDetailAddress is set, so that field may change only between the matching begin and end calls.
int TNetworkTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(FRows.size()) + NetworkTableHeaderRows + (FDetailAddress >= 0 ? 1 : 0);
}

int TNetworkTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : NetworkTableColumns;
}

// Worked out from the node's current position, so it needs no update of its own. It relies on the
// open address being in FRows: OpenDetail checks that, and Refill and Clear close the detail when
// they replace the rows.
int TNetworkTableModel::DetailRow() const {
    if (FDetailAddress < 0)
        return -1;
    return int(FRows.indexOf(uint8_t(FDetailAddress))) + NetworkTableHeaderRows + 1;
}

// Gives -1 for header rows, the detail row and rows past the end. Rows below an open detail are
// moved back by one: with the detail under the first node, the row after it is node 1, not 2.
int TNetworkTableModel::NodeIndex(int row) const {
    const int detail = DetailRow();
    if (row == detail)
        return -1;
    const int i = row - NetworkTableHeaderRows - (detail >= 0 && row > detail ? 1 : 0);
    return i >= 0 && i < FRows.size() ? i : -1;
}

int TNetworkTableModel::RowAddress(int row) const {
    const int i = NodeIndex(row);
    return i >= 0 ? FRows[i] : -1;
}

// The inverse of RowAddress. The range test comes first because the cast to uint8_t would turn 256
// into 0, the coordinator.
int TNetworkTableModel::AddressRow(int address) const {
    if (address < 0 || address > 255)
        return -1;
    const int i = int(FRows.indexOf(uint8_t(address)));
    if (i < 0)
        return -1;
    const int detail = DetailRow();
    const int row = i + NetworkTableHeaderRows;
    // The owner of the detail sits one row above it and keeps its row; only the nodes after it
    // move down.
    return detail >= 0 && row >= detail ? row + 1 : row;
}

bool TNetworkTableModel::OpenDetail(int address) {
    // Closed first, so that at most one detail is open and the row below is counted without it. An
    // unknown address therefore still closes the earlier detail.
    CloseDetail();
    const int row = AddressRow(address);
    if (row < 0)
        return false;
    beginInsertRows(QModelIndex(), row + 1, row + 1);
    // Both fields hold the same address and change together: the first places the row, the second
    // selects the open image in the address cell.
    FDetailAddress = address;
    Context.OpenDetailAddress = address;
    endInsertRows();
    // The node's own address cell changes its image, which the row insertion alone does not
    // announce.
    emit dataChanged(index(row, 0), index(row, 0));
    return true;
}

void TNetworkTableModel::CloseDetail() {
    const int row = DetailRow();
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    FDetailAddress = -1;
    Context.OpenDetailAddress = -1;
    endRemoveRows();
    // The row above the removed one belongs to the node whose image goes back to closed.
    emit dataChanged(index(row - 1, 0), index(row - 1, 0));
}

// The coordinator cannot be selected and is left out of the count. Comparing counts is enough only
// while Selected holds no duplicates, which SetFRCChecked makes sure of for the addresses it adds.
// Without nodes the answer is false.
bool TNetworkTableModel::AllSelected() const {
    int nodes = 0;
    for (auto it = MeshKRO.Nodes.cbegin(); it != MeshKRO.Nodes.cend(); ++it)
        if (it.key() != 0)
            ++nodes;
    return nodes > 0 && int(MeshKRO.Selected.size()) == nodes;
}

void TNetworkTableModel::SetColumnShown(int column, bool shown) {
    if (column >= 0 && column < NetworkTableColumns) {
        FShown[column] = shown;
        // Both header rows are announced over their full width, because a group's caption depends
        // on how many of its columns are shown.
        emit dataChanged(index(0, 0), index(1, NetworkTableColumns - 1));
    }
}

QVariant TNetworkTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const int row = index.row(), column = index.column();
    if (row < NetworkTableHeaderRows) {
        if (row == 0) {
            const auto g = NetworkTableGroupSpan(column);
            int visible = 0;
            for (int k = g.first; k <= g.second; ++k)
                visible += FShown[k] ? 1 : 0;
            if (role == Qt::DisplayRole)
                return NetworkTableGroup(column, visible);
        } else {
            if (role == Qt::DisplayRole)
                return NetworkTableCaption(column);
            if (role == Qt::ToolTipRole && column == 15)
                return NetworkTableValueHint(Context.KROValueSetting);
            if (role == Qt::ToolTipRole && column == 7 && Context.SelectFRC && MeshKRO.Loaded)
                return QStringLiteral("Select/Unselect all nodes");
            if (role == Qt::CheckStateRole && column == 7 && Context.SelectFRC)
                return AllSelected() ? Qt::Checked : Qt::Unchecked;
        }
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignVCenter | (column == 0 ? Qt::AlignRight : Qt::AlignHCenter));
        if (role == Qt::FontRole) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    }
    const int address = RowAddress(row);
    // The detail row has no address of its own and a node may have gone from the map since the
    // last Refill; both end up at constEnd and give empty data.
    const auto node = address >= 0 ? MeshKRO.Nodes.constFind(uint8_t(address)) : MeshKRO.Nodes.constEnd();
    if (node == MeshKRO.Nodes.constEnd())
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        const TNetworkTableCell c = NetworkTableCell(*node, column, Context);
        // Check boxes and images replace the text, except in the address column, which shows its
        // number beside the image.
        return c.HasCheck || (c.Image >= 0 && column != 0) ? QVariant() : QVariant(c.Text);
    }
    case Qt::CheckStateRole: {
        const TNetworkTableCell c = NetworkTableCell(*node, column, Context);
        return c.HasCheck ? QVariant(c.Checked ? Qt::Checked : Qt::Unchecked) : QVariant();
    }
    case Qt::ForegroundRole: {
        const TNetworkTableCell c = NetworkTableCell(*node, column, Context);
        return c.State == vsLast ? QColor(Qt::black) : QColor(Qt::gray);
    }
    case Qt::BackgroundRole: {
        const TNetworkTableCell c = NetworkTableCell(*node, column, Context);
        // Marked cells carry the brush colour their hints explain (BGR 6443519).
        return c.Marked ? QVariant(QColor(0xFF, 0x51, 0x62)) : QVariant();
    }
    case Qt::TextAlignmentRole:
        return int(Qt::AlignVCenter | (column == 0 ? Qt::AlignRight : Qt::AlignHCenter));
    case Qt::ToolTipRole: {
        const QString hint = NetworkTableCellHint(*node, column, Context);
        return hint.isEmpty() ? QVariant() : QVariant(hint);
    }
    case StateRole:
        return NetworkTableCell(*node, column, Context).State;
    case MarkedRole:
        return NetworkTableCell(*node, column, Context).Marked;
    case ImageRole:
        return NetworkTableCell(*node, column, Context).Image;
    case BarValueRole: {
        const TNetworkTableCell c = NetworkTableCell(*node, column, Context);
        // A cell that reads "?" gives no value, so data never read is not taken for a bar at 0.
        return c.Bar && c.Text != QLatin1String("?") ? QVariant(c.BarValue) : QVariant();
    }
    case BarMaximumRole:
        return NetworkTableCell(*node, column, Context).BarMaximum;
    case InRangeRole:
        return NetworkTableCell(*node, column, Context).InRange;
    default:
        return {};
    }
}

Qt::ItemFlags TNetworkTableModel::flags(const QModelIndex& index) const {
    // The detail row can be used but not selected. The test against the header rows also keeps an
    // invalid index, with row -1, from matching the -1 that DetailRow gives when nothing is open.
    if (index.row() >= NetworkTableHeaderRows && index.row() == DetailRow())
        return Qt::ItemIsEnabled;
    // The check box is offered from row 1 on, since the caption row has the one for all nodes; the
    // coordinator, address 0, gets none.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only the FRC check boxes can be changed.
    if (index.column() == 7 && Context.SelectFRC && index.row() >= 1 && RowAddress(index.row()) != 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool TNetworkTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || index.column() != 7 || !Context.SelectFRC)
        return false;
    const bool checked = value.toInt() == Qt::Checked;
    // Row 1 is the caption row, whose box selects or clears all nodes at once.
    if (index.row() == 1) {
        SetAllFRCSelected(checked);
        ShowFRCSelection();
        emit dataChanged(this->index(1, 7), this->index(rowCount() - 1, 7));
        emit SelectionChanged();
        return true;
    }
    SetFRCChecked({index.row()}, checked);
    return true;
}

void TNetworkTableModel::SetFRCChecked(const QList<int>& rows, bool checked) {
    for (int row : rows) {
        const int a = RowAddress(row);
        // Skips the coordinator (0) as well as header and detail rows (-1), so a caller may pass a
        // mixed selection of rows.
        if (a <= 0)
            continue;
        auto it = MeshKRO.Nodes.find(uint8_t(a));
        if (it == MeshKRO.Nodes.end())
            continue;
        it->FRCSelected = checked;
        // The address is added only once; a duplicate would upset the count that AllSelected
        // compares.
        if (checked && !MeshKRO.Selected.contains(uint16_t(a)))
            MeshKRO.Selected.append(uint16_t(a));
        else if (!checked)
            MeshKRO.Selected.removeAll(uint16_t(a));
    }
    ShowFRCSelection();
    // The range starts at the caption row because its box may change when the last node is checked
    // or the first one cleared.
    emit dataChanged(index(1, 7), index(rowCount() - 1, 7));
    emit SelectionChanged();
}

namespace {

// How the grid sorts a column: the FRC column by its check mark, the MID, module and prebond
// columns as text regardless of case, all others as numbers.
enum class TSortStyle { CheckBox, Text, Numeric };

TSortStyle SortStyleOf(int column) {
    switch (column) {
    case 7:
        return TSortStyle::CheckBox;
    case 1:
    case 9:
    case 18:
    case 19:
        return TSortStyle::Text;
    default:
        return TSortStyle::Numeric;
    }
}

// A cell's sort key: cells without a number ("-", "?") come before all numbers.
struct TSortKey {
    bool HasNumber = false;
    double Number = 0;
    QString Text;
};

TSortKey SortKey(const TMeshNode& n, int column, const TNetworkTableContext& c) {
    TSortKey key;
    const TNetworkTableCell cell = NetworkTableCell(n, column, c);
    switch (SortStyleOf(column)) {
    case TSortStyle::CheckBox:
        key.HasNumber = true;
        key.Number = n.FRCSelected ? 1 : 0;
        return key;
    case TSortStyle::Text:
        key.Text = cell.Text;
        return key;
    case TSortStyle::Numeric:
        break;
    }
    // A numeric column without a reading leaves HasNumber false, which places the node before
    // those with numbers.
    if (cell.Text == QLatin1String("?"))
        return key;
    key.HasNumber = true;
    // These columns sort by the raw field, not by the text. A newer module with voltage code 127
    // shows "-" but still sorts after code 126.
    switch (column) {
    case 0:
        key.Number = n.Address;
        return key;
    case 16:
        key.Number = n.RSSI;
        return key;
    case 17:
        key.Number = n.SupplyVoltage;
        return key;
    default:
        break;
    }
    if (cell.Image >= 0 && cell.Text.isEmpty()) {
        key.Number = cell.Image;
        return key;
    }
    // Hexadecimal cells compare by their value; versions and temperatures by their leading number.
    const bool hex = column == 11 || column == 12 || (column == 8 && n.FRCValueType <= 2);
    // Stays false when the text has no number in front, as with "-", and then decides HasNumber
    // below. "00FF" in a hexadecimal column gives 255, and "-10°C" gives -10.
    bool ok = false;
    if (hex) {
        key.Number = double(cell.Text.toUInt(&ok, 16));
    } else {
        static const QRegularExpression leading(QStringLiteral("^-?\\d+(\\.\\d+)?"));
        const QRegularExpressionMatch m = leading.match(cell.Text.trimmed());
        if (m.hasMatch())
            key.Number = m.captured(0).toDouble(&ok);
    }
    key.HasNumber = ok;
    return key;
}

// -1, 0, 1 as a sorts before, with or after b.
int CompareKeys(const TSortKey& a, const TSortKey& b) {
    if (a.HasNumber != b.HasNumber)
        return a.HasNumber ? 1 : -1;
    if (a.HasNumber)
        return a.Number < b.Number ? -1 : a.Number > b.Number ? 1 : 0;
    // QString::compare promises only the sign of its result, so it is clamped to the three values
    // this function returns.
    return std::clamp(QString::compare(a.Text, b.Text, Qt::CaseInsensitive), -1, 1);
}

} // namespace

void TNetworkTableModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= NetworkTableColumns)
        return;
    // Closed before the layout change starts, because removing a row sends its own signals; the
    // row numbers taken below then contain no detail row.
    CloseDetail();
    emit layoutAboutToBeChanged();
    // The selection and the current cell stay on their nodes.
    const QModelIndexList before = persistentIndexList();
    // The addresses are noted before FRows is reordered, since afterwards the old row numbers lead
    // to other nodes. Header cells get -1 and stay where they are.
    QList<int> beforeAddress;
    for (const QModelIndex& i : before)
        beforeAddress << RowAddress(i.row());
    // Each key is built once per node, not at each comparison, because it needs a complete cell.
    QHash<uint8_t, TSortKey> keys;
    for (uint8_t a : FRows)
        keys.insert(a, SortKey(MeshKRO.Nodes.value(a), column, Context));
    // Equal keys keep their earlier order: sorting by address and then by zone leaves the
    // addresses in order within each zone.
    std::stable_sort(FRows.begin(), FRows.end(), [&](uint8_t a, uint8_t b) {
        const int cmp = CompareKeys(keys[a], keys[b]);
        // Descending order tests for greater instead of negating the ascending test. Equal keys
        // thus give false both ways, as the sort requires.
        return order == Qt::AscendingOrder ? cmp < 0 : cmp > 0;
    });
    for (int k = 0; k < before.size(); ++k)
        if (beforeAddress[k] >= 0)
            changePersistentIndex(before[k], index(AddressRow(beforeAddress[k]), before[k].column()));
    emit layoutChanged();
}

void TNetworkTableModel::Refill() {
    beginResetModel();
    Context = CurrentNetworkTableContext();
    FDetailAddress = -1;
    FRows = MeshKRO.Nodes.keys();
    endResetModel();
    // Sorted after the reset has ended, because sort announces its own layout change. Without a
    // project the rows stay in the order of the map's keys.
    if (const TProject* p = CurrentProject)
        sort(p->ORVNETMap.SortIndexColumn,
             p->ORVNETMap.SortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void TNetworkTableModel::Clear() {
    beginResetModel();
    FRows.clear();
    FDetailAddress = -1;
    // The reset covers the loss of the detail row, so it is closed here without separate row
    // signals. The rest of the context stays for the next fill.
    Context.OpenDetailAddress = -1;
    endResetModel();
}

TExportTable TNetworkTableModel::ExportTable() const {
    TExportTable t;
    QStringList groups, captions;
    for (int c = 0; c < NetworkTableColumns; ++c) {
        // The count of 2 selects the long captions. The export takes every column, whether or not
        // it is shown in the grid.
        groups << NetworkTableGroup(c, 2);
        captions << NetworkTableCaption(c);
    }
    t.Cells << groups << captions;
    // Rows follow the current sort order, and an open detail row is left out because FRows holds
    // only nodes.
    for (uint8_t a : FRows) {
        const TMeshNode n = MeshKRO.Nodes.value(a);
        QStringList row;
        for (int c = 0; c < NetworkTableColumns; ++c) {
            const TNetworkTableCell cell = NetworkTableCell(n, c, Context);
            // The grid's own cell contents: bars hold their raw values, pictures their indexes and
            // the prebond lists one line each; the export converts them.
            QString text = cell.Text;
            // The order of these tests matters: the address column has an image too and is
            // excluded so that its number is exported, and a bar still reading "?" keeps that text
            // instead of a raw 0.
            if (cell.HasCheck)
                text = cell.Checked ? QStringLiteral("1") : QStringLiteral("0");
            else if (cell.Image >= 0 && c != 0)
                text = QString::number(cell.Image);
            else if (cell.Bar && text != QLatin1String("?"))
                text = QString::number(c == 16 ? n.RSSI : n.SupplyVoltage);
            else if (c == 18 || c == 19)
                text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
            // Trimming also removes the two spaces that the address cell carries after its number.
            row << text.trimmed();
        }
        t.Cells << row;
    }
    // Each merge gives the row, the first column and the number of columns, so the group from 0 to
    // 6 becomes 0, 0, 7 in the top row.
    for (const auto& g : kGroups)
        t.Merges.append({0, g.first, g.second - g.first + 1});
    return t;
}
