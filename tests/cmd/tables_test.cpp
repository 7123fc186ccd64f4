/*
 * Checks the lookup tables for module types, OS builds and programmer firmware, and the support
 * screens printed from them. Each test creates a TCmdHarness before it uses the shared objects
 * Module, ORVAOS, USBFirmware and UsbDevice. The checks on Module and ORVAOS also record what they
 * found, and Module->CheckOS records in both, so the order of calls within a test matters: later
 * expectations read what earlier calls left behind.
 */
#include "cmdharness.h"

#include "cmd/module_cmd.h"
#include "cmd/orvaos_cmd.h"
#include "cmd/program_cmd.h"
#include "cmd/usbdevice_cmd.h"
#include "cmd/usbfirmware_cmd.h"

#include <gtest/gtest.h>

using namespace cmd;

// The table order decides between overlapping names: "RM-21B" also contains "RM-21", yet must give
// type 0 and not 2. The comparison is case-sensitive, and a miss resets the recorded type to -1,
// as "rm-41" shows right after "RM-47" recorded 12.
TEST(ModuleTable, CheckFindsTheFirstTypeWhoseNameOccursInTheText) {
    TCmdHarness h;
    const std::pair<const char*, int> cases[] = {
        {"xRM-44-2", 9}, {"RM-21B", 0}, {"RM-21", 2}, {"RM-22Bx", 1},
        {"RM-47", 12},   {"rm-41", -1}, {"RM-4", -1}, {"", -1},
    };
    for (const auto& [text, type] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Module->Check(QLatin1String(text)), type >= 0);
        EXPECT_EQ(Module->CheckModule(), type);
    }
}

TEST(ModuleTable, CheckOSRecordsTheBuildEvenForTheWrongFamily) {
    TCmdHarness h;
    EXPECT_TRUE(ORVAOS->CheckMatch("0858")); // nothing expected yet
    // The result is false, but module 8 and build 0858 are both recorded, which the next four
    // expectations rely on.
    EXPECT_FALSE(Module->CheckOS("RM-41", "0858"));
    EXPECT_EQ(Module->CheckModule(), 8);
    EXPECT_EQ(ORVAOS->CheckOS(), "0858");
    EXPECT_TRUE(ORVAOS->CheckMatch("0858"));
    EXPECT_FALSE(ORVAOS->CheckMatch("08B1"));
    EXPECT_TRUE(Module->CheckOS("RM-41", "08B1"));
    EXPECT_TRUE(Module->CheckOS("RM-21Bx", "116A"));
    // An unknown build clears the recorded build, while the module type is still updated to 2.
    EXPECT_FALSE(Module->CheckOS("RM-21x", "FFFF"));
    EXPECT_EQ(ORVAOS->CheckOS(), "");
    EXPECT_TRUE(Module->CheckMatch(8) == false && Module->CheckMatch(2)); // RM-21x expected
}

