// The service-mode session against the simulated service tool and the module it reaches.
#include "ide/programming/programmingfixture.h"

#include "device/ksmsession.h"
#include "ide/terminal/macropanel.h"
#include "ide/terminal/terminalcontrol.h"
#include "logs/logterminaltable.h"
#include "network/meshkro.h"
#include "project/macrosets.h"
#include "sim/simservicetool.h"
#include "tools/servicetool/servicemode.h"
#include "tools/servicetool/servicetoolcommands.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

// The window parts the session changes, as calls in order.
class TRecordingServiceModeHost : public TServiceModeHost {
public:
    QStringList Calls;
    QString Password;
    bool Hex = true;
    QString UserSec = QStringLiteral("7C3A");
    QString PasswordText() const override { return Password; }
    bool PasswordIsHex() const override { return Hex; }
    QString UserSecText() const override { return UserSec; }
    void ShowUserSec(uint16_t v) override {
        Calls << QStringLiteral("UserSec %1").arg(v, 4, 16, QLatin1Char('0'));
    }
    void SetActionEnabled(const QString& a, bool e) override { Calls << a + QStringLiteral(" %1").arg(e); }
    void ClearDeviceInfo() override { Calls << QStringLiteral("ClearInfo"); }
    void UpdateKSMDeviceInfo() override { Calls << QStringLiteral("UpdateInfo"); }
    void MarkConnectedMID() override { Calls << QStringLiteral("MarkMID"); }
    void SetTerminalMode(int m) override { Calls << QStringLiteral("Terminal %1").arg(m); }
    void UpdateDeviceActions(bool r, bool f) override {
        Calls << QStringLiteral("DeviceActions %1 %2").arg(r).arg(f);
    }
    void SetKSMActive(bool a) override {
        Calls << QStringLiteral("KSMActive %1").arg(a);
        if (Device)
            Device->SetKSM(a);
    }
    TmyUSBDevice* Device = nullptr;
};

// The views of the service tool's mode switch that follow the session, as calls in order.
class TRecordingToolHost : public TServiceToolHost {
public:
    QStringList Calls;
    void UpdateDeviceActions(bool r, bool f) override {
        Calls << QStringLiteral("DeviceActions %1 %2").arg(r).arg(f);
    }
    void UpdateRFProgActions(bool a) override { Calls << QStringLiteral("RFProgActions %1").arg(a); }
    void SetKSMActive(bool a) override { Calls << QStringLiteral("KSMActive %1").arg(a); }
};

// A new service tool (version 20) in the module on the programmer, within reach of a module in
// service mode, and the session on top.
class ServiceModeTest : public ProgrammingFixture {
protected:
    void RegisterMoreHandlers() override { RegisterKSMHandlers(*Device); }
    void SetUp() override {
        ProgrammingFixture::SetUp();
        Device->SetKROExchange(&MeshKRO);
        Tool = std::make_unique<SimServiceTool>(Sim());
        Tool->Module.Config[5] = 0x01;
        Tool->Module.Config[17] = 12;
        Tool->Module.NodeInfo = {7, 3, 2, 0x11, 1, 0, 0, 0x34, 0x12, 0, 0, 0x01};
        TProject& p = *CurrentProject;
        p.RAKT.Active = true;
        p.RAKT.Version = 20;
        p.RAKT.Mode = 2;
        p.RAKT.KSM.Version = 20;
        p.RAKT.KSM.SelectHiPacket = true;
        p.Terminal.KROVersion = 0x0302;
        Sim().SetMode(SimModule::Mode::Programming);
        Idle();
        Device->FKSM.MID = Tool->MID;
        SessionHost.Device = Device.get();
        Tools = std::make_unique<TServiceToolCommands>(*Device, *Commands, Host2, ToolHost);
        Session = std::make_unique<TServiceMode>(*Device, *Commands, Tools.get(), SessionHost);
        MeshKRO.Abort = false;
        MeshKRO.RestoreRunning = false;
    }
    void TearDown() override {
        Session.reset();
        Tools.reset();
        Device->SetKSM(false);
        ProgrammingFixture::TearDown();
    }
    // What the callers of a request do first: hold the device so that its service-mode poll rests.
    void Hold() {
        Device->SetManual(true);
        Device->WaitCheckInactive();
    }
    // The last request the module received with the given PNUM and PCMD (hex). The session's poll
    // resumes once an operation ends, so the last request of all may already be one of the poll's.
    QByteArray LastRequest(const char* head) const {
        const QByteArray h = QByteArray::fromHex(head);
        const std::vector<QByteArray> all = Tool->Requests();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->startsWith(h))
                return *it;
        return {};
    }
    // The PNUM and PCMD of every session request the module received after the session start.
    QStringList SessionRequests() const {
        QStringList r;
        for (const QByteArray& q : Tool->Requests())
            if (!q.startsWith(QByteArray::fromHex("eeee")))
                r << q.left(2).toHex().toUpper();
        return r;
    }

    TRecordingToolHost ToolHost;
    TRecordingServiceModeHost SessionHost;
    std::unique_ptr<SimServiceTool> Tool;
    std::unique_ptr<TServiceToolCommands> Tools;
    std::unique_ptr<TServiceMode> Session;
};

