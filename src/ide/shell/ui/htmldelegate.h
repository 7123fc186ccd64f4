#pragma once

#include <QStyledItemDelegate>

// Draws an item's display text as an HTML fragment (the log lines carry <B> and <FONT> markup).
class THtmlItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
