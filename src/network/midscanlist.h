#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

#include <vector>

struct TLogKSMData;

// One module of the service mode's MID list, as the HTML texts its cells show.
struct TMIDScanRow {
    QString Caption; // the row number
    QString Count;   // the number of sightings, behind one of the two count prefixes
    QString MID;     // its last 8 characters are the module's MID
    int Tag = 0;     // non-zero: the count is shown grey (its sightings were cleared)
};

// The service mode's list of the distinct modules a MID scan heard (the main window's MID list):
// row number, sightings, MID. The texts are HTML; the view renders them.
class TMIDScanList : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TMIDScanList(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    int Count() const { return int(FRows.size()); }
    const TMIDScanRow& Row(int index) const { return FRows[index]; }
    void Append(const TMIDScanRow& row);
    void SetRow(int index, const TMIDScanRow& row);
    void Clear();

    // The row the view scrolls to its top after a module was added (-1: none yet).
    int TopRow = -1;

private:
    QList<TMIDScanRow> FRows;
};

// The number of service-mode log records whose module MID equals mid.
int CountMIDInLog(const std::vector<TLogKSMData>& log, const QString& mid);

// Adds a heard module to the list or counts it once more; connected marks the module the session
// connected to (its count stays). The new row becomes the list's top row.
void AddScannedMID(TMIDScanList& list, const std::vector<TLogKSMData>& log, const QString& mid,
                   bool connected);

// The last log record is the module the session connected to: it is marked and highlighted.
void MarkConnectedMID(TMIDScanList& list, std::vector<TLogKSMData>& log);
