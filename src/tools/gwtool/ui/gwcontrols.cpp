/*
 * Gives Qt's list items, labels, combo boxes and spin boxes a look and input rules of their own,
 * and draws the tool's small icons. The input controls override Qt's handlers and call the base
 * class at a chosen point, so what is done before and after that call matters. The heading label
 * paints itself without the base class. The free functions keep no changing state: they turn their
 * arguments into rich text or a new pixmap.
 */
#include "tools/gwtool/ui/gwcontrols.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTimer>

namespace {
// Only an "<html>" in lower case at the very start is cut off, and only the indent tag with
// exactly this spelling is removed; other markup goes on to the text document.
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
    // With its text emptied the style draws just the item's background, selection and icon;
    // otherwise the raw markup would appear beneath the formatted text. The markup was fetched
    // above from the index, not from this option.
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
    // The painter's origin has just moved to the text's corner, so the clip is the same rectangle
    // moved back to 0,0. The document has no text width set, so long lines are cut here and do not
    // wrap.
    painter->setClipRect(r.translated(-r.topLeft()));
    QAbstractTextDocumentLayout::PaintContext ctx;
    // Changes only the default text colour; parts with a colour in their markup keep it on a
    // selected row.
    if (opt.state & QStyle::State_Selected)
        ctx.palette.setColor(QPalette::Text, opt.palette.color(QPalette::HighlightedText));
    doc.documentLayout()->draw(painter, ctx);
    painter->restore();
}

QSize TGWHtmlDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // Only raises the height: a font 15 pixels high gets at least 19, which leaves room for the
    // document's margin of 1 above and below.
    s.setHeight(std::max(s.height(), option.fontMetrics.height() + 4));
    return s;
}

TGWHeadingLabel::TGWHeadingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    QPalette p = palette();
    // Set without a colour group, so the active, inactive and disabled states share this colour.
    p.setColor(QPalette::WindowText, QColor(0x42, 0x5C, 0x88));
    setPalette(p);
    setIndent(6);
}

namespace {
// Shared by ShownText and paintEvent, so the text is shortened to the width it is drawn in. The 2
// pixels taken off the bottom keep it clear of the line.
QRect HeadingTextRect(const QLabel& label) {
    return label.contentsRect().adjusted(label.indent(), 0, 0, -2);
}
} // namespace

QString TGWHeadingLabel::ShownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, HeadingTextRect(*this).width());
}

void TGWHeadingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xD5, 0xDC, 0xE8));
    // Runs from right to left: position 0 at the right edge has the band's own colour, so the line
    // is dark at the left and fades out.
    QLinearGradient line(width(), 0, 0, 0);
    line.setColorAt(0, QColor(0xD5, 0xDC, 0xE8));
    line.setColorAt(1, QColor(0x29, 0x39, 0x55));
    painter.fillRect(QRect(0, height() - 2, width(), 2), line);
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(HeadingTextRect(*this), int(alignment()), ShownText());
}

TGWComboBox::TGWComboBox() {
    ComboBoxCloseUp();
}

void TGWComboBox::ComboBoxDropDown() {
    // Clears the widget's whole style sheet, so one set on the box from outside does not outlast
    // opening or closing the list.
    setStyleSheet(QString());
}

void TGWComboBox::ComboBoxCloseUp() {
    setStyleSheet(QStringLiteral("QComboBox { background: #F2F4F8; color: #202020; }"));
}

bool TGWComboBox::ComboBoxKeyPress(const QKeyEvent* event) {
    const QString text = event->text();
    // A space counts as printable and is dropped too. Arrow keys carry no text and Return carries
    // a control character, so these reach the base class.
    return !text.isEmpty() && text[0].isPrint();
}

void TGWComboBox::showPopup() {
    ComboBoxDropDown();
    QComboBox::showPopup();
}

void TGWComboBox::hidePopup() {
    QComboBox::hidePopup();
    ComboBoxCloseUp();
}

