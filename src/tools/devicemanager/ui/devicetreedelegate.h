#pragma once

#include <QStyledItemDelegate>

// Draws the device tree's cells: a text starting with "<html>" as an HTML fragment whose
// <img src="N"> tags show picture N of the menu images; any other text as plain text.
class TDeviceTreeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// True when a cell text is HTML.
bool IsHtmlCell(const QString& text);
// The width a cell text shows in the font: an HTML fragment's as drawn, with its pictures.
int DeviceCellTextWidth(const QString& text, const QFont& font);
