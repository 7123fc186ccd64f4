#include "common/messagebox.h"
#include "device/devicefixture.h"
#include "testpaths.h"
#include "testsupport.h"
#include "tools/gwtool/gwconfigfile.h"
#include "tools/gwtool/gwsession.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <map>

using enum TGWElementKind;

namespace {

// The window as a table of controls by element ID (every element and its caption get one when
// the pages are built) and a record of what the session showed and asked.
class TestView : public TGWView {
public:
    TGWSession* Session = nullptr;
    std::map<int, bool> Enabled, Checked;
    std::map<int, QString> Text;
    std::map<int, int> Index, Spin;
    std::map<int, std::pair<int, int>> Range;
    std::map<int, TWifiKeyEdit> Keys;
    struct Warning {
        int Id, Page;
        QString Text;
    };
    std::vector<Warning> Warnings;
    std::map<int, QString> Info;
    std::map<int, int> Signal; // the Wi-Fi signal picture shown (-1: none)
    QStringList ModemLines;
    QString Status, Error;
    int Closed = 0, LogListCleared = 0, LogListFilled = 0, Pauses = 0;
    bool PinAnswer = false, LoginAnswer = false;
    std::vector<int> PinAsked;
    QString PinToEnter = QStringLiteral("1234");
    std::vector<std::pair<int32_t, QString>> Remembered;

