#pragma once

#include <QAbstractTableModel>
#include <QTimer>
#include <QWidget>

#include <functional>

class QAbstractItemView;
class QMenu;
class QTableView;
class QToolButton;
class TMIDScanList;

// The MID scan log as a view of the project's service-mode log: its rows are the log's records and
// their texts are made when the view asks for them.
class TMIDScanLogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Follows the log: records appended since the last call become rows; an emptied log empties
    // the view.
    void Sync();

private:
    int FRows = 0;
};

// The "KSM Scanner" panel of the service-mode page: the log of every announcement a MID scan heard
// (group " Log ") and the list of the distinct MIDs with their counts (group " MID List "). The
// selections of the two views follow each other; the list's counts are cleared and restored here.
class TKSMScanPanel : public QWidget {
    Q_OBJECT
public:
    TKSMScanPanel(TMIDScanList& list, QWidget* parent = nullptr);

    QToolButton* Caption = nullptr;
    QWidget* Body = nullptr;
    QTableView* MIDScanLog = nullptr;
    QTableView* MIDScanTree = nullptr;
    QToolButton* ToolButtonClearLogMID = nullptr;
    QToolButton* ToolButtonClearMIDlist = nullptr;
    QMenu* MIDPopupMenu = nullptr;
    TMIDScanLogModel* LogModel = nullptr;
    // The list row last selected, -1 when none.
    int FMIDListIndex = -1;

    bool Expanded() const;
    void SetExpanded(bool expanded);

    // A record was appended to the log (and counted in the list); the log view follows shortly.
    void LogRowAdded();
    // The log view takes the records appended and scrolls to the last one.
    void FollowLog();
    // Clear Table of the log: the log with its time base is emptied and every count shows 0.
    void ToolButtonClearLogMIDClick();
    // Clear Table of the list.
    void ToolButtonClearMIDlistClick();
    // Clear Count / Restore Count of the selected rows (only with the focus on the list), and of
    // every row.
    void ActionPopupClearCountExecute();
    void ActionPopupRestoreCountExecute();
    void ClearCountAll();
    void RestoreCountAll();
    // The selected MIDs in list order.
    QStringList SelectedMIDs() const;
    // The list row of a MID selected, as the user selects it.
    void SelectListRow(int row);
    // The header menu of the list: both commands exactly when the list has rows.
    void MIDPopupMenuPopup();

    // The main window's log menu for a view, at a position of its viewport.
    std::function<void(QAbstractItemView* view, const QPoint& pos)> OnLogPopup;

    // The hint of a header section of the log or the list ("Lines: " and the rows), empty when the
    // section has none.
    QString HeaderHint(const QTableView* view, int section) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MIDScanLogAfterSelectionChange();
    void MIDScanTreeAfterSelectionChange();
    QList<int> SelectedListRows() const;
    void ContextPopup(QAbstractItemView* view, const QPoint& pos);
    TMIDScanList& FList;
    bool FSyncing = false;
    QTimer FLogFollow;
};
