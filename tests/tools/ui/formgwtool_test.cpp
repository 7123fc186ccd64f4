#include "common/displaynames.h"
#include "common/messagebox.h"
#include "common/messagesink.h"
#include "device/devicefixture.h"
#include "filedialoganswer.h"
#include "logs/logsavers.h"
#include "ide/shell/deviceactions.h"
#include "ide/shell/ui/contexthelp.h"
#include "testpaths.h"
#include "testsupport.h"
#include "tools/gwtool/ui/formgwtool.h"
#include "tools/gwtool/ui/formlogin.h"
#include "tools/gwtool/ui/formwirelessnet.h"
#include "tools/gwtool/ui/gwcontrols.h"
#include "common/ui/balloonhint.h"
#include "xvfb.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QTreeWidget>

#include <functional>
#include <utility>

using enum TGWElementKind;

namespace {

// One record of a gateway log as the gateway stores it: Rx (1) and Tx (2) records carry up to 20
// data bytes, system records (3) six.
QByteArray LogRecord(int kind, const QByteArray& data) {
    QByteArray r(kind == 3 ? 20 : 34, '\0');
    r[0] = char(kind == 3 ? 6 : data.size());
    r[1] = char(kind);
    r.replace(8, 6, QByteArray::fromHex("150624101530"));
    r.replace(14, data.size(), data);
    return r;
}

// The USB port whose hold lets the events through once, as it does while it waits for a poll of
// the device thread to end: the step given runs during the next hold.
class THoldWaitPort : public TGWUsbPort {
public:
    using TGWUsbPort::TGWUsbPort;
    void Hold() override {
        TGWUsbPort::Hold();
        if (const std::function<void()> step = std::exchange(DuringHold, nullptr))
            step();
    }
    std::function<void()> DuringHold;
};

// A simulated gateway of one family, logged in, with the tool window over it (not shown).
class FormGWToolTest : public DeviceFixture {
protected:
    // The simulated gateway with a configuration of the family's description, not logged in.
    void Prepare(int type) {
        OpenQuietly();
        Type = type;
        TGWConfig model;
        int size = 0;
        ASSERT_EQ(ReadGWDescription(QStringLiteral(ORVA_CONFIG_DIR), type, 1, type, model, size), gdOK);
        Model = model;
        QByteArray config = BuildConfigImage(model, size, 1);
        PutElementBytes(config, *model.Find(401), "orva");
        PutElementBytes(config, *model.Find(402), "secret");
        SimGateway& g = Programmer->Gateway();
        g.Config = config;
        g.Info = QByteArray(124, '\0');
        g.Info.replace(0, 6, QByteArray::fromHex("150624101530"));
        g.Info.replace(6, 10, QByteArray::fromHex("0102030405060A01A8C0"));
        g.Info.replace(10, 2, IsGSMType(type) ? QByteArray::fromHex("0385") : g.Info.mid(10, 2));
        g.Info.replace(13, 15, "356938035643809");
        g.Info.replace(29, 9, "ORVA Tel.");
        g.Online = QByteArray::fromHex("02000300");
        if (IsWifiType(type))
            g.Online = QByteArray::fromHex("0200020100");
        Port = std::make_unique<THoldWaitPort>(*Device, Host3);
        Port->OnDevice = [type] {
            TGWDeviceFacts f;
            f.ID = 0x0A0B0C0D;
            f.DType = uint16_t(type);
            f.SN = QStringLiteral("0A0B0C0D");
            f.VerS = QStringLiteral("1.06");
            f.VerI = 0x106;
            return f;
        };
    }
    void Open(int type, const QString& configDir = QStringLiteral(ORVA_CONFIG_DIR)) {
        Prepare(type);
        LogInAndLoad(type, configDir);
    }
    // Logs in to the prepared gateway and reads it into a new tool window.
    void LogInAndLoad(int type, const QString& configDir = QStringLiteral(ORVA_CONFIG_DIR)) {
        uint8_t answer = 0;
        ASSERT_TRUE(
            Port->Login(TGatewayLogin::LoginData(QStringLiteral("orva"), QStringLiteral("secret")), answer));
        Login = std::make_unique<TFormLogin>();
        Tool = std::make_unique<TFormGWTool>(*Port, nullptr, Login.get(), configDir);
        Tool->SetGateway(0x0A0B0C0D, type, QStringLiteral("orva"), QStringLiteral("secret"));
        ASSERT_TRUE(Tool->LoadFromGW());
    }
    void TearDown() override {
        Tool.reset();
        Login.reset();
        Port.reset();
        DeviceFixture::TearDown();
    }
    template <typename T> T* Control(int tag) { return qobject_cast<T*>(Tool->FindControl(tag)); }
    QStringList Tabs() const {
        QStringList t;
        for (int i = 0; i < Tool->ConfigPager->count(); ++i)
            if (Tool->ConfigPager->isTabVisible(i))
                t << Tool->ConfigPager->tabText(i);
        return t;
    }

