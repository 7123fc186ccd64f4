/*
 * Drives the firmware page of the device manager window from selecting a kit to the end of an
 * update, against a kit simulated on a bus. The fixture wires the form to stubbed services:
 * lambdas stand in for the file dialog, the broadcast to the leading instance and the list flags,
 * so a test steers the form by changing fixture members before it clicks. Actions and clicks run
 * to their end before they return, so the checks after them see the final page, labels, message
 * boxes and the records the kit received. Members hold state shared by the form and the lambdas,
 * which makes the order of construction and teardown matter.
 */
#include "../devicemanagerfixture.h"

#include "common/instancetable.h"
#include "device/cloud.h"
#include "device/com.h"
#include "device/myusbdevice.h"
#include "state/transportlists.h"
#include "device/udp.h"
#include "device/usbenumeration.h"
#include "device/usbtransfer.h"
#include "platform/clock.h"
#include "platform/internetconnection.h"
#include "sim/simbus.h"
#include "state/project.h"
#include "state/setupide.h"
#include "testpaths.h"
#include "testsupport.h"
#include "tools/devicemanager/firmwareupdate.h"
#include "tools/devicemanager/quickaccess.h"
#include "tools/devicemanager/ui/formdevice.h"
#include "xvfb.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The USB map uses this value as an int32_t key, and LabelID shows it as eight hex digits,
// 0E000101.
constexpr uint32_t kKitID = 0x0E000101;

// Two text lines make one 50-byte record; four records and one, each pair of lines 25 + 25 bytes.
QStringList FirmwareLines(int type, const QString& version) {
    // The version begins after "#$" and nine x characters, so the reader finds it by place; type
    // is the number that must match the selected device.
    QStringList lines{QStringLiteral("#$%1").arg(type), QStringLiteral("#$xxxxxxxxx") + version, "#$a",
                      "#$b"};
    // Fifty hex digits are 25 bytes, every one 0xAA.
    const QString half = QString(50, QLatin1Char('A'));
    // Eight lines pair up into four records; the two after the "#----" line make the fifth, which
    // is why the update test expects 5 records in the kit.
    for (int i = 0; i < 8; ++i)
        lines << half;
    lines << QStringLiteral("#----") << half << half;
    return lines;
}

