#include "device/autoreply.h"
#include "device/devicefixture.h"
#include "ide/terminal/macropanel.h"
#include "ide/terminal/terminaldevice.h"
#include "logs/logterminaltable.h"
#include "project/macrosets.h"
#include "sim/simmodule.h"
#include "state/project.h"
#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

// The terminal against the device thread on a simulated programmer and module.
class TerminalControl : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        InitMacroSets(*CurrentProject);
        CurrentProject->MaxDataLen = 64;
        CurrentProject->Terminal.Mode = mTerminal;
        OpenQuietly();
        LogTerminal().Clear();
        Term.Device = Device.get();
        Device->SetDeviceInterface(iUSB);
        Device->start();
    }
    void TearDown() override {
        Device->Terminate();
        PublishAutoReplyRules({});
        Device.reset();
        FreeCurrentProject();
        DeviceFixture::TearDown();
    }
    TProject& P() { return *CurrentProject; }
    QByteArray LastFrameData() const {
        const auto frames = Programmer->Module().ReceivedFrames();
        return frames.empty() ? QByteArray() : frames.back().Data;
    }
    size_t FrameCount() const { return Programmer->Module().ReceivedFrames().size(); }
    // Types keys into the data field as the pane does: a dropped key changes nothing.
    void Type(const QString& keys) {
        for (QChar k : keys) {
            if (!Control.ComboBoxTermSendKeyPress(k))
                continue;
            QString t = Fields.ComboBoxTermSend.Text;
            if (k == QLatin1Char('\b'))
                t.chop(1);
            else
                t += k;
            Control.ComboBoxTermSendChange(t, int(t.size()));
        }
    }
    void Header(const QString& nadr, const QString& pnum, const QString& pcmd,
                const QString& hwpid = "FFFF") {
        Fields.EditTermNAdr.Text = nadr;
        Fields.EditTermPNum.Text = pnum;
        Fields.EditTermPCmd.Text = pcmd;
        Fields.EditTermHWProfile.Text = hwpid;
    }

    bool ProjectMade = (CreateCurrentProject(), true);
    TTerminalFields Fields;
    TTerminalDeviceHost Term;
    TMacroPanel Macros{*CurrentProject, Fields};
    TTerminalControl Control{*CurrentProject, Fields, Macros, Term};
};

// Each mode builds its send text and its device command; the module receives the bytes (protocol
// requests with NADR and HWPID low byte first) and the log keeps the mode.
TEST_F(TerminalControl, EachModeSendsItsTextAndCommand) {
    struct Case {
        int Mode;
        uint8_t VersionID;
        Tview DataView;
        QString Data;
        QString SendText;
        QByteArray Module;
        QString Field; // the data field after the send
    };
    const std::vector<Case> cases = {
        {mTerminal, 0, vHEX, "Hi$41", "Hi$41", "HiA", "Hi$41"},
        {mKROTest, 1, vHEX, "0A.", "00.01.02.03.FF.FF.0A.", QByteArray::fromHex("01000203ffff0a"), "0A."},
        {mKROTest, 0, vHEX, "", "00.01.02.03.", QByteArray::fromHex("01000203"), ""},
        // Raw SPI bytes last: the module's frame reader does not take them as a frame.
        {mSPItest, 0, vHEX, "1.a", "01.0A.", QByteArray::fromHex("010a"), "01.0A."},
        {mSPItest, 0, vDEC, "1.10", "01.0A.", QByteArray::fromHex("010a"), "001.010."},
    };
    P().Terminal.UseNumbers = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.SendText.toStdString());
        P().Terminal.KROVersionID = c.VersionID;
        P().Terminal.KROVersion = c.VersionID ? 0x0300 : 0x0100;
        P().Terminal.EditDataSPI = P().Terminal.EditDataKRO = c.DataView;
        Control.SetTerminalMode(c.Mode);
        Header("0001", "02", "03");
        Fields.ComboBoxTermSend.Text = c.Data;
        const int before = LogTerminalCount();
        Bus.ClearTrace();
        Control.ButtonTermSendClick();
        EXPECT_EQ(Fields.FSendText, c.SendText);
        EXPECT_EQ(Fields.ComboBoxTermSend.Text, c.Field);
        if (c.Mode == mSPItest) {
            // SPI test bytes go out unframed after the USB command 1.
            ASSERT_FALSE(Bus.Trace().empty());
            EXPECT_EQ(Bus.Trace().back().Written, QByteArray(1, '\x01') + c.Module);
        } else {
            EXPECT_EQ(LastFrameData(), c.Module);
        }
        ASSERT_GE(LogTerminalCount(), before + 1);
        EXPECT_EQ(LogTerminalData(before).TerminalMode, c.Mode);
        EXPECT_FALSE(Device->Manual());
        EXPECT_TRUE(Fields.SendEnabled);
    }
    // SPI test's sends show their status in the status text panel, beside the mode's own text.
    QCoreApplication::processEvents();
    EXPECT_EQ(Host.Panels.value(6), "<> SPI test");
    EXPECT_FALSE(Host.Panels.contains(4));
}

