// The service-mode page of the main window with a service tool on the simulated programmer bus and
// a module in its reach, reached as a user reaches it.
#include "common/instancetable.h"
#include "common/namedlookup.h"
#include "device/moduleidentify.h"
#include "device/myusbdevice.h"
#include "filedialoganswer.h"
#include "ide/shell/ui/connectioncommands.h"
#include "ide/shell/ui/debuggerlink.h"
#include "ide/shell/ui/editcommands.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/mainactions.h"
#include "ide/shell/ui/mainhosts.h"
#include "ide/shell/ui/mainstatusbar.h"
#include "ide/shell/ui/midscanlink.h"
#include "ide/shell/ui/projecttreepane.h"
#include "ide/shell/ui/servicemodelink.h"
#include "ide/shell/ui/servicetoollink.h"
#include "logs/outputlogs.h"
#include "mainwindowfixture.h"
#include "network/meshkro.h"
#include "network/midscanlist.h"
#include "network/ui/formorvnetinfo.h"
#include "network/ui/networkmanager.h"
#include "popupwatch.h"
#include "scaledclock.h"
#include "sim/simbus.h"
#include "sim/simservicetool.h"
#include "state/project.h"
#include "testpaths.h"
#include "tools/clonemid/ui/formclonemid.h"
#include "tools/debugger/ui/watchwindow.h"
#include "tools/servicetool/ui/ksminfopanel.h"
#include "tools/servicetool/ui/ksmpage.h"
#include "tools/servicetool/ui/ksmscanpanel.h"
#include "tools/servicetool/ui/raktpanel.h"
#include "tools/trconfig/ui/formconfiguration.h"
#include "xvfb.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

// A test that fails must not keep the modal configuration editor open.
void CloseTheEditorOfAFailingTest() {
    QTimer::singleShot(25000, [] {
        if (TFormConfiguration* editor = TFormConfiguration::Instance()) {
            editor->ClearModified();
            editor->reject();
        }
    });
}

// An RM-41x module (OS 4.02D) running the service tool: band 868 MHz, the given mode and version.
QByteArray ToolIdentification(uint8_t mode, uint8_t version) {
    QByteArray id = QByteArray::fromHex("81023a5c4224b808");
    id.append(char(0x00)).append(char(mode)).append(char(version));
    id.append(QByteArray::fromHex("161405"));
    id.append(QByteArray(32 - id.size(), '\0'));
    return id;
}

class ServiceModeWindow : public ::testing::Test {
protected:
    void SetUp() override {
        WriteTestSettings(Data, "WarningConnectRF=0\r\n");
        QFile::copy(TestDataPath("project/roundtrip.orvaprj"), Data.File("demo.orvaprj"));
        Bus.InstallAsFactory();
        Programmer = &Bus.AddProgrammer();
        Tool = std::make_unique<SimServiceTool>(Programmer->Module());
        Tool->Module.Config[17] = 12;
        Tool->Module.NodeInfo = {7, 3, 2, 0x11, 1, 0, 0, 0x34, 0x12, 0, 0, 0x01};
        Previous = SetUnknownNameHandler(
            [this](const QString& kind, const QString& name) { Unknown << kind + u' ' + name; });
        Window = std::make_unique<TFormMain>(QStringList{});
        Window->show();
        QApplication::processEvents();
        ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
        CurrentProject->RFProgrammer.Band = 0;
        Messages.Messages.clear(); // the project's own notes on opening
    }
    void TearDown() override {
        Window.reset();
        SetUnknownNameHandler(Previous);
        EXPECT_TRUE(Unknown.isEmpty()) << Unknown.join(u'\n').toStdString();
    }
    // Attaches the programmer with a tool module (service mode, version 20) in programming mode.
    void ConnectTool() {
        Programmer->Module().SetIdentification(ToolIdentification(2, 20));
        TmyUSBDevice* device = Window->USBDevice();
        const SimProgrammer::Identity id = Programmer->GetIdentity();
        device->SetDevice(TThreadDevice{Programmer->Key(), id.DType, id.Version, false});
        ASSERT_EQ(device->ReOpen(), USB_OK);
        Window->UpdateDeviceActions(true, false);
        Programmer->Module().SetMode(SimModule::Mode::Programming);
        TProject& p = *CurrentProject;
        p.RAKT.Active = true;
        p.RAKT.Version = 20;
        p.RAKT.Mode = 2;
        p.RAKT.KSM.Version = 20;
        p.RAKT.KSM.SelectHiPacket = true;
        Window->Connection->SetRAKTConnected(true);
    }
    bool WaitFor(const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    QStringList Texts() const {
        QStringList t;
        for (const TMessageRequest& r : Messages.Messages)
            t << r.Text;
        return t;
    }
    QAction* Action(const char* name) { return Window->Actions->Action(QString::fromLatin1(name)); }
    // The session connected from the page to the module 81234567.
    void ConnectFromThePage() {
        Action("ActionShowKSM")->trigger();
        ConnectTool();
        Page().EditMID->lineEdit()->setText(QStringLiteral("81234567"));
        QTest::mouseClick(Button("ButtonConnect"), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([this] { return Window->USBDevice()->KSM(); }))
            << Texts().join('\n').toStdString();
    }
    TKSMInfoPanel& Info() { return *Window->ServiceTool->KSM->InfoPanel; }
    // The value of the information row with this label, anywhere in the tree.
    QString InfoValue(const QString& label) {
        QTreeWidget* tree = Info().TreeDeviceInfo;
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            const QString text =
                (*it)->text(0).isEmpty() ? (*it)->data(0, Qt::UserRole).toString() : (*it)->text(0);
            if (text == label)
                return (*it)->text(1);
        }
        return QStringLiteral("<none>");
    }
    TKSMPage& Page() { return *Window->ServiceTool->KSM->Page; }
    QToolButton* Button(const char* name) {
        return Page().findChild<QToolButton*>(QString::fromLatin1(name));
    }