TEST(ModuleTable, NamesAndNumbers) {
    TCmdHarness h;
    EXPECT_EQ(Module->ModuleTypeToStr(0, true, false), "unknown");
    EXPECT_EQ(Module->ModuleTypeToStr(255, true, true), "unknown");
    EXPECT_EQ(Module->ModuleTypeToStr(3, false, true), "(K)TR");
    EXPECT_EQ(Module->ModuleTypeToStr(3, false, false), "");
    EXPECT_EQ(Module->ModuleTypeToStr(9, true, true), "(K)RM-44x");
    EXPECT_EQ(TModule::FccToStr(4, true), "R24-RM-2XX");
    EXPECT_EQ(TModule::FccToStr(8, true), "unknown");
    EXPECT_EQ(TModule::FccToStr(4, false), "-");
    EXPECT_EQ(TModule::PicTypeToStr(PIC16LF1938), "PIC 16LF1938");
    EXPECT_EQ(TModule::PicTypeToStr(MCUUNKNOWN), "unknown");

    // The high nibble alone selects the type. The low nibbles vary so that a lookup using them, or
    // the whole byte, would fail here; high nibbles without a type give 255.
    const std::pair<uint8_t, uint8_t> types[] = {
        {0x0F, 2}, {0x1A, 7}, {0x2C, 8}, {0x31, 3},  {0x40, 12}, {0x5F, 255}, {0x6F, 255}, {0x7F, 255},
        {0x81, 4}, {0x92, 5}, {0xA3, 6}, {0xB4, 10}, {0xC5, 11}, {0xD6, 9},   {0xE1, 255}, {0xF0, 255}};
    for (const auto& [id, type] : types) {
        EXPECT_EQ(TModule::GetModuleType(id), type) << int(id);
    }
    EXPECT_EQ(TModule::GetPicType(uint8_t(0x0B)), PIC16F886);
    EXPECT_EQ(TModule::GetPicType(uint8_t(0x0C)), PIC16LF1938);
    EXPECT_EQ(TModule::GetPicType(uint8_t(0x05)), MCUUNKNOWN);
    EXPECT_TRUE(TModule::GetMemberTRFamily(7, 0));
    EXPECT_FALSE(TModule::GetMemberTRFamily(8, 0));
    EXPECT_TRUE(TModule::GetMemberTRFamily(12, 1));
    EXPECT_FALSE(TModule::GetMemberTRFamily(9, 2));

    const TMcuType mcu = Module->GetModule(8).Procesor;
    EXPECT_EQ(mcu.PIC, PIC16LF1938);
    EXPECT_EQ(mcu.FlashLicStop, 0x37BF);
    EXPECT_EQ(mcu.EEepromStop, 0x09FF);
    EXPECT_EQ(mcu.SizeFlashLic, 0xBC0);
    EXPECT_EQ(Module->GetMCU(PIC16F886).FlashStart, 0x1C00);
    EXPECT_EQ(Module->GetMCU(PIC16F886).EepromMax, 0x21FF);
}

TEST(ModuleTable, OriginalBuildText) {
    TCmdHarness h;
    struct TCase {
        const char* Original;
        const char* Build;
        const char* Expected;
    };
    // An original build equal to the current one takes its version from info.OS, hence 4.03D for
    // 08C0. The same 08C0 under build 08D0 gives 4.00D+ instead. The codes 3737 and 3939 are shown
    // as the builds 0870 and 087A, and text that is no hex number gives an empty string.
    const TCase cases[] = {
        {"", "08B8", ""},
        {"3737", "08B8", "3.07D (0870)"},
        {"3939", "08B8", "3.09D (087A)"},
        {"08B7", "08B8", "4.01D (08B7)"},
        {"08B0", "08B8", "4.00D (08B0)"},
        {"08C0", "08D0", "4.00D+ (08C0)"},
        {"08C0", "08C0", "4.03D (08C0)"},
        {"ZZZZ", "08C0", ""},
    };
    for (const TCase& c : cases) {
        TModuleInfo info;
        info.OS = "4.03D";
        info.OS_Build = QLatin1String(c.Build);
        info.OS_OriginalBuild = QLatin1String(c.Original);
        EXPECT_EQ(Module->OriginalBuildToStr(&info), QLatin1String(c.Expected)) << c.Original;
    }
}

