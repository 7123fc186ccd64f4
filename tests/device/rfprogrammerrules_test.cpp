/*
 * Checks the rules behind the RF programmer settings: channel limits and defaults per band, when
 * silent and LP mode are offered, and the texts for supported OS and band conflicts. The rules are
 * plain functions of their arguments, so no device or fixture is needed.
 */
#include "device/rfprogrammerrules.h"

#include <gtest/gtest.h>

TEST(RFProgrammerRules, ChannelRangesFollowBandAndModule) {
    // A 916 MHz newer module (type 9, OS 0x38) reaches channel 255; OS 0x37 makes it an older one.
    EXPECT_EQ(RFChannelMax(1, OlderRFModule(9, 0x38)), 255);
    EXPECT_EQ(RFChannelMax(1, OlderRFModule(9, 0x37)), 188);
    // Type 7 counts as older even with OS 0x40, so the OS alone does not decide.
    EXPECT_EQ(RFChannelMax(1, OlderRFModule(7, 0x40)), 188);
    EXPECT_EQ(RFChannelMax(0, true), 67);
    EXPECT_EQ(RFChannelMax(0, false), 67);
    // Band 2 differs by one channel between older and newer modules, while band 0 ends at 67 for
    // both.
    EXPECT_EQ(RFChannelMax(2, true), 15);
    EXPECT_EQ(RFChannelMax(2, false), 16);
    EXPECT_EQ(RFProgDefaults(0).ChannelA, 52);
    EXPECT_EQ(RFProgDefaults(1).ChannelA, 104);
    EXPECT_EQ(RFProgDefaults(2).ChannelA, 8);
    EXPECT_EQ(RFProgDefaults(2).ChannelB, 2);
    EXPECT_TRUE(RFProgDefaults(2).DualChannel);
}

TEST(RFProgrammerRules, SilentAndLPModes) {
    // An old OS or an old programmer: both unavailable and off.
    TSilentLPView v = SilentLPView(0x35, 30, false, true, true);
    EXPECT_FALSE(v.SilentEnabled || v.SilentChecked || v.LPEnabled || v.LPChecked);
    v = SilentLPView(0x40, 20, false, true, true);
    EXPECT_FALSE(v.SilentEnabled || v.LPChecked);
    // A tool for the newer series forces silent mode.
    v = SilentLPView(0x36, 21, true, false, true);
    EXPECT_FALSE(v.SilentEnabled);
    EXPECT_TRUE(v.SilentChecked);
    EXPECT_TRUE(v.ForceSystemPacket);
    EXPECT_TRUE(v.LPEnabled && v.LPChecked);
    // Without forcing, the boxes follow the last two arguments: silent on, LP off.
    v = SilentLPView(0x36, 21, false, true, false);
    EXPECT_TRUE(v.SilentEnabled && v.SilentChecked);
    EXPECT_FALSE(v.LPChecked);
}

TEST(RFProgrammerRules, SupportedOSAndBandConflict) {
    EXPECT_EQ(RAKTSupportedOS(18), QStringLiteral("3.06D or lower"));
    EXPECT_EQ(RAKTSupportedOS(19), QStringLiteral("3.07D - 3.09D"));
    EXPECT_EQ(RAKTSupportedOS(21), QStringLiteral("4.00D"));
    EXPECT_EQ(RAKTSupportedOS(22), QStringLiteral("4.02D or higher"));
    // Band 0 reads as 868 MHz and 2 as 433 MHz; the module's band, passed first, wins.
    EXPECT_EQ(RFBandConflictText(0, 2),
              QStringLiteral("RF band conflict.\rTR module: 868 MHz,  RF Programmer Parameters: 433 MHz\r"
                             "RF Programmer Parameters will be changed to 868 MHz."));
}