    TTempDataDir Data;
    TMessageRecorder Messages{1};
    SimBus Bus;
    SimProgrammer* Programmer = nullptr;
    std::unique_ptr<SimServiceTool> Tool;
    std::unique_ptr<TFormMain> Window;
    TUnknownNameHandler Previous;
    QStringList Unknown;
};

// The page is made when it first shows. What comes before (the project's settings and MID history,
// a session connected by the menu command to the first module in reach, the device rules' states
// of its entries) is kept and shown by the made page; making it changes nothing in the project.
TEST_F(ServiceModeWindow, ThePageIsMadeWhenFirstShownAndShowsWhatCameBefore) {
    TServiceModeLink& link = *Window->ServiceTool->KSM;
    EXPECT_FALSE(Page().Made());
    EXPECT_EQ(link.InfoPanel, nullptr);
    EXPECT_EQ(link.Scan->Panel, nullptr);
    TProject& p = *CurrentProject;
    p.RAKT.KSM.Sensitivity = 2;
    p.RAKT.KSM.Power = 5;
    p.RAKT.KSM.Channel = 3;
    p.Histories.MID = QStringList{"8100AAAA", "81234567"};
    link.SetViewKSMProperties();
    link.Scan->ShowProject();

    ConnectTool();
    Action("ActionKSMConnect")->trigger();
    ASSERT_TRUE(WaitFor([this] { return Window->USBDevice()->KSM(); })) << Texts().join('\n').toStdString();
    QApplication::processEvents();
    ASSERT_FALSE(Page().Made());
    // The rules answered for the entries without the page.
    EXPECT_TRUE(Page().Unmade.Enabled("EditUserSecButton"));
    EXPECT_FALSE(Page().Unmade.Enabled("EditVID"));
    EXPECT_FALSE(Page().Unmade.Enabled("GroupBoxKSMParams"));

    p.FModifi = false;
    Action("ActionShowKSM")->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(Page().Made());
    EXPECT_FALSE(p.FModifi) << "making the page changed the project";
    EXPECT_TRUE(Page().EditPowerKSM->isVisible());
    EXPECT_EQ(Page().ComboBoxSensitivityKSM->currentIndex(), 2);
    EXPECT_EQ(Page().EditPowerKSM->value(), 5);
    EXPECT_EQ(Page().EditChannelKSM->value(), p.RAKT.KSM.Channel);
    QStringList items;
    for (int i = 0; i < Page().EditMID->count(); ++i)
        items << Page().EditMID->itemText(i);
    EXPECT_EQ(items, QStringList({"First available", "8100AAAA", "81234567"}));
    EXPECT_EQ(Page().EditMID->currentText(), "First available");
    EXPECT_TRUE(Page().EditUserSecButton->isEnabled());
    EXPECT_FALSE(Page().EditVID->isEnabled());
    EXPECT_FALSE(Page().GroupBoxKSMParams->isEnabled());
    EXPECT_TRUE(Button("ButtonDisconnect")->isEnabled());
    EXPECT_FALSE(Button("ButtonConnect")->isEnabled());
    EXPECT_TRUE(Button("ButtonActionKSMBackup")->isEnabled());
    // The device information of the session, and the panels' views with the edit commands.
    ASSERT_NE(link.InfoPanel, nullptr);
    EXPECT_EQ(InfoValue("MID:"), "81234567");
    ASSERT_NE(link.Scan->Panel, nullptr);
    EXPECT_EQ(Window->Edit->ControlKind(link.InfoPanel->TreeDeviceInfo), ecDeviceInfoTree);
    EXPECT_EQ(Window->Edit->ControlKind(link.Scan->Panel->MIDScanTree), ecMIDScanTree);
    EXPECT_EQ(Window->Edit->ControlKind(link.Scan->Panel->MIDScanLog), ecMIDScanLog);

    QTest::mouseClick(Button("ButtonDisconnect"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return !Window->USBDevice()->KSM(); }));
}