    int Type = 0;
    TGWConfig Model;
    TGatewayHost Host3;
    std::unique_ptr<THoldWaitPort> Port;
    std::unique_ptr<TFormLogin> Login;
    std::unique_ptr<TFormGWTool> Tool;
};

TEST_F(FormGWToolTest, PagesOfTheDescriptionWithTheirControls) {
    Open(17);
    EXPECT_EQ(Tabs(), (QStringList{"Status", "GSM", "Login", "Time", "Log", "GSM Log"}));
    EXPECT_EQ(Tool->ConfigPager->currentIndex(), 0);
    EXPECT_EQ(Tool->windowTitle(), QStringLiteral("NG-M2A Tool"));
    EXPECT_FALSE(Tool->ButtonSleep->isHidden());
    // Controls carry their element's Tag, captions the Tag + 1000.
    ASSERT_TRUE(Control<QCheckBox>(102));
    ASSERT_TRUE(Control<QLabel>(1105));
    EXPECT_EQ(Control<QLabel>(1105)->text(), QStringLiteral("Log data length:"));
    EXPECT_EQ(Control<QSpinBox>(105)->value(), 20);
    EXPECT_EQ(Control<QLineEdit>(401)->text(), QStringLiteral("orva"));
    EXPECT_TRUE(Control<QLineEdit>(402)->text().isEmpty());
    EXPECT_EQ(Control<QLabel>(25)->text(), QStringLiteral("356938035643809"));
    EXPECT_EQ(Control<QLabel>(3)->text(), QStringLiteral("0A0B0C0D"));
    // The radio buttons of a bit list stand on the page at page coordinates.
    QGroupBox* list = qobject_cast<QGroupBox*>(Tool->FindGroupBox(1));
    ASSERT_TRUE(list);
    EXPECT_EQ(Control<QRadioButton>(300)->parentWidget(), list->parentWidget());
    EXPECT_EQ(Control<QRadioButton>(300)->pos(), QPoint(25, 123));
    // The GPRS caption moves into its frame.
    EXPECT_EQ(Control<QLabel>(1115)->parentWidget(), Control<QGroupBox>(106));
    // The PIN edit follows its switch.
    EXPECT_FALSE(Control<QLineEdit>(103)->isEnabled());
    Control<QCheckBox>(102)->click();
    EXPECT_TRUE(Control<QLineEdit>(103)->isEnabled());
    EXPECT_TRUE(Tool->Session().Modified);
    EXPECT_TRUE(Tool->ToolButtonDiscard->isEnabled());
    EXPECT_FALSE(Tool->ToolButtonSave->isEnabled()); // no file yet
    Tool->ToolButtonDiscard->click();
    EXPECT_FALSE(Control<QCheckBox>(102)->isChecked());
    EXPECT_FALSE(Tool->Session().Modified);
}

// A gateway that keeps a short PIN switched on: leaving its edit checks the PIN also when nothing
// was typed in it, so that Upload does not send it.
TEST_F(FormGWToolTest, LeavingThePinEditChecksThePin) {
    Prepare(17);
    const TElementGWCnfg& pinSwitch = *Model.Find(102);
    QByteArray& config = Programmer->Gateway().Config;
    config[pinSwitch.Address] = char(uint8_t(config[pinSwitch.Address]) | (1u << pinSwitch.BitIndex));
    PutElementBytes(config, *Model.Find(103), "12");
    LogInAndLoad(17);
    QLineEdit* pin = Control<QLineEdit>(103);
    ASSERT_TRUE(Control<QCheckBox>(102)->isChecked());
    ASSERT_TRUE(pin->isEnabled());
    ASSERT_EQ(pin->text(), QStringLiteral("12"));
    ASSERT_FALSE(Tool->Session().PinIncomplete);
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(pin, &in);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(pin, &out);
    EXPECT_TRUE(Tool->Session().PinIncomplete);
}

// A text element in the link format shows its caption as a link and has a value label of its own,
// found by its ID like the other text elements.
// Switching the PIN on with no PIN typed points the balloon at the PIN edit; the focus stays on the
// switch, as with the record-length warning at its number edit.
TEST_F(FormGWToolTest, WarningBalloonsLeaveTheFocus) {
    Open(17);
    auto* pinOn = Control<QCheckBox>(102);
    ASSERT_TRUE(pinOn);
    Tool->ConfigPager->setCurrentWidget(Tool->FindControl(901));
    pinOn->setFocus();
    pinOn->click();
    EXPECT_TRUE(Tool->Session().PinIncomplete);
    EXPECT_TRUE(Tool->Balloon->Showing());
    EXPECT_EQ(Tool->focusWidget(), pinOn);
}

// A warning points just below the field it is about, on every page and in every group: the Wi-Fi
// key in its group as the PIN on its page.
TEST_F(FormGWToolTest, AWarningPointsJustBelowItsField) {
    struct Case {
        int type, element, page, offset;
    };
    for (const Case& c : {Case{16, 507, 905, 100}, Case{17, 103, 901, 0}}) {
        SCOPED_TRACE(c.element);
        Open(c.type);
        QWidget* field = Tool->FindControl(c.element);
        ASSERT_TRUE(field);
        Tool->WarnAt(c.element, c.page, QStringLiteral("Enter 8-63 characters."), c.offset, false);
        ASSERT_TRUE(Tool->Balloon->Showing());
        const QPoint anchor = Tool->Balloon->Anchor();
        const QRect shown(field->mapToGlobal(QPoint(0, 0)), field->size());
        EXPECT_GE(anchor.x(), shown.left());
        EXPECT_LE(anchor.x(), shown.right() + 1);
        EXPECT_GE(anchor.y(), shown.bottom() - 2);
        EXPECT_LE(anchor.y(), shown.bottom() + 4);
        Tool->HideWarning();
        Tool.reset();
        Login.reset();
    }
}

TEST_F(FormGWToolTest, LinkTextHasItsValueLabel) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir shipped(QStringLiteral(ORVA_CONFIG_DIR));
    for (const QString& name : shipped.entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(shipped.filePath(name), dir.filePath(name))) << name.toStdString();
    QFile file(dir.filePath(QStringLiteral("NG_M2A_config_1_00.xml")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray xml = file.readAll();
    file.close();
    const QByteArray anchor = "    <ConfigText ID=\"2\" ";
    ASSERT_TRUE(xml.contains(anchor));
    xml.replace(anchor, "    <ConfigText ID=\"750\" Name=\"example.org\" Tooltip=\"Web page\" Left=\"300\" "
                        "Top=\"34\" Height=\"17\" Width=\"200\" Space=\"140\" Type=\"8\" Address=\"0\" "
                        "Size=\"0\"/>\n" + anchor);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(xml);
    file.close();

    Open(17, dir.path());
    QLabel* caption = Control<QLabel>(1750);
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->property("Link").toString(), QStringLiteral("https"));
    EXPECT_EQ(caption->toolTip(), QStringLiteral("Web page"));
    QLabel* value = Control<QLabel>(750);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->objectName(), QStringLiteral("Label750"));
    EXPECT_EQ(value->toolTip(), QStringLiteral("Web page"));
    EXPECT_EQ(value->pos(), QPoint(440, 34));
}