// The device manager of one instance with one kit on the simulated bus, the shipped firmware list of
// its type and the firmware folder; the rescan runs the leader's listing at once.
class FormDeviceFirmwareTest : public ::testing::Test {
protected:
    // COM, UDP and Cloud are built on the same Lists object, and Scoped puts VirtualClock in place
    // before anything here asks for the time.
    FormDeviceFirmwareTest() : Scoped(VirtualClock), COM(Lists), UDP(Lists), Cloud(Lists) {
        SetInternetConnectedQuery([] { return true; });
        CreateCurrentProject();
        Bus.InstallAsFactory();
        ResetProgramUsbLink();
        Kit = &AddRestartingKit(Bus);
        Table = std::make_unique<TInstanceTable>();
        // One running instance is the condition for opening the firmware page; with 2 the form
        // only warns.
        Table->InstanceCount = 1;
        Table->Slots[0].Used = 1;
        Options.InFilter = [](uint16_t) { return true; };
        Options.Announce = [](int) {};
        Connection = std::make_unique<TDeviceConnection>(Device, COM, UDP, Cloud, USB, Host);
        Connection->Table = Table.get();
        // Needs Table and Connection, so it comes after both; it lists the kit before the form is
        // built.
        Rescan();
        Quick = std::make_unique<TQuickAccess>(TDeviceTables{USB, Lists}, QuickSlots);
        // Only the 1.20 file is written. The 1.12 entry below names a file that does not exist,
        // which the first test relies on.
        WriteFile(QStringLiteral("kit120.orvafw"), FirmwareLines(14, QStringLiteral("1.20")));
        // The key 14 is the type that FirmwareLines writes into the kit's files.
        SetupIDE.Firmware[14] = {TCfgFirm{"1.12", 0x0112, "kit112.orvafw", "", false, true},
                                 TCfgFirm{"1.20", 0x0120, "kit120.orvafw", "Read me first.\nThen update.", true, true}};
        Device.SetDeviceInterface(iUSB);
        TDeviceManagerServices s;
        s.Connection = Connection.get();
        s.Quick = Quick.get();
        s.COM = &COM;
        s.UDP = &UDP;
        s.Cloud = &Cloud;
        s.USB = &USB;
        s.Lists = &Lists;
        s.Device = &Device;
        s.FirmwareFolder = Folder.path();
        // Chosen is read at the moment of the call, so a test sets it just before it clicks
        // Browse.
        s.AskOpenFile = [this](const QString&, const QString&, const QString&) { return Chosen; };
        s.EnumerateUSB = [this] { EnumUSBDevices(*Table, 0, Options); };
        s.ForceDeviceRecount = [this] { ++Recounts; };
        s.DeviceChangePending = [] { return false; };
        s.ClearDeviceChangePending = [] {};
        // Code 3 is answered inside the call itself, so the list is ready when Broadcast returns.
        // With LeaderAnswers off nothing sets ListReady and the form waits until it gives up.
        s.Broadcast = [this](int code, int) {
            if (code == 3 && LeaderAnswers)
                Rescan();
        };
        s.USBListReady = [this] { return ListReady; };
        s.ClearUSBListReady = [this] { ListReady = false; };
        s.FirmwareUpdateRunning = [this] { return Table->FirmwareUpdateRunning != 0; };
        Form = std::make_unique<TFormDevice>(s);
    }
    ~FormDeviceFirmwareTest() override {
        // The form goes first: its services hold lambdas that use members declared after Form, and
        // those would otherwise be destroyed before it.
        Form.reset();
        SetupIDE.Firmware.clear();
        ResetProgramUsbLink();
        FreeCurrentProject();
        // An empty query takes back the constructor's answer, so it does not leak into other tests
        // of the process.
        SetInternetConnectedQuery({});
    }
    // What the leading instance does on code 3, then this instance's code 2.
    void Rescan() {
        EnumUSBDevices(*Table, 0, Options);
        Connection->UpdateUSBDevices();
        // Set last, so that whoever sees the flag finds the listing and the connection already up
        // to date.
        ListReady = true;
    }
    // Lines end in CR LF, the last one too: "a" and "b" become "a", CR LF, "b", CR LF. The file is
    // closed when f goes out of scope, before a test can open it.
    void WriteFile(const QString& name, const QStringList& lines) {
        QFile f(Folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
    }
    // Goes the user's way: fill the tree, select the kit, trigger the action. A failed ASSERT
    // leaves just this helper and not the test, so a test that depends on the page checks it
    // again.
    void OpenFirmwarePage() {
        Form->PrepareDeviceManager();
        Form->SelectItem(Form->DeviceItem(iUSB, -1, int32_t(kKitID)));
        ASSERT_EQ(Form->DevicePage(), "DeviceUSB");
        Form->Action("ActionDeviceFirmware")->trigger();
    }
    // The name must belong to a QLabel, because the cast gives null for any other control; Button,
    // Versions and Notebook2 have the same condition for their types.
    QString Text(const char* name) const { return qobject_cast<QLabel*>(Form->Control(name))->text(); }
    QPushButton* Button(const char* name) const { return qobject_cast<QPushButton*>(Form->Control(name)); }
    QComboBox* Versions() const { return qobject_cast<QComboBox*>(Form->Control("ComboBoxVersion")); }
    QString Notebook2() const {
        return qobject_cast<QStackedWidget*>(Form->Control("Notebook2"))->currentWidget()->objectName();
    }

    // Declaration order is construction order: the clock stands before Scoped and Lists before the
    // three transports that take it.
    TVirtualClock VirtualClock;
    TScopedClock Scoped;
    TMessageRecorder Boxes;
    TOutputLogRecorder Log;
    SimBus Bus;
    SimProgrammer* Kit = nullptr;
    TTransportLists Lists;
    TCOM COM;
    TUDP UDP;
    TCloud Cloud;
    TmyUSBDevice Device;
    QMap<int32_t, TUSBDeviceInfo> USB;
    std::array<TQuickDeviceSlot, 3> QuickSlots{};
    std::unique_ptr<TInstanceTable> Table;
    TUSBEnumOptions Options;
    TRecordingHost Host;
    std::unique_ptr<TDeviceConnection> Connection;
    std::unique_ptr<TQuickAccess> Quick;
    std::unique_ptr<TFormDevice> Form;
    QTemporaryDir Folder;
    QString Chosen;
    bool ListReady = false;
    bool LeaderAnswers = true;
    int Recounts = 0;
};

} // namespace

