#include "common/instancetable.h"
#include "common/messagebox.h"
#include "device/com.h"
#include "device/moduleidentify.h"
#include "device/myusbdevice.h"
#include "device/spiframe.h"
#include "device/udp.h"
#include "device/usbtransfer.h"
#include "fileevents.h"
#include "ide/programming/ui/programmingpage.h"
#include "ide/programming/ui/programmingui.h"
#include "ide/shell/instancemessages.h"
#include "ide/shell/ui/connectioncommands.h"
#include "ide/shell/ui/devicemanagerlink.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/mainactions.h"
#include "ide/shell/ui/mainhosts.h"
#include "ide/shell/ui/mainstatusbar.h"
#include "ide/shell/ui/mainterminal.h"
#include "ide/shell/ui/projecttreepane.h"
#include "ide/shell/ui/servicetoollink.h"
#include "ide/terminal/ui/terminalpane.h"
#include "logs/outputlogs.h"
#include "mainwindowfixture.h"
#include "network/meshkro.h"
#include "network/ui/networkmanager.h"
#include "platform/instancebus.h"
#include "platform/powerevents.h"
#include "sim/simbus.h"
#include "sim/simkroresponder.h"
#include "sim/simudpgateway.h"
#include "state/project.h"
#include "state/setupide.h"
#include "tools/devicemanager/deviceconnection.h"
#include "tools/devicemanager/ui/formdevice.h"
#include "tools/servicetool/ui/rfprogrammergroup.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The main window on a simulated programmer bus, with an instance table of its own in which it
// leads slot 0; its instance messages come back to it through the event queue.
class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteTestSettings(Data);
        QFile::copy(TestDataPath("project/roundtrip.orvaprj"), Data.File("demo.orvaprj"));
        Bus.InstallAsFactory();
        ResetProgramUsbLink();
        SimProgrammer::Identity id;
        id.DType = 14;
        id.Serial = 0x000777;
        id.Version = 0x0112;
        id.FastSPIMode = FastProgrammer;
        Programmer = &Bus.AddProgrammer(id);
        Table = std::make_unique<TInstanceTable>();
        Table->Slots[0].Used = 1;
        Table->Slots[0].Device.Used = 1;
        Table->Slots[0].Device.Instance = 255;
        Window = std::make_unique<TFormMain>(QStringList{});
        Window->show();
        QApplication::processEvents();
        TInstanceMessages& m = Window->Connection->Messages();
        m.Table = Table.get();
        m.Slot = 0;
        m.Broadcast = [&m](int code, int param) {
            QTimer::singleShot(0, [&m, code, param] { m.USBChange(code, param); });
        };
        // The status bar reads this instance's record.
        SavedDevice = InstanceDevice;
        InstanceDevice = &Table->Slots[0].Device;
    }
    void TearDown() override {
        Window.reset();
        InstanceDevice = SavedDevice;
        ResetProgramUsbLink();
    }
    QAction* Action(const char* name) const { return Window->Actions->Action(QString::fromLatin1(name)); }
    void Pump(int rounds = 20) {
        for (int i = 0; i < rounds; ++i)
            QApplication::processEvents();
    }
    bool OutputHas(const QString& text) const {
        for (const QString& line : OutputLogs().LogOut.Lines())
            if (line.contains(text))
                return true;
        return false;
    }

    bool FastProgrammer = false;
    TTempDataDir Data;
    TMessageRecorder Messages{1};
    SimBus Bus;
    SimProgrammer* Programmer = nullptr;
    std::unique_ptr<TInstanceTable> Table;
    TUSBDeviceInfo* SavedDevice = nullptr;
    std::unique_ptr<TFormMain> Window;
};

// The same programmer running the fast SPI speed of the newer modules.
class FastSPIConnectionTest : public ConnectionTest {
protected:
    FastSPIConnectionTest() { FastProgrammer = true; }
};

} // namespace

// Panel 0 of a device that no instance took (no alias): no name, no hint and no LED.
TEST_F(ConnectionTest, DeviceOfNoInstanceClearsPanelZeroWithItsLED) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    TMainStatusBar& bar = *Window->Status;
    bar.SetText(0, QStringLiteral("NG-U5"));
    bar.SetHintTitle(0, QStringLiteral("<B>[0E000777]"));
    bar.SetImage(0, 2);
    InstanceDevice->ID = 0x0E000777;
    InstanceDevice->Instance = 255;
    Window->Hosts->ShowDeviceStatus(false, USB_DEVICE_NOTFOUND);
    EXPECT_EQ(bar.Text(0), "");
    EXPECT_EQ(bar.HintTitle(0), "");
    EXPECT_EQ(bar.Image(0), -1);
    EXPECT_EQ(bar.Text(6), "<> USB device not connected");
    EXPECT_TRUE(bar.PanelDark(6));
}