    bool HasControl(int id) const override { return Enabled.count(id) != 0; }
    bool IsControlEnabled(int tag) const override { return Enabled.count(tag) && Enabled.at(tag); }
    void EnableControl(int tag, bool on) override {
        if (Enabled.count(tag))
            Enabled[tag] = on;
    }
    bool GetControlState(int id) const override {
        if (id == 402)
            return !Text.count(402) ? false : !Text.at(402).isEmpty();
        const TElementGWCnfg* e = Session->Model.Find(id);
        if (e && e->Kind == ConfigFrameCheck)
            return Checked.count(id) && Checked.at(id);
        return Checked.count(id) && Checked.at(id);
    }
    void BuildPages() override {
        for (const auto& [id, e] : Session->Model.Element) {
            Enabled[id] = !e.ReadOnly;
            Enabled[id + 1000] = !e.ReadOnly;
        }
    }
    void ShowConfigValues() override {
        for (const auto& [id, e] : Session->Model.Element) {
            if (id >= 402 && id <= 404)
                continue;
            switch (e.Kind) {
            case ConfigBit:
            case ConfigBitRadio:
                Checked[id] = e.Value != 0;
                break;
            case ConfigFrameCheck:
                Checked[id] = e.Checked;
                break;
            case ConfigBits:
                Index[id] = e.Value;
                break;
            case ConfigInt:
                Spin[id] = e.Value;
                break;
            case ConfigEdit:
            case ConfigEditPwd:
            case ConfigEditList:
                Text[id] = e.Text;
                break;
            case ConfigEditIP:
                Text[id] = e.IPText;
                break;
            default:
                break;
            }
        }
    }
    void ShowInfoText(const TElementGWCnfg& e, const TGWInfoText& t) override {
        if (!t.Text.isEmpty())
            Info[e.ID] = t.Text;
        if (t.WifiPicture)
            Signal[e.ID] = t.WifiIcon;
    }
    void ShowOnline(const QString& status, int, const QString& error, const QString& modemLine) override {
        Status = status;
        Error = error;
        if (!modemLine.isEmpty())
            ModemLines << modemLine;
    }
    void ModifiedChanged() override {}
    QString ControlText(int id) const override { return Text.count(id) ? Text.at(id) : QString(); }
    void SetControlText(int id, const QString& text) override {
        Text[id] = text;
        const TElementGWCnfg* e = Session->Model.Find(id);
        if (e && e->Kind == ConfigEditPwd)
            Session->MaskEditChange(id, text);
        else if (e)
            Session->EditChange(id, text);
    }
    void SetListIndex(int id, int index) override {
        Index[id] = index;
        Session->ComboBoxChange(id, index);
    }
    int SpinValue(int id) const override { return Spin.count(id) ? Spin.at(id) : 0; }
    void SetSpinValue(int id, int value) override {
        if (Range.count(id))
            value = std::clamp(value, Range[id].first, Range[id].second);
        Spin[id] = value;
    }
    void SetSpinRange(int id, int lo, int hi) override { Range[id] = {lo, hi}; }
    void SetKeyEdit(int id, const TWifiKeyEdit& edit) override { Keys[id] = edit; }
    void FocusControl(int) override {}
    bool IsChecked(int id) const override { return Checked.count(id) && Checked.at(id); }
    void SetChecked(int id, bool on) override { Checked[id] = on; }
    void WarnAt(int id, int page, const QString& text, int, bool) override {
        Warnings.push_back({id, page, text});
    }
    void HideWarning() override {}
    void ClearLogList() override { ++LogListCleared; }
    void FillLogList() override { ++LogListFilled; }
    bool AskPIN(int attempts) override {
        PinAsked.push_back(attempts);
        return PinAnswer && Session->LoginPort().WritePIN(PinToEnter);
    }
    bool AskLogin() override { return LoginAnswer; }
    int SaveAsCalls = 0;
    bool SaveAs() override { // the file dialog cancelled
        ++SaveAsCalls;
        return false;
    }
    void CloseWindow() override { ++Closed; }
    // Whether the user has closed the window meanwhile (unset: never).
    std::function<bool()> OnCloseAsked;
    bool CloseAsked() const override { return OnCloseAsked && OnCloseAsked(); }
    void SetBusy(bool) override {}
    void WaitText(const QString&) override {}
    void WaitShow(int) override {}
    void WaitStep() override {}
    void WaitClose() override {}
    void BringToFront() override {}
    void Pause(int) override { ++Pauses; }
    void RememberUser(int32_t id, const QString& name) override { Remembered.push_back({id, name}); }
};

// A logged-in gateway of one family whose configuration is the shipped description's defaults with
// its login, and the session of a tool window over it.
class GWSessionTest : public DeviceFixture {
protected:
    void Open(int type) {
        OpenQuietly();
        Type = type;
        TGWConfig model;
        int size = 0;
        ASSERT_EQ(ReadGWDescription(QStringLiteral(ORVA_CONFIG_DIR), type, 1, type, model, size), gdOK);
        Model = model;
        QByteArray config = BuildConfigImage(model, size, 1);
        PutElementBytes(config, *model.Find(401), "orva");
        PutElementBytes(config, *model.Find(402), "secret");
        SimGateway& g = Gateway();
        g.Config = config;
        g.PasswordAddress = model.Find(402)->Address;
        g.PasswordSize = model.Find(402)->Size;
        g.Info = QByteArray(124, '\0');
        g.Info.replace(0, 6, QByteArray::fromHex("311224235958"));
        g.ClockAddress = 0;
        g.Online = QByteArray::fromHex("0200020000");
        Port = std::make_unique<TGWUsbPort>(*Device, Host3);
        Port->OnDevice = [this] {
            TGWDeviceFacts f;
            f.ID = ConnectedID;
            f.DType = uint16_t(Type);
            f.SN = QStringLiteral("0A0B0C0D");
            f.VerI = 600;
            return f;
        };
        Session = std::make_unique<TGWSession>(*Port, View, QStringLiteral(ORVA_CONFIG_DIR));
        View.Session = Session.get();
        Session->GWType = type;
        Session->GatewayID = ConnectedID;
        Session->SetLogin(QStringLiteral("orva"), QStringLiteral("secret"));
        uint8_t answer = 0;
        ASSERT_TRUE(Port->Login(Session->LoginData(), answer));
        ASSERT_EQ(answer, 17);
    }
    void TearDown() override {
        Session.reset();
        Port.reset();
        DeviceFixture::TearDown();
    }
    SimGateway& Gateway() { return Programmer->Gateway(); }
    QByteArray GatewayElement(int id) {
        const TElementGWCnfg* e = Model.Find(id);
        return Gateway().Config.mid(e->Address, e->Size);
    }