TEST_F(FormDeviceFirmwareTest, PageOffersTheShippedVersionsAndRunsTheUpdate) {
    OpenFirmwarePage();
    ASSERT_EQ(Form->DevicePage(), "DeviceFirmware");
    // The caution first, then the newest version's notice shows by itself.
    ASSERT_EQ(Boxes.Messages.size(), 2u);
    // The size check before this is an ASSERT because indexing a shorter vector would be
    // undefined.
    EXPECT_EQ(Boxes.Messages[0].Text, "Do not connect or disconnect any USB device during firmware update!");
    // The notice's line feeds (from the definition file) are the box's line breaks.
    EXPECT_EQ(Boxes.Messages[1].Text, "Read me first.\rThen update.");
    EXPECT_EQ(Boxes.Messages[1].NWidth, 380);
    EXPECT_EQ(Text("LabelID"), "0E000101");
    EXPECT_EQ(Text("LabelVersion"), "1.12");
    EXPECT_EQ(Text("LabelBoot"), "Application");
    // The two shipped versions and the "File" entry. "File" is index 0, 1.12 index 1 and 1.20
    // index 2.
    EXPECT_EQ(Versions()->count(), 3);
    EXPECT_EQ(Versions()->currentText(), "1.20");
    // A shipped version can be uploaded at once and needs no browsing; the "File" entry reverses
    // both buttons until a file is loaded.
    EXPECT_TRUE(Button("ButtonUpload")->isEnabled());
    EXPECT_FALSE(Button("ButtonBrowse")->isEnabled());
    EXPECT_TRUE(Form->Control("ButtonBack")->isVisibleTo(Form.get()));

    // The shipped 1.12 file is missing: nothing starts.
    Versions()->setCurrentIndex(1);
    // QComboBox emits activated for a user's choice and not for setCurrentIndex, so the test emits
    // it itself.
    emit Versions()->activated(1);
    EXPECT_FALSE(Button("ButtonInfo")->isEnabled());
    Boxes.Messages.clear();
    Button("ButtonUpload")->click();
    ASSERT_EQ(Boxes.Messages.size(), 1u);
    // It says which file is missing and where to put it: the makers' files are not shipped.
    EXPECT_EQ(
        Boxes.Messages[0].Text,
        "The firmware file kit112.orvafw not found.\rThe device makers' firmware files do not come with "
        "ORVA IDE: put the file into the folder\r" +
            Folder.path());
    EXPECT_EQ(Notebook2(), "Update");
    EXPECT_TRUE(Kit->FirmwareRecords().empty());

    Versions()->setCurrentIndex(2);
    emit Versions()->activated(2);
    // Cleared here so that the check at the end proves the update set it again.
    USB[int32_t(kKitID)].UpdateFWShow = 0;
    Boxes.Messages.clear();
    Button("ButtonUpload")->click();
    EXPECT_EQ(Notebook2(), "Info");
    EXPECT_EQ(Text("LabelFinall"), "Update process completed.\nCurrent version: 1.20");
    EXPECT_TRUE(Boxes.Messages.empty());
    EXPECT_EQ(Kit->FirmwareRecords().size(), 5u);
    for (int step = 1; step <= 4; ++step)
        EXPECT_EQ(Form->Control(QStringLiteral("ImageInfo%1").arg(step))->property("image").toInt(),
                  int(umDone));
    EXPECT_FALSE(Form->Control("ButtonAbort")->isVisibleTo(Form.get()));
    EXPECT_TRUE(Form->Tree()->isEnabled());
    EXPECT_TRUE(Button("ButtonBack")->isEnabled());
    EXPECT_EQ(Form->DevicePage(), "DeviceFirmware"); // the result stays in view
    // The flag in the shared table is released, or the form would still take an update to be
    // running.
    EXPECT_EQ(Table->FirmwareUpdateRunning, 0);
    EXPECT_FALSE(Log.Lines.filter(" ID:0E000101</B> completed , Current version: 1.20").isEmpty())
        << Log.Lines.join('\n').toStdString();
    EXPECT_TRUE(USB[int32_t(kKitID)].UpdateFWShow);

    Button("ButtonBack")->click();
    EXPECT_EQ(Form->DevicePage(), "DeviceUSB");
    EXPECT_FALSE(Form->Control("ButtonBack")->isVisibleTo(Form.get()));
}