TEST_F(ServiceModeTest, ConnectReadsTheModuleAndSwitchesIntoServiceMode) {
    Session->ActionKSMConnectExecute();
    EXPECT_TRUE(Session->Active());
    EXPECT_TRUE(Messages.Boxes.isEmpty()) << Messages.Boxes.join(u'\n').toStdString();
    // Enumeration, configuration, one peripheral-information request (fewer than 14 peripherals),
    // node information.
    // The session's poll (0200) may already have started once the connect returned.
    QStringList requests = SessionRequests();
    while (requests.size() > 4 && requests.back() == QStringLiteral("0200"))
        requests.removeLast();
    EXPECT_EQ(requests, (QStringList{"FF3F", "0202", "FF00", "0100"}));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(MeshKRO.KSMModuleInfo.data()), 11),
              Tool->OSInfo.left(11));
    EXPECT_EQ(MeshKRO.KSMEnumeration[0], 0x02);
    EXPECT_EQ(MeshKRO.KSMEnumeration[1], 0x03);
    EXPECT_EQ(MeshKRO.KSMEnumeration[3], 0x47); // peripherals 0, 1, 2, 6
    EXPECT_EQ(MeshKRO.KSMPeripherals.keys(), (QList<uint8_t>{0, 1, 2, 6}));
    EXPECT_EQ(MeshKRO.KSMPeripherals.value(6).PerType, 4);
    EXPECT_EQ(MeshKRO.KSMNodeInfo[0], 7);
    EXPECT_EQ(MeshKRO.KSMNodeInfo[11], 1);
    // The configuration is stored without the module's read mask; RFPGM and band follow it.
    const TConfig& c = SetupIDE.Config;
    EXPECT_EQ(c.KSMDataF[5], 0x01);
    EXPECT_EQ(c.KSMDataF[17], 12);
    EXPECT_EQ(c.KSMDataF[0], 0x00);
    EXPECT_EQ(c.KSMDataE[7], Tool->Module.RFPGM);
    EXPECT_EQ(c.KSMDataE[11], Tool->Module.BandByte);
    EXPECT_GE(c.KSMKROVersionID, 0);
    // The user interface follows in the documented order.
    const QStringList calls = SessionHost.Calls;
    const QStringList expected{"ClearInfo",  "UpdateInfo",        "MarkMID",
                               "Terminal 3", "DeviceActions 0 1", "KSMActive 1"};
    int at = 0;
    for (const QString& c2 : calls)
        if (at < expected.size() && c2 == expected[at])
            ++at;
    EXPECT_EQ(at, expected.size()) << calls.join(u',').toStdString();
    EXPECT_FALSE(calls.contains("ActionKSMConnect 1"));
    const QStringList log = OutputLines();
    EXPECT_TRUE(log.contains("KRO Service Mode: KSM connect"));
    EXPECT_TRUE(log.contains("KRO Service Mode: KSM access allowed"));
    EXPECT_TRUE(log.contains("Command: Set RAKT - KRO Service Mode [Band: 868 MHz, Channel: 0, Sensitivity: "
                             "High, Power: 0]"));

    // Disconnect resets the module's OS, which ends the session there too.
    Session->ActionKSMDisconnectExecute();
    EXPECT_FALSE(Session->Active());
    EXPECT_EQ(SessionRequests().back(), "0201");
    EXPECT_TRUE(Tool->SessionEnded);
    EXPECT_EQ(OutputLines().back(), "KRO Service Mode: KSM disconnect");
}

