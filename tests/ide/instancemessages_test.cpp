#include "common/instancetable.h"
#include "common/messagebox.h"
#include "device/myusbdevice.h"
#include "device/usbenumeration.h"
#include "device/usbtransfer.h"
#include "ide/shell/instancemessages.h"
#include "platform/clock.h"
#include "platform/powerevents.h"
#include "sim/simbus.h"
#include "state/setupide.h"
#include "testsupport.h"
#include "tools/devicemanager/firmwareupdate.h"

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The main window as the instance messages change it: log lines and status refreshes in order.
class TRecordingHost : public TInstanceMessagesHost {
public:
    QStringList Log;
    QStringList Status; // "check status"
    int AutomaticSelections = 0;
    void AddLog(const QString& html) override { Log << html; }
    void UpdateDeviceStatus(bool check, TStatusUSB status) override {
        Status << QStringLiteral("%1 %2").arg(int(check)).arg(int(status));
    }
    void UpdateDeviceActions(bool, bool) override {}
    void ShowModuleInfo(bool) override {}
    void ShowAutomaticSelection() override { ++AutomaticSelections; }
    void ClearDevicePanel() override {}
    void ClearStatusPanels() override {}
    void ProcessMessages() override { QCoreApplication::processEvents(); }
    int SelectedLine = -1;
    QList<uint32_t> Unlocked;
    int OutputLogSelectedLine() const override { return SelectedLine; }
    void UnlockUSBDevice(uint32_t id) override { Unlocked << id; }
};

// One instance in slot 0 of a table it leads, two simulated programmers on the bus, the device
// thread not started (its link calls run inline). Broadcasts are recorded; codes meant for this
// instance are delivered back through the event queue, as the message bus does.
class InstanceMessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Bus.InstallAsFactory();
        ResetProgramUsbLink();
        for (uint32_t serial : {0x000101u, 0x000202u}) {
            SimProgrammer::Identity id;
            id.DType = 14;
            id.Serial = serial;
            id.Version = 0x0112;
            Bus.AddProgrammer(id);
        }
        Table = std::make_unique<TInstanceTable>();
        Table->Slots[0].Used = 1;
        Table->Slots[0].Device.Used = 1;
        Table->Slots[0].Device.Instance = 255;
        Device = std::make_unique<TmyUSBDevice>();
        Messages = std::make_unique<TInstanceMessages>(*Device, Host);
        Messages->Table = Table.get();
        Messages->Slot = 0;
        Messages->Broadcast = [this](int code, int param) {
            Sent << QStringLiteral("%1/%2").arg(code).arg(param);
            // A message a test left undelivered goes with its fixture (Mail), never into the next.
            if (Deliver)
                QTimer::singleShot(0, Mail.get(), [this, code, param] { Messages->USBChange(code, param); });
        };
    }
    void TearDown() override {
        Mail.reset();
        Messages.reset();
        Device.reset();
        ResetProgramUsbLink();
    }
    SimProgrammer* InUse() {
        for (SimProgrammer* p : Bus.Programmers())
            if (p->InUse())
                return p;
        return nullptr;
    }
    void Pump() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    std::unique_ptr<QObject> Mail = std::make_unique<QObject>();
    TVirtualClock VirtualClock;
    TScopedClock ScopedClock{VirtualClock};
    SimBus Bus;
    std::unique_ptr<TInstanceTable> Table;
    std::unique_ptr<TmyUSBDevice> Device;
    TRecordingHost Host;
    std::unique_ptr<TInstanceMessages> Messages;
    QStringList Sent;
    bool Deliver = true;
};

} // namespace