TEST_F(FormDeviceFirmwareTest, OwnFileThroughBrowseAndRefusals) {
    // Must come before the page is opened, since the version list is filled then.
    SetupIDE.Firmware.clear(); // a type without shipped firmware
    OpenFirmwarePage();
    EXPECT_EQ(Versions()->count(), 1);
    EXPECT_EQ(Versions()->currentText(), "File");
    EXPECT_FALSE(Button("ButtonUpload")->isEnabled());
    EXPECT_TRUE(Button("ButtonBrowse")->isEnabled());

    // A file of another device type is refused by the reader; one of this type loads.
    WriteFile(QStringLiteral("other.orvafw"), FirmwareLines(9, QStringLiteral("2.00")));
    // Type 14 matches the kit, while the type 9 of the other file does not.
    WriteFile(QStringLiteral("mine.orvafw"), FirmwareLines(14, QStringLiteral("1.30")));
    Boxes.Messages.clear();
    Chosen = Folder.filePath(QStringLiteral("other.orvafw"));
    Button("ButtonBrowse")->click();
    ASSERT_EQ(Boxes.Messages.size(), 1u);
    EXPECT_EQ(Boxes.Messages[0].Text, "The firmware file is not intended for the selected USB device.");
    EXPECT_FALSE(Button("ButtonUpload")->isEnabled());
    Chosen = Folder.filePath(QStringLiteral("mine.orvafw"));
    Button("ButtonBrowse")->click();
    EXPECT_EQ(Text("LabelFileVersion"), "1.30");
    EXPECT_EQ(Text("LabelFileName"), "mine");
    EXPECT_TRUE(Button("ButtonUpload")->isEnabled());
    // The folder of the loaded file is remembered in the project.
    EXPECT_EQ(CurrentProject->FFirmwareDir, Folder.path());

    // Another instance running, or the device that cannot be upgraded: only a warning.
    Button("ButtonBack")->click();
    Table->InstanceCount = 2;
    Boxes.Messages.clear();
    Form->Action("ActionDeviceFirmware")->trigger();
    ASSERT_EQ(Boxes.Messages.size(), 1u);
    EXPECT_EQ(Boxes.Messages[0].Text,
              "Firmware update is possible if just one IDE instance is active.\rIDE is running "
              "in 2 instances right now.");
    EXPECT_EQ(Form->DevicePage(), "DeviceUSB");
    Table->InstanceCount = 1;
    // The instance count is back at 1, so the refusal that follows comes from the serial number
    // alone.
    USB[int32_t(kKitID)].SN.SetText(QStringLiteral("14770527"));
    Boxes.Messages.clear();
    Form->Action("ActionDeviceFirmware")->trigger();
    ASSERT_EQ(Boxes.Messages.size(), 1u);
    EXPECT_TRUE(Boxes.Messages[0].Text.startsWith(" This device cannot be upgraded, contact support at "));
    EXPECT_EQ(Boxes.Messages[0].Button, cbCopyOK);
    EXPECT_EQ(Form->DevicePage(), "DeviceUSB");
}

