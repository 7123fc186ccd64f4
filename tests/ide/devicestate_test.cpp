/*
 * Checks the functions that turn plain facts about a device, its link and the project's module
 * into LED states, panel texts and enabled actions. Tests fill a facts structure, call one
 * function and read the view or result it returns, so no device has to be started. The functions
 * keep no state between calls for the caller: the LED timer test, for one, copies the phase and
 * flash count from each step into the facts of the next. Table-driven tests put values on both
 * sides of a limit next to each other.
 */
#include "common/displaynames.h"
#include "ide/shell/deviceactions.h"
#include "ide/shell/devicestatus.h"

#include <gtest/gtest.h>

TEST(DeviceStatus, ModuleStatusGivesTheLEDState) {
    struct Case {
        uint8_t Status;
        bool Tool;
        TDeviceInterface Iface;
        int LED;
    };
    // 0x3E, 0x3F and 0x40 follow each other but give 1, 2 and 3, so a range check that is off by
    // one fails here. 0x81 gives 5 only with the service tool and not over COM: the same status is
    // 4 without the tool and 4 with it on iCOM.
    const Case cases[] = {
        {0x55, false, iUSB, 3}, {0xC5, false, iUSB, 1}, {0x81, true, iUSB, 5},  {0x81, false, iUSB, 4},
        {0x81, true, iCOM, 4},  {0x82, false, iUSB, 4}, {0x00, false, iUSB, 2}, {0x3F, false, iUSB, 2},
        {0x88, false, iUSB, 2}, {0xFF, false, iUSB, 2}, {0x3E, false, iUSB, 1}, {0xA1, false, iUSB, 1},
        {0x40, false, iUSB, 3}, {0x7F, false, iUSB, 3}, {0x83, false, iUDP, 2}, {0x10, false, iUSB, 1},
    };
    // The status is cast to int for the failure message, because a uint8_t would be printed as a
    // character.
    for (const Case& c : cases)
        EXPECT_EQ(ModuleStatusLED(c.Status, c.Tool, c.Iface), c.LED) << int(c.Status);
}

TEST(DeviceStatus, UDPStatusLEDAndLook) {
    EXPECT_EQ(UDPStatusLED(UDP_READY), 2);
    EXPECT_EQ(UDPStatusLED(UDP_DATAWRITE_OK), 2);
    EXPECT_EQ(UDPStatusLED(UDP_DATAREAD_OK), 3);
    EXPECT_EQ(UDPStatusLED(UDP_ETHERNET_NO), 1);
    EXPECT_EQ(UDPStatusLED(UDP_CRC_ERROR), 1);
    // A KRO error leaves the LED dark but the text is shown dark.
    EXPECT_EQ(UDPStatusLED(UDP_KRO_ERROR), -1);
    EXPECT_TRUE(UDPStatusDark(UDP_KRO_ERROR));
    EXPECT_EQ(UDPStatusLED(UDP_NO), -1);
    EXPECT_FALSE(UDPStatusDark(UDP_DATAWRITE_OK));
}

// The second argument is the text to fall back on: a status with no text of its own, such as
// USB_DEVICE_TAKEN, gives it back unchanged, while NO gives an empty text.
TEST(DeviceStatus, USBStatusTexts) {
    const QString old = QStringLiteral("old");
    EXPECT_EQ(StatusUSBToStr(NO, old), QString());
    EXPECT_EQ(StatusUSBToStr(USB_READ_ERROR, old), QStringLiteral("<> USB device error"));
    EXPECT_EQ(StatusUSBToStr(USB_SENDLEN_ERROR, old), QStringLiteral("<> USB device error"));
    // The capital E is part of the expected text and is what tells a pipe error from a read or
    // send error.
    EXPECT_EQ(StatusUSBToStr(USB_PIPE_ERROR, old), QStringLiteral("<> USB device Error"));
    EXPECT_EQ(StatusUSBToStr(USB_OK, old), QStringLiteral("<> USB device connected"));
    EXPECT_EQ(StatusUSBToStr(USB_DEVICE_NOTFREE, old), QStringLiteral("<> USB device not connected"));
    EXPECT_EQ(StatusUSBToStr(USB_DEVICE_TAKEN, old), old);
}

TEST(DeviceStatus, AbsentDeviceShowsNotConnectedDark) {
    TUSBStatusFacts f;
    f.Check = false;
    f.Status = USB_DEVICE_NOTFOUND;
    // Must not reach the panel: the view replaces it with the not connected text and asks for the
    // module text to be cleared.
    f.ModuleStatusText = QStringLiteral("stale");
    const TUSBStatusView v = USBDeviceStatus(f);
    EXPECT_TRUE(v.Dark);
    EXPECT_EQ(v.LED, 1);
    EXPECT_EQ(v.Text, QStringLiteral("<> USB device not connected"));
    EXPECT_TRUE(v.ClearModuleText);
    EXPECT_TRUE(v.SetPanel0); // no ID and not locked: panel 0 text cleared
    EXPECT_TRUE(v.Panel0Text.isEmpty());
    EXPECT_FALSE(v.CDCORVA || v.GatewayTool);
}

