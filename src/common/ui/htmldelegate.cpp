#include "common/ui/htmldelegate.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace {

void Prepare(QTextDocument& doc, const QStyleOptionViewItem& option, const QString& html,
             const std::function<void(QTextDocument&)>& resources = {}) {
    doc.setDocumentMargin(1);
    doc.setDefaultFont(option.font);
    if (resources)
        resources(doc);
    doc.setHtml(html);
}

} // namespace

void PaintHtmlItem(QPainter* painter, QStyleOptionViewItem opt, const QString& html,
                   const std::function<void(QTextDocument&)>& resources) {
    opt.text.clear();
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    QTextDocument doc;
    Prepare(doc, opt, html, resources);
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    painter->save();
    const int top = textRect.top() + qMax(0, (textRect.height() - int(doc.size().height())) / 2);
    painter->translate(textRect.left(), top);
    painter->setClipRect(QRect(0, 0, textRect.width(), textRect.height()));
    QAbstractTextDocumentLayout::PaintContext ctx;
    if (opt.state & QStyle::State_Selected) {
        // On the highlight every part of the line takes the highlight's text colour: the line's own
        // colours are made for a white ground and can hardly be read on it.
        const QColor text = opt.palette.color(QPalette::Active, QPalette::HighlightedText);
        ctx.palette.setColor(QPalette::Text, text);
        QTextCursor all(&doc);
        all.select(QTextCursor::Document);
        QTextCharFormat colour;
        colour.setForeground(text);
        all.mergeCharFormat(colour);
    }
    doc.documentLayout()->draw(painter, ctx);
    painter->restore();
}

void THtmlItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    PaintHtmlItem(painter, opt, opt.text);
}

QSize THtmlItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // One line high; the width of the whole line so the list can scroll sideways.
    QTextDocument doc;
    Prepare(doc, opt, opt.text);
    return QSize(int(doc.idealWidth()) + 4, opt.fontMetrics.height() + 4);
}
