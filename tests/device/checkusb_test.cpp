/*
 * Drives the device check against a simulated programmer and module, and looks at what it leaves
 * behind: terminal records, scanner channels, status text, debug buffers and calls to the host.
 * The fixture opens the device, empties the log and catches message texts. A test then sets the
 * module's mode or queues data and calls Check, once for each poll. Debug tests first stop the
 * module at a breakpoint and then compare the buffers with its RAM. Project, settings and module
 * information are shared globals, so what a test changes there can reach the next.
 */
#include "device/autoreply.h"
#include "devicefixture.h"

#include "common/messagesink.h"
#include "device/checkusb.h"
#include "device/moduleidentify.h"
#include "logs/logterminaltable.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QScopeGuard>

#include <cstring>

namespace {

// The main window as the check sees it.
class TRecordingCheckHost : public TCheckHost {
public:
    QStringList Sent, Logs;
    // Shown counts calls that present the debug buffers; it must stay 0 when a stop is refused or
    // its RAM cannot be read.
    int Setups = 0, Shown = 0, Redraws = 0;
    QString SendBox;
    void SendTerminalText(TmyUSBDevice&, const QString& text) override { Sent << text; }
    QString TermSendBoxText() const override { return SendBox; }
    void AddLog(const QString& html) override { Logs << html; }
    void SetupDebugBuffers() override { ++Setups; }
    void ShowBuffers() override { ++Shown; }
    void RedrawScanner() override { ++Redraws; }
    void PlayDebugSound() override {}
    // The status bar and cursor around a stop, in order.
    QStringList Screen;
    // The sum of the step sizes, not the number of calls.
    int Steps = 0;
    void ProgressStart() override { Screen << QStringLiteral("progress"); }
    void ProgressStep(int step) override { Steps += step; }
    void ProgressDone() override { Screen << QStringLiteral("text"); }
    void SetBusyCursor(bool busy) override {
        Screen << (busy ? QStringLiteral("busy") : QStringLiteral("cursor"));
    }
    void SetStatusImage(int image) override { Screen << QStringLiteral("image %1").arg(image); }
    void DebugStopShown(uint8_t) override { Screen << QStringLiteral("shown"); }
    // The debug flag at each refresh of the terminal's Send button.
    QList<bool> SendButtonUpdates;
    // Keeps the flag's value at the moment of the call, so a refresh made before the flag changed
    // would show up as a wrong entry.
    void UpdateTermSendButton() override { SendButtonUpdates << CurrentProject->FDebug; }
};

// Index of the first module type in the settings with this MCU, or -1. The caller must check for
// -1 before narrowing it to a byte.
int ModuleTypeWith(TPICType mcu) {
    for (int i = 0; i < SetupIDE.TypeModule.size(); ++i)
        if (SetupIDE.TypeModule[i].Procesor.PIC == mcu)
            return i;
    return -1;
}

// Thirteen banks of 128 bytes. Steps of 7 go through all 256 values before repeating, so
// neighbours differ and a shifted copy is noticed: byte 0 is 3, byte 1 is 10, byte 0x20 is 227.
// The same offset in the next bank differs by 128.
QByteArray RamPattern() {
    QByteArray ram(13 * 0x80, '\0');
    for (int i = 0; i < ram.size(); ++i)
        ram[i] = char((i * 7 + 3) & 0xFF);
    return ram;
}

class CheckUSBTest : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        CreateCurrentProject();
        // The definitions stay in the global settings, so they are loaded once and reused by later
        // tests.
        if (SetupIDE.TypeModule.isEmpty())
            SetupIDE.LoadHWDefinition();
        OpenQuietly();
        LogTerminal().Clear();
        // Cleared after the device is opened, so that a test sees only messages of its own.
        Messages.clear();
        // Answers a message at once with 1, so none waits for a user.
        SetMessageHandler([this](const TMessageRequest& r) {
            Messages << r.Text;
            return 1;
        });
    }
    void TearDown() override {
        // The handler refers to this fixture, so it must be gone before the fixture is. The rest
        // is taken down in the reverse order of SetUp.
        SetMessageHandler(nullptr);
        Device.reset();
        FreeCurrentProject();
        DeviceFixture::TearDown();
    }
    SimModule& Sim() { return Programmer->Module(); }
    void Check() { CheckUSB(*Device, CheckHost); }
    // A module stopped at a breakpoint: RAM, EEPROM and identification of the project's MCU.
    void StopAtBreakpoint(TPICType mcu, uint8_t os) {
        const int type = ModuleTypeWith(mcu);
        // ASSERT leaves only this helper, not the test that called it.
        ASSERT_GE(type, 0);
        CurrentProject->FModuleType = uint8_t(type);
        // The high half of the byte is the major number and the low half the minor in two digits:
        // 0x41 gives "OS 4.01", and "OS 4.01D" for the PIC16LF1938. The text must equal an entry
        // of the settings list exactly, otherwise the project's OS is left as it was.
        const QString osText = QStringLiteral("OS ") + QString::asprintf("%d.%.2d", os >> 4, os & 0x0F) +
                               (mcu == PIC16LF1938 ? QStringLiteral("D") : QString());
        for (int i = 0; i < SetupIDE.OS.size(); ++i)
            if (SetupIDE.OS[i].Text == osText)
                CurrentProject->FModuleOS = uint16_t(i);
        // The first four bytes read as the ID "11223344", the fifth is the OS version and the
        // sixth differs with the MCU. The last two are the OS build, low byte first, so 08 09
        // reads as "0908".
        Sim().SetIdentification(
            Bytes({0x11, 0x22, 0x33, 0x44, os, mcu == PIC16F886 ? 0x03 : 0x24, 0x08, 0x09}));
        Sim().SetDebugRam(RamPattern(), mcu == PIC16F886 ? 0x00A0 : 0x03A0);
        QByteArray eeprom(256, '\0');
        // The values run downwards, so no byte equals its own address and a mix-up of the two is
        // noticed.
        for (int i = 0; i < 256; ++i)
            eeprom[i] = char(255 - i);
        Sim().EditMemories([&](SimMemories& m) { m.WriteEeprom(0, eeprom); });
        // The mode is set last: the next Check sees the stop and reads what was prepared above.
        Sim().SetMode(SimModule::Mode::Debug);
    }
    // Byte k of bank b as the debugger shows it equals the module's RAM.
    void ExpectBank(int bank, int from, int to) {
        const QByteArray ram = Sim().DebugRam();
        // The position in the module's RAM is looked up through DebugRamIndex, because an address
        // need not lie at its linear offset. ASSERT ends at the first difference, so a shifted
        // bank gives one message and not a hundred.
        for (int k = from; k <= to; ++k)
            ASSERT_EQ(DebugBuffers().RAM[bank][k], uint8_t(ram[SimModule::DebugRamIndex(bank * 0x80 + k)]))
                << bank << " " << k;
    }
    TRecordingCheckHost CheckHost;
    QStringList Messages;
};