TEST_F(InstanceMessagesTest, DeviceChangeSharesOutAndTheAssignedDeviceOpens) {
    Host.SelectedLine = 7;
    Messages->DeviceChange();
    // The leader closes the others, lists the bus, gives slot 0 a device and tells everyone.
    EXPECT_EQ(Sent, (QStringList{"0/0", "1/0", "2/0"}));
    EXPECT_EQ(Messages->USBDeviceCount, 2);
    Pump();
    const TUSBDeviceInfo& own = Table->Slots[0].Device;
    ASSERT_NE(own.ID, 0);
    ASSERT_NE(InUse(), nullptr); // the in-use flag went to the programmer
    EXPECT_EQ(own.Connect, 1);
    EXPECT_EQ(own.StatusConnect, 1);
    ASSERT_EQ(Host.Log.size(), 1);
    EXPECT_TRUE(Host.Log[0].contains(QStringLiteral("Connected to USB: ")));
    EXPECT_TRUE(Host.Log[0].contains(QStringLiteral(" FW: 1.12")));
    EXPECT_EQ(Host.Status, QStringList{QStringLiteral("1 %1").arg(int(USB_OK))});
    EXPECT_TRUE(Device->GetInfo());
    EXPECT_EQ(Messages->OutputLogIndex, 7); // the Output log's line when it was announced

    // Code 1 for another slot is ignored; for this slot once more it reopens without a new line.
    Messages->USBChange(1, 3);
    Messages->USBChange(1, 0);
    EXPECT_EQ(Host.Log.size(), 1);
    EXPECT_EQ(Host.Status.size(), 2);

    // The same count again (a serial port came): only the lists are refreshed.
    Sent.clear();
    Messages->DeviceChange();
    EXPECT_EQ(Sent, QStringList{"4/0"});
    EXPECT_NE(InUse(), nullptr);
}

// A device given to this instance that then cannot be opened (gone, or held by another program) is
// never announced as connected; the next device list finds it gone and searches again quietly.
TEST_F(InstanceMessagesTest, ADeviceThatDoesNotOpenIsNotAnnounced) {
    Messages->DeviceChange();
    // The assignment is on its way: the programmers go before it arrives.
    for (SimProgrammer* q : Bus.Programmers())
        q->Unplug();
    Pump();
    const TUSBDeviceInfo& own = Table->Slots[0].Device;
    EXPECT_EQ(own.StatusConnect, 0);
    EXPECT_EQ(own.Connect, 0);
    EXPECT_TRUE(Host.Log.filter(QStringLiteral("Connected to USB")).isEmpty())
        << Host.Log.join('\n').toStdString();
    EXPECT_FALSE(Device->GetInfo());
    ASSERT_FALSE(Host.Status.isEmpty());
    EXPECT_NE(Host.Status.last(), QStringLiteral("1 %1").arg(int(USB_OK)));
    EXPECT_TRUE(Host.Log.filter(QStringLiteral("USB device disconnected")).isEmpty());
}

TEST_F(InstanceMessagesTest, UnpluggedDeviceIsAnnouncedAndTheSlotSearchesAgain) {
    Messages->DeviceChange();
    Pump();
    SimProgrammer* p = InUse();
    ASSERT_NE(p, nullptr);
    const int32_t id = Table->Slots[0].Device.ID;
    // Both programmers go: nothing is left to give out.
    for (SimProgrammer* q : Bus.Programmers())
        q->Unplug();
    Host.Log.clear();
    Host.Status.clear();
    Device->SetModuleStatus(0x81); // the module was in programming mode when it went
    Messages->DeviceChange();
    Pump();
    EXPECT_EQ(Device->ModuleStatus(), 0);
    const TUSBDeviceInfo& own = Table->Slots[0].Device;
    EXPECT_EQ(Host.Log, (QStringList{"<FONT color=\"#D20000\">USB device disconnected</FONT>",
                                     "Searching for free USB devices"}));
    EXPECT_EQ(own.ID, 0);
    EXPECT_NE(id, 0);
    EXPECT_EQ(own.Instance, 255u);
    EXPECT_EQ(own.StatusConnect, 0);
    EXPECT_EQ(Host.AutomaticSelections, 1);
    EXPECT_EQ(Host.Status.last(), QStringLiteral("0 %1").arg(int(USB_DEVICE_NOTFOUND)));

    // A device locked to the instance keeps its ID while it is away.
    Table->Slots[0].Device.ID = id;
    Table->Slots[0].Device.Lock = 1;
    Table->Slots[0].Device.StatusConnect = 1;
    Messages->USBChange(2, 0);
    EXPECT_EQ(Table->Slots[0].Device.ID, id);
    EXPECT_TRUE(Host.Unlocked.isEmpty());

    // A locked device that needs a driver change is unlocked, and the slot searches again.
    Table->Slots[0].Device.NoWinUSB = 1;
    Host.Log.clear();
    Messages->USBChange(2, 0);
    EXPECT_EQ(Host.Unlocked, QList<uint32_t>{uint32_t(id)});
    EXPECT_EQ(Table->Slots[0].Device.Lock, 0);
    EXPECT_EQ(Table->Slots[0].Device.ID, 0);
    EXPECT_TRUE(Host.Log.contains("Searching for free USB devices"));
}

