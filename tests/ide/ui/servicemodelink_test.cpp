// The service-mode page of the main window with a service tool on the simulated programmer bus and
// a module in its reach, reached as a user reaches it.
#include "common/namedlookup.h"
#include "device/myusbdevice.h"
#include "ide/shell/ui/connectioncommands.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/mainactions.h"
#include "ide/shell/ui/mainstatusbar.h"
#include "ide/shell/ui/servicemodelink.h"
#include "ide/shell/ui/servicetoollink.h"
#include "logs/outputlogs.h"
#include "mainwindowfixture.h"
#include "network/meshkro.h"
#include "sim/simbus.h"
#include "sim/simservicetool.h"
#include "state/project.h"
#include "testpaths.h"
#include "tools/servicetool/ui/ksmpage.h"
#include "tools/servicetool/ui/raktpanel.h"
#include "xvfb.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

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

// The page with a session, as a user sees it under a real X server: this test runs itself again
// there and saves build/screenshots/ksm_connected.png.
TEST_F(ServiceModeWindow, ScreenshotOfTheConnectedPage) {
    const QString folder = QStringLiteral(ORVA_BINARY_DIR "/screenshots/");
    const QString shot = folder + "ksm_connected.png";
    if (qEnvironmentVariableIsSet("ORVA_KSM_SCREENSHOT_CHILD")) {
        QDir().mkpath(folder);
        Window->resize(1200, 900);
        Action("ActionShowKSM")->trigger();
        ConnectTool();
        Page().EditMID->lineEdit()->setText(QStringLiteral("81234567"));
        QTest::mouseClick(Button("ButtonConnect"), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([this] { return Window->USBDevice()->KSM(); }));
        for (int i = 0; i < 10; ++i) {
            QApplication::processEvents();
            QThread::msleep(30);
        }
        QDockWidget* dock = Window->findChild<QDockWidget*>(QStringLiteral("WinRAKT"));
        ASSERT_TRUE(dock->grab().save(shot));
        return;
    }
    TXvfb x;
    if (x.Display.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    QFile::remove(shot);
    const TXvfbRun child = x.RunTest("ORVA_KSM_SCREENSHOT_CHILD",
                                     QStringLiteral("ServiceModeWindow.ScreenshotOfTheConnectedPage"));
    ASSERT_TRUE(child.Finished);
    EXPECT_EQ(child.ExitCode, 0) << child.Output.toStdString();
    EXPECT_FALSE(QImage(shot).isNull());
}

} // namespace
