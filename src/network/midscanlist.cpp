#include "network/midscanlist.h"

#include "state/rakt.h"

namespace {

// A count cell is one of these two prefixes (46 characters each) followed by a decimal number.
const QString kCountPrefix = QStringLiteral("<html><P align=\"center\"><FONT color=\"#000000\">");
const QString kGreyCountPrefix = QStringLiteral("<html><P align=\"center\"><FONT color=\"#999999\">");
const QString kConnectedMID = QStringLiteral("<FONT color=\"#CC0099\">");

} // namespace

TMIDScanList::TMIDScanList(QObject* parent) : QAbstractTableModel(parent) {}

int TMIDScanList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(FRows.size());
}

int TMIDScanList::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant TMIDScanList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= FRows.size() || role != Qt::DisplayRole)
        return {};
    const TMIDScanRow& r = FRows[index.row()];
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

void TMIDScanList::Append(const TMIDScanRow& row) {
    beginInsertRows(QModelIndex(), int(FRows.size()), int(FRows.size()));
    FRows.append(row);
    endInsertRows();
}

void TMIDScanList::SetRow(int index, const TMIDScanRow& row) {
    if (index < 0 || index >= FRows.size())
        return;
    FRows[index] = row;
    emit dataChanged(this->index(index, 0), this->index(index, 2));
}

void TMIDScanList::Clear() {
    beginResetModel();
    FRows.clear();
    TopRow = -1;
    endResetModel();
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
    for (int i = 0; i < list.Count(); ++i) {
        TMIDScanRow row = list.Row(i);
        if (row.MID.right(8) != mid)
            continue;
        if (connected) {
            row.MID = QStringLiteral("<html><P align=\"center\">") + kConnectedMID + mid;
        } else {
            // A cell that does not hold a number counts from 0 rather than stopping the scan.
            const int n = row.Count.mid(kCountPrefix.size()).toInt();
            row.Count = (row.Tag != 0 ? kGreyCountPrefix : kCountPrefix) + QString::number(n + 1);
        }
        list.SetRow(i, row);
        return;
    }
    TMIDScanRow row;
    row.Caption = QStringLiteral("<html><FONT color=\"#293955\"><B><P align=\"right\">") +
                  QString::asprintf("%4d", list.Count() + 1) + QStringLiteral(" </B></FONT>");
    row.Count = kCountPrefix + QString::number(CountMIDInLog(log, mid));
    row.MID = QStringLiteral("<html><P align=\"center\">") + (connected ? kConnectedMID : QString()) + mid;
    list.Append(row);
    list.TopRow = list.Count() - 1;
}

void MarkConnectedMID(TMIDScanList& list, std::vector<TLogKSMData>& log) {
    if (log.empty())
        return;
    log.back().Connect = true;
    AddScannedMID(list, log, log.back().ModuleInfo.ID, true);
}
