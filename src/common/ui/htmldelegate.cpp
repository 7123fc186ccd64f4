#include "common/ui/htmldelegate.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>

namespace {

constexpr qreal kHtmlLineMargin = 1; // the document's margin around the line

// A fragment with no markup, no entity and no run of spaces reads as the same plain line in a
// document: laid out as one line directly, it spares building and parsing a document per row.
bool IsPlainHtmlLine(const QString& html) {
    if (html.startsWith(QLatin1Char(' ')) || html.endsWith(QLatin1Char(' ')))
        return false;
    QChar previous;
    for (const QChar c : html) {
        if (c == QLatin1Char('<') || c == QLatin1Char('&') || c < QLatin1Char(' ') ||
            (c == QLatin1Char(' ') && previous == QLatin1Char(' ')))
            return false;
        previous = c;
    }
    return true;
}

// The plain line laid out as the document lays out its one block.
struct TPlainHtmlLine {
    TPlainHtmlLine(const QString& text, const QFont& font) : Layout(text, font) {
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        Layout.setTextOption(option);
        Layout.beginLayout();
        Line = Layout.createLine();
        Line.setLeadingIncluded(true);
        Layout.endLayout();
        Line.setPosition(QPointF(kHtmlLineMargin, kHtmlLineMargin));
    }
    qreal Height() const { return Line.height() + 2 * kHtmlLineMargin; }
    qreal Width() const { return Line.naturalTextWidth() + 2 * kHtmlLineMargin; }

    QTextLayout Layout;
    QTextLine Line;
};

void Prepare(QTextDocument& doc, const QStyleOptionViewItem& option, const QString& html,
             const std::function<void(QTextDocument&)>& resources = {}) {
    doc.setDocumentMargin(kHtmlLineMargin);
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

    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    if (!resources && IsPlainHtmlLine(html)) {
        const TPlainHtmlLine line(html, opt.font);
        const int top = textRect.top() + qMax(0, (textRect.height() - int(line.Height())) / 2);
        painter->save();
        painter->translate(textRect.left(), top);
        painter->setClipRect(QRect(0, 0, textRect.width(), textRect.height()));
        // The document's colour: its own palette's text, the highlight's text on the highlight.
        painter->setPen((opt.state & QStyle::State_Selected)
                            ? opt.palette.color(QPalette::Active, QPalette::HighlightedText)
                            : QPalette().color(QPalette::Text));
        line.Line.draw(painter, QPointF());
        painter->restore();
        return;
    }
    QTextDocument doc;
    Prepare(doc, opt, html, resources);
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
    if (IsPlainHtmlLine(opt.text))
        return QSize(int(TPlainHtmlLine(opt.text, opt.font).Width()) + 4, opt.fontMetrics.height() + 4);
    QTextDocument doc;
    Prepare(doc, opt, opt.text);
    return QSize(int(doc.idealWidth()) + 4, opt.fontMetrics.height() + 4);
}

bool THtmlItemDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event && view && event->type() == QEvent::ToolTip && index.isValid() &&
        !index.data(Qt::ToolTipRole).isValid()) {
        const QString text = index.data(Qt::DisplayRole).toString();
        const int room = view->viewport()->width() - option.rect.left();
        if (!text.isEmpty() && sizeHint(option, index).width() > room) {
            QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