// An operation ends after its device went away and refreshes the status with no exchange status
// of its own: the panel keeps saying the device is not connected instead of going blank.
TEST(DeviceStatus, OperationEndAfterTheDeviceWentAwayShowsNotConnected) {
    TUSBStatusFacts f;
    f.Check = true;
    // StatusUSBToStr gives an empty text for NO, so the text expected below has to come from
    // Connect being false.
    f.Status = NO;
    f.Present = true; // not known to be absent: no device change said so
    f.Connect = false;
    const TUSBStatusView v = USBDeviceStatus(f);
    EXPECT_TRUE(v.Dark);
    EXPECT_EQ(v.Text, QStringLiteral("<> USB device not connected"));
    // An exchange that failed on a closed device still names its failure.
    f.Status = USB_PIPE_ERROR;
    EXPECT_EQ(USBDeviceStatus(f).Text, QStringLiteral("<> USB device Error"));
}

TEST(DeviceStatus, ErrorTextKeepsTheModuleText) {
    TUSBStatusFacts f;
    f.Status = USB_READ_ERROR;
    f.Present = f.Connect = true;
    const TUSBStatusView v = USBDeviceStatus(f);
    EXPECT_EQ(v.Text, QStringLiteral("<> USB device error"));
    // An exchange error on a connected device replaces only the status text; an absent device has
    // the module text cleared as well.
    EXPECT_FALSE(v.ClearModuleText);
    EXPECT_EQ(v.LED, 1);
}

TEST(DeviceStatus, GoodStatusShowsTheModuleLight) {
    TUSBStatusFacts f;
    f.Status = USB_OK;
    f.Present = f.Connect = true;
    f.ModuleStatus = 0x81;
    f.ModuleStatusText = QStringLiteral("Programming mode");
    // Shorter than eight hex digits, so the hint has to be padded with zeros: [00ABCDEF].
    f.ID = 0x00ABCDEF;
    f.DType = 14;
    // For type 14 this version has all three CDC actions, while 0x10F in the type table further
    // down has only CDCORVA.
    f.VerI = 0x110;
    f.Instance = 0;
    f.Alias = QStringLiteral("Bench");
    const TUSBStatusView v = USBDeviceStatus(f);
    EXPECT_FALSE(v.Dark);
    // The same state that ModuleStatusLED gives for 0x81 without the service tool.
    EXPECT_EQ(v.LED, 4);
    EXPECT_EQ(v.Text, f.ModuleStatusText);
    EXPECT_TRUE(v.ModulePanelsEnabled);
    // The alias takes the panel itself, and the device type and ID move into the hint.
    EXPECT_EQ(v.Panel0Text, QStringLiteral("Bench"));
    EXPECT_EQ(v.Panel0Hint, DeviceTypeToStr(14) + QStringLiteral(" <B>[00ABCDEF]"));
    EXPECT_TRUE(v.CDCORVA && v.CDCSPI && v.CDCUART);
}

// The OS panel does not follow the other module panels: with the same module status it is on for
// an unofficial OS while they are off, and it goes off once the OS is official.
TEST(DeviceStatus, UnofficialOSKeepsPanel9) {
    TUSBStatusFacts f;
    f.ModuleStatus = 0x00;
    f.OSPanelText = QStringLiteral("OS 4.03 (08C8)");
    f.OSOfficial = false;
    EXPECT_TRUE(USBDeviceStatus(f).OSPanelEnabled);
    EXPECT_FALSE(USBDeviceStatus(f).ModulePanelsEnabled);
    EXPECT_TRUE(USBDeviceStatus(f).RearmAnnouncements);
    f.OSOfficial = true;
    EXPECT_FALSE(USBDeviceStatus(f).OSPanelEnabled);
}

