#pragma once

#include <QTableView>

#include <functional>

class QMenu;
class TNetworkTableModel;
class TNodeInfoTreeView;

// The network table's grid: the group row merged over its shown columns, the caption row that sorts
// by a click, bars, pictures and marked cells drawn by its delegate, and the column menu.
class TNetworkTableView : public QTableView {
    Q_OBJECT
public:
    explicit TNetworkTableView(TNetworkTableModel& model, QWidget* parent = nullptr);

    // Merges the group row over the shown columns, keeps the heading rows on top and widens each
    // column to its caption. Measuring the captions takes milliseconds: a table not on screen (its
    // page behind another tab, its window not open) is measured when it is next shown.
    void ApplyHeader();
    // Shows the columns the project's settings show.
    void ApplyColumnSettings();
    // Column menu commands: a column (0 to 19) shown or hidden, all shown, only the address.
    void SetColumnShown(int column, bool shown);
    void SelectAllColumns();
    void UnselectAllColumns();
    QMenu* TableViewPopupMenu = nullptr;

    // The detail row under a node whose peripherals were read: its information tree spans the
    // columns from the MID on. Opening it closes an open one; false when the node has no
    // information to show.
    bool OpenNodeInfoRow(int address);
    // Closes an open detail row (its tree is kept for the next one) and hides the tree.
    void CollapseNodeInfoRow();
    bool NodeInfoRowOpen() const;
    // Fills the tree for a node.
    void ShowNodeInfoTree(int address);
    TNodeInfoTreeView* TreeTableView = nullptr;
    // Whether the device connection allows network work (the right-click menus); none: always.
    std::function<bool()> MenuAllowed;

signals:
    void NodeDoubleClicked(int address);
    // A right click on a node row: the node menu for its address.
    void NodeMenuRequested(int address, QPoint globalPos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void showEvent(QShowEvent* event) override;

private:
    // Takes the tree out of the detail row before the view drops the row's widget.
    void DetachTree();
    // The columns the tree spans in the detail row.
    std::pair<int, int> DetailColumns() const;
    void ApplyDetailSpan();
    // The header as ApplyHeader makes it, now, shown or not.
    void MeasureHeader();

    TNetworkTableModel& FModel;
    std::pair<int, int> FDetailSpan{-1, -1};
    bool FHeaderPending = false;
};
