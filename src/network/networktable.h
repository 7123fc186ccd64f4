#pragma once

#include "network/meshkro.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

struct TExportTable;

// The network table: one row per node under two heading rows (row 0 the column groups, row 1 the
// captions), 20 columns from the address to the prebonded user data.

constexpr int NetworkTableColumns = 20;
constexpr int NetworkTableHeaderRows = 2;

// What the table needs of the project.
struct TNetworkTableContext {
    bool SelectFRC = false;
    uint16_t ProjectKROVersion = 0; // bit 7 (demo) is ignored
    uint8_t KROValueSetting = 0;    // what the value column holds: 0 RSSI, 1 supply voltage, ...
    int OpenDetailAddress = -1;     // the node whose detail row is open
};
// The context of the current project.
TNetworkTableContext CurrentNetworkTableContext();

// One node cell as the table shows it.
struct TNetworkTableCell {
    QString Text;
    uint8_t State = vsLast; // 2 black, 1 grey
    bool Marked = false;    // a fault the hint explains
    int Image = -1;         // picture index, -1 none
    bool HasCheck = false;
    bool Checked = false;
    bool Bar = false; // a bar of BarValue out of BarMaximum
    int BarValue = 0;
    int BarMaximum = 0;
    bool InRange = true;
};

TNetworkTableCell NetworkTableCell(const TMeshNode& node, int column, const TNetworkTableContext& context);
// The hint of a node cell ("" for none).
QString NetworkTableCellHint(const TMeshNode& node, int column, const TNetworkTableContext& context);
// The caption of a column in heading row 1, and the group text of row 0 (the first and the prebond
// group take their short forms when fewer than two of their columns are shown).
QString NetworkTableCaption(int column);
QString NetworkTableGroup(int column, int visibleInGroup);
// The columns a group text is merged over: first and last column of the column's group.
std::pair<int, int> NetworkTableGroupSpan(int column);
// The hint of the value column's heading.
QString NetworkTableValueHint(uint8_t kroValueSetting);

// The table's rows over MeshKRO's nodes. Refill takes the nodes in address order and sorts them by
// the project's column; the view reads everything else through data().
class TNetworkTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Roles beyond Qt's: the cell's data state, fault mark, picture index and bar.
    enum Roles {
        StateRole = Qt::UserRole + 1,
        MarkedRole,
        ImageRole,
        BarValueRole,
        BarMaximumRole,
        InRangeRole
    };

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    void sort(int column, Qt::SortOrder order) override;

    // Takes the model's nodes again (FillTableView).
    void Refill();
    // Empties the table to its heading rows.
    void Clear();
    // The node address of a table row; -1 for the heading rows.
    int RowAddress(int row) const;
    int AddressRow(int address) const;
    // The heading check box of the FRC column: every node but the coordinator selected.
    bool AllSelected() const;
    // Ticks or unticks the FRC check of node rows (the coordinator is left out) and updates the
    // selection list.
    void SetFRCChecked(const QList<int>& rows, bool checked);
    // The cells of all 20 columns as the exports write them.
    TExportTable ExportTable() const;
    // The shown columns decide the group texts.
    void SetColumnShown(int column, bool shown);
    // The detail row under a node (at most one): an empty row the view places the node's
    // information into. Opening it closes an open one; a refill, a clear and a sort close it.
    bool OpenDetail(int address);
    void CloseDetail();
    int DetailAddress() const { return FDetailAddress; }
    int DetailRow() const;
    TNetworkTableContext Context;

signals:
    // The FRC selection changed through the table.
    void SelectionChanged();

private:
    // The position of a row in FRows; -1 for the heading rows and the detail row.
    int NodeIndex(int row) const;

    QList<uint8_t> FRows; // node addresses in table order
    int FDetailAddress = -1;
    bool FShown[NetworkTableColumns] = {true, true, true, true, true, true, true, true, true, true,
                                        true, true, true, true, true, true, true, true, true, true};
};