TEST(DeviceStatus, DeviceTypeActionsFollowTypeAndFirmware) {
    struct Case {
        uint8_t Type;
        uint16_t Ver;
        // There is no column for CDCUART, since it is expected to equal SPI in each row.
        bool Tool, GW, ORVA, SPI;
    };
    // Pairs of rows show the firmware limits. Type 15 gains the gateway tool between 0x219 and
    // 0x220, type 3 gains CDCORVA at 0x203, and type 9 has CDCORVA at 0x105 and adds SPI and UART
    // at 0x106. Type 20 has them even at version 0, until the active service tool takes them away.
    const Case cases[] = {
        {15, 0x220, false, true, false, false}, {15, 0x219, false, false, false, false},
        {16, 0x100, false, true, false, false}, {17, 0x2FF, false, false, false, false},
        {3, 0x203, false, false, true, false},  {3, 0x202, false, false, false, false},
        {9, 0x105, false, false, true, false},  {9, 0x106, false, false, true, true},
        {14, 0x10F, false, false, true, false}, {20, 0x000, false, false, true, true},
        {20, 0x000, true, false, false, false},
    };
    for (const Case& c : cases) {
        TUSBStatusFacts f;
        f.Connect = f.Present = true;
        f.Status = USB_OK;
        f.ID = 1;
        f.DType = c.Type;
        f.VerI = c.Ver;
        f.ServiceToolActive = c.Tool;
        const TUSBStatusView v = USBDeviceStatus(f);
        EXPECT_EQ(v.GatewayTool, c.GW) << int(c.Type);
        EXPECT_EQ(v.CDCORVA, c.ORVA) << int(c.Type);
        EXPECT_EQ(v.CDCSPI, c.SPI) << int(c.Type);
        EXPECT_EQ(v.CDCUART, c.SPI) << int(c.Type);
    }
}

namespace {

// Base facts that pass the module gates below: type 8 and OS index 6 are enough for the TR
// configuration and for external EEPROM. A test changes the fields it is about, so whatever
// differs in the result follows from them. OS index 5 already loses the external EEPROM.
TDeviceActionFacts ModuleProject() {
    TDeviceActionFacts f;
    f.ProjectOpen = true;
    f.ModuleType = 8;
    f.ModuleOS = 6;
    return f;
}

} // namespace

TEST(DeviceActions, ReadyEnablesDeviceCommandsUnreadyDisablesThem) {
    const TDeviceActionFacts f = ModuleProject();
    for (bool ready : {true, false}) {
        const TDeviceActionResult r = DeviceActions(ready, f);
        for (const char* n :
             {"ActionDeviceInfo", "ActionUpload", "ActionErase", "ActionDiscovery", "ActionSSpin",
              "ActionRFProgrammerCreateLT", "ActionEnterProg", "ActionShowCloneMID", "ActionEraseLicFlash"})
            EXPECT_EQ(r.Is(QLatin1String(n)), ready) << n;
        // Off in both rounds, so unlike the actions above it does not follow the ready flag.
        EXPECT_FALSE(r.Is(QStringLiteral("ActionRFProgrammerRemove")));
        EXPECT_EQ(r.Unready, !ready);
    }
}

TEST(DeviceActions, NoModuleOrCOMKeepsToolActionsOff) {
    TDeviceActionFacts f = ModuleProject();
    f.ModuleType = 1;
    TDeviceActionResult r = DeviceActions(true, f);
    EXPECT_FALSE(r.Is(QStringLiteral("ActionRFProgrammerCreateLT")));
    EXPECT_FALSE(r.Is(QStringLiteral("ActionRFProgrammerCreateSD")));
    EXPECT_TRUE(r.ClearExtendedFlash);

    // Starts again from the base facts, so the actions that go off below do so because of COM and
    // not because of module type 1.
    f = ModuleProject();
    f.Interface = iCOM;
    r = DeviceActions(true, f);
    for (const char* n : {"ActionSSpin", "ActionRAKTcreate", "ActionRAKTCreateRFProgrammer",
                          "ActionRFProgrammerCreateLT", "ActionShowCloneMID"})
        EXPECT_FALSE(r.Is(QLatin1String(n))) << n;
    EXPECT_TRUE(r.Is(QStringLiteral("ActionUpload")));
}

TEST(DeviceActions, OldOSDropsExternalEeprom) {
    TDeviceActionFacts f = ModuleProject();
    f.ModuleOS = 5;
    const TDeviceActionResult r = DeviceActions(true, f);
    for (const char* n : {"UploadM5", "EraseM5", "ActionEraseEepromEx", "ActionUploadEE", "CheckEraseEEEPROM",
                          "ActionShowCloneMID", "ActionShowUpgradeOS"})
        EXPECT_FALSE(r.Is(QLatin1String(n))) << n;
    EXPECT_TRUE(r.ClearExternalEeprom);
    // The default of true makes a missing entry fail: the result must hold an explicit false for
    // the box to be unchecked.
    EXPECT_FALSE(r.Checked.value(QStringLiteral("UploadM5"), true));
}

