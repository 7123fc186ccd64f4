/*
 * Compares complete texts built from facts filled in by hand, so the order of parts, the
 * separators and the line ends all count. Some tests go on changing one structure between checks,
 * so a later expectation also depends on the assignments before it. An absent fact takes its label
 * and separator with it, which is what most variations probe.
 */
#include "common/systeminfo.h"

#include <gtest/gtest.h>

TEST(SystemInfo, FileSizeToStr) {
    // A unit gives way to the next only above its limit: 1024 is still bytes and 1048576 still kB,
    // while one byte more gives 1 kB or 1 MB. Zero loses its digit but keeps the blank. In the
    // brackets only the last three digits are set apart, hence "1048 576".
    const std::pair<qint64, const char*> cases[] = {
        {0, " bytes"},
        {-1, "-1 bytes"},
        {1024, "1024 bytes"},
        {1025, "1 kB  (1 025 bytes)"},
        {1536, "1.5 kB  (1 536 bytes)"},
        {1048576, "1024 kB  (1048 576 bytes)"},
        {1048577, "1 MB"},
        {3 * 1048576 + 262144, "3.25 MB"},
        {1073741825, "1 GB"},
        {1610612736, "1.5 GB"},
    };
    for (const auto& [size, text] : cases)
        EXPECT_EQ(FileSizeToStr(size), text) << size;
}

TEST(SystemInfo, MainCaption) {
    // Mode 0 leaves the project name out, though it is passed.
    EXPECT_EQ(MainCaptionText(0, "Demo", "4.05"), "ORVA IDE 4.05");
    EXPECT_EQ(MainCaptionText(1, "Demo", "4.05"), "Demo [Edit] - ORVA IDE 4.05");
    EXPECT_EQ(MainCaptionText(2, "Demo", "4.05"), "Demo [Debug] - ORVA IDE 4.05");
}

TEST(SystemInfo, SystemTextNamesTheDeviceOfTheActiveInterface) {
    TSystemInfoFacts f;
    f.Version = "4.05";
    f.UsbDllVersion = "1.0.26";
    f.WinUsbDllVersion = "-";
    f.OSText = "Debian GNU/Linux 12 (bookworm) x86_64 (Version 6.1, Build 0, 64-bit Edition)";
    f.Language = "English";
    f.Interface = iUSB;
    f.Device = {true, "PK-U04", "0A0B0C0D", "4.05", "MPUSB", {}};
    const QString head =
        "ORVA IDE: 4.05 (1.11.2017), MPUSBAPI: 1.0.26, WINUSBAPI: -\r\n"
        "OS: Debian GNU/Linux 12 (bookworm) x86_64 (Version 6.1, Build 0, 64-bit Edition)\r\n"
        "Language: English";
    EXPECT_EQ(SystemInfoText(f),
              head + "\r\n\r\nProgrammer Type: PK-U04, ID: 0A0B0C0D, Version: 4.05, Driver type: MPUSB");
    // The facts above carry over. The extra line goes between the language and the blank line; the
    // UDP driver type comes from the interface, as the device's own driver field is empty.
    f.VirtualMachine = true;
    f.Interface = iUDP;
    f.Device = {true, "My gateway", "20000001", {}, {}, {}};
    EXPECT_EQ(
        SystemInfoText(f),
        head + "\r\nVirtual machine: Yes\r\n\r\nProgrammer Type: My gateway, ID: 20000001, Driver type: UDP");
    f.Interface = iCOM;
    f.Device.Present = false; // not a CDC-class device
    // Without a device its line goes, but the blank line before it stays.
    EXPECT_EQ(SystemInfoText(f), head + "\r\nVirtual machine: Yes\r\n\r\n");
}

TEST(SystemInfo, DeviceText) {
    const TInfoDevice usb{true, "PK-U04", "0A0B0C0D", "4.05", "WINUSB", {}};
    // With true only the bare ID comes back and the extra text "x" is dropped; with false that
    // text is joined on at the end.
    EXPECT_EQ(USBDeviceInfoText(iUSB, usb, true, "x"), "0A0B0C0D");
    EXPECT_EQ(USBDeviceInfoText(iUSB, usb, false, "Module: none"),
              "USB device type: PK-U04, ID: 0A0B0C0D, Version: 4.05, Driver type: WINUSB, Module: none");
    TInfoDevice none = usb;
    none.Present = false; // type code 0
    EXPECT_EQ(USBDeviceInfoText(iUSB, none, false, "x"), "");
    const TInfoDevice com{true, "PK-CDC", "0C000001", "1.02", {}, "/dev/ttyACM0"};
    // For iCOM the port takes the place of the driver type.
    EXPECT_EQ(USBDeviceInfoText(iCOM, com, false, "e"),
              "USB device type: PK-CDC, ID: 0C000001, Version: 1.02, COM port: /dev/ttyACM0, e");
    // Empty although the device is present: the interface decides first.
    EXPECT_EQ(USBDeviceInfoText(iUDP, usb, false, "e"), "");
}

TEST(SystemInfo, ModuleAndServiceToolTexts) {
    TModuleInfoFacts m;
    m.ID = "81000001";
    // At 0x34 the text starts with a comma and omits the type even though TypeName is set; the
    // cases with 0x40 and 0x38 below start with the type.
    m.OS_B = 0x34;
    m.OS = "3.04";
    m.OS_Build = "0893";
    m.MCUName = "PIC16F886";
    m.TypeName = "TR-52D";
    EXPECT_EQ(ModuleInfoText(m, false), ", MID: 81000001, OS version: 3.04 (0893), MCU type: PIC16F886");
    EXPECT_EQ(ModuleInfoText(m, true), "81000001");

    m.OS_B = 0x40;
    m.IL = m.FCC = true;
    m.FCCIDText = "2ABCD-TR72";
    m.OS_Official = false;
    m.ShowOSDetails = true;
    m.OriginalOSText = "4.00 (08B8)";
    m.OS_CheckSum = 0xA;
    m.MCUName = "PIC16LF1938";
    EXPECT_EQ(ModuleInfoText(m, false),
              "TR module type: TR-52D-IL, FCC ID: 2ABCD-TR72, MID: 81000001, OS version: "
              "3.04 (0893) Unofficial OS build, MCU type: PIC16LF1938, Original OS version: "
              "4.00 (08B8), OS Checksum: 0A");
    // An empty ID empties the whole text, whatever other facts are still set.
    m.ID.clear();
    EXPECT_EQ(ModuleInfoText(m, false), "");

    TRAKTInfoFacts r;
    r.Version = "4.05";
    r.RAKTVersion = "1.20";
    r.RFBand = "868 MHz";
    r.Device = {true, "PK-U04", "0A0B0C0D", "4.05", {}, {}};
    // Filled by position, so the values must follow the order in which the structure declares its
    // fields.
    r.Module = {"81000002", 0x38, false,       false, "TR-72D", {}, "3.08",
                "0893",     true, "PIC16F886", false, {},       0};
    EXPECT_EQ(RAKTInfoText(r),
              "ORVA IDE: 4.05 (1.11.2017)\r\nRAKT version: 1.20, RF Band: 868 MHz\r\n"
              "Programmer Type: PK-U04, ID: 0A0B0C0D, Version: 4.05\r\n"
              "TR module type: TR-72D, MID: 81000002, OS version: 3.08 (0893), MCU type: PIC16F886");
}