// An attached tool's service-mode version decides what the page offers: the RF channel from version
// 19 on (older tools work on channel 0), the MID entry and the MID scan panel from version 18 on.
TEST_F(ServiceModeWindow, TheToolsServiceModeVersionDecidesChannelMIDAndScan) {
    Action("ActionShowKSM")->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(Page().Made());
    TServiceModeLink& link = *Window->ServiceTool->KSM;
    ASSERT_NE(link.Scan->Panel, nullptr);
    TProject& p = *CurrentProject;
    p.RAKT.Active = true;
    p.RAKT.Version = 20;
    p.RAKT.Mode = 2;
    const struct {
        uint8_t Version;
        bool Channel, MID;
    } cases[] = {{17, false, false}, {18, false, true}, {19, true, true}, {17, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Version));
        p.RAKT.KSM.Version = c.Version;
        p.RAKT.KSM.Channel = 5;
        Window->Connection->SetRAKTConnected(true);
        EXPECT_EQ(Page().EditChannelKSM->isEnabledTo(Page().GroupBoxKSMParams), c.Channel);
        EXPECT_EQ(Page().EditChannelKSM->value(), c.Channel ? 5 : 0);
        EXPECT_EQ(p.RAKT.KSM.Channel, c.Channel ? 5 : 0);
        EXPECT_EQ(Page().EditMID->isEnabledTo(Page().AuthorizationGroupBox), c.MID);
        EXPECT_EQ(link.Scan->Panel->isHidden(), !c.MID);
    }
    // A tool before version 20 asks for the vendor id and user code in place of the password.
    for (const uint8_t version : {19, 20}) {
        p.RAKT.Version = version;
        Window->Connection->SetRAKTConnected(true);
        EXPECT_EQ(Page().EditVID->isHidden(), version >= 20) << int(version);
        EXPECT_EQ(Page().EditUserSec->isHidden(), version >= 20) << int(version);
        EXPECT_EQ(Page().EditPassword->isHidden(), version < 20) << int(version);
        EXPECT_EQ(Page().EditPasswordType->isHidden(), version < 20) << int(version);
    }
}

TEST_F(ServiceModeWindow, ConnectAndDisconnectFromThePage) {
    Action("ActionShowKSM")->trigger();
    QDockWidget* dock = Window->findChild<QDockWidget*>(QStringLiteral("WinRAKT"));
    ASSERT_TRUE(dock);
    EXPECT_TRUE(dock->isVisible());
    EXPECT_EQ(Window->ServiceTool->Panel->RAKTPager->currentIndex(), 1);
    ASSERT_TRUE(Button("ButtonConnect"));
    EXPECT_FALSE(Button("ButtonConnect")->isEnabled()); // no tool yet

    ConnectTool();
    ASSERT_TRUE(Button("ButtonConnect")->isEnabled());
    // The session's settings go into the project; Default restores them.
    Page().EditChannelKSM->setValue(9);
    EXPECT_EQ(CurrentProject->RAKT.KSM.Channel, 9);
    QTest::mouseClick(Page().ButtonSetRFDefaultKSM, Qt::LeftButton);
    EXPECT_EQ(CurrentProject->RAKT.KSM.Power, 7);
    EXPECT_EQ(Page().EditChannelKSM->value(), 0);

    Page().EditMID->lineEdit()->setText(QStringLiteral("81234567"));
    QTest::mouseClick(Button("ButtonConnect"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return Window->USBDevice()->KSM(); })) << Texts().join('\n').toStdString();
    EXPECT_TRUE(Texts().isEmpty()) << Texts().join('\n').toStdString();
    EXPECT_EQ(Window->Status->Text(2), "KSM");
    EXPECT_FALSE(Button("ButtonConnect")->isEnabled());
    EXPECT_TRUE(Button("ButtonDisconnect")->isEnabled());
    EXPECT_TRUE(Page().EditUserSecButton->isEnabled());
    EXPECT_EQ(MeshKRO.KSMNodeInfo[0], 7);

    QTest::mouseClick(Button("ButtonDisconnect"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return !Window->USBDevice()->KSM(); }));
    EXPECT_EQ(Window->Status->Text(2), "USB");
    EXPECT_TRUE(Tool->SessionEnded);
    EXPECT_TRUE(Button("ButtonConnect")->isEnabled());
}