    int Type = 0;
    int32_t ConnectedID = 0x11223344;
    TGWConfig Model;
    TGatewayHost Host3;
    TestView View;
    std::unique_ptr<TGWUsbPort> Port;
    std::unique_ptr<TGWSession> Session;
};

TEST_F(GWSessionTest, LoadEditUploadWithPasswordChangeAndRestart) {
    Open(17);
    TMessageRecorder messages(7); // "Save changes?" is answered No
    ASSERT_TRUE(Session->LoadFromGW());
    EXPECT_FALSE(Port->Held());
    EXPECT_EQ(Session->ConfigSize, 310);
    EXPECT_EQ(Session->LogDataLength, 20);
    EXPECT_EQ(Session->LoginPassword.left(6), QByteArray("secret"));
    // The password never reaches the pages: it is zero in the image they show.
    EXPECT_EQ(Session->DeviceImage().mid(Model.Find(402)->Address, 8), QByteArray(8, '\0'));
    EXPECT_EQ(View.Text[401], QStringLiteral("orva"));
    EXPECT_EQ(View.Info[20], QStringLiteral("31.12.2024 23:59:58"));
    EXPECT_FALSE(Session->Modified);
    // The PIN edit follows its switch, which is off.
    EXPECT_FALSE(View.Enabled[103]);

    // An edit and its way back.
    View.Spin[105] = 30;
    Session->SpinEditChange(105, 30);
    EXPECT_TRUE(Session->Modified);
    ASSERT_EQ(View.Warnings.size(), 1u);
    EXPECT_EQ(View.Warnings[0].Text, QStringLiteral("Changing of this parameter will erase all records."));
    Session->SpinEditChange(105, 20);
    EXPECT_FALSE(Session->Modified);
    Session->SpinEditChange(105, 30);

    // A wrong confirmation sends nothing.
    Bus.ClearTrace();
    View.Text[402] = QStringLiteral("secret");
    View.Text[403] = QStringLiteral("fresh");
    View.Text[404] = QStringLiteral("fresh!");
    Session->Upload();
    EXPECT_EQ(View.Warnings.back().Text, QStringLiteral("Incorrect password confirmation."));
    EXPECT_EQ(View.Warnings.back().Page, 904);
    EXPECT_TRUE(Bus.Trace().empty());

    // Password change and a new record length: write, erase, restart, login with the new password.
    View.Text[404] = QStringLiteral("fresh");
    Gateway().Log = {QByteArray(61, 'x')};
    const int loginsBefore = Gateway().LoginCount;
    Session->Upload();
    EXPECT_EQ(GatewayElement(402).left(6), QByteArray("fresh\0", 6));
    EXPECT_EQ(uint8_t(GatewayElement(105)[0]), 30);
    EXPECT_EQ(Gateway().EraseCount, 1);
    EXPECT_EQ(View.LogListCleared, 1);
    EXPECT_EQ(Session->LogDataLength, 30);
    EXPECT_TRUE(View.Text[403].isEmpty());
    EXPECT_EQ(View.Pauses, 100); // the restart's steps
    EXPECT_EQ(Gateway().LoginCount, loginsBefore + 1);
    EXPECT_TRUE(Gateway().LoggedIn);
    EXPECT_EQ(Gateway().Password, QStringLiteral("fresh"));
    EXPECT_TRUE(Port->Polling());
    EXPECT_FALSE(Port->Held());
    EXPECT_FALSE(Session->RestartNeeded);
    // The login user "orva" is remembered (the settings keep only others).
    ASSERT_EQ(View.Remembered.size(), 1u);
    EXPECT_EQ(View.Remembered[0].second, QStringLiteral("orva"));
    // The re-read configuration still shows no password.
    EXPECT_EQ(Session->DeviceImage().mid(Model.Find(402)->Address, 8), QByteArray(8, '\0'));

    // An upload whose record length is unchanged erases nothing.
    Session->Upload();
    EXPECT_EQ(Gateway().EraseCount, 1);
}

TEST_F(GWSessionTest, ReloginOnlyToTheSameGateway) {
    Open(15);
    ASSERT_TRUE(Session->LoadFromGW());
    Port->SetPolling(true);
    Gateway().LoggedIn = false; // unplugged and plugged in again
    Session->ReloginRequested = true;
    const int logins = Gateway().LoginCount;
    Session->UpdateOnlineInfo();
    EXPECT_EQ(Gateway().LoginCount, logins + 1);
    EXPECT_TRUE(Gateway().LoggedIn);
    EXPECT_EQ(View.Closed, 0);
    EXPECT_FALSE(Session->ReloginRequested);
    EXPECT_EQ(View.Status, QStringLiteral("Connected"));
    EXPECT_EQ(View.Error, QStringLiteral("No error"));

    // Another gateway on the port gets no login and ends the session.
    ConnectedID = 0x55667788;
    Session->ReloginRequested = true;
    Session->UpdateOnlineInfo();
    EXPECT_EQ(Gateway().LoginCount, logins + 1);
    EXPECT_TRUE(Session->MustClose);
    EXPECT_EQ(View.Closed, 1);

    // A refused login ends it too, and closing then asks without Cancel.
    ConnectedID = 0x11223344;
    Session->MustClose = false;
    Gateway().Password = QStringLiteral("changed");
    Session->ReloginRequested = true;
    Session->UpdateOnlineInfo();
    EXPECT_TRUE(Session->MustClose);
    Session->SpinEditChange(205, 33);
    TMessageRecorder messages(7);
    EXPECT_TRUE(Session->CanClose());
    ASSERT_EQ(messages.Messages.size(), 1u);
    EXPECT_EQ(messages.Messages[0].Text, QStringLiteral("Save changes?"));
    EXPECT_EQ(messages.Messages[0].Button, cbYesNo);
    EXPECT_TRUE(Session->LoginPassword.isEmpty()); // wiped with the session's end
}

// The restart first asks about unsaved edits: No restarts without saving, while Cancel (the
// question closed by its title bar) abandons the restart and keeps the edits.
TEST_F(GWSessionTest, RestartGoesOnOnlyAfterAnAnswerToSaveChanges) {
    const struct {
        int Answer;
        bool Restarted;
    } cases[] = {{mrBoxSecond, true}, {mrBoxCancel, false}};
    Open(15);
    ASSERT_TRUE(Session->LoadFromGW());
    for (const auto& c : cases) {
        Session->SpinEditChange(205, 33);
        ASSERT_TRUE(Session->Modified);
        const int pauses = View.Pauses, logins = Gateway().LoginCount;
        TMessageRecorder messages(c.Answer);
        Session->RestartGateway();
        ASSERT_EQ(messages.Messages.size(), 1u) << c.Answer;
        EXPECT_EQ(messages.Messages[0].Text, QStringLiteral("Save changes?"));
        EXPECT_EQ(View.Pauses > pauses, c.Restarted) << c.Answer;
        EXPECT_EQ(Gateway().LoginCount > logins, c.Restarted) << c.Answer;
        // A reload after the restart shows the gateway's configuration; without one the edit stays.
        EXPECT_EQ(Session->Modified, !c.Restarted) << c.Answer;
        EXPECT_FALSE(Port->Held());
    }
}

// The window closed while a command lets events through. A restart closed during its wait still
// takes the rebooted gateway back for the program and reads its module, but logs in no more and
// reads nothing for the window; a log download closed before its first read reads nothing and
// fills no list.
TEST_F(GWSessionTest, ACloseDuringACommandEndsItsReadsForTheWindow) {
    Open(15);
    ASSERT_TRUE(Session->LoadFromGW());
    Port->SetPolling(true);
    View.OnCloseAsked = [this] { return View.Pauses > 0; };
    const int logins = Gateway().LoginCount;
    Bus.ClearTrace();
    Session->RestartGateway();
    EXPECT_EQ(View.Pauses, 100); // the gateway's reboot is waited for
    EXPECT_EQ(Trace().filter(QRegularExpression(QStringLiteral("^(FF|FD 01|FD FF) "))).size(), 3)
        << Trace().join(u'\n').toStdString();
    EXPECT_TRUE(Trace().filter(QRegularExpression(QStringLiteral("^C[0-9A-F] "))).isEmpty())
        << Trace().join(u'\n').toStdString();
    EXPECT_EQ(Gateway().LoginCount, logins);
    EXPECT_FALSE(Port->Polling());
    EXPECT_FALSE(Port->Held());

    View.OnCloseAsked = [] { return true; };
    Bus.ClearTrace();
    Session->DownloadLogs();
    EXPECT_TRUE(Trace().isEmpty()) << Trace().join(u'\n').toStdString();
    EXPECT_EQ(View.LogListFilled, 0);
    EXPECT_FALSE(Port->Held());
}

TEST_F(GWSessionTest, SimStateModemLinesSleepAndClock) {
    Open(17);
    Gateway().Info[12] = 17; // PIN wanted, two attempts left
    View.PinAnswer = true;
    ASSERT_TRUE(Session->LoadFromGW());
    ASSERT_EQ(View.PinAsked, std::vector<int>{2});
    EXPECT_TRUE(Session->SimHandled);
    // The PIN went out in a configuration that keeps the password.
    EXPECT_EQ(GatewayElement(103), QByteArray("1234"));
    EXPECT_EQ(GatewayElement(402).left(6), QByteArray("secret"));
    EXPECT_EQ(View.Text[103], QStringLiteral("1234"));
    EXPECT_TRUE(View.Checked[102]);

    // The modem dialogue, with the PIN masked; the data connection coming up is reported.
    Port->SetPolling(true);
    Session->OnlineData() = QByteArray("\x02\x00\x03"
                                       "AT+CPIN=\"1234\"\r\nOK",
                                       21);
    EXPECT_FALSE(Session->UpdateOnlineInfo());
    Session->OnlineData() = QByteArray("\x02\x00\x03"
                                       "+XIIC:    1, 10.1.2.3",
                                       24);
    EXPECT_TRUE(Session->UpdateOnlineInfo());
    EXPECT_EQ(View.ModemLines, (QStringList{"AT+CPIN=\"****\"OK", "+XIIC:    1, 10.1.2.3"}));
    // A blocked SIM is told once, again only after the error went away and came back.
    Session->InfoData()[12] = 48;
    Session->SimHandled = false;
    {
        TMessageRecorder messages;
        Session->OnlineData() = QByteArray("\x02\x01\x03", 3);
        Session->UpdateOnlineInfo();
        Session->UpdateOnlineInfo();
        ASSERT_EQ(messages.Messages.size(), 1u);
        EXPECT_TRUE(messages.Messages[0].Text.startsWith(QStringLiteral("Your SIM card is blocked.")));
        Session->OnlineData() = QByteArray("\x02\x00\x03", 3);
        Session->UpdateOnlineInfo();
        Session->OnlineData() = QByteArray("\x02\x01\x03", 3);
        Session->UpdateOnlineInfo();
        EXPECT_EQ(messages.Messages.size(), 2u);
    }

    // The clock: BCD bytes, and the gateway's answer moves the displays.
    Session->SetClock(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58)));
    EXPECT_EQ(Gateway().ClockParams.left(6), QByteArray::fromHex("311224235958"));

    // Sleep asks about the unsaved PIN, then the session ends.
    TMessageRecorder no(7);
    Session->SleepGateway();
    ASSERT_EQ(no.Messages.size(), 1u);
    EXPECT_EQ(no.Messages[0].Button, cbYesNoCancel);
    EXPECT_TRUE(Gateway().Asleep);
    EXPECT_TRUE(Session->MustClose);
    EXPECT_EQ(View.Closed, 1);
    EXPECT_FALSE(Session->Modified);
}

