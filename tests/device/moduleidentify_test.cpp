/*
 * Drives the identification of a module through a simulated programmer and checks what is decoded,
 * shown and logged. A handler brings the module into programming mode where needed, asks for its
 * identification block, decodes it into the global ModuleInfo and, for an RF programmer or service
 * tool, updates CurrentProject and calls the host. The host here records those calls as text, so
 * their order can be compared. ModuleInfo, CurrentProject and the recorded traces carry over from
 * one table row to the next, so rows reset what they depend on. Further tests cover leaving
 * programming mode, the switch to CDC and transfer faults.
 */
#include "progfixture.h"

#include "state/setupide.h"
#include "testsupport.h"

namespace {

// The main window as the identification sees it: what it was asked to show and log.
class TTestProgHost : public TProgModeHost {
public:
    QStringList Logs;
    QStringList Calls;
    // Build numbers, as four hex digits, that IsOriginalOS answers true for; empty unless a test
    // fills it.
    QSet<QString> Originals;
    // Stands for the main window having taken the device as ready; while false, a service tool
    // found is not announced yet.
    bool Ready = true;
    void AddLog(const QString& html) override { Logs << html; }
    bool IsOriginalOS(const QString& build) const override { return Originals.contains(build); }
    bool DeviceReady() const override { return Ready; }
    void ProgressDone() override { Calls << "ProgressDone"; }
    void ShowInfoRFScanner(uint8_t band) override {
        Calls << QStringLiteral("ShowInfoRFScanner %1").arg(band);
    }
    void ShowInfoKROService(uint8_t band) override {
        Calls << QStringLiteral("ShowInfoKROService %1").arg(band);
    }
    void ShowRFProgrammerSetup(uint8_t band, bool changed) override {
        Calls << QStringLiteral("ShowRFProgrammerSetup %1 %2").arg(band).arg(changed);
    }
    void SetViewRFProgrammerProperties(uint8_t state) override {
        Calls << QStringLiteral("SetViewRFProgrammerProperties %1").arg(state);
    }
    void ShowRFProgrammerPanel(bool show) override {
        Calls << QStringLiteral("ShowRFProgrammerPanel %1").arg(show);
    }
    void PlayRFConnect() override { Calls << "PlayRFConnect"; }
    void SetRAKTConnected(bool c) override { Calls << QStringLiteral("SetRAKTConnected %1").arg(c); }
    void SetRFProgActive(bool a) override { Calls << QStringLiteral("SetRFProgActive %1").arg(a); }
    void UpdateRFProgActions(bool e) override { Calls << QStringLiteral("UpdateRFProgActions %1").arg(e); }
    void SetRAKTModeNone(TmyUSBDevice&) override { Calls << "SetRAKTModeNone"; }
    void SetRAKTMode(TmyUSBDevice&) override { Calls << "SetRAKTMode"; }
};

// MID 81 02 03 04, an RM-41x (module code 0x24: type 0x20, PIC16LF1938), OS 4.01 build 0x08A2.
const QByteArray kRm41 = Bytes({0x81, 0x02, 0x03, 0x04, 0x41, 0x24, 0xA2, 0x08});
// MID 00 00 12 34, an older module with a PIC16F886 (code 0x03), OS 3.00 build 0x0330.
const QByteArray kRm21B = Bytes({0x00, 0x00, 0x12, 0x34, 0x30, 0x03, 0x30, 0x03});

// A module in communication mode that nothing has identified yet.
class ModuleIdentifyTest : public ProgFixture {
protected:
    // ModuleInfo is global, so it is cleared here, and the module starts outside programming mode
    // so that entering it is part of what is tested.
    void SetUp() override {
        ProgFixture::SetUp();
        SetupIDE.ConnectRFProg = false;
        ClearModuleInfo();
        Sim().SetMode(SimModule::Mode::Communication);
    }
    // Counts requests since the frames were last cleared, so a loop that checks the number has to
    // clear them between rows.
    int IdentifyRequests() const {
        int n = 0;
        for (const auto& f : Programmer->Module().ReceivedFrames())
            n += f.Cmd == 0xF5 && f.PType == 0x81;
        return n;
    }
    // Looks at what was written to the bus, not at what the module received, so it finds the
    // packet even when no module is there to answer. The trace has to be cleared before a second
    // phase is judged.
    bool EnterPacketSent() const {
        for (const SimTransferRecord& r : Bus.Trace())
            if (r.Written.startsWith(Bytes({0x02, 0xE6, 0xB9})))
                return true;
        return false;
    }
    // The module runs the service tool in the mode and version given, still to be announced.
    void PrepareServiceTool(uint8_t mode, uint8_t version) {
        // The block continues after the eight identity bytes: mode in byte 9, tool version in byte
        // 10, service mode version in byte 12 and scanner version in byte 13. It is padded to 32
        // bytes, the size of a service tool's reply in these tests.
        QByteArray rakt = kRm41 + Bytes({0x01, mode, version, 0x10, 0x12, 0x05});
        rakt.append(QByteArray(32 - rakt.size(), '\0'));
        Sim().SetMode(SimModule::Mode::Programming);
        Sim().SetIdentification(rakt);
        // Marks the announcement as still owed; the identification clears the flag once it has
        // logged the tool.
        CurrentProject->FViewInfoConnectRAKT = true;
        ProgHost.Logs.clear();
        ProgHost.Calls.clear();
    }
    // Skips the entry into programming mode by setting the status 0x81 that HandleProgMode would
    // have left, then runs the identification alone.
    void Identify() {
        Device->SetModuleStatus(0x81);
        IdentifyModule(*Device, ProgHost);
    }
    TTestProgHost ProgHost;
};

} // namespace

