#pragma once

#include <QStyledItemDelegate>

#include <vector>

class QTreeWidget;
class TPacketInspector;
struct TInspectorRow;

// Draws the packet inspector's cells: a cell's text over all the columns it spans (each column
// paints its own slice of it), markup rows as HTML, grid rows in a fixed-pitch font, fixed row
// heights and the rows' and cells' own backgrounds.
class TInspectorDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// Makes the tree show the inspector's rows: its columns, delegate, and the measure the inspector
// widens its name columns by (the tree's own font).
void SetUpInspectorTree(QTreeWidget& tree, TPacketInspector& inspector);

// Fills the tree with the rows (roots expanded as the rows say, without telling the expand
// handlers) and sizes the columns so that every cell shows its text whole; selects the inspector's
// remembered row where the rows have it.
void FillInspectorTree(QTreeWidget& tree, const TPacketInspector& inspector);
