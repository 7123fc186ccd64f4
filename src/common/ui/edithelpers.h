#pragma once

#include <QString>

#include <cstdint>

class QAbstractButton;
class QColor;
class QComboBox;
class QLabel;
class QProgressBar;
class QWidget;

// Checks and rewrites a combo box's number (see ValidateEditText) and tints the combo's parent panel:
// light red for a rejected value, else neutral unless it shows the green of a changed value. A rejected
// text is left selected. Returns 0 accepted, 1 not a number, 2 not a multiple of divisor.
int ValidateEditValue(QComboBox* combo, int digits, uint16_t min, uint16_t& value, uint8_t divisor,
                      uint16_t max);

// The panel tints ValidateEditValue uses (also set by forms that mark a changed value green).
inline constexpr unsigned kPanelInvalidRgb = 0xFF8080;
inline constexpr unsigned kPanelChangedRgb = 0x36C941;
inline constexpr unsigned kPanelNeutralRgb = 0xBCC7D8;

// Fills the panel's background with the colour (0xRRGGBB).
void TintPanel(QWidget* panel, unsigned rgb);

// Colours a view's selected cells through its palette (0xRRGGBB; kKeepColour leaves one as it is),
// whether or not the view has the focus. A palette costs nothing per widget, where a style sheet
// gives the widget a style object of its own.
inline constexpr unsigned kKeepColour = 0xFFFFFFFFu;
void SetSelectionColours(QWidget* view, unsigned background, unsigned text);

// The text shortened to fit the label's width, with "~" where it was cut.
QString ShortenLabelText(const QString& text, const QLabel* label);

// Set the check mark without running the button's handlers.
void SetCheckBoxChecked(QAbstractButton* checkBox, bool checked);
void SetRadioButtonChecked(QAbstractButton* radioButton, bool checked);

// Takes the focus away from a page's fields: the status bar of the main window holding `field` gets it.
void FocusStatusBar(QWidget* field);

// Shows the advisory strength of password on a bar with positions 0..5 and its label.
void ShowPasswordStrength(const QString& password, QProgressBar* bar, QLabel* label);
// The strength bar's level drawn from one colour to the other.
QString StrengthBarStyle(const QColor& from, const QColor& to);