// The TR configuration needs a module of type 2 or more with an OS index of 2 or more; the service
// tool, while active, keeps the commands to itself.
TEST(DeviceActions, TRConfigurationNeedsAModuleAndOS) {
    struct Case {
        int Type, OS;
        bool Tool, Config;
        int Section; // the tree's TR Configuration section: 1 usable, 0 greyed, -1 untouched
    };
    // The row {3, 1} shows that the two outcomes have different conditions: the section stays
    // usable because the module type is high enough, although OS index 1 keeps the commands off.
    // Types 1 and 0 grey the section too.
    const Case cases[] = {{8, 12, false, true, 1}, {3, 2, false, true, 1},  {3, 1, false, false, 1},
                          {1, 0, false, false, 0}, {0, 0, false, false, 0}, {1, 0, true, true, -1}};
    for (const Case& c : cases) {
        TDeviceActionFacts f = ModuleProject();
        f.ModuleType = c.Type;
        f.ModuleOS = c.OS;
        f.ServiceToolActive = c.Tool;
        // Names the row in a failure message, for example 8 * 100 + 12 = 812 for type 8 with OS
        // index 12.
        SCOPED_TRACE(c.Type * 100 + c.OS);
        const TDeviceActionResult r = DeviceActions(true, f);
        EXPECT_EQ(r.ClearProgConfig, !c.Config);
        // An optional without a value maps to -1, which keeps an untouched section apart from one
        // that is explicitly greyed (0).
        EXPECT_EQ(r.ConfigSectionEnabled ? int(*r.ConfigSectionEnabled) : -1, c.Section);
        // Enabled has no entry here at all, which is not the same as an entry that says off: the
        // action keeps the state it had. The checks below are about entries, so they do not apply.
        if (c.Tool) {
            EXPECT_FALSE(r.Enabled.contains(QStringLiteral("UploadM4")));
            continue;
        }
        EXPECT_EQ(r.Is(QStringLiteral("UploadM4")), c.Config);
        EXPECT_EQ(r.Is(QStringLiteral("ActionConfiguration")), c.Config);
        EXPECT_EQ(r.Is(QStringLiteral("ActionRFProgrammerCreateLT")), c.Config);
        EXPECT_EQ(r.Is(QStringLiteral("ActionRFProgrammerCreateSD")), c.Config);
        // The RF programming actions have to use the same module gate as the normal device
        // actions.
        EXPECT_EQ(RFProgActions(true, f).Is(QStringLiteral("ActionRFProgrammerCreateSD")), c.Config);
    }
    // The erase-before boxes are usable while Erase Before Upload is on.
    TDeviceActionFacts f = ModuleProject();
    // Run with the device not ready, so the two boxes are seen to depend on EraseBefore and not on
    // the ready flag.
    for (bool before : {false, true}) {
        f.EraseBefore = before;
        const TDeviceActionResult r = DeviceActions(false, f);
        EXPECT_EQ(r.Is(QStringLiteral("CheckEraseLic")), before);
        EXPECT_EQ(r.Is(QStringLiteral("CheckEraseEEEPROM")), before);
    }
}

TEST(DeviceActions, KROVersionGatesNetworkCommands) {
    struct Case {
        uint16_t Version;
        bool SetMID, FRC, Config;
    };
    // The commands arrive at different versions, so each row loses one or more of them. With bit 7
    // cleared 0x02A1 is 0x0221 and must match the row above it; left unmasked it would be above
    // 0x0225, which has ActionKROConfig.
    const Case cases[] = {{0x0321, true, true, true},
                          {0x0225, true, false, true},
                          {0x0221, true, false, false},
                          {0x02A1, true, false, false}, // bit 7 is masked off
                          {0x0200, false, false, false}};
    for (const Case& c : cases) {
        TDeviceActionFacts f = ModuleProject();
        f.NetworkLoaded = f.KROVersionIDSet = true;
        // An address has to be set, because ActionSetMID stays off for node address "0" whatever
        // the version is.
        f.MapNodeAddress = QStringLiteral("3");
        f.KROVersion = c.Version;
        const TDeviceActionResult r = DeviceActions(true, f);
        EXPECT_EQ(r.Is(QStringLiteral("ActionSetMID")), c.SetMID) << c.Version;
        EXPECT_EQ(r.Is(QStringLiteral("ActionGetFRCParams")), c.FRC) << c.Version;
        EXPECT_EQ(r.Is(QStringLiteral("ActionKROConfig")), c.Config) << c.Version;
        EXPECT_EQ(r.ClearSourceCfgCheck, !c.Config);
    }
    // The highest version of the table again, but with the node address left at its default, so
    // only the address can turn ActionSetMID off.
    TDeviceActionFacts f = ModuleProject();
    f.NetworkLoaded = f.KROVersionIDSet = true;
    f.KROVersion = 0x0321;
    EXPECT_FALSE(DeviceActions(true, f).Is(QStringLiteral("ActionSetMID"))); // node address "0"
    const TDeviceActionResult off = DeviceActions(false, f);
    EXPECT_FALSE(off.Is(QStringLiteral("ActionNetworkPerform")));
    EXPECT_TRUE(off.ClearSourceGroups);
}