// Malformed data and an emptied header field send nothing, leave no history and free the device.
TEST_F(TerminalControl, RefusedSendsSelectTheirPiece) {
    TMessageRecorder messages;
    Control.SetTerminalMode(mSPItest);
    Fields.ComboBoxTermSend.Text = "01.0G.";
    Control.ButtonTermSendClick();
    ASSERT_EQ(messages.Messages.size(), 1u);
    EXPECT_EQ(messages.Messages[0].Text, "Incorrect hex number.");
    EXPECT_EQ(Control.DataSelStart, 3);
    EXPECT_EQ(Control.DataSelLength, 2);
    EXPECT_TRUE(Control.FocusData); // the field takes the focus with its bad piece selected
    Control.FocusData = false;

    Control.SetTerminalMode(mKROTest);
    Fields.EditTermPNum.Text.clear();
    Control.ButtonTermSendClick();
    ASSERT_EQ(messages.Messages.size(), 2u);
    EXPECT_EQ(messages.Messages[1].Text, "The request header is incomplete.");
    EXPECT_TRUE(Control.FocusData);
    EXPECT_EQ(FrameCount(), 0u);
    EXPECT_TRUE(Fields.ComboBoxTermSend.Items.isEmpty());
    EXPECT_FALSE(Device->Manual());
    EXPECT_TRUE(Fields.SendEnabled);
    // Enter in a header field sends as Send does.
    Fields.EditTermPNum.Text = "02";
    EXPECT_FALSE(Control.EditTermKeyPress(1, QLatin1Char('\r')));
    EXPECT_EQ(FrameCount(), 1u);
}

TEST_F(TerminalControl, HistoryKeepsTenNewestFirst) {
    for (int i = 1; i <= 11; ++i) {
        Fields.ComboBoxTermSend.Text = QString("text %1").arg(i);
        Control.ButtonTermSendClick();
    }
    QStringList& items = Fields.ComboBoxTermSend.Items;
    ASSERT_EQ(items.size(), 10);
    EXPECT_EQ(items.first(), "text 11");
    EXPECT_EQ(items.last(), "text 2");
    // A repeated entry moves to the top without marking the project.
    P().FModifi = false;
    Fields.ComboBoxTermSend.Text = "text 5";
    Control.ButtonTermSendClick();
    EXPECT_EQ(items.size(), 10);
    EXPECT_EQ(items.first(), "text 5");
    EXPECT_FALSE(P().FModifi);

    // The mode's history is stored on leaving and a protocol entry carries the header as typed.
    Control.SetTerminalMode(mKROTest);
    EXPECT_EQ(P().Macros.HistoryTermSend[0], "text 5");
    EXPECT_TRUE(items.isEmpty());
    P().Terminal.KROVersionID = 0;
    Header("0001", "02", "03");
    Fields.ComboBoxTermSend.Text = "0A.";
    Control.ButtonTermSendClick();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0], "0001.02.03.    0A.");
    // Picking it spreads it over the fields again.
    Header("0000", "00", "00");
    Fields.ComboBoxTermSend.Text.clear();
    Control.ComboBoxTermSendSelectHistory(0);
    EXPECT_EQ(Fields.EditTermPCmd.Text, "03");
    EXPECT_EQ(Fields.ComboBoxTermSend.Text, "0A.");
}

