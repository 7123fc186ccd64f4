/*
 * Runs the service tool's commands against a simulated TR module with a simulated tool in it and
 * checks what they leave behind. A test first puts the tool's state into CurrentProject, since the
 * commands read the mode, version and channels there, and then calls one command of Tools. The
 * results are read in several places: frames at the simulated tool, Flash contents of the module,
 * log lines, message boxes, and the calls recorded by ToolHost and Host2. Questions are answered
 * by Messages, which says 1 (Yes) unless a test has queued other answers. The plug-in files are
 * small made-up ones, each writing its own Flash addresses, so the Flash shows which file was
 * uploaded.
 */
#include "programmingfixture.h"

#include "device/ksmsession.h"
#include "sim/simservicetool.h"
#include "tools/servicetool/servicetoolcommands.h"

#include <QDir>

namespace {

// The window parts the tool's commands change, as calls in order.
class TRecordingToolHost : public TServiceToolHost {
public:
    // The order counts: tests compare the first calls and the last one, so a new override that
    // records a call can shift their expectations.
    QStringList Calls;
    bool USBConnected = true;
    // Plays the user in the parameters dialog: it runs after the call is recorded and may change
    // the project before the command goes on.
    std::function<void(uint8_t)> OnSetup;
    // Records Active as it stands at the moment of the call, so the entry also shows that the
    // project was changed before the window was told.
    void RFProgrammingChanged() override {
        Calls << QStringLiteral("RFProgramming %1").arg(CurrentProject->RFProgrammer.Active);
    }
    void ShowRFProgrammerPanel(bool show) override { Calls << QStringLiteral("Panel %1").arg(show); }
    void SetBandListsEnabled(bool e) override { Calls << QStringLiteral("BandLists %1").arg(e); }
    void ScannerStopped() override { Calls << QStringLiteral("ScannerStopped"); }
    void ShowRFProgrammerSetup(uint8_t band) override {
        Calls << QStringLiteral("Setup %1").arg(band);
        if (OnSetup)
            OnSetup(band);
    }
    void SetViewRFProgrammerProperties(uint8_t state) override {
        Calls << QStringLiteral("View %1").arg(state);
    }
    void SetRAKTConnected(bool c) override {
        Calls << QStringLiteral("Connected %1").arg(c);
        // The window turns RF programming on again while the tool is the RF programmer.
        TProject& p = *CurrentProject;
        // Active follows the connection just when the mode is already 1 at this call; in another
        // mode, or with Block set, it keeps its value.
        if (!p.RFProgrammer.Block && p.RAKT.Mode == 1)
            p.RFProgrammer.Active = c;
    }
    void UpdateRFProgActions(bool a) override { Calls << QStringLiteral("RFProgActions %1").arg(a); }
    void UpdateDeviceActions(bool r, bool k) override {
        Calls << QStringLiteral("DeviceActions %1 %2").arg(r).arg(k);
    }
    void ShowRAKTMode(uint8_t mode) override { Calls << QStringLiteral("Mode %1").arg(mode); }
    void ScannerStarted() override { Calls << QStringLiteral("ScannerStarted"); }
    void ScannerChannelsSet(bool running) override { Calls << QStringLiteral("ChannelsSet %1").arg(running); }
    bool USBDeviceConnected() const override { return USBConnected; }
};

// Builds plug-in text of one record per eight words: the word address, low byte first, then the
// data, all as upper-case hex with CR LF. For 0x3A00 and 16 words the two records begin with 003A
// and 083A. The count is rounded up to whole records, and each record carries the same eight
// words.
QByteArray PluginRecords(int address, int words) {
    QByteArray text;
    for (int k = 0; k < words; k += 8) {
        QByteArray record;
        record.append(char((address + k) & 0xFF));
        record.append(char((address + k) >> 8));
        record.append(FlashWords(8));
        text += record.toHex().toUpper() + "\r\n";
    }
    return text;
}

// A plug-in for PIC16LF1938 modules with the OS versions of osList ("42;40").
QByteArray Plugin(const QByteArray& osList, int address) {
    // Four header lines come before the data, the second holding the OS list. The 16 words make
    // two records, so a plug-in at 0x3AC0 covers words 0x3AC0 to 0x3ACF.
    return "#$4\r\n#$" + osList + "\r\n#$01.01.2017\r\n#$Service tool\r\n" + PluginRecords(address, 16);
}

// A tool in the module on the programmer of an RM-41x module with OS 4.02D, the plug-in files in a
// program folder of their own, the commands on top.
class ServiceToolTest : public ProgrammingFixture {
protected:
    // The base SetUp calls this before it starts the device thread, so the handlers are in place
    // when the thread begins to run.
    void RegisterMoreHandlers() override { RegisterKSMHandlers(*Device); }
    // The base goes first: it creates the module that the simulated tool sits in and the Commands
    // object that Tools is built on. The Plug-ins folder must exist before the files are written
    // into it.
    void SetUp() override {
        ProgrammingFixture::SetUp();
        Tool = std::make_unique<SimServiceTool>(Sim());
        Tools = std::make_unique<TServiceToolCommands>(*Device, *Commands, Host2, ToolHost);
        Tools->ProgramFolder = Dir.path();
        QDir(Dir.path()).mkdir(QStringLiteral("Plug-ins"));
        // Each RAKT file writes a Flash row of its own, so the upload shows which one went in.
        WritePlugin("PGIN-RAKT.orva", Plugin("30;31;32;33;34;35;36", 0x3A00));
        // The start addresses lie 0x40 words apart and each file fills 16 words, so no file
        // overwrites another's. The four RAKT lists together cover 30 to 40, 42 and 43; 41 is left
        // out, and the creation test uses it as the unsupported version.
        WritePlugin("PGIN-RAKTII.orva", Plugin("37;38;39;3A;3B;3C;3D;3E;3F", 0x3A40));
        WritePlugin("PGIN-RAKTIII.orva", Plugin("40", 0x3A80));
        WritePlugin("PGIN-RAKTV.orva", Plugin("42;43", 0x3AC0));
        WritePlugin("PGIN-RFPGMPK-LITE.orva", Plugin("42", 0x3B00));
        WritePlugin("PGIN-RFPGMPK-STANDARD.orva", Plugin("42", 0x3B40));
    }
    // Tools goes before the base TearDown, which destroys the Commands object Tools was given.
    void TearDown() override {
        Tools.reset();
        ProgrammingFixture::TearDown();
    }
    // Writing a name again replaces the file, which is how a test swaps a plug-in from SetUp for a
    // refused or corrupt one.
    void WritePlugin(const QString& name, const QByteArray& text) {
        Write(QStringLiteral("Plug-ins/") + name, text);
    }
    // Sets just the project's picture of the tool; no frame is sent, and the simulated tool keeps
    // its own mode. The version holds the major number in the high four bits and the minor in the
    // low four: the default 20 is 0x14 and is logged as 1.04, the scanner's 0x11 as 1.01.
    void AttachTool(uint8_t mode, uint8_t version = 20) {
        TProject& p = *CurrentProject;
        p.RAKT.Active = true;
        p.RAKT.Version = version;
        p.RAKT.Mode = mode;
        p.RAKT.RFScanner.Version = 0x11;
    }
    QStringList DeviceLogs() const { return Host.Logs; }
    // The module's Flash row a plug-in at that address wrote.
    bool Written(int address) {
        // A plug-in consists of two records with the same eight words, so the row must hold that
        // pattern twice; a half-written row does not count.
        return Sim().Memories().FlashBytes(address, 16) == FlashWords(8).repeated(2);
    }