TEST(DeviceActions, ProgrammingModeWithRFProgrammer) {
    TDeviceActionFacts f = ModuleProject();
    f.RFProgrammerActive = true;
    // 129 is 0x81, the programming mode status used in the other tests.
    f.ModuleStatus = 129;
    TDeviceActionResult r = DeviceActions(true, f);
    EXPECT_FALSE(r.Is(QStringLiteral("ActionEnterProg")));
    EXPECT_TRUE(r.Is(QStringLiteral("ActionEndProg")));
    f.ModuleStatus = 0;
    EXPECT_FALSE(DeviceActions(true, f).Is(QStringLiteral("ActionEndProg")));
    // Back in programming mode, so that the ready flag is the only thing left that can turn
    // ActionEndProg off.
    f.ModuleStatus = 129;
    r = DeviceActions(false, f);
    EXPECT_FALSE(r.Is(QStringLiteral("ActionEndProg")));
}

TEST(DeviceActions, RFProgrammingWithServiceTool) {
    TDeviceActionFacts f = ModuleProject();
    // With the tool active, upload and leaving programming mode stay available while discovery and
    // the RF programmer go off, and the caption is greyed through its font tag. Switching the tool
    // off brings those two and the plain caption back.
    f.ServiceToolActive = true;
    TDeviceActionResult r = RFProgActions(true, f);
    EXPECT_TRUE(r.Is(QStringLiteral("ActionUpload")));
    EXPECT_FALSE(r.Is(QStringLiteral("ActionDiscovery")));
    EXPECT_FALSE(r.Is(QStringLiteral("ActionRFProg")));
    EXPECT_FALSE(r.Is(QStringLiteral("ActionRFProgrammerCreateLT")));
    EXPECT_TRUE(r.Is(QStringLiteral("ActionEndProg")));
    EXPECT_FALSE(r.Is(QStringLiteral("ActionKSMReset")));
    EXPECT_EQ(r.RFProgCaption, QStringLiteral("<html><FONT color=\"#808080\">RF Programming</FONT>"));
    f.ServiceToolActive = false;
    r = RFProgActions(true, f);
    EXPECT_TRUE(r.Is(QStringLiteral("ActionDiscovery")));
    EXPECT_TRUE(r.Is(QStringLiteral("ActionRFProgrammerCreateLT")));
    EXPECT_EQ(r.RFProgCaption, QStringLiteral("RF Programming"));
}

TEST(DeviceActions, ServiceModeFollowsTheModule) {
    TKSMFacts k;
    k.Active = true;
    k.ModuleOSByte = 0x36;
    k.Peripherals0 = 0x02; // Node, no LEDs
    k.Bonded = true;
    TDeviceActionResult r = KSMActions(k);
    EXPECT_TRUE(r.Is(QStringLiteral("ActionKSMSetMID")));
    EXPECT_FALSE(r.Is(QStringLiteral("ActionKSMIndicate")));
    EXPECT_TRUE(r.Is(QStringLiteral("ActionKSMUnbond")));
    EXPECT_FALSE(r.Is(QStringLiteral("ActionKSMBond")));
    EXPECT_FALSE(r.Is(QStringLiteral("ActionKSMConnect")));
    EXPECT_FALSE(r.Is(QStringLiteral("ActionRFProg")));
    // Three facts change at once, and the three checks that follow expect the opposite of the
    // first round: setting the MID goes off, indication and bonding come on.
    k.ModuleOSByte = 0x35;
    k.Peripherals1 = 0x02;
    k.Bonded = false;
    r = KSMActions(k);
    EXPECT_FALSE(r.Is(QStringLiteral("ActionKSMSetMID")));
    EXPECT_TRUE(r.Is(QStringLiteral("ActionKSMIndicate")));
    EXPECT_TRUE(r.Is(QStringLiteral("ActionKSMBond")));
    // Outside service mode the result leaves ActionKSMConnect out altogether, whereas in the first
    // round it was reported as off. The caller must therefore not read a missing entry as a
    // request to disable.
    k.Active = false;
    k.KSMVersion = 18;
    r = KSMActions(k);
    EXPECT_TRUE(r.Is(QStringLiteral("ActionKSMScanner")));
    EXPECT_FALSE(r.Enabled.contains(QStringLiteral("ActionKSMConnect")));
    EXPECT_EQ(r.RFProgCaption, QStringLiteral("RF Programming"));
}

// Layout 0 has the send, terminal and node fields and layout 1 has none of them. Layout 2 keeps
// Send without the SPI test and is moved; for 7 both Send and Moved are off.
TEST(DeviceActions, TerminalLayouts) {
    EXPECT_TRUE(TerminalKSMLayout(0).Send && TerminalKSMLayout(0).Terminal &&
                TerminalKSMLayout(0).NodeFields);
    EXPECT_FALSE(TerminalKSMLayout(1).Send || TerminalKSMLayout(1).Terminal ||
                 TerminalKSMLayout(1).NodeFields);
    EXPECT_TRUE(TerminalKSMLayout(2).Send && !TerminalKSMLayout(2).SPITest && TerminalKSMLayout(2).Moved);
    EXPECT_FALSE(TerminalKSMLayout(7).Send || TerminalKSMLayout(7).Moved);
}