void TGWComboBox::keyPressEvent(QKeyEvent* event) {
    if (ComboBoxKeyPress(event)) {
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
    // Sent after the base class has stepped, so a listener reads the new value. One call sends one
    // signal whatever its size, also the -5 of Page Down.
    if (steps < 0)
        emit DownClicked();
}

void TGWSpinEdit::SetLimits(int minimum, int maximum) {
    setRange(minimum, maximum);
    // A maximum of 255 allows 3 characters. The minimum does not count here, so it must not be the
    // longer number; calling setRange alone would leave an old length in place.
    lineEdit()->setMaxLength(int(QString::number(maximum).size()));
}

void TGWSpinEdit::focusInEvent(QFocusEvent* event) {
    QSpinBox::focusInEvent(event);
    // After the click that focused it has placed the caret.
    QTimer::singleShot(0, this, [this] {
        // The focus may have moved on before the queued call runs.
        if (hasFocus())
            selectAll();
    });
}

void TGWSpinEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        // Takes the place of the base class's page step of 10.
        stepBy(event->key() == Qt::Key_PageUp ? 5 : -5);
        event->accept();
        return;
    }
    QSpinBox::keyPressEvent(event);
}

void TGWSpinEdit::focusOutEvent(QFocusEvent* event) {
    QSpinBox::focusOutEvent(event);
    // Sent last, when the base class has turned the typed text into the value.
    emit Left();
}

QString GWHintHtml(const QString& hint) {
    static const QRegularExpression tag(QStringLiteral("<p>|</p>|<IND x=\"(\\d+)\">"));
    QString html;
    int from = 0;
    for (auto it = tag.globalMatch(hint); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Text between tags is escaped piece by piece: "a<b<p>c" becomes "a&lt;b", the paragraph
        // tag and "c". Escaping the whole hint first would hide the tags from the expression.
        html += hint.mid(from, m.capturedStart() - from).toHtmlEscaped();
        if (m.captured(0) == QLatin1String("<p>"))
            html += QStringLiteral("<p style=\"margin:0\">");
        else if (m.captured(0) == QLatin1String("</p>"))
            html += QStringLiteral("</p>");
        else // an indent in pixels; about a quarter of it in spaces
            html += QStringLiteral("&nbsp;").repeated(std::max(1, m.captured(1).toInt() / 25));
        from = m.capturedEnd();
    }
    html += hint.mid(from).toHtmlEscaped();
    // Escaped text holds no '<', so one found here comes from a paragraph tag put in above.
    return html.contains(QLatin1Char('<')) ? QStringLiteral("<html>") + html : html;
}

QPixmap TGWLockIcon() {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 2));
    // Angles are in sixteenths of a degree, so this is the upper half of the ellipse. It ends at y
    // = 6, where the two legs start; the body is drawn last and covers their lower ends.
    painter.drawArc(QRectF(4.5, 1.5, 7, 9), 0, 180 * 16); // the shackle
    painter.drawLine(QPointF(4.5, 6), QPointF(4.5, 8));
    painter.drawLine(QPointF(11.5, 6), QPointF(11.5, 8));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xC5, 0x95, 0x0A));
    painter.drawRoundedRect(QRectF(2.5, 7.5, 11, 8), 1.5, 1.5);
    return p;
}

QPixmap TGWSignalIcon(int level) {
    QPixmap p(20, 20);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int bar = 0; bar < 4; ++bar) {
        // The bars are 4, 8, 12 and 16 pixels high and share the bottom edge at 18. Level 2
        // colours the first two green; a level above 4 looks like 4.
        const int h = 4 + bar * 4;
        painter.fillRect(QRect(2 + bar * 4, 18 - h, 3, h),
                         bar < level ? QColor(0x22, 0x8B, 0x22) : QColor(0xC0, 0xC0, 0xC0));
    }
    return p;
}
