#include "common/ui/pickonlycombo.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

// A list chosen only from its opened list keeps its item whatever key reaches it while closed,
// with or without modifiers; a wheel turn over it is left to the page around it; the keys that
// open the list still open it.
TEST(PickOnlyComboGui, AClosedListChangesOnlyThroughItsOpenedList) {
    QComboBox box;
    box.addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
    box.setCurrentIndex(1);
    ChooseOnlyFromOpenList(&box);
    box.show();
    const struct {
        int Key;
        Qt::KeyboardModifiers Modifiers;
        const char* Text;
    } keys[] = {{Qt::Key_Down, Qt::NoModifier, ""},      {Qt::Key_Up, Qt::NoModifier, ""},
                {Qt::Key_Up, Qt::AltModifier, ""},       {Qt::Key_Down, Qt::ShiftModifier, ""},
                {Qt::Key_PageDown, Qt::NoModifier, ""},  {Qt::Key_PageDown, Qt::ControlModifier, ""},
                {Qt::Key_PageUp, Qt::AltModifier, ""},   {Qt::Key_Home, Qt::ShiftModifier, ""},
                {Qt::Key_End, Qt::ControlModifier, ""},  {Qt::Key_End, Qt::NoModifier, ""},
                {Qt::Key_C, Qt::NoModifier, "c"},        {Qt::Key_D, Qt::ShiftModifier, "D"}};
    for (const auto& k : keys) {
        QKeyEvent press(QEvent::KeyPress, k.Key, k.Modifiers, QString::fromLatin1(k.Text));
        QApplication::sendEvent(&box, &press);
        EXPECT_EQ(box.currentIndex(), 1) << std::hex << k.Key << " modifiers " << int(k.Modifiers);
    }
    for (const int delta : {-120, 120}) {
        QWheelEvent wheel(QPointF(5, 5), box.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&box, &wheel);
        EXPECT_EQ(box.currentIndex(), 1);
        // Unaccepted, the turn goes on to the widgets around the list.
        EXPECT_FALSE(wheel.isAccepted());
    }
    const struct {
        int Key;
        Qt::KeyboardModifiers Modifiers;
    } openers[] = {{Qt::Key_F4, Qt::NoModifier}, {Qt::Key_Down, Qt::AltModifier}, {Qt::Key_Space, Qt::NoModifier}};
    for (const auto& k : openers) {
        QKeyEvent press(QEvent::KeyPress, k.Key, k.Modifiers, k.Key == Qt::Key_Space ? QStringLiteral(" ") : QString());
        QApplication::sendEvent(&box, &press);
        EXPECT_TRUE(box.view()->isVisible()) << std::hex << k.Key;
        box.hidePopup();
    }
    EXPECT_EQ(box.currentIndex(), 1);
}