// Opening a project tells of the USB device this instance waits for: a search for a free one when
// none is chosen yet (also on the first start, before any automatic selection), the device not
// connected on the status bar; a locked or chosen device is not searched for.
TEST_F(ConnectionTest, OpeningAProjectTellsOfTheUSBDeviceItWaitsFor) {
    const struct {
        const char* Name;
        uint8_t Lock;
        int32_t ID;
        uint32_t Instance;
        bool Searching;
    } cases[] = {{"first start", 0, 0, 0, true},
                 {"automatic selection", 0, 0, 255, true},
                 {"locked device away", 1, 0x0E000777, 0, false},
                 {"chosen device away", 0, 0x0E000777, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!CurrentProject->FName.isEmpty()) {
            ASSERT_TRUE(CurrentProject->CloseProject(false, cbNoYes));
        }
        InstanceDevice->Used = 1;
        InstanceDevice->Connect = 0;
        InstanceDevice->Lock = c.Lock;
        InstanceDevice->ID = c.ID;
        InstanceDevice->Instance = c.Instance;
        Window->Status->SetText(6, QStringLiteral("stale"));
        OutputLogs().LogOut.Clear();
        ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
        EXPECT_EQ(OutputHas(QStringLiteral("Searching for free USB devices")), c.Searching);
        EXPECT_EQ(Window->Status->Text(6), "<> USB device not connected");
    }
}

// An opening switches Check Mode on only when it is not on yet (the terminal's mode may have done it
// already): after the opening is announced, the search for a free device is announced once, also
// over a project in Check Mode; closing the project switches Check Mode off.
TEST_F(ConnectionTest, OpeningAProjectAnnouncesTheSearchOnce) {
    const struct {
        const char* Name;
        bool CloseFirst;
    } cases[] = {{"over a project in Check Mode", false}, {"after closing", true}};
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.CloseFirst) {
            ASSERT_TRUE(CurrentProject->CloseProject(false, cbNoYes));
            EXPECT_FALSE(Action("ActionCheckMode")->isChecked());
            EXPECT_EQ(Window->Status->Image(10), 10);
        }
        InstanceDevice->Used = 1;
        InstanceDevice->Connect = 0;
        InstanceDevice->Lock = 0;
        InstanceDevice->ID = 0;
        InstanceDevice->Instance = 255;
        OutputLogs().LogOut.Clear();
        ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
        const QStringList lines = OutputLogs().LogOut.Lines();
        const qsizetype opened = lines.indexOf(QRegularExpression(QStringLiteral(".*Project opened: .*")));
        ASSERT_GE(opened, 0);
        EXPECT_EQ(lines.mid(opened).filter(QStringLiteral("Searching for free USB devices")).size(), 1)
            << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(CurrentProject->FCheckMode);
        EXPECT_TRUE(Action("ActionCheckMode")->isChecked());
        EXPECT_EQ(Window->Status->Image(10), 11);
    }
}

// The LED timer tells of a service tool that went away; a file dialog still open for it closes, since
// the file could reach no tool.
TEST_F(ConnectionTest, ToolGoneOnTheLEDTickClosesAnOpenFileDialog) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    TProject& p = *CurrentProject;
    p.FRAKTStatus = false;
    p.FViewInfoDisConnectRAKT = true;
    InstanceDevice->ModuleStatus = 0;
    QFileDialog dialog(Window.get());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.show();
    ASSERT_TRUE(dialog.isVisible());
    Window->Connection->LEDTick();
    EXPECT_TRUE(OutputHas(QStringLiteral("RAKT disconnected")));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(p.FViewInfoDisConnectRAKT);
    EXPECT_TRUE(p.FViewInfoConnectRAKT);
}

// A programmer that appears is opened, announced and shown; its commands become available and run
// through the device thread; a suspend closes it.
TEST_F(ConnectionTest, ProgrammerConnectsAndItsCommandsRun) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    Window->Connection->Messages().DeviceChange();
    Pump();
    ASSERT_TRUE(Programmer->InUse());
    EXPECT_TRUE(OutputHas(QStringLiteral("Connected to USB: ")));
    TMainStatusBar& bar = *Window->Status;
    EXPECT_FALSE(bar.Text(0).isEmpty());
    EXPECT_TRUE(bar.HintTitle(0).contains(QStringLiteral("[0E000777]")));
    EXPECT_TRUE(Window->FDeviceReady);
    ASSERT_TRUE(Action("ActionCheck")->isEnabled());

    Bus.ClearTrace();
    Action("ActionCheck")->trigger();
    bool indicated = false;
    for (const QString& line : Bus.TraceLines(Programmer->Key()))
        indicated = indicated || line.startsWith(QStringLiteral("FB"));
    EXPECT_TRUE(indicated);
    EXPECT_TRUE(OutputHas(QStringLiteral("Command: Indicate connected USB device")));
    EXPECT_FALSE(Window->USBDevice()->Manual());
    EXPECT_TRUE(Action("ActionCheck")->isEnabled());

    // The LED blinks in the colour of the state in Check Mode.
    Window->Hosts->LEDState = 2;
    CurrentProject->FCheckMode = true;
    Window->Connection->LEDTick();
    const int first = bar.Image(0);
    Window->Connection->LEDTick();
    EXPECT_NE(first, bar.Image(0));
    EXPECT_TRUE(first == 1 || bar.Image(0) == 1);

    // Check Mode by the user: the action, the project and the device thread agree.
    CurrentProject->Terminal.Mode = mTerminal;
    Action("ActionCheckMode")->trigger();
    EXPECT_FALSE(Action("ActionCheckMode")->isChecked());
    EXPECT_FALSE(CurrentProject->FCheckMode);
    EXPECT_FALSE(Window->USBDevice()->Host().CheckMode());
    EXPECT_TRUE(OutputHas(QStringLiteral("Check Mode disable by user")));
    // In SPI-test mode the terminal goes back to terminal mode, and entering it turns Check Mode on.
    CurrentProject->Terminal.Mode = mSPItest;
    Action("ActionCheckMode")->trigger();
    EXPECT_EQ(CurrentProject->Terminal.Mode, mTerminal);
    EXPECT_TRUE(Action("ActionCheckMode")->isChecked());
    EXPECT_TRUE(CurrentProject->FCheckMode);

    Window->Connection->Power().Raise(true);
    EXPECT_TRUE(OutputHas(QStringLiteral("System Suspending")));
    EXPECT_FALSE(Programmer->InUse());
}

