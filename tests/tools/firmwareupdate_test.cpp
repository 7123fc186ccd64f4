#include "../device/devicefixture.h"
#include "devicemanagerfixture.h"

#include "common/instancetable.h"
#include "common/messagebox.h"
#include "common/usbdeviceinfo.h"
#include "device/gatewaycommands.h"
#include "device/usbenumeration.h"
#include "device/usbtransfer.h"
#include "image/fwdata.h"
#include "testsupport.h"
#include "tools/devicemanager/firmwareupdate.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

// The page and the program around an update, as the update changes them.
class TRecordingUpdateHost : public TFirmwareUpdateHost {
public:
    QStringList Steps; // "step:image" for every change of a row
    QStringList Log;
    QString Result;
    int Progress = 0;
    int Maximum = 0;
    int Enumerations = 0;
    bool AbortEnabled = false;
    bool ChangePending = false;
    int Recounts = 0;
    QStringList Calls;
    std::function<void()> OnEnumerate = [] {};
    std::function<void()> OnPump = [] {};
    std::function<void()> OnProgress = [] {};
    QStringList StepAtEnumeration;

    void SetUpdateStep(int step, int image, bool) override {
        Steps << QStringLiteral("%1:%2").arg(step).arg(image);
    }
    void SetAbortButton(bool, bool enabled) override { AbortEnabled = enabled; }
    void SetProgressEndless(bool) override {}
    void SetProgressMaximum(int maximum) override { Maximum = maximum; }
    void StepProgress() override {
        ++Progress;
        OnProgress();
    }
    void SetResultText(const QString& text) override { Result = text; }
    void SetBusyCursor(bool) override {}
    void ProcessMessages() override { OnPump(); }
    void AddLog(const QString& html) override { Log << html; }
    std::function<void()> OnBoot = [] {};
    std::function<void()> OnClose = [] {};
    void SendBootThroughDevice() override {
        Calls << QStringLiteral("boot");
        OnBoot();
    }
    void CloseDevice() override {
        Calls << QStringLiteral("close");
        OnClose();
    }
    void Enumerate() override {
        ++Enumerations;
        StepAtEnumeration << (Steps.isEmpty() ? QString() : Steps.last());
        OnEnumerate();
    }
    void ForceDeviceRecount() override { ++Recounts; }
    bool DeviceChangePending() const override { return ChangePending; }
    void ClearDeviceChangePending() override { ChangePending = false; }
    void EnableWindow() override { Calls << QStringLiteral("enable"); }
    void Reconnect(int32_t id) override { Calls << QStringLiteral("reconnect %1").arg(id, 0, 16); }
    void Rescan() override { Calls << QStringLiteral("rescan"); }
    void Finished() override { Calls << QStringLiteral("finished"); }
};

constexpr uint32_t kKitID = 0x0E000101;

// One programmer that takes 1.5 s to come back after each restart, the instance table of this single
// instance, the device table and a firmware of four plus two records.
class FirmwareUpdateWorld {
public:
    FirmwareUpdateWorld() {
        Bus.InstallAsFactory();
        ResetProgramUsbLink();
        Kit = &AddRestartingKit(Bus);
        Table = std::make_unique<TInstanceTable>();
        Table->InstanceCount = 1;
        Options.InFilter = [](uint16_t) { return true; };
        Options.Announce = [](int) {};
        Host.OnEnumerate = [this] { EnumUSBDevices(*Table, 0, Options); };
        Host.OnEnumerate();
        TUSBDeviceInfo rec = Table->Devices[0];
        rec.Connect = 1;
        USB.insert(int32_t(kKitID), rec);
        Fw = std::make_unique<TFWData>();
        Fw->countFwFlashPacket = 4;
        Fw->countFwEepromPacket = 2;
        for (int i = 0; i < 4; ++i)
            Fw->fwFlashData[size_t(i)].fill(uint8_t(0x10 + i));
        for (int i = 0; i < 2; ++i)
            Fw->fwEepromData[size_t(i)].fill(uint8_t(0x20 + i));
        Target.Key = int32_t(kKitID);
        Target.Device = QStringLiteral("PK-USB-14");
        Target.ID = QStringLiteral("0E000101");
        Target.CurrentVersion = QStringLiteral("1.12");
        Target.NewVersion = QStringLiteral("1.20");
    }
    ~FirmwareUpdateWorld() { ResetProgramUsbLink(); }