TEST_F(TerminalControl, TypingFormatsDottedBytes) {
    struct Case {
        int Mode;
        Tview View;
        QString Keys;
        QString Text;
    };
    const std::vector<Case> cases = {
        {mSPItest, vHEX, "a1", "A1."},  {mSPItest, vHEX, "5.", "05."},        {mSPItest, vDEC, "300", "255."},
        {mSPItest, vDEC, "7.", "007."}, {mSPItest, vHEX, "12g3", "12.3"},     {mKROTest, vHEX, "ab..", "AB."},
        {mSPItest, vDEC, "12a", "12"},  {mSPItest, vHEX, "1234\b\b", "12.3"}, {mTerminal, vHEX, "a.g", "a.g"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Keys.toStdString());
        P().Terminal.EditDataSPI = P().Terminal.EditDataKRO = c.View;
        Control.SetTerminalMode(c.Mode);
        Type(c.Keys);
        EXPECT_EQ(Fields.ComboBoxTermSend.Text, c.Text);
    }
    // The base button converts and sets the limit; a history entry follows the field's base.
    P().Terminal.EditDataSPI = vHEX;
    Control.SetTerminalMode(mSPItest);
    EXPECT_EQ(Control.DataMaxLength, 210);
    Fields.ComboBoxTermSend.Text = "0A.FF.";
    Control.ComboBoxTermSendAltButtonClick();
    EXPECT_EQ(Fields.ComboBoxTermSend.Text, "010.255.");
    EXPECT_EQ(Control.DataMaxLength, 280);
    EXPECT_EQ(P().Terminal.EditDataSPI, vDEC);
    Fields.ComboBoxTermSend.Items = QStringList{"0B."};
    Control.ComboBoxTermSendSelectHistory(0);
    EXPECT_EQ(Fields.ComboBoxTermSend.Text, "011.");
}

TEST_F(TerminalControl, HeaderFieldsStepClampAndPad) {
    P().Terminal.KROVersionID = 1;
    P().Terminal.LockNAdr = true;
    P().Terminal.EditNAdrKRO = vDEC;
    Control.SetTerminalMode(mKROTest);
    // Entering resets every field and unlocks NADR.
    EXPECT_EQ(Fields.EditTermNAdr.Text, "00000");
    EXPECT_EQ(Fields.EditTermHWProfile.Text, "FFFF");
    EXPECT_EQ(Control.HeaderMaxLength[0], 5);
    EXPECT_FALSE(P().Terminal.LockNAdr);
    EXPECT_TRUE(Control.Layout.HWPIDShown);
    EXPECT_EQ(Control.Layout.DataLeft, 290);

    struct Step {
        int Tag;
        QString Text;
        bool Up;
        QString After;
    };
    const std::vector<Step> steps = {
        {2, "3F", true, "00"},     {2, "00", false, "3F"}, {0, "00000", false, "65535"},
        {3, "FFFF", true, "0000"}, {1, "", true, "01"},
    };
    const auto field = [this](int tag) -> TTermHeaderField& {
        return tag == 0   ? Fields.EditTermNAdr
               : tag == 1 ? Fields.EditTermPNum
               : tag == 2 ? Fields.EditTermPCmd
                          : Fields.EditTermHWProfile;
    };
    for (const Step& s : steps) {
        field(s.Tag).Text = s.Text;
        Control.StepTermField(s.Tag, s.Up);
        EXPECT_EQ(field(s.Tag).Text, s.After) << s.Tag << " " << s.Text.toStdString();
    }
    Fields.EditTermPCmd.Text = "41";
    Control.EditTermChange(2);
    EXPECT_EQ(Fields.EditTermPCmd.Text, "3F");
    Fields.EditTermNAdr.Text = "70000";
    Control.EditTermChange(0);
    EXPECT_EQ(Fields.EditTermNAdr.Text, "65535");
    Fields.EditTermNAdr.Text.clear();
    Control.EditTermExit(0);
    EXPECT_EQ(Fields.EditTermNAdr.Text, "00000");
    EXPECT_FALSE(Control.EditTermKeyPress(0, QLatin1Char('A'))); // decimal field
    EXPECT_TRUE(Control.EditTermKeyPress(1, QLatin1Char('a')));
    // The base button converts the value and stores the view.
    Fields.EditTermPNum.Text = "0A";
    Control.EditTermButtonClick(1);
    EXPECT_EQ(Fields.EditTermPNum.Text, "010");
    EXPECT_EQ(P().Terminal.EditPNumKRO, vDEC);
    EXPECT_EQ(Control.HeaderMaxLength[1], 3);
    Control.ImageLockNAdrClick();
    EXPECT_TRUE(Control.NAdrLocked());
}