// The serial link reports through the window: its status text lands in panel 6, dark for an error.
TEST_F(ConnectionTest, SerialLinkStatusReachesTheStatusBar) {
    Window->USBDevice()->SetDeviceInterface(iCOM);
    TCOM& com = Window->Connection->COM();
    com.SetStatus(COM_NOTACCESSIBLE);
    Window->Connection->TransportStatus(iCOM, com.StatusToStr(), true);
    EXPECT_EQ(Window->Status->Text(6), com.StatusToStr());
    EXPECT_TRUE(Window->Status->PanelDark(6));
    EXPECT_EQ(Window->Hosts->LEDFlashCount.load(), 2);
    EXPECT_EQ(Window->Hosts->LEDState, 1);
}

// At the first start's window size every status panel shows its whole text, side by side with the
// others and inside the bar: without a project, with one open and no device, with the programmer's
// module identified and the states it reports, and while an operation runs with its progress and
// Cancel.
TEST_F(ConnectionTest, StatusPanelsShowTheirWholeTextsInEveryState) {
    ASSERT_EQ(Window->size(), QSize(1060, 700));
    auto* cancel = Window->statusBar()->findChild<QToolButton*>("ButtonCancelOperation");
    ASSERT_NE(cancel, nullptr);
    const auto waitFor = [this](int panel, const QString& text) {
        for (int i = 0; i < 300 && !Window->Status->Text(panel).contains(text); ++i) {
            Pump(1);
            QThread::msleep(20);
        }
        return Window->Status->Text(panel).contains(text);
    };
    const auto expectWhole = [&](const char* state) {
        SCOPED_TRACE(state);
        Pump(3);
        for (int i = 0; i < TMainStatusBar::PanelCount; ++i) {
            const QLabel* panel = Window->Status->Panel(i);
            if (!panel->isHidden() && !panel->text().isEmpty()) {
                EXPECT_LE(panel->minimumSizeHint().width(), panel->width())
                    << "panel " << i << " \"" << panel->text().toStdString() << "\"";
            }
        }
        const QWidget* last = Window->Status->Panel(TMainStatusBar::PanelCount - 2);
        const QPoint lastRight = last->mapTo(Window->statusBar(), QPoint(last->width(), 0));
        EXPECT_LE(lastRight.x(),
                  cancel->isVisible() ? cancel->geometry().left() : Window->statusBar()->width());
    };
    expectWhole("no project");
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj"))); // Check Mode on
    EXPECT_TRUE(waitFor(6, QStringLiteral("not connected")));
    expectWhole("project, no device");

    Window->Connection->Messages().DeviceChange();
    Pump();
    ASSERT_TRUE(Programmer->InUse());
    Programmer->Module().SetIdentification(QByteArray::fromHex("81023a5c4224b808"));
    Programmer->Module().SetMode(SimModule::Mode::Programming);
    ASSERT_TRUE(waitFor(8, QStringLiteral("MID: ")));
    expectWhole("module identified");
    // Beside the module's panels, the device's status texts the module's states give.
    for (const uint8_t status : {0x80, 0x81, 0x82, 0x40}) {
        Window->Status->SetText(6, ModuleStatusText(status, {}));
        expectWhole(qPrintable(Window->Status->Text(6)));
    }
    cancel->show();
    // An operation's question while the status text still reads.
    Window->Status->SetText(6, ModuleStatusText(0x80, {}));
    expectWhole("operation starting");
    Window->Status->ProgressStart(100);
    expectWhole("operation running");
    Window->Status->ProgressDone();
    cancel->hide();
}