// The main window's way in: the login dialog logs in and hands its login to the window, which reads
// the gateway; the user downloads what changed on the gateway, edits and uploads.
TEST_F(FormGWToolTest, LoginDownloadEditUpload) {
    Prepare(18);
    SimGateway& g = Programmer->Gateway();
    g.PasswordAddress = Model.Find(402)->Address;
    g.PasswordSize = Model.Find(402)->Size;
    TGWLoginPort loginPort(*Port);
    Login = std::make_unique<TFormLogin>();
    Login->SetPagePassword(&loginPort, QStringLiteral("NG-E2A"));
    Login->EditUserName->setText(QStringLiteral("orva"));
    Login->EditPassword->setText(QStringLiteral("secret"));
    Login->ButtonLogin->click();
    ASSERT_EQ(Login->result(), 1);
    EXPECT_TRUE(g.LoggedIn);
    EXPECT_TRUE(g.LoginSeen.contains(QByteArray("orva\0;secret\0", 13)));
    Tool = std::make_unique<TFormGWTool>(*Port, nullptr, Login.get(), QStringLiteral(ORVA_CONFIG_DIR));
    Tool->SetGateway(0x0A0B0C0D, 18, Login->EditUserName->text(), Login->EditPassword->text());
    Login->EditPassword->clear();
    ASSERT_TRUE(Tool->LoadFromGW());
    QSpinBox* interval = Control<QSpinBox>(210);
    QCheckBox* logData = Control<QCheckBox>(220);
    ASSERT_TRUE(interval && logData);
    EXPECT_EQ(interval->value(), 30);
    // "What is this" on a control or its caption opens its page's topic.
    EXPECT_EQ(TContextHelp::HelpTopicOf(interval), 213);
    EXPECT_EQ(TContextHelp::HelpTopicOf(Tool->FindControl(1210)), 213);
    EXPECT_EQ(TContextHelp::HelpTopicOf(Control<QLineEdit>(401)), 214);
    // The password never reaches a page.
    EXPECT_TRUE(Control<QLineEdit>(402)->text().isEmpty());

    // Changed on the gateway since: Download shows it, modified against the session's first reading.
    const int intervalAt = Model.Find(210)->Address;
    g.Config[intervalAt] = 45;
    Tool->ConfigPager->setCurrentWidget(Tool->FindControl(902));
    Tool->ButtonDownload->click();
    EXPECT_EQ(interval->value(), 45);
    EXPECT_TRUE(Tool->Session().Modified);
    EXPECT_TRUE(Tool->ToolButtonDiscard->isEnabled());
    EXPECT_TRUE(Tool->ButtonUpload->isEnabled());

    // Edits through the controls; Upload writes them with the login kept.
    interval->setValue(50);
    logData->click();
    EXPECT_EQ(Tool->Session().Model.Find(210)->Value, 50);
    EXPECT_FALSE(Tool->Session().Model.Find(220)->Value);
    g.Written.clear();
    Tool->ButtonUpload->click();
    ASSERT_FALSE(g.Written.isEmpty());
    EXPECT_EQ(uint8_t(g.Config[intervalAt]), 50);
    EXPECT_EQ(uint8_t(g.Config[Model.Find(220)->Address]) & 2, 0);
    EXPECT_EQ(g.Config.mid(Model.Find(401)->Address, 4), QByteArray("orva"));
    EXPECT_EQ(g.Config.mid(Model.Find(402)->Address, 6), QByteArray("secret"));
    EXPECT_TRUE(Tool->ButtonUpload->isEnabled());
    // What the gateway holds now reads back unchanged.
    Tool->ButtonDownload->click();
    EXPECT_EQ(interval->value(), 50);
    EXPECT_FALSE(logData->isChecked());
}

// A gateway whose configuration holds bytes that no element writes back the same (a Wi-Fi mode of
// 0, a place no element covers) opens unchanged: nothing to discard or save, and Close asks nothing.
class FormGWToolOpenTest : public FormGWToolTest, public ::testing::WithParamInterface<int> {};

TEST_P(FormGWToolOpenTest, AConfigurationOpensUnchangedWhateverItsBytes) {
    const int type = GetParam();
    Prepare(type);
    SimGateway& g = Programmer->Gateway();
    QByteArray raw(g.Config.size(), '\0');
    raw[0] = 1;
    PutElementBytes(raw, *Model.Find(401), "orva");
    PutElementBytes(raw, *Model.Find(402), "secret");
    raw[raw.size() - 1] = char(0x5A);
    g.Config = raw;
    LogInAndLoad(type);
    EXPECT_FALSE(Tool->Session().Modified);
    EXPECT_FALSE(Tool->ToolButtonDiscard->isEnabled());
    EXPECT_FALSE(Tool->ToolButtonSave->isEnabled());
    TMessageRecorder boxes{mrBoxSecond}; // No, should it ask
    Tool->ButtonClose->click();
    EXPECT_TRUE(boxes.Messages.empty());
}

INSTANTIATE_TEST_SUITE_P(EachFamily, FormGWToolOpenTest, ::testing::Values(16, 18, 17));

TEST_F(FormGWToolTest, ButtonsFollowThePage) {
    Open(15);
    EXPECT_TRUE(Tool->ButtonSleep->isHidden()); // not a GSM gateway
    EXPECT_EQ(Tabs(), (QStringList{"Status", "Network", "Logging", "Login", "Time", "Log"}));
    struct {
        int page;
        std::vector<QPushButton*> shown, hidden;
        int restart;
    } cases[] = {
        {0,
         {Tool->ButtonUpdate, Tool->ButtonCopy},
         {Tool->ButtonDownload, Tool->ButtonUpload, Tool->ButtonDefault},
         400},
        {1,
         {Tool->ButtonDefault, Tool->ButtonDownload, Tool->ButtonUpload},
         {Tool->ButtonUpdate, Tool->ButtonCopy},
         210},
        {5, {Tool->ButtonUpdate, Tool->ButtonClearLog}, {Tool->ButtonUpload, Tool->ButtonCopy}, 305},
    };
    for (const auto& c : cases) {
        Tool->ConfigPager->setCurrentIndex(c.page);
        for (QPushButton* b : c.shown)
            EXPECT_FALSE(b->isHidden()) << c.page << b->objectName().toStdString();
        for (QPushButton* b : c.hidden)
            EXPECT_TRUE(b->isHidden()) << c.page << b->objectName().toStdString();
        EXPECT_EQ(Tool->ButtonRestart->x(), c.restart);
        EXPECT_EQ(Tool->ToolButtonExport->isEnabled(), c.page == 5);
    }
    // The main window's device rules: the device going away disables the gateway's commands,
    // coming back enables them and asks for a new login.
    TDeviceActionFacts facts;
    facts.GatewayToolOpen = true;
    const TDeviceActionResult gone = DeviceActions(false, facts);
    Tool->ApplyDeviceStates(gone.Enabled, gone.GatewayRelogin);
    for (QPushButton* b : {Tool->ButtonDownload, Tool->ButtonUpload, Tool->ButtonRestart, Tool->ButtonSleep,
                           Tool->ButtonUpdate, Tool->ButtonClearLog})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_FALSE(Tool->Session().ReloginRequested);
    const TDeviceActionResult back = DeviceActions(true, facts);
    Tool->ApplyDeviceStates(back.Enabled, back.GatewayRelogin);
    for (QPushButton* b : {Tool->ButtonDownload, Tool->ButtonUpload, Tool->ButtonRestart, Tool->ButtonSleep,
                           Tool->ButtonUpdate, Tool->ButtonClearLog})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(Tool->Session().ReloginRequested);
}