    void Reset() {
        Host = TRecordingUpdateHost();
        Host.OnEnumerate = [this] { EnumUSBDevices(*Table, 0, Options); };
    }

    bool RunUpdate() {
        TFirmwareUpdate update(*Table, 0, USB, Host);
        Update = &update;
        const bool ok = update.Run(Target, *Fw);
        Reason = update.Reason();
        Update = nullptr;
        return ok;
    }

    TVirtualClock VirtualClock;
    TScopedClock ScopedClock{VirtualClock};
    SimBus Bus;
    SimProgrammer* Kit = nullptr;
    std::unique_ptr<TInstanceTable> Table;
    TUSBEnumOptions Options;
    QMap<int32_t, TUSBDeviceInfo> USB;
    std::unique_ptr<TFWData> Fw;
    TFirmwareUpdateTarget Target;
    TRecordingUpdateHost Host;
    TFirmwareUpdate* Update = nullptr;
    TUpdateReason Reason = TUpdateReason::None;
    TMessageRecorder Boxes;
};

class FirmwareUpdateTest : public ::testing::Test, public FirmwareUpdateWorld {};

const QString Failed =
    QStringLiteral("<FONT color=\"#D20000\">Update FW <B>PK-USB-14 ID:0E000101</B> failed</FONT>");

TEST_F(FirmwareUpdateTest, CompleteUpdateFindsTheDeviceAfterBothRestarts) {
    USB[int32_t(kKitID)].UpdateFWShow = 0;
    Host.OnProgress = [this] { EXPECT_FALSE(Host.AbortEnabled); }; // Abort is off while uploading
    const int64_t t0 = Clock().NowMs();
    ASSERT_TRUE(RunUpdate());
    EXPECT_EQ(Reason, TUpdateReason::None);
    EXPECT_EQ(Host.Steps, (QStringList{"1:0", "2:0", "3:0", "4:0", "1:151", "1:68", "2:151", "2:68", "3:151",
                                       "3:68", "4:151", "4:68"}));
    EXPECT_EQ(Host.Log,
              (QStringList{"Update FW <B>PK-USB-14 ID:0E000101</B>, Current version: 1.12, New version: 1.20",
                           "Update FW <B>PK-USB-14 ID:0E000101</B>, Bootloader version: 1.12",
                           "Update FW <B>PK-USB-14 ID:0E000101</B> completed , Current version: 1.20"}));
    EXPECT_EQ(Host.Result, QStringLiteral("Update process completed.\rCurrent version: 1.20"));
    EXPECT_EQ(Host.Maximum, 6);
    EXPECT_EQ(Host.Progress, 6);
    // Not used here: launched directly, then the lists are rebuilt instead of a reconnect.
    EXPECT_EQ(Host.Calls, (QStringList{"enable", "rescan", "finished"}));
    EXPECT_EQ(Kit->FirmwareRecords().size(), 6u);
    EXPECT_FALSE(Kit->GetIdentity().BootLoader);
    EXPECT_EQ(Table->FirmwareUpdateRunning, 0);
    EXPECT_TRUE(USB[int32_t(kKitID)].UpdateFWShow); // the next connection offers again
    EXPECT_TRUE(Boxes.Messages.empty());
    // The restart into the bootloader kept the device away for 1.5 s, so that search needed a second
    // attempt; the launch waits 3 s itself, so the device is back for the first attempt of the last
    // search. Each attempt is followed by its 3 s wait.
    EXPECT_EQ(Host.StepAtEnumeration.count(QStringLiteral("1:151")), 2);
    EXPECT_EQ(Host.StepAtEnumeration.count(QStringLiteral("4:151")), 1);
    EXPECT_GE(Clock().NowMs() - t0, 4 * TFirmwareUpdate::SearchWaitMs);
    EXPECT_EQ(Host.Recounts, 2);
}

