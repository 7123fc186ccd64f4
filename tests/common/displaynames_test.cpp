/*
 * Checks the conversions between numeric codes and the names shown for MCUs, modules, devices,
 * radio settings and versions. Where a conversion has an inverse, the tests run it both ways, and
 * out-of-range input is expected to give a fixed fallback. Most expectations sit in parallel
 * arrays in which one position describes one item. Two tests use the global SetupIDE: one loads
 * its module table if that is still empty, the other changes OriginalOS and puts it back.
 */
#include "common/displaynames.h"
#include "common/moduleinfo.h"

#include "state/setupide.h"

#include <gtest/gtest.h>

// Position i describes the same MCU in all four arrays, so a new entry must go into each of them
// and into the loop limit. The last position ties code 0 to the unknown MCU in both directions.
TEST(DisplayNames, McuNamesAndCodes) {
    const TPICType pics[] = {PIC16LF819, PIC16LF88, PIC16F886, PIC16LF1938, MCUUNKNOWN};
    const char* names[] = {"PIC 16LF819", "PIC 16LF88", "PIC 16F886", "PIC 16LF1938", "unknown"};
    const char* families[] = {"RM-xx", "RM-xxA", "RM-xxB", "RM-xxD", "unknown"};
    const uint8_t codes[] = {1, 2, 3, 4, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(PICTypeToStr(pics[i]), QString(names[i]));
        EXPECT_EQ(GetModuleFamilyName(pics[i]), QString(families[i]));
        EXPECT_EQ(PICTypeToCode(pics[i]), codes[i]);
        EXPECT_EQ(CodeToPICType(codes[i]), pics[i]);
    }
    // 0x0C is binary 1100; its low three bits give 4, the code of PIC16LF1938.
    EXPECT_EQ(CodeToPICType(0x0C), PIC16LF1938); // only the low three bits count
    EXPECT_EQ(CodeToPICType(5), MCUUNKNOWN);
    EXPECT_EQ(CodeToPICType(7), MCUUNKNOWN);
}

TEST(DisplayNames, ModuleTypeCodesAndSeries) {
    // Indexed by the upper nibble of the type byte: 0 gives module index 2, 13 gives 9, and 255
    // marks a nibble without a module.
    const uint8_t nibbles[] = {2, 7, 8, 3, 12, 255, 255, 255, 4, 5, 6, 10, 11, 9};
    // The low nibble is filled with ones to show that it has no influence on the result.
    for (int n = 0; n < 14; ++n)
        EXPECT_EQ(MTypeToModuleIndex(uint8_t(n << 4 | 0x0F)), nibbles[n]) << n;
    EXPECT_EQ(MTypeToModuleIndex(0x3F), 3);
    EXPECT_EQ(MTypeToModuleIndex(0xE5), 255);
    EXPECT_EQ(MTypeToModuleIndex(0xFF), 255);
    EXPECT_EQ(MTypeToModuleIndex(0x55), 255);
    // Each index from 2 to 12 occurs once in the table above, so converting to a type byte and
    // back must return it.
    for (uint8_t index = 2; index <= 12; ++index)
        EXPECT_EQ(MTypeToModuleIndex(ModuleIndexToMType(index)), index);
    EXPECT_EQ(ModuleIndexToMType(9), 0xD0);

    // Runs one step past both ends of the table. Indexes 2 to 7 belong to series 0, 8 to 12 to
    // series 1, and the rest give 255.
    for (int index = -1; index <= 13; ++index) {
        const uint8_t expected = index >= 2 && index <= 7 ? 0 : index >= 8 && index <= 12 ? 1 : 255;
        EXPECT_EQ(GetModuleSeries(index), expected) << index;
        EXPECT_EQ(IsModuleInSeries(index, 0), expected == 0);
        EXPECT_EQ(IsModuleInSeries(index, 1), expected == 1);
        // 255 means no series and is not a series to belong to: index 0 yields 255 from
        // GetModuleSeries, yet it is not reported as a member.
        EXPECT_FALSE(IsModuleInSeries(index, 255));
    }
    EXPECT_EQ(GetModuleSeriesName(0), "RM-2xMx");
    EXPECT_EQ(GetModuleSeriesName(1), "RM-4xMx");
    EXPECT_EQ(GetModuleSeriesName(255), "-");
    EXPECT_EQ(GetModuleSeriesName(2), "unknown");
    EXPECT_EQ(GetFCCIDText(2, true), "R24-RM-2XX");
    EXPECT_EQ(GetFCCIDText(8, true), "unknown");
    EXPECT_EQ(GetFCCIDText(2, false), "-");
}

