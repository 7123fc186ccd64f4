#include "tools/devicemanager/ui/devicetreedelegate.h"

#include "tools/devicemanager/ui/deviceimages.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QTextDocument>

namespace {

void Prepare(QTextDocument& doc, const QStyleOptionViewItem& option, const QString& html) {
    doc.setDocumentMargin(1);
    doc.setDefaultFont(option.font);
    static const QRegularExpression image(QStringLiteral("<img src=\"([0-9]+)\">"));
    for (auto it = image.globalMatch(html); it.hasNext();) {
        const QString number = it.next().captured(1);
        doc.addResource(QTextDocument::ImageResource, QUrl(number), DeviceMenuImage(number.toInt()).toImage());
    }
    doc.setHtml(html);
}

} // namespace

bool IsHtmlCell(const QString& text) {
    return text.startsWith(QLatin1String("<html>"), Qt::CaseInsensitive);
}

void TDeviceTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (!IsHtmlCell(opt.text)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QString html = opt.text;
    opt.text.clear();
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    QTextDocument doc;
    Prepare(doc, opt, html);
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    painter->save();
    const int top = textRect.top() + qMax(0, (textRect.height() - int(doc.size().height())) / 2);
    painter->translate(textRect.left(), top);
    painter->setClipRect(QRect(0, 0, textRect.width(), textRect.height()));
    QAbstractTextDocumentLayout::PaintContext ctx;
    if (opt.state & QStyle::State_Selected)
        ctx.palette.setColor(QPalette::Text, opt.palette.color(QPalette::Active, QPalette::HighlightedText));
    doc.documentLayout()->draw(painter, ctx);
    painter->restore();
}

QSize TDeviceTreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(20);
    return size;
}