// A description that offers the host name as an editable list: typed characters pass the same
// filter as in a plain edit.
TEST_F(FormGWToolTest, HostNameFilterAlsoInAnEditableList) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir shipped(QStringLiteral(ORVA_CONFIG_DIR));
    for (const QString& name : shipped.entryList(QDir::Files)) {
        QFile in(shipped.filePath(name));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray xml = in.readAll();
        xml.replace("<ConfigEdit ID=\"101\" ", "<ConfigEditList ID=\"101\" Values=\"0:NG-GATEWAY\" ");
        QFile out(dir.filePath(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(xml);
    }
    Open(18, dir.path());
    auto* list = Control<QComboBox>(101);
    ASSERT_TRUE(list && list->isEditable());
    list->lineEdit()->clear();
    for (const QChar c : QStringLiteral("ab.c_d-1")) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(list->lineEdit(), &key);
    }
    EXPECT_EQ(list->currentText(), QStringLiteral("abcd-1"));
    EXPECT_EQ(Tool->Session().Model.Find(101)->Text, QStringLiteral("abcd-1"));
}

TEST_F(FormGWToolTest, EditsFiltersIntervalsAndLinks) {
    Open(18);
    // The host name takes letters, digits and "-" only.
    QLineEdit* host = Control<QLineEdit>(101);
    host->clear();
    host->setFocus();
    for (const QChar c : QStringLiteral("ab.c_d-1")) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(host, &key);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(host->text(), QStringLiteral("abcd-1"));
    EXPECT_EQ(Tool->Session().Model.Find(101)->Text, QStringLiteral("abcd-1"));

    // With DHCP the static addresses and their captions are off from the start; choosing Static
    // turns them on, DHCP off again.
    for (int id : {111, 112, 113, 114, 115})
        EXPECT_FALSE(Tool->FindControl(id)->isEnabled()) << id;
    EXPECT_FALSE(Control<QLabel>(1111)->isEnabled());
    QComboBox* mode = Control<QComboBox>(110);
    mode->setCurrentIndex(1);
    mode->setCurrentIndex(0);
    EXPECT_FALSE(Control<QLineEdit>(111)->isEnabled());
    EXPECT_FALSE(Control<QLabel>(1111)->isEnabled());
    mode->setCurrentIndex(1);
    EXPECT_TRUE(Control<QLineEdit>(111)->isEnabled());
    EXPECT_TRUE(Control<QLabel>(1111)->isEnabled());

    // In seconds the interval's minimum holds on the down arrow although the range goes lower.
    Control<QComboBox>(211)->setCurrentIndex(0);
    QSpinBox* interval = Control<QSpinBox>(210);
    EXPECT_EQ(interval->minimum(), 1);
    interval->setValue(10);
    interval->stepDown();
    EXPECT_EQ(interval->value(), 10);
    // In hours the range is 1 to 24.
    Control<QComboBox>(211)->setCurrentIndex(2);
    EXPECT_EQ(interval->maximum(), 24);

    // Link labels open web addresses with a host only.
    EXPECT_FALSE(TFormGWTool::OpenLink(QStringLiteral("https"), QStringLiteral("")));
    EXPECT_FALSE(TFormGWTool::OpenLink(QStringLiteral("https"), QStringLiteral("/etc/passwd")));
    EXPECT_FALSE(TFormGWTool::OpenLink(QStringLiteral("file"), QStringLiteral("host/x")));
    EXPECT_FALSE(TFormGWTool::OpenLink(QStringLiteral("https"), QStringLiteral("a b")));
}