TEST(DisplayNames, ModuleTypeNamesFromTheTable) {
    // The table is shared by the whole process, so it is loaded only if nothing has filled it
    // before; the test then works alone and in any order.
    if (SetupIDE.TypeModule.isEmpty())
        SetupIDE.LoadHWDefinition();
    EXPECT_EQ(GetModuleTypeName(SetupIDE.TypeModule, 0, true, false), "unknown");
    EXPECT_EQ(GetModuleTypeName(SetupIDE.TypeModule, 1, true, false), "RM-22Bx");
    EXPECT_EQ(GetModuleTypeName(SetupIDE.TypeModule, 12, true, true), "(K)RM-47x");
    EXPECT_EQ(GetModuleTypeName(SetupIDE.TypeModule, 13, true, false), "unknown");
    EXPECT_EQ(GetModuleTypeName(SetupIDE.TypeModule, 8, false, true), "(K)TR");
    EXPECT_EQ(GetModuleTypeName(SetupIDE.TypeModule, 8, false, false), "");
    // Rows 1 to 12 are the valid ones; 0 and 13 gave unknown above. With these flags the result is
    // the table's own name, without the (K) prefix.
    for (int row = 1; row <= 12; ++row)
        EXPECT_EQ(GetModuleTypeName(SetupIDE.TypeModule, row, true, false), SetupIDE.TypeModule[row].Name);
}

TEST(DisplayNames, DevicesAndRadioSettings) {
    // The position is the device code. Codes 11 and 12 have no model.
    const char* models[] = {"NG-U2",  "PK-U1",  "PK-U3",  "NG-U3",   "NG-U13",  "PK-U2", "NG-U4",  "NG-U3A",
                            "NG-MD1", "NG-U5",  "NG-E1",  "Unknown", "Unknown", "NG-M2", "PK-U2A", "NG-E2",
                            "NG-W1",  "NG-M2A", "NG-E2A", "NG-U13A", "NG-U6",   "NG-U7"};
    // Picture numbers do not follow the codes and may be shared: codes 3 and 7 both use picture 5.
    const int pictures[] = {0, 1, 0, 5, 4, 2, 3, 5, 6, 7, 22, 0, 0, 8, 10, 9, 18, 8, 21, 4, 24, 0};
    for (int code = 0; code < 22; ++code) {
        EXPECT_EQ(DeviceTypeToStr(uint8_t(code)), QString(models[code]));
        EXPECT_EQ(GetDeviceImageIndex(uint8_t(code)), pictures[code]);
        // Two codes share this text, so it cannot be turned back into one of them; StrToDeviceType
        // answers 32 instead, as checked below.
        if (QString(models[code]) != "Unknown") {
            EXPECT_EQ(StrToDeviceType(models[code]), code);
        }
    }
    EXPECT_EQ(DeviceTypeToStr(22), "Unknown");
    EXPECT_EQ(StrToDeviceType("Unknown"), 32);
    EXPECT_EQ(StrToDeviceType("ng-u4"), 32); // exact comparison
    EXPECT_TRUE(GetDeviceProductURL(14).endsWith("/products/development-tools/development-kits/pk-u2a"));
    EXPECT_TRUE(GetDeviceProductURL(6).endsWith("/products/gateways/ng-u4"));
    EXPECT_TRUE(GetDeviceProductURL(6).startsWith("https://"));
    EXPECT_EQ(GetDeviceProductURL(0), "");
    EXPECT_EQ(GetDeviceProductURL(11), "");
    EXPECT_EQ(GetDeviceImageIndex(200), 0);

    EXPECT_EQ(InterfaceToStr(iUSB), "USB: ");
    EXPECT_EQ(InterfaceToStr(iCloud), "Cloud: ");
    EXPECT_EQ(InterfaceToStr(iUDP), "UDP: ");
    EXPECT_EQ(InterfaceToStr(iCOM), "COM: ");
    EXPECT_EQ(InterfaceToStr(iNone), "");
    EXPECT_EQ(DriverTypeToStr(MPUSB), "MPUSB");
    EXPECT_EQ(DriverTypeToStr(WINUSB), "WINUSB");
    EXPECT_EQ(RFPowerToStr(3), "Very Low");
    EXPECT_EQ(RFPowerToStr(4), "");
    EXPECT_EQ(RFBandToStr(2, false), "433");
    EXPECT_EQ(RFBandToStr(1, true), "916 MHz");
    // An undefined band has an empty name, but the unit is still appended.
    EXPECT_EQ(RFBandToStr(5, true), " MHz");
    EXPECT_EQ(BaudRateToStr(7), "115200 Bd");
    EXPECT_EQ(BaudRateToStr(8), "unknonwn");
    EXPECT_EQ(WifiSecurityToStr(9), "WPA2");
    EXPECT_EQ(WifiSecurityToStr(3), "N/A");
    // The number is a position in the given list, so with two names both 2 and -1 fall outside.
    EXPECT_EQ(GetUDPProtocolName(1, {"A", "B"}), "B");
    EXPECT_EQ(GetUDPProtocolName(2, {"A", "B"}), "unknown");
    EXPECT_EQ(GetUDPProtocolName(-1, {"A", "B"}), "unknown");
}