TEST_F(GWSessionTest, WifiListScanAndSelection) {
    Open(16);
    ASSERT_TRUE(Session->LoadFromGW());
    // The online poll redraws the signal picture of a connected client; it writes no digit there.
    Session->DeviceImage()[Model.Find(32)->Address] = 1;
    Port->SetPolling(true);
    Session->OnlineData() = QByteArray::fromHex("02000201");
    View.Info.erase(28);
    Session->UpdateOnlineInfo();
    EXPECT_EQ(View.Signal[28], 3);
    EXPECT_EQ(View.Info.count(28), 0u);
    Port->SetPolling(false);
    Gateway().AccessPoints = {{QStringLiteral("Lab"), 3, 9}, {QStringLiteral("Cafe"), 1, 0}};
    ASSERT_TRUE(Session->ReadWifiList());
    ASSERT_EQ(Port->Buffers.WifiAPs.size(), 2);
    Session->SelectWifiNetwork(0);
    EXPECT_EQ(Session->Model.Find(504)->Text, QStringLiteral("Lab"));
    EXPECT_EQ(Session->Model.Find(505)->Value, 3); // WPA2
    EXPECT_TRUE(View.Text[507].isEmpty());
    EXPECT_TRUE(View.Enabled[507]);
    EXPECT_FALSE(View.Enabled[506]);
    EXPECT_EQ(View.Keys[507].MaxLength, 63);
    Session->SelectWifiNetwork(1);
    EXPECT_EQ(Session->Model.Find(505)->Value, 0);
    EXPECT_FALSE(View.Enabled[507]);

    // A scan runs until the gateway reports its end.
    uint8_t status = 0;
    int found = 0;
    ASSERT_TRUE(Session->ScanWifi(1, status, found));
    int polls = 0;
    do {
        ASSERT_TRUE(Session->ScanWifi(2, status, found));
        ++polls;
    } while (status != 0 && polls < 10);
    EXPECT_EQ(polls, 2);
    EXPECT_EQ(found, 2);
    ASSERT_TRUE(Session->ScanWifi(0, status, found));

    // A WEP key of 10 hexadecimal digits with a zero byte is refused; the right length passes.
    View.SetListIndex(505, 1);
    View.SetListIndex(506, 0);
    EXPECT_EQ(View.Keys[507].MaxLength, 10);
    View.SetControlText(507, QStringLiteral("01020000AB"));
    Bus.ClearTrace();
    Session->Upload();
    EXPECT_EQ(View.Warnings.back().Text,
              QStringLiteral("The key must not contain the NULL (0x00) character."));
    EXPECT_TRUE(Bus.Trace().empty());
    // A key left in the edit while open security disables it still goes into the image: it is
    // refused all the same.
    View.SetListIndex(505, 0);
    ASSERT_FALSE(View.Enabled[507]);
    View.SetControlText(507, QStringLiteral("01020000AB"));
    View.Warnings.clear();
    Session->Upload();
    ASSERT_EQ(View.Warnings.size(), 1u);
    EXPECT_EQ(View.Warnings[0].Text, QStringLiteral("The key must not contain the NULL (0x00) character."));
    EXPECT_TRUE(Bus.Trace().empty());
    View.SetListIndex(505, 1);
    View.SetListIndex(506, 0);
    View.SetControlText(507, QStringLiteral("0102"));
    Session->Upload();
    EXPECT_EQ(View.Warnings.back().Text, QStringLiteral("Enter 10 hexadecimal digits."));
    // Switching the key to characters converts it.
    View.SetControlText(507, QStringLiteral("4142434445"));
    View.SetListIndex(506, 1);
    EXPECT_EQ(View.Text[507], QStringLiteral("ABCDE"));
    EXPECT_EQ(View.Keys[507].MaxLength, 5);
}