// The device this instance works through is restarted by its own device thread, closed, and its slot
// emptied; after the update it is connected again.
TEST_F(FirmwareUpdateTest, DeviceInUseIsRestartedThroughTheThreadAndReconnected) {
    TUSBDeviceInfo& own = Table->Slots[0].Device;
    own = Table->Devices[0];
    own.Used = own.Connect = own.StatusConnect = 1;
    USB[int32_t(kKitID)].Used = 1;
    TTestDeviceHost threadHost;
    auto device = std::make_unique<TmyUSBDevice>(&threadHost);
    device->SetDevice(ThreadDeviceOf(own));
    device->SetDeviceInterface(iUSB);
    ASSERT_EQ(device->ReOpen(), USB_OK);
    Host.OnBoot = [&] { CommandSetBoot(*device); };
    Host.OnClose = [&] { device->Close(); };
    ASSERT_TRUE(RunUpdate());
    EXPECT_EQ(Host.Calls, (QStringList{"boot", "close", "enable", "reconnect e000101", "finished"}));
    EXPECT_EQ(Host.Log[1], QStringLiteral("<FONT color=\"#D20000\">USB device disconnected</FONT>"));
    EXPECT_EQ(own.ID, 0);
    EXPECT_EQ(own.Used, 0);
    EXPECT_EQ(own.Instance, 255u);
    EXPECT_EQ(Kit->FirmwareRecords().size(), 6u);
}

// A device already in its bootloader: nothing is sent to restart it, its current version is "?",
// and the first attempt finds it (followed by one wait).
TEST_F(FirmwareUpdateTest, DeviceAlreadyInItsBootloaderIsFoundAtOnce) {
    LaunchBootloader(Kit->Key());
    VirtualClock.AdvanceMs(2000);
    Host.OnEnumerate();
    USB[int32_t(kKitID)] = Table->Devices[0];
    ASSERT_TRUE(USB[int32_t(kKitID)].BootLoader);
    Target.CurrentVersion = QStringLiteral("?");
    Bus.ClearTrace();
    ASSERT_TRUE(RunUpdate());
    EXPECT_TRUE(Host.Log[0].endsWith(QStringLiteral("Current version: ?, New version: 1.20")));
    EXPECT_EQ(Host.StepAtEnumeration.count(QStringLiteral("1:151")), 1);
    for (const SimTransferRecord& t : Bus.Trace())
        EXPECT_NE(uint8_t(t.Written[0]), 0xFA); // no restart was asked for
}

struct TFailureCase {
    const char* Name;
    SimProgrammer::BootFault Fault;
    int FailRecord;
    TUpdateReason Reason;
    const char* Box; // empty: none
    const char* LastStep;
};

class FirmwareUpdateFailure : public ::testing::TestWithParam<TFailureCase>, public FirmwareUpdateWorld {};

