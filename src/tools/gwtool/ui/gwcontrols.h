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
    // The heading as drawn: cut with an ellipsis where the label is too narrow for it.
    QString ShownText() const;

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
    // The list leaves its read-only look while dropped down and takes it again when closed.
    void ComboBoxDropDown();
    void ComboBoxCloseUp();
    // Typed characters are discarded.
    static bool ComboBoxKeyPress(const QKeyEvent* event);
};

// A number edit that reports leaving it and its down arrow. Page Up and Page Down step by 5, the
// text takes no more digits than the maximum has, and focusing it selects its number.
class TGWSpinEdit : public QSpinBox {
    Q_OBJECT
public:
    TGWSpinEdit();
    void stepBy(int steps) override;
    // The range, with the text's length limit that follows the maximum.
    void SetLimits(int minimum, int maximum);

signals:
    void Left();
    void DownClicked();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// A hint in the markup of the description's hints (paragraphs "<p>", an indent "<IND x=\"n\">") as
// a rich-text tooltip; everything else is text, also the '<', '>' and '&' of a character list.
QString GWHintHtml(const QString& hint);

// The lock of a secured Wi-Fi network.
QPixmap TGWLockIcon();

// The Wi-Fi signal picture of level 0 to 4 (0: no link).
QPixmap TGWSignalIcon(int level);