TEST_F(GWSessionTest, LogDownloadAndErase) {
    Open(18);
    ASSERT_TRUE(Session->LoadFromGW());
    ASSERT_EQ(Session->LogDataLength, 20);
    auto record = [](int kind, int length, QByteArray data) {
        QByteArray r(kind == 3 ? 20 : 34, '\0');
        r[0] = char(length);
        r[1] = char(kind);
        r.replace(8, 6, QByteArray::fromHex("150624101530"));
        r.replace(14, data.size(), data);
        return r;
    };
    Gateway().KindLog[1] = record(1, 3, "abc") + record(1, 30, QByteArray(20, 'z')) + QByteArray(34, '\0');
    Gateway().KindLog[2] = QByteArray();
    Gateway().KindLog[3] = record(3, 6, QByteArray::fromHex("1000010385FF"));
    Session->DownloadLogs();
    ASSERT_EQ(Session->LogRecords.size(), 3u);
    EXPECT_EQ(Session->LogRecords[1].StoredLength, 30);
    EXPECT_EQ(Session->LogRecords[1].DataLength, 20);
    EXPECT_EQ(Session->LogRecords[2].Kind, 3);
    EXPECT_EQ(View.LogListFilled, 1);
    EXPECT_FALSE(Port->Held());

    TMessageRecorder yes(1);
    Session->EraseLog();
    EXPECT_EQ(Gateway().EraseCount, 1);
    EXPECT_EQ(View.LogListCleared, 2);
}