// A programmer pulled out while an operation's progress bar holds panel 6 (its error box up, the
// device change run meanwhile): once the bar goes, the panel says the device is gone, not nothing,
// also where the operation ends by clearing the panel.
TEST_F(ConnectionTest, ADeviceGoneWhileTheProgressBarShowsIsToldWhenTheBarGoes) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    Window->Connection->Messages().DeviceChange();
    Pump();
    ASSERT_TRUE(Programmer->InUse());
    TMainStatusBar& bar = *Window->Status;
    bar.ProgressStart(100);
    Programmer->Unplug();
    Window->Connection->Messages().DeviceChange();
    for (int i = 0; i < 100 && Action("ActionUpload")->isEnabled(); ++i) {
        Pump(1);
        QThread::msleep(20);
    }
    Pump();
    ASSERT_FALSE(Action("ActionUpload")->isEnabled());
    EXPECT_TRUE(bar.Text(6).isEmpty()) << bar.Text(6).toStdString();
    Window->Programming->ProgressText(QString());
    EXPECT_EQ(bar.Text(6), QStringLiteral("<> USB device not connected"));
    // An operation's own text after a bar that saw no device change still shows.
    bar.ProgressStart(100);
    Window->Programming->ProgressText(QStringLiteral("<> Done"));
    EXPECT_EQ(bar.Text(6), QStringLiteral("<> Done"));
}

// In Check Mode the device checks tell the module's state in panel 6: the text the window shows and
// clears is the one the checks compare with, so a state that the window cleared is told again.
TEST_F(ConnectionTest, CheckModeShowsTheModulesStateAndShowsItAgainAfterAClear) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj"))); // Check Mode on
    Window->Connection->Messages().DeviceChange();
    Pump();
    ASSERT_TRUE(Programmer->InUse());
    const QString ready = ModuleStatusText(0x80, {});
    const auto waitForText = [this](const QString& text) {
        for (int i = 0; i < 500 && Window->Status->Text(6) != text; ++i) {
            Pump(1);
            QThread::msleep(20);
        }
        return Window->Status->Text(6);
    };
    EXPECT_EQ(waitForText(ready), ready);
    EXPECT_FALSE(Window->Status->PanelDark(6));
    EXPECT_EQ(Window->USBDevice()->sModuleStatus(), ready);

    // A moment without the device clears the text; the next good checks bring it back.
    Window->Connection->UpdateDeviceStatus(false, USB_DEVICE_NOTFOUND);
    EXPECT_NE(Window->Status->Text(6), ready);
    EXPECT_TRUE(Window->USBDevice()->sModuleStatus().isEmpty());
    EXPECT_EQ(waitForText(ready), ready);

    // A state of its own shows at once, programming mode with its text.
    Programmer->Module().SetMode(SimModule::Mode::Programming);
    const QString programming = ModuleStatusText(0x81, {});
    EXPECT_EQ(waitForText(programming), programming);
}

// A module that enters programming mode by itself while the automatic upload is on is uploaded
// once, through the upload command.
TEST_F(ConnectionTest, ModuleInProgrammingModeStartsTheAutomaticUpload) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    Window->Connection->Messages().DeviceChange();
    Pump();
    ASSERT_TRUE(Programmer->InUse());
    CurrentProject->FAutoUpload = true;
    Window->Connection->SetCheckMode(true);
    Programmer->Module().SetMode(SimModule::Mode::Programming);
    Window->Connection->LEDTick(); // the device thread learns of the automatic upload
    const auto uploadRan = [this] {
        for (const TMessageRequest& m : Messages.Messages)
            if (m.Text.startsWith(QStringLiteral("Output HEX file ")))
                return true;
        return false;
    };
    for (int i = 0; i < 200 && !uploadRan(); ++i) {
        Pump(1);
        QThread::msleep(20);
    }
    // The demo project's HEX file is missing: the upload says so and switches the automatic upload
    // off, so it does not start again.
    EXPECT_TRUE(uploadRan());
    EXPECT_FALSE(CurrentProject->FAutoUpload);
}

// A coordinator of the older series behind a programmer in the fast SPI mode: the network manager's
// check offers the legacy speed. No stops the operation and leaves the programmer as it is; Yes
// switches it; a coordinator of the newer series is never asked about.
TEST_F(FastSPIConnectionTest, NetworkRequestsOfferTheLegacySPISpeedToAnOlderCoordinator) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    Window->Connection->Messages().DeviceChange();
    Pump();
    ASSERT_TRUE(Programmer->InUse());
    ASSERT_TRUE(Programmer->FastSPI());
    InstanceDevice->FastSPIMode = 1;
    TNetworkHost& host = *Window->Network;
    const bool savedRM4x = MeshKRO.CoordinatorRM4x;

    const size_t shown = Messages.Messages.size();
    MeshKRO.CoordinatorRM4x = true;
    EXPECT_TRUE(host.CheckFastSPIModeKRO());
    EXPECT_EQ(Messages.Messages.size(), shown);

    MeshKRO.CoordinatorRM4x = false;
    Messages.Answer = mrBoxSecond; // No
    EXPECT_FALSE(host.CheckFastSPIModeKRO());
    ASSERT_EQ(Messages.Messages.size(), shown + 1);
    EXPECT_TRUE(Messages.Messages.back().Text.startsWith("Incompatibility detected: RM-2xM module"));
    EXPECT_TRUE(Programmer->FastSPI());
    EXPECT_EQ(InstanceDevice->FastSPIMode, 1);

    Messages.Answer = mrBoxFirst; // Yes
    EXPECT_TRUE(host.CheckFastSPIModeKRO());
    EXPECT_FALSE(Programmer->FastSPI());
    EXPECT_EQ(InstanceDevice->FastSPIMode, 0);
    MeshKRO.CoordinatorRM4x = savedRM4x;
}