// Update rescans through the leading instance and keeps the page; a leader that never answers is
// given up after 20 s. The window refuses to close while an update runs.
TEST_F(FormDeviceFirmwareTest, RescanAndClosingDuringTheUpdate) {
    OpenFirmwarePage();
    // Time is taken from the clock installed by Scoped, so the 20 s limit is measured in virtual
    // time.
    int64_t t0 = Clock().NowMs();
    Form->Action("ActionDeviceUpdate")->trigger();
    EXPECT_LT(Clock().NowMs() - t0, 1000);
    EXPECT_EQ(Form->DevicePage(), "DeviceFirmware");
    // The flag is cleared before waiting and nobody sets it now, so the second update runs into
    // its limit.
    LeaderAnswers = false;
    t0 = Clock().NowMs();
    Form->Action("ActionDeviceUpdate")->trigger();
    EXPECT_GE(Clock().NowMs() - t0, 20000);
    EXPECT_LT(Clock().NowMs() - t0, 21000);
    LeaderAnswers = true;

    // The kit does not come back after its restart, so this update ends in failure.
    Kit->SetBootFault(SimProgrammer::BootFault::VanishesOnRestart);
    // Starts as true so that the test also fails if the timer below never fires during the update.
    bool closed = true;
    // A zero timer fires as soon as the upload's handler lets events through, which puts the close
    // request in the middle of the update.
    QTimer::singleShot(0, Form.get(), [&] {
        Form->reject();
        closed = !Form->isVisible();
    });
    // The window must be visible first, otherwise isVisible would say nothing about a refused
    // close.
    Form->show();
    Button("ButtonUpload")->click();
    EXPECT_FALSE(closed);
    EXPECT_EQ(Text("LabelFinall"), "Update process failed!");
    Form->reject(); // and closes once the update has ended
    EXPECT_FALSE(Form->isVisible());
}

// The update page mid-way (steps 1 to 3 done, the new firmware starting) under a real X server:
// build/screenshots/devicemanager_firmware.png.
TEST_F(FormDeviceFirmwareTest, ScreenshotMidWayUnderARealXServer) {
    const QString file = QStringLiteral(ORVA_BINARY_DIR "/screenshots/devicemanager_firmware.png");
    // The test runs twice: the parent starts a virtual X server and runs this same test there with
    // the variable set, and the child takes this branch and saves the picture.
    if (qEnvironmentVariableIsSet("ORVA_FIRMWARE_SCREENSHOT_CHILD")) {
        QDir().mkpath(QFileInfo(file).path());
        OpenFirmwarePage();
        Form->show();
        bool saved = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            // Polls until step 4 is running, and stops acting once a picture is saved.
            if (saved || Form->Control("ImageInfo4")->property("image").toInt() != int(umRunning))
                return;
            // Ten rounds of 30 ms, 300 ms of real time, let the window be painted before it is
            // grabbed.
            for (int i = 0; i < 10; ++i) {
                QThread::msleep(30);
                QApplication::processEvents();
            }
            saved = Form->grab().save(file);
        });
        // Started before the click, because the click does not return until the update is over.
        timer.start(0);
        Button("ButtonUpload")->click();
        EXPECT_TRUE(saved);
        // The child ends here, or it would start another X server and another child.
        return;
    }
    TXvfb x;
    if (x.Display.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    // A picture left from an earlier run would satisfy the last check even if the child saved
    // none.
    QFile::remove(file);
    const TXvfbRun child =
        x.RunTest("ORVA_FIRMWARE_SCREENSHOT_CHILD",
                  QStringLiteral("FormDeviceFirmwareTest.ScreenshotMidWayUnderARealXServer"));
    ASSERT_TRUE(child.Finished);
    EXPECT_EQ(child.ExitCode, 0) << child.Output.toStdString();
    EXPECT_FALSE(QImage(file).isNull());
}