// A gateway of each family as the simulator ships it keeps Rx and Tx records as long as its "Log data
// length" says: the tool reads that length from its configuration and shows each record's data.
TEST_F(GWSessionTest, AShippedGatewaysLogRecordsFitItsLogDataLength) {
    for (int type : {16, 17, 18}) {
        SCOPED_TRACE(type);
        Open(type);
        Gateway().FillAsShipped(uint8_t(type));
        ASSERT_TRUE(Session->LoadFromGW());
        EXPECT_EQ(Session->LogDataLength, SimGateway::ShippedLogDataLength);
        Session->DownloadLogs();
        ASSERT_EQ(Session->LogRecords.size(), 5u);
        const TLogData& first = Session->LogRecords[0];
        EXPECT_EQ(first.Kind, TLogData::kRx);
        EXPECT_EQ(first.DataLength, 4);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(first.Data.data()), first.DataLength), "ORVA");
        Session.reset();
        Port.reset();
    }
}

// Yes to the question and then Cancel in the file dialog saves nothing, so nothing may end: the
// window stays open with its edits, Sleep does not run, and where the session must end the
// question comes again until the user saves or says No.
TEST_F(GWSessionTest, YesWithoutASaveKeepsTheEdits) {
    Open(17);
    ASSERT_TRUE(Session->LoadFromGW());
    View.Spin[107] = 45;
    Session->SpinEditChange(107, 45);
    ASSERT_TRUE(Session->Modified);

    std::vector<int> answers;
    std::vector<TMessageRequest> asked;
    SetMessageHandler([&](const TMessageRequest& r) {
        asked.push_back(r);
        const int a = answers.empty() ? 2 : answers.front();
        if (!answers.empty())
            answers.erase(answers.begin());
        return a;
    });
    answers = {1};
    EXPECT_FALSE(Session->CanClose());
    EXPECT_EQ(View.SaveAsCalls, 1);
    EXPECT_TRUE(Session->Modified);
    EXPECT_EQ(Session->LoginPassword.left(6), QByteArray("secret")); // the session goes on
    EXPECT_TRUE(Port->Polling());

    answers = {1};
    Session->SleepGateway();
    EXPECT_FALSE(Gateway().Asleep);
    EXPECT_EQ(View.Closed, 0);
    EXPECT_TRUE(Session->Modified);

    Session->MustClose = true;
    asked.clear();
    answers = {1, 7};
    EXPECT_TRUE(Session->CanClose());
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].Button, cbYesNo);
    SetMessageHandler({});
}