TEST_P(FirmwareUpdateFailure, EndsWithItsMessageAndMarks) {
    const TFailureCase& c = GetParam();
    Kit->SetBootFault(c.Fault);
    Kit->FailFirmwareRecord(c.FailRecord);
    EXPECT_FALSE(RunUpdate());
    EXPECT_EQ(Reason, c.Reason);
    EXPECT_EQ(Host.Steps.last(), QString::fromLatin1(c.LastStep));
    EXPECT_EQ(Host.Result, QStringLiteral("Update process failed!"));
    EXPECT_EQ(Host.Log.last(), Failed);
    if (*c.Box) {
        ASSERT_EQ(Boxes.Messages.size(), 1u);
        EXPECT_EQ(Boxes.Messages[0].Text, QString::fromLatin1(c.Box));
        EXPECT_EQ(Boxes.Messages[0].TitleMsg, mtError);
        EXPECT_EQ(Boxes.Messages[0].NWidth, 380);
    } else {
        EXPECT_TRUE(Boxes.Messages.empty());
    }
    EXPECT_EQ(Host.Calls, (QStringList{"enable", "rescan", "finished"}));
    EXPECT_EQ(Table->FirmwareUpdateRunning, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, FirmwareUpdateFailure,
    ::testing::Values(
        TFailureCase{
            "DriverHoldsTheDevice", SimProgrammer::BootFault::IgnoresBootEntry, -1,
            TUpdateReason::BootmodeError,
            "Bootloader launching failed, probably due to the USB device driver installation running.\r\n"
            "Retry the FW update once more.",
            "1:47"},
        TFailureCase{
            "GoneAfterTheRestart", SimProgrammer::BootFault::VanishesOnRestart, -1,
            TUpdateReason::BootNotFound,
            "Selected USB device not found.\rTry to disconnect and then reconnect the device, and repeat the "
            "update again.",
            "1:47"},
        TFailureCase{"RecordRefused", SimProgrammer::BootFault::None, 2, TUpdateReason::UpdateError, "",
                     "3:47"},
        TFailureCase{"StaysInTheBootloader", SimProgrammer::BootFault::StaysInBootloader, -1,
                     TUpdateReason::AppmodeError, "New firmware launching failed.", "4:47"}),
    [](const ::testing::TestParamInfo<TFailureCase>& info) { return std::string(info.param.Name); });

// After the new firmware starts the device is not seen again, and a device change during the upload
// stops it: the change is what erase and upload watch for.
TEST_F(FirmwareUpdateTest, AppDeviceMissingAndDeviceChangeDuringUpload) {
    Host.OnEnumerate = [this] {
        if (Host.Steps.contains(QStringLiteral("4:151")))
            Kit->Unplug();
        EnumUSBDevices(*Table, 0, Options);
    };
    EXPECT_FALSE(RunUpdate());
    EXPECT_EQ(Reason, TUpdateReason::AppNotFound);
    ASSERT_EQ(Boxes.Messages.size(), 1u);
    EXPECT_EQ(
        Boxes.Messages[0].Text,
        QStringLiteral("Updated USB device not found.\rTry to disconnect and then reconnect the device."));
    EXPECT_EQ(Host.Enumerations, 2 + TFirmwareUpdate::SearchAttempts);

    Kit->Plug();
    Reset();
    Host.ChangePending = true; // seen during the bootloader search: cleared before erasing
    Host.OnProgress = [this] { Host.ChangePending = Host.Progress == 2; };
    EXPECT_FALSE(RunUpdate());
    EXPECT_EQ(Reason, TUpdateReason::UpdateError);
    EXPECT_EQ(Host.Steps.last(), QStringLiteral("3:47"));
    EXPECT_EQ(Host.Progress, 2);
}

// Abort is taken during either search; the device stays where the update stopped.
TEST_F(FirmwareUpdateTest, AbortDuringEitherSearch) {
    // Aborted in the first search the device waits in its bootloader, where the next update starts;
    // aborted in the second it runs the new firmware already.
    for (const auto& [running, bootLoader] : {std::pair{"1:151", true}, std::pair{"4:151", false}}) {
        SCOPED_TRACE(running);
        Reset();
        const char* step = running;
        Host.OnPump = [this, step] {
            if (Host.Steps.last() == QLatin1String(step) && Update)
                Update->Abort();
        };
        EXPECT_FALSE(RunUpdate());
        EXPECT_EQ(Reason, TUpdateReason::Abort);
        EXPECT_EQ(Host.Steps.last(),
                  QString(QLatin1String(running)).replace(QStringLiteral("151"), QStringLiteral("48")));
        EXPECT_EQ(Host.Result, QStringLiteral("Update process aborted!"));
        EXPECT_EQ(
            Host.Log.last(),
            QStringLiteral("<FONT color=\"#D20000\">Update FW <B>PK-USB-14 ID:0E000101</B> aborted</FONT>"));
        EXPECT_TRUE(Boxes.Messages.empty());
        EXPECT_EQ(Table->FirmwareUpdateRunning, 0);
        VirtualClock.AdvanceMs(5000);
        Host.OnEnumerate();
        EXPECT_EQ(bool(Table->Devices[0].BootLoader), bootLoader);
        USB[int32_t(kKitID)] = Table->Devices[0];
    }
}

TEST(FirmwareOffer, OncePerConnectionAndDoNotAskAgain) {
    QTemporaryDir folder;
    QFile(folder.filePath(QStringLiteral("kit120.orvafw"))).open(QIODevice::WriteOnly);
    TFirmwareTable firmware;
    firmware[14] = {TCfgFirm{"1.20", 0x0120, "kit120.orvafw", "", false, true}};
    QMap<int32_t, TUSBDeviceInfo> usb;
    TUSBDeviceInfo rec;
    rec.ID = int32_t(kKitID);
    rec.UpdateFWShow = 1;
    usb.insert(rec.ID, rec);
    TUSBDeviceInfo own;
    own.ID = rec.ID;
    own.DType = 14;
    own.Ver_I = 0x0112;
    struct TCase {
        int Answer;
        TFirmwareOffer Result;
        bool AskedAgain;
    };
    for (const TCase& c : {TCase{mrBoxFirst, TFirmwareOffer::Accepted, true},
                           TCase{mrBoxSecond, TFirmwareOffer::Declined, true},
                           TCase{mrBoxTickedYes, TFirmwareOffer::Accepted, false},
                           TCase{mrBoxTickedNo, TFirmwareOffer::Declined, false}}) {
        SCOPED_TRACE(c.Answer);
        usb[rec.ID].UpdateFWShow = 1;
        own.UpdateFWShow = 0;
        TMessageRecorder boxes(c.Answer);
        EXPECT_EQ(OfferFirmwareUpdate(own, usb, firmware, folder.path()), c.Result);
        ASSERT_EQ(boxes.Messages.size(), 1u);
        EXPECT_EQ(boxes.Messages[0].Text,
                  QStringLiteral("New firmware available.\rUpgrade connected USB device?"));
        EXPECT_EQ(boxes.Messages[0].InfoType, 7); // carries the "Do not ask me again" tick
        EXPECT_TRUE(own.UpdateFWShow);            // this connection is not asked again
        EXPECT_EQ(bool(usb[rec.ID].UpdateFWShow), c.AskedAgain);
        // The next connection asks only when the record still says so.
        own.UpdateFWShow = 0;
        EXPECT_EQ(OfferFirmwareUpdate(own, usb, firmware, folder.path()) != TFirmwareOffer::NotAsked,
                  c.AskedAgain);
    }
    TMessageRecorder none;
    // Only a newer firmware whose file is installed is offered: no file, or no newer version, no question.
    const struct {
        const char* What;
        TFirmwareTable Firmware;
        int VerI;
    } silent[] = {
        {"file not installed", {{14, {TCfgFirm{"1.30", 0x0130, "kit130.orvafw", "", false, true}}}}, 0x0112},
        {"installed, not newer", firmware, 0x0120},
        {"a listed path leading out",
         {{14, {TCfgFirm{"1.30", 0x0130, "../kit120.orvafw", "", false, true}}}},
         0x0112},
        {"no list for the type", {}, 0x0112},
    };
    for (const auto& c : silent) {
        SCOPED_TRACE(c.What);
        usb[rec.ID].UpdateFWShow = 1;
        own.UpdateFWShow = 0;
        own.Ver_I = c.VerI;
        EXPECT_EQ(OfferFirmwareUpdate(own, usb, c.Firmware, folder.path()), TFirmwareOffer::NotAsked);
    }
    own.Ver_I = 0x0112;
    own.UpdateFWShow = 0;
    own.ID = 0x0E000999; // a device without a record is not asked about
    EXPECT_EQ(OfferFirmwareUpdate(own, usb, firmware, folder.path()), TFirmwareOffer::NotAsked);
    EXPECT_TRUE(none.Messages.empty());
}

} // namespace