TEST_F(CheckUSBTest, AnnouncedDataBecomeATerminalRecord) {
    CurrentProject->Terminal.Mode = mTerminal;
    Sim().QueueData(Bytes({'h', 'e', 'l', 'l', 'o'}));
    Check();
    ASSERT_EQ(LogTerminal().Count(), 1);
    const TData& r = LogTerminal().Record(0);
    EXPECT_TRUE(r.RX_TX);
    EXPECT_EQ(r.Length, 5);
    EXPECT_EQ(r.Error, ERRNO);
    EXPECT_EQ(r.TerminalMode, mTerminal);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(r.Data.data()), 5), QByteArray("hello"));
    // The data has been taken, so the flag must be down.
    EXPECT_FALSE(Device->DataInBuf);

    Sim().QueueData(Bytes({1, 2, 3}));
    // Spoils the check byte of the reply to the data read. The record must still be made, marked
    // with ERRCRCS, not dropped.
    Programmer->Faults().OnCommand(0x01, 0xF0, {SimFault::BadCheckByte});
    Check();
    ASSERT_EQ(LogTerminal().Count(), 2);
    EXPECT_EQ(LogTerminal().Record(1).Error, ERRCRCS);
}

TEST_F(CheckUSBTest, BlockedCheckMakesNoTransfer) {
    Device->SetCheckBlock(true);
    Check();
    // Not even the module's status was asked for.
    EXPECT_TRUE(Bus.Trace().empty());
}