// Decodes raw blocks without a device. Bytes 0 to 3 give the ID, byte 4 the OS version (0x35 is
// 3.05), byte 5 the module code and bytes 6 and 7 the build, low byte first, so 70 08 is 0870. In
// the module code the upper half selects the type (3 gives 3, 0 gives 2, 0xE gives the unknown
// 255), bit 3 is FCC and the low three bits select the processor: 4 is the PIC16LF1938, 3 the
// PIC16F886.
TEST(ModuleInfoDecode, BlockTable) {
    struct Case {
        QByteArray block;
        // Decides OS_Official for some builds only. With an empty set, OS 3.05 build 0870 is not
        // official, yet 086F, one lower, is, and so is build 0900 of OS 3.04.
        QSet<QString> originals;
        QString id, os, build;
        uint8_t mtype;
        TPICType mcu;
        bool fcc, official;
    } cases[] = {
        {Bytes({0x01, 0x23, 0x45, 0x67, 0x35, 0x34, 0x70, 0x08, 0, 0}),
         {"0870"},
         "01234567",
         "3.05D",
         "0870",
         3,
         PIC16LF1938,
         false,
         true},
        {Bytes({0x01, 0x23, 0x45, 0x67, 0x35, 0x34, 0x70, 0x08, 0, 0}),
         {},
         "01234567",
         "3.05D",
         "0870",
         3,
         PIC16LF1938,
         false,
         false},
        {Bytes({0x01, 0x23, 0x45, 0x67, 0x35, 0x34, 0x6F, 0x08, 0, 0}),
         {},
         "01234567",
         "3.05D",
         "086F",
         3,
         PIC16LF1938,
         false,
         true},
        {Bytes({0xAB, 0xCD, 0xEF, 0x10, 0x34, 0x0C, 0x00, 0x09, 0, 0}),
         {},
         "ABCDEF10",
         "3.04D",
         "0900",
         2,
         PIC16LF1938,
         true,
         true},
        {Bytes({0, 0, 0, 1, 0x30, 0x03, 0x30, 0x03, 0, 0}),
         {},
         "00000001",
         "3.00",
         "0330",
         2,
         PIC16F886,
         false,
         true},
        {Bytes({0, 0, 0, 1, 0x42, 0xE4, 0x00, 0x10, 0, 0}),
         {},
         "00000001",
         "4.02D",
         "1000",
         255,
         PIC16LF1938,
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString() + " " + c.build.toStdString());
        // Set beforehand so that the check at the end proves the decoding clears it.
        ModuleInfo.IL = true;
        DecodeModuleInfo(reinterpret_cast<const uint8_t*>(c.block.constData()),
                         [&](const QString& b) { return c.originals.contains(b); });
        EXPECT_EQ(ModuleInfo.ID, c.id);
        EXPECT_EQ(ModuleInfo.OS, c.os);
        EXPECT_EQ(ModuleInfo.OS_Build, c.build);
        EXPECT_EQ(ModuleInfo.MType, c.mtype);
        EXPECT_EQ(ModuleInfo.MCU, c.mcu);
        EXPECT_EQ(ModuleInfo.FCC, c.fcc);
        EXPECT_EQ(ModuleInfo.OS_Official, c.official);
        EXPECT_TRUE(ModuleInfo.KRM);
        EXPECT_FALSE(ModuleInfo.IL);
    }
}