// The tool switched to another mode carries the session no more: it ends, and its views go back to
// USB mode, whichever mode the tool takes.
TEST_F(ServiceModeTest, AnotherToolModeEndsTheSession) {
    for (const uint8_t mode : {3, 1}) {
        SCOPED_TRACE(mode);
        Session->ActionKSMConnectExecute();
        ASSERT_TRUE(Session->Active());
        // The service mode asked for again (as the MID scan does) keeps it.
        Tools->SetRAKTMode(2, false);
        EXPECT_TRUE(Session->Active());
        ToolHost.Calls.clear();
        OutputLogs().LogOut.Clear();
        if (mode == 3)
            Tools->ActionScannerRunStopExecute();
        else
            Tools->SetRAKTMode(1, true);
        EXPECT_FALSE(Session->Active());
        EXPECT_FALSE(Device->KSM());
        EXPECT_EQ(CurrentProject->RAKT.Mode, mode);
        const QStringList expected{"DeviceActions 1 0", "KSMActive 0"};
        EXPECT_EQ(ToolHost.Calls.mid(0, 2), expected) << ToolHost.Calls.join(u',').toStdString();
        EXPECT_TRUE(OutputLines().contains("KRO Service Mode: KSM disconnect"));
        if (mode == 3)
            Tools->ActionScannerRunStopExecute();
    }
}

