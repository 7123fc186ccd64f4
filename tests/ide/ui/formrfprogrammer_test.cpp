/*
 * Tests the RF programmer dialog on its setup page and its KRO service page. Each test queues its
 * steps with WhileShown and then calls ShowSetup or ShowInfoKROService, which block until the
 * steps end the dialog. The steps edit the controls, and the values stored in Project and SetupIDE
 * are checked after the call returns. The steps must therefore be queued before the show call and
 * must finish by closing the dialog.
 */
#include "device/moduleidentify.h"
#include "ide/programming/ui/formrfprogrammer.h"
#include "state/project.h"
#include "state/setupide.h"
#include "testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class FormRFProgrammerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ModuleInfo.MType = 9;
        // Above the 0x36 limit, so silent and LP mode are available unless a test lowers it.
        ModuleInfo.OS_B = 0x40;
        Project.RFProgrammer.Version = 22;
        Project.RFProgrammer.HWBand = 0;
        Project.RFProgrammer.Band = 0;
        Project.RFProgrammer.ChannelA = 30;
        Project.RFProgrammer.ChannelB = 3;
        Project.RFProgrammer.DualChannel = true;
    }
    // Runs the steps while the dialog is shown modally.
    void WhileShown(std::function<void()> steps) { QTimer::singleShot(0, std::move(steps)); }

    TProject Project;
    // Keeps to the Project declared above it, which must be constructed first and destroyed last.
    TFormRFProgrammer Dialog{Project};
    TMessageRecorder Messages{1};
};

} // namespace

// The first OK finds band 2 against hardware band 0, reports it once and resets the page; the
// second OK finds them equal and closes. Channel A goes from 30 to 52 on the way, and that is what
// gets stored.
TEST_F(FormRFProgrammerTest, BandConflictResetsThePageToTheHardwareBand) {
    WhileShown([this] {
        Dialog.ComboBoxBand->setCurrentIndex(2); // 433 MHz against an 868 MHz programmer
        Dialog.Button1Click();
        EXPECT_TRUE(Dialog.isVisible()); // stays open
        EXPECT_EQ(Dialog.ComboBoxBand->currentIndex(), 0);
        EXPECT_FALSE(Dialog.ComboBoxBand->isEnabled());
        EXPECT_EQ(Dialog.EditChannelA->value(), 52);
        Dialog.Button1Click();
    });
    Dialog.ShowSetup(0, false);
    // An assertion that stops the test, because the next check reads element 0.
    ASSERT_EQ(Messages.Messages.size(), 1u);
    EXPECT_TRUE(
        Messages.Messages[0].Text.startsWith(QStringLiteral("RF band conflict.\rTR module: 868 MHz")));
    EXPECT_EQ(Project.RFProgrammer.ChannelA, 52);
    EXPECT_EQ(Project.RFProgrammer.Band, 0);
}

TEST_F(FormRFProgrammerTest, LPModeTakesDualChannelAwayAndEscStores) {
    WhileShown([this] {
        EXPECT_TRUE(Dialog.CheckLPMode->isEnabled());
        Dialog.CheckLPMode->setChecked(true);
        EXPECT_FALSE(Dialog.CheckDualChannel->isChecked());
        EXPECT_FALSE(Dialog.CheckDualChannel->isEnabled());
        EXPECT_FALSE(Dialog.LabelChannelB->isEnabled());
        Dialog.EditPower->setValue(5);
        // Esc stores the page just as OK does, so the values below must arrive in Project.
        Dialog.reject(); // Esc
    });
    Dialog.ShowSetup(0, false);
    EXPECT_TRUE(Project.RFProgrammer.LPMode);
    EXPECT_FALSE(Project.RFProgrammer.DualChannel);
    EXPECT_EQ(Project.RFProgrammer.Power, 5);

    // A module OS below 0x36: silent and LP mode unavailable and stored off.
    ModuleInfo.OS_B = 0x35;
    WhileShown([this] {
        EXPECT_FALSE(Dialog.CheckLPMode->isEnabled());
        EXPECT_FALSE(Dialog.CheckSystemPacket->isEnabled());
        Dialog.Button1Click();
    });
    Dialog.ShowSetup(0, false);
    // The first run left LPMode true, so the dialog must actively write false here and not merely
    // skip the disabled box.
    EXPECT_FALSE(Project.RFProgrammer.LPMode);
    EXPECT_FALSE(Project.RFProgrammer.SystemPacket);
}

// Sensitivity is stored as the index of the combo box, and ticking CheckBox1 turns ConnectRFProg
// off.
TEST_F(FormRFProgrammerTest, KROServicePageStoresItsParameters) {
    Project.RAKT.KSM.Version = 19;
    SetupIDE.ConnectRFProg = true;
    WhileShown([this] {
        EXPECT_EQ(Dialog.Notebook1->currentIndex(), 1);
        EXPECT_EQ(Dialog.windowTitle(), QStringLiteral("RAKT - KRO Service Mode Detected"));
        Dialog.ComboBoxRFSensitivityDSM->setCurrentIndex(2); // "Low"
        Dialog.EditPowerDSM->setValue(5);
        Dialog.EditChannelDSM->setValue(10);
        Dialog.CheckBox1->setChecked(true);
        Dialog.Button1Click();
    });
    Dialog.ShowInfoKROService(0);
    EXPECT_EQ(Project.RAKT.KSM.Sensitivity, 2);
    EXPECT_EQ(Project.RAKT.KSM.Power, 5);
    EXPECT_EQ(Project.RAKT.KSM.Channel, 10);
    EXPECT_FALSE(SetupIDE.ConnectRFProg);
    // SetupIDE is global and this fixture does not reset it, so the flag is switched back on by
    // hand.
    SetupIDE.ConnectRFProg = true;

    // A tool below KSM version 19 has no channel.
    Project.RAKT.KSM.Version = 18;
    WhileShown([this] {
        EXPECT_FALSE(Dialog.EditChannelDSM->isEnabled());
        Dialog.Button1Click();
    });
    Dialog.ShowInfoKROService(0);
    // The previous run stored 10, so 0 shows that the channel is cleared for the older tool.
    EXPECT_EQ(Project.RAKT.KSM.Channel, 0);
}

// Alt+F4 and a close from the window manager leave the dialog open with nothing stored; Esc ends it
// as OK does.
TEST_F(FormRFProgrammerTest, OnlyItsButtonsAndKeysEndTheDialog) {
    WhileShown([this] {
        // Edited before the close attempts, so that an attempt which wrongly stored the page would
        // show up as 3.
        Dialog.EditPower->setValue(3);
        QKeyEvent altF4(QEvent::KeyPress, Qt::Key_F4, Qt::AltModifier);
        QApplication::sendEvent(&Dialog, &altF4);
        QCloseEvent close;
        QApplication::sendEvent(&Dialog, &close);
        EXPECT_TRUE(Dialog.isVisible());
        EXPECT_NE(Project.RFProgrammer.Power, 3);
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Also ends the modal loop; without it ShowSetup would not return.
        QApplication::sendEvent(&Dialog, &esc);
    });
    Dialog.ShowSetup(0, false);
    EXPECT_FALSE(Dialog.isVisible());
    EXPECT_EQ(Project.RFProgrammer.Power, 3);
}
