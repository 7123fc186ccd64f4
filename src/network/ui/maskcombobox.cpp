/*
 * Draws a combo box whose item texts are split at "|" into two columns. The list goes through the
 * delegate's paint and the closed box through paintEvent, and both end in the static DrawItem,
 * which takes the text apart with HexPart and BinaryPart. The delegate is a child of the combo
 * box, which it keeps for its palette and enabled state.
 */
#include "network/ui/maskcombobox.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStylePainter>
#include <QStyledItemDelegate>

namespace {

constexpr int kHexX = 5;
constexpr int kHexWidth = 20;
constexpr int kBinaryX = 25;

class TMaskItemDelegate : public QStyledItemDelegate {
public:
    TMaskItemDelegate(TMaskComboBox* combo) : QStyledItemDelegate(combo), FCombo(combo) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        if (option.state & QStyle::State_Selected)
            painter->fillRect(option.rect, FCombo->palette().color(QPalette::Highlight));
        else
            painter->fillRect(option.rect, option.palette.color(QPalette::Base));
        TMaskComboBox::DrawItem(*painter, option.rect, index.data(Qt::DisplayRole).toString(),
                                FCombo->isEnabled(), 0);
        painter->restore();
    }

private:
    TMaskComboBox* FCombo;
};

} // namespace

TMaskComboBox::TMaskComboBox(QWidget* parent) : QComboBox(parent) {
    setItemDelegate(new TMaskItemDelegate(this));
}

// A text without "|" goes whole into the first column, and BinaryPart then gives nothing; "07 |
// 00000111" splits into "07 " and "| 00000111".
QString TMaskComboBox::HexPart(const QString& text) {
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    return bar < 0 ? text : text.left(bar);
}

QString TMaskComboBox::BinaryPart(const QString& text) {
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    return bar < 0 ? QString() : text.mid(bar);
}

void TMaskComboBox::DrawItem(QPainter& painter, const QRect& rect, const QString& text, bool enabled,
                             int yOffset) {
    painter.setPen(enabled ? QColor(Qt::black) : QColor(Qt::gray));
    const QRect row = rect.translated(0, yOffset);
    painter.save();
    const QRect hex(row.left() + kHexX, row.top(), kHexWidth - kHexX, row.height());
    // The clip keeps a long first part out of the second column; the restore below lifts it, as
    // that column starts at 25, outside the 20 pixels.
    painter.setClipRect(QRect(row.left(), row.top(), kHexWidth, row.height()));
    painter.drawText(hex, Qt::AlignLeft | Qt::AlignVCenter, HexPart(text));
    painter.restore();
    // A row narrower than 25 pixels would give a negative width, so it is held at 0: a row of 18
    // gives 0 and not -7.
    painter.drawText(
        QRect(row.left() + kBinaryX, row.top(), std::max(0, row.width() - kBinaryX), row.height()),
        Qt::AlignLeft | Qt::AlignVCenter, BinaryPart(text));
}

void TMaskComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect edit =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    DrawItem(painter, edit, currentText(), isEnabled(), 2);
}
