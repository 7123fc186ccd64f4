/*
 * Drives the RF programmer settings through their click and change handlers and checks both
 * results: the values stored in the current project, read with RF(), and the state offered to the
 * window, read with View(). A test first sets the module type, the OS and the service tool's
 * fields, then calls a handler or SetViewRFProgrammerProperties to have the view worked out from
 * them. The project and ModuleInfo are globals. The cases of a table share one project and one
 * settings object, so a case must set every input that an earlier one may have changed.
 */
#include "device/moduleidentify.h"
#include "state/project.h"
#include "tools/servicetool/rfprogrammersettings.h"

#include <gtest/gtest.h>

namespace {

class RFProgrammerSettingsTest : public ::testing::Test {
protected:
    // The project has to exist before the settings are built on it. ModuleInfo does not belong to
    // the project, so it is cleared here to keep one test's module out of the next.
    void SetUp() override {
        CreateCurrentProject();
        ClearModuleInfo();
        Settings = std::make_unique<TRFProgrammerSettings>(*CurrentProject);
        Settings->OnChanged = [this] { ++Shown; };
    }
    void TearDown() override {
        // The settings go first, because the next call frees the project they were built on.
        Settings.reset();
        FreeCurrentProject();
    }
    TRFProgrammer& RF() { return CurrentProject->RFProgrammer; }
    // The high digit of osB is the major OS version and the low digit the minor one, so 0x38
    // stands for OS 3.08. Other fields of ModuleInfo stay as ClearModuleInfo left them.
    void Module(int mtype, uint8_t osB) {
        ModuleInfo.MType = uint8_t(mtype);
        ModuleInfo.OS_B = osB;
    }
    std::unique_ptr<TRFProgrammerSettings> Settings;
    int Shown = 0;
};

} // namespace