// The device information of the module a session reached, and the operations that follow the
// module's state.
TEST_F(ServiceModeWindow, DeviceInformationAndNodeOperations) {
    // The tool bar's button shows the page as the menu item does.
    QAction* button = nullptr;
    for (QToolBar* bar : Window->findChildren<QToolBar*>())
        for (QAction* a : bar->actions())
            if (a->objectName() == QLatin1String("ToolsToolButton6"))
                button = a;
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), "KRO Service Mode");
    ConnectFromThePage();
    EXPECT_TRUE(Info().Expanded());
    EXPECT_EQ(InfoValue("MID:"), "81234567");
    EXPECT_EQ(InfoValue("KRO version:"), "3.02");
    EXPECT_EQ(InfoValue("RF Channel A:"), "12");
    EXPECT_EQ(InfoValue("Address:"), "7");
    EXPECT_EQ(InfoValue("Bonded:"), "Yes");
    EXPECT_FALSE(Info().DevImage->pixmap().isNull());
    EXPECT_EQ(Info().DevImage->toolTip(), "Coordinator && Node discovered");
    ASSERT_TRUE(Button("ButtonActionKSMUnbond"));
    EXPECT_TRUE(Button("ButtonActionKSMUnbond")->isEnabled());
    EXPECT_TRUE(Button("ButtonActionKSMRemoveAdr")->isEnabled());
    EXPECT_FALSE(Button("ButtonActionKSMBond")->isEnabled());
    EXPECT_TRUE(Button("ButtonActionKSMIndicate")->isEnabled()); // LED peripheral 6
    EXPECT_TRUE(Button("ButtonActionKSMBackup")->isEnabled());
    EXPECT_EQ(Button("ButtonActionKSMSetMID")->text(), "Clone");

    // Collapsing a group is kept in the project.
    QTreeWidget* tree = Info().TreeDeviceInfo;
    QTreeWidgetItem* module = nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == QLatin1String("TR Module"))
            module = tree->topLevelItem(i);
    ASSERT_TRUE(module);
    EXPECT_TRUE(module->isExpanded());
    module->setExpanded(false);
    EXPECT_FALSE(CurrentProject->RAKT.ExpandTreeDevInfo.TR);

    // Unbond (after the question) reads the module again: the tree and the commands follow it.
    QTest::mouseClick(Button("ButtonActionKSMUnbond"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return InfoValue("Bonded:") == QLatin1String("No"); }))
        << Texts().join('\n').toStdString();
    EXPECT_EQ(Texts(), QStringList{"Are you sure?"});
    EXPECT_TRUE(Button("ButtonActionKSMBond")->isEnabled());
    EXPECT_FALSE(Button("ButtonActionKSMUnbond")->isEnabled());
    EXPECT_EQ(Info().DevImage->toolTip(), "Coordinator && Node unbonded");
    // A module that is neither coordinator nor node: no node picture, the hint as it was.
    const uint8_t peripherals = MeshKRO.KSMEnumeration[3];
    MeshKRO.KSMEnumeration[3] = uint8_t(peripherals & ~0x03);
    Window->ServiceTool->KSM->UpdateKSMDeviceInfo();
    EXPECT_TRUE(Info().DevImage->pixmap().isNull());
    EXPECT_EQ(Info().DevImage->toolTip(), "Coordinator && Node unbonded");
    MeshKRO.KSMEnumeration[3] = peripherals;
    Window->ServiceTool->KSM->UpdateKSMDeviceInfo();
    // The collapsed group stays collapsed in the rebuilt tree.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(0) == QLatin1String("TR Module")) {
            EXPECT_FALSE(tree->topLevelItem(i)->isExpanded());
        }
    }
}

// A backup file with several modules: the user picks the entry in the progress dialog, whose
// Restore also confirms the restore.
TEST_F(ServiceModeWindow, RestoreFromAFileOfSeveralModules) {
    ConnectFromThePage();
    TProject& p = *CurrentProject;
    p.BackupData.assign(2, TBackupData{});
    const QStringList mids{QStringLiteral("81000001"), QStringLiteral("81234567")};
    for (int e = 0; e < 2; ++e) {
        TBackupData& d = p.BackupData[size_t(e)];
        d.MID = mids[e];
        d.Device = QStringLiteral("CoordinatorNode");
        d.Version = QStringLiteral("3.02");
        d.Address = uint8_t(5 + e);
        for (int i = 0; i < 3; ++i) {
            TBackupBlock b{};
            b.fill(uint8_t(0x50 + 16 * e + i));
            d.BackupDataC.push_back(b);
            d.BackupDataN.push_back(b);
        }
    }
    const QString file = Data.File("network.orvabkp");
    ASSERT_TRUE(p.SaveBackup(file, false));
    Window->Network->AskOpenFile = [file](const QString&, const QString&, const QString&) { return file; };
    QStringList rows;
    QTimer pick;
    QObject::connect(&pick, &QTimer::timeout, [&] {
        TFormORVNETinfo* f = FormORVNETinfo;
        if (!f || !f->isVisible() || f->StringGridMID->rowCount() == 0 || !rows.isEmpty())
            return;
        for (int r = 0; r < f->StringGridMID->rowCount(); ++r)
            rows << f->StringGridMID->item(r, 0)->text() + u' ' + f->StringGridMID->item(r, 1)->text();
        QTest::mouseClick(f->ButtonRestore, Qt::LeftButton);
    });
    pick.start(20);
    QTest::mouseClick(Button("ButtonActionKSMRestore"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return Tool->Module.RestoredN.size() == 3; }))
        << Texts().join('\n').toStdString();
    pick.stop();
    // Both entries offered, the module's own preselected and restored without a further question.
    EXPECT_EQ(rows, (QStringList{"5 81000001", "6 81234567"}));
    EXPECT_TRUE(Texts().isEmpty()) << Texts().join('\n').toStdString();
    ASSERT_EQ(Tool->Module.RestoredC.size(), 3u);
    EXPECT_EQ(Tool->Module.RestoredC[0], QByteArray(49, char(0x60)));
}

