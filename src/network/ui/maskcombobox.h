#pragma once

#include <QComboBox>

// The bonding mask box: items such as "07 | 00000111" drawn in two columns, the hexadecimal mask at
// 5 pixels within the first 20 and the binary part (from "|" on) at 25 pixels, black text (grey when
// the box is disabled) on the box's highlight colour where selected. In the box itself both parts
// stand 2 pixels lower.
class TMaskComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TMaskComboBox(QWidget* parent = nullptr);

    // The two parts of an item's text: before "|" and from "|" on.
    static QString HexPart(const QString& text);
    static QString BinaryPart(const QString& text);
    // Draws an item's parts into rect (yOffset: 0 in the list, 2 in the box).
    static void DrawItem(QPainter& painter, const QRect& rect, const QString& text, bool enabled,
                         int yOffset);

protected:
    void paintEvent(QPaintEvent* event) override;
};