// Every way a connect can end besides success: its message, the red log line, the session off and
// Connect available again.
TEST_F(ServiceModeTest, FailedConnectsReportTheirOutcome) {
    struct TCase {
        const char* Name;
        std::function<void()> Setup;
        QString Box; // "kind|text" or empty for none
        bool RedLine;
    };
    const QString authorization = QStringLiteral("1|Authorization failed.");
    const std::vector<TCase> cases = {
        {"password",
         [this] { Tool->Module.AccessPassword = QByteArray::fromHex("01020304").leftJustified(16, '\0'); },
         authorization, true},
        {"old tool VID",
         [this] {
             CurrentProject->RAKT.Version = 19;
             Tool->OldTool = true;
             Device->FKSM.VID = 0x4321;
         },
         authorization, true},
        {"old tool USEC",
         [this] {
             CurrentProject->RAKT.Version = 19;
             Tool->OldTool = true;
             Device->FKSM.VID = Tool->VID;
             SessionHost.UserSec = QStringLiteral("1111");
         },
         authorization, true},
        // A module that is not there: the tool listens until the user aborts.
        {"MID",
         [this] {
             Device->FKSM.MID = 0x81000001;
             QTimer::singleShot(200, [] { MeshKRO.Abort = true; });
         },
         QString(), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Tool = std::make_unique<SimServiceTool>(Sim());
        Device->FKSM.MID = Tool->MID;
        Device->FKSM.VID = 0;
        CurrentProject->RAKT.Version = 20;
        SessionHost.UserSec = QStringLiteral("7C3A");
        SessionHost.Calls.clear();
        Messages.Boxes.clear();
        OutputLogs().LogOut.Clear();
        MeshKRO.Abort = false;
        c.Setup();
        Session->ActionKSMConnectExecute();
        EXPECT_FALSE(Session->Active());
        EXPECT_EQ(Messages.Boxes.join(u'\n'), c.Box);
        EXPECT_EQ(OutputLines().contains(
                      "<FONT color=\"#D20000\">KRO Service Mode: KSM authorization failed</FONT>"),
                  c.RedLine);
        EXPECT_EQ(SessionHost.Calls.filter("ActionKSMConnect").join(u','),
                  "ActionKSMConnect 0,ActionKSMConnect 1");
        EXPECT_FALSE(SessionHost.Calls.contains("KSMActive 1"));
    }
}

TEST_F(ServiceModeTest, SilenceAfterTheStartAndUnknownVersionsLeaveTheSessionOff) {
    // The module answers the session start and nothing after it.
    Sim().SetFrameHandler(0xF0, [this](SimModule& m, const SimModule::Frame& f) {
        if (f.Data.startsWith(QByteArray::fromHex("eeee"))) {
            m.QueueDataAt(Clock().NowMs() + 30, QByteArray::fromHex("0200") + Tool->Announcement());
            m.QueueDataAt(Clock().NowMs() + 60, QByteArray::fromHex("028000") + Tool->OSInfo.left(11));
        }
        return true;
    });
    Session->ActionKSMConnectExecute();
    EXPECT_FALSE(Session->Active());
    EXPECT_EQ(Messages.Boxes, QStringList{"1|KRO error: no response."});
    EXPECT_FALSE(OutputLines().contains("KRO Service Mode: KSM access allowed"));

    // A module of a protocol version the definitions do not know.
    Tool = std::make_unique<SimServiceTool>(Sim());
    Tool->Module.KROVersion = 0x0980;
    Messages.Boxes.clear();
    Session->ActionKSMConnectExecute();
    EXPECT_FALSE(Session->Active());
    EXPECT_EQ(Messages.Boxes, QStringList{"0|Not supported KRO version (9.00).\rUpgrade ORVA IDE, please."});
    EXPECT_EQ(SessionRequests(), QStringList{"FF3F"});
}

// The request primitive's reports, by what the module or the tool did.
TEST_F(ServiceModeTest, RequestFailuresAreReportedOnlyWhenAsked) {
    Session->ActionKSMConnectExecute();
    ASSERT_TRUE(Session->Active());
    // The session's poll rests, so that every answer belongs to the request under test.
    Device->SetKSM(false);
    struct TCase {
        const char* Name;
        std::function<void()> Setup;
        bool Restore;
        TTerminalError State;
        QString Box;
    };
    const std::vector<TCase> cases = {
        {"error code", [this] { Tool->ErrorResponse = QByteArray::fromHex("06"); }, false, ERRKRO_PDATA,
         "1|KRO error: " + TerminalErrorToStr(ERRKRO_PDATA)},
        {"restore refused", [this] { Tool->ErrorResponse = QByteArray::fromHex("06"); }, true, ERRKRO_PDATA,
         "1|Restore process failed.\rPlease ensure that the restored TR module contains the same\rAccess "
         "Password like the backed up TR module."},
        {"no answer", [this] { Tool->InReach = false; }, false, ERRKRO_NORESPONSE,
         "1|KRO error: no response."},
        {"module absent", [this] { Sim().SetMode(SimModule::Mode::Absent); }, false, ERRSPI_NO,
         "0|Connected TR module is not in communication mode."},
        {"programmer unplugged", [this] { Programmer->Unplug(); }, false, ERRKRO_NORESPONSE,
         "1|USB device is not connected or does not respond."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (bool show : {true, false}) {
            Programmer->Plug();
            Tool->ErrorResponse.clear();
            Tool->InReach = true;
            Sim().SetMode(SimModule::Mode::Programming);
            c.Setup();
            Messages.Boxes.clear();
            Messages.Requests.clear();
            MeshKRO.Packet[0] = 0x00;
            MeshKRO.Packet[1] = 0x0C;
            MeshKRO.Length = 2;
            MeshKRO.ShowErrors = show;
            MeshKRO.RestoreRunning = c.Restore;
            Hold();
            EXPECT_FALSE(Session->SendKSMRequest());
            EXPECT_EQ(MeshKRO.State, c.State);
            EXPECT_EQ(Messages.Boxes.join(u'\n'), show ? c.Box : QString());
            if (show && c.Restore) {
                EXPECT_EQ(Messages.Requests.front().Title, "Restore Error");
            }
        }
    }
    Programmer->Plug();
    Sim().SetMode(SimModule::Mode::Programming);
    MeshKRO.RestoreRunning = false;
}

// The programmer unplugged while the tool listens for the module: the connect ends at once and
// says so, leaves Connect off, and with the device closed nothing is connected any more.
TEST_F(ServiceModeTest, AProgrammerThatGoesAwayDuringConnectIsNamedAndConnectsNothing) {
    // A connect that only the user's Abort ends has waited: false.
    const auto connectEndsByItself = [this] {
        QTimer abort;
        abort.setSingleShot(true);
        QObject::connect(&abort, &QTimer::timeout, [] { MeshKRO.Abort = true; });
        abort.start(10000);
        Session->ActionKSMConnectExecute();
        const bool itself = abort.isActive();
        abort.stop();
        MeshKRO.Abort = false;
        QCoreApplication::processEvents();
        return itself;
    };
    const auto clear = [this] {
        Messages.Boxes.clear();
        SessionHost.Calls.clear();
        OutputLogs().LogOut.Clear();
    };
    for (bool oldTool : {false, true}) {
        SCOPED_TRACE(oldTool ? "old tool" : "new tool");
        CurrentProject->RAKT.Version = oldTool ? 19 : 20;
        Tool->OldTool = oldTool;
        Device->FKSM.VID = Tool->VID;
        // A module the tool does not hear keeps it listening.
        Device->FKSM.MID = 0x81000001;
        clear();
        QTimer::singleShot(200, [this] { Programmer->Unplug(); });
        EXPECT_TRUE(connectEndsByItself());
        EXPECT_FALSE(Session->Active());
        EXPECT_EQ(Messages.Boxes, QStringList{"1|USB device is not connected or does not respond."});
        EXPECT_FALSE(OutputLines().contains(
            "<FONT color=\"#D20000\">KRO Service Mode: KSM authorization failed</FONT>"));
        EXPECT_EQ(SessionHost.Calls.filter("ActionKSMConnect").join(u','), "ActionKSMConnect 0");

        // The program closes the device it saw go; a Connect then has no tool to switch.
        Device->Close();
        clear();
        const size_t requests = Tool->Requests().size();
        EXPECT_TRUE(connectEndsByItself());
        EXPECT_FALSE(Session->Active());
        EXPECT_TRUE(OutputLines().isEmpty()) << OutputLines().join(u'\n').toStdString();
        EXPECT_TRUE(Messages.Boxes.isEmpty());
        EXPECT_TRUE(SessionHost.Calls.isEmpty());
        EXPECT_EQ(Tool->Requests().size(), requests);

        Programmer->Plug();
        OpenQuietly();
    }
}

TEST_F(ServiceModeTest, TerminalRequestsAreSentAndLogged) {
    Session->ActionKSMConnectExecute();
    ASSERT_TRUE(Session->Active());
    // The session's poll rests, so that every request and answer is the terminal's.
    Device->SetKSM(false);
    LogTerminal().Clear();
    // NADR, PNUM 6, PCMD 3, HWPID, two data bytes: the module answers with the data.
    Hold();
    Session->SendTerminalKSMRequest(QStringLiteral("00.00.06.03.FF.FF.aa.BB."));
    EXPECT_EQ(Tool->Requests().back().left(2), QByteArray::fromHex("0603"));
    EXPECT_EQ(Tool->Requests().back().mid(8), QByteArray::fromHex("aabb"));
    ASSERT_EQ(LogTerminal().Count(), 2);
    const TData& sent = LogTerminal().Record(0);
    EXPECT_FALSE(sent.RX_TX);
    EXPECT_EQ(sent.TerminalMode, mKROKSM);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(sent.Data.data()), sent.Length),
              QByteArray::fromHex("0603aabb"));
    const TData& got = LogTerminal().Record(1);
    EXPECT_TRUE(got.RX_TX);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(got.Data.data()), got.Length),
              QByteArray::fromHex("0683aabb"));

    // Only PNUM and PCMD; an error answer is logged as the 2-byte response with its state.
    Tool->ErrorResponse = QByteArray::fromHex("02");
    Hold();
    Session->SendTerminalKSMRequest(QStringLiteral("00.00.06.03.FF.FF."));
    EXPECT_EQ(Tool->Requests().back().left(2), QByteArray::fromHex("0603"));
    EXPECT_EQ(Tool->Requests().back().size(), 8);
    ASSERT_EQ(LogTerminal().Count(), 4);
    EXPECT_EQ(LogTerminal().Record(3).Length, 2);
    EXPECT_EQ(LogTerminal().Record(3).Error, ERRKRO_PCMD);
    EXPECT_TRUE(Messages.Boxes.isEmpty());
    Tool->ErrorResponse.clear();

    // No answer: only the request is logged.
    Tool->InReach = false;
    Hold();
    Session->SendTerminalKSMRequest(QStringLiteral("00.00.06.03.FF.FF.01."));
    EXPECT_EQ(LogTerminal().Count(), 5);
    Tool->InReach = true;

    // A pair that is not hexadecimal: nothing is sent or logged.
    const size_t sentBefore = Tool->Requests().size();
    Hold();
    Session->SendTerminalKSMRequest(QStringLiteral("00.00.06.03.FF.FF.G1."));
    EXPECT_EQ(Messages.Boxes.back(), "1|Incorrect data.");
    EXPECT_EQ(Tool->Requests().size(), sentBefore);
    EXPECT_EQ(LogTerminal().Count(), 5);
}

