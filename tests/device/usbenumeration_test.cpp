#include "devicefixture.h"

#include "common/instancetable.h"
#include "common/usbdeviceinfo.h"
#include "device/usbenumeration.h"
#include "device/usbtransfer.h"
#include "image/fwdata.h"
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

// Three programmers on the bus and an instance table of three running instances.
class USBEnumerationTest : public ::testing::Test {
protected:
    void SetUp() override {
        Bus.InstallAsFactory();
        ResetProgramUsbLink();
        for (uint32_t serial : {0x000101u, 0x000202u, 0x000303u}) {
            SimProgrammer::Identity id;
            id.DType = 14;
            id.Serial = serial;
            id.Version = serial == 0x000202u ? 0x0113 : 0x0112;
            Bus.AddProgrammer(id);
        }
        Table = std::make_unique<TInstanceTable>();
        for (int slot = 0; slot < 3; ++slot)
            Table->Slots[slot].Device.Used = 1; // running and wanting a device
        Firmware[14] = {TCfgFirm{"1.12", 0x0112, "a", "", false, true},
                        TCfgFirm{"1.20", 0x0120, "b", "", false, true}};
        Options.Firmware = &Firmware;
        Options.FirmwareFolder = FirmwareFolder.path();
        Place({"a", "b"});
        Options.InFilter = [](uint16_t) { return true; };
        Options.Announce = [this](int slot) { Announced << slot; };
    }
    void TearDown() override { ResetProgramUsbLink(); }
    // Puts firmware files into the firmware folder, as a user does with the makers' files.
    void Place(const QStringList& names) {
        for (const QString& name : names) {
            QFile f(QDir(FirmwareFolder.path()).filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }

    TVirtualClock VirtualClock;
    TScopedClock ScopedClock{VirtualClock};
    SimBus Bus;
    std::unique_ptr<TInstanceTable> Table;
    QTemporaryDir FirmwareFolder;
    TFirmwareTable Firmware;
    TUSBEnumOptions Options;
    QList<int> Announced;
};

TEST_F(USBEnumerationTest, ThreeProgrammersAreListedAndSharedOut) {
    ASSERT_TRUE(EnumUSBDevices(*Table, 0, Options));
    ASSERT_EQ(Table->DeviceCount, 3);
    const TUSBDeviceInfo& second = Table->Devices[1];
    EXPECT_EQ(second.SN.Text(), QStringLiteral("0E000202"));
    EXPECT_EQ(second.ID, 0x0E000202);
    EXPECT_EQ(second.Ver_S.Text(), QStringLiteral("1.13"));
    EXPECT_EQ(second.Ver_I, 0x0113);
    EXPECT_EQ(second.FastSPIEnabled, 1); // asked: type 14 above 1.12
    EXPECT_EQ(Table->Devices[0].FastSPIEnabled, 0);
    EXPECT_EQ(second.UpdateFW, 1);
    EXPECT_EQ(second.UpdateFW_Ver, 0x0120);
    EXPECT_EQ(second.ProductName.Text(), QStringLiteral("ORVA USB programmer"));

    bool ownGot = false;
    EXPECT_TRUE(AssignFreeUSBDevices(
        *Table, 1, [&] { ownGot = true; }, Options.Announce));
    EXPECT_TRUE(ownGot);
    EXPECT_EQ(Announced, (QList<int>{0, 1, 2}));
    QSet<int32_t> ids;
    for (int slot = 0; slot < 3; ++slot)
        ids << Table->Slots[slot].Device.ID;
    EXPECT_EQ(ids.size(), 3);
    EXPECT_EQ(Table->Slots[0].Device.ID, Table->Devices[0].ID);
    EXPECT_FALSE(AssignFreeUSBDevices(*Table, 1, nullptr, Options.Announce)); // nothing left

    // A slot waiting for its device gets it back after the list is rebuilt.
    Announced.clear();
    Table->Devices[2].Used = 0;
    EXPECT_TRUE(EnumUSBDevices(*Table, 0, Options));
    EXPECT_TRUE(Announced.contains(2));
}

TEST_F(USBEnumerationTest, FirmwareUpdateCompletesOrStopsOnADeviceChange) {
    auto fw = std::make_unique<TFWData>();
    fw->countFwFlashPacket = 4;
    fw->countFwEepromPacket = 2;
    for (int i = 0; i < 4; ++i)
        fw->fwFlashData[size_t(i)].fill(uint8_t(0x10 + i));
    for (int i = 0; i < 2; ++i)
        fw->fwEepromData[size_t(i)].fill(uint8_t(0x20 + i));
    SimProgrammer* p = Bus.Programmers()[1];

    LaunchBootloader(p->Key());
    Bus.ClearTrace();
    ASSERT_TRUE(EnumUSBDevices(*Table, 0, Options));
    const TUSBDeviceInfo dev = Table->Devices[1];
    ASSERT_EQ(dev.BootLoader, 1);
    // The bootloader is listed with its version, read with the bootloader's short time-outs, and
    // is neither marked for an update nor asked for its SPI mode.
    EXPECT_EQ(dev.Ver_S.Text(), QStringLiteral("1.13"));
    EXPECT_EQ(dev.UpdateFW, 0);
    std::vector<std::pair<int, int>> versionReads;
    for (const SimTransferRecord& r : Bus.Trace())
        if (r.Key == p->Key() && !r.Written.isEmpty() && uint8_t(r.Written[0]) == 0xF0)
            versionReads.emplace_back(r.WriteTimeoutMs, r.ReadTimeoutMs);
    EXPECT_EQ(versionReads, (std::vector<std::pair<int, int>>{{500, 500}}));
    for (const SimTransferRecord& r : Bus.Trace())
        EXPECT_FALSE(r.Key == p->Key() && !r.Written.isEmpty() && uint8_t(r.Written[0]) == 0xEE);
    int progress = 0;
    bool change = false;
    TFirmwareUpdateHooks hooks{[&] { return change; }, [&] { ++progress; }};
    ASSERT_TRUE(EraseFirmware(dev, hooks));
    ASSERT_TRUE(UploadFirmwarePart1(dev, *fw, hooks));
    ASSERT_TRUE(UploadFirmwarePart2(dev, *fw, hooks));
    const int64_t t0 = Clock().NowMs();
    ASSERT_TRUE(LaunchFirmware(dev, hooks));
    EXPECT_GE(Clock().NowMs() - t0, 3020);
    EXPECT_EQ(progress, 6);
    const auto records = p->FirmwareRecords();
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(uint8_t(records[3][0]), 0x13);
    EXPECT_EQ(uint8_t(records[5][49]), 0x21);
    EXPECT_FALSE(p->GetIdentity().BootLoader);

    // The second update: the device changes after two records.
    LaunchBootloader(p->Key());
    progress = 0;
    TFirmwareUpdateHooks stopping{[&] { return progress >= 2; }, [&] { ++progress; }};
    ASSERT_TRUE(EraseFirmware(dev, stopping));
    EXPECT_FALSE(UploadFirmwarePart1(dev, *fw, stopping));
    EXPECT_EQ(p->FirmwareRecords().size(), 2u);
    change = true;
    EXPECT_FALSE(LaunchFirmware(dev, hooks));
    // A part without records is no success; a refused record ends the part.
    fw->countFwEepromPacket = 0;
    EXPECT_FALSE(UploadFirmwarePart2(dev, *fw, {}));
    p->FailFirmwareRecord(3);
    EXPECT_FALSE(UploadFirmwarePart1(dev, *fw, {}));
}

// A firmware that the shipped list marks as not working under WinUSB (PK-U1 1.12, NG-U4 1.10) runs on
// the one link like any other: the device is listed for an update, handed to an instance that wants
// one, and given back to the instance that waits for it.
TEST_F(USBEnumerationTest, FirmwareWithoutWinUSBIsHandedOutLikeAnyOther) {
    LoadFirmwareDefinition(Firmware, QStringLiteral(ORVA_CONFIG_DIR));
    Place({"PK-U1_v120.orvafw", "NG-U4_v115.orvafw"});
    ASSERT_FALSE(Firmware.value(1).isEmpty());
    ASSERT_FALSE(Firmware[1].first().WinUSB);
    for (auto [type, version] : {std::pair<uint8_t, uint16_t>{1, 0x0112}, {6, 0x0110}}) {
        SimProgrammer::Identity id;
        id.DType = type;
        id.Serial = 0x000500u + type;
        id.Version = version;
        Bus.AddProgrammer(id);
    }
    Table->Slots[3].Device.Used = 1;
    Table->Slots[4].Device.Used = 1;
    ASSERT_TRUE(EnumUSBDevices(*Table, 0, Options));
    ASSERT_EQ(Table->DeviceCount, 5);
    const TUSBDeviceInfo& pku1 = Table->Devices[3];
    ASSERT_EQ(pku1.ID, 0x01000501);
    EXPECT_EQ(pku1.NoWinUSB, 0);
    EXPECT_EQ(pku1.UpdateFW, 1);
    EXPECT_EQ(pku1.UpdateFW_Ver, 0x0120);
    EXPECT_EQ(Table->Devices[4].NoWinUSB, 0);
    EXPECT_EQ(Table->Devices[4].UpdateFW_Ver, 0x0115);

    EXPECT_TRUE(AssignFreeUSBDevices(*Table, 0, nullptr, Options.Announce));
    EXPECT_EQ(Table->Slots[3].Device.ID, 0x01000501);
    EXPECT_EQ(Table->Slots[3].Device.NoWinUSB, 0);
    EXPECT_EQ(Table->Slots[4].Device.ID, 0x06000506);

    // Slot 3 is this instance's and waits for its PK-U1 after the list is rebuilt.
    Table->Devices[3].Used = 0;
    Announced.clear();
    bool ownGot = false;
    Options.OwnGot = [&ownGot] { ownGot = true; };
    EXPECT_TRUE(EnumUSBDevices(*Table, 3, Options));
    EXPECT_TRUE(ownGot);
    EXPECT_TRUE(Announced.contains(3));
    EXPECT_EQ(Table->Slots[3].Device.ID, 0x01000501);
    EXPECT_EQ(Table->Slots[3].Device.Used, 1);
}

// A device is offered only a firmware newer than its own whose file the user has put into the
// firmware folder: never an older listed one, never a listed one that is not there.
TEST_F(USBEnumerationTest, OnlyANewerFirmwareThatIsThereIsOffered) {
    LoadFirmwareDefinition(Firmware, QStringLiteral(ORVA_CONFIG_DIR));
    struct Case {
        const char* what;
        uint8_t type;
        uint16_t version;
        QStringList placed;
        uint8_t updateFW;
        int32_t offered;
    };
    const Case cases[] = {
        {"gateway newer than every listed one", 9, 0x0106, {"NG-U5_v100.orvafw"}, 0, 0},
        {"programmer whose newer file is missing", 1, 0x0112, {}, 0, 0},
        {"programmer whose newer file is there", 1, 0x0112, {"PK-U1_v120.orvafw"}, 1, 0x0120},
        {"only the older of two newer files is there", 5, 0x0103, {"PK-U2_v105.orvafw"}, 1, 0x0105},
        {"a file of its own version is no offer",
         6,
         0x0115,
         {"NG-U4_v110.orvafw", "NG-U4_v115.orvafw"},
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        for (const QString& name : c.placed) {
            QFile f(QDir(folder.path()).filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        Options.FirmwareFolder = folder.path();
        SimBus bus;
        bus.InstallAsFactory();
        ResetProgramUsbLink();
        SimProgrammer::Identity id;
        id.DType = c.type;
        id.Serial = 0x000900u;
        id.Version = c.version;
        bus.AddProgrammer(id);
        ASSERT_TRUE(EnumUSBDevices(*Table, 0, Options));
        ASSERT_EQ(Table->DeviceCount, 1);
        EXPECT_EQ(Table->Devices[0].UpdateFW, c.updateFW);
        EXPECT_EQ(Table->Devices[0].UpdateFW_Ver, c.offered);
        ResetProgramUsbLink();
    }
}

// A programmer the system refuses (no udev rule, the user not in plugdev) is not silently missing:
// it is named, with "access denied" and the steps that grant access, once while it stays plugged
// in, and again after it was pulled and plugged in anew.
TEST_F(USBEnumerationTest, ARefusedProgrammerIsNamedOncePerPlugIn) {
    ProgramUsbRefusals().Clear();
    SimProgrammer::Identity id;
    id.DType = 14;
    id.Serial = 0x000404u;
    id.AccessDenied = true;
    SimProgrammer& refused = Bus.AddProgrammer(id, QStringLiteral("3-1.4"));
    QStringList told;
    Options.Refused = [&told](const QString& text) { told << text; };

    ASSERT_TRUE(EnumUSBDevices(*Table, 0, Options));
    EXPECT_EQ(Table->DeviceCount, 3); // the three others are listed
    ASSERT_EQ(told.size(), 1);
    for (const char* part :
         {"USB device 1DE6:0001 at USB port 3-1.4: access denied", "packaging/udev/60-orva-programmers.rules",
          "/etc/udev/rules.d/", "udevadm control --reload-rules", "udevadm trigger", "plugdev"})
        EXPECT_TRUE(told[0].contains(QLatin1String(part))) << part;
    EXPECT_EQ(ProgramUsbRefusals().Texts(), told);

    struct Step {
        const char* what;
        bool attached;
        int newlyTold;
        int shown;
    };
    for (const Step& step : {Step{"a rescan while it stays plugged in", true, 0, 1},
                             Step{"pulled", false, 0, 0}, Step{"plugged in again", true, 1, 1}}) {
        SCOPED_TRACE(step.what);
        step.attached ? refused.Plug() : refused.Unplug();
        told.clear();
        ASSERT_TRUE(EnumUSBDevices(*Table, 0, Options));
        EXPECT_EQ(told.size(), step.newlyTold);
        EXPECT_EQ(ProgramUsbRefusals().Texts().size(), step.shown);
    }
    ProgramUsbRefusals().Clear();
}

// Programmers come and go while the device thread works with the one this instance holds. A new
// one is listed; the held one keeps its entry while it is open (it cannot be asked again), drops out
// of the list once it is pulled and closed, and goes back to the slot that waits for it when it
// returns.
TEST_F(USBEnumerationTest, HotPlugWhileTheDeviceThreadRuns) {
    Table->Slots[2].Device.Used = 0; // two instances run
    ASSERT_TRUE(EnumUSBDevices(*Table, 0, Options));
    ASSERT_TRUE(AssignFreeUSBDevices(*Table, 0, nullptr, Options.Announce));
    const TUSBDeviceInfo own = Table->Slots[0].Device;
    ASSERT_EQ(own.ID, 0x0E000101);
    TTestDeviceHost host;
    auto device = std::make_unique<TmyUSBDevice>(&host);
    device->SetDevice(ThreadDeviceOf(own));
    device->SetDeviceInterface(iUSB);
    device->start();
    ASSERT_EQ(device->ReOpen(), USB_OK);
    device->PostAndWait(CmdSSpin);
    ASSERT_EQ(device->CmdStatus(), USB_OK);

    // A fourth programmer is plugged in and a third instance starts, waiting for a device.
    SimProgrammer::Identity id;
    id.DType = 14;
    id.Serial = 0x000404;
    id.Version = 0x0120;
    Bus.AddProgrammer(id);
    EXPECT_EQ(GetUSBDeviceCount(), 4);
    Table->Slots[2].Device.Used = 1;
    Announced.clear();
    ASSERT_TRUE(EnumUSBDevices(*Table, 0, Options));
    ASSERT_EQ(Table->DeviceCount, 4);
    EXPECT_EQ(Table->Devices[0].ID, own.ID);
    EXPECT_EQ(Table->Devices[0].Used, 1); // held by this instance's thread
    EXPECT_EQ(Table->Devices[3].ID, 0x0E000404);
    EXPECT_EQ(Announced, QList<int>{1}); // the second instance got its device back
    ASSERT_TRUE(AssignFreeUSBDevices(*Table, 0, nullptr, Options.Announce));
    EXPECT_EQ(Announced, (QList<int>{1, 2}));
    EXPECT_EQ(Table->Slots[2].Device.ID, 0x0E000303);

    // The held programmer is pulled: the thread's transfers fail and it goes on.
    Bus.Programmers()[0]->Unplug();
    EXPECT_EQ(GetUSBDeviceCount(), 3);
    device->PostAndWait(CmdSSpin);
    EXPECT_NE(device->CmdStatus(), USB_OK);
    EXPECT_FALSE(device->Gone());
    // Closed for the new list, it is no longer listed; its slot keeps waiting for it.
    device->Close();
    Announced.clear();
    ASSERT_TRUE(EnumUSBDevices(*Table, 0, Options));
    ASSERT_EQ(Table->DeviceCount, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(Table->Devices[i].ID, own.ID);
    EXPECT_EQ(Table->Slots[0].Device.ID, own.ID);
    EXPECT_FALSE(Announced.contains(0));

    // Plugged back, it is this instance's again and the thread opens it.
    Bus.Programmers()[0]->Plug();
    bool ownGot = false;
    Options.OwnGot = [&ownGot] { ownGot = true; };
    ASSERT_TRUE(EnumUSBDevices(*Table, 0, Options));
    EXPECT_TRUE(ownGot);
    EXPECT_TRUE(Announced.contains(0));
    EXPECT_EQ(device->ReOpen(), USB_OK);
    device->PostAndWait(CmdSSpin);
    EXPECT_EQ(device->CmdStatus(), USB_OK);
    device.reset();
}

} // namespace
