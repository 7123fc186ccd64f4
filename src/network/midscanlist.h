#pragma once

#include <QAbstractTableModel>
#include <QHash>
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

// The sightings of each MID in the service-mode log, kept up to date as the log grows: the log is
// only ever appended to or emptied, so the rows past the last count are the new ones and a shorter
// log means it was emptied (or replaced) and is counted again.
class TMIDLogCounts {
public:
    int Count(const std::vector<TLogKSMData>& log, const QString& mid);
    void Reset();

private:
    void Sync(const std::vector<TLogKSMData>& log);
    const std::vector<TLogKSMData>* FLog = nullptr;
    size_t FCounted = 0;
    QHash<QString, int> FCounts;
};

// The service mode's list of the distinct modules a MID scan heard (the main window's MID list):
// row number, sightings, MID. The rows are kept as values and found by MID through an index; the
// HTML texts the view shows are made when it asks for them.
class TMIDScanList : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TMIDScanList(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    int Count() const { return int(FItems.size()); }
    // The cells of a row as the view shows them.
    TMIDScanRow Row(int index) const;
    // The module's MID of a row (8 characters, "unknown " for announcements without module data).
    QString MID(int index) const { return FItems[index].MID; }
    int Sightings(int index) const { return FItems[index].Count; }
    int Tag(int index) const { return FItems[index].Tag; }
    // The row of a MID, -1 when the list has none.
    int IndexOf(const QString& mid) const { return FIndex.value(mid, -1); }

    // A heard module: a new row (counted from the log) or one more sighting; connected marks the
    // module the session connected to and leaves its count.
    void Add(const QString& mid, bool connected, int logCount);
    // Clear Count: the count shows "0", grey while the log holds rows; later sightings stay grey.
    void ClearCounts(const QList<int>& rows, bool logHasRows);
    // Restore Count: the count becomes the number of the MID's log rows, black again.
    void RestoreCounts(const QList<int>& rows, TMIDLogCounts& counts, const std::vector<TLogKSMData>& log);
    // The log was emptied: every count shows a black "0".
    void LogCleared();
    void Clear();
    // Every row, for the Save as of the list.
    QList<int> AllRows() const;

    // The row the view scrolls to its top after a module was added (-1: none yet).
    int TopRow = -1;
    // The sightings of each MID in the project's service-mode log.
    TMIDLogCounts LogCounts;

private:
    struct TItem {
        QString MID;
        int Count = 0;
        bool Grey = false; // the count is shown grey
        int Tag = 0;       // 1 after Clear Count: later sightings are shown grey
        bool Connected = false;
    };
    void Changed(int row, int column);
    QList<TItem> FItems;
    QHash<QString, int> FIndex;
};

// The number of service-mode log records whose module MID equals mid.
int CountMIDInLog(const std::vector<TLogKSMData>& log, const QString& mid);

// Adds a heard module to the list or counts it once more; connected marks the module the session
// connected to (its count stays). The new row becomes the list's top row.
void AddScannedMID(TMIDScanList& list, const std::vector<TLogKSMData>& log, const QString& mid,
                   bool connected);

// The last log record is the module the session connected to: it is marked and highlighted.
void MarkConnectedMID(TMIDScanList& list, std::vector<TLogKSMData>& log);