// Programming found an older module behind the fast programmer after it had entered programming
// mode; the user keeps the fast speed, so the module's programming mode is forgotten by the device
// thread as well: the next command enters it again.
TEST_F(FastSPIConnectionTest, KeepingTheFastSPISpeedForgetsProgrammingModeEverywhere) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    Window->Connection->Messages().DeviceChange();
    Pump();
    ASSERT_TRUE(Programmer->InUse());
    InstanceDevice->FastSPIMode = 1;
    const uint8_t savedType = ModuleInfo.MType;
    ModuleInfo.MType = 2;
    TmyUSBDevice& device = *Window->USBDevice();
    device.SetModuleStatus(0x81);
    Messages.Answer = mrBoxSecond; // No
    EXPECT_FALSE(Window->Connection->CheckFastSPIMode());
    EXPECT_NE(device.ModuleStatus(), 0x81);
    EXPECT_NE(InstanceDevice->ModuleStatus, 0x81);
    ModuleInfo.MType = savedType;
    Pump();
}

// Closing the window closes the project as for an open that follows (the window keeps its project
// state) and lets the device go with the device thread's end, before the settings are saved and the
// instance table is left, not only when the window is destroyed.
TEST_F(ConnectionTest, ClosingTheWindowLetsTheDeviceGoWithTheDeviceThread) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    Window->Connection->Messages().DeviceChange();
    Pump();
    ASSERT_TRUE(Programmer->InUse());
    EXPECT_TRUE(Window->close());
    EXPECT_FALSE(Programmer->InUse());
    EXPECT_TRUE(CurrentProject->FName.isEmpty());
    EXPECT_TRUE(Action("ActionProjectSaveAs")->isEnabled());
}

// An RF programmer that went away is dropped: the command, the tree's item and the page's box are
// unchecked, and the project no longer works through it.
TEST_F(ConnectionTest, AnRFProgrammerThatWentAwayIsUncheckedEverywhere) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    TProject& p = *CurrentProject;
    p.RFProgrammer.Active = true;
    p.FRFProgramingStatus = true;
    Window->ProjectTree->ReloadFromProject();
    TTreeNode* item =
        Window->ProjectTree->Model.Top(TProjectTree::ModuleNode)->Child(TProjectTree::RFProgItem);
    ASSERT_TRUE(item->Checked);
    Window->Programming->Page()->CheckDeviceRFProg->setChecked(true);
    QAction* rfProg = Window->Actions->Action(QStringLiteral("ActionRFProg"));
    rfProg->setChecked(true);
    ASSERT_TRUE(rfProg->isChecked());
    TRFProgrammerGroup* panel = Window->ServiceTool->BoxRFProgrammer;
    ASSERT_NE(panel, nullptr);
    panel->hide();
    InstanceDevice->ModuleStatus = 0;
    Window->Connection->CheckRAKTConnection();
    EXPECT_FALSE(p.RFProgrammer.Active);
    EXPECT_FALSE(p.FRFProgramingStatus);
    EXPECT_FALSE(
        Window->ProjectTree->Model.Top(TProjectTree::ModuleNode)->Child(TProjectTree::RFProgItem)->Checked);
    EXPECT_FALSE(Window->Programming->Page()->CheckDeviceRFProg->isChecked());
    EXPECT_FALSE(rfProg->isChecked());
    // The RF programmer's panel is offered again.
    EXPECT_FALSE(panel->isHidden());
}

// A double click on the module panels while an operation holds the device does nothing, not even a
// status refresh: RF programming that an upload runs on stays as it is.
TEST_F(ConnectionTest, ModulePanelDoubleClickWaitsForARunningOperation) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    TProject& p = *CurrentProject;
    p.RFProgrammer.Active = true;
    p.FRFProgramingStatus = true;
    InstanceDevice->Connect = 1;
    InstanceDevice->ModuleStatus = 0;
    const qsizetype shown = Messages.Messages.size();
    Window->USBDevice()->SetManual(true);
    QLabel* target = Window->Status->Panel(8);
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QMouseEvent event(QEvent::MouseButtonDblClick, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
    Pump();
    Window->USBDevice()->SetManual(false);
    EXPECT_TRUE(p.RFProgrammer.Active);
    EXPECT_TRUE(p.FRFProgramingStatus);
    EXPECT_EQ(Messages.Messages.size(), shown);
    EXPECT_FALSE(OutputHas(QStringLiteral("Command: Get TR Module Info")));
}