TEST_F(FormGWToolTest, LogListFiltersAndFormats) {
    Open(16);
    const auto record = LogRecord;
    SimGateway& g = Programmer->Gateway();
    g.KindLog[1] = record(1, QByteArray("\x0A\xFF", 2));
    g.KindLog[2] = record(2, "tx");
    g.KindLog[3] = record(3, QByteArray::fromHex("1000010385FF"));
    Tool->ConfigPager->setCurrentWidget(Tool->AdvPageLog);
    Tool->ButtonUpdate->click();
    ASSERT_EQ(Tool->Session().LogRecords.size(), 3u);
    // The records the list shows, by row (a hidden row counts as not shown).
    const auto shown = [this] {
        std::vector<int> records;
        for (int row = 0; row < Tool->LogList->model()->rowCount(); ++row)
            if (!Tool->LogList->isRowHidden(row, QModelIndex()))
                records.push_back(Tool->LogRecordAt(row));
        return records;
    };
    // Only the system records show at first.
    EXPECT_EQ(shown(), std::vector<int>{2});
    Tool->LogInCheckBox->click();
    EXPECT_EQ(shown(), (std::vector<int>{0, 2}));
    const QModelIndex data = Tool->LogList->model()->index(0, 4);
    EXPECT_TRUE(data.data().toString().endsWith(QStringLiteral("..")));
    Tool->RadioButtonHex->click();
    EXPECT_TRUE(data.data().toString().endsWith(QStringLiteral("0A.FF.")));
    Tool->RadioButtonDEC->click();
    EXPECT_TRUE(data.data().toString().endsWith(QStringLiteral("010.255.")));
    // A header click sorts; the filter, the selection and what Copy takes stay with their records.
    Tool->LogList->selectionModel()->select(data,
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Tool->LogList->sortByColumn(3, Qt::DescendingOrder);
    EXPECT_EQ(shown(), (std::vector<int>{2, 0})); // the system record's six bytes first; Tx filtered out
    EXPECT_EQ(Tool->SelectedLogRecords(), std::vector<int>{0});
    EXPECT_TRUE(Tool->LogList->model()->index(1, 4).data().toString().endsWith(QStringLiteral("010.255.")));
    // The filter keeps the sort; the selection stays on its record while that shows.
    Tool->LogOutCheckBox->click();
    EXPECT_EQ(shown(), (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(Tool->SelectedLogRecords(), std::vector<int>{0});
    Tool->LogOutCheckBox->click();
    Tool->LogList->sortByColumn(1, Qt::AscendingOrder); // equal times keep the download order
    EXPECT_EQ(shown(), (std::vector<int>{0, 2}));
    Tool->ToolButtonClear->click();
    EXPECT_EQ(Tool->LogList->model()->rowCount(), 0);
    EXPECT_EQ(Tool->Session().LogRecords.size(), 3u); // the records stay for the next view
}

// A long log download broken by the user while its reads let the events through: Alt+X breaks it
// and the window stays; closing the window (its button, Esc, the title bar) breaks it too and the
// window goes once the download has ended. Either way no read follows the user's key or click, no
// message is shown, nothing is filled into the list, and the break key is disarmed again; the next
// download reads the whole log.
TEST_F(FormGWToolTest, LogDownloadBrokenByAltXOrAClose) {
    Open(16);
    SimGateway& g = Programmer->Gateway();
    QByteArray many;
    for (int i = 0; i < 100; ++i)
        many += LogRecord(1, "ORVA");
    g.KindLog[1] = many;
    g.KindLog[2] = QByteArray();
    g.KindLog[3] = LogRecord(3, QByteArray::fromHex("1000010385FF"));
    const auto reads = [this] {
        return int(Trace().filter(QRegularExpression(QStringLiteral("^C5 "))).size());
    };
    const struct {
        const char* Road;
        std::function<void()> Act;
        bool Closes;
    } roads[] = {
        {"Alt+X", [this] { QTest::keyClick(Tool.get(), Qt::Key_X, Qt::AltModifier); }, false},
        {"Close", [this] { Tool->ButtonClose->click(); }, true},
        {"Esc", [this] { QTest::keyClick(Tool.get(), Qt::Key_Escape); }, true},
        {"title bar", [this] { Tool->close(); }, true},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.Road);
        Tool->show();
        QApplication::setActiveWindow(Tool.get());
        Tool->ConfigPager->setCurrentWidget(Tool->AdvPageLog);
        TMessageRecorder boxes{1};
        // The key or click comes while the reads let events through, after the first chunk.
        int readsBefore = -1;
        bool shownAfter = false;
        QTimer::singleShot(0, Tool.get(), [&] {
            readsBefore = reads();
            road.Act();
            shownAfter = Tool->isVisible();
        });
        Bus.ClearTrace();
        Tool->ButtonUpdate->click();
        EXPECT_EQ(readsBefore, 1);
        EXPECT_EQ(reads(), readsBefore);
        EXPECT_TRUE(shownAfter); // the window stays while the download's handler runs
        EXPECT_TRUE(Tool->Session().LogRecords.empty());
        EXPECT_EQ(Tool->LogList->model()->rowCount(), 0);
        EXPECT_FALSE(Device->BreakOn());
        // A window that closes is waited for; one that stays is looked at once more after a while.
        EXPECT_EQ(QTest::qWaitFor([this] { return !Tool->isVisible(); }, road.Closes ? 60000 : 2000),
                  road.Closes);
        EXPECT_TRUE(boxes.Messages.empty());
        EXPECT_FALSE(Port->Held());
        EXPECT_EQ(reads(), readsBefore);
    }
    Tool->show();
    Tool->ConfigPager->setCurrentWidget(Tool->AdvPageLog);
    Tool->ButtonUpdate->click();
    EXPECT_EQ(Tool->Session().LogRecords.size(), 101u);
    EXPECT_EQ(Tool->LogList->model()->rowCount(), 1); // the system record; Rx is filtered out
}

// A close asked while a command's hold waits for a running poll, which lets the events through:
// the networks button reads no list and opens no dialog, the reads of the configuration, the
// information and the log read nothing, and the window goes once the command's handler has ended.
TEST_F(FormGWToolTest, ACloseDuringTheHoldSendsNothing) {
    Open(16);
    Programmer->Gateway().AccessPoints = {{QStringLiteral("Lab"), 2, 9}};
    Tool->DeviceReady(true);
    auto* networks = Control<QPushButton>(508);
    ASSERT_NE(networks, nullptr);
    const struct {
        const char* Road;
        std::function<void()> Act;
        const char* Request;
    } roads[] = {
        {"networks", [networks] { networks->click(); }, "^C8 "},
        {"log download",
         [this] {
             Tool->ConfigPager->setCurrentWidget(Tool->AdvPageLog);
             Tool->ButtonUpdate->click();
         },
         "^C5 "},
        {"configuration download", [this] { Tool->ButtonDownload->click(); }, "^C[134] "},
        {"information update",
         [this] {
             Tool->ConfigPager->setCurrentWidget(Tool->FindControl(900));
             Tool->ButtonUpdate->click();
         },
         "^C[34] "},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.Road);
        Tool->show();
        bool opened = false;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&opened] {
            if (auto* dialog = qobject_cast<TFormWirelessNet*>(QApplication::activeModalWidget())) {
                opened = true;
                dialog->reject();
            }
        });
        answer.start(20);
        TMessageRecorder boxes;
        Port->DuringHold = [this] { Tool->ButtonClose->click(); };
        Bus.ClearTrace();
        road.Act();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !Tool->isVisible(); }, 60000));
        EXPECT_FALSE(opened);
        EXPECT_TRUE(Trace().filter(QRegularExpression(QString::fromLatin1(road.Request))).isEmpty())
            << Trace().join(u'\n').toStdString();
        EXPECT_TRUE(boxes.Messages.empty());
        EXPECT_FALSE(Port->Held());
    }
}

// Export into a folder that cannot be written tells the user and leaves the tool open, with the
// normal cursor back.
TEST_F(FormGWToolTest, ExportToAFolderThatCannotBeWrittenIsReported) {
    Open(16);
    Tool->ConfigPager->setCurrentWidget(Tool->AdvPageLog);
    QStringList boxes;
    SetMessageHandler([&boxes](const TMessageRequest& r) {
        boxes << r.Text;
        return 1;
    });
    bool busy = false;
    Tool->OnExportLog = [&busy](const QString& title, const QString& file) {
        busy = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        SaveListLog(title, QStringList{QStringLiteral("line")}, file, false);
        return true;
    };
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("gone"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            AnswerFileDialog(dialog, folder + QStringLiteral("/log.txt"));
            QDir(folder).removeRecursively(); // the folder goes before the log is written
        }
    });
    answer.start(20);
    Tool->ToolButtonExport->click();
    answer.stop();
    SetMessageHandler(nullptr);
    EXPECT_TRUE(busy);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Cannot create file"))) << boxes[0].toStdString();
}

