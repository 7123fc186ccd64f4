#pragma once

#include "network/nodeinfotree.h"

#include <QTreeWidget>

// The node information tree of the network table's detail row: caption and value columns, rich
// text where a value starts with "<html>" (its <img src="n"> pictures from the program's image
// list). The expanded branches and the selected row go into the open project.
class TNodeInfoTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TNodeInfoTreeView(QWidget* parent = nullptr);

    // Shows the tree in place of the previous one, with the project's selected row.
    void ShowTree(const TNodeInfoTree& tree);
    // The pre-order position of an item among all items, expanded or not.
    int AbsoluteIndex(const QTreeWidgetItem* item) const;
    QTreeWidgetItem* ItemAt(int absoluteIndex) const;

private:
    void BranchToggled(QTreeWidgetItem* item, bool expanded);
    bool FFilling = false;
};
