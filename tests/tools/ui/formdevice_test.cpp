#include "../devicemanagerfixture.h"

#include "common/instancetable.h"
#include "device/cloud.h"
#include "device/com.h"
#include "device/myusbdevice.h"
#include "state/transportlists.h"
#include "device/udp.h"
#include "platform/clock.h"
#include "platform/internetconnection.h"
#include "sim/simkroresponder.h"
#include "sim/simmodule.h"
#include "sim/simserialkit.h"
#include "state/project.h"
#include "state/setupide.h"
#include "testsupport.h"
#include "tools/devicemanager/comparameters.h"
#include "tools/devicemanager/devicerows.h"
#include "tools/devicemanager/quickaccess.h"
#include "tools/devicemanager/ui/formdevice.h"
#include "testpaths.h"
#include "xvfb.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The device manager on tables holding every kind of device: two kits (one in use here), a USB
// gateway that is away, a cloud account with two gateways, a UDP gateway and the broadcast entry,
// and a COM device on the simulated kit's pseudo-terminal.
class FormDeviceTest : public ::testing::Test {
protected:
    FormDeviceTest() : Scoped(VirtualClock), Kit(Module, Network), COM(Lists), UDP(Lists), Cloud(Lists) {
        SetInternetConnectedQuery([] { return true; });
        CreateCurrentProject();
        Table = std::make_unique<TInstanceTable>();
        TUSBDeviceInfo& own = Table->Slots[0].Device;
        own.Used = 1;
        own.Connect = 1;
        own.ID = 0x0E000101;
        own.DType = 14;
        USB.insert(0x0E000101, USBRecord(0x0E000101, "Bench", true));
        USB.insert(0x0E000202, USBRecord(0x0E000202, "", true));
        USB.insert(0x03000303, USBRecord(0x03000303, "Gateway", false));
        USB[0x0E000101].Used = 1;
        USB[0x0E000202].UpdateFW = 1;
        USB[0x0E000202].QuickDevice = Quick_2;
        SetupIDEQuick[1] = {iUSB, -1, 0x0E000202};
        TCloudInfo account;
        account.Key = 1;
        account.Server = QStringLiteral("cloud.example");
        account.UserName = QStringLiteral("anna");
        account.Alias = QStringLiteral("Home");
        account.Version = QStringLiteral("2.1");
        account.Flag = true;
        for (uint32_t id : {0x0A000001u, 0x0A000002u}) {
            TGWInfo gw;
            gw.ID = int32_t(id);
            gw.IDText = QStringLiteral("%1").arg(id, 8, 16, QLatin1Char('0')).toUpper();
            gw.Type = 0x0A;
            gw.State[gwOnline] = 1;
            gw.Password = QStringLiteral("pw");
            gw.IP = QStringLiteral("N/A");
            account.Gateways.insert(gw.ID, gw);
        }
        account.Gateways[0x0A000002].State[gwPasswordMissing] = 1;
        Lists.CloudsInfo.insert(1, account);
        TUDPGWInfo gw;
        gw.Key = 1;
        gw.ID = 0x12AABBCC;
        gw.IDText = QStringLiteral("12AABBCC");
        gw.Type = 0x12;
        gw.Connect = true;
        gw.FWVersion = QStringLiteral("1.02");
        gw.IP = QStringLiteral("127.0.0.1");
        gw.WAN = true;
        Lists.UDPInfo.insert(1, gw);
        TUDPGWInfo all;
        all.Key = 2;
        all.Broadcast = true;
        all.Connect = true;
        Lists.UDPInfo.insert(2, all);
        Lists.UDPModes.append({QStringLiteral("ORVA gateway"), 0x22});
        COM.SetExtraPorts({Kit.PortName()});
        COM.Add();
        Lists.COMInfo[1].Port = Kit.PortName();
        Lists.COMInfo[1].Protocol = pKRO;

        Device.SetDeviceInterface(iUSB);
        Connection = std::make_unique<TDeviceConnection>(Device, COM, UDP, Cloud, USB, Host);
        Connection->Table = Table.get();
        Quick = std::make_unique<TQuickAccess>(TDeviceTables{USB, Lists}, SetupIDEQuick);
        Quick->RowChanged = [](const TDeviceRef& d) {
            if (FormDevice)
                FormDevice->RefreshDevice(d.Interface, d.Account, d.Key);
        };
        Host.Window = true;
        Host.OnRefresh = [](TDeviceInterface iface, int32_t account, int32_t key) {
            if (FormDevice)
                FormDevice->RefreshDevice(iface, account, key);
        };
        TDeviceManagerServices s;
        s.Connection = Connection.get();
        s.Quick = Quick.get();
        s.COM = &COM;
        s.UDP = &UDP;
        s.Cloud = &Cloud;
        s.USB = &USB;
        s.Lists = &Lists;
        s.Device = &Device;
        s.ShowDevicePanel = [this](const TDevicePanelText& p) { Panel0 = p.Text; };
        s.ProjectCheckMode = [this] { return ProjectCheckMode; };
        s.SetProjectCheckMode = [this](bool on) { ProjectCheckMode = on; };
        s.SetCheckMode = [this](bool on) { CheckMode = on; };
        Form = std::make_unique<TFormDevice>(s);
    }
    ~FormDeviceTest() override {
        Form.reset();
        COM.Close();
        FreeCurrentProject();
        SetInternetConnectedQuery({});
    }
    QTreeWidgetItem* Group(int g) const { return Form->Tree()->topLevelItem(0)->child(g); }
    void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(w, &press);
    }

    TVirtualClock VirtualClock;
    TScopedClock Scoped;
    TMessageRecorder Boxes;
    SimModule Module;
    SimKROResponder Network;
    SimSerialKit Kit;
    TTransportLists Lists;
    TCOM COM;
    TUDP UDP;
    TCloud Cloud;
    TmyUSBDevice Device;
    QMap<int32_t, TUSBDeviceInfo> USB;
    std::array<TQuickDeviceSlot, 3> SetupIDEQuick{};
    std::unique_ptr<TInstanceTable> Table;
    TRecordingHost Host;
    std::unique_ptr<TDeviceConnection> Connection;
    std::unique_ptr<TQuickAccess> Quick;
    std::unique_ptr<TFormDevice> Form;
    QString Panel0;
    bool ProjectCheckMode = true;
    int CheckMode = -1;
};

} // namespace