// Dragging the log list's scroll bar shows the time of the record the list starts with.
TEST_F(FormGWToolTest, LogScrollHintShowsTheTopRecordsTime) {
    Open(15);
    QByteArray system;
    for (int i = 0; i < 60; ++i) {
        QByteArray r = LogRecord(3, QByteArray::fromHex("0100010385FF"));
        r[13] = char(((i / 10) << 4) | (i % 10)); // the seconds in BCD
        system += r;
    }
    SimGateway& g = Programmer->Gateway();
    g.KindLog[1] = g.KindLog[2] = QByteArray();
    g.KindLog[3] = system;
    Tool->resize(700, 600);
    Tool->show();
    Tool->ConfigPager->setCurrentWidget(Tool->AdvPageLog);
    Tool->ButtonUpdate->click();
    ASSERT_EQ(Tool->Session().LogRecords.size(), 60u);
    QApplication::processEvents();
    Tool->LogList->verticalScrollBar()->setValue(25);
    QApplication::processEvents();
    Tool->LogListVertScrollHintNeeded();
    EXPECT_EQ(QToolTip::text(), QStringLiteral("15.06.2024 10:15:25"));
    Tool->hide();
}

// The access points of a Wi-Fi gateway: the list as the gateway reports it, the choice filling the
// Wi-Fi page.
TEST_F(FormGWToolTest, WirelessNetworksListAndSelection) {
    Open(16);
    SimGateway& g = Programmer->Gateway();
    g.AccessPoints = {{QStringLiteral("ORVA-Lab"), 7, 9}, {QStringLiteral("Cafe"), 1, 0}}; // signal, security
    ASSERT_TRUE(Tool->Session().ReadWifiList());
    struct {
        int row;
        QString security;
        int signal, securityItem;
        bool keyEnabled;
    } cases[] = {{0, QStringLiteral("WPA2"), 3, 3, true}, {1, QStringLiteral("Open"), 1, 0, false}};
    for (const auto& c : cases) {
        Control<QLineEdit>(507)->setText(QStringLiteral("old key"));
        TFormWirelessNet dialog(Tool->Session(), Tool.get());
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Wireless Networks"));
        ASSERT_EQ(dialog.TreeWifi->topLevelItemCount(), 2);
        QTreeWidgetItem* item = dialog.TreeWifi->topLevelItem(c.row);
        EXPECT_EQ(item->text(1), c.security);
        EXPECT_EQ(item->toolTip(2), QString::number(c.signal)); // a level above 3 counts as 3
        EXPECT_EQ(Port->Buffers.WifiAPs[c.row].Attr[1], c.signal);
        EXPECT_TRUE(dialog.ButtonSelect->isEnabled());
        dialog.TreeWifi->setCurrentItem(item);
        dialog.ButtonSelect->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(Control<QLineEdit>(504)->text(), item->text(0));
        EXPECT_EQ(Control<QComboBox>(505)->currentIndex(), c.securityItem);
        EXPECT_TRUE(Control<QLineEdit>(507)->text().isEmpty());
        EXPECT_EQ(Control<QLineEdit>(507)->isEnabled(), c.keyEnabled);
    }
    // The level shows as the hint from 280 pixels on, also over the right part of the security
    // column; nearer the list's left edge there is no hint.
    {
        TFormWirelessNet dialog(Tool->Session(), Tool.get());
        dialog.show();
        QWidget* viewport = dialog.TreeWifi->viewport();
        const int y = dialog.TreeWifi->visualItemRect(dialog.TreeWifi->topLevelItem(0)).center().y();
        for (const auto& [x, tip] : {std::pair{100, false}, {290, true}}) {
            QHelpEvent help(QEvent::ToolTip, QPoint(x, y), viewport->mapToGlobal(QPoint(x, y)));
            QApplication::sendEvent(viewport, &help);
            EXPECT_EQ(QToolTip::isVisible() && QToolTip::text() == QStringLiteral("3"), tip) << x;
        }
        QToolTip::hideText();
    }
    // A gateway that sees no network: nothing to select.
    g.AccessPoints.clear();
    ASSERT_TRUE(Tool->Session().ReadWifiList());
    TFormWirelessNet empty(Tool->Session(), Tool.get());
    EXPECT_EQ(empty.TreeWifi->topLevelItemCount(), 0);
    EXPECT_FALSE(empty.ButtonSelect->isEnabled());
}

// The networks button of a Wi-Fi gateway: a scan polled until the gateway reports its end, the
// list read again; a gateway in access-point mode cannot scan, and the settings' hint option also
// silences the hint that says why.
TEST_F(FormGWToolTest, WirelessNetworksScanAndAccessPointMode) {
    Open(16);
    SimGateway& g = Programmer->Gateway();
    g.AccessPoints = {{QStringLiteral("Lab"), 2, 9}};
    auto* networks = Control<QPushButton>(508);
    ASSERT_NE(networks, nullptr);
    Tool->DeviceReady(true);
    // Runs `check` once on the dialog the button opens, then closes it.
    auto withDialog = [&](const std::function<void(TFormWirelessNet&)>& check) {
        bool ran = false;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<TFormWirelessNet*>(QApplication::activeModalWidget());
            if (!dialog || ran)
                return;
            ran = true;
            check(*dialog);
            dialog->reject();
        });
        answer.start(20);
        networks->click();
        EXPECT_TRUE(ran);
    };

    withDialog([&](TFormWirelessNet& d) {
        EXPECT_TRUE(d.ButtonScan->isEnabled());
        d.ButtonScan->click();
        EXPECT_EQ(d.Notebook1->currentIndex(), 1);
        EXPECT_EQ(d.LabelCountNetwoks->text(), QStringLiteral("Number of found networks:  0"));
        EXPECT_FALSE(d.ButtonScan->isVisible());
        EXPECT_FALSE(d.ButtonSelect->isVisible());
        EXPECT_TRUE(d.ButtonStop->isVisible());
        EXPECT_TRUE(d.TimerScan->isActive());
        g.AccessPoints.append({QStringLiteral("Cafe"), 1, 0});
        // The polls as the timer makes them: the first finds the scan running, the second its end.
        d.TimerScanTimer();
        EXPECT_EQ(d.LabelCountNetwoks->text(), QStringLiteral("Number of found networks:  2"));
        EXPECT_TRUE(d.TimerScan->isActive());
        d.TimerScanTimer();
        EXPECT_FALSE(d.TimerScan->isActive());
        EXPECT_EQ(d.Notebook1->currentIndex(), 0);
        EXPECT_TRUE(d.ButtonScan->isVisible());
        EXPECT_TRUE(d.ButtonSelect->isVisible());
        EXPECT_FALSE(d.ButtonStop->isVisible());
        ASSERT_EQ(d.TreeWifi->topLevelItemCount(), 2);
        EXPECT_EQ(d.TreeWifi->currentItem(), d.TreeWifi->topLevelItem(0));
    });

    // A list read that breaks off after the stop: the rows are what the tool holds, nothing older.
    withDialog([&](TFormWirelessNet& d) {
        ASSERT_EQ(d.TreeWifi->topLevelItemCount(), 2);
        d.ButtonScan->click();
        Programmer->Faults().OnCommand(0xC8, -1, {SimFault::NoReply});
        TMessageRecorder rec;
        d.ButtonStop->click();
        ASSERT_EQ(rec.Messages.size(), 1u);
        EXPECT_EQ(rec.Messages[0].Text, QStringLiteral("Communication error."));
        EXPECT_EQ(d.TreeWifi->topLevelItemCount(), Port->Buffers.WifiAPs.size());
        EXPECT_EQ(d.Notebook1->currentIndex(), 0);
    });

    Tool->Session().DeviceImage()[Model.Find(32)->Address] = 4; // access-point mode
    for (bool hints : {false, true}) {
        SCOPED_TRACE(hints);
        Tool->ShowHints = hints;
        withDialog([&](TFormWirelessNet& d) {
            EXPECT_FALSE(d.ButtonScan->isEnabled());
            EXPECT_EQ(d.ButtonScan->toolTip(), QStringLiteral("Only in client mode"));
            QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), d.ButtonScan->mapToGlobal(QPoint(2, 2)));
            QApplication::sendEvent(d.ButtonScan, &help);
            EXPECT_EQ(QToolTip::isVisible() && QToolTip::text() == QStringLiteral("Only in client mode"),
                      hints);
            QToolTip::hideText();
        });
    }
}