// The module leaves the service mode while the TR configuration editor works on it: the editor
// closes without asking to save.
TEST_F(ServiceModeWindow, TheEditorClosesWhenTheServiceModeEnds) {
    TScaledClock clock;
    TScopedClock scoped(clock);
    ConnectFromThePage();
    // The module goes out of reach once the editor is up; the session's keep-alive, which notices
    // the loss within about ten seconds, runs on a clock ten times faster from then on.
    bool seen = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        TFormConfiguration* editor = TFormConfiguration::Instance();
        if (!editor || !editor->isVisible())
            return;
        seen = true;
        watch.stop();
        Tool->InReach = false;
        clock.SetFactor(10);
    });
    watch.start(10);
    CloseTheEditorOfAFailingTest();
    QTest::mouseClick(Button("ButtonActionKSMCnfg"), Qt::LeftButton);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(TFormConfiguration::Instance());
    EXPECT_FALSE(Window->USBDevice()->KSM());
    EXPECT_EQ(Texts(), QStringList{"KSM mode terminated."});
    EXPECT_EQ(Window->Status->Text(2), "USB");
}

// The device change finds the service tool gone before the session's keep-alive does: the session
// ends the same way, the editor open on the module closes and the user is told.
TEST_F(ServiceModeWindow, TheEditorClosesWhenTheToolGoesAwayFirst) {
    ConnectFromThePage();
    CurrentProject->FRAKTStatus = true; // as the tool's identification marks it
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        TFormConfiguration* editor = TFormConfiguration::Instance();
        if (!editor || !editor->isVisible())
            return;
        watch.stop();
        // The device change's view of the programmer: no module in programming mode any more.
        TUSBDeviceInfo device{};
        TUSBDeviceInfo* saved = std::exchange(InstanceDevice, &device);
        Window->Connection->CheckRAKTConnection();
        InstanceDevice = saved;
    });
    watch.start(10);
    CloseTheEditorOfAFailingTest();
    QTest::mouseClick(Button("ButtonActionKSMCnfg"), Qt::LeftButton);
    EXPECT_FALSE(TFormConfiguration::Instance());
    EXPECT_FALSE(Window->USBDevice()->KSM());
    EXPECT_EQ(Texts(), QStringList{"KSM mode terminated."});
    EXPECT_EQ(Window->Status->Text(2), "USB");
    const QStringList log = OutputLogs().LogOut.Lines();
    EXPECT_EQ(log.filter("KSM service: Communication terminated").size(), 1) << log.join('\n').toStdString();
    EXPECT_EQ(log.filter("RAKT disconnected").size(), 1) << log.join('\n').toStdString();
}