TEST(DeviceStatus, TransportStatusGivesLEDLookAndText) {
    struct Case {
        TDeviceInterface Iface;
        TStatusCloud Cloud;
        TStatusUDP UDP;
        TStatusCOM COM;
        bool CheckMode;
        int LED;
        bool Dark;
        QString Text;      // "-" when panel 6 is left as it is
        // The default lets rows without the service tool leave this last value out.
        bool Tool = false; // the service tool is active
    };
    const QString same = QStringLiteral("same");
    // A row sets the status of its own interface and leaves the other two at their NO value. The
    // texts tell which source won: "new" is the link's text and "module" the text of the module
    // state, which appears only in rows with Check Mode on and a ready link.
    const Case cases[] = {
        {iCloud, CLOUD_READY, UDP_NO, COM_NO, false, 2, false, QStringLiteral("new")},
        {iCloud, CLOUD_DATAREAD_OK, UDP_NO, COM_NO, false, 3, false, QStringLiteral("new")},
        {iCloud, CLOUD_SSL_ERROR, UDP_NO, COM_NO, false, 1, true, QStringLiteral("new")},
        {iCloud, CLOUD_NO, UDP_NO, COM_NO, false, 0, false, QStringLiteral("new")},
        {iUDP, CLOUD_NO, UDP_DATAWRITE_OK, COM_NO, false, 2, false, QStringLiteral("new")},
        {iUDP, CLOUD_NO, UDP_CRC_ERROR, COM_NO, false, 1, true, QStringLiteral("new")},
        {iUDP, CLOUD_NO, UDP_KRO_NORESPONSE, COM_NO, false, 0, true, QStringLiteral("new")},
        // In Check Mode a ready gateway shows the module's state.
        {iUDP, CLOUD_NO, UDP_READY, COM_NO, true, 4, false, QStringLiteral("module")},
        // Programming mode under the service tool: its own LED through a gateway, not over COM.
        {iUDP, CLOUD_NO, UDP_READY, COM_NO, true, 5, false, QStringLiteral("module"), true},
        {iCOM, CLOUD_NO, UDP_NO, COM_READY, true, 4, false, QStringLiteral("module"), true},
        {iCOM, CLOUD_NO, UDP_NO, COM_DATA_READ_OK, false, 3, false, QStringLiteral("new")},
        {iCOM, CLOUD_NO, UDP_NO, COM_NOTACCESSIBLE, false, 1, true, QStringLiteral("new")},
        {iCOM, CLOUD_NO, UDP_NO, COM_NO, false, 0, false, QStringLiteral("new")},
        {iCOM, CLOUD_NO, UDP_NO, COM_READY, true, 4, false, QStringLiteral("module")},
    };
    for (const Case& c : cases) {
        TTransportStatusFacts f;
        f.Interface = c.Iface;
        f.Cloud = c.Cloud;
        f.UDP = c.UDP;
        f.COM = c.COM;
        f.CheckMode = c.CheckMode;
        f.ServiceToolActive = c.Tool;
        // Differs from PanelText, so each row has a text to write and SetText must be true.
        f.StatusText = QStringLiteral("new");
        f.PanelText = QStringLiteral("old");
        // Shows up only where the module's state is displayed: LED 4, or 5 with the service tool
        // through a gateway.
        f.ModuleStatus = 0x81;
        f.ModuleStatusText = QStringLiteral("module");
        // Needed by the COM rows in Check Mode; without it the link's own text would be shown, as
        // the end of this test checks.
        f.CDCText = true;
        const TTransportStatusView v = TransportDeviceStatus(f);
        const QString label =
            QStringLiteral("%1/%2/%3/%4").arg(int(c.Iface)).arg(int(c.Cloud)).arg(int(c.UDP)).arg(int(c.COM));
        EXPECT_EQ(v.LED, c.LED) << label.toStdString();
        EXPECT_TRUE(v.SetText) << label.toStdString();
        EXPECT_EQ(v.Text, c.Text) << label.toStdString();
        EXPECT_EQ(v.Dark, c.Dark) << label.toStdString();
    }
    // An unchanged text is not written again (the LED timer may have cleared the panel).
    TTransportStatusFacts f;
    f.Interface = iCOM;
    f.COM = COM_ERROR;
    f.StatusText = f.PanelText = same;
    EXPECT_FALSE(TransportDeviceStatus(f).SetText);
    // A COM device without the text protocol shows the link's text also in Check Mode.
    f.COM = COM_READY;
    f.CheckMode = true;
    // The module text is held back here, but the module panels are still enabled: the two are
    // decided separately.
    f.ModuleStatus = 0x82;
    f.ModuleStatusText = QStringLiteral("module");
    EXPECT_EQ(TransportDeviceStatus(f).Text, same);
    EXPECT_TRUE(TransportDeviceStatus(f).ModulePanelsEnabled);
}