// Each identification form the module can answer with, read after entering programming mode.
TEST_F(ModuleIdentifyTest, IdentificationForms) {
    // Extended identification of an RM-4x: checksum 0x1234, original build 0x0812, not zero at the end.
    const QByteArray extended = Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34, 0x12, 0x08, 0, 0, 0, 0x5A});
    // Ten bytes in all: the two after the identity are the version, 0x17 shown as 1.07, and the
    // band, 2 for 433 MHz.
    QByteArray rfProgrammer = kRm41 + Bytes({0x17, 0x02});
    // Here byte 14 carries the IL bit 0x40, and bytes 15 and 16 the original build, low byte
    // first: 34 07 is 0734.
    QByteArray rakt = kRm41 + Bytes({0x01, 1, 0x16, 0x18, 0x12, 0x05, 0x40, 0x34, 0x07});
    rakt.append(QByteArray(32 - rakt.size(), '\0'));
    struct Case {
        const char* name;
        QByteArray reply;
        // The second reply, used for an eight-byte identification. The checksum is in bytes 8 and
        // 9, high byte first, and the original build in bytes 10 and 11, low byte first. All
        // sixteen bytes zero mark an RF programmer Lite; the older module's row shows that its
        // values are not taken there.
        QByteArray extended;
        QString osOriginalBuild;
        uint16_t checksum;
        QString log;
        // Compared as a whole list, so an extra call or a changed order fails the row too.
        QStringList calls;
    } cases[] = {
        {"plain older module", kRm21B, extended, "", 0, "", {"ProgressDone", "ShowRFProgrammerPanel 0"}},
        {"plain RM-4x with extended identification", kRm41, extended, "0812", 0x1234, "", {"ProgressDone"}},
        {"RF programmer Lite",
         kRm41,
         QByteArray(16, '\0'),
         "",
         0,
         "RF Programmer connected: <B>Version: Lite 1.02",
         {"ProgressDone", "SetRFProgActive 1", "ShowRFProgrammerPanel 0"}},
        {"standard RF programmer",
         rfProgrammer,
         extended,
         "",
         0,
         "RF Programmer connected: <B>Version Standard 1.07, <FONT color=\"#00AA00\">[Band: 433 MHz, Channel "
         "A: 0, "
         "Power: 0, Packet repeat count: 0, Silent mode: Off, LP mode: Off]</B></FONT>",
         {"ProgressDone", "SetViewRFProgrammerProperties 2", "PlayRFConnect", "SetRFProgActive 1",
          "UpdateRFProgActions 1"}},
        {"service tool as RF programmer",
         rakt,
         extended,
         "0734",
         0,
         "RAKT - RF Programmer connected: <B>Version 1.06, <FONT color=\"#00AA00\">[Band: 868 MHz, Channel "
         "A: 0, "
         "Power: 0, Packet repeat count: 0, Silent mode: Off, LP mode: Off]</B></FONT>",
         {"ProgressDone", "ShowRFProgrammerSetup 1 1", "SetRAKTConnected 1", "UpdateRFProgActions 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMessageRecorder rec;
        // Both announcements are armed again for each row, since a row that announces its tool
        // uses the flag up.
        CurrentProject->FViewInfoConnectRFProg = true;
        CurrentProject->FViewInfoConnectRAKT = true;
        // Fresh objects, so a tool made active by one row is not still active in the next.
        CurrentProject->RAKT = TRAKT{};
        CurrentProject->RFProgrammer = TRFProgrammer{};
        // The RF programmer's band matches the module's; the service tool's (916 MHz) does not.
        CurrentProject->RFProgrammer.Band = c.reply.size() == 32 ? 0 : 2;
        ProgHost.Logs.clear();
        ProgHost.Calls.clear();
        ClearModuleInfo();
        // Also emptied, so the 0812 and 0x1234 of the RM-4x row cannot pass for the result of a
        // later one.
        ModuleInfo.OS_OriginalBuild.clear();
        ModuleInfo.OS_CheckSum = 0;
        Sim().SetMode(SimModule::Mode::Communication);
        Sim().SetIdentification(c.reply, c.extended);
        // Starting at 0 makes the 0x81 checked below the work of this call.
        Device->SetModuleStatus(0);

        HandleProgMode(*Device, ProgHost);

        EXPECT_TRUE(Device->Result());
        EXPECT_EQ(Device->ModuleStatus(), 0x81);
        EXPECT_EQ(ModuleInfo.ID, QString::fromLatin1(c.reply.left(4).toHex().toUpper()));
        EXPECT_EQ(ModuleInfo.OS_OriginalBuild, c.osOriginalBuild);
        EXPECT_EQ(ModuleInfo.OS_CheckSum, c.checksum);
        EXPECT_EQ(ProgHost.Logs, c.log.isEmpty() ? QStringList{} : QStringList{c.log});
        EXPECT_EQ(ProgHost.Calls, c.calls);
        EXPECT_EQ(IdentifyRequests(), 1);
        // Keeps the count of one request true for each row.
        Sim().ClearReceivedFrames();
    }
    // What the forms left in the project.
    EXPECT_TRUE(CurrentProject->RAKT.Active);
    // The project was renewed for each row, so these values come from the last one, the service
    // tool: mode from byte 9, version from byte 10.
    EXPECT_EQ(CurrentProject->RAKT.Mode, 1);
    EXPECT_EQ(CurrentProject->RAKT.Version, 0x16);
    EXPECT_EQ(CurrentProject->RAKT.KSM.Version, 0x12);
    EXPECT_TRUE(CurrentProject->RAKT.KSM.SelectHiPacket);
    EXPECT_EQ(CurrentProject->RAKT.RFScanner.Version, 0x05);
    EXPECT_TRUE(CurrentProject->RAKT.RFProgrammer.RM4x);
    EXPECT_TRUE(ModuleInfo.IL); // bit 6 of byte 14, tool version above 22
    EXPECT_TRUE(CurrentProject->FRAKTStatus);
    EXPECT_FALSE(CurrentProject->FViewInfoConnectRAKT);
}

// The tool's mode byte selects what is announced: 3 the scanner, 2 the KRO service mode. Version
// 0x16, which is 22, is accepted, while 21 and 23 on either side are refused with different
// advice: an older tool has to be created again, a newer one needs a newer IDE. The shown number
// splits the byte into its hex digits, so 21, or 0x15, reads 1.05.
TEST_F(ModuleIdentifyTest, ServiceToolModesAndUnsupportedVersions) {
    struct Case {
        uint8_t mode;
        uint8_t version;
        QString log;
        QString box;
        QStringList calls;
    } cases[] = {
        {3,
         0x16,
         "RAKT - RF Scanner connected: <B>Version 0.05, <FONT color=\"#00AA00\">[Band: 916 MHz]</B></FONT>",
         "",
         {"PlayRFConnect", "SetRAKTConnected 1", "UpdateRFProgActions 0"}},
        {2,
         0x16,
         "RAKT - KRO Service Mode connected: <B>Version 1.02, <FONT color=\"#00AA00\">[Band: 916 MHz, "
         "Channel: 0, "
         "Sensitivity: High, Power: 0]</B></FONT>",
         "",
         {"PlayRFConnect", "SetRAKTConnected 1", "UpdateRFProgActions 0"}},
        {1,
         21,
         "<FONT color=\"#D20000\">RAKT connected: Version: 1.05 - Not supported</FONT>",
         "Not supported RAKT version (1.05).\rClick the Remove RAKT button, upgrade/downgrade ORVA OS\rto "
         "required "
         "version and then create RAKT again.",
         {"SetRAKTModeNone"}},
        {1,
         23,
         "<FONT color=\"#D20000\">RAKT connected: Version: 1.07 - Not supported</FONT>",
         "Not supported RAKT version (1.07).\rUpgrade ORVA IDE, please.",
         {"SetRAKTModeNone"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.version));
        // Collects the message boxes of this row, so their number and text can be checked.
        TMessageRecorder rec;
        PrepareServiceTool(c.mode, c.version);
        Identify();
        EXPECT_TRUE(Device->Result());
        EXPECT_EQ(ProgHost.Logs, QStringList{c.log});
        EXPECT_EQ(ProgHost.Calls, c.calls);
        ASSERT_EQ(rec.Messages.size(), c.box.isEmpty() ? 0u : 1u);
        if (!c.box.isEmpty()) {
            EXPECT_EQ(rec.Messages[0].Text, c.box);
            // A refused tool is left inactive and blocked, and the module status falls back to 0
            // although Result stays true.
            EXPECT_FALSE(CurrentProject->RAKT.Active);
            EXPECT_TRUE(CurrentProject->RAKT.Block);
            EXPECT_EQ(Device->ModuleStatus(), 0);
        }
    }
}

// A service tool identified before the main window has taken the device as ready is announced at
// the first pass after, with its commands enabled then, for the service mode and the scanner alike.
TEST_F(ModuleIdentifyTest, AServiceToolFoundBeforeTheDeviceIsReadyIsAnnouncedOnceItIs) {
    for (const uint8_t mode : {uint8_t(2), uint8_t(3)}) {
        SCOPED_TRACE(int(mode));
        PrepareServiceTool(mode, 0x16);
        ProgHost.Ready = false;
        Identify();
        EXPECT_TRUE(ProgHost.Logs.isEmpty()) << ProgHost.Logs.join('\n').toStdString();
        EXPECT_FALSE(ProgHost.Calls.contains("SetRAKTConnected 1"));
        // The announcement is still owed, which is what makes the second pass deliver it.
        EXPECT_TRUE(CurrentProject->FViewInfoConnectRAKT);

        // PrepareServiceTool is not called again before this pass: it would arm the flag itself
        // and hide whether the first pass had kept it.
        ProgHost.Ready = true;
        Identify();
        EXPECT_EQ(ProgHost.Logs.size(), 1);
        EXPECT_TRUE(ProgHost.Calls.contains("SetRAKTConnected 1")) << ProgHost.Calls.join(", ").toStdString();
        EXPECT_FALSE(CurrentProject->FViewInfoConnectRAKT);
    }
}

// An ID of four zero bytes counts as no answer: the request goes out a second time, then Result is
// false and ModuleInfo.ID stays empty.
TEST_F(ModuleIdentifyTest, EmptyMidIsAskedTwiceThenFails) {
    Sim().SetMode(SimModule::Mode::Programming);
    Sim().SetIdentification(Bytes({0, 0, 0, 0, 0x41, 0x24, 0xA2, 0x08}));
    IdentifyModule(*Device, ProgHost);
    EXPECT_FALSE(Device->Result());
    EXPECT_EQ(IdentifyRequests(), 2);
    EXPECT_TRUE(ModuleInfo.ID.isEmpty());
}

TEST_F(ModuleIdentifyTest, NoProgrammingModeLeavesModuleInfo) {
    Sim().SetMode(SimModule::Mode::Absent);
    // A value to lose: a failed entry must leave the earlier identification alone, and no
    // identification request may be sent.
    ModuleInfo.ID = QStringLiteral("11223344");
    HandleProgMode(*Device, ProgHost);
    EXPECT_FALSE(Device->Result());
    EXPECT_EQ(ModuleInfo.ID, QStringLiteral("11223344"));
    EXPECT_EQ(IdentifyRequests(), 0);
    EXPECT_TRUE(EnterPacketSent());
}

TEST_F(ModuleIdentifyTest, ProgMode2SkipsEntryWhenAlreadyInProgrammingMode) {
    Sim().SetMode(SimModule::Mode::Programming);
    // The second reply is all zeros, which makes this RM-4x module an RF programmer Lite.
    Sim().SetIdentification(kRm41, QByteArray(16, '\0'));
    HandleProgMode2(*Device, ProgHost);
    EXPECT_FALSE(EnterPacketSent());
    EXPECT_TRUE(Device->Result());
    EXPECT_TRUE(Device->ResultRFdetect()); // an RF programmer Lite answers
    EXPECT_EQ(ModuleInfo.ID, QStringLiteral("81020304"));
    // Unlike HandleProgMode, which logs a Lite programmer, this handler reports it through
    // ResultRFdetect and leaves the log empty.
    EXPECT_TRUE(ProgHost.Logs.isEmpty());

    // The second half starts from communication mode, so this time the entry packet is expected,
    // and an ordinary module must not be taken for an RF programmer.
    Bus.ClearTrace();
    Sim().SetMode(SimModule::Mode::Communication);
    Sim().SetIdentification(kRm21B);
    HandleProgMode2(*Device, ProgHost);
    EXPECT_TRUE(EnterPacketSent());
    EXPECT_TRUE(Device->Result());
    EXPECT_FALSE(Device->ResultRFdetect());
}

// The IL read after the identification: the address byte by OS version, bit 6 of the byte that
// version names.
TEST_F(ModuleIdentifyTest, ILReadTable) {
    // Two areas with bit 6 set in one byte each: byte 0 for the read at 0xC0, byte 11 for the read
    // at 0xD0.
    QByteArray il0(32, '\0');
    il0[0] = 0x40;
    QByteArray il11(32, '\0');
    il11[11] = 0x40;
    struct Case {
        uint8_t os;
        uint8_t address;
        QByteArray area;
        // The rows pair a right place with a wrong one: OS 4.01 finds the bit at 0xC0 but ignores
        // it at 0xD0, and OS 3.08 takes byte 11 at 0xD0 but not byte 0.
        bool il;
    } cases[] = {
        {0x41, 0xC0, il0, true},  {0x41, 0xD0, il0, false},  {0x38, 0xD0, il11, true},
        {0x38, 0xD0, il0, false}, {0x36, 0xD0, il11, false}, // OS 3.06 (54) is not read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.os));
        Sim().SetMode(SimModule::Mode::Programming);
        QByteArray reply = kRm41;
        // Byte 4 of the block is the OS version; the rest of the module stays the same in each
        // row.
        reply[4] = char(c.os);
        // The non-zero last byte keeps the module from being taken for an RF programmer Lite.
        Sim().SetIdentification(reply, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
        // Both areas are zeroed before the row's own is set, so a bit from the previous row cannot
        // be read. The order matters, because the row's area is one of these two.
        Sim().SetArea(0xC0, QByteArray(32, '\0'));
        Sim().SetArea(0xD0, QByteArray(32, '\0'));
        Sim().SetArea(c.address, c.area);
        // Preset because the identification reports trouble with the IL read here, and a row where
        // nothing is read must leave it as it was.
        Device->SetResultLoad(LOAD_OK);
        IdentifyModule(*Device, ProgHost);
        EXPECT_EQ(ModuleInfo.IL, c.il);
        EXPECT_EQ(Device->ResultLoad(), LOAD_OK);
    }
}

TEST_F(ModuleIdentifyTest, ModuleInfoEntersAndLeavesProgrammingMode) {
    Sim().SetIdentification(kRm21B);
    HandleModuleInf(*Device, ProgHost);
    EXPECT_TRUE(EnterPacketSent());
    EXPECT_TRUE(Device->Result());
    EXPECT_EQ(ModuleInfo.ID, QStringLiteral("00001234"));
    bool left = false;
    // The frame that ends programming mode is recognised by its command and its exact data, as the
    // module has received other frames by then.
    for (const auto& f : Sim().ReceivedFrames())
        left |= f.Cmd == 0xF3 && f.Data == Bytes({0xDE, 0x01, 0xFF});
    EXPECT_TRUE(left);
    // The module restarts after leaving, so the last poll reads 0.
    EXPECT_EQ(Device->ModuleStatus(), 0);
    // The simulated module needs time to restart, so the clock is moved on before its mode is
    // checked.
    VirtualClock.AdvanceMs(1000);
    EXPECT_EQ(Sim().GetMode(), SimModule::Mode::Communication);

    // With the RF programmer active the module is not put into programming mode.
    Bus.ClearTrace();
    // An active RF programmer makes the handler stop early: Result is false and no entry packet
    // goes out. The trace was cleared above, or the packet of the first half would still be found.
    CurrentProject->RFProgrammer.Active = true;
    HandleModuleInf(*Device, ProgHost);
    EXPECT_FALSE(EnterPacketSent());
    EXPECT_FALSE(Device->Result());
}

TEST_F(ModuleIdentifyTest, EndProgLeavesProgrammingMode) {
    Sim().SetMode(SimModule::Mode::Programming);
    HandleEndProg(*Device);
    VirtualClock.AdvanceMs(1000);
    EXPECT_EQ(Sim().GetMode(), SimModule::Mode::Communication);
}

// The old mode is a single byte 0xF9, while the others send 0xF6 and a mode number. The old and
// the ORVA mode share one log text, so the packet is what tells them apart.
TEST_F(ModuleIdentifyTest, GotoCDCPackets) {
    struct Case {
        TCDCMode mode;
        QByteArray packet;
        QString log;
    } cases[] = {
        {CDC_OLD, Bytes({0xF9}), "Command: Switch to CDC ORVA mode"},
        {CDC_ORVA, Bytes({0xF6, 0x00}), "Command: Switch to CDC ORVA mode"},
        {CDC_SPI, Bytes({0xF6, 0x01}), "Command: Switch to CDC SPI mode"},
        {CDC_UART, Bytes({0xF6, 0x02}), "Command: Switch to CDC UART mode"},
    };
    for (const Case& c : cases) {
        Bus.ClearTrace();
        Host.Logs.clear();
        Device->SetCDCmode(c.mode);
        HandleGotoCDC(*Device);
        const auto trace = Bus.Trace();
        ASSERT_EQ(trace.size(), 1u);
        EXPECT_EQ(trace[0].Written, c.packet);
        // No reply is asked for; the switch is one write.
        EXPECT_EQ(trace[0].ReadLen, 0);
        EXPECT_EQ(Host.Logs, QStringList{c.log});
    }
}

// Faults on the way: a reply failing its check clears or keeps the identification as each form
// says, and the IL read reports through ResultLoad.
TEST_F(ModuleIdentifyTest, FaultTable) {
    // Not all zeros, so the module is handled as an ordinary one and its IL byte is read.
    const QByteArray noLite = Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    struct Case {
        const char* name;
        int spiCmd;
        SimFault fault;
        // How many matching transfers fail. The identification is tried twice, so both tries have
        // to fail for it to count as lost.
        int times;
        // Stays true in each row, even where the identification failed its check and left the ID
        // empty. A caller that needs the identity must look at ModuleInfo.ID too.
        bool result;
        QString id;
        // A missing answer to the IL request gives LOAD_ERROR and damaged IL data LOAD_CRC_ERROR;
        // both keep the ID already decoded. When the identification itself fails, the preset
        // LOAD_OK remains.
        TStatusLoad load;
    } cases[] = {
        {"identification read fails its check", 0xF5, {SimFault::BadCheckByte, 0}, 2, true, "", LOAD_OK},
        {"IL request unanswered", 0xF2, {SimFault::NoReply, 0}, 1, true, "81020304", LOAD_ERROR},
        {"IL data fail their check", 0xF0, {SimFault::BadCheckByte, 0}, 1, true, "81020304", LOAD_CRC_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sim().SetMode(SimModule::Mode::Programming);
        Sim().SetIdentification(kRm41, noLite);
        // Removes what is left of the previous row's fault, which could otherwise strike in this
        // one.
        Programmer->Faults().Clear();
        Programmer->Faults().OnCommand(0x01, c.spiCmd, c.fault, c.times);
        // Without this the ID of an earlier test or row could stand in for one that was never
        // read.
        ClearModuleInfo();
        Device->SetResultLoad(LOAD_OK);
        IdentifyModule(*Device, ProgHost);
        EXPECT_EQ(Device->Result(), c.result);
        EXPECT_EQ(ModuleInfo.ID, c.id);
        EXPECT_EQ(Device->ResultLoad(), c.load);
        EXPECT_FALSE(ModuleInfo.IL);
    }
}