// A change from one ready mode to another shows at the 100th check and not at the 99th, so a brief
// change does not make the text flicker. Loss of the module shows at the first check.
TEST_F(CheckUSBTest, StatusTextIsDebounced) {
    Sim().SetMode(SimModule::Mode::Programming);
    Check();
    EXPECT_EQ(Device->sModuleStatus(), QStringLiteral("<> Module ready - programming mode"));
    Sim().SetMode(SimModule::Mode::Communication);
    for (int i = 0; i < 99; ++i)
        Check();
    EXPECT_EQ(Device->sModuleStatus(), QStringLiteral("<> Module ready - programming mode"));
    Check();
    EXPECT_EQ(Device->sModuleStatus(), QStringLiteral("<> Module ready - communication mode"));
    Sim().SetMode(SimModule::Mode::Absent);
    Check();
    EXPECT_EQ(Device->sModuleStatus(), QStringLiteral("<> SPI not active"));
}

TEST_F(CheckUSBTest, ScannerDataFillChannelsWithoutARecord) {
    CurrentProject->RAKT.Active = true;
    CurrentProject->RAKT.Mode = 3;
    CurrentProject->RAKT.RFScanner.RFChannelMin = 20;
    CurrentProject->RAKT.RFScanner.RFChannelMax = 28;
    // 255 stands for "no average yet", so the first value must become the average as it is and not
    // be mixed with 255.
    CurrentProject->RAKT.RFScanner.DataAvg.fill(255);
    // The first byte is the starting channel and the rest are values for the channels from there
    // on: nine values for 20 to 28, so channel 24 gets 94.
    Sim().QueueData(Bytes({20, 90, 91, 92, 93, 94, 95, 96, 97, 98}));
    Check();
    const auto& s = CurrentProject->RAKT.RFScanner;
    for (int ch = 20; ch <= 28; ++ch) {
        EXPECT_EQ(s.Data[size_t(ch)], 90 + ch - 20) << ch;
        EXPECT_EQ(s.DataMax[size_t(ch)], 90 + ch - 20) << ch;
        EXPECT_EQ(s.DataAvg[size_t(ch)], 90 + ch - 20) << ch;
    }
    // The channel just past the report stays untouched.
    EXPECT_EQ(s.Data[29], 0);
    EXPECT_EQ(s.AbsoluteMax, 98);
    EXPECT_EQ(LogTerminal().Count(), 0);
    EXPECT_EQ(CheckHost.Redraws, 1);
}

// A report may carry part of the range: only its channels accumulate; the others keep having no
// value. Averages round halves to the even neighbour.
TEST_F(CheckUSBTest, ScannerAccumulatesOnlyTheChannelsAReportCarries) {
    TRFScanner& s = CurrentProject->RAKT.RFScanner;
    CurrentProject->RAKT.Active = true;
    CurrentProject->RAKT.Mode = 3;
    s.RFChannelMin = 20;
    s.RFChannelMax = 28;
    s.DataAvg.fill(255);
    // Starts at channel 22 and carries three values, for 22, 23 and 24.
    Sim().QueueData(Bytes({22, 100, 101, 0}));
    Check();
    Sim().QueueData(Bytes({22, 101, 102, 50}));
    Check();
    // The mean 100.5 goes down to 100, and 101.5 on the next line goes up to 102.
    EXPECT_EQ(s.DataAvg[22], 100); // 100 and 101
    EXPECT_EQ(s.DataAvg[23], 102); // 101 and 102
    EXPECT_EQ(s.DataMax[22], 101);
    EXPECT_EQ(s.DataMin[22], 100);
    // A value 0 is a minimum that counts as none: the next value replaces it.
    EXPECT_EQ(s.DataMin[24], 50);
    EXPECT_EQ(s.AbsoluteMax, 102);
    // Channels on both sides of the report, inside the range but without a value: the average
    // keeps its 255 and no time of a maximum is set.
    for (int ch : {20, 21, 25, 28}) {
        EXPECT_EQ(s.DataMax[size_t(ch)], 0) << ch;
        EXPECT_EQ(s.DataMin[size_t(ch)], 0) << ch;
        EXPECT_EQ(s.DataAvg[size_t(ch)], 255) << ch;
        EXPECT_FALSE(s.DateTimeMax[size_t(ch)].isValid()) << ch;
    }
    EXPECT_EQ(CheckHost.Redraws, 2);
}