TEST(DeviceStatus, TransportDevicePanel) {
    TTransportStatusFacts f;
    f.Interface = iUDP;
    f.DeviceInUse = true;
    // Broadcast comes before any device identity: the panel shows the fixed word and the hint
    // stays empty.
    f.Broadcast = true;
    EXPECT_EQ(TransportDeviceStatus(f).Panel0Text, QStringLiteral("BROADCAST"));
    EXPECT_TRUE(TransportDeviceStatus(f).Panel0Hint.isEmpty());
    f.Broadcast = false;
    // Without an alias the model is the panel text and the hint holds only the ID. Once an alias
    // is set, the model moves into the hint in front of the ID.
    f.Model = QStringLiteral("MyGW");
    f.ID = 0x20000A0B;
    EXPECT_EQ(TransportDeviceStatus(f).Panel0Text, QStringLiteral("MyGW"));
    EXPECT_EQ(TransportDeviceStatus(f).Panel0Hint, QStringLiteral("<B>[20000A0B]"));
    f.Alias = QStringLiteral("Roof");
    EXPECT_EQ(TransportDeviceStatus(f).Panel0Hint, QStringLiteral("MyGW <B>[20000A0B]"));

    f.Interface = iCOM;
    f.Alias.clear();
    // Over COM the port name is the panel text. The hint joins protocol and model and leaves out
    // the ID, although the ID is still set from above.
    f.PortName = QStringLiteral("/dev/ttyACM0");
    f.ProtocolName = QStringLiteral("CDC ORVA");
    f.CDCText = true;
    EXPECT_EQ(TransportDeviceStatus(f).Panel0Text, QStringLiteral("/dev/ttyACM0"));
    EXPECT_EQ(TransportDeviceStatus(f).Panel0Hint, QStringLiteral("CDC ORVA | <B>MyGW"));
    // Panel 7 enabled on UDP: the module panels go off, an unofficial OS stays.
    f.Interface = iUDP;
    f.Panel7Enabled = true;
    f.OSPanelText = QStringLiteral("OS 4.03");
    f.OSOfficial = false;
    const TTransportStatusView v = TransportDeviceStatus(f);
    EXPECT_TRUE(v.SetModulePanels);
    EXPECT_FALSE(v.ModulePanelsEnabled);
    EXPECT_TRUE(v.OSPanelEnabled);
}

// LEDTimerStep works out one timer tick from the facts passed in. In the returned Image, -1 means
// a dark LED and -2 means the image is not to be touched. Phase and FlashCount have to be copied
// back into the facts before the next tick, or the LED would neither blink nor end its flash.
TEST(DeviceStatus, LEDTimerBlinksInCheckModeAndFlashesOutsideIt) {
    TLEDFacts f;
    f.CheckMode = true;
    f.StavLED = 2;
    TLEDStep s = LEDTimerStep(f);
    EXPECT_TRUE(s.Phase);
    EXPECT_EQ(s.Image, 1); // state 2 is image 1
    f.Phase = s.Phase;
    EXPECT_EQ(LEDTimerStep(f).Image, -1); // off phase
    // Back to the phase that lights the LED, so -2 comes from the unknown state 7 and not from the
    // off phase.
    f.Phase = false;
    f.StavLED = 7;
    EXPECT_EQ(LEDTimerStep(f).Image, -2); // unknown states leave the image

    // Check Mode off: a flash of 2 ticks shows, then the LED goes dark.
    TLEDFacts g;
    g.FlashCount = 2;
    g.FlashImage = 1;
    s = LEDTimerStep(g);
    EXPECT_EQ(s.Image, 1);
    g.FlashCount = s.FlashCount;
    // The panel now shows the flash image. The second tick still shows it and brings the count to
    // 0, and only the tick after that turns the LED dark.
    g.Panel0Image = 1;
    s = LEDTimerStep(g);
    EXPECT_EQ(s.Image, 1);
    EXPECT_EQ(s.FlashCount, 0);
    g.FlashCount = 0;
    EXPECT_EQ(LEDTimerStep(g).Image, -1);

    // Dark LED: a stale text is cleared once the link is connected; the fixed texts stay.
    g.Panel0Image = -1;
    g.Panel6Text = QStringLiteral("<> Ready");
    g.InterfaceConnected = true;
    s = LEDTimerStep(g);
    EXPECT_TRUE(s.SetText);
    EXPECT_TRUE(s.Text.isEmpty());
    // With the link not connected and UDP broadcast on, the same text has to stay.
    g.InterfaceConnected = false;
    g.UDPBroadcast = true;
    EXPECT_FALSE(LEDTimerStep(g).SetText);
    g.UDPBroadcast = false;
    g.TerminalMode = mSPItest;
    // The fixed text is written into an empty panel, but not while the panel is dark.
    g.Panel6Text.clear();
    EXPECT_EQ(LEDTimerStep(g).Text, QStringLiteral("<> SPI test"));
    g.Panel6Dark = true;
    EXPECT_FALSE(LEDTimerStep(g).SetText);

    // A programming run keeps the LED as it is; the tool's end is announced outside it.
    TLEDFacts h;
    h.Programming = true;
    h.ViewInfoDisConnectRAKT = true;
    s = LEDTimerStep(h);
    EXPECT_TRUE(s.Stop);
    EXPECT_TRUE(s.AnnounceRAKTGone);
    // Either programming mode or a manual operation is enough to hold the announcement back; both
    // are tried in turn with the other one off.
    h.ModuleStatus = 0x81;
    EXPECT_FALSE(LEDTimerStep(h).AnnounceRAKTGone);
    h.ModuleStatus = 0;
    h.Manual = true;
    EXPECT_FALSE(LEDTimerStep(h).AnnounceRAKTGone);
}