TEST(OSTable, BuildsChecksumsAndVersions) {
    TCmdHarness h;
    EXPECT_TRUE(ORVAOS->Check("087A", false));
    // Build texts are case-sensitive too, and no build is recorded after this refusal.
    EXPECT_FALSE(ORVAOS->Check("087a", false));
    EXPECT_EQ(ORVAOS->CheckOS(), "");
    // The list names one build per version: 0852 is also 3.07D, as checked below, but only 0870
    // stands here.
    EXPECT_EQ(ORVAOS->GetOsType(_7D),
              "3.07D(0870), 3.08D(0879), 3.09D(087A), 4.00D(08B1), 4.01D(08B7), 4.02D(08B8)");
    EXPECT_EQ(ORVAOS->GetOsType(_B), "3.00(116A)");
    // The high nibble is the major version and the low nibble the minor one, padded to two digits.
    EXPECT_EQ(TORVAOS::VerBtoStr(0x37), "3.07");
    EXPECT_EQ(TORVAOS::VerBtoStr(0x40), "4.00");
    TOSItem unknown;
    // The second argument of GetItems is the fallback, so an unknown build must hand this marker
    // back.
    unknown.OS = "keep";
    EXPECT_EQ(ORVAOS->GetItems("1234", unknown).OS, "keep");
    EXPECT_EQ(ORVAOS->GetItems("0852", unknown).OS, "3.07D");
    // Old builds carry 0; the checksums of the later official builds are not known, so the check is
    // skipped for them rather than refusing every such module.
    EXPECT_TRUE(ORVAOS->CheckSumKnown("0707"));
    // 0x10000 cut to 16 bits is 0, the value stored for 0707, so it matches while 1 does not.
    EXPECT_TRUE(ORVAOS->ValidateCheckSum("0707", 0x10000)); // compared as 16-bit
    EXPECT_FALSE(ORVAOS->ValidateCheckSum("0707", 1));
    for (const char* build : {"0850", "0852", "0858", "0870", "0879", "087A", "08B1", "08B7", "08B8"}) {
        EXPECT_FALSE(ORVAOS->CheckSumKnown(build)) << build;
    }
    EXPECT_FALSE(ORVAOS->CheckSumKnown("1234"));
    EXPECT_EQ(TORVAOS::UnknownCheckSumNotice("08B8"),
              " The checksum of ORVA OS build 08B8 is not known. The OS checksum check is skipped.");
    // A build absent from the table fails even with 0, the sum that old builds carry.
    EXPECT_FALSE(ORVAOS->ValidateCheckSum("1234", 0));
}

TEST(FirmwareTable, SupportNamesAndSpeeds) {
    TCmdHarness h;
    // Support is decided per type and version: type 14 accepts 1.14 and 1.01, only the former with
    // fast SPI, but 2.00 is not in its list. Type 2 has no accepted version at all.
    EXPECT_EQ(USBFirmware->GetDeviceSPI(14, 0x0114), "(fast SPI)");
    EXPECT_EQ(USBFirmware->GetDeviceSPI(14, 0x0101), "");
    EXPECT_EQ(USBFirmware->GetDeviceSPI(14, 0x0200), "(unsupported)");
    EXPECT_EQ(USBFirmware->GetDeviceSPI(2, 0x0100), "(unsupported)");
    EXPECT_EQ(USBFirmware->GetDeviceName(2), "unknown device");
    EXPECT_EQ(USBFirmware->GetDeviceName(20), "NG-U6");
    EXPECT_EQ(USBFirmware->GetDeviceVersion(14), "1.01, 1.02, 1.12, 1.14*");
    EXPECT_EQ(USBFirmware->GetDeviceVersion(2), "");
    // Type 0 passes only together with version 0.
    EXPECT_TRUE(USBFirmware->Check(0, 0));
    EXPECT_FALSE(USBFirmware->Check(0, 1));
    EXPECT_TRUE(USBFirmware->Check(16, 0x0312));
    EXPECT_FALSE(USBFirmware->Check(99, 0x0100));
    // The high byte is the major version and the low byte is printed as two hex digits, so 0x0114
    // reads 1.14 and not 1.20.
    EXPECT_EQ(TCfgFirm(1, "x", 0x0114, false).VersionStr(), "1.14");
}

TEST(SupportScreen, TheSeparatorStandsBetweenTheColumns) {
    TCmdHarness h;
    // Both Print calls take the separator from UsbDevice, so it has to be set before them. It
    // follows the padded name column, and the leading line break in the expected texts ties each
    // match to the start of a row.
    UsbDevice->FSeparator = ";";
    Module->Print();
    EXPECT_TRUE(h.Out().contains("\n RM-21Bx     ;OS: [3.00(116A)]\n"));
    USBFirmware->Print();
    EXPECT_TRUE(h.Out().contains("\n PK-U2A      ;FW: [1.01, 1.02, 1.12, 1.14*]\n"));
}
