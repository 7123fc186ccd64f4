#include "tools/gwtool/ui/gwcontrols.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTextDocument>

namespace {
QString Html(const QModelIndex& index) {
    QString s = index.data(Qt::DisplayRole).toString();
    if (s.startsWith(QLatin1String("<html>")))
        s = s.mid(6);
    // The list markup's indent tag has no meaning here.
    s.replace(QLatin1String("<IND x=\"3\">"), QString());
    return s;
}
} // namespace

void TGWHtmlDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString html = Html(index);
    opt.text.clear();
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    QTextDocument doc;
    doc.setDefaultFont(opt.font);
    doc.setDocumentMargin(1);
    doc.setHtml(html);
    const QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    painter->save();
    painter->translate(r.topLeft());
    painter->setClipRect(r.translated(-r.topLeft()));
    QAbstractTextDocumentLayout::PaintContext ctx;
    if (opt.state & QStyle::State_Selected)
        ctx.palette.setColor(QPalette::Text, opt.palette.color(QPalette::HighlightedText));
    doc.documentLayout()->draw(painter, ctx);
    painter->restore();
}

QSize TGWHtmlDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    s.setHeight(std::max(s.height(), option.fontMetrics.height() + 4));
    return s;
}

TGWHeadingLabel::TGWHeadingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, QColor(0x42, 0x5C, 0x88));
    setPalette(p);
    setIndent(6);
}

void TGWHeadingLabel::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xD5, 0xDC, 0xE8));
    QLinearGradient line(width(), 0, 0, 0);
    line.setColorAt(0, QColor(0xD5, 0xDC, 0xE8));
    line.setColorAt(1, QColor(0x29, 0x39, 0x55));
    painter.fillRect(QRect(0, height() - 2, width(), 2), line);
    painter.end();
    QLabel::paintEvent(event);
}

TGWComboBox::TGWComboBox() {
    Look(false);
}

void TGWComboBox::Look(bool open) {
    setStyleSheet(open ? QString() : QStringLiteral("QComboBox { background: #F2F4F8; color: #202020; }"));
}

void TGWComboBox::showPopup() {
    Look(true);
    QComboBox::showPopup();
}

void TGWComboBox::hidePopup() {
    QComboBox::hidePopup();
    Look(false);
}

void TGWComboBox::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    if (!text.isEmpty() && text[0].isPrint()) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

TGWSpinEdit::TGWSpinEdit() {
    setSingleStep(1);
}

void TGWSpinEdit::stepBy(int steps) {
    QSpinBox::stepBy(steps);
    if (steps < 0)
        emit DownClicked();
}

void TGWSpinEdit::focusOutEvent(QFocusEvent* event) {
    QSpinBox::focusOutEvent(event);
    emit Left();
}

QPixmap TGWSignalIcon(int level) {
    QPixmap p(20, 20);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int bar = 0; bar < 4; ++bar) {
        const int h = 4 + bar * 4;
        painter.fillRect(QRect(2 + bar * 4, 18 - h, 3, h),
                         bar < level ? QColor(0x22, 0x8B, 0x22) : QColor(0xC0, 0xC0, 0xC0));
    }
    return p;
}