// A reply needs both published rules and a text to send. The first steps leave out one or the
// other before the complete case, and every "ping" is queued anew because a check uses it up.
TEST_F(CheckUSBTest, AutoReplyRules) {
    TProject& p = *CurrentProject;
    p.Terminal.Mode = mTerminal;
    p.Terminal.AutoReply = true;
    p.Terminal.RxTxMacro.Used[0] = true; // reply to anything with the send box
    // The device thread reads only what the user-interface thread published.
    const auto publish = [&p] { PublishAutoReplyRules(AutoReplyRulesOf(p)); };
    Sim().QueueData(QByteArray("ping"));
    Check();
    EXPECT_TRUE(CheckHost.Sent.isEmpty()); // nothing published yet
    CheckHost.SendBox = QStringLiteral("box");
    Sim().QueueData(QByteArray("ping"));
    Check();
    EXPECT_TRUE(CheckHost.Sent.isEmpty());
    CheckHost.SendBox.clear();
    publish();
    Sim().QueueData(QByteArray("ping"));
    Check();
    EXPECT_TRUE(CheckHost.Sent.isEmpty()); // the send box is empty: nothing to send

    CheckHost.SendBox = QStringLiteral("box");
    Sim().QueueData(QByteArray("ping"));
    Check();
    EXPECT_EQ(CheckHost.Sent, QStringList{QStringLiteral("box")});

    // Rule 1: "ping" (set 1, macro 1) answers "pong" (set 1, macro 2); it is tried before nothing
    // else when rule 0 is off.
    p.Terminal.RxTxMacro.Used[0] = false;
    p.Terminal.RxTxMacro.Used[1] = true;
    p.Terminal.RxTxMacro.ReciveMacro[1] = 1;
    p.Terminal.RxTxMacro.TransmitMacro[1] = 2;
    // Set and macro are numbered from 1 while the arrays start at 0, so {1, 1} is
    // SetTermMacro[0].Macro[0], "ping", and {1, 2} is "pong".
    p.Macros.ReciveTransmitMacro[1] = {1, 1};
    p.Macros.ReciveTransmitMacro[2] = {1, 2};
    p.Macros.SetTermMacro[0].Macro[0].Value = QStringLiteral("ping");
    p.Macros.SetTermMacro[0].Macro[1].Value = QStringLiteral("pong");
    // Changes to the project take effect only when they are published again.
    publish();
    CheckHost.Sent.clear();
    // The beginning of the expected text is not enough for a match.
    Sim().QueueData(QByteArray("pin"));
    Check();
    EXPECT_TRUE(CheckHost.Sent.isEmpty());
    Sim().QueueData(QByteArray("ping"));
    Check();
    EXPECT_EQ(CheckHost.Sent, QStringList{QStringLiteral("pong")});
    // The published rules are not part of the project, so freeing it would leave them in force for
    // the next test.
    PublishAutoReplyRules({});
}

