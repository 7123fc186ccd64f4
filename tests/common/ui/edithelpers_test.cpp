/*
 * Works on real widgets that are never shown and checks their state after each helper call.
 * ValidateEditValue reports through three channels: its return code, the text and selection of the
 * combo box, and the background of the panel that is its parent. The steps of the first test share
 * one panel, so each starts from the colour the last one left.
 */
#include "common/ui/edithelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace {
QColor PanelColor(const QWidget& panel) {
    return panel.palette().color(QPalette::Window);
}
} // namespace

TEST(EditHelpersGui, ValidateEditValueTintsPanelAndSelectsRejectedText) {
    QWidget panel;
    auto* combo = new QComboBox(&panel);
    combo->setEditable(true);
    uint16_t value = 0;

    combo->setEditText(QStringLiteral("0xF5"));
    EXPECT_EQ(ValidateEditValue(combo, 2, 1, value, 0, 239), 0);
    EXPECT_EQ(combo->currentText(), QStringLiteral("0xEF"));
    EXPECT_EQ(value, 239);
    EXPECT_EQ(PanelColor(panel), QColor::fromRgb(kPanelNeutralRgb));

    combo->setEditText(QStringLiteral("0x0041"));
    // 0x41 is 65, no multiple of 64. The refused text is selected whole, so the next typing
    // replaces it.
    EXPECT_EQ(ValidateEditValue(combo, 4, 0, value, 64, 0xFFFF), 2);
    EXPECT_EQ(combo->lineEdit()->selectedText(), QStringLiteral("0x0041"));
    EXPECT_EQ(PanelColor(panel), QColor::fromRgb(kPanelInvalidRgb));

    combo->setEditText(QStringLiteral("12a"));
    EXPECT_EQ(ValidateEditValue(combo, 2, 1, value, 0, 239), 1);
    EXPECT_EQ(combo->currentText(), QStringLiteral("12a"));
    EXPECT_EQ(combo->lineEdit()->selectedText(), QStringLiteral("12a"));

    // The green of a changed value stays when the value is accepted.
    QPalette pal = panel.palette();
    // Set by hand, since the refused "12a" came just before and the check needs the changed colour
    // to start from.
    pal.setColor(QPalette::Window, QColor::fromRgb(kPanelChangedRgb));
    panel.setPalette(pal);
    combo->setEditText(QStringLiteral("5"));
    EXPECT_EQ(ValidateEditValue(combo, 2, 1, value, 0, 239), 0);
    EXPECT_EQ(PanelColor(panel), QColor::fromRgb(kPanelChangedRgb));
}

TEST(EditHelpersGui, CheckMarksWithoutHandlersAndLabelsAndStrength) {
    QCheckBox box;
    // Both toggled handlers count here; it must stay 0 although both marks change.
    int fired = 0;
    QObject::connect(&box, &QCheckBox::toggled, [&] { ++fired; });
    SetCheckBoxChecked(&box, true);
    EXPECT_TRUE(box.isChecked());
    QRadioButton radio;
    QObject::connect(&radio, &QRadioButton::toggled, [&] { ++fired; });
    SetRadioButtonChecked(&radio, true);
    EXPECT_TRUE(radio.isChecked());
    EXPECT_EQ(fired, 0);

    QLabel label;
    label.resize(400, 20);
    EXPECT_EQ(ShortenLabelText(QStringLiteral("short"), &label), QStringLiteral("short"));
    // The font decides how many characters fit in 30 px, so only the closing mark and a loose
    // length limit are checked.
    label.resize(30, 20);
    const QString cut = ShortenLabelText(QStringLiteral("a rather long caption for a small label"), &label);
    EXPECT_TRUE(cut.endsWith(QLatin1Char('~')));
    EXPECT_LT(cut.size(), 20);

    QProgressBar bar;
    ShowPasswordStrength(QStringLiteral("abcdefghij"), &bar, &label);
    EXPECT_EQ(bar.value(), 4);
    EXPECT_EQ(label.text(), QStringLiteral("Password strength: Strong"));
    // An empty password must clear what the strong one left in the bar and label.
    ShowPasswordStrength(QString(), &bar, &label);
    EXPECT_EQ(bar.value(), 0);
    EXPECT_TRUE(label.text().isEmpty());
}
