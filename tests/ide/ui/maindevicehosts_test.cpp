// The main window as the host of its device thread's check, on the simulated programmer bus.
#include "device/autoreply.h"
#include "device/ksmsession.h"
#include "device/moduleidentify.h"
#include "device/myusbdevice.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/logpanes.h"
#include "ide/shell/ui/mainhosts.h"
#include "ide/shell/ui/mainstatusbar.h"
#include "ide/shell/ui/mainterminal.h"
#include "ide/shell/ui/connectioncommands.h"
#include "ide/terminal/terminalsession.h"
#include "logs/outputlogs.h"
#include "mainwindowfixture.h"
#include "network/midscanlist.h"
#include "sim/simbus.h"
#include "state/project.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <memory>

namespace {

class MainWindowOnTheBus : public ::testing::Test {
protected:
    void SetUp() override {
        WriteTestSettings(Data);
        QFile::copy(TestDataPath("project/roundtrip.orvaprj"), Data.File("demo.orvaprj"));
        Bus.InstallAsFactory();
        Programmer = &Bus.AddProgrammer();
        Programmer->Module().SetIdentification(QByteArray::fromHex("81023a5c4224b808"));
        Window = std::make_unique<TFormMain>(QStringList{});
        Window->show();
        QApplication::processEvents();
    }
    void TearDown() override { Window.reset(); }

    bool WaitFor(const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    TTempDataDir Data;
    TMessageRecorder Messages{1};
    SimBus Bus;
    SimProgrammer* Programmer = nullptr;
    std::unique_ptr<TFormMain> Window;
};

} // namespace

// A module that becomes ready in programming mode is identified by the thread's check; the window
// shows it in the status panels and adds its line to the Upload log.
TEST_F(MainWindowOnTheBus, ReadyModuleIsShownInThePanelsAndTheUploadLog) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj"))); // Check Mode on
    TmyUSBDevice* device = Window->USBDevice();
    const SimProgrammer::Identity id = Programmer->GetIdentity();
    device->SetDevice(TThreadDevice{Programmer->Key(), id.DType, id.Version, false});
    ASSERT_EQ(device->ReOpen(), USB_OK);
    const int uploadLines = OutputLogs().LogUpload.rowCount();
    Programmer->Module().SetMode(SimModule::Mode::Programming);

    ASSERT_TRUE(WaitFor([&] { return Window->Status->Text(8).startsWith(QStringLiteral("MID: ")); }));
    EXPECT_FALSE(ModuleInfo.ID.isEmpty());
    EXPECT_EQ(Window->Status->Text(8), QStringLiteral("MID: ") + ModuleInfo.ID);
    EXPECT_TRUE(Window->Status->Text(9).startsWith(QStringLiteral("OS ")));
    EXPECT_TRUE(WaitFor([&] { return !device->GetInfo(); })); // read once
    ASSERT_EQ(OutputLogs().LogUpload.rowCount(), uploadLines + 1);
    EXPECT_TRUE(OutputLogs().LogUpload.Lines().last().contains(ModuleInfo.ID));
}

// Data the module announces in Terminal mode are answered by the auto-reply; the reply goes to the
// module and becomes the terminal's last sent text, which Get Data sends next.
TEST_F(MainWindowOnTheBus, AutoReplyBecomesTheLastSentText) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    Window->Connection->SetTerminalMode(mTerminal); // Check Mode on
    TmyUSBDevice* device = Window->USBDevice();
    const SimProgrammer::Identity id = Programmer->GetIdentity();
    device->SetDevice(TThreadDevice{Programmer->Key(), id.DType, id.Version, false});
    ASSERT_EQ(device->ReOpen(), USB_OK);
    SimModule& module = Programmer->Module();
    module.SetMode(SimModule::Mode::Communication);
    TTerminalControl& control = TMainTerminal::Of(Window.get())->Session->Control;
    Window->TerminalFields.ComboBoxTermSend.Text = QStringLiteral("pong");
    Window->TerminalFields.FSendText = QStringLiteral("earlier");
    control.CheckBoxTermReplyClick(true);
    control.ComboBoxTermTxMChange(1, 0);  // the data field's text
    control.CheckBoxMRxTxClick(1, true); // answers any data
    const auto unpublish = qScopeGuard([] { PublishAutoReplyRules({}); });
    module.ClearReceivedFrames();
    module.QueueData(QByteArray("ping"));

    const auto replied = [&] {
        for (const auto& frame : module.ReceivedFrames())
            if (frame.Data == QByteArray("pong"))
                return true;
        return false;
    };
    ASSERT_TRUE(WaitFor(replied));
    EXPECT_EQ(Window->TerminalFields.FSendText, QStringLiteral("pong"));
}

// Every module the service mode's MID scan hears becomes a log record and a row of the window's MID
// list, counted once more each time it is heard again.
TEST_F(MainWindowOnTheBus, HeardModulesFillTheMIDList) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    CurrentProject->RAKT.KSM.LogData.clear();
    const uint8_t a[12] = {0, 0, 0, 0, 0xB2, 0xA1, 0x00, 0x81, 0x42, 0x24, 0xB8, 0x08};
    const uint8_t b[12] = {0, 0, 0, 0, 0x34, 0x12, 0x00, 0x81, 0x42, 0x24, 0xB8, 0x08};
    for (const uint8_t* heard : {a, b, a})
        AddKSMLogRow(heard, *Window->Hosts);
    TMIDScanList& list = *Window->MIDScanTree;
    ASSERT_EQ(list.Count(), 2);
    EXPECT_TRUE(list.Row(0).MID.endsWith(QStringLiteral("8100A1B2")));
    EXPECT_TRUE(list.Row(0).Count.endsWith(QStringLiteral(">2")));
    EXPECT_TRUE(list.Row(1).MID.endsWith(QStringLiteral("81001234")));
    EXPECT_TRUE(list.Row(1).Count.endsWith(QStringLiteral(">1")));
}