TEST_F(CheckUSBTest, DebugReportOfAnOlderModuleEqualsItsRAM) {
    StopAtBreakpoint(PIC16F886, 0x30);
    Check();
    EXPECT_TRUE(CurrentProject->FDebug);
    EXPECT_FALSE(Device->DataError());
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join('|').toStdString() << " " << ModuleInfo.OS.toStdString();
    EXPECT_EQ(ModuleInfo.ID, QStringLiteral("11223344"));
    ExpectBank(0, 0x00, 0x7D);
    // Offsets 0x20 to 0x48 are 41 bytes. They start at address 0xA0, as COM does, so the last of
    // them is COM[40], checked again below.
    ExpectBank(1, 0x20, 0x48);
    ExpectBank(2, 0x00, 0x6F);
    ExpectBank(3, 0x00, 0x6F);
    const QByteArray ram = Sim().DebugRam();
    EXPECT_EQ(DebugBuffers().INFO[0], uint8_t(ram[0x20]));
    EXPECT_EQ(DebugBuffers().COM[40], uint8_t(ram[0xA0 + 40]));
    EXPECT_EQ(DebugBuffers().RF[0], uint8_t(ram[0x110]));
    // The EEPROM holds 255 minus the address, so 250 is address 5. The 0 on the next line is
    // address 255, which puts the start of EEPOS at 0xC0.
    EXPECT_EQ(DebugBuffers().EEP[5], 250);
    EXPECT_EQ(DebugBuffers().EEPOS[0x3F], 0);
    // On this MCU offsets 0x70 to 0x7F are the same memory in all banks, so the address in bank 3
    // goes through DebugRamIndex.
    EXPECT_EQ(Device->DebugID, uint8_t(ram[SimModule::DebugRamIndex(3 * 0x80 + 0x78)]));
    EXPECT_EQ(CheckHost.Shown, 1);
    EXPECT_TRUE(
        CheckHost.Logs.contains(QStringLiteral("Command: Breakpoint ") + QString::number(Device->DebugID)));
    // The stop is reported once; leaving the debug state clears the flag.
    Check();
    EXPECT_EQ(CheckHost.Shown, 1);
    Sim().SetMode(SimModule::Mode::Communication);
    Check();
    EXPECT_FALSE(CurrentProject->FDebug);
}

TEST_F(CheckUSBTest, DebugReportOfANewerModuleEqualsItsRAM) {
    StopAtBreakpoint(PIC16LF1938, 0x41);
    Check();
    EXPECT_FALSE(Device->DataError());
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join('|').toStdString();
    // The first 12 bytes of a bank are core registers on this MCU, so the comparison starts at
    // 0x0C.
    ExpectBank(0, 0x0C, 0x7F);
    for (int bank = 1; bank <= 8; ++bank)
        ExpectBank(bank, 0x0C, 0x6F);
    for (int bank = 9; bank <= 12; ++bank)
        ExpectBank(bank, 0x20, 0x6F);
    ExpectBank(7, 0x60, 0x7F);
    const QByteArray ram = Sim().DebugRam();
    // 0x2203 is an address in the MCU's linear data memory, which starts at 0x2000 with offset
    // 0x20 of bank 0 and takes 80 bytes from each bank. 0x203 is 515, or 6 * 80 + 35, and so means
    // bank 6, offset 0x43.
    EXPECT_EQ(DebugBuffers().INFO[0x23], uint8_t(ram[SimModule::DebugRamIndex(0x2203)]));
    EXPECT_EQ(Device->DebugID, uint8_t(ram[SimModule::DebugRamIndex(7 * 0x80 + 0x7C)]));
    // The word is stored low byte first and is one more than the address shown. With this pattern
    // the bytes are 0x77 and 0x7E, so the result is 0x7E77 - 1 = 0x7E76.
    EXPECT_EQ(Device->DebugAddr,
              uint16_t(uint8_t(ram[7 * 0x80 + 0x6D]) * 256 + uint8_t(ram[7 * 0x80 + 0x6C]) - 1));
    EXPECT_EQ(DebugBuffers().RAMUser[0], uint8_t(ram[11 * 0x80 + 0x40]));
}

// The report reads the module's identification again: an OS build the settings list as original
// stays official after the stop.
TEST_F(CheckUSBTest, DebugReportKnowsTheOriginalOSBuilds) {
    StopAtBreakpoint(PIC16LF1938, 0x41);
    const TOriginalOS saved = SetupIDE.OriginalOS;
    // Puts the settings back even if the test ends early; they are global and later tests read
    // them.
    const auto restore = qScopeGuard([&] { SetupIDE.OriginalOS = saved; });
    SetupIDE.OriginalOS.insert(QStringLiteral("0908"), TOSItem{});
    Check();
    EXPECT_EQ(ModuleInfo.OS_Build, QStringLiteral("0908"));
    EXPECT_TRUE(ModuleInfo.OS_Official);
    SetupIDE.OriginalOS.remove(QStringLiteral("0908"));
    // A stop is reported once, so the module must leave debug mode and be seen doing so before a
    // second stop makes the check read the identification again.
    Sim().SetMode(SimModule::Mode::Communication);
    Check();
    Sim().SetMode(SimModule::Mode::Debug);
    Check();
    EXPECT_FALSE(ModuleInfo.OS_Official);
}