// The module goes out of reach while the KRO Clone wizard waits at its first step: the
// wizard's Back and Next go off and stay off, a path typed afterwards included; only Close is left.
TEST_F(ServiceModeWindow, TheCloneWizardStopsWhenTheServiceModeEnds) {
    // A module with OS 3.08, which the KRO Clone takes.
    Tool->OSInfo = QByteArray::fromHex("6745238138042408000000");
    ConnectFromThePage();
    ASSERT_TRUE(Button("ButtonActionKSMSetMID")->isEnabled()) << Texts().join('\n').toStdString();
    // Enabled, the button keeps its own caption.
    EXPECT_EQ(Button("ButtonActionKSMSetMID")->text(), "Clone");
    bool restarted = false, nextOff = false, backOff = false, ended = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        TFormCloneMID* wizard = TFormCloneMID::Instance();
        if (!wizard || !wizard->isVisible() || QApplication::activeModalWidget() != wizard)
            return;
        if (wizard->Step == 0) {
            QTest::mouseClick(wizard->ButtonNext, Qt::LeftButton);
            return;
        }
        if (!restarted) {
            // The module goes out of reach; the session's keep-alive notices it within seconds.
            restarted = true;
            Tool->InReach = false;
            return;
        }
        if (Window->USBDevice()->KSM() || !Texts().contains(QStringLiteral("KSM mode terminated.")))
            return;
        ended = true;
        nextOff = !wizard->ButtonNext->isEnabled();
        backOff = !wizard->ButtonBack->isEnabled();
        wizard->EditPathChangeMID->setText(QStringLiteral("/tmp/x.orvamid"));
        nextOff = nextOff && !wizard->ButtonNext->isEnabled();
        watch.stop();
        wizard->reject();
    });
    watch.start(10);
    // A test that fails must not keep the modal wizard open.
    QTimer::singleShot(40000, [] {
        if (TFormCloneMID* wizard = TFormCloneMID::Instance())
            wizard->reject();
    });
    QTest::mouseClick(Button("ButtonActionKSMSetMID"), Qt::LeftButton);
    ASSERT_TRUE(ended) << Texts().join('\n').toStdString();
    EXPECT_TRUE(nextOff);
    EXPECT_TRUE(backOff);
    EXPECT_FALSE(Window->USBDevice()->KSM());
}

// "Set" of the user security code sends the code and leaves the focus on the authorization group,
// as Enter in the entry does.
TEST_F(ServiceModeWindow, SetOfTheUserSecurityCodeLeavesTheEntry) {
    ConnectFromThePage();
    Page().ShowSecurityEntries(true);
    Window->activateWindow();
    QApplication::setActiveWindow(Window.get());
    ASSERT_TRUE(WaitFor([this] { return Window->isActiveWindow(); }));
    Page().EditUserSec->setFocus();
    Page().EditUserSec->selectAll();
    QTest::keyClicks(Page().EditUserSec, QStringLiteral("12ab"));
    QTest::mouseClick(Page().EditUserSecButton, Qt::LeftButton);
    EXPECT_EQ(Window->USBDevice()->FKSM.USEC, 0x12AB) << Texts().join('\n').toStdString();
    EXPECT_EQ(Tool->USEC, 0x12AB);
    EXPECT_EQ(QApplication::focusWidget(), Page().AuthorizationGroupBox)
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
}

// The user security code and the vendor id are upper-case entries: typed and pasted digits show in
// upper case while the entry still has them, and what is not a hexadecimal digit is refused.
TEST_F(ServiceModeWindow, SecurityEntriesTakeDigitsInUpperCaseAsTyped) {
    Action("ActionShowKSM")->trigger();
    TKSMPage& page = Page();
    page.ShowSecurityEntries(true);
    for (QLineEdit* entry : {page.EditUserSec, page.EditVID}) {
        entry->clear();
        QTest::keyClicks(entry, QStringLiteral("ab1g"));
        EXPECT_EQ(entry->text(), QStringLiteral("AB1")) << entry->objectName().toStdString();
        entry->insert(QStringLiteral("e"));
        EXPECT_EQ(entry->text(), QStringLiteral("AB1E")) << entry->objectName().toStdString();
    }
}

// What a project leaves on the page goes with it: the next project starts with an empty password
// in "ASCII", no device information and an empty MID list, as a fresh start does.
TEST_F(ServiceModeWindow, TheNextProjectStartsWithAFreshPage) {
    ConnectFromThePage();
    TKSMPage& page = Page();
    EXPECT_FALSE(page.PasswordIsHex()) << "a project opens with the password in ASCII";
    page.SetPasswordType(true);
    page.EditPassword->setText(QStringLiteral("A1B2"));
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(page.EditPassword, &out);
    ASSERT_EQ(uint8_t(Window->USBDevice()->FKSM.PWDAccess[0]), 0xA1);
    page.ShowSecurityEntries(true);
    page.EditVID->setText(QStringLiteral("1234"));
    page.EditUserSec->setText(QStringLiteral("12AB"));
    QTest::mouseClick(Button("ButtonDisconnect"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return !Window->USBDevice()->KSM(); }));
    Window->MIDScanTree->Add(QStringLiteral("81000001"), false, 1);
    ASSERT_GE(Window->MIDScanTree->Count(), 1);

    QFile::copy(TestDataPath("project/roundtrip.orvaprj"), Data.File("other.orvaprj"));
    ASSERT_TRUE(Window->OpenProject(Data.File("other.orvaprj")));
    EXPECT_TRUE(page.EditPassword->text().isEmpty());
    EXPECT_FALSE(page.PasswordIsHex());
    EXPECT_EQ(page.EditPasswordType->currentText(), "ASCII");
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(Window->USBDevice()->FKSM.PWDAccess), 16),
              QByteArray(16, '\0'));
    EXPECT_EQ(Info().TreeDeviceInfo->topLevelItemCount(), 0);
    EXPECT_EQ(Info().DevImage->toolTip(), "Node status");
    EXPECT_FALSE(Info().DevImage->pixmap().isNull());
    EXPECT_EQ(Window->MIDScanTree->Count(), 0);
    EXPECT_EQ(page.EditVID->text(), QStringLiteral("0000"));
    EXPECT_EQ(page.EditUserSec->text(), QStringLiteral("7C3A"));
    EXPECT_EQ(page.UserSecText(), QStringLiteral("7C3A")); // what the next connection reads
}