TEST_F(TerminalControl, AddBytesAndCheckByte) {
    struct Case {
        Tview View;
        QString Before;
        bool Check;
        QString After;
    };
    const std::vector<Case> cases = {
        {vHEX, "", true, "5F."},
        {vHEX, "01.02.", true, "01.02.5C."},
        {vHEX, "01.02.", false, "01.02.00."},
        {vDEC, "001.", false, "001.000."},
        {vDEC, "", true, "095."},
    };
    for (const Case& c : cases) {
        P().Terminal.EditDataSPI = c.View;
        Control.SetTerminalMode(mSPItest);
        Fields.ComboBoxTermSend.Text = c.Before;
        c.Check ? Control.ButtonTermCRCMClick() : Control.ButtonTermAddClick();
        EXPECT_EQ(Fields.ComboBoxTermSend.Text, c.After) << c.Before.toStdString();
        EXPECT_TRUE(Fields.SendEnabled);
    }
    // At the limit both are disabled and nothing is appended.
    P().Terminal.EditDataSPI = vHEX;
    Control.SetTerminalMode(mSPItest);
    QString full;
    for (int i = 0; i < 70; ++i)
        full += "00.";
    Fields.ComboBoxTermSend.Text = full;
    Control.ButtonTermAddClick();
    EXPECT_EQ(Fields.ComboBoxTermSend.Text, full);
    EXPECT_FALSE(Control.AddEnabled);
    EXPECT_FALSE(Control.CRCMEnabled);
    // Clear TX Data empties the field and resets the header.
    Control.TermClearClick();
    EXPECT_TRUE(Fields.ComboBoxTermSend.Text.isEmpty());
    EXPECT_FALSE(Fields.SendEnabled);
    EXPECT_TRUE(Control.AddEnabled);
}