// While the report reads, panel 6 shows its progress under the hourglass; then the download's end.
TEST_F(CheckUSBTest, StopShowsTheReportsProgressAndItsEnd) {
    StopAtBreakpoint(PIC16F886, 0x30);
    Check();
    EXPECT_EQ(CheckHost.Screen, QStringList({"progress", "busy", "image 3", "cursor", "shown", "text"}));
    EXPECT_GT(CheckHost.Steps, 100); // five per frame, about thirty frames
    EXPECT_EQ(Host.Panels.value(6), QStringLiteral("<> Downloading Successful"));
    // The module waits: the Send button is refreshed with the debug flag set (off), and again when
    // the module runs on.
    EXPECT_EQ(CheckHost.SendButtonUpdates, QList<bool>({true}));

    // A frame that fails gives the cursor back all the same.
    Sim().SetMode(SimModule::Mode::Communication);
    Check();
    EXPECT_EQ(CheckHost.SendButtonUpdates, QList<bool>({true, false}));
    // Emptied so that the second stop's calls are compared by themselves.
    CheckHost.Screen.clear();
    Sim().SetMode(SimModule::Mode::Debug);
    Programmer->Faults().OnCommand(0x01, 0xF1, {SimFault::BadCheckByte}, 1);
    Check();
    EXPECT_TRUE(Device->DataError());
    EXPECT_EQ(CheckHost.Screen, QStringList({"progress", "busy", "image 3", "cursor", "shown", "text"}));
}

TEST_F(CheckUSBTest, BadCheckByteInAReportIsReported) {
    StopAtBreakpoint(PIC16F886, 0x30);
    // The first RAM request of the report comes back with a wrong CRCS.
    Programmer->Faults().OnCommand(0x01, 0xF1, {SimFault::BadCheckByte}, 1);
    Check();
    EXPECT_TRUE(Device->DataError());
    EXPECT_TRUE(Messages.contains(QStringLiteral("SPI CRCS error.")));
    // The buffers were prepared, but after the failed request they must not be presented.
    EXPECT_EQ(CheckHost.Setups, 1);
    EXPECT_EQ(CheckHost.Shown, 0);
}

TEST_F(CheckUSBTest, AutoSkipLetsTheModuleRunOn) {
    StopAtBreakpoint(PIC16F886, 0x30);
    CurrentProject->FAutoSkipBreak = true;
    Check();
    // The stop is read and released within the same check, so the flag is already down.
    EXPECT_FALSE(CurrentProject->FDebug);
    EXPECT_EQ(Sim().GetMode(), SimModule::Mode::Communication);
    // Letting the module run on sends the INFO and COM buffers back to it. At least their first 35
    // bytes must match what the debugger holds.
    EXPECT_EQ(Sim().SkippedInfo().left(35),
              QByteArray(reinterpret_cast<const char*>(DebugBuffers().INFO.data()), 35));
    EXPECT_EQ(Sim().SkippedCom(), QByteArray(reinterpret_cast<const char*>(DebugBuffers().COM.data()), 35));
    EXPECT_TRUE(CheckHost.Logs.contains(QStringLiteral("Command: Auto Skip Breakpoint ") +
                                        QString::number(Device->DebugID)));
}

