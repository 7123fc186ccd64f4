#include "common/instancetable.h"
#include "device/com.h"
#include "device/myusbdevice.h"
#include "device/usbtransfer.h"
#include "ide/shell/instancemessages.h"
#include "ide/shell/ui/connectioncommands.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/mainactions.h"
#include "ide/shell/ui/mainhosts.h"
#include "ide/shell/ui/mainstatusbar.h"
#include "logs/outputlogs.h"
#include "mainwindowfixture.h"
#include "platform/powerevents.h"
#include "sim/simbus.h"
#include "state/project.h"

#include <QAction>
#include <QApplication>
#include <QThread>
#include <QTimer>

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

    TTempDataDir Data;
    TMessageRecorder Messages{1};
    SimBus Bus;
    SimProgrammer* Programmer = nullptr;
    std::unique_ptr<TInstanceTable> Table;
    TUSBDeviceInfo* SavedDevice = nullptr;
    std::unique_ptr<TFormMain> Window;
};

} // namespace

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