// The status bar as the user handles it with the programmer connected: a click on panel 1 locks the
// instance to its programmer and another unlocks it; a double click on panel 0 opens the device's
// information and one on panel 2 the device manager.
TEST_F(ConnectionTest, StatusBarClicksLockAndOpenTheDeviceWindows) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    Window->Connection->Messages().DeviceChange();
    Pump();
    ASSERT_TRUE(Programmer->InUse());
    // The device manager's side reads this instance's slot of the fixture's table.
    Window->DeviceManager->Connection().Table = Table.get();
    Window->DeviceManager->Connection().Slot = 0;
    TMainStatusBar& bar = *Window->Status;
    const auto mouse = [&](int panel, QEvent::Type type) {
        QLabel* target = bar.Panel(panel);
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &event);
        Pump();
    };
    mouse(1, QEvent::MouseButtonRelease);
    EXPECT_EQ(bar.HintTitle(1), "Locked to specific USB device");
    EXPECT_TRUE(InstanceDevice->Lock);
    mouse(1, QEvent::MouseButtonRelease);
    EXPECT_EQ(bar.HintTitle(1), "Automatic selection of USB device");
    EXPECT_FALSE(InstanceDevice->Lock);

    for (const auto& [panel, window] : {std::pair{0, "information"}, std::pair{2, "device manager"}}) {
        SCOPED_TRACE(window);
        QString opened;
        QTimer::singleShot(0, [&] {
            if (auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                opened = form->metaObject()->className();
                form->reject();
            }
        });
        mouse(panel, QEvent::MouseButtonDblClick);
        EXPECT_EQ(opened, "TFormDevice");
    }
}

// A right click on a quick-access panel that holds this instance's own programmer flashes it over
// the device thread's link, quietly, and leaves the thread's checks running afterwards.
TEST_F(ConnectionTest, QuickPanelRightClickIndicatesTheOwnProgrammer) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    Window->Connection->Messages().DeviceChange();
    Pump();
    ASSERT_TRUE(Programmer->InUse());
    // The device manager's record of the programmer this instance holds, in the first slot.
    const int32_t id = 0x0E000777;
    const bool known = SetupIDE.DevicesInfo.contains(id);
    const TUSBDeviceInfo record = SetupIDE.DevicesInfo.value(id);
    TUSBDeviceInfo& info = SetupIDE.DevicesInfo[id];
    info.ID = id;
    info.Connect = 1;
    info.Used = 1;
    const TQuickDeviceSlot saved = SetupIDE.QuickDevice[0];
    SetupIDE.QuickDevice[0] = {iUSB, 0, id};
    Bus.ClearTrace();
    OutputLogs().LogOut.Clear();
    QLabel* panel = Window->Status->Panel(3);
    const QPoint at(panel->width() / 2, panel->height() / 2);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, panel->mapToGlobal(at));
    QApplication::sendEvent(panel, &request);
    Pump();
    SetupIDE.QuickDevice[0] = saved;
    if (known)
        SetupIDE.DevicesInfo[id] = record;
    else
        SetupIDE.DevicesInfo.remove(id);
    bool indicated = false;
    for (const QString& line : Bus.TraceLines(Programmer->Key()))
        indicated = indicated || line.startsWith(QStringLiteral("FB"));
    EXPECT_TRUE(indicated);
    EXPECT_FALSE(OutputHas(QStringLiteral("Command: Indicate connected USB device")));
    EXPECT_FALSE(Window->USBDevice()->Manual());
}

// A gateway connect reaches the mesh commands through the window: the network manager's own
// commands and its control page follow the connection (none of the names is unknown to the window).
TEST_F(ConnectionTest, AGatewayConnectEnablesTheNetworkManagersCommands) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    SimKROResponder mesh;
    SimUDPGateway gateway(mesh);
    TUDP& udp = Window->Connection->UDP();
    const int loopback = int(TUDP::GetLocalIP().indexOf(QStringLiteral("127.0.0.1")));
    ASSERT_GE(loopback, 0);
    ASSERT_TRUE(udp.Add(QStringLiteral("127.0.0.1"), QStringLiteral("lo"), loopback, gateway.Port(), 0, 0, false,
                        false, false, QString()));
    const int32_t key = udp.UDPInfo().lastKey();
    TNetworkManager& network = *Window->Network;
    for (const char* name : {"ActionNetworkUpdate", "ActionGetFRCParams", "ActionDiscovery"})
        network.SetActionEnabled(QString::fromLatin1(name), false);
    network.SetActionEnabled(QStringLiteral("ComboBoxMask"), false);
    // With remote bonding in the project the prebond controls come on with the mesh commands.
    CurrentProject->ORVNETMap.RemoteBond = true;

    Window->DeviceManager->Connection().ConnectUDP(key);
    Pump();
    ASSERT_TRUE(udp.Connected());
    EXPECT_TRUE(network.CommandEnabled(QStringLiteral("ActionNetworkUpdate")));
    EXPECT_TRUE(network.CommandEnabled(QStringLiteral("ActionGetFRCParams")));
    // The node popup's Bond Node comes on with the gateway.
    EXPECT_TRUE(Window->DeviceManager->ActionEnabled(QStringLiteral("ActionPopupBondNode")));
    EXPECT_TRUE(network.CommandEnabled(QStringLiteral("ComboBoxMask")));
    // The gateway reaches the modules: the node menus open and a later refresh of the commands keeps
    // the network update on.
    ASSERT_TRUE(network.OnModuleAccess);
    EXPECT_TRUE(network.OnModuleAccess());
    network.UpdateNetworkActions(true);
    EXPECT_TRUE(network.CommandEnabled(QStringLiteral("ActionNetworkUpdate")));
    Window->DeviceManager->Connection().DisconnectUDP();
    udp.Close();
    EXPECT_FALSE(network.OnModuleAccess());
    network.UpdateNetworkActions(true);
    EXPECT_FALSE(network.CommandEnabled(QStringLiteral("ActionNetworkUpdate")));
}