TEST_F(TerminalControl, ModeLayoutsAndLimits) {
    TMessageRecorder messages;
    struct Limit {
        bool Com;
        int Type;
        bool NoProtocol;
        int Module;
        bool Numbers;
        QString Text;
        int Bytes;
        int Chars;
    };
    const std::vector<Limit> limits = {
        {true, 3, false, 0, false, "", 41, 41},      {true, 3, true, 0, false, "", 46, 46},
        {true, 1, false, 0, false, "", 64, 64},      {true, 1, true, 0, false, "", 70, 70},
        {false, 0, false, 1, false, "", 41, 41},     {false, 0, false, 5, false, "", 64, 64},
        {true, 3, true, 0, true, "$41#065", 46, 52}, {false, 0, false, 0, true, "$41", 41, 43},
    };
    for (const Limit& l : limits) {
        Term.OnLimitInput = [&l] {
            TTermDataLimitInput in;
            in.Com = l.Com;
            in.ComDeviceType = l.Type;
            in.ComNoProtocol = l.NoProtocol;
            return in;
        };
        P().FModuleType = uint8_t(l.Module);
        P().Terminal.UseNumbers = l.Numbers;
        Control.SetTerminalMode(mTerminal);
        Control.ComboBoxTermSendChange(l.Text, int(l.Text.size()));
        EXPECT_EQ(P().MaxDataLen, l.Bytes) << l.Type << l.NoProtocol << l.Module;
        EXPECT_EQ(Control.DataMaxLength, l.Chars) << l.Type << l.NoProtocol << l.Module << l.Numbers;
    }
    EXPECT_TRUE(Control.Layout.ReplyPanelShown);
    EXPECT_FALSE(Control.Layout.AltButtonShown);

    P().Terminal.EditDataKRO = vDEC;
    P().Terminal.KROVersionID = 0;
    Control.SetTerminalMode(mKROTest);
    EXPECT_EQ(Control.DataMaxLength, 240);
    EXPECT_TRUE(Control.Fields().SendEnabled); // the header alone is a request
    EXPECT_EQ(Control.Layout.GroupHeight, 110);
    EXPECT_EQ(Control.Layout.DataLeft, 213);
    EXPECT_TRUE(Control.Layout.KROMessageItemEnabled);
    EXPECT_FALSE(Control.Layout.ReplyPanelShown);

    // SPI Test is refused while debugging; the mode stays.
    P().FDebug = true;
    Control.SetTerminalMode(mSPItest);
    ASSERT_EQ(messages.Messages.size(), 1u);
    EXPECT_EQ(messages.Messages[0].Text, "SPI Test cannot be used in debugging mode.");
    EXPECT_EQ(P().Terminal.Mode, mKROTest);
    EXPECT_EQ(Control.PressedModeButton, mTerminal);
    P().FDebug = false;
    // The KRO Test button does nothing while the service tool is active.
    Control.SetTerminalMode(mTerminal);
    P().RAKT.Active = true;
    Control.AdvToolButtonTermClick(mKROTest);
    EXPECT_EQ(P().Terminal.Mode, mTerminal);
}

// A send that takes its time as a host whose device is slow.
class SlowTerminalHost : public TTerminalDeviceHost {
public:
    TVirtualClock* Clock = nullptr;
    int SendMs = 0;
    int Sends = 0;
    void Issue(TCmd cmd, const QString& text) override {
        TTerminalDeviceHost::Issue(cmd, text);
        ++Sends;
        Clock->AdvanceMs(SendMs);
    }
};

TEST_F(TerminalControl, AutoRepeatKeepsItsPeriodFromSendStart) {
    TMessageRecorder messages;
    // Only the sends move the clock: the device thread, which sleeps on it, is stopped.
    Device->Terminate();
    SlowTerminalHost slow;
    slow.Clock = &VirtualClock;
    TTerminalControl control(P(), Fields, Macros, slow);
    control.SetTerminalMode(mTerminal);
    // Nothing to repeat outside protocol test.
    control.CheckTermRepeatClick(true);
    EXPECT_FALSE(control.CheckTermRepeat);
    ASSERT_EQ(messages.Messages.size(), 1u);
    EXPECT_EQ(messages.Messages[0].Text, "Data to send not defined.");

    Fields.ComboBoxTermSend.Text = "ping";
    control.SpinEditTermRepeatChange(1);
    control.CheckTermRepeatClick(true);
    EXPECT_TRUE(control.TimerEnabled);
    EXPECT_EQ(control.TimerInterval, 100);
    EXPECT_FALSE(control.FieldsEnabled);
    EXPECT_FALSE(Fields.SendEnabled);
    struct Tick {
        int SendMs;
        int Next;
    };
    for (const Tick t : {Tick{30, 70}, Tick{150, 1}, Tick{100, 1}, Tick{0, 100}}) {
        slow.SendMs = t.SendMs;
        control.TimerTerminalRepeatTimer();
        EXPECT_EQ(control.TimerInterval, t.Next) << t.SendMs;
        EXPECT_TRUE(control.TimerEnabled);
    }
    EXPECT_EQ(slow.Sends, 4);
    EXPECT_FALSE(Fields.SendEnabled); // stays off while repeating
    // Every device operation stops the repeat and gives the controls back.
    control.StopTermRepeat();
    EXPECT_FALSE(control.TimerEnabled);
    EXPECT_FALSE(P().Terminal.AutoRepeat);
    EXPECT_TRUE(control.FieldsEnabled);
    EXPECT_TRUE(Fields.SendEnabled);
    // In protocol test the header alone repeats; a shutting-down thread ends the ticks.
    control.SetTerminalMode(mKROTest);
    control.CheckTermRepeatClick(true);
    EXPECT_TRUE(control.CheckTermRepeat);
    control.FDeviceThreadActive = false;
    control.TimerTerminalRepeatTimer();
    EXPECT_FALSE(control.TimerEnabled);
    EXPECT_EQ(slow.Sends, 4);
}

