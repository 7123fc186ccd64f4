/*
 * Paints and measures the device tree's cells, with IsHtmlCell choosing the path in both jobs. An
 * HTML cell goes through a QTextDocument that gets each picture registered under the number its
 * src attribute names, and a plain cell keeps the usual item drawing. The image pattern in paint
 * and in DeviceCellTextWidth must accept the same tags, or the measured width no longer matches
 * what is drawn.
 */
#include "tools/devicemanager/ui/devicetreedelegate.h"

#include "common/ui/htmldelegate.h"
#include "tools/devicemanager/ui/deviceimages.h"

#include <QFontMetrics>
#include <QRegularExpression>
#include <QTextDocument>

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
    // The rows' <img src="N"> tags show picture N of the menu images.
    PaintHtmlItem(painter, opt, opt.text, [html = opt.text](QTextDocument& doc) {
        static const QRegularExpression image(QStringLiteral("<img src=\"([0-9]+)\">"));
        for (auto it = image.globalMatch(html); it.hasNext();) {
            const QString number = it.next().captured(1);
            doc.addResource(QTextDocument::ImageResource, QUrl(number),
                            DeviceMenuImage(number.toInt()).toImage());
        }
    });
}

QSize TDeviceTreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The base class measures the raw markup, so its height is replaced by one fixed value for all
    // rows.
    size.setHeight(20);
    return size;
}

int DeviceCellTextWidth(const QString& text, const QFont& font) {
    if (!IsHtmlCell(text))
        return QFontMetrics(font).horizontalAdvance(text);
    // The width the markup shows, not the width of the markup's characters.
    QTextDocument doc;
    doc.setDefaultFont(font);
    doc.setDocumentMargin(0);
    static const QRegularExpression image(QStringLiteral("<img src=\"([0-9]+)\">"));
    for (auto it = image.globalMatch(text); it.hasNext();) {
        const QString number = it.next().captured(1);
        doc.addResource(QTextDocument::ImageResource, QUrl(number),
                        DeviceMenuImage(number.toInt()).toImage());
    }
    doc.setHtml(text);
    // Adding 0.5 before the cut rounds to the nearest pixel: 41.6 gives 42, 41.3 gives 41.
    return int(doc.idealWidth() + 0.5);
}
