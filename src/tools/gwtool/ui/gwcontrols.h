#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPixmap>
#include <QSpinBox>
#include <QStyledItemDelegate>

// Small controls of the gateway tool's pages.

// Draws an item's text as an HTML fragment (the log lines carry <FONT> and <P> markup).
class TGWHtmlDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A page heading: text on a light band whose bottom line runs into the caption blue.
class TGWHeadingLabel : public QLabel {
public:
    TGWHeadingLabel(const QString& text, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A drop-down list that looks read-only until it is opened. Typed characters never pick an item:
// a value changes only by a choice in the opened list or the arrow keys.
class TGWComboBox : public QComboBox {
public:
    TGWComboBox();
    void showPopup() override;
    void hidePopup() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Look(bool open);
};

// A number edit that reports leaving it and its down arrow.
class TGWSpinEdit : public QSpinBox {
    Q_OBJECT
public:
    TGWSpinEdit();
    void stepBy(int steps) override;

signals:
    void Left();
    void DownClicked();

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

// The Wi-Fi signal picture of level 0 to 4 (0: no link).
QPixmap TGWSignalIcon(int level);