TEST_F(FormDeviceTest, TreeSelectionPagesAndCheckModeOfTheWindow) {
    Form->PrepareDeviceManager();
    EXPECT_FALSE(ProjectCheckMode); // paused while the window is open
    EXPECT_EQ(Form->windowTitle(), "ORVA Device Manager");
    EXPECT_EQ(Form->NotebookPage(), "Devices");
    // The device in use keeps the selection; the panel names it.
    EXPECT_EQ(Form->DevicePage(), "DeviceUSB");
    EXPECT_EQ(Form->FSelectKey, 0x0E000101);
    EXPECT_EQ(Panel0, "Bench");

    QTreeWidgetItem* kits = Group(0)->child(0);
    ASSERT_EQ(kits->childCount(), 2);
    EXPECT_EQ(kits->child(0)->text(0), "<html><B>Bench</B>");
    EXPECT_EQ(kits->child(1)->text(2), "<html>v1.12 <img src=\"157\">");
    EXPECT_EQ(kits->child(1)->text(3), QuickAccessIcon(2));
    EXPECT_EQ(Group(0)->child(1)->childCount(), 1); // the gateway that is away keeps its row
    EXPECT_EQ(Group(1)->child(0)->childCount(), 2);
    EXPECT_TRUE(Group(1)->child(0)->isExpanded());
    EXPECT_EQ(Group(2)->childCount(), 2);
    EXPECT_EQ(Group(3)->child(0)->text(0), "<html>" + Kit.PortName() + " - KRO HDLC");

    // Context help follows the page.
    const auto helpTopic = [this] { return Form->Control(QStringLiteral("DeviceAction"))->property("HelpContext").toInt(); };
    EXPECT_EQ(helpTopic(), 274);
    const struct {
        QTreeWidgetItem* Item;
        const char* Page;
        TDeviceInterface Interface;
        int HelpTopic;
    } rows[] = {{Form->Tree()->topLevelItem(0), "Preferences", iNone, 177},
                {Group(2), "Preferences", iUDP, 177},
                {Group(1)->child(0), "Cloud", iCloud, 277},
                {Group(1)->child(0)->child(1), "DeviceCLOUD", iCloud, 279},
                {Group(2)->child(1), "DeviceUDP", iUDP, 283},
                {Group(3)->child(0), "DeviceCOM", iCOM, 288}};
    for (const auto& r : rows) {
        Form->SelectItem(r.Item);
        EXPECT_EQ(Form->DevicePage(), r.Page);
        EXPECT_EQ(Form->FSelectInterface, r.Interface) << r.Page;
        EXPECT_EQ(helpTopic(), r.HelpTopic) << r.Page;
    }
    EXPECT_EQ(Form->FSelectCloudKey, -1);
    // A group without a deletable device: Delete Device is off; the UDP group has entries to delete.
    Form->SelectItem(Group(2));
    EXPECT_TRUE(Form->Action("ActionDeviceDeleteDevice")->isEnabled());
    EXPECT_EQ(Form->Action("ActionDeviceDeleteDevice")->toolTip(), "Delete UDP devices");

    Form->reject();
    EXPECT_TRUE(ProjectCheckMode);
    EXPECT_EQ(CheckMode, 1);
}