    std::unique_ptr<SimServiceTool> Tool;
    TRecordingToolHost ToolHost;
    std::unique_ptr<TServiceToolCommands> Tools;
};

// ---- mode switch

TEST_F(ServiceToolTest, EachModeSendsItsFrameAndLogsItsLines) {
    TProject& p = *CurrentProject;
    // Starts from default values, so that what is not set below, such as LPMode, is logged as Off.
    p.RFProgrammer = {};
    p.RFProgrammer.Band = 1;
    p.RFProgrammer.ChannelA = 104;
    p.RFProgrammer.ChannelB = 2;
    p.RFProgrammer.DualChannel = true;
    p.RFProgrammer.Power = 7;
    p.RFProgrammer.RepeatCount = 1;
    p.RFProgrammer.SystemPacket = true;
    p.RAKT.HWBand = 1;
    p.RAKT.KSM.Channel = 10;
    p.RAKT.KSM.Power = 5;
    p.RAKT.KSM.Sensitivity = 2;
    p.RAKT.RFScanner.RFChannelMin = 3;
    p.RAKT.RFScanner.RFChannelMax = 60;
    const struct {
        uint8_t Mode;
        // In mode 1, 68 is channel A (104), 02 channel B, 07 the power, and the final 01 goes with
        // SystemPacket, which the log calls silent mode. In mode 3, 03 and 3c are the lowest and
        // highest channel (3 and 60), and the last byte 00 means that the scan is not running.
        QByteArray Frame; // the start of the tool's settings frame
        QString DeviceLine;
        QString Line;
    } cases[] = {
        {1, QByteArray::fromHex("f1016802070201"), "Command: Set RAKT service mode - RF Programmer",
         "RAKT - RF Programmer connected: <B>Version 1.04, <FONT color=\"#00AA00\">[Band: 916 MHz, Channel "
         "A: "
         "104, Channel B: 2, Power: 7, Packet repeat count: 1, Silent mode: On, LP mode: Off]</B></FONT>"},
        {2, QByteArray::fromHex("f102"), "Command: Set RAKT service mode - KRO Service Mode",
         "RAKT - KRO Service Mode connected: <B>Version 1.04, <FONT color=\"#00AA00\">[Band: 916 MHz, "
         "Channel: 10, "
         "Sensitivity: Low, Power: 5]</B></FONT>"},
        {3, QByteArray::fromHex("f103033c00"), "Command: Set RAKT service mode - RF Scanner",
         "RAKT - RF Scanner connected: <B>Version 1.01, <FONT color=\"#00AA00\">[Band: 916 MHz]</B></FONT>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Mode);
        // The project starts in a mode other than the one asked for, so each case is a real
        // switch.
        AttachTool(c.Mode == 1 ? 2 : 1, 20);
        Host.Logs.clear();
        OutputLogs().LogOut.Clear();
        ToolHost.Calls.clear();
        Tools->SetRAKTMode(c.Mode, false);
        ASSERT_FALSE(Tool->Settings().empty());
        // Compares just the beginning: the rest of the frame is not checked here.
        EXPECT_TRUE(Tool->Settings().back().startsWith(c.Frame))
            << Tool->Settings().back().toHex().constData();
        EXPECT_EQ(Tool->Mode(), c.Mode);
        EXPECT_EQ(DeviceLogs(), QStringList{c.DeviceLine});
        EXPECT_EQ(OutputLines(), QStringList{c.Line});
        EXPECT_EQ(p.RAKT.Mode, c.Mode);
        EXPECT_EQ(ToolHost.Calls.back(), QStringLiteral("Mode %1").arg(c.Mode));
        // The command must have given the device back, or later commands would find it held.
        EXPECT_FALSE(Device->Manual());
    }
}

TEST_F(ServiceToolTest, LeavingTheProgrammerModeSwitchesRFProgrammingOffAndBackOn) {
    TProject& p = *CurrentProject;
    AttachTool(1);
    p.RFProgrammer.Active = true;
    Tools->SetRAKTMode(3, false);
    EXPECT_FALSE(p.RFProgrammer.Active);
    // Only these three calls are checked for their order; those below may come at any later point.
    EXPECT_EQ(ToolHost.Calls.mid(0, 3), (QStringList{"RFProgramming 0", "Panel 1", "BandLists 1"}));
    EXPECT_TRUE(ToolHost.Calls.contains("RFProgActions 0"));
    EXPECT_TRUE(ToolHost.Calls.contains("View 1"));
    EXPECT_TRUE(Host2.Calls.contains("ActionEndProg 0"));
    EXPECT_TRUE(Host2.Calls.contains("ActionRFProgrammerRemove 0"));

    ToolHost.Calls.clear();
    Tools->SetRAKTMode(1, false);
    EXPECT_TRUE(p.RFProgrammer.Active);
    EXPECT_EQ(ToolHost.Calls.mid(0, 3), (QStringList{"View 2", "Connected 1", "RFProgActions 1"}));
}

// Block holds back the connected call and the log line, but not the mode frame: the tool itself
// still ends up in mode 1.
TEST_F(ServiceToolTest, FrozenParametersStayOffInTheProgrammerMode) {
    TProject& p = *CurrentProject;
    AttachTool(3);
    p.RFProgrammer.Block = true;
    Tools->SetRAKTMode(1, false);
    EXPECT_FALSE(ToolHost.Calls.contains("Connected 1"));
    EXPECT_FALSE(OutputLines().join(u'\n').contains("RF Programmer connected"));
    EXPECT_EQ(Tool->Mode(), 1);
}

TEST_F(ServiceToolTest, BandConflictIsAdoptedOrAskedInTheDialog) {
    TProject& p = *CurrentProject;
    for (const bool adopt : {true, false}) {
        SCOPED_TRACE(adopt);
        // The round before left the project in mode 1, so the mode is set back to make this a real
        // switch again.
        AttachTool(2);
        // The band numbers stand for 868 MHz (0), 916 MHz (1) and 433 MHz (2), so the tool and the
        // parameters disagree here.
        p.RAKT.HWBand = 2;
        p.RFProgrammer.Band = 0;
        Messages.Boxes.clear();
        ToolHost.Calls.clear();
        // Accepts the band the dialog offers. When adopt is true the dialog must stay closed, so
        // band 2 then has to come from the command itself.
        ToolHost.OnSetup = [&p](uint8_t band) { p.RFProgrammer.Band = band; };
        Tools->SetRAKTMode(1, adopt);
        EXPECT_EQ(Messages.Boxes,
                  QStringList{"0|RF band conflict.\rTR module: 433 MHz, RF Programmer Parameters: "
                              "868 MHz\rRF Programmer Parameters will be changed to 433 MHz."});
        EXPECT_EQ(ToolHost.Calls.contains("Setup 2"), !adopt);
        EXPECT_EQ(p.RFProgrammer.Band, 2);
    }
}

TEST_F(ServiceToolTest, LeavingTheScannerWhileItRunsStopsIt) {
    TProject& p = *CurrentProject;
    AttachTool(3);
    p.RAKT.RFScanner.Run = true;
    Tools->SetRAKTMode(2, false);
    EXPECT_FALSE(p.RAKT.RFScanner.Run);
    // Being the first call, it shows that the scan is stopped before the window hears of the mode
    // switch.
    EXPECT_EQ(ToolHost.Calls.first(), QStringLiteral("ScannerStopped"));
}

// ---- creating and removing

TEST_F(ServiceToolTest, RAKTCreationChoosesThePluginByTheModulesOS) {
    const struct {
        // The high four bits are the major version and the low four the minor: 0x36 appears in the
        // texts as 3.06D, 0x41 as 4.01D.
        uint8_t OS;
        uint16_t Build;
        int Address; // -1: nothing goes in
        // The end of the question, which differs by OS version; the beginning with the RF band is
        // the same in each case.
        QString Question;
    } cases[] = {
        {0x36, 0x0707, 0x3A00, " and OS version 3.06D or lower?"},
        {0x38, 0x0790, 0x3A40, " and OS version 3.07D - 3.09D?"},
        {0x40, 0x08B1, 0x3A80, " and OS version 4.00D?"},
        {0x42, 0x08B8, 0x3AC0, " and OS version 4.02D or higher?"},
        {0x41, 0x08B2, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.OS);
        SetModule(c.OS, 0x24, c.Build);
        // The cases share one module, so the row written by the case before must be blanked or
        // Written would still find it. The EEPROM is left alone, because SetModule has put the RF
        // band there that the question names.
        Sim().EditMemories(
            [](SimMemories& m) { std::fill(m.Flash.begin(), m.Flash.end(), SimMemories::BlankWord); });
        Sim().SetMode(SimModule::Mode::Communication);
        // Gives the device check time to see the module in communication mode before the command
        // relies on that status.
        Idle();
        Messages.Boxes.clear();
        OutputLogs().LogOut.Clear();
        Tools->ActionRAKTcreateExecute();
        const QStringList lines = OutputLines();
        EXPECT_EQ(lines.value(0), QStringLiteral("RAKT service creating started ...."));
        // All four rows are looked at, so a wrong or additional plug-in is noticed too. With -1 no
        // address matches and each row must be unwritten.
        for (int address : {0x3A00, 0x3A40, 0x3A80, 0x3AC0})
            EXPECT_EQ(Written(address), address == c.Address) << Qt::hex << address;
        if (c.Address < 0) {
            EXPECT_EQ(
                Messages.Boxes,
                QStringList{"0|Not supported ORVA OS version (4.01D). RAKT can not be created.\rUse a TR "
                            "module with a different ORVA OS version than 4.01D."});
            EXPECT_EQ(Sim().GetMode(), SimModule::Mode::Communication); // programming mode was ended
            continue;
        }
        EXPECT_EQ(Messages.Boxes,
                  QStringList{"3|Are you sure to create RAKT service \rfor RF Band 916 MHz" + c.Question});
        EXPECT_EQ(lines.back(), QStringLiteral("RAKT service creating .....<B><FONT color=\"#00AA00\"> "
                                               "OK</FONT></B>"));
        EXPECT_FALSE(Device->ClearModeRAKT()); // the upload cleared the tool's mode first
        EXPECT_FALSE(CurrentProject->FProg);
        EXPECT_FALSE(Device->Manual());
    }
}

// The module has OS 3.06D, whose own plug-in is present; the two removed files belong to other
// versions. The creation still stops, so the whole set is checked and not just the file needed.
// The single box names the first missing file and leaves out the second.
TEST_F(ServiceToolTest, AMissingPluginStopsTheCreationBeforeTheModuleIsTouched) {
    SetModule(0x36, 0x24, 0x0707);
    QFile::remove(Dir.filePath("Plug-ins/PGIN-RAKTIII.orva"));
    QFile::remove(Dir.filePath("Plug-ins/PGIN-RAKTV.orva"));
    Bus.ClearTrace();
    Tools->ActionRAKTcreateExecute();
    EXPECT_EQ(Messages.Boxes,
              QStringList{"1|Plugin file " + Dir.path() +
                          "/Plug-ins/PGIN-RAKTIII.orva\r\n does not exist.\rCopy it into the folder \"" +
                          Dir.path() + "/Plug-ins\" and try again."});
    EXPECT_TRUE(OutputLines().isEmpty());
    // F3 frames carry the EEPROM writes and the end of programming mode.
    EXPECT_EQ(FramesOf(0xF3), 0);
    EXPECT_TRUE(Host2.Calls.isEmpty());
}

TEST_F(ServiceToolTest, RFProgrammerCreationRefusedByThePluginNamesTheWayOut) {
    // The list names an OS version that neither module has, so the file is refused in both cases.
    // Just the advice at the end differs: with OS 3.08D the box points to RAKT as the alternative.
    WritePlugin("PGIN-RFPGMPK-LITE.orva", Plugin("99", 0x3B00));
    for (const auto& [os, build, tail] : {std::tuple{0x36, 0x0707, "It cannot be uploaded."},
                                          std::tuple{0x38, 0x0790, "Use RAKT as a RF programmer."}}) {
        SCOPED_TRACE(os);
        SetModule(uint8_t(os), 0x24, uint16_t(build));
        Messages.Boxes.clear();
        OutputLogs().LogOut.Clear();
        Tools->ActionRFProgrammerCreateLTExecute();
        EXPECT_EQ(Messages.Boxes, QStringList{"0|File \"" + Dir.filePath("Plug-ins/PGIN-RFPGMPK-LITE.orva") +
                                              "\"\ris not intended for connected TR module.\r" + tail});
        EXPECT_TRUE(OutputLines().contains(
            QStringLiteral("<FONT color=\"#D20000\">RF Programmer creating aborted</FONT>")));
        EXPECT_FALSE(Written(0x3B00));
    }
}

TEST_F(ServiceToolTest, ACorruptPluginIsRefusedWholeBeforeAnythingIsCleared) {
    // The broken record, with ZZ where hex digits belong, follows two good ones. Nothing of the
    // good ones may reach the Flash either.
    WritePlugin("PGIN-RAKTV.orva", Plugin("42", 0x3AC0) + "3AC0ZZ\r\n");
    Tools->ActionRAKTcreateExecute();
    EXPECT_FALSE(Written(0x3AC0));
    EXPECT_FALSE(Device->ClearModeRAKT());
    EXPECT_FALSE(OutputLines().join(u'\n').contains("creating ....."));
    EXPECT_FALSE(OutputLines().join(u'\n').contains("Are you sure"));
}

TEST_F(ServiceToolTest, StandardProgrammerAsksWithTheModulesBandAndLiteWithout) {
    // One No for the first question; the second command finds the list empty and gets the default
    // Yes.
    Messages.Answers = {7};
    Tools->ActionRFProgrammerCreateSDExecute();
    EXPECT_EQ(Messages.Boxes.last(),
              QStringLiteral("3|Are you sure to create RF Programmer \rfor RF Band 916 MHz?"));
    EXPECT_FALSE(Written(0x3B40)); // No
    Messages.Boxes.clear();
    Tools->ActionRFProgrammerCreateLTExecute();
    EXPECT_EQ(Messages.Boxes, QStringList{"3|Are you sure to create RF Programmer?"});
    EXPECT_TRUE(Written(0x3B00));
    EXPECT_TRUE(Host2.Calls.contains("ActionRFProgrammerRemove 0"));
    EXPECT_TRUE(Host2.Calls.contains("ActionRFProgrammerCreateLT 1"));
}

// The versions are 1.01 and 1.02. Both lose their application Flash, but just the newer one is
// also sent the remove frame.
TEST_F(ServiceToolTest, RAKTRemovalSendsTheToolsRemoveFrameFromVersion102On) {
    for (const uint8_t version : {uint8_t(0x11), uint8_t(0x12)}) {
        SCOPED_TRACE(version);
        Idle(); // the module has started again after the last run
        AttachTool(1, version);
        CurrentProject->RAKT.Block = true;
        // A new simulated tool for each round, so that Removed does not carry over from the one
        // before.
        Tool = std::make_unique<SimServiceTool>(Sim());
        // A marker word: if it is still there after the command, the Flash was not erased.
        Sim().EditMemories([](SimMemories& m) { m.Flash[0x3A00] = 0x1234; });
        ToolHost.Calls.clear();
        Tools->ActionRAKTremoveExecute();
        EXPECT_EQ(Tool->Removed(), version >= 0x12);
        EXPECT_NE(Sim().Memories().Flash[0x3A00], 0x1234); // the application Flash was erased
        const QStringList lines = OutputLines();
        EXPECT_TRUE(lines.contains("RAKT removing .....<B><FONT color=\"#00AA00\"> OK</FONT></B>"));
        EXPECT_FALSE(CurrentProject->RAKT.Block);
        EXPECT_TRUE(ToolHost.Calls.contains("View 1"));
        EXPECT_EQ(ToolHost.Calls.last(), QStringLiteral("DeviceActions 1 0"));
        EXPECT_FALSE(CurrentProject->FProg);
    }
}

TEST_F(ServiceToolTest, EscapeOnTheQuestionLeavesTheModuleUntouched) {
    AttachTool(1, 0x12);
    Sim().EditMemories([](SimMemories& m) { m.Flash[0x3A00] = 0x1234; });
    for (const int answer : {mrBoxCancel, mrBoxSecond}) {
        SCOPED_TRACE(answer);
        // One answer for each of the three commands. Exactly three boxes below show that each
        // command asked once and took its refusal as final.
        Messages.Answers = {answer, answer, answer};
        Tools->ActionRAKTremoveExecute();
        Tools->ActionRFProgrammerRemoveExecute();
        Tools->ActionRFProgrammerCreateLTExecute();
        EXPECT_EQ(Messages.Boxes.size(), 3);
        EXPECT_EQ(Sim().Memories().Flash[0x3A00], 0x1234);
        EXPECT_FALSE(Written(0x3B00));
        EXPECT_FALSE(OutputLines().join(u'\n').contains(" OK</FONT>"));
        Messages.Boxes.clear();
    }
}

// With the module data unread, removing the RF programmer ends with an error, while removing RAKT
// still asks its question and runs to the end.
TEST_F(ServiceToolTest, OnlyTheRAKTRemovalGoesOnWithoutModuleData) {
    // The module answers programming mode but its identification stays unread.
    Host2.ModuleShown = false;
    Tools->ActionRFProgrammerRemoveExecute();
    EXPECT_EQ(Messages.Boxes, QStringList{"1|TR module information read error."});
    const QStringList lines = OutputLines();
    EXPECT_TRUE(lines.contains("<FONT color=\"#D20000\">TR module information read error</FONT>"));
    EXPECT_EQ(lines.back(), QStringLiteral("<FONT color=\"#D20000\">Remove RF Programmer aborted</FONT>"));

    // Both records are emptied so that the checks below see the second command alone.
    Messages.Boxes.clear();
    OutputLogs().LogOut.Clear();
    Tools->ActionRAKTremoveExecute();
    EXPECT_EQ(Messages.Boxes, QStringList{"3|Are you sure to remove RAKT service?"});
    EXPECT_TRUE(OutputLines().contains("RAKT removing .....<B><FONT color=\"#00AA00\"> OK</FONT></B>"));
}

TEST_F(ServiceToolTest, NoModuleReportsTheProgrammingModeFailure) {
    Sim().SetMode(SimModule::Mode::Absent);
    Tools->ActionRAKTremoveExecute();
    EXPECT_EQ(Messages.Boxes,
              QStringList{"1|Enter programming mode failed.\rTR module is missing or corrupted."});
    // The line at index 0 is skipped; after it the abort comes first and its reason second.
    EXPECT_EQ(OutputLines().mid(1, 2),
              (QStringList{"<FONT color=\"#D20000\">Remove RAKT aborted</FONT>",
                           "<FONT color=\"#D20000\">Programming mode can not be activated</FONT>"}));
    EXPECT_FALSE(Device->Manual());
    EXPECT_FALSE(CurrentProject->FProg);
}

// A programmer that stops answering while programming mode is entered or the module is identified is
// named as the cause, not the module.
TEST_F(ServiceToolTest, SilentProgrammerIsNamedInsteadOfTheModule) {
    const struct {
        const char* Name;
        // The SPI command byte whose replies are dropped, and how many times: three while
        // programming mode is entered, one when the module data is what fails.
        int Spi, Times;
        bool ModuleShown;
    } cases[] = {{"programming mode", 0xF5, 3, true}, {"module data", 0xF5, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Messages.Boxes.clear();
        Host2.ModuleShown = c.ModuleShown;
        // Each case starts from a module in communication mode that the device knows as such.
        Sim().SetMode(SimModule::Mode::Communication);
        // This wait needs the device check still running, since it is the check that brings the
        // device's status in line with the module's mode.
        Idle();
        // The device's own check between commands would take the fault meant for the command's
        // transfers: it rests (a running one ends) until the command is done.
        Host.Check = false;
        // The condition is true from the start, so this simply lets 100 ms of the test clock pass.
        IdleUntil([] { return true; }, 100);
        Programmer->Faults().OnCommand(0x01, c.Spi, {SimFault::NoReply, 0}, c.Times);
        Tools->ActionRFProgrammerRemoveExecute();
        // The faults are removed before the check is switched on again, or it could run into one
        // that was left over.
        Programmer->Faults().Clear();
        Host.Check = true;
        EXPECT_EQ(Messages.Boxes, QStringList{"1|USB device is not connected or does not respond."});
        EXPECT_FALSE(Device->Manual());
        Idle();
    }
}

// While another operation holds the device, the commands return without a log line or a box.
TEST_F(ServiceToolTest, OperationsWaitWhileTheDeviceIsHeld) {
    Device->SetManual(true);
    Tools->ActionRAKTcreateExecute();
    Tools->ActionRFProgrammerRemoveExecute();
    Tools->ActionEndProgExecute();
    Device->SetManual(false);
    EXPECT_TRUE(OutputLines().isEmpty());
    EXPECT_TRUE(Messages.Boxes.isEmpty());
}

// ---- RF scanner

TEST_F(ServiceToolTest, RunStopSwitchesTheToolToTheScannerAndTellsItToMeasure) {
    TProject& p = *CurrentProject;
    AttachTool(1);
    p.RAKT.RFScanner.RFChannelMin = 5;
    p.RAKT.RFScanner.RFChannelMax = 40;
    // The tool is in mode 1, so two frames go out: the first selects the scanner with its last
    // byte 00, the second repeats the channels 5 and 40 (05 and 28) with 01 to start measuring.
    // The second call of the command stops the scan.
    Tools->ActionScannerRunStopExecute();
    EXPECT_EQ(p.RAKT.Mode, 3);
    EXPECT_TRUE(p.RAKT.RFScanner.Run);
    const auto settings = Tool->Settings();
    ASSERT_GE(settings.size(), 2u);
    EXPECT_EQ(settings[settings.size() - 2].left(5), QByteArray::fromHex("f103052800")); // the mode
    EXPECT_EQ(settings.back().left(5), QByteArray::fromHex("f103052801"));               // run
    EXPECT_TRUE(ToolHost.Calls.contains("ScannerStarted"));
    EXPECT_FALSE(Device->Manual());

    ToolHost.Calls.clear();
    Tools->ActionScannerRunStopExecute();
    EXPECT_FALSE(p.RAKT.RFScanner.Run);
    EXPECT_EQ(Tool->Settings().back().left(5), QByteArray::fromHex("f103052800"));
    EXPECT_EQ(ToolHost.Calls, QStringList{"ScannerStopped"});
}

TEST_F(ServiceToolTest, SettingTheChannelsOfARunningScanPausesItAroundTheChange) {
    TProject& p = *CurrentProject;
    AttachTool(3);
    p.RAKT.RFScanner.RFChannelMin = 5;
    p.RAKT.RFScanner.RFChannelMax = 40;
    p.RAKT.RFScanner.Run = true;
    // Frames are counted from here, so the test does not depend on what was sent earlier.
    const size_t before = Tool->Settings().size();
    // The lowest channel comes first, so 30 and 12 are in the wrong order. The highest is then
    // raised to the lowest, and the frame carries 1e twice.
    Tools->ActionScannerSetChannelExecute(30, 12);
    const auto settings = Tool->Settings();
    ASSERT_EQ(settings.size(), before + 2);
    // The pause still carries the old channels 5 and 40; the new ones go out together with the
    // restart.
    EXPECT_EQ(settings[before].left(5), QByteArray::fromHex("f103052800"));
    EXPECT_EQ(settings[before + 1].left(5), QByteArray::fromHex("f1031e1e01")); // the maximum became 30
    EXPECT_EQ(p.RAKT.RFScanner.RFChannelMax, 30);
    EXPECT_TRUE(p.RAKT.RFScanner.Run);
    EXPECT_EQ(ToolHost.Calls, QStringList{"ChannelsSet 1"});
    EXPECT_TRUE(p.FModifi);
}

// ---- RF programming

TEST_F(ServiceToolTest, EndOfRFProgrammingSendsTheParametersAndEndsProgrammingMode) {
    TProject& p = *CurrentProject;
    AttachTool(1);
    p.RFProgrammer.Active = true;
    p.RFProgrammer.Version = 0x21;
    p.RFProgrammer.Band = 0;
    p.RFProgrammer.ChannelA = 52;
    p.RFProgrammer.DualChannel = false;
    p.RFProgrammer.Power = 7;
    p.RFProgrammer.RepeatCount = 1;
    p.RFProgrammer.LPMode = true;
    // Both flags are set beforehand, so that finding them false below shows that the command
    // cleared them.
    p.FViewInfoConnectRAKT = true;
    p.FViewInfoConnectRFProg = true;
    Tools->ActionEndProgExecute();
    ASSERT_FALSE(Tool->Settings().empty());
    // 34 is channel 52, ff stands in for channel B because DualChannel is off, 07 is the power,
    // and the last byte 02 goes with LPMode, where SystemPacket gave 01 in the mode test.
    EXPECT_EQ(Tool->Settings().back().left(7), QByteArray::fromHex("f10134ff070202"));
    EXPECT_EQ(OutputLines(),
              (QStringList{
                  "Command: Set RAKT - RF Programmer [Band: 868 MHz, Channel A: 52, Power: 7, Packet repeat "
                  "count: 1, Silent mode: Off, LP mode: On]",
                  "Command: End RF programming Mode"}));
    EXPECT_FALSE(p.FViewInfoConnectRAKT);
    EXPECT_FALSE(p.FViewInfoConnectRFProg);
}

TEST_F(ServiceToolTest, RFProgrammingCommandMakesAnAttachedToolTheProgrammer) {
    TProject& p = *CurrentProject;
    // The simulated tool sits in the module, but the project does not know of one yet, so just the
    // Active flag changes. After AttachTool the same command also switches the tool from mode 3 to
    // mode 1.
    Tools->ActionRFProgExecute(true);
    EXPECT_TRUE(p.RFProgrammer.Active);
    EXPECT_TRUE(Tool->Settings().empty()); // no tool: no mode frame
    AttachTool(3);
    Tools->ActionRFProgExecute(true);
    EXPECT_EQ(Tool->Mode(), 1);
    EXPECT_EQ(p.RAKT.Mode, 1);
}

} // namespace