TEST(DeviceStatus, CheckModeRules) {
    // The arguments are the Check Mode switch, the interface and the UDP broadcast flag. Broadcast
    // overrules the switch only on iUDP: on iUSB, with broadcast still true, the hint is the
    // ordinary disabled one.
    const TCheckModeView udp = CheckModeView(true, iUDP, true);
    EXPECT_FALSE(udp.Enabled);
    EXPECT_FALSE(udp.Available);
    EXPECT_EQ(udp.Image, 32);
    EXPECT_EQ(udp.Hint, QStringLiteral("Check Mode can not be enabled for UDP broadcast mode"));
    EXPECT_EQ(CheckModeView(true, iUDP, false).Image, 11);
    EXPECT_EQ(CheckModeView(false, iUSB, true).Hint, QStringLiteral("Check Mode disabled"));
}

TEST(DeviceStatus, ModulePanels) {
    const QString type = QStringLiteral("RM-44x");
    // The OS byte holds the version in its two hex digits: 0x42 goes with 4.02 and 0x34 with 3.04,
    // which is below the 3.05 limit for a type name.
    TModulePanels m = ModulePanelsOf(true, QStringLiteral("81023A5C"), type, 0x42, false,
                                     QStringLiteral("4.02D"), QStringLiteral("08B8"), true);
    EXPECT_TRUE(m.Present);
    EXPECT_EQ(m.Type, type);
    EXPECT_EQ(m.MID, QStringLiteral("MID: 81023A5C"));
    EXPECT_EQ(m.OS, QStringLiteral("OS 4.02D (08B8)"));
    EXPECT_FALSE(m.OSDark);
    // An OS before 3.05 has no type name; the IL variant and an unofficial build are marked.
    m = ModulePanelsOf(true, QStringLiteral("1"), type, 0x34, true, QStringLiteral("3.04D"),
                       QStringLiteral("0001"), false);
    EXPECT_EQ(m.Type, QStringLiteral("-IL"));
    EXPECT_TRUE(m.OSDark);
    EXPECT_EQ(m.OSHint, QStringLiteral("Unofficial OS build"));
    // Cleared when not shown or without a module; present tells which.
    m = ModulePanelsOf(false, QStringLiteral("1"), type, 0x42, false, QString(), QString(), true);
    EXPECT_TRUE(m.Present);
    EXPECT_TRUE(m.Type.isEmpty() && m.OS.isEmpty() && !m.OSDark);
    EXPECT_FALSE(ModulePanelsOf(true, QString(), type, 0x42, false, QString(), QString(), true).Present);
}

// RF programming leaves the plug-in's Remove as it set it, except with the service tool or without a
// module; on an OS without external EEPROM the compressed image loses it too.
TEST(DeviceActions, RFProgrammingKeepsRemoveAndClearsTheCompressedExternalEeprom) {
    TDeviceActionFacts f = ModuleProject();
    TDeviceActionResult r = RFProgActions(true, f);
    EXPECT_FALSE(r.Enabled.contains(QStringLiteral("ActionRFProgrammerRemove")));
    EXPECT_FALSE(r.ClearCompressedExternalEeprom);
    f.ServiceToolActive = true;
    r = RFProgActions(true, f);
    // Is alone could not tell off from untouched, so the next check makes sure that an entry
    // exists.
    EXPECT_FALSE(r.Is(QStringLiteral("ActionRFProgrammerRemove")));
    EXPECT_TRUE(r.Enabled.contains(QStringLiteral("ActionRFProgrammerRemove")));
    f = ModuleProject();
    f.ModuleOS = 5;
    r = RFProgActions(true, f);
    EXPECT_TRUE(r.ClearExternalEeprom && r.ClearCompressedExternalEeprom);
    // The same OS index clears the compressed image only through RFProgActions; the normal device
    // actions leave it alone.
    EXPECT_FALSE(DeviceActions(true, f).ClearCompressedExternalEeprom);
}