// The dialog closed while its scan runs: a poll that falls due as it closes asks the gateway
// nothing (no poll, no stop, no list read), the closed dialog's list stays as it was, and the tool's
// next read of the networks works.
TEST_F(FormGWToolTest, WirelessNetworksClosedWhileScanning) {
    Open(16);
    SimGateway& g = Programmer->Gateway();
    g.AccessPoints = {{QStringLiteral("Lab"), 2, 9}};
    g.ScanPolls = 1; // the first poll would find the scan ended and stop it
    ASSERT_TRUE(Tool->Session().ReadWifiList());
    TFormWirelessNet d(Tool->Session(), Tool.get());
    d.show();
    d.ButtonScan->click();
    ASSERT_TRUE(d.TimerScan->isActive());
    g.AccessPoints.append({QStringLiteral("Cafe"), 1, 0});
    TMessageRecorder boxes;
    d.ButtonClose->click();
    Bus.ClearTrace();
    d.TimerScanTimer(); // the timer's event, dispatched after the close
    EXPECT_TRUE(Trace().isEmpty()) << Trace().join(u'\n').toStdString();
    EXPECT_FALSE(d.TimerScan->isActive());
    EXPECT_EQ(d.TreeWifi->topLevelItemCount(), 1);
    EXPECT_EQ(Port->Buffers.WifiAPs.size(), 1);
    EXPECT_TRUE(boxes.Messages.empty());
    ASSERT_TRUE(Tool->Session().ReadWifiList());
    EXPECT_EQ(Port->Buffers.WifiAPs.size(), 2);
}

// The dialog stands over the middle of the tool, its halves rounded down also when it is the
// larger; Enter in the list closes it as Select does, also when the gateway sees no network.
TEST_F(FormGWToolTest, WirelessNetworksPlaceAndEnter) {
    Open(16);
    Programmer->Gateway().AccessPoints.clear();
    ASSERT_TRUE(Tool->Session().ReadWifiList());
    TFormWirelessNet d(Tool->Session(), Tool.get());
    d.resize(420, 330);
    Tool->setGeometry(100, 80, 401, 301);
    d.show();
    EXPECT_EQ(d.pos(), QPoint(90, 65));
    QApplication::setActiveWindow(&d);
    d.TreeWifi->setFocus();
    ASSERT_TRUE(d.TreeWifi->hasFocus());
    QTest::keyClick(d.TreeWifi, Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(d.isVisible());
}

// The long reads begun while another program is in front (the networks button, the log download)
// bring the tool window forward (restored from the task bar) before they show their results.
TEST_F(FormGWToolTest, LongReadsBringTheToolForward) {
    Open(16);
    Programmer->Gateway().AccessPoints = {{QStringLiteral("ORVA-Lab"), 3, 9}};
    Programmer->Gateway().KindLog[1] = LogRecord(1, "rx");
    Programmer->Gateway().KindLog[2] = LogRecord(2, "tx");
    Programmer->Gateway().KindLog[3] = LogRecord(3, QByteArray::fromHex("1000010385FF"));
    auto* networks = Control<QPushButton>(508);
    ASSERT_NE(networks, nullptr);
    Tool->DeviceReady(true);

    Tool->showMinimized();
    QApplication::setActiveWindow(nullptr);
    bool shown = false, minimizedWhenShown = true;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<TFormWirelessNet*>(QApplication::activeModalWidget())) {
            shown = true;
            minimizedWhenShown = Tool->isMinimized();
            EXPECT_EQ(dialog->TreeWifi->topLevelItemCount(), 1);
            EXPECT_FALSE(networks->isEnabled()); // until the dialog is closed
            dialog->reject();
        }
    });
    answer.start(20);
    networks->click();
    answer.stop();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(minimizedWhenShown);
    EXPECT_TRUE(networks->isEnabled());
    EXPECT_FALSE(Port->Held());

    Tool->showMinimized();
    QApplication::setActiveWindow(nullptr);
    Tool->ConfigPager->setCurrentWidget(Tool->AdvPageLog);
    Tool->ButtonUpdate->click();
    EXPECT_FALSE(Tool->isMinimized());
    EXPECT_EQ(Tool->Session().LogRecords.size(), 3u);
}