// A project kept in Terminal mode sends from the terminal as soon as it is loaded: the byte limit of
// the mode comes with the load.
TEST_F(ConnectionTest, TheTerminalOfALoadedProjectSendsTypedText) {
    QByteArray project = ReadFileBytes(Data.File("demo.orvaprj"));
    ASSERT_TRUE(project.contains("\nMode=3\r"));
    project.replace("\nMode=3\r", "\nMode=1\r");
    {
        QFile f(Data.File("demo.orvaprj"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(project);
    }
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    Window->Connection->Messages().DeviceChange();
    Pump();
    ASSERT_TRUE(Programmer->InUse());
    ASSERT_EQ(CurrentProject->Terminal.Mode, mTerminal);
    TTerminalPane* pane = TMainTerminal::Of(Window.get())->Pane();
    ASSERT_NE(pane, nullptr);
    QTest::keyClicks(pane->ComboBoxTermSend->lineEdit(), "abc");
    ASSERT_TRUE(pane->ButtonTermSend->isEnabled());
    Bus.ClearTrace();
    QTest::mouseClick(pane->ButtonTermSend, Qt::LeftButton);
    Pump();
    for (const TMessageRequest& m : Messages.Messages)
        EXPECT_FALSE(m.Text.startsWith("Number of bytes to send is max.")) << m.Text.toStdString();
    bool sent = false;
    for (const QString& line : Bus.TraceLines(Programmer->Key()))
        sent = sent || line.contains(QStringLiteral("61 62 63"));
    EXPECT_TRUE(sent);
}

// A device this instance is locked to that needs a driver change is let go in the window too: the
// settings forget the lock, panel 1 shows the automatic selection and "Release USB Device" works.
TEST_F(ConnectionTest, ADriverChangeUnlocksTheDeviceInTheWindow) {
    Window->Connection->Messages().DeviceChange();
    Pump();
    ASSERT_TRUE(Programmer->InUse());
    TUSBDeviceInfo& own = Table->Slots[0].Device;
    const int32_t id = own.ID;
    ASSERT_NE(id, 0);
    // Locked as the device manager's lock leaves it.
    own.Lock = 1;
    SetupIDE.DevicesInfo[id].ID = id;
    SetupIDE.DevicesInfo[id].Lock = 1;
    Window->Status->SetImage(1, 8);
    Window->Status->SetHintTitle(1, QStringLiteral("Locked to specific USB device"));
    Action("ActionReleaseUSB")->setEnabled(false);

    own.NoWinUSB = 1;
    Window->Connection->Messages().USBChange(2, 0);
    Pump();
    EXPECT_EQ(SetupIDE.DevicesInfo.value(id).Lock, 0);
    EXPECT_EQ(Window->Status->Image(1), 7);
    EXPECT_EQ(Window->Status->HintTitle(1), QStringLiteral("Automatic selection of USB device"));
    EXPECT_TRUE(Action("ActionReleaseUSB")->isEnabled());
    SetupIDE.DevicesInfo.remove(id);
}

// Closing lets the device go first, then saves the settings, and only then tells the next instance
// (code 3) to take over the USB devices. The device's claim file, the settings file and this
// process's own instance bus (holding the other slot) show the order.
TEST_F(ConnectionTest, ClosingLetsTheDeviceGoBeforeTheSettingsAndTheHandOver) {
    const QString claims = Data.File("claims");
    ASSERT_TRUE(QDir().mkpath(claims));
    Bus.ShareClaimsThrough(claims);
    Window->Connection->Messages().DeviceChange();
    Pump();
    ASSERT_TRUE(Programmer->InUse());

    struct TRegistered {
        TInstanceTable* Table = InstanceTable;
        bool Registered = InstanceRegistered;
        uint8_t Slot = InstanceSlot;
        ~TRegistered() {
            InstanceBus().Stop();
            InstanceTable = Table;
            InstanceRegistered = Registered;
            InstanceSlot = Slot;
        }
    } restore;
    InstanceTable = Table.get();
    InstanceRegistered = true;
    InstanceSlot = 0;
    Table->LeadingSlot = 0;
    Table->Slots[1].Used = 1;
    Table->Slots[1].Window = InstanceWindowId();
    ASSERT_TRUE(InstanceBus().Listen(InstanceWindowId()));

    TFileEvents events;
    ASSERT_TRUE(events.Watch(claims, IN_CLOSE_WRITE));
    ASSERT_TRUE(events.Watch(Data.File("ORVA IDE4"), IN_CLOSE_WRITE | IN_MOVED_TO));
    QStringList order;
    const auto note = [&] {
        for (const QString& e : events.Take()) {
            const QString step = e.endsWith(".claim CLOSE_WRITE")         ? QStringLiteral("device released")
                                 : e.startsWith("ORVA_IDE.idecnfg ") ? QStringLiteral("settings saved")
                                                                      : QString();
            if (!step.isEmpty() && (order.isEmpty() || order.last() != step))
                order << step;
        }
    };
    const QMetaObject::Connection told =
        QObject::connect(&InstanceBus(), &TInstanceBus::USBChangeReceived, [&](int code, int) {
            note();
            order << QStringLiteral("code %1").arg(code);
        });
    EXPECT_TRUE(Window->close());
    Pump();
    note();
    QObject::disconnect(told);
    EXPECT_EQ(order, (QStringList{"device released", "settings saved", "code 3"}));
}

// Outside Check Mode the LED timer clears a stale status text in terminal mode, but not while the
// device manager is open: its connection texts stay readable there.
TEST_F(ConnectionTest, TheLEDLeavesTheStatusTextWhileTheDeviceManagerIsOpen) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    Window->Connection->Messages().DeviceChange();
    Pump();
    ASSERT_TRUE(Window->FDeviceReady);
    CurrentProject->FCheckMode = false;
    CurrentProject->Terminal.Mode = mTerminal;
    TMainStatusBar& bar = *Window->Status;
    const auto showText = [&bar] {
        bar.SetPanelDark(6, false);
        bar.SetText(6, QStringLiteral("<> Ready"));
    };
    showText();
    QString whileOpen;
    bool opened = false;
    QTimer::singleShot(0, [&] {
        opened = FormDevice != nullptr;
        for (int i = 0; i < 3; ++i)
            Window->Connection->LEDTick();
        whileOpen = bar.Text(6);
        if (FormDevice)
            FormDevice->reject();
    });
    Action("ActionDeviceManager")->trigger();
    ASSERT_TRUE(opened);
    EXPECT_EQ(whileOpen, "<> Ready");
    showText();
    for (int i = 0; i < 3; ++i)
        Window->Connection->LEDTick();
    EXPECT_EQ(bar.Text(6), "");
}

// Opening the device manager tells in the status panel whether the USB device in use is there: an
// attached programmer clears what the panel held, a detached one is named as not connected.
TEST_F(ConnectionTest, TheDeviceManagerTellsWhetherTheDeviceInUseIsThere) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    Window->Connection->Messages().DeviceChange();
    Pump();
    ASSERT_TRUE(Window->FDeviceReady);
    // The device manager's side reads this instance's slot of the fixture's table.
    Window->DeviceManager->Connection().Table = Table.get();
    TMainStatusBar& bar = *Window->Status;
    for (const bool attached : {true, false}) {
        SCOPED_TRACE(attached);
        InstanceDevice->Connect = attached;
        bar.SetPanelDark(6, attached);
        bar.SetText(6, QStringLiteral("<> before"));
        QString shown;
        bool dark = attached;
        QTimer::singleShot(0, [&] {
            shown = bar.Text(6);
            dark = bar.PanelDark(6);
            if (FormDevice)
                FormDevice->reject();
        });
        Action("ActionDeviceManager")->trigger();
        EXPECT_EQ(shown, attached ? QString() : QStringLiteral("<> USB device not connected"));
        EXPECT_EQ(dark, !attached);
    }
}

