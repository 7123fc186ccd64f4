/*
 * Connects the text, password and colour rules to Qt widgets. ValidateEditValue passes a combo's
 * text through ValidateEditText and shows the outcome on the parent panel, whose palette colour
 * also serves as the record of a changed value. The remaining functions set check marks, focus,
 * strength bars and selection colours, and keep no state of their own.
 */
#include "common/ui/edithelpers.h"

#include "common/passwordstrength.h"
#include "common/texthelpers.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPalette>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QStatusBar>

namespace {

bool PanelShows(const QWidget* panel, unsigned rgb) {
    // QColor::rgb() includes the alpha byte, so 0x36C941 is compared as 0xFF36C941. A panel that
    // does not fill its background shows no tint, whatever its palette says.
    return panel && panel->autoFillBackground() &&
           panel->palette().color(QPalette::Window).rgb() == (0xFF000000u | rgb);
}

void SelectAll(QComboBox* combo) {
    if (combo->lineEdit())
        combo->lineEdit()->selectAll();
}

void SetCheckedQuietly(QAbstractButton* button, bool checked) {
    if (!button)
        return;
    // Only this button's signals are blocked; another radio button that loses its mark because of
    // this one still emits its own.
    const QSignalBlocker block(button);
    button->setChecked(checked);
}

} // namespace

int ValidateEditValue(QComboBox* combo, int digits, uint16_t min, uint16_t& value, uint8_t divisor,
                      uint16_t max) {
    QWidget* panel = combo->parentWidget();
    QString text = combo->currentText();
    const int result = ValidateEditText(text, digits, min, value, divisor, max);
    if (result == 1) {
        SelectAll(combo);
        TintPanel(panel, kPanelInvalidRgb);
        return 1;
    }
    // Green survives an accepted number, while red left by an earlier refusal returns to neutral.
    if (!PanelShows(panel, kPanelChangedRgb))
        TintPanel(panel, kPanelNeutralRgb);
    combo->setEditText(text);
    // The number was readable, so the combo already holds its rewritten form. Selecting must
    // follow setEditText, which would drop the selection.
    if (result == 2) {
        SelectAll(combo);
        TintPanel(panel, kPanelInvalidRgb);
    }
    return result;
}

QString ShortenLabelText(const QString& text, const QLabel* label) {
    // Measures with the label's own font and current width, so a resized label needs a new call
    // with the full text.
    const QFontMetrics fm = label->fontMetrics();
    return ShortenText(text, label->width(), [&fm](const QString& s) { return fm.horizontalAdvance(s); });
}

void SetCheckBoxChecked(QAbstractButton* checkBox, bool checked) {
    SetCheckedQuietly(checkBox, checked);
}

void SetRadioButtonChecked(QAbstractButton* radioButton, bool checked) {
    SetCheckedQuietly(radioButton, checked);
}

void FocusStatusBar(QWidget* field) {
    // In a window that is not a QMainWindow the focus stays where it is.
    if (auto* main = qobject_cast<QMainWindow*>(field->window()))
        main->statusBar()->setFocus();
}

void ShowPasswordStrength(const QString& password, QProgressBar* bar, QLabel* label) {
    const TPasswordStrength s = RatePassword(password);
    label->setText(s.Text);
    // The range comes first, as a progress bar ignores a value outside it.
    bar->setRange(0, 5);
    bar->setValue(s.Position);
    // Position 0 has no level to colour, so the bar returns to its plain style.
    if (s.Position == 0) {
        bar->setStyleSheet(QString());
        return;
    }
    bar->setStyleSheet(StrengthBarStyle(s.ColorFrom, s.ColorTo));
}

QString StrengthBarStyle(const QColor& from, const QColor& to) {
    // name() gives "#rrggbb" without alpha: red to blue yields "stop:0 #ff0000, stop:1 #0000ff".
    return QStringLiteral("QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, "
                          "y2:0, stop:0 %1, stop:1 %2); }")
        .arg(from.name(), to.name());
}

void TintPanel(QWidget* panel, unsigned rgb) {
    if (!panel)
        return;
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, QColor::fromRgb(rgb));
    panel->setPalette(pal);
    // Without this a child panel would let its parent's background show through, and PanelShows
    // would not recognise the tint.
    panel->setAutoFillBackground(true);
}

void SetSelectionColours(QWidget* view, unsigned background, unsigned text) {
    QPalette palette = view->palette();
    // Setting both groups keeps the colours when the view loses the focus; disabled views keep
    // their own.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        if (background != kKeepColour)
            palette.setColor(group, QPalette::Highlight, QColor::fromRgb(background));
        if (text != kKeepColour)
            palette.setColor(group, QPalette::HighlightedText, QColor::fromRgb(text));
    }
    view->setPalette(palette);
}