// A device with a newer firmware in the list is offered it when it connects, once per connection: a
// code 1 for the same connection asks no more, the next connection asks again.
TEST_F(InstanceMessagesTest, NewerFirmwareIsOfferedOncePerConnection) {
    SetupIDE.Firmware[14] = {TCfgFirm{"1.20", 0x0120, "kit.orvafw", "", false, true}};
    QMap<int32_t, TUSBDeviceInfo> usb;
    for (SimProgrammer* p : Bus.Programmers()) {
        TUSBDeviceInfo rec;
        rec.ID = int32_t(p->DeviceID());
        rec.UpdateFWShow = 1;
        usb.insert(rec.ID, rec);
    }
    TMessageRecorder boxes(mrBoxSecond);
    QTemporaryDir folder; // the firmware's file is installed
    QFile(folder.filePath(QStringLiteral("kit.orvafw"))).open(QIODevice::WriteOnly);
    SetupIDE.PathFirmware = folder.path();
    Messages->OfferFirmwareUpdate = [&] {
        OfferFirmwareUpdate(*Messages->Own(), usb, SetupIDE.Firmware, folder.path());
    };
    Messages->DeviceChange();
    Pump();
    ASSERT_EQ(Table->Slots[0].Device.StatusConnect, 1);
    EXPECT_EQ(boxes.Messages.size(), 1u);
    Messages->USBChange(1, 0);
    EXPECT_EQ(boxes.Messages.size(), 1u);

    // The device goes and the slot searches again; at the next device change the other one connects
    // and is asked about.
    InUse()->Unplug();
    Messages->DeviceChange();
    Pump();
    ASSERT_EQ(Table->Slots[0].Device.ID, 0);
    Messages->USBDeviceCount = -1;
    Messages->DeviceChange();
    Pump();
    ASSERT_EQ(Table->Slots[0].Device.StatusConnect, 1);
    EXPECT_EQ(boxes.Messages.size(), 2u);
    SetupIDE.Firmware.clear();
    SetupIDE.PathFirmware.clear();
}

TEST_F(InstanceMessagesTest, NonLeaderClosesOnCodeZeroAndTheLeaderIgnoresIt) {
    Messages->DeviceChange();
    Pump();
    ASSERT_NE(InUse(), nullptr);
    Messages->USBChange(0, 0); // this instance leads: it keeps its device
    EXPECT_NE(InUse(), nullptr);
    Table->LeadingSlot = 1;
    Messages->USBChange(0, 2); // for another slot
    EXPECT_NE(InUse(), nullptr);
    Messages->USBChange(0, 0);
    EXPECT_EQ(InUse(), nullptr);
    EXPECT_EQ(Table->Slots[0].Device.Connect, 0);
    EXPECT_FALSE(Device->CheckBlock());
}