TEST_F(TerminalControl, AutoReplyPairsAndPrecedence) {
    TMessageRecorder messages;
    TMacros& set = P().Macros.SetTermMacro[0];
    set.Used = true;
    const QStringList values = {"ping", "pong", "A$42", "other"};
    for (int i = 0; i < values.size(); ++i) {
        set.Macro[size_t(i)].Value = values[i];
        set.Macro[size_t(i)].Used = true;
    }
    IndexDefinedMacros(P().Macros);
    Macros.FillReplyMacroLists();
    Control.SetTerminalMode(mTerminal);
    Control.CheckBoxTermReplyClick(true);

    // Pairs 2 and 3 wait for the same text: the first one answers.
    Control.ComboBoxTermRxMChange(2, 1);
    Control.ComboBoxTermTxMChange(2, 2);
    Control.ComboBoxTermRxMChange(3, 1);
    Control.ComboBoxTermTxMChange(3, 4);
    ASSERT_EQ(messages.Messages.size(), 1u);
    EXPECT_EQ(messages.Messages[0].Text,
              "Two macros are defined with the same data.\rThe first one will be used.");
    EXPECT_EQ(Macros.ComboBoxTermRxM[0].Hint, "ping");
    Control.CheckBoxMRxTxClick(2, true);
    Control.CheckBoxMRxTxClick(3, true);
    TAutoReplyMatch m = MatchAutoReply(PublishedAutoReplyRules(), "ping");
    EXPECT_TRUE(m.Matched);
    EXPECT_EQ(m.Text, "pong");
    EXPECT_FALSE(MatchAutoReply(PublishedAutoReplyRules(), "pin").Matched);

    // Pair 1 answers anything and switches the others off; its choice 0 sends the data field.
    Control.CheckBoxMRxTxClick(1, true);
    EXPECT_EQ(Macros.CheckBoxMRxTx, (std::array<bool, 4>{true, false, false, false}));
    m = MatchAutoReply(PublishedAutoReplyRules(), "anything");
    EXPECT_TRUE(m.Matched);
    EXPECT_TRUE(m.DataField);
    Control.CheckBoxMRxTxClick(4, true);
    EXPECT_FALSE(P().Terminal.RxTxMacro.Used[0]);

    // Number forms are decoded only while Use Numbers is on.
    Control.ComboBoxTermRxMChange(4, 3);
    EXPECT_FALSE(MatchAutoReply(PublishedAutoReplyRules(), "AB").Matched);
    Control.CheckBoxNumbersClick(true);
    EXPECT_TRUE(MatchAutoReply(PublishedAutoReplyRules(), "AB").Matched);
    // "none" switches its pair off; other modes never reply.
    Control.ComboBoxTermRxMChange(4, 0);
    EXPECT_FALSE(P().Terminal.RxTxMacro.Used[3]);
    EXPECT_EQ(Macros.ComboBoxTermRxM[2].Hint, "No data");
    Control.CheckBoxMRxTxClick(1, true);
    Control.SetTerminalMode(mSPItest);
    EXPECT_FALSE(MatchAutoReply(PublishedAutoReplyRules(), "ping").Matched);
}