TEST_F(ServiceModeTest, UserSecurityCodeIsSetOnTheModule) {
    Session->ActionKSMConnectExecute();
    ASSERT_TRUE(Session->Active());
    SessionHost.UserSec = QStringLiteral("1a");
    Session->EditUserSecButtonClick();
    EXPECT_EQ(LastRequest("0206").mid(8), QByteArray::fromHex("1a00"));
    EXPECT_EQ(Tool->USEC, 0x001A);
    EXPECT_EQ(Device->FKSM.USEC, 0x001A);

    // Refused: the entry shows the code in force again.
    Tool->ErrorResponse = QByteArray::fromHex("05");
    SessionHost.UserSec = QStringLiteral("BEEF");
    Session->EditUserSecButtonClick();
    EXPECT_EQ(Device->FKSM.USEC, 0x001A);
    EXPECT_TRUE(SessionHost.Calls.contains("UserSec 001a"));
    Tool->ErrorResponse.clear();
}

TEST(ServiceModeTexts, Hex4EntriesAreNormalized) {
    const struct {
        const char* In;
        const char* Out;
    } cases[] = {{"", "0000"}, {"a", "000A"}, {"7c3a", "7C3A"}, {"XYZ", "1234"}};
    for (const auto& c : cases)
        EXPECT_EQ(TServiceMode::NormalizeHex4(QString::fromLatin1(c.In), 0x1234), c.Out) << c.In;
    TKSM k;
    k.Sensitivity = 3;
    k.Power = 1;
    k.Channel = 9;
    TServiceMode::SetRFDefault(k);
    EXPECT_EQ(k.Sensitivity, 0);
    EXPECT_EQ(k.Power, 7);
    EXPECT_EQ(k.Channel, 0);
}

} // namespace