// The network page's settings shown again (after a batch or a "Get") reset the service mode's vendor
// id and user security code: the entries, which the next connection reads, go back with the device's
// copies.
TEST_F(ServiceModeWindow, NetworkSettingsShownAgainResetTheSecurityEntries) {
    Action("ActionShowKSM")->trigger();
    TKSMPage& page = Page();
    page.ShowSecurityEntries(true);
    page.EditVID->setText(QStringLiteral("1234"));
    page.EditUserSec->setText(QStringLiteral("12AB"));
    Window->USBDevice()->FKSM.USEC = 0x12AB;
    Window->Network->ShowNetworkProperties();
    EXPECT_EQ(Window->USBDevice()->FKSM.USEC, 0x7C3A);
    EXPECT_EQ(page.EditVID->text(), QStringLiteral("0000"));
    EXPECT_EQ(page.UserSecText(), QStringLiteral("7C3A"));
}

// The access password goes to the session when its format is switched; the authorization entries
// take Del from the Remove commands of the project tree and the watch list while they are focused.
TEST_F(ServiceModeWindow, AuthorizationEntriesHandOverThePasswordAndTakeDel) {
    Action("ActionShowKSM")->trigger();
    TKSMPage& page = Page();
    page.EditPasswordType->setCurrentIndex(0);
    emit page.EditPasswordType->activated(0);
    page.EditPassword->setText(QStringLiteral("41424344"));
    page.EditPasswordType->setCurrentIndex(1);
    emit page.EditPasswordType->activated(1);
    EXPECT_EQ(page.EditPassword->text(), "ABCD");
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(Window->USBDevice()->FKSM.PWDAccess), 5),
              QByteArray("ABCD\0", 5));

    QAction* removes[] = {Window->ProjectTree->ActionProjectPopupRemove,
                          Window->Debugger->WatchWindow()->Action(QStringLiteral("ActionPopupWatchRemove"))};
    for (QWidget* entry :
         std::initializer_list<QWidget*>{page.EditMID, page.EditUserSec, page.EditVID, page.EditPassword}) {
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(entry, &in);
        for (QAction* remove : removes)
            EXPECT_TRUE(remove->shortcut().isEmpty()) << entry->objectName().toStdString();
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(entry, &out);
        for (QAction* remove : removes)
            EXPECT_EQ(remove->shortcut(), QKeySequence(Qt::Key_Delete)) << entry->objectName().toStdString();
    }
}

// The page with a session, as a user sees it under a real X server: this test runs itself again
// there and saves build/screenshots/ksm_connected.png and ksm_device_info.png.
TEST_F(ServiceModeWindow, ScreenshotOfTheConnectedPage) {
    const QString folder = QStringLiteral(ORVA_BINARY_DIR "/screenshots/");
    const QString shot = folder + "ksm_connected.png";
    const QString info = folder + "ksm_device_info.png";
    if (qEnvironmentVariableIsSet("ORVA_KSM_SCREENSHOT_CHILD")) {
        QDir().mkpath(folder);
        Window->resize(1200, 1000);
        // An RSSI of 100 and a supply of 3.10 V.
        Tool->OSInfo = QByteArray::fromHex("6745238141042408640800");
        ConnectFromThePage();
        for (int i = 0; i < 10; ++i) {
            QApplication::processEvents();
            QThread::msleep(30);
        }
        QDockWidget* dock = Window->findChild<QDockWidget*>(QStringLiteral("WinRAKT"));
        ASSERT_TRUE(dock->grab().save(shot));
        // The device information as the user scrolls down to it.
        Page().ScrollBoxKSM->ensureWidgetVisible(&Info());
        QApplication::processEvents();
        ASSERT_TRUE(Info().grab().save(info));
        return;
    }
    TXvfb x;
    if (x.Display.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    QFile::remove(shot);
    QFile::remove(info);
    const TXvfbRun child = x.RunTest("ORVA_KSM_SCREENSHOT_CHILD",
                                     QStringLiteral("ServiceModeWindow.ScreenshotOfTheConnectedPage"));
    ASSERT_TRUE(child.Finished);
    EXPECT_EQ(child.ExitCode, 0) << child.Output.toStdString();
    EXPECT_FALSE(QImage(shot).isNull());
    EXPECT_FALSE(QImage(info).isNull());
}

} // namespace

