#pragma once

#include <QStyledItemDelegate>

// Paints an item's background and selection, then `html` in its text rectangle (opt prepared by
// initStyleOption).
void PaintHtmlItem(QPainter* painter, QStyleOptionViewItem opt, const QString& html);

// Draws an item's display text as an HTML fragment (the log lines carry <B> and <FONT> markup).
class THtmlItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