TEST_F(CheckUSBTest, ModuleOfAnotherTypeIsNotDebugged) {
    StopAtBreakpoint(PIC16F886, 0x30);
    // Switched on beforehand to show that a module of the wrong type turns it off.
    CurrentProject->FAutoSkipBreak = true;
    Sim().SetIdentification(Bytes({0x11, 0x22, 0x33, 0x44, 0x32, 0x24, 0x08, 0x09})); // a PIC16LF1938
    Check();
    EXPECT_TRUE(Messages.contains(
        QStringLiteral("TR Module does not match the type selected in the project.\rCan not be debugged.")));
    EXPECT_FALSE(CurrentProject->FAutoSkipBreak);
    EXPECT_EQ(CheckHost.Shown, 0);
}

} // namespace

namespace {

TEST_F(CheckUSBTest, DebugFrameAcceptsOnlyWhatWasAsked) {
    StopAtBreakpoint(PIC16F886, 0x30);
    // The module announces 16 bytes for a request of 16, then 17 for one of 16.
    TDebugHost host;
    for (int announced : {16, 17}) {
        // Replaces the module's reply to 0xF1, so that the length it announces can differ from the
        // length requested.
        Sim().SetDebugFrameHandler(0xF1, [announced](SimModule& m, const SimModule::Frame&) {
            m.QueueData(QByteArray(announced, '\x5A'));
            return true;
        });
        Device->DLEN = 5;
        std::memset(Device->TxDATA, 0, sizeof Device->TxDATA);
        // The number of bytes asked for.
        Device->TxDATA[2] = 16;
        // Starts at 0, so a later 16 must have come from the exchange.
        Device->rxDLEN = 0;
        const bool ok = DebugExchange(*Device, host, 0xF1, false);
        // One byte more than requested is a data error, not something to cut off.
        EXPECT_EQ(ok, announced == 16) << announced;
        EXPECT_EQ(Device->DataError(), announced != 16) << announced;
        if (ok) {
            EXPECT_EQ(Device->rxDLEN, 16);
        }
        Sim().QueueData(QByteArray()); // drop what was announced
    }
}

// Skip writes the INFO frame and then the COM frame in the debug exchange's packet sizes: one packet
// of 64 bytes (63 read) on the older MCU, 35 and 37 bytes (34 and 36 read) on the newer.
TEST_F(CheckUSBTest, SkipSendsBothBuffersInDebugPacketSizes) {
    const struct {
        TPICType MCU;
        uint8_t OS;
        QList<QPair<int, int>> Packets;
    } cases[] = {{PIC16F886, 0x30, {{64, 63}, {64, 63}}},
                 {PIC16LF1938, 0x40, {{35, 34}, {37, 36}, {35, 34}, {37, 36}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.MCU));
        StopAtBreakpoint(c.MCU, c.OS);
        // Setting up and the previous case may leave transfers in the trace, and only those of the
        // skip are to be compared.
        Bus.ClearTrace();
        // No check runs first: the buffers are sent as they stand, and the module must end up with
        // the same bytes.
        HandleSkip(*Device, CheckHost);
        QList<QPair<int, int>> packets;
        for (const SimTransferRecord& r : Bus.Trace())
            packets.append({int(r.Written.size()), r.ReadLen});
        EXPECT_EQ(packets, c.Packets);
        EXPECT_EQ(Device->CmdStatus(), USB_OK);
        // The number of COM bytes the module keeps differs: 35 on the older MCU and 64 on the
        // newer.
        const int n = c.MCU == PIC16F886 ? 35 : 64;
        const QByteArray com(reinterpret_cast<const char*>(DebugBuffers().COM.data()), n);
        EXPECT_EQ(Sim().SkippedCom(), com);
    }
}

TEST_F(CheckUSBTest, SkipOfAnUnknownModuleSendsNothing) {
    CurrentProject->FModuleType = 200; // no such module type: no MCU
    // Set beforehand to a value other than success, so that finding it unchanged shows no exchange
    // took place.
    Device->SetCmdStatus(NO);
    HandleSkip(*Device, CheckHost);
    EXPECT_TRUE(Bus.Trace().empty());
    EXPECT_EQ(Device->CmdStatus(), NO);
    // The skip is still logged, with breakpoint 0 because no report has been read.
    EXPECT_EQ(CheckHost.Logs, QStringList{QStringLiteral("Command: Skip Breakpoint 0")});
}

} // namespace