// Choosing a band and pressing Default can give different limits. On band 1 with OS 3.07 and no
// tool, the list allows 255 but Default lowers the maximum to 188; with the tool attached both
// give 188. From OS 3.08 on the row expects 255 both ways.
TEST_F(RFProgrammerSettingsTest, ChannelLimitsByBandModuleAndTool) {
    const struct {
        const char* Name;
        int MType;
        uint8_t OS;
        bool Tool;
        int Band;
        int FromList;    // maximum after choosing the band in a list
        int FromDefault; // maximum after Default
    } cases[] = {
        {"868 MHz", 9, 0x42, false, 0, 67, 67},
        {"916 MHz newer module, OS 3.08", 9, 0x38, false, 1, 255, 255},
        {"916 MHz newer module, OS 3.07, no tool", 9, 0x37, false, 1, 255, 188},
        {"916 MHz newer module, OS 3.07, tool", 9, 0x37, true, 1, 188, 188},
        {"433 MHz older module, tool", 3, 0x36, true, 2, 15, 15},
        {"433 MHz newer module", 9, 0x42, true, 2, 16, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Module(c.MType, c.OS);
        CurrentProject->RAKT.Active = c.Tool;
        Settings->ComboBoxBandChange(c.Band);
        EXPECT_EQ(RF().Band, c.Band);
        EXPECT_EQ(Settings->View().ChannelMax, c.FromList);
        // Default runs on the band just chosen, so the second maximum replaces the one checked
        // above.
        Settings->ButtonSetRFDefaultClick();
        EXPECT_EQ(Settings->View().ChannelMax, c.FromDefault);
    }
}

TEST_F(RFProgrammerSettingsTest, DefaultsOfABand) {
    CurrentProject->RAKT.RFProgrammer.RM4x = true;
    RF().Band = 2;
    // LP mode and dual channel start opposite to their defaults, so the checks below prove that
    // Default wrote them.
    RF().LPMode = true;
    RF().DualChannel = false;
    Settings->ButtonSetRFDefaultClick();
    EXPECT_EQ(RF().ChannelA, 8);
    EXPECT_EQ(RF().ChannelB, 2);
    EXPECT_EQ(RF().Power, 7);
    EXPECT_EQ(RF().RepeatCount, 1);
    EXPECT_TRUE(RF().DualChannel);
    EXPECT_FALSE(RF().LPMode);
    EXPECT_TRUE(RF().SystemPacket); // the tool's programmer runs in a newer module
    EXPECT_TRUE(Settings->View().ChannelBEnabled);
    EXPECT_TRUE(CurrentProject->FModifi);
    // Both groups show what the project holds.
    EXPECT_EQ(Settings->View().ChannelA, 8);
    EXPECT_TRUE(Settings->View().DualChannel);
    // Cleared so that the second Default has to set the flag again by itself.
    CurrentProject->FModifi = false;
    // Band 5 has no defaults: channel A keeps its 33, yet the project still counts as modified.
    RF().Band = 5;
    RF().ChannelA = 33;
    Settings->ButtonSetRFDefaultClick();
    EXPECT_EQ(RF().ChannelA, 33);
    EXPECT_TRUE(CurrentProject->FModifi);
}

// Switching either mode on clears the other in the project. LP mode also disables the dual channel
// box and channel B, and switching it off only makes the box available again, without restoring
// the earlier choice.
TEST_F(RFProgrammerSettingsTest, DualChannelAndLPModeExcludeEachOther) {
    Settings->CheckDualChannelClick(true);
    EXPECT_TRUE(Settings->View().ChannelBEnabled);
    Settings->CheckLPModeRAKTClick(true);
    EXPECT_TRUE(RF().LPMode);
    EXPECT_FALSE(RF().DualChannel);
    EXPECT_FALSE(Settings->View().DualChannel);
    EXPECT_FALSE(Settings->View().DualChannelEnabled);
    EXPECT_FALSE(Settings->View().ChannelBEnabled);
    Settings->CheckLPModeRAKTClick(false);
    EXPECT_FALSE(RF().DualChannel); // stays off
    EXPECT_TRUE(Settings->View().DualChannelEnabled);
    Settings->CheckLPModeRAKTClick(true);
    // The handler is called although the view has the box disabled at this point; the last choice
    // wins and LP mode goes off.
    Settings->CheckDualChannelClick(true);
    EXPECT_FALSE(RF().LPMode);
    EXPECT_FALSE(Settings->View().LPMode);
}

TEST_F(RFProgrammerSettingsTest, EditorsWriteTheProjectAndShowInBothGroups) {
    // This module on band 1 allows channels up to 255. On band 0 the limit would be 67 and the 200
    // entered below would not fit.
    Module(9, 0x42);
    RF().Band = 1;
    Settings->SetViewRFProgrammerProperties(1);
    // Notifications from the refresh above must not count, so that the final 5 means one for each
    // of the five edits.
    Shown = 0;
    Settings->EditChannelAChange(200);
    Settings->EditChannelBChange(3);
    Settings->EditPowerChange(5);
    Settings->EditPacketRepeatChange(10);
    Settings->CheckSystemPacketClick(true);
    EXPECT_EQ(RF().ChannelA, 200);
    EXPECT_EQ(RF().ChannelB, 3);
    EXPECT_EQ(RF().Power, 5);
    EXPECT_EQ(RF().RepeatCount, 10);
    EXPECT_TRUE(RF().SystemPacket);
    EXPECT_EQ(Settings->View().ChannelA, 200);
    EXPECT_EQ(Shown, 5);
}

// State 1 opens the group with the band list, state 2 opens it with the list locked, and state 0
// or a set Block disables everything. Silent and LP mode also need a new enough OS and programmer:
// 0x35 is too old, and so is programmer version 20, while 21 is enough.
TEST_F(RFProgrammerSettingsTest, ViewStatesByToolAndFirmware) {
    const struct {
        const char* Name;
        uint8_t State;
        bool Block;
        uint8_t OS;
        bool Tool;
        uint8_t ToolProgVersion, ProgVersion;
        bool RM4x, LP;
        bool Group, Band, Silent, LPEnabled, Dual;
        // Defaults for the rows that end early; only rows about LP mode give their own values.
        uint8_t ToolVersion = 19;
        bool LPShown = false;
    } cases[] = {
        {"all, band list", 1, false, 0x42, false, 0, 21, false, false, true, true, true, true, true},
        {"band list locked", 2, false, 0x42, false, 0, 21, false, false, true, false, true, true, true},
        {"frozen", 2, true, 0x42, false, 0, 21, false, false, false, false, false, false, false},
        {"old module OS", 1, false, 0x35, false, 0, 21, false, false, true, true, false, false, true},
        {"old tool programmer", 1, false, 0x42, true, 20, 21, false, false, true, true, false, false, true},
        {"newer tool forces silent", 1, false, 0x42, true, 22, 0, true, false, true, true, false, true, true},
        {"LP mode keeps dual channel off", 1, false, 0x42, false, 0, 21, false, true, true, true, true, true,
         false, 19, true},
        // A programmer that knows no LP mode shows it off; the project keeps the choice.
        {"programmer before LP mode", 1, false, 0x42, false, 0, 17, false, true, true, true, false, false,
         true, 19, false},
        {"tool before LP mode", 1, false, 0x42, true, 20, 21, false, true, true, true, false, false, true, 18,
         false},
        {"LP mode shown though not offered", 1, false, 0x42, false, 0, 20, false, true, true, true, false,
         false, true, 19, true},
        {"other state", 0, false, 0x42, false, 0, 21, false, false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Module(9, c.OS);
        RF().Block = c.Block;
        RF().Version = c.ProgVersion;
        RF().LPMode = c.LP;
        // Reset for each case, because the RM4x row makes the refresh set it, and the check at the
        // end of the loop needs it to start as false.
        RF().SystemPacket = false;
        CurrentProject->RAKT.Active = c.Tool;
        // With the tool active its programmer's version decides, not the project's own: 20 against
        // 21 disables LP mode, and 22 against 0 enables it.
        CurrentProject->RAKT.RFProgrammer.Version = c.ToolProgVersion;
        CurrentProject->RAKT.RFProgrammer.RM4x = c.RM4x;
        CurrentProject->RAKT.Version = c.ToolVersion;
        Settings->SetViewRFProgrammerProperties(c.State);
        const TRFProgrammerView& v = Settings->View();
        EXPECT_EQ(v.LPMode, c.LPShown);
        // The refresh may show LP mode as off, but it must not write that back to the project.
        EXPECT_EQ(RF().LPMode, c.LP);
        EXPECT_EQ(v.GroupEnabled, c.Group);
        EXPECT_EQ(v.BandEnabled, c.Band);
        EXPECT_EQ(v.SystemPacketEnabled, c.Silent);
        EXPECT_EQ(v.LPModeEnabled, c.LPEnabled);
        EXPECT_EQ(v.DualChannelEnabled, c.Dual);
        if (c.RM4x && c.Group) {
            EXPECT_TRUE(RF().SystemPacket);
        }
    }
}

// The older module's lower limits hold only while the service tool is attached.
TEST_F(RFProgrammerSettingsTest, ShownChannelsAreLoweredToTheBandsLimit) {
    // The same module gets different limits by tool alone: type 3 on band 2 stops at 15 with the
    // tool and at 16 without it.
    const struct {
        int MType;
        uint8_t OS;
        bool Tool;
        int Band;
        int Limit;
    } cases[] = {
        {3, 0x36, true, 2, 15},  {3, 0x36, false, 2, 16},  {9, 0x37, true, 1, 188},
        {9, 0x37, false, 1, 255}, {9, 0x42, true, 1, 255}, {3, 0x36, true, 0, 67},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.MType << " tool " << c.Tool << " band " << c.Band);
        Module(c.MType, c.OS);
        CurrentProject->RAKT.Active = c.Tool;
        RF().Band = uint8_t(c.Band);
        // 255 is at or above every limit in the table, so it comes out as exactly the limit, while
        // the 9 in channel B lies below all of them and must stay. The refresh lowers the stored
        // channel itself, not just the shown one.
        RF().ChannelA = 255;
        RF().ChannelB = 9;
        Settings->SetViewRFProgrammerProperties(1);
        EXPECT_EQ(RF().ChannelA, c.Limit);
        EXPECT_EQ(RF().ChannelB, 9);
        EXPECT_EQ(Settings->View().ChannelMax, c.Limit);
    }
}