// The panels' hints are HTML with the names of accounts and devices escaped once: a hint without a
// tag of its own shows those names as written, not their escapes.
TEST_F(ConnectionTest, PanelHintsShowOutsideNamesAsWritten) {
    TMainStatusBar& bar = *Window->Status;
    for (const auto& [hint, shown] : {std::pair{"Smith &amp; Co - [a&lt;b]", "Smith & Co - [a<b]"},
                                      std::pair{"PK-U2A <B>[0E000777]", "PK-U2A [0E000777]"},
                                      std::pair{"SIM cloud - [orva]", "SIM cloud - [orva]"}}) {
        Window->DeviceManager->SetPanelHint(2, QString::fromUtf8(hint));
        // As the tooltip shows it: HTML when Qt takes it for HTML, else the text itself.
        const QString title = bar.HintTitle(2);
        QTextDocument document;
        if (Qt::mightBeRichText(title))
            document.setHtml(title);
        else
            document.setPlainText(title);
        EXPECT_EQ(document.toPlainText(), QString::fromUtf8(shown)) << title.toStdString();
    }
    Window->DeviceManager->SetPanelHint(2, QString());
    EXPECT_EQ(bar.HintTitle(2), "");
}

// The device commands of the menus read as the device manager's windows are called.
TEST_F(ConnectionTest, DeviceWindowCommandsCarryTheirCaptions) {
    EXPECT_EQ(Action("ActionDeviceManager")->text(), "ORVA Device Manager");
    EXPECT_EQ(Action("ActionDeviceInfo")->text(), "Show USB Device Info");
    EXPECT_EQ(Action("ActionModuleInfo")->text(), "Show TR Module Info");
}