TEST_F(FormDeviceTest, AliasQuickAccessAndLockFromThePages) {
    Form->PrepareDeviceManager();
    Form->show();
    QTreeWidgetItem* other = Group(0)->child(0)->child(1);
    Form->SelectItem(other);
    auto* alias = qobject_cast<QComboBox*>(Form->Control("USBEditAlias"));
    ASSERT_NE(alias, nullptr);
    alias->setFocus();
    QApplication::processEvents();
    // Typed characters pass the alias filter; a space and "/" do not.
    const std::pair<int, const char*> typed[] = {
        {Qt::Key_L, "L"}, {Qt::Key_Space, " "}, {Qt::Key_A, "a"}, {Qt::Key_Slash, "/"}, {Qt::Key_B, "b"}};
    for (const auto& [key, text] : typed) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString::fromLatin1(text));
        QApplication::sendEvent(alias->lineEdit(), &event);
    }
    EXPECT_EQ(alias->currentText(), "Lab");
    Key(alias->lineEdit(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(USB[0x0E000202].Alias.Text(), "Lab");
    EXPECT_EQ(Group(0)->child(0)->child(1)->text(0), "Lab");

    // Slot 1 for this device: it leaves slot 2.
    Form->Action("ActionDeviceQuick1")->trigger(); // a click checks it
    EXPECT_EQ(USB[0x0E000202].QuickDevice, Quick_1);
    EXPECT_EQ(SetupIDEQuick[1].DeviceID, 0);
    EXPECT_EQ(Group(0)->child(0)->child(1)->text(3), QuickAccessIcon(1));

    // Space on the row in use locks and unlocks it.
    QTreeWidgetItem* mine = Group(0)->child(0)->child(0);
    Form->SelectItem(mine);
    Key(Form->Tree(), Qt::Key_Space);
    EXPECT_TRUE(USB[0x0E000101].Lock);
    EXPECT_EQ(Host.Panels[1].Image, 8);
    Key(Form->Tree(), Qt::Key_Space);
    EXPECT_FALSE(USB[0x0E000101].Lock);

    // Enter on the COM row closes the window without connecting.
    Form->SelectItem(Group(3)->child(0));
    Key(Form->Tree(), Qt::Key_Return);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_FALSE(Lists.COMInfo[1].Used);
}

TEST_F(FormDeviceTest, CommandsAndControlsAreRegisteredByName) {
    for (const char* name :
         {"ActionDeviceConnect", "ActionDeviceDisconnect", "ActionDeviceUSBLock", "ActionDeviceUSBUnlock",
          "ActionDeviceUSBIndicate", "ActionDeviceShortcut", "ActionDeviceFirmware", "ActionDeviceUpdate",
          "ActionDeviceDeleteAlias", "ActionDeviceDeleteQuick", "ActionDeviceDeleteDevice", "ActionDeviceQuick1",
          "ActionDeviceQuick2", "ActionDeviceQuick3", "ActionDeviceExpandAll", "ActionDeviceColapseAll",
          "ActionDeviceEditClear", "ActionDeviceEditCut", "ActionDeviceEditCopy", "ActionDeviceEditPaste",
          "ActionDeviceEditSelectAll", "ActionDeviceEditClearHistory", "ActionDeviceExport",
          "ActionDevicePreferences", "ActionDeviceViewUnconnect", "ActionCloudMAdd", "ActionUDPAdd", "ActionCOMAdd",
          "ActionCloudAdd", "ActionCloudListGW", "ActionCloudUpdateGW", "ActionUDPAddGW", "ActionUDPSearch",
          "ActionUDPUpdateGW", "ActionUDPReset", "ActionCOMDefault", "ActionCOMIndicate", "ActionCOMReset",
          "ActionCOMUpdate"})
        EXPECT_NE(Form->Action(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(Form->Action("ActionDeviceNothing"), nullptr);
    const struct {
        const char* Name;
        const char* Shortcut;
    } keys[] = {{"ActionDeviceEditClear", "Ctrl+D"}, {"ActionDeviceExport", "Ctrl+E"},
                {"ActionDevicePreferences", "Ctrl+P"}, {"ActionDeviceViewUnconnect", "Ctrl+U"},
                {"ActionDeviceUSBIndicate", "F11"},    {"ActionCloudMAdd", "Shift+Ctrl+C"},
                {"ActionUDPAdd", "Shift+Ctrl+D"},      {"ActionCOMAdd", "Shift+Ctrl+M"}};
    for (const auto& k : keys)
        EXPECT_EQ(Form->Action(k.Name)->shortcut(), QKeySequence(QString::fromLatin1(k.Shortcut))) << k.Name;

    // The COM page stores the line parameters as their list values.
    Form->PrepareDeviceManager();
    Form->SelectItem(Group(3)->child(0));
    auto* baud = qobject_cast<QComboBox*>(Form->Control("COMEditBaud"));
    ASSERT_NE(baud, nullptr);
    EXPECT_EQ(baud->currentText(), "57600 Bd");
    baud->setCurrentIndex(COMBaudNames().indexOf("115200 Bd"));
    emit baud->activated(baud->currentIndex());
    EXPECT_EQ(Lists.COMInfo[1].BaudRate, 13);
    // Deleting the COM device asks nothing and leaves the group empty.
    Form->Action("ActionDeviceDeleteDevice")->trigger();
    EXPECT_TRUE(Lists.COMInfo.isEmpty());
    EXPECT_EQ(Group(3)->childCount(), 0);
}

// Every page of the window and the two information windows under a real X server: this test runs
// itself again there and saves build/screenshots/devicemanager_*.png.
TEST_F(FormDeviceTest, ScreenshotsUnderARealXServer) {
    const QString folder = QStringLiteral(ORVA_BINARY_DIR "/screenshots/");
    const QStringList pages = {"tree", "usb", "cloud", "cloudgw", "udpadd", "udp", "com", "usbinfo", "moduleinfo"};
    if (qEnvironmentVariableIsSet("ORVA_DEVICEMANAGER_SCREENSHOT_CHILD")) {
        QDir().mkpath(folder);
        const auto settle = [] {
            for (int i = 0; i < 10; ++i) {
                QApplication::processEvents();
                QThread::msleep(30);
            }
        };
        const auto shot = [&](const QString& name) {
            settle();
            ASSERT_TRUE(Form->grab().save(folder + "devicemanager_" + name + ".png"));
        };
        Form->PrepareDeviceManager();
        Form->show();
        Form->Tree()->expandAll();
        Form->SelectItem(Form->Tree()->topLevelItem(0));
        shot("tree");
        Form->SelectItem(Group(0)->child(0)->child(0));
        shot("usb");
        Form->SelectItem(Group(1)->child(0));
        shot("cloud");
        Form->SelectItem(Group(1)->child(0)->child(0));
        shot("cloudgw");
        Form->Action("ActionUDPAdd")->trigger();
        shot("udpadd");
        Form->SelectItem(Group(2)->child(1));
        shot("udp");
        Form->SelectItem(Group(3)->child(0));
        shot("com");
        Form->hide();
        Form->PrepareUSBDeviceInfo();
        Form->show();
        shot("usbinfo");
        Form->hide();
        Form->PrepareModuleInfo();
        Form->show();
        shot("moduleinfo");
        return;
    }
    TXvfb x;
    if (x.Display.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    for (const QString& p : pages)
        QFile::remove(folder + "devicemanager_" + p + ".png");
    const TXvfbRun child = x.RunTest("ORVA_DEVICEMANAGER_SCREENSHOT_CHILD",
                                     QStringLiteral("FormDeviceTest.ScreenshotsUnderARealXServer"));
    ASSERT_TRUE(child.Finished);
    EXPECT_EQ(child.ExitCode, 0) << child.Output.toStdString();
    for (const QString& p : pages)
        EXPECT_FALSE(QImage(folder + "devicemanager_" + p + ".png").isNull()) << p.toStdString();
}