TEST(GWControls, HintMarkupTypedKeysAndNumberSteps) {
    // Hints: their paragraph and indent markup becomes rich text, the characters they list stay text.
    EXPECT_EQ(GWHintHtml(QStringLiteral("Time server")), QStringLiteral("Time server"));
    const QString keys =
        GWHintHtml(QStringLiteral("<p>Allowed characters: </p><p> <IND x=\"100\">0-9 < = > & [Space]</p>"));
    EXPECT_EQ(keys,
              QStringLiteral("<html><p style=\"margin:0\">Allowed characters: </p><p style=\"margin:0\"> "
                             "&nbsp;&nbsp;&nbsp;&nbsp;0-9 &lt; = &gt; &amp; [Space]</p>"));

    // A heading too long for its label ends in an ellipsis; one that fits shows whole.
    TGWHeadingLabel heading(QStringLiteral("Network connection of the gateway"), nullptr);
    heading.resize(120, 20);
    EXPECT_TRUE(heading.ShownText().endsWith(QChar(0x2026))) << heading.ShownText().toStdString();
    heading.resize(600, 20);
    EXPECT_EQ(heading.ShownText(), heading.text());

    // A list takes no typed characters, only the arrow keys.
    TGWComboBox list;
    list.addItems({QStringLiteral("DHCP"), QStringLiteral("Static")});
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, QStringLiteral("S"));
    QApplication::sendEvent(&list, &typed);
    EXPECT_EQ(list.currentIndex(), 0);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(&list, &down);
    EXPECT_EQ(list.currentIndex(), 1);

    // A number edit: as many digits as its maximum has, Page Up and Down step by 5.
    TGWSpinEdit number;
    number.SetLimits(1, 250);
    number.setValue(10);
    EXPECT_EQ(number.findChild<QLineEdit*>()->maxLength(), 3);
    QKeyEvent pageUp(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
    QApplication::sendEvent(&number, &pageUp);
    EXPECT_EQ(number.value(), 15);
    QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(&number, &pageDown);
    QApplication::sendEvent(&number, &pageDown);
    EXPECT_EQ(number.value(), 5);
}

// Each family's pages and the logs as a user sees them under a real X server: the test runs
// itself again there and saves build/screenshots/gwtool_*.png.
TEST_F(FormGWToolTest, ScreenshotsUnderARealXServer) {
    const QString folder = QStringLiteral(ORVA_BINARY_DIR "/screenshots/");
    if (qEnvironmentVariableIsSet("ORVA_GWTOOL_SCREENSHOT_CHILD")) {
        QDir().mkpath(folder);
        const auto settle = [] {
            for (int i = 0; i < 10; ++i) {
                QApplication::processEvents();
                QThread::msleep(30);
            }
        };
        for (int type : {17, 15, 16}) {
            Tool.reset();
            Login.reset();
            Port.reset();
            Device->Close();
            Open(type);
            SimGateway& g = Programmer->Gateway();
            g.KindLog[1] = LogRecord(1, "ORVA") + LogRecord(1, QByteArray::fromHex("0AFF10"));
            g.KindLog[2] = LogRecord(2, "ack");
            g.KindLog[3] = LogRecord(3, QByteArray::fromHex("0100010385FF")) +
                           LogRecord(3, QByteArray::fromHex("1000000000A0"));
            Tool->show();
            settle();
            if (type != 17) {
                // What the device thread's poll shows.
                Tool->Session().OnlineData() = g.Online;
                Port->SetPolling(true);
                Tool->Session().UpdateOnlineInfo();
                Port->SetPolling(false);
            } else {
                Tool->Session().OnlineData() = QByteArray("\x02\x00\x03"
                                                          "AT+CPIN=\"1234\"\r\nOK",
                                                          21);
                Port->SetPolling(true);
                Tool->Session().UpdateOnlineInfo();
                Tool->Session().OnlineData() = QByteArray("\x02\x00\x03"
                                                          "+XIIC:    1, 10.1.2.3",
                                                          24);
                Tool->Session().UpdateOnlineInfo();
                Port->SetPolling(false);
            }
            for (int i = 0; i < Tool->ConfigPager->count(); ++i) {
                if (!Tool->ConfigPager->isTabVisible(i))
                    continue;
                Tool->ConfigPager->setCurrentIndex(i);
                if (Tool->ConfigPager->currentWidget() == Tool->AdvPageLog) {
                    Tool->LogInCheckBox->click();
                    Tool->LogOutCheckBox->click();
                    Tool->ButtonUpdate->click();
                }
                settle();
                const QString name = QStringLiteral("gwtool_%1_%2.png")
                                         .arg(DeviceTypeToStr(uint8_t(type)), Tool->ConfigPager->tabText(i))
                                         .replace(QLatin1Char(' '), QLatin1Char('_'));
                ASSERT_TRUE(Tool->grab().save(folder + name));
            }
            if (type == 16) {
                g.AccessPoints = {{QStringLiteral("ORVA-Lab"), 3, 9},
                                  {QStringLiteral("Office"), 2, 1},
                                  {QStringLiteral("Guests"), 1, 0}};
                ASSERT_TRUE(Tool->Session().ReadWifiList());
                TFormWirelessNet networks(Tool->Session(), Tool.get());
                networks.show();
                settle();
                ASSERT_TRUE(
                    networks.grab().save(folder + QStringLiteral("gwtool_NG-W1_Wireless_Networks.png")));
            }
            if (type == 15) {
                // The interval in seconds after a click on its down arrow at the minimum.
                Tool->ConfigPager->setCurrentWidget(Tool->FindControl(902));
                Control<QComboBox>(211)->setCurrentIndex(0);
                auto* interval = Control<QSpinBox>(210);
                interval->setValue(Tool->Session().Model.Find(210)->Min);
                interval->setFocus();
                settle();
                const QRect arrows = interval->rect().adjusted(interval->width() - 16, 0, 0, 0);
                const QPointF at(arrows.center().x(), arrows.bottom() - 3);
                QMouseEvent press(QEvent::MouseButtonPress, at, interval->mapToGlobal(at), Qt::LeftButton,
                                  Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(interval, &press);
                QMouseEvent release(QEvent::MouseButtonRelease, at, interval->mapToGlobal(at), Qt::LeftButton,
                                    Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(interval, &release);
                settle();
                EXPECT_EQ(interval->value(), Tool->Session().Model.Find(210)->Min);
                ASSERT_TRUE(
                    Tool->grab().save(folder + QStringLiteral("gwtool_NG-E2_Logging_interval_minimum.png")));
            }
            Port->SetPolling(false);
            Tool->hide();
        }
        return;
    }
    TXvfb x;
    if (x.Display.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    const TXvfbRun child = x.RunTest("ORVA_GWTOOL_SCREENSHOT_CHILD",
                                     QStringLiteral("FormGWToolTest.ScreenshotsUnderARealXServer"), 120000);
    ASSERT_TRUE(child.Finished);
    EXPECT_EQ(child.ExitCode, 0) << child.Output.toStdString();
    EXPECT_FALSE(QImage(folder + "gwtool_NG-M2A_GSM.png").isNull());
    EXPECT_FALSE(QImage(folder + "gwtool_NG-W1_Wi-Fi.png").isNull());
    EXPECT_FALSE(QImage(folder + "gwtool_NG-E2_Log.png").isNull());
}

} // namespace