// The device information tree is one of the edit commands' views: its right click opens the log
// windows' menu, Copy takes the selected row as caption and value, and Save as writes the tree
// under "Log: Device Info".
TEST_F(ServiceModeWindow, DeviceInformationTakesTheEditCommands) {
    ConnectFromThePage();
    QTreeWidget* tree = Info().TreeDeviceInfo;
    QTreeWidgetItem* mid = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == QLatin1String("MID:"))
            mid = *it;
    ASSERT_TRUE(mid);

    // The right click: the log windows' menu, with Clear hidden and Copy waiting for a row.
    QStringList shown;
    {
        TPopupWatch watch([&](QMenu* menu) {
            for (QAction* a : menu->actions())
                if (a->isVisible() && !a->isSeparator())
                    shown << a->text() + (a->isEnabled() ? "" : " (off)");
            menu->close();
        });
        tree->clearSelection();
        QApplication::setActiveWindow(Window.get());
        emit tree->customContextMenuRequested(QPoint(5, 5));
        ASSERT_TRUE(watch.Seen());
    }
    EXPECT_EQ(QApplication::focusWidget(), tree);
    EXPECT_TRUE(shown.contains("Copy (off)")) << shown.join(", ").toStdString();
    EXPECT_TRUE(shown.contains("Save as")) << shown.join(", ").toStdString();
    EXPECT_FALSE(shown.contains("Clear")) << shown.join(", ").toStdString();

    tree->setCurrentItem(mid);
    tree->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), tree);
    QApplication::clipboard()->clear();
    QMenu* edit = Window->Actions->Menu("Edit1");
    emit edit->aboutToShow();
    ASSERT_TRUE(Action("ActionPopupCopy")->isEnabled());
    Action("ActionPopupCopy")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "MID: 81234567\r\n");

    const QString file = Data.File("info.txt");
    bool saved = false;
    QString title;
    QTimer dialogs;
    QObject::connect(&dialogs, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            saved = true;
            title = dialog->windowTitle();
            AnswerFileDialog(dialog, file);
        }
    });
    dialogs.start(20);
    Action("ActionPopupSave")->trigger();
    dialogs.stop();
    ASSERT_TRUE(saved);
    EXPECT_EQ(title, "Save log to file");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains("Log: Device Info")) << text.toStdString();
    EXPECT_TRUE(text.contains("MID: 81234567")) << text.toStdString();
}

// The service-mode channel box takes the older module's limit while the tool is attached and the
// full range again once the tool has gone.
TEST_F(ServiceModeWindow, ChannelLimitFollowsTheToolAway) {
    Action("ActionShowKSM")->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(Page().Made());
    TProject& p = *CurrentProject;
    p.RAKT.HWBand = 1;
    const TModuleInfo savedModule = ModuleInfo;
    ModuleInfo.MType = 5; // an RM-2x module
    ConnectTool();
    p.FRAKTStatus = true;
    EXPECT_EQ(Page().EditChannelKSM->maximum(), 188);
    // The module leaves the tool's mode: the device check reports it gone.
    TUSBDeviceInfo device{};
    TUSBDeviceInfo* const saved = std::exchange(InstanceDevice, &device);
    device.Used = 1;
    device.Connect = 1;
    device.ModuleStatus = 0;
    Window->Hosts->ShowDeviceStatus(true, USB_OK);
    InstanceDevice = saved;
    ModuleInfo = savedModule;
    EXPECT_FALSE(p.RAKT.Active);
    EXPECT_EQ(Page().EditChannelKSM->maximum(), 255);
}

// Once the TR configuration editor of a service-mode session closes, the main window's keyboard is
// where the user had it (the page's MID field), not on the status bar.
TEST_F(ServiceModeWindow, TheKeyboardStaysWithTheMainWindowAfterTheEditor) {
    ConnectFromThePage();
    QWidget* field = Page().EditMID->lineEdit();
    field->setFocus(Qt::OtherFocusReason);
    QWidget* before = field->window()->focusWidget();
    ASSERT_NE(before, nullptr);
    ASSERT_NE(before, static_cast<QWidget*>(Window->statusBar()));
    bool seen = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        TFormConfiguration* editor = TFormConfiguration::Instance();
        if (!editor || !editor->isVisible())
            return;
        seen = true;
        watch.stop();
        editor->ClearModified();
        editor->reject();
    });
    watch.start(10);
    CloseTheEditorOfAFailingTest();
    QTest::mouseClick(Button("ButtonActionKSMCnfg"), Qt::LeftButton);
    ASSERT_TRUE(seen);
    QApplication::processEvents();
    QWidget* after = field->window()->focusWidget();
    EXPECT_EQ(after, before) << (after ? after->metaObject()->className() : "no widget");
}