// The leading instance ended without leaving the table (it crashed, holding a programmer). This
// instance, in slot 1, takes the lead as soon as it is asked to list the devices again (the device
// manager's Update) or a device comes: the dead one's programmer is free again, and the device
// change shares it out.
TEST_F(InstanceMessagesTest, ADeadLeadersLeadAndDeviceArePassedOn) {
    for (const bool deviceChange : {false, true}) {
        SCOPED_TRACE(deviceChange ? "device change" : "code 3");
        Table = std::make_unique<TInstanceTable>();
        Messages->Table = Table.get();
        Messages->Slot = 1;
        Messages->USBDeviceCount = 1; // the bus changed since this instance last counted
        TInstanceSlot& dead = Table->Slots[0];
        dead.Window = 111;
        dead.Used = 1;
        dead.Device.Used = dead.Device.Connect = 1;
        dead.Device.ID = 0x0E000101;
        TInstanceSlot& mine = Table->Slots[1];
        mine.Window = 222;
        mine.Used = 1;
        mine.Device.Used = 1;
        mine.Device.Instance = 255;
        Table->InstanceCount = 2;
        Table->LeadingSlot = 0;
        Messages->ReclaimDead = [this] {
            return InstanceTableRules::Reclaim(*Table, [](uint32_t window) { return window == 222; });
        };
        Sent.clear();
        deviceChange ? Messages->DeviceChange() : Messages->USBChange(3, 0);
        Pump();
        EXPECT_TRUE(Messages->IsLeader());
        EXPECT_EQ(Table->Slots[0].Used, 0);
        ASSERT_GE(Sent.size(), 2);
        EXPECT_EQ(Sent.first(), "0/0");
        EXPECT_EQ(Sent.last(), "2/0");
        // Both programmers are listed, neither held by the dead slot.
        ASSERT_EQ(InstanceTableDeviceCount(*Table), 2);
        if (deviceChange) {
            EXPECT_NE(Table->Slots[1].Device.ID, 0); // a free one was given to this slot
        }
        Messages->CloseDevice();
    }
}

TEST_F(InstanceMessagesTest, ReleaseGivesTheDeviceBackAndTakesAFreeOne) {
    Messages->DeviceChange();
    Pump();
    const int32_t before = Table->Slots[0].Device.ID;
    ASSERT_NE(before, 0);
    Sent.clear();
    Host.Log.clear();
    Messages->ReleaseUSB();
    EXPECT_EQ(Host.Log.mid(0, 2),
              (QStringList{"USB device released", "<FONT color=\"#D20000\">USB device disconnected</FONT>"}));
    // The leader (this instance) re-enumerates on code 3 and answers with code 2; then the free
    // devices are shared out again and this slot gets one.
    EXPECT_EQ(Sent.first(), QStringLiteral("3/0"));
    EXPECT_TRUE(Sent.contains(QStringLiteral("1/0")));
    EXPECT_EQ(Sent.last(), QStringLiteral("2/0"));
    Pump();
    EXPECT_NE(Table->Slots[0].Device.ID, 0);
    EXPECT_NE(InUse(), nullptr);

    // Without an answer the release goes on after 20 seconds.
    Deliver = false;
    const int64_t t0 = Clock().NowMs();
    Messages->ReleaseUSB();
    EXPECT_GE(Clock().NowMs() - t0, 20000);
    EXPECT_EQ(Sent.last(), QStringLiteral("2/0"));

    // Locked to a device and not in the automatic selection: nothing happens.
    Table->Slots[0].Device.Lock = 1;
    Table->Slots[0].Device.Used = 0;
    Host.Log.clear();
    Messages->ReleaseUSB();
    EXPECT_TRUE(Host.Log.isEmpty());
}

TEST_F(InstanceMessagesTest, SuspendClosesTheDeviceAndResumeListsAgain) {
    TPowerEvents power;
    QObject::connect(&power, &TPowerEvents::Suspending, [this](bool h) { Messages->Suspend(h); });
    QObject::connect(&power, &TPowerEvents::Resumed, [this] { Messages->Resume(); });
    Messages->DeviceChange();
    Pump();
    ASSERT_NE(InUse(), nullptr);
    Host.Log.clear();
    Sent.clear();

    power.Raise(true);
    EXPECT_EQ(Host.Log, QStringList{"<FONT color=\"#D20000\">System Suspending</Font>"});
    EXPECT_EQ(InUse(), nullptr);

    const int64_t t0 = Clock().NowMs();
    power.Raise(false);
    EXPECT_GE(Clock().NowMs() - t0, 3000);
    EXPECT_EQ(Host.Log.last(), QStringLiteral("<FONT color=\"#D20000\">System Restoring</Font>"));
    EXPECT_EQ(Sent.last(), QStringLiteral("2/0"));
    Pump();
    // The device was listed again and given back to the slot that waited for it.
    EXPECT_NE(InUse(), nullptr);
}

TEST_F(InstanceMessagesTest, DeviceChangeDuringAFirmwareUpdateIsOnlyMarked) {
    Table->FirmwareUpdateRunning = 1;
    Messages->DeviceChange();
    EXPECT_TRUE(Messages->DeviceChangePending);
    EXPECT_TRUE(Sent.isEmpty());
}
