#pragma once

#include <QTableView>

class QMenu;
class TNetworkTableModel;

// The network table's grid: the group row merged over its shown columns, the caption row that sorts
// by a click, bars, pictures and marked cells drawn by its delegate, and the column menu.
class TNetworkTableView : public QTableView {
    Q_OBJECT
public:
    explicit TNetworkTableView(TNetworkTableModel& model, QWidget* parent = nullptr);

    // Merges the group row over the shown columns and keeps the heading rows on top.
    void ApplyHeader();
    // Shows the columns the project's settings show.
    void ApplyColumnSettings();
    // Column menu commands: a column (0 to 19) shown or hidden, all shown, only the address.
    void SetColumnShown(int column, bool shown);
    void SelectAllColumns();
    void UnselectAllColumns();
    QMenu* TableViewPopupMenu = nullptr;

signals:
    void NodeDoubleClicked(int address);
    // A right click on a node row: the node menu for its address.
    void NodeMenuRequested(int address, QPoint globalPos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    TNetworkTableModel& FModel;
};
