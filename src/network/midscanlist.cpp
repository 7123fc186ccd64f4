/*
 * Keeps the table of distinct modules heard in service mode and counts their sightings.
 * AddScannedMID gives a new module its starting count from the log through TMIDLogCounts; later
 * sightings add one in the row itself without reading the log. Rows are only appended or all
 * removed together, so the row numbers in the MID index never need renumbering.
 */
#include "network/midscanlist.h"

#include "state/rakt.h"

namespace {

// A count cell is one of these two prefixes (46 characters each) followed by a decimal number.
const QString kCountPrefix = QStringLiteral("<html><P align=\"center\"><FONT color=\"#000000\">");
const QString kGreyCountPrefix = QStringLiteral("<html><P align=\"center\"><FONT color=\"#999999\">");
const QString kMIDPrefix = QStringLiteral("<html><P align=\"center\">");
const QString kConnectedMID = QStringLiteral("<FONT color=\"#CC0099\">");

} // namespace

void TMIDLogCounts::Reset() {
    FLog = nullptr;
    FCounted = 0;
    FCounts.clear();
}

// Reads only the rows added since the last call: with 100 counted and 103 in the log, three are
// read, while a log of 2 rows is counted from the start. The size cannot show that a log was
// emptied and refilled past the counted length; Reset covers that case.
void TMIDLogCounts::Sync(const std::vector<TLogKSMData>& log) {
    if (FLog != &log || log.size() < FCounted)
        Reset();
    FLog = &log;
    for (; FCounted < log.size(); ++FCounted)
        ++FCounts[log[FCounted].ModuleInfo.ID];
}

int TMIDLogCounts::Count(const std::vector<TLogKSMData>& log, const QString& mid) {
    Sync(log);
    return FCounts.value(mid, 0);
}

TMIDScanList::TMIDScanList(QObject* parent) : QAbstractTableModel(parent) {}

int TMIDScanList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(FItems.size());
}

int TMIDScanList::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

// The index must be a valid row; data() checks it before calling.
TMIDScanRow TMIDScanList::Row(int index) const {
    const TItem& item = FItems[index];
    TMIDScanRow r;
    r.Caption = QStringLiteral("<html><FONT color=\"#293955\"><B><P align=\"right\">") +
                QString::asprintf("%4d", index + 1) + QStringLiteral(" </B></FONT>");
    r.Count = (item.Grey ? kGreyCountPrefix : kCountPrefix) + QString::number(item.Count);
    // The MID comes from the air: it reaches the HTML escaped.
    r.MID = kMIDPrefix + (item.Connected ? kConnectedMID : QString()) + item.MID.toHtmlEscaped();
    r.Tag = item.Tag;
    return r;
}

QVariant TMIDScanList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= FItems.size())
        return {};
    // Gives the plain MID without HTML, whatever the column.
    if (role == Qt::UserRole)
        return FItems[index.row()].MID;
    if (role != Qt::DisplayRole)
        return {};
    const TMIDScanRow r = Row(index.row());
    switch (index.column()) {
    case 0:
        return r.Caption;
    case 1:
        return r.Count;
    case 2:
        return r.MID;
    default:
        return {};
    }
}

QVariant TMIDScanList::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case 0:
        return QStringLiteral("No.");
    case 1:
        return QStringLiteral("Count");
    case 2:
        return QStringLiteral("MID");
    default:
        return {};
    }
}

void TMIDScanList::Changed(int row, int column) {
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i);
}

void TMIDScanList::Add(const QString& mid, bool connected, int logCount) {
    const int row = IndexOf(mid);
    if (row >= 0) {
        TItem& item = FItems[row];
        if (connected) {
            item.Connected = true;
            Changed(row, 2);
        } else {
            ++item.Count;
            // Tag outlives the clearing: a row cleared while the log was empty shows a black 0 and
            // turns grey with its next sighting.
            item.Grey = item.Tag != 0;
            Changed(row, 1);
        }
        return;
    }
    const int at = int(FItems.size());
    beginInsertRows(QModelIndex(), at, at);
    FItems.append(TItem{mid, logCount, false, 0, connected});
    // The row and its index entry are both in place before endInsertRows lets the views read them.
    FIndex.insert(mid, at);
    endInsertRows();
    TopRow = at;
}

void TMIDScanList::ClearCounts(const QList<int>& rows, bool logHasRows) {
    for (const int r : rows) {
        // Row numbers outside the list are skipped, here and in RestoreCounts.
        if (r < 0 || r >= FItems.size())
            continue;
        FItems[r].Count = 0;
        FItems[r].Grey = logHasRows;
        FItems[r].Tag = 1; // later sightings are counted in grey
        Changed(r, 1);
    }
}

void TMIDScanList::RestoreCounts(const QList<int>& rows, TMIDLogCounts& counts,
                                 const std::vector<TLogKSMData>& log) {
    for (const int r : rows) {
        if (r < 0 || r >= FItems.size())
            continue;
        // The first call brings the counts up to date with the log; the later ones are plain
        // lookups.
        FItems[r].Count = counts.Count(log, FItems[r].MID);
        FItems[r].Grey = false;
        FItems[r].Tag = 0;
        Changed(r, 1);
    }
}

void TMIDScanList::LogCleared() {
    LogCounts.Reset();
    // Connected is left alone, so a connected module keeps its colour.
    for (TItem& item : FItems) {
        item.Count = 0;
        item.Grey = false;
        item.Tag = 0;
    }
    // An empty list has no last row to name in the signal.
    if (!FItems.isEmpty())
        emit dataChanged(index(0, 1), index(int(FItems.size()) - 1, 1));
}

// LogCounts stays, because it describes the log and not the list: a module heard again starts with
// its full log count.
void TMIDScanList::Clear() {
    beginResetModel();
    FItems.clear();
    FIndex.clear();
    TopRow = -1;
    endResetModel();
}

QList<int> TMIDScanList::AllRows() const {
    QList<int> rows;
    for (int i = 0; i < FItems.size(); ++i)
        rows << i;
    return rows;
}

int CountMIDInLog(const std::vector<TLogKSMData>& log, const QString& mid) {
    int n = 0;
    for (const TLogKSMData& r : log)
        if (r.ModuleInfo.ID == mid)
            ++n;
    return n;
}

void AddScannedMID(TMIDScanList& list, const std::vector<TLogKSMData>& log, const QString& mid,
                   bool connected) {
    // For a MID already listed Add ignores the number, so the log is not consulted.
    list.Add(mid, connected, list.IndexOf(mid) < 0 ? list.LogCounts.Count(log, mid) : 0);
}

void MarkConnectedMID(TMIDScanList& list, std::vector<TLogKSMData>& log) {
    if (log.empty())
        return;
    // Works on the last record, so it has to run before another one is appended.
    log.back().Connect = true;
    AddScannedMID(list, log, log.back().ModuleInfo.ID, true);
}