TEST_F(TerminalControl, SendPacketFromTheNetworkManager) {
    P().Terminal.KROVersionID = 1;
    Control.SetTerminalMode(mKROTest);
    Fields.ComboBoxTermSend.Text = "AA.BB.CC.";
    // Through the coordinator: NADR is the coordinator field, the data starts with the target.
    Control.ActionSendPacketExecute("1", 5);
    EXPECT_EQ(Fields.EditTermNAdr.Text, "0001");
    EXPECT_EQ(Fields.FSendText, "00.01.00.00.FF.FF.05.00.CC.");
    // Directly: NADR is the target.
    Control.ActionSendPacketExecute("0", 7);
    EXPECT_EQ(Fields.FSendText, "00.07.00.00.FF.FF.05.00.CC.");
    EXPECT_EQ(FrameCount(), 2u);
    // Outside KRO Test the terminal's text is neither rewritten nor sent.
    Control.SetTerminalMode(mTerminal);
    Fields.ComboBoxTermSend.Text = "hello";
    Control.ActionSendPacketExecute("1", 5);
    EXPECT_EQ(Fields.ComboBoxTermSend.Text, "hello");
    EXPECT_EQ(FrameCount(), 2u);
}

// A protocol request of the terminal is the user's own: every road that sends one (Send, a macro
// button, the log's Resend) stops the network manager's packet logging before the request goes out.
TEST(TerminalControlKROSends, EveryRoadStopsNetworkPacketLoggingFirst) {
    struct Host : TTerminalHost {
        QStringList Calls;
        void ClearLogNetworkPackets() override { Calls << "clear"; }
        void Issue(TCmd cmd, const QString& text) override {
            if (cmd == CmdSendDatKRO)
                Calls << "send " + text;
        }
    };
    CreateCurrentProject();
    InitMacroSets(*CurrentProject);
    TTerminalFields fields;
    Host host;
    TMacroPanel macros(*CurrentProject, fields);
    TTerminalControl control(*CurrentProject, fields, macros, host);
    CurrentProject->Terminal.KROVersionID = 0;
    control.SetTerminalMode(mKROTest);
    const std::pair<const char*, std::function<void()>> roads[] = {
        {"send", [&] { control.ButtonTermSendClick(); }},
        {"macro or resend", [&] { control.SendTermData(); }},
    };
    for (const auto& [road, run] : roads) {
        host.Calls.clear();
        fields.FSendText = "00.00.00.00.";
        run();
        EXPECT_EQ(host.Calls, QStringList({"clear", "send 00.00.00.00."})) << road;
    }
    FreeCurrentProject();
}

// A click that arrives while a send waits for the device thread (the wait serves events): the
// buttons were shown disabled before the wait, and a second Send, a macro's send or Get Data starts
// nothing until the first has ended.
TEST(TerminalControlWhileSending, SecondCommandsDuringASendStartNothing) {
    struct Host : TTerminalHost {
        std::function<void()> During;
        int Issued = 0;
        void Issue(TCmd, const QString&) override {
            ++Issued;
            if (During) {
                const std::function<void()> once = std::move(During);
                During = nullptr;
                once();
            }
        }
    };
    CreateCurrentProject();
    InitMacroSets(*CurrentProject);
    TTerminalFields fields;
    Host host;
    TMacroPanel macros(*CurrentProject, fields);
    TTerminalControl control(*CurrentProject, fields, macros, host);
    control.SetTerminalMode(mTerminal);
    fields.ComboBoxTermSend.Text = "hello";
    control.ComboBoxTermSendChange("hello", 5);
    bool shownDisabled = false;
    control.OnBusy = [&] { shownDisabled = !fields.SendEnabled; };

    const std::function<void()> seconds[] = {
        [&] { control.ButtonTermSendClick(); },
        [&] { control.SendTermData(); },
        [&] { control.ButtonTermGetDataClick(); },
    };
    for (const auto& second : seconds) {
        host.Issued = 0;
        shownDisabled = false;
        host.During = second;
        control.ButtonTermSendClick();
        EXPECT_EQ(host.Issued, 1);
        EXPECT_TRUE(shownDisabled);
        EXPECT_TRUE(fields.SendEnabled); // and usable again afterwards
    }
    host.Issued = 0;
    control.ButtonTermSendClick();
    EXPECT_EQ(host.Issued, 1);
    FreeCurrentProject();
}

} // namespace