TEST(DisplayNames, Versions) {
    // The high nibble is the major version and the low nibble the minor one, printed as two
    // decimal digits, so 0x4A becomes 4.10.
    EXPECT_EQ(ByteVersionToStr(0x35), "3.05");
    EXPECT_EQ(ByteVersionToStr(0x4A), "4.10");
    EXPECT_EQ(ByteVersionBuildToStr(0x40, 0x08B8), "4.00(08B8)");
    // The build is printed as uppercase hexadecimal, padded to four digits.
    EXPECT_EQ(ByteVersionBuildToStr(0x40, 0xabc), "4.00(0ABC)");
    // The D suffix comes from the MCU type, not from the version byte.
    EXPECT_EQ(OSVersionToStr(0x42, PIC16LF1938), "4.02D");
    EXPECT_EQ(OSVersionToStr(0x36, PIC16F886), "3.06");
    EXPECT_EQ(WordVersionToStr(0x0123, 255), "1.23");
    // The second argument masks the low byte: 0x9F and 0x7F give 0x1F, while the high byte 0x1A
    // stays whole. A mask of 255 changes nothing.
    EXPECT_EQ(WordVersionToStr(0x1A9F, 0x7F), "1A.1F");
}

TEST(DisplayNames, OriginalOsText) {
    // Copy of the shared table, written back at the end so that the added 08D7 entry does not
    // reach other tests.
    const TOriginalOS saved = SetupIDE.OriginalOS;
    TOSItem listed;
    listed.OS = "4.02D";
    listed.OSbuild = "08D7";
    SetupIDE.OriginalOS.insert("08D7", listed);
    struct Case {
        const char* original;
        const char* build;
        const char* os;
        const char* text;
    };
    // The 08D7 row shows that the listed entry wins over the module's own 4.05D. For 08B2 the
    // module's OS text is used while its build is still the original one; once the build differs,
    // the text becomes 4.00D+. The last row is not a hexadecimal number and gives no text.
    const Case cases[] = {
        {"", "08B8", "4.00D", ""},
        {"3737", "", "", "3.07D (0870)"},
        {"3838", "", "", "3.08D (0879)"},
        {"3939", "", "", "3.09D (087A)"},
        {"08D7", "08D7", "4.05D", "4.02D (08D7)"},
        {"08B1", "08B1", "4.01D", "4.00D (08B1)"},
        {"08B2", "08B2", "4.01D", "4.01D (08B2)"},
        {"08B2", "08C0", "4.01D", "4.00D+ (08B2)"},
        {"08G2", "08B2", "4.01D", ""},
    };
    for (const Case& c : cases) {
        TModuleInfo info;
        info.OS_OriginalBuild = c.original;
        info.OS_Build = c.build;
        info.OS = c.os;
        EXPECT_EQ(GetOriginalOSText(SetupIDE.OriginalOS, info), QString(c.text)) << c.original;
    }
    SetupIDE.OriginalOS = saved;
}
