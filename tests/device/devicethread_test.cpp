#include "devicefixture.h"

#include "common/usbdeviceinfo.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <random>
#include <thread>

namespace {

// The device thread running on the virtual clock, connected to the simulated programmer.
class DeviceThreadTest : public DeviceFixture {
protected:
    void Start() {
        Device->SetDeviceInterface(iUSB);
        Device->start();
        OpenQuietly();
    }
};

TEST_F(DeviceThreadTest, HandlersRunOnTheirThreadAndResultsComeBack) {
    QThread* uiThread = QThread::currentThread();
    QThread* ranOn = nullptr;
    Device->SetHandler(iUSB, CmdProgMode, true, [&](TmyUSBDevice& d) {
        ranOn = QThread::currentThread();
        d.SetResult(true);
        d.WriteLogOut("from the form"); // a handler on the form's thread may log directly
    });
    Start();
    Device->PostAndWait(CmdProgMode);
    EXPECT_EQ(ranOn, uiThread);
    EXPECT_TRUE(Device->Result());
    Device->PostAndWait(CmdSSpin);
    EXPECT_EQ(Device->CmdStatus(), USB_OK);
    Device->PostAndWait(CmdCheck);
    EXPECT_EQ(Host.Logs, (QStringList{"from the form", "Command: SS pin Activating",
                                      "Command: Indicate connected USB device"}));
    EXPECT_EQ(Trace(), (QStringList{"10 ->", "FB ->"}));
}

TEST_F(DeviceThreadTest, DroppedCommandNeverReportsAnEarlierResult) {
    Device->SetHandler(iUSB, CmdProgMode, false, [](TmyUSBDevice& d) {
        d.SetResult(true);
        d.SetCmdStatus(USB_OK);
    });
    Start();
    Device->PostAndWait(CmdProgMode);
    ASSERT_TRUE(Device->Result());
    // No handler on this interface: the mailbox is cleared, the results stay reset.
    Device->PostAndWait(CmdModuleInf);
    EXPECT_EQ(Device->Cmd(), CmdNo);
    EXPECT_FALSE(Device->Result());
    EXPECT_EQ(Device->CmdStatus(), NO);
    // The device closed: commands are discarded without a transfer.
    Device->Close();
    Bus.ClearTrace();
    Device->PostAndWait(CmdSSpin);
    EXPECT_TRUE(Trace().isEmpty());
    EXPECT_EQ(Device->CmdStatus(), NO);
}

TEST_F(DeviceThreadTest, CommandWithoutInterfaceIsClearedAndReported) {
    // The interface is none before the thread runs: a cycle that had already read the USB interface
    // would still run a command posted right after the switch.
    Device->SetDeviceInterface(iNone);
    Device->start();
    OpenQuietly();
    Device->PostAndWait(CmdSSpin);
    EXPECT_EQ(Device->Cmd(), CmdNo);
    ASSERT_EQ(Host.Logs.size(), 1);
    EXPECT_TRUE(Host.Logs[0].contains("No device is connected"));
    EXPECT_TRUE(Trace().isEmpty());
}

TEST_F(DeviceThreadTest, WaitEndsWhenTheThreadIsGone) {
    Start();
    Device->SetGWTool(true);
    Device->SetManual(true); // the cycle does nothing: the command stays in the mailbox
    QTimer::singleShot(20, [this] { Device->requestInterruption(); });
    Device->PostAndWait(CmdSSpin);
    EXPECT_TRUE(Device->Gone());
    EXPECT_EQ(Device->Cmd(), CmdSSpin);
    // Posting to an ended thread does not wait either.
    Device->PostAndWait(CmdCheck);
}

TEST_F(DeviceThreadTest, GatewayToolModeClearsCommandsUnlessManual) {
    std::atomic<int> polls{0};
    Device->SetGWToolPoll([&polls](TmyUSBDevice&) { ++polls; });
    Start();
    Device->SetGWTool(true);
    Device->PostAndWait(CmdSSpin);
    EXPECT_TRUE(Trace().isEmpty()); // cleared without running
    while (polls.load() == 0)
        Clock().SleepMs(10); // the gateway is polled instead
    Device->SetManual(true);
    Device->Post(CmdSSpin);
    for (int i = 0; i < 50; ++i)
        Clock().SleepMs(10);
    EXPECT_EQ(Device->Cmd(), CmdSSpin); // kept while both are set
    // The kept command runs, once, as soon as the gateway tool is gone; posting it again here
    // would race with the thread that may already be running the kept one.
    Device->SetGWTool(false);
    Device->SetManual(false);
    Device->WaitIdle();
    EXPECT_EQ(Trace(), QStringList{"10 ->"});
}

TEST_F(DeviceThreadTest, CheckRunsOnlyInCheckModeAndNeverDuringManualWork) {
    std::atomic<int> checks{0};
    Device->SetCheckRoutine(iUSB, [&checks](TmyUSBDevice& d) {
        ++checks;
        d.ReadModuleStatus();
    });
    Start();
    Device->PostAndWait(CmdSSpin);
    EXPECT_EQ(checks.load(), 0);
    Host.Check = true;
    Device->PostAndWait(CmdSSpin);
    Device->PostAndWait(CmdSSpin);
    EXPECT_GT(checks.load(), 0);
    Device->SetManual(true);
    Device->WaitCheckInactive();
    EXPECT_FALSE(Device->CheckActive());
    const int before = checks.load();
    Device->PostAndWait(CmdSSpin);
    Device->PostAndWait(CmdSSpin);
    EXPECT_EQ(checks.load(), before);
    Device->SetManual(false);
    EXPECT_EQ(Device->ModuleStatus(), 0x80);
    EXPECT_EQ(Device->sModuleStatus(), "<> Module ready - communication mode");
    // The check routine counts into this test's stack: end the thread before the counter goes.
    Device.reset();
}

TEST_F(DeviceThreadTest, CommandPostedDuringSerialIdleStartsAtOnce) {
    int64_t ranAt = -1;
    Device->SetHandler(iCOM, CmdReset, false, [&ranAt](TmyUSBDevice&) { ranAt = Clock().NowMs(); });
    Device->SetDeviceInterface(iCOM);
    Device->start();
    Device->PostAndWait(CmdSSpin); // dropped on COM; now the thread idles for 0.4 s
    const int64_t idleFrom = Clock().NowMs();
    Device->PostAndWait(CmdReset);
    // Well before the idle is over. The waiting thread moves the virtual clock on by itself, so the
    // virtual time between the post and the run grows with how long a busy machine holds this
    // thread off; a command left waiting for the idle's end runs close to 0.4 s after it began.
    EXPECT_LT(ranAt - idleFrom, 200);
}

TEST_F(DeviceThreadTest, AbortIsRegisteredOnlyWhileArmed) {
    Device->BreakUpload();
    Device->SetBreakOn(true);
    EXPECT_FALSE(Device->TakeBreak());
    Device->BreakUpload();
    EXPECT_FALSE(Device->BreakOn());
    EXPECT_TRUE(Device->TakeBreak());
    EXPECT_FALSE(Device->TakeBreak());
}

// An open waits for the thread and serves events meanwhile; a second open asked for from such an
// event (a timer of the window) must not take the first one's place: both run, each reports its
// own result, and the device ends open.
TEST_F(DeviceThreadTest, ACallMadeWhileAnotherWaitsRunsAfterItAndBothReport) {
    std::atomic<bool> release{false}, busy{false};
    // A command keeps the thread busy, so both opens are asked for before it takes either.
    Device->SetHandler(iUSB, CmdGetData, false, [&](TmyUSBDevice&) {
        busy.store(true);
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    Start();
    Device->Post(CmdGetData);
    for (int i = 0; i < 5000 && !busy.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(busy.load());
    TStatusUSB inner = NO;
    int innerCalls = 0;
    QTimer::singleShot(0, [&] {
        ++innerCalls;
        inner = Device->ReOpen();
    });
    QTimer::singleShot(100, [&] { release.store(true); });
    const TStatusUSB outer = Device->ReOpen();
    EXPECT_EQ(innerCalls, 1);
    EXPECT_EQ(outer, USB_OK);
    EXPECT_EQ(inner, USB_OK);
    EXPECT_TRUE(Device->Connect());
}

// A link that counts transfers running at the same time on the device.
class OverlapCheckLink : public TUsbLink {
public:
    OverlapCheckLink(std::unique_ptr<TUsbLink> inner, std::atomic<int>& inFlight, std::atomic<int>& overlaps)
        : FInner(std::move(inner)), FInFlight(inFlight), FOverlaps(overlaps) {}
    std::vector<TUsbLinkDevice> Enumerate() override { return FInner->Enumerate(); }
    TUsbOpenResult Open(const QString& key) override { return FInner->Open(key); }
    void Close() override { FInner->Close(); }
    bool IsOpen() const override { return FInner->IsOpen(); }
    TUsbTransfer Transfer(const QByteArray& write, int wt, int readLen, int rt) override {
        if (FInFlight.fetch_add(1) != 0)
            ++FOverlaps;
        std::this_thread::yield();
        TUsbTransfer t = FInner->Transfer(write, wt, readLen, rt);
        FInFlight.fetch_sub(1);
        return t;
    }

private:
    std::unique_ptr<TUsbLink> FInner;
    std::atomic<int>& FInFlight;
    std::atomic<int>& FOverlaps;
};

TEST_F(DeviceThreadTest, TenThousandPostsWithRandomLatencies) {
    std::atomic<int> inFlight{0}, overlaps{0};
    // The device's link counts into these: the device (whose closing still sends) goes first.
    struct TDropDevice {
        std::unique_ptr<TmyUSBDevice>& Device;
        ~TDropDevice() { Device.reset(); }
    } dropDevice{Device};
    Device.reset();
    SetUsbLinkFactory(
        [&] { return std::make_unique<OverlapCheckLink>(Bus.CreateLink(), inFlight, overlaps); });
    Device = std::make_unique<TmyUSBDevice>(&Host);
    Device->SetDevice(TThreadDevice{Programmer->Key(), 2});
    Programmer->SetLatency(0, 3, 7);
    Host.Check = true;
    Device->SetCheckRoutine(iUSB, [](TmyUSBDevice& d) {
        if (AnnouncedDataCount(d.ReadModuleStatus()) > 0)
            d.ReadAnnouncedData();
    });
    std::atomic<int> sent{0};
    auto sendFrame = [&sent](TmyUSBDevice& d) {
        const int n = 1 + sent.fetch_add(1) % 64;
        uint8_t data[64];
        for (int i = 0; i < n; ++i)
            data[i] = uint8_t(i);
        TStatusUSB status = NO;
        d.SetResult(d.SendFrame(0x01, 0xFA, uint8_t(0x80 | n), data, 200, 200, status));
    };
    Device->SetHandler(iUSB, CmdGetData, false, sendFrame);
    Device->SetHandler(iUSB, CmdSendDatSPI, true, sendFrame);
    Start();

    std::mt19937 random(11);
    int manual = 0;
    for (int i = 0; i < 10000; ++i) {
        const int pick = int(random() % 4);
        if (random() % 8 == 0)
            Programmer->Module().QueueData(QByteArray(1 + int(random() % 64), char(0x55)));
        if (random() % 16 == 0) {
            // A manual operation on the form's thread.
            Device->SetManual(true);
            Device->WaitCheckInactive();
            Device->ReadModuleStatus();
            Device->SetManual(false);
            ++manual;
        }
        const TCmd cmd = pick == 0 ? CmdSSpin : pick == 1 ? CmdCheck : pick == 2 ? CmdGetData : CmdSendDatSPI;
        Device->PostAndWait(cmd);
        ASSERT_EQ(Device->Cmd(), CmdNo);
        if (cmd == CmdSSpin || cmd == CmdCheck)
            ASSERT_EQ(Device->CmdStatus(), USB_OK) << i;
        else
            ASSERT_TRUE(Device->Result()) << i;
    }
    Device->Terminate();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_GT(manual, 0);
    EXPECT_GE(int(Programmer->Module().ReceivedFrames().size()), 5000);
    for (const SimModule::Frame& f : Programmer->Module().ReceivedFrames())
        ASSERT_TRUE(f.CrcmOk);
}

} // namespace

namespace {
TEST(DeviceThreadTables, SensitivityValues) {
    struct Case {
        int Index;
        bool Newer;
        int Value;
    };
    const std::vector<Case> cases = {{0, true, 5},   {0, false, 5},  {1, true, 20},
                                     {2, true, 30},  {2, false, 35}, {3, true, 37},
                                     {3, false, 50}, {4, true, 0},   {-1, false, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(SensitivityValue(c.Index, c.Newer), c.Value) << c.Index << " " << c.Newer;
}

TEST(DeviceThreadTables, ThreadDeviceFromInstanceRecord) {
    TUSBDeviceInfo info;
    info.Path.SetText("3-1.4");
    info.DType = 14;
    info.Ver_I = 0x0113;
    info.FastSPIMode = 1;
    const TThreadDevice d = ThreadDeviceOf(info);
    EXPECT_EQ(d.Key, "3-1.4");
    EXPECT_EQ(d.DType, 14);
    EXPECT_EQ(d.VerI, 0x0113);
    EXPECT_TRUE(d.FastSPIMode);
}
} // namespace