namespace {
// The terminal's side of a service-mode connection: its protocol requests go to the session.
class TServiceTerminalHost : public TTerminalHost {
public:
    TServiceMode* Session = nullptr;
    bool KSMActive() const override { return true; }
    void SendTerminalKSMRequest(const QString& text) override { Session->SendTerminalKSMRequest(text); }
};
} // namespace

// A request typed into the terminal reaches the module with all its data bytes, with a protocol
// whose header carries an HWPID and with one whose header has none.
TEST_F(ServiceModeTest, TerminalRequestsKeepTheirDataWithEveryProtocol) {
    Session->ActionKSMConnectExecute();
    ASSERT_TRUE(Session->Active());
    Device->SetKSM(false);
    InitMacroSets(*CurrentProject);
    TServiceTerminalHost host;
    host.Session = Session.get();
    TTerminalFields fields;
    TMacroPanel macros(*CurrentProject, fields);
    TTerminalControl control(*CurrentProject, fields, macros, host);
    for (const uint8_t versionID : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(versionID);
        CurrentProject->Terminal.KROVersionID = versionID;
        control.SetTerminalMode(mKROTest);
        fields.EditTermPNum.Text = "06";
        fields.EditTermPCmd.Text = "03";
        fields.ComboBoxTermSend.Text = "AA.BB.CC.";
        Hold();
        control.ButtonTermSendClick();
        EXPECT_EQ(Tool->Requests().back().left(2), QByteArray::fromHex("0603"));
        EXPECT_EQ(Tool->Requests().back().mid(8), QByteArray::fromHex("aabbcc"));
    }
}
