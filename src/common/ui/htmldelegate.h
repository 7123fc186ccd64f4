#pragma once

#include <QStyledItemDelegate>

#include <functional>

class QTextDocument;

// Paints an item's background and selection, then `html` in its text rectangle, centred in its
// height (opt prepared by initStyleOption). resources, when given, adds the pictures the fragment's
// <img> tags name to the document before the fragment is set.
void PaintHtmlItem(QPainter* painter, QStyleOptionViewItem opt, const QString& html,
                   const std::function<void(QTextDocument&)>& resources = {});

// Draws an item's display text as an HTML fragment (the log lines carry <B> and <FONT> markup).
class THtmlItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A line the view cuts at its right edge shows whole as its hint, unless the item has a hint
    // of its own.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};