TEST_F(GWSessionTest, FilesSaveOverTheOpenedOneAndOpeningMarksModified) {
    Open(17);
    ASSERT_TRUE(Session->LoadFromGW());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("gw.gwcnfg"));
    View.Spin[107] = 45;
    Session->SpinEditChange(107, 45);
    ASSERT_TRUE(Session->SaveConfigFile(file));
    EXPECT_FALSE(Session->Modified);
    // The working image keeps the login user after the save.
    EXPECT_EQ(Session->WorkImage().mid(Model.Find(401)->Address, 4), QByteArray("orva"));

    View.Spin[107] = 50;
    Session->SpinEditChange(107, 50);
    EXPECT_TRUE(Session->Modified);
    Session->Discard();
    EXPECT_EQ(View.Spin[107], 45);
    EXPECT_FALSE(Session->Modified);

    // Opening leaves the reference alone: a file that differs from it counts as modified.
    Session->ReferenceImage[Model.Find(107)->Address] = 10;
    ASSERT_TRUE(Session->OpenConfigFile(file));
    Session->ShowConfigElements();
    Session->BuildConfigImage();
    Session->UpdateModified();
    EXPECT_TRUE(Session->Modified);
    EXPECT_EQ(View.Spin[107], 45);
    EXPECT_EQ(Session->Model.Find(401)->Text, QStringLiteral("orva"));

    // A file of another family is refused.
    TMessageRecorder messages;
    Session->GWType = 15;
    EXPECT_FALSE(Session->OpenConfigFile(file));
    EXPECT_EQ(messages.Messages.at(0).Text,
              QStringLiteral("Opened file does not contain configuration data for connected device."));
}

} // namespace
