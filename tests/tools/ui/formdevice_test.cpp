#include "../devicemanagerfixture.h"

#include "common/displaynames.h"
#include "common/instancetable.h"
#include "common/moduleinfo.h"
#include "common/namedlookup.h"
#include "device/cloud.h"
#include "device/com.h"
#include "device/myusbdevice.h"
#include "device/udp.h"
#include "ide/shell/ui/contexthelp.h"
#include "openedurls.h"
#include "platform/clock.h"
#include "platform/internetconnection.h"
#include "popupwatch.h"
#include "scaledclock.h"
#include "sim/simkroresponder.h"
#include "sim/simmodule.h"
#include "sim/simserialkit.h"
#include "sim/simudpgateway.h"
#include "state/project.h"
#include "state/setupide.h"
#include "state/transportlists.h"
#include "testpaths.h"
#include "testsupport.h"
#include "tools/devicemanager/comparameters.h"
#include "tools/devicemanager/devicerows.h"
#include "tools/devicemanager/quickaccess.h"
#include "tools/devicemanager/ui/deviceimages.h"
#include "tools/devicemanager/ui/formdevice.h"
#include "xvfb.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWhatsThis>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The module the module window shows in these tests: type 4, OS 4.02D of build 08D7.
TModuleInfo ModuleOS402D() {
    TModuleInfo module;
    module.MType = 4;
    module.OS_B = 0x42;
    module.MCU = PIC16LF1938;
    module.ID = QStringLiteral("81001234");
    module.OS = QStringLiteral("4.02D");
    module.OS_Build = QStringLiteral("08D7");
    return module;
}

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
        s.ShowDeviceStatus = [this](bool dark, const QString& text) {
            Panel6Dark = dark;
            Panel6 = text;
        };
        s.ProjectCheckMode = [this] { return ProjectCheckMode; };
        s.SetProjectCheckMode = [this](bool on) { ProjectCheckMode = on; };
        s.SetCheckMode = [this](bool on) { CheckMode = on; };
        Services = s;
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
    // Opens the edit popup over the control as a right click does; returns the shown commands with
    // the disabled ones in brackets, and picks `pick` in it when given.
    std::string EditPopup(const char* name, const QString& pick = QString()) {
        const QStringList commands = {"Clear", "Cut", "Copy", "Paste", "SelectAll", "ClearHistory"};
        const auto action = [this](const QString& command) {
            return Form->Action("ActionDeviceEdit" + command);
        };
        QWidget* control = Form->Control(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        if (!control)
            return std::string();
        // A right click lands on an editable list's editor, on a list's viewport.
        QWidget* target = control;
        if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->lineEdit())
            target = combo->lineEdit();
        if (auto* list = qobject_cast<QAbstractScrollArea*>(control))
            target = list->viewport();
        // The right click's press gives a list the focus.
        if (qobject_cast<QAbstractItemView*>(control)) {
            QApplication::setActiveWindow(control->window());
            control->setFocus(Qt::MouseFocusReason);
        }
        QStringList shown;
        QString menuName;
        // Acts once the menu is open (the focus change may serve the event queue before it does).
        TPopupWatch watch([&](QMenu* menu) {
            menuName = menu->objectName();
            for (const QString& c : commands)
                if (action(c)->isVisible())
                    shown << (action(c)->isEnabled() ? c : "[" + c + "]");
            if (pick.isEmpty()) {
                menu->close();
                return;
            }
            menu->setActiveAction(action(pick));
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(menu, &enter);
            if (menu->isVisible()) { // a disabled command: nothing picked
                shown << QStringLiteral("(not picked)");
                menu->close();
            }
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), target->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(target, &event);
        EXPECT_EQ(menuName, "DeviceEditPopupMenu") << name;
        return shown.join(',').toStdString();
    }
    // The add page's search on the loopback interface, where the simulated gateway answers.
    void SearchOnLoopback(const SimUDPGateway& gateway, TScaledClock& clock) {
        UDP.SetSearchAddress(QStringLiteral("127.0.0.1"));
        auto* local = qobject_cast<QComboBox*>(Form->Control("EditUDPLocal"));
        local->setCurrentIndex(local->findText(QStringLiteral("127.0.0.1")));
        ASSERT_GE(local->currentIndex(), 0);
        qobject_cast<QSpinBox*>(Form->Control("EditUDPLocalPort"))->setValue(0);
        qobject_cast<QSpinBox*>(Form->Control("EditUDPRemotePort"))->setValue(gateway.Port());
        TFastClock fast(clock, 5); // the search listens for its full time
        Form->Action("ActionUDPSearch")->trigger();
    }
    void Type(QWidget* w, const QString& text) {
        for (const QChar c : text) {
            QKeyEvent event(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &event);
        }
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
    TDeviceManagerServices Services;
    std::unique_ptr<TFormDevice> Form;
    QString Panel0;
    QString Panel6 = QStringLiteral("<> before");
    bool Panel6Dark = true;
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
    const auto helpTopic = [this] {
        return Form->Control(QStringLiteral("DeviceAction"))->property("HelpContext").toInt();
    };
    EXPECT_EQ(helpTopic(), 274);
    const struct {
        QTreeWidgetItem* Item;
        const char* Page;
        TDeviceInterface Interface;
        int HelpTopic, TreeHelpTopic;
    } rows[] = {{Form->Tree()->topLevelItem(0), "Preferences", iNone, 177, 272},
                {Group(2), "Preferences", iUDP, 177, 282},
                {Group(1)->child(0), "Cloud", iCloud, 277, 278},
                {Group(1)->child(0)->child(1), "DeviceCLOUD", iCloud, 279, 278},
                {Group(2)->child(1), "DeviceUDP", iUDP, 283, 282},
                {Group(3)->child(0), "DeviceCOM", iCOM, 288, 290},
                {Group(0)->child(0)->child(0), "DeviceUSB", iUSB, 274, 272}};
    for (const auto& r : rows) {
        Form->SelectItem(r.Item);
        EXPECT_EQ(Form->DevicePage(), r.Page);
        EXPECT_EQ(Form->FSelectInterface, r.Interface) << r.Page;
        EXPECT_EQ(helpTopic(), r.HelpTopic) << r.Page;
        // "What is this" on the tree: the topic of the selected kind of device.
        QWidget* viewport = Form->Tree()->viewport();
        EXPECT_EQ(TContextHelp::PickedTopic(viewport, viewport->mapToGlobal(QPoint(5, 5))), r.TreeHelpTopic)
            << r.Page;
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

// A rebuild of the tree shows in the status panel whether the USB device in use is there; on the
// other interfaces it clears what the panel held.
// The window opens with the keyboard in the device tree, on the device in use or on the root.
TEST_F(FormDeviceTest, OpensWithTheKeysInTheTree) {
    for (const bool inUse : {true, false}) {
        SCOPED_TRACE(inUse ? "device in use" : "none in use");
        Table->Slots[0].Device.ID = inUse ? 0x0E000101 : 0;
        Form->PrepareDeviceManager();
        Form->show();
        QApplication::processEvents();
        EXPECT_EQ(Form->focusWidget(), Form->Tree());
        QTreeWidgetItem* expected = inUse ? Group(0)->child(0)->child(0) : Form->Tree()->topLevelItem(0);
        EXPECT_EQ(Form->Tree()->currentItem(), expected);
        Form->reject();
    }
}

TEST_F(FormDeviceTest, RebuildShowsWhetherTheUSBDeviceInUseIsThere) {
    const struct {
        TDeviceInterface Interface;
        bool Connect;
        bool Dark;
        const char* Text;
    } cases[] = {{iUSB, true, false, ""},
                 {iUSB, false, true, "<> USB device not connected"},
                 {iCloud, false, false, ""},
                 {iUDP, false, false, ""},
                 {iCOM, false, false, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Interface) << ' ' << c.Connect);
        Table->Slots[0].Device.Connect = c.Connect;
        Device.SetDeviceInterface(c.Interface);
        Panel6 = QStringLiteral("<> before");
        Panel6Dark = !c.Dark;
        Form->PrepareDeviceManager();
        EXPECT_EQ(Panel6, c.Text);
        EXPECT_EQ(Panel6Dark, c.Dark);
        Form->reject();
    }
}

// The USB device in use unplugged while another one is still there: the instance keeps its choice,
// the row no longer reads as the connection, also after Update; the page still lets the user let the
// device go or lock the instance to it (and take a lock off), without deleting the group.
TEST_F(FormDeviceTest, UnpluggedDeviceInUseNoLongerReadsAsConnected) {
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "locked" : "unlocked");
        Table->Slots[0].Device.Connect = 0;
        Table->Slots[0].Device.Lock = locked;
        USB[0x0E000101].Connect = 0;
        USB[0x0E000101].Lock = locked;
        Form->PrepareDeviceManager();
        for (const char* step : {"open", "Update"}) {
            SCOPED_TRACE(step);
            if (std::string(step) == "Update")
                Form->Action("ActionDeviceUpdate")->trigger();
            QTreeWidgetItem* gone = Group(0)->child(0)->child(0);
            EXPECT_EQ(gone->text(0), "<html><FONT color=\"#C0C0C0\">Bench</FONT>");
            EXPECT_EQ(gone->checkState(0), Qt::Unchecked);
            EXPECT_FALSE(gone->flags() & Qt::ItemIsUserCheckable);
            Form->SelectItem(gone);
            EXPECT_EQ(Form->DevicePage(), "DeviceUSB");
            EXPECT_TRUE(Form->Action("ActionDeviceDisconnect")->isEnabled());
            EXPECT_EQ(Form->Action("ActionDeviceUSBLock")->isEnabled(), !locked);
            EXPECT_EQ(Form->Action("ActionDeviceUSBUnlock")->isEnabled(), locked);
            EXPECT_FALSE(Form->Action("ActionDeviceConnect")->isEnabled());
            // The device still there can be taken instead.
            Form->SelectItem(Group(0)->child(0)->child(1));
            EXPECT_TRUE(Form->Action("ActionDeviceConnect")->isEnabled());
        }
        EXPECT_EQ(USBDeviceRow(USB[0x0E000101], 0x0E000101, &Table->Slots[0].Device).Image,
                  locked ? ImgUsedLocked : ImgDevice);
        Form->SelectItem(Group(0)->child(0)->child(0));
        if (!locked) {
            // Lock: the instance waits for this device and takes it again when it comes back.
            Form->Action("ActionDeviceUSBLock")->trigger();
            EXPECT_TRUE(Table->Slots[0].Device.Lock);
            EXPECT_TRUE(USB[0x0E000101].Lock);
            EXPECT_EQ(Table->Slots[0].Device.ID, 0x0E000101);
            EXPECT_FALSE(Form->Action("ActionDeviceUSBLock")->isEnabled());
            EXPECT_TRUE(Form->Action("ActionDeviceUSBUnlock")->isEnabled());
        }
        // Disconnect lets it go: the instance has no device any more, and nothing was connected
        // to be logged as disconnected.
        Host.Log.clear();
        Form->Action("ActionDeviceDisconnect")->trigger();
        EXPECT_FALSE(Table->Slots[0].Device.Used);
        EXPECT_EQ(Table->Slots[0].Device.ID, 0);
        EXPECT_FALSE(Table->Slots[0].Device.Lock);
        EXPECT_FALSE(Host.Log.join('|').contains("USB device disconnected"))
            << Host.Log.join('|').toStdString();
        // The slot is the fixture's again for the next pass.
        Table->Slots[0].Device.Used = 1;
        Table->Slots[0].Device.ID = 0x0E000101;
        Table->Slots[0].Device.DType = 14;
        USB[0x0E000101].Used = 1;
        Form->reject();
    }
}

// The USB page's buttons: beside the SPI Speed group in columns (Lock, Unlock, Connect, Disconnect
// in one; the device's commands in the next), in rows without it (Connect and Disconnect, Lock and
// Unlock), whichever device was shown before.
TEST_F(FormDeviceTest, USBPageButtonsHaveALayoutWithAndWithoutTheSPIGroup) {
    USB[0x0E000101].FastSPIEnabled = 1;
    Form->PrepareDeviceManager();
    Form->show();
    const auto at = [this](const char* name) {
        QWidget* w = Form->Control(QString::fromLatin1(name));
        return w->mapTo(Form.get(), QPoint(0, 0));
    };
    for (const bool fast : {true, false, true}) {
        SCOPED_TRACE(fast ? "SPI group" : "no SPI group");
        Form->SelectItem(Group(0)->child(0)->child(fast ? 0 : 1));
        QApplication::processEvents();
        ASSERT_EQ(Form->Control("GroupBoxSPI")->isVisible(), fast);
        const QPoint lock = at("USBButtonLock"), unlock = at("USBButtonUnlock"),
                     connect = at("USBButtonConnect"), disconnect = at("USBButtonDisconnect"),
                     indicate = at("USBButtonDeviceIndicate"), shortcut = at("USBButtonDeviceShortcut"),
                     firmware = at("USBButtonDeviceFirmware");
        if (fast) {
            const QPoint group = at("GroupBoxSPI");
            for (const QPoint& p : {unlock, connect, disconnect})
                EXPECT_EQ(p.x(), lock.x());
            EXPECT_LT(lock.y(), unlock.y());
            EXPECT_LT(unlock.y(), connect.y());
            EXPECT_LT(connect.y(), disconnect.y());
            EXPECT_GT(lock.x(), group.x());
            EXPECT_EQ(indicate.y(), unlock.y());
            EXPECT_EQ(firmware.y(), disconnect.y());
            EXPECT_GT(indicate.x(), lock.x());
        } else {
            EXPECT_EQ(connect.y(), disconnect.y());
            EXPECT_EQ(lock.y(), unlock.y());
            EXPECT_LT(connect.y(), lock.y());
            EXPECT_EQ(lock.x(), connect.x());
            EXPECT_EQ(indicate.y(), connect.y());
            EXPECT_EQ(shortcut.y(), lock.y());
            EXPECT_GT(firmware.y(), shortcut.y());
            EXPECT_GT(indicate.x(), disconnect.x());
        }
    }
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
    // Typed aliases join the editor's drop-down, newest first; it keeps the last ten.
    EXPECT_EQ(alias->itemText(0), "Lab");
    for (int n = 0; n <= 10; ++n) {
        alias->setFocus();
        QApplication::processEvents();
        alias->setEditText(QStringLiteral("Dev%1").arg(n));
        Key(alias->lineEdit(), Qt::Key_Return);
        QApplication::processEvents();
    }
    EXPECT_EQ(USB[0x0E000202].Alias.Text(), "Dev10");
    EXPECT_EQ(alias->count(), 10);
    EXPECT_EQ(alias->itemText(0), "Dev10");
    EXPECT_EQ(alias->findText("Lab"), -1);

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

// Opening the alias editor's drop-down or its edit popup does not leave the editor: the typed alias
// is taken only on leaving it or on Enter, and Esc still brings back the alias it had.
TEST_F(FormDeviceTest, PopupsOverTheAliasEditorKeepItsEdit) {
    Form->PrepareDeviceManager();
    Form->show();
    Form->SelectItem(Group(0)->child(0)->child(1));
    auto* alias = qobject_cast<QComboBox*>(Form->Control("USBEditAlias"));
    ASSERT_NE(alias, nullptr);
    const QString before = USB[0x0E000202].Alias.Text();
    for (const bool dropDown : {true, false}) {
        alias->setFocus();
        QApplication::processEvents();
        alias->lineEdit()->selectAll();
        Type(alias->lineEdit(), QStringLiteral("Zed"));
        if (dropDown) {
            alias->showPopup();
            QApplication::processEvents();
            alias->hidePopup();
        } else {
            EditPopup("USBEditAlias");
        }
        QApplication::processEvents();
        EXPECT_EQ(USB[0x0E000202].Alias.Text(), before) << dropDown;
        EXPECT_EQ(alias->currentText(), "Zed") << dropDown;
        Key(alias->lineEdit(), Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_EQ(USB[0x0E000202].Alias.Text(), before) << dropDown;
        EXPECT_EQ(alias->currentText(), before) << dropDown;
    }
}

TEST_F(FormDeviceTest, CommandsAndControlsAreRegisteredByName) {
    for (const char* name : {"ActionDeviceConnect",
                             "ActionDeviceDisconnect",
                             "ActionDeviceUSBLock",
                             "ActionDeviceUSBUnlock",
                             "ActionDeviceUSBIndicate",
                             "ActionDeviceShortcut",
                             "ActionDeviceFirmware",
                             "ActionDeviceUpdate",
                             "ActionDeviceDeleteAlias",
                             "ActionDeviceDeleteQuick",
                             "ActionDeviceDeleteDevice",
                             "ActionDeviceQuick1",
                             "ActionDeviceQuick2",
                             "ActionDeviceQuick3",
                             "ActionDeviceExpandAll",
                             "ActionDeviceColapseAll",
                             "ActionDeviceEditClear",
                             "ActionDeviceEditCut",
                             "ActionDeviceEditCopy",
                             "ActionDeviceEditPaste",
                             "ActionDeviceEditSelectAll",
                             "ActionDeviceEditClearHistory",
                             "ActionDeviceExport",
                             "ActionDevicePreferences",
                             "ActionDeviceViewUnconnect",
                             "ActionCloudMAdd",
                             "ActionUDPAdd",
                             "ActionCOMAdd",
                             "ActionCloudAdd",
                             "ActionCloudListGW",
                             "ActionCloudUpdateGW",
                             "ActionUDPAddGW",
                             "ActionUDPSearch",
                             "ActionUDPUpdateGW",
                             "ActionUDPReset",
                             "ActionCOMDefault",
                             "ActionCOMIndicate",
                             "ActionCOMReset",
                             "ActionCOMUpdate"})
        EXPECT_NE(Form->Action(QString::fromLatin1(name)), nullptr) << name;
    // A name nothing registered is reported, not silently missing.
    QStringList reported;
    const TUnknownNameHandler previous = SetUnknownNameHandler(
        [&](const QString& kind, const QString& name) { reported << kind + ':' + name; });
    EXPECT_EQ(Form->Action("ActionDeviceNothing"), nullptr);
    EXPECT_EQ(Form->Control("NoSuchControl"), nullptr);
    SetUnknownNameHandler(previous);
    EXPECT_EQ(reported, (QStringList{"Device manager action:ActionDeviceNothing",
                                     "Device manager control:NoSuchControl"}));
    const struct {
        const char* Name;
        const char* Shortcut;
    } keys[] = {{"ActionDeviceEditClear", "Ctrl+D"},   {"ActionDeviceExport", "Ctrl+E"},
                {"ActionDevicePreferences", "Ctrl+P"}, {"ActionDeviceViewUnconnect", "Ctrl+U"},
                {"ActionDeviceUSBIndicate", "F11"},    {"ActionCloudMAdd", "Shift+Ctrl+C"},
                {"ActionUDPAdd", "Shift+Ctrl+D"},      {"ActionCOMAdd", "Shift+Ctrl+M"}};
    for (const auto& k : keys)
        EXPECT_EQ(Form->Action(k.Name)->shortcut(), QKeySequence(QString::fromLatin1(k.Shortcut))) << k.Name;
    // The USB page's buttons by their names and the commands they press.
    const std::pair<const char*, const char*> usbButtons[] = {
        {"USBButtonConnect", "ActionDeviceConnect"},           {"USBButtonDisconnect", "ActionDeviceDisconnect"},
        {"USBButtonLock", "ActionDeviceUSBLock"},              {"USBButtonUnlock", "ActionDeviceUSBUnlock"},
        {"USBButtonDeviceIndicate", "ActionDeviceUSBIndicate"}, {"USBButtonDeviceShortcut", "ActionDeviceShortcut"},
        {"USBButtonDeviceFirmware", "ActionDeviceFirmware"}};
    for (const auto& [name, action] : usbButtons) {
        auto* button = qobject_cast<QToolButton*>(Form->Control(QString::fromLatin1(name)));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->defaultAction(), Form->Action(action)) << name;
    }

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

// The edit popup over the editors and fields of the pages and the information window: the
// commands it shows and offers by the control, and the command picked in it.
TEST_F(FormDeviceTest, EditPopupOfThePagesAndTheInformationWindow) {
    Lists.CloudsInfo[1].Gateways[0x0A000001].Users = {QStringLiteral("anna"), QStringLiteral("bob")};
    Form->PrepareDeviceManager();
    Form->show();
    QClipboard* clipboard = QApplication::clipboard();

    Form->SelectItem(Group(0)->child(0)->child(0));
    clipboard->setText(QStringLiteral("Desk"));
    EXPECT_EQ(EditPopup("USBEditAlias"), "Clear,[Cut],[Copy],Paste,SelectAll");
    EXPECT_EQ(EditPopup("USBEditAlias", "SelectAll"), "Clear,[Cut],[Copy],Paste,SelectAll");
    EXPECT_EQ(EditPopup("USBEditAlias", "Copy"), "Clear,Cut,Copy,Paste,[SelectAll]");
    EXPECT_EQ(clipboard->text(), "Bench");
    EXPECT_EQ(EditPopup("USBEditID"), "[Copy],SelectAll");

    // The gateway's password offers Paste only while the clipboard holds text; its users copy the
    // chosen name.
    Form->SelectItem(Group(1)->child(0)->child(0));
    EXPECT_EQ(EditPopup("CloudEditGWPwd"), "Clear,Paste");
    clipboard->clear();
    EXPECT_EQ(EditPopup("CloudEditGWPwd"), "Clear");
    qobject_cast<QListWidget*>(Form->Control("CloudListUser"))->setCurrentRow(1);
    EXPECT_EQ(EditPopup("CloudListUser", "Copy"), "Copy");
    EXPECT_EQ(clipboard->text(), "bob");

    // A new cloud account (the clipboard holds the user name): the server path keeps a history.
    Form->Action("ActionCloudMAdd")->trigger();
    EXPECT_EQ(EditPopup("EditCloudPath"), "Clear,[Cut],[Copy],Paste,SelectAll,ClearHistory");
    EXPECT_EQ(EditPopup("EditCloudAlias"), "Clear,[Cut],[Copy],Paste,[SelectAll]");

    Form->Action("ActionUDPAdd")->trigger();
    EXPECT_EQ(EditPopup("EditUDPHost"), "Clear,[Cut],[Copy],Paste,[SelectAll],ClearHistory");
    EXPECT_EQ(EditPopup("EditUDPLocalPort"), "Clear,[Cut],[Copy],Paste,SelectAll");
    EXPECT_EQ(EditPopup("ListUDPSearch"), "Clear,[Copy]");
    EXPECT_EQ(EditPopup("EditUDPLocal"), "Copy");

    Form->SelectItem(Group(2)->child(0));
    EXPECT_EQ(EditPopup("UDPEditGWAlias"), "Clear,[Cut],[Copy],Paste,[SelectAll]");
    EXPECT_EQ(EditPopup("UDPEditGWID"), "[Copy],SelectAll");

    // After the popup every command is back for the keys of the window.
    for (const char* c : {"Clear", "Cut", "Copy", "Paste", "SelectAll"}) {
        const QAction* a = Form->Action(QStringLiteral("ActionDeviceEdit") + QLatin1String(c));
        EXPECT_TRUE(a->isVisible() && a->isEnabled()) << c;
    }

    Form->hide();
    Form->PrepareUSBDeviceInfo();
    Form->show();
    EXPECT_EQ(EditPopup("LabelPar1"), "[Copy],SelectAll");
}

// The tree's popup judges Delete Device by the device as it is when the menu opens: a gateway
// plugged in since it was selected cannot be deleted.
TEST_F(FormDeviceTest, TreePopupJudgesDeleteByTheDeviceAsItIsNow) {
    Form->PrepareDeviceManager();
    Form->show();
    QTreeWidgetItem* away = Group(0)->child(1)->child(0);
    Form->SelectItem(away);
    QAction* remove = Form->Action(QStringLiteral("ActionDeviceDeleteDevice"));
    EXPECT_TRUE(remove->isEnabled());
    const struct {
        bool plugged;
        bool deletable;
    } rows[] = {{true, false}, {false, true}};
    for (const auto& r : rows) {
        USB[0x03000303].Connect = r.plugged;
        QString menuName;
        bool enabled = !r.deletable;
        TPopupWatch watch([&](QMenu* menu) {
            menuName = menu->objectName();
            enabled = remove->isEnabled();
            menu->close();
        });
        QWidget* viewport = Form->Tree()->viewport();
        const QPoint at = Form->Tree()->visualItemRect(away).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        EXPECT_EQ(menuName, "DevicePopupMenu");
        EXPECT_EQ(enabled, r.deletable) << r.plugged;
    }
}

// "What is this" on the Devices page and on the information page starts the help pick.
TEST_F(FormDeviceTest, WhatIsThisButtonsStartTheHelpPick) {
    Form->PrepareDeviceManager();
    Form->show();
    for (const char* name : {"HelpButtonDevice", "HelpButton"}) {
        if (QLatin1String(name) == QLatin1String("HelpButton")) {
            Form->hide();
            Form->PrepareUSBDeviceInfo();
            Form->show();
        }
        auto* button = Form->findChild<QToolButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_TRUE(button->isVisible()) << name;
        EXPECT_EQ(button->toolTip(), "What is this");
        button->click();
        EXPECT_TRUE(QWhatsThis::inWhatsThisMode()) << name;
        QWhatsThis::leaveWhatsThisMode();
    }
}

// The gateway's user list and the search list open their menu only while they have the focus; a
// new account's server is the maker's cloud service, whichever account was shown before.
TEST_F(FormDeviceTest, ListMenusNeedTheFocusAndANewAccountStartsAtTheMakersService) {
    Lists.CloudsInfo[1].Gateways[0x0A000001].Users = {QStringLiteral("anna")};
    Form->PrepareDeviceManager();
    Form->show();
    QApplication::setActiveWindow(Form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    TPopupWatch watch([](QMenu* menu) {
        ADD_FAILURE() << menu->objectName().toStdString();
        menu->close();
    });
    const auto popupWithoutFocus = [this](const char* name, const char* other) {
        auto* list = qobject_cast<QAbstractScrollArea*>(Form->Control(QString::fromLatin1(name)));
        ASSERT_NE(list, nullptr) << name;
        Form->Control(QString::fromLatin1(other))->setFocus();
        QApplication::processEvents();
        ASSERT_FALSE(list->hasFocus());
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(2, 2),
                                list->viewport()->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(list->viewport(), &event);
        QApplication::processEvents();
    };
    Form->SelectItem(Group(1)->child(0)->child(0)); // the account shown before, then its gateway
    popupWithoutFocus("CloudListUser", "CloudEditGWPwd");
    Form->Action("ActionUDPAdd")->trigger();
    popupWithoutFocus("ListUDPSearch", "EditUDPHost");

    Form->SelectItem(Group(1)->child(0));
    Form->Action("ActionCloudMAdd")->trigger();
    EXPECT_EQ(qobject_cast<QComboBox*>(Form->Control("EditCloudPath"))->currentText(),
              QStringLiteral("https://") + QLatin1String(OrvaCloudServer));
}

// A new account is typed in and Enter in its password adds it, as the Add button does; an Add that
// fails (here without an internet connection) keeps the alias and the path and empties the login.
TEST_F(FormDeviceTest, EnterInTheNewAccountsPasswordAddsIt) {
    Form->PrepareDeviceManager();
    Form->show();
    QApplication::setActiveWindow(Form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    Form->Action("ActionCloudMAdd")->trigger();
    auto* alias = qobject_cast<QLineEdit*>(Form->Control("EditCloudAlias"));
    auto* path = qobject_cast<QComboBox*>(Form->Control("EditCloudPath"));
    auto* user = qobject_cast<QComboBox*>(Form->Control("EditCloudUserName"));
    auto* password = qobject_cast<QLineEdit*>(Form->Control("EditCloudPassword"));
    ASSERT_TRUE(alias && path && user && password);
    EXPECT_TRUE(alias->hasFocus());
    Type(alias, QStringLiteral("Lab"));
    EXPECT_TRUE(path->currentText().startsWith(QStringLiteral("https://")));
    const QString server = QStringLiteral("https://cloud.test");
    path->setFocus();
    path->setEditText(server);
    user->setFocus();
    Type(user->lineEdit(), QStringLiteral("anna"));
    password->setFocus();
    Type(password, QStringLiteral("pw"));
    QApplication::processEvents();
    ASSERT_TRUE(Form->Action("ActionCloudAdd")->isEnabled());
    SetInternetConnectedQuery([] { return false; });
    Boxes.Messages.clear();
    QTest::keyClick(password, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(Boxes.Messages.size(), 1u);
    EXPECT_TRUE(Boxes.Messages[0].Text.contains(QStringLiteral("Internet connection is not available")));
    EXPECT_EQ(Lists.CloudsInfo.size(), 1);
    EXPECT_EQ(alias->text(), QStringLiteral("Lab"));
    EXPECT_EQ(path->currentText(), server);
    EXPECT_TRUE(user->currentText().isEmpty());
    EXPECT_TRUE(password->text().isEmpty());
    EXPECT_FALSE(password->hasFocus()); // left for Add, as a click on it leaves it
}

// Choosing a COM row lists the computer's serial ports again: a port that came since is offered.
TEST_F(FormDeviceTest, SelectingAComRowListsThePortsAgain) {
    Form->PrepareDeviceManager();
    Form->SelectItem(Group(3)->child(0));
    auto* port = qobject_cast<QComboBox*>(Form->Control("COMEditPort"));
    QTemporaryDir ports;
    const QString late = ports.filePath(QStringLiteral("ttyLATE"));
    QFile(late).open(QIODevice::WriteOnly); // a port name the computer lists is a device file
    ASSERT_LT(port->findText(late), 0);
    COM.SetExtraPorts({Kit.PortName(), late});
    Form->SelectItem(Group(2)->child(0));
    Form->SelectItem(Group(3)->child(0));
    EXPECT_GE(port->findText(late), 0);
    EXPECT_EQ(port->currentText(), Kit.PortName());
}

// A rebuild of the tree (here by View Unconnect, Ctrl+U) restores the selected row and gives the
// tree the focus, also when a page's editor had it.
TEST_F(FormDeviceTest, RebuildingTheTreeFocusesTheRestoredRow) {
    Form->PrepareDeviceManager();
    Form->show();
    QApplication::setActiveWindow(Form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    QTreeWidgetItem* gateway = Group(2)->child(0);
    const QString text = gateway->text(0);
    Form->SelectItem(gateway);
    QWidget* alias = Form->Control("UDPEditGWAlias");
    alias->setFocus();
    QApplication::processEvents();
    ASSERT_FALSE(Form->Tree()->hasFocus());
    QTest::keyClick(alias, Qt::Key_U, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_TRUE(Form->Tree()->hasFocus());
    ASSERT_NE(Form->Tree()->currentItem(), nullptr);
    EXPECT_EQ(Form->Tree()->currentItem()->text(0), text);
}

// View Unconnect (Ctrl+U) filters the tree only while the window shows it: in an information window
// the key leaves the filter and its check mark as they are.
TEST_F(FormDeviceTest, ViewUnconnectActsOnlyOnTheDeviceTree) {
    QAction* view = Form->Action("ActionDeviceViewUnconnect");
    const auto activate = [this] {
        Form->show();
        QApplication::setActiveWindow(Form.get());
        return QTest::qWaitForWindowActive(Form.get());
    };
    Form->PrepareUSBDeviceInfo();
    ASSERT_TRUE(activate());
    QTest::keyClick(Form->Control("LabelPar1"), Qt::Key_U, Qt::ControlModifier);
    EXPECT_TRUE(view->isChecked());
    Form->hide();

    Form->PrepareDeviceManager();
    ASSERT_TRUE(activate());
    QTreeWidgetItem* away = Group(0)->child(1)->child(0);
    EXPECT_FALSE(away->isHidden());
    QTest::keyClick(Form->Tree(), Qt::Key_U, Qt::ControlModifier);
    EXPECT_FALSE(view->isChecked());
    EXPECT_TRUE(Group(0)->child(1)->child(0)->isHidden());
}

// Ctrl+M in the module window closes it with Cancel, also from a value field; the device window
// stays open.
TEST_F(FormDeviceTest, CtrlMClosesTheModuleWindow) {
    TModuleInfo module = ModuleOS402D();
    Services.ModuleInfo = [&module] { return &module; };
    Form = std::make_unique<TFormDevice>(Services);
    const struct {
        bool Module;
        const char* Focus;
        bool Closes;
    } windows[] = {{true, "LabelPar1", true}, {true, "ButtonCopy", true}, {false, "LabelPar1", false}};
    for (const auto& w : windows) {
        SCOPED_TRACE(w.Focus);
        w.Module ? Form->PrepareModuleInfo() : Form->PrepareUSBDeviceInfo();
        Form->setResult(-1);
        Form->show();
        QApplication::setActiveWindow(Form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        QWidget* focus = Form->Control(QString::fromLatin1(w.Focus));
        focus->setFocus();
        QApplication::processEvents();
        QTest::keyClick(focus, Qt::Key_M, Qt::ControlModifier);
        EXPECT_EQ(Form->isVisible(), !w.Closes);
        EXPECT_EQ(Form->result(), w.Closes ? int(QDialog::Rejected) : -1);
        Form->hide();
    }
}

// Clear (Ctrl+D) empties the COM device's identity fields on its CDC page; the read-only fields of
// the other pages keep their text.
TEST_F(FormDeviceTest, ClearEmptiesTheComDeviceIdentity) {
    TCOMDeviceInfo& com = Lists.COMInfo[1];
    com.Protocol = pCDC_ORVA;
    com.DType = 14;
    com.IDText = QStringLiteral("0E00ABCD");
    com.Ver_I = 0x010C;
    com.UpdateFW_Ver = 0x0110;
    Form->PrepareDeviceManager();
    Form->show();
    QApplication::setActiveWindow(Form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    const auto clear = [this](const char* name) {
        auto* field = qobject_cast<QLineEdit*>(Form->Control(QString::fromLatin1(name)));
        EXPECT_FALSE(field->text().isEmpty()) << name;
        field->setFocus();
        QApplication::processEvents();
        QTest::keyClick(field, Qt::Key_D, Qt::ControlModifier);
        return field->text();
    };
    Form->SelectItem(Group(3)->child(0));
    ASSERT_EQ(qobject_cast<QStackedWidget*>(Form->Control("NotebookCOM"))->currentWidget(), Form->Control("CDC"));
    for (const char* name : {"COMEditType", "COMEditID", "COMEditFWVersion", "COMEditFWVersionNew"})
        EXPECT_EQ(clear(name), QString()) << name;
    Form->SelectItem(Group(0)->child(0)->child(0));
    EXPECT_EQ(clear("USBEditID"), "0E000101");
}

// The tool bar's delete button keeps its short caption on every group and account page, so that the
// buttons after it stay on the tool bar; the popup menu and the hint name what it deletes.
TEST_F(FormDeviceTest, TheToolBarsDeleteButtonKeepsItsCaption) {
    Form->PrepareDeviceManager();
    QAction* remove = Form->Action("ActionDeviceDeleteDevice");
    auto* toolBar = Form->findChild<QToolBar*>(QStringLiteral("ToolBarDevice"));
    ASSERT_TRUE(toolBar);
    auto* button = qobject_cast<QToolButton*>(toolBar->widgetForAction(remove));
    ASSERT_TRUE(button);
    for (auto [row, named] : {std::pair<QTreeWidgetItem*, const char*>{Group(1), "Delete ORVA Clouds"},
                              {Group(1)->child(0), "Delete ORVA Cloud"},
                              {Group(2), "Delete UDP devices"},
                              {Group(3), "Delete COM devices"}}) {
        Form->SelectItem(row);
        EXPECT_EQ(remove->text(), named);
        EXPECT_EQ(remove->toolTip(), named);
        EXPECT_EQ(button->text(), "Delete device") << named;
    }
}

// The CDC page names the offered firmware, or " -" when no newer one is there to offer, as the USB
// page does.
TEST_F(FormDeviceTest, ComPageNamesOnlyAnOfferedFirmware) {
    TCOMDeviceInfo& com = Lists.COMInfo[1];
    com.Protocol = pCDC_ORVA;
    com.DType = 14;
    com.IDText = QStringLiteral("0E00ABCD");
    com.Ver_I = 0x0120;
    Form->PrepareDeviceManager();
    for (auto [offered, shown] : {std::pair<uint16_t, const char*>{0, " -"}, {0x0125, "1.25"}}) {
        com.UpdateFW_Ver = offered;
        Form->SelectItem(Group(3)->child(0));
        EXPECT_EQ(qobject_cast<QLineEdit*>(Form->Control("COMEditFWVersionNew"))->text(), shown);
        Form->SelectItem(Group(0)->child(0)->child(0));
    }
}

// The pick lists of the pages change only by a choice from their opened list: neither the keys
// that step through the items nor the mouse wheel change them while the list is closed (a changed
// port or protocol acts on the device at once).
TEST_F(FormDeviceTest, PickListsChangeOnlyFromTheirOpenedList) {
    Form->PrepareDeviceManager();
    Form->show();
    const struct {
        QTreeWidgetItem* Row;
        const char* Box;
    } boxes[] = {{Group(0)->child(0)->child(0), "ComboBoxCDC"},
                 {Group(3)->child(0), "COMEditProtocol"},
                 {Group(3)->child(0), "COMEditBaud"},
                 {Group(3)->child(0), "COMEditParity"}};
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.Box);
        Form->SelectItem(b.Row);
        auto* box = qobject_cast<QComboBox*>(Form->Control(QString::fromLatin1(b.Box)));
        ASSERT_NE(box, nullptr);
        ASSERT_GE(box->count(), 3);
        ASSERT_TRUE(box->isEnabled());
        box->setCurrentIndex(1);
        int activated = 0;
        const QMetaObject::Connection c = QObject::connect(box, &QComboBox::activated, [&] { ++activated; });
        for (int key : {int(Qt::Key_Down), int(Qt::Key_Up), int(Qt::Key_End), int(Qt::Key_Home),
                        int(Qt::Key_PageDown)}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(box, &press);
        }
        Type(box, QStringLiteral("N9"));
        for (int delta : {-120, 120}) {
            QWheelEvent wheel(QPointF(5, 5), box->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(box, &wheel);
        }
        EXPECT_EQ(box->currentIndex(), 1);
        EXPECT_EQ(activated, 0);
        QObject::disconnect(c);
        // The keyboard still opens the list to choose from.
        QKeyEvent open(QEvent::KeyPress, Qt::Key_Down, Qt::AltModifier);
        QApplication::sendEvent(box, &open);
        EXPECT_TRUE(box->view()->isVisible());
        box->hidePopup();
    }
}

// The histories of the server, user name, host and MAC editors come from the transports when the
// window opens and go back to them when it closes.
TEST_F(FormDeviceTest, EditorHistoriesLiveOnInTheTransports) {
    Form.reset();
    Lists.UDPHost = "10.0.0.1\r\ngw.example\r\n";
    Lists.UDPMAC = "00-11-22-33-44-55\r\n";
    Lists.CloudUserH = "anna\r\n";
    Lists.CloudNameH = "https://old.example\r\n";
    Form = std::make_unique<TFormDevice>(Services);
    Form->PrepareDeviceManager();
    Form->show();
    const auto entries = [this](const char* name) {
        auto* combo = qobject_cast<QComboBox*>(Form->Control(QString::fromLatin1(name)));
        QStringList list;
        for (int i = 0; combo && i < combo->count(); ++i)
            list << combo->itemText(i);
        return list;
    };
    EXPECT_EQ(entries("EditUDPHost"), QStringList({"10.0.0.1", "gw.example"}));
    EXPECT_EQ(entries("EditCloudUserName"), QStringList({"anna"}));

    // A host typed on the add page and left joins its history; Clear History empties the server's.
    Form->Action("ActionUDPAdd")->trigger();
    auto* host = qobject_cast<QComboBox*>(Form->Control("EditUDPHost"));
    EXPECT_EQ(host->currentText(), "");
    host->lineEdit()->setFocus();
    QApplication::processEvents();
    // Typed into the box as the keyboard does; "/" is not a host character.
    Type(host, QStringLiteral("127.0/.0.2"));
    EXPECT_EQ(host->currentText(), "127.0.0.2");
    Form->Tree()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(entries("EditUDPHost"), QStringList({"127.0.0.2", "10.0.0.1", "gw.example"}));
    Form->Action("ActionCloudMAdd")->trigger();
    EXPECT_EQ(EditPopup("EditCloudPath", QStringLiteral("ClearHistory")).substr(0, 5), "Clear");
    EXPECT_TRUE(entries("EditCloudPath").isEmpty());

    Form.reset();
    EXPECT_EQ(Lists.UDPHost, QByteArray("127.0.0.2\r\n10.0.0.1\r\ngw.example\r\n"));
    EXPECT_EQ(Lists.UDPMAC, QByteArray("00-11-22-33-44-55\r\n"));
    EXPECT_EQ(Lists.CloudUserH, QByteArray("anna\r\n"));
    EXPECT_EQ(Lists.CloudNameH, QByteArray());
}

// Enter on a gateway the search found adds it, as a double click does; one that answered without its
// host name is not added from the list. The list shows the address, host name and type apart, with
// the MAC address as the row's hint.
TEST_F(FormDeviceTest, EnterOnAFoundGatewayAddsIt) {
    const struct {
        const char* HostName;
        bool Added;
    } cases[] = {{"", false}, {"ORVA-GW", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.HostName);
        SimUDPGateway gateway(Network);
        SimUDPGateway::Identity id;
        id.Caption = QString::fromLatin1(c.HostName);
        gateway.SetIdentity(id);
        TScaledClock clock;
        TScopedClock scoped(clock); // the gateway answers on a real socket
        Form->PrepareDeviceManager();
        Form->show();
        Form->Action("ActionUDPAdd")->trigger();
        SearchOnLoopback(gateway, clock);
        auto* list = qobject_cast<QTreeWidget*>(Form->Control("ListUDPSearch"));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->topLevelItemCount(), 1);
        QTreeWidgetItem* row = list->topLevelItem(0);
        EXPECT_EQ(row->text(0), "127.0.0.1");
        EXPECT_EQ(row->text(1), c.HostName);
        EXPECT_EQ(row->text(2), "GW-ETH-02A"); // a type no model name matches: the name it gave
        EXPECT_EQ(row->toolTip(1), "00-11-22-AA-BB-CC");
        list->setCurrentItem(row);
        EXPECT_EQ(EditPopup("ListUDPSearch", QStringLiteral("Copy")), "Clear,Copy");
        EXPECT_EQ(QApplication::clipboard()->text(),
                  "127.0.0.1, " + row->text(1) + ", 00-11-22-AA-BB-CC, " + row->text(2));
        list->setFocus();
        const int before = int(Lists.UDPInfo.size());
        Key(list, Qt::Key_Return);
        ASSERT_EQ(int(Lists.UDPInfo.size()), before + (c.Added ? 1 : 0));
        if (c.Added) {
            EXPECT_EQ(Lists.UDPInfo.last().MAC, QStringLiteral("00-11-22-AA-BB-CC"));
        }
        EXPECT_TRUE(Form->isVisible());
    }
}

// The two information windows take their size from what they show, not from the device manager's
// pages beside them, and show the drawn pictures of the device and of the module.
TEST_F(FormDeviceTest, InformationWindowsAreSmallAndShowTheirPictures) {
    TModuleInfo module = ModuleOS402D();
    Services.ModuleInfo = [&module] { return &module; };
    Form = std::make_unique<TFormDevice>(Services);
    const auto picture = [this] {
        return qobject_cast<QLabel*>(Form->Control("DevImage"))->pixmap().toImage();
    };
    // Also after the same form showed the device manager's pages.
    Form->PrepareDeviceManager();
    Form->show();
    QApplication::processEvents();
    Form->hide();
    Form->PrepareUSBDeviceInfo();
    Form->show();
    QApplication::processEvents();
    EXPECT_LT(Form->width(), 520);
    EXPECT_LT(Form->height(), 330);
    // What is this on a value: the window's help topic.
    const auto topic = [this] {
        QWidget* value = Form->Control("LabelPar1");
        return TContextHelp::PickedTopic(value, value->mapToGlobal(QPoint(2, 2)));
    };
    EXPECT_EQ(topic(), 48);
    const QImage kit = picture();
    EXPECT_FALSE(kit.isNull());
    Form->hide();
    Form->PrepareModuleInfo();
    Form->show();
    QApplication::processEvents();
    EXPECT_LT(Form->width(), 560);
    EXPECT_LT(Form->height(), 400);
    EXPECT_EQ(topic(), 49);
    const QImage chip = picture();
    EXPECT_FALSE(chip.isNull());
    EXPECT_NE(chip, kit);
    // Every row's caption and value show whole.
    for (int i = 1; i <= 7; ++i) {
        auto* caption = qobject_cast<QLabel*>(Form->Control(QStringLiteral("LabelN%1").arg(i)));
        auto* value = qobject_cast<QLineEdit*>(Form->Control(QStringLiteral("LabelPar%1").arg(i)));
        EXPECT_GE(caption->width(), caption->fontMetrics().horizontalAdvance(caption->text().remove('&')))
            << i;
        EXPECT_GE(value->width(), value->fontMetrics().horizontalAdvance(value->text())) << i;
    }
}

// Copy puts the module's text on the clipboard with the type as the window shows it: "-IL" once.
TEST_F(FormDeviceTest, CopyNamesTheModuleTypeAsTheWindowShowsIt) {
    TModuleInfo module = ModuleOS402D();
    Services.ModuleInfo = [&module] { return &module; };
    Form = std::make_unique<TFormDevice>(Services);
    for (const bool il : {false, true}) {
        SCOPED_TRACE(il);
        module.IL = il;
        Form->PrepareModuleInfo();
        const QString type = qobject_cast<QLineEdit*>(Form->Control("LabelPar1"))->text();
        ASSERT_EQ(type.endsWith(QLatin1String("-IL")), il);
        QApplication::clipboard()->clear();
        qobject_cast<QPushButton*>(Form->Control("ButtonCopy"))->click();
        EXPECT_TRUE(
            QApplication::clipboard()->text().startsWith("TR module type: " + type + ", MID: 81001234, "))
            << QApplication::clipboard()->text().toStdString();
    }
}

// The module window's values by the module's OS and by an active service tool, with the marks of an
// unofficial build; Set to Project refuses an OS the settings do not list.
TEST_F(FormDeviceTest, ModuleWindowValuesMarksAndSetToProject) {
    TModuleInfo module;
    bool tool = false;
    int toolProgrammer = 0;
    Services.ModuleInfo = [&module] { return &module; };
    Services.ServiceToolActive = [&tool] { return tool; };
    Services.ServiceToolProgrammerVersion = [&toolProgrammer] { return toolProgrammer; };
    int setType = -1;
    Services.SetModuleAndOS = [&setType](int type, int) { setType = type; };
    Form = std::make_unique<TFormDevice>(Services);
    const struct {
        int OS_B;
        bool Official, Tool;
        int ToolProgrammer;
        bool NoType; // module type and FCC ID "-" (an OS before 3.05)
        const char *Original, *CheckSum;
        bool Unofficial;
    } cases[] = {
        {0x34, true, false, 0, true, "-", "-", false},
        {0x36, true, false, 0, false, "-", "-", false},
        {0x42, true, false, 0, false, "3.08D (0879)", "1A2B", false},
        {0x42, false, false, 0, false, "3.08D (0879)", "1A2B", true},
        {0x42, true, true, 23, false, "3.08D (0879)", "-", false},
        {0x42, true, true, 22, false, "-", "-", false},
    };
    const auto value = [this](int row) {
        return qobject_cast<QLineEdit*>(Form->Control(QStringLiteral("LabelPar%1").arg(row)))->text();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.OS_B * 1000 + c.ToolProgrammer);
        module = TModuleInfo();
        module.MType = 4;
        module.MCU = PIC16LF1938;
        module.OS_B = c.OS_B;
        module.OS = QStringLiteral("4.02D");
        module.OS_Build = QStringLiteral("08D7");
        module.OS_OriginalBuild = QStringLiteral("3838");
        module.OS_CheckSum = 0x1A2B;
        module.FCC = true;
        module.OS_Official = c.Official;
        tool = c.Tool;
        toolProgrammer = c.ToolProgrammer;
        Form->PrepareModuleInfo();
        EXPECT_EQ(value(1) == "-", c.NoType);
        EXPECT_EQ(value(2) == "-", c.NoType);
        EXPECT_EQ(value(6), c.Original);
        EXPECT_EQ(value(7), c.CheckSum);
        EXPECT_EQ(Form->Control("LabelPar5")->toolTip() == "Unofficial OS build", c.Unofficial);
        EXPECT_EQ(Form->Control("LabelPar7")->toolTip() == "Unofficial OS build", c.Unofficial);
        EXPECT_EQ(Form->Control("LabelN5")->toolTip() == "Unofficial OS build", c.Unofficial);
    }
    // An original build neither built in nor in the table: the row's caption turns red with its
    // field, the hint stays on the field.
    module.OS_Official = true;
    module.OS_OriginalBuild = QStringLiteral("1234");
    tool = false;
    Form->PrepareModuleInfo();
    const auto red = [this](const char* name) {
        QWidget* w = Form->Control(QString::fromLatin1(name));
        w->ensurePolished();
        return w->palette().color(w->foregroundRole()) == QColor(Qt::red);
    };
    EXPECT_EQ(Form->Control("LabelPar6")->toolTip(), "Unofficial OS build");
    EXPECT_TRUE(red("LabelN6"));
    EXPECT_EQ(Form->Control("LabelN6")->toolTip(), QString());
    EXPECT_FALSE(red("LabelN5"));
    // An OS the settings do not list: told, the project unchanged.
    module.OS = QStringLiteral("9.99Z");
    Form->PrepareModuleInfo();
    Boxes.Messages.clear();
    qobject_cast<QPushButton*>(Form->Control("ButtonSetProject"))->click();
    ASSERT_EQ(Boxes.Messages.size(), 1u);
    EXPECT_EQ(Boxes.Messages[0].Text, "Not supported OS version.");
    EXPECT_EQ(setType, -1);
}

// The pages' pictures: the device family's drawing; a user gateway's own picture file from the user
// pictures' folder (the plain device picture, which models without a picture of their own such as
// the PK-U3 show too, when the list does not know the gateway's type, and the product link hidden);
// a cloud version text longer than its column widens the column.
TEST_F(FormDeviceTest, PagesShowDevicePicturesAndWholeVersions) {
    QTemporaryDir pictures;
    QImage own(40, 30, QImage::Format_RGB32);
    own.fill(Qt::magenta);
    ASSERT_TRUE(own.save(pictures.filePath(QStringLiteral("box.png"))));
    Services.UserPictureFolder = pictures.path();
    Lists.UDPUserInfo.append(
        {QStringLiteral("Box"), QStringLiteral("box.png"), QStringLiteral("https://x.example")});
    TUDPGWInfo user = Lists.UDPInfo[1];
    user.Key = 3;
    user.Type = UDPUserType;
    user.UserType = QStringLiteral("Box");
    Lists.UDPInfo.insert(3, user);
    user.Key = 4;
    user.UserType = QStringLiteral("Unknown box");
    Lists.UDPInfo.insert(4, user);
    Lists.CloudsInfo[1].Version = QStringLiteral("Account service 12.3");
    Form = std::make_unique<TFormDevice>(Services);
    Form->PrepareDeviceManager();
    Form->show();
    const auto picture = [this](const char* name) {
        return qobject_cast<QLabel*>(Form->Control(QString::fromLatin1(name)))->pixmap().toImage();
    };
    Form->SelectItem(Group(0)->child(0)->child(0));
    EXPECT_FALSE(picture("USBImageDevice").isNull());
    const auto udpRow = [this](int32_t key) {
        for (int i = 0; i < Group(2)->childCount(); ++i)
            if (Group(2)->child(i)->data(0, Qt::UserRole).toInt() == key)
                return Group(2)->child(i);
        return static_cast<QTreeWidgetItem*>(nullptr);
    };
    Form->SelectItem(udpRow(1));
    EXPECT_FALSE(picture("UDPImageDevice").isNull());
    Form->SelectItem(udpRow(3));
    EXPECT_EQ(picture("UDPImageDevice").convertToFormat(QImage::Format_RGB32), own);
    EXPECT_TRUE(Form->Control("LabelUDPDeviceWWW")->isVisibleTo(Form.get()));
    Form->SelectItem(udpRow(4));
    EXPECT_FALSE(picture("UDPImageDevice").isNull());
    EXPECT_EQ(picture("UDPImageDevice"), DevicePictureImage(0).toImage());
    EXPECT_EQ(GetDeviceImageIndex(2), 0); // PK-U3
    EXPECT_FALSE(Form->Control("LabelUDPDeviceWWW")->isVisibleTo(Form.get()));

    const QString version = Group(1)->child(0)->text(2);
    EXPECT_EQ(version, "vAccount service 12.3");
    EXPECT_GE(Form->Tree()->columnWidth(2), Form->Tree()->fontMetrics().horizontalAdvance(version));
}

// Double-clicking the account's server or user name opens it as a web address; a name that is no
// address opens nothing. "< Back" belongs to the firmware page: the tree's other pages hide it.
// A window closed by its caption keeps the alias being typed.
TEST_F(FormDeviceTest, AccountLinksBackButtonAndAnAliasTypedAtClose) {
    Form->PrepareDeviceManager();
    Form->show();
    Form->SelectItem(Group(1)->child(0));
    QList<QUrl>& opened = TOpenedUrls::Instance().Urls;
    opened.clear();
    for (const char* name : {"LabelEditCloudPath", "LabelEditCloudUserName"}) {
        QWidget* label = Form->Control(QString::fromLatin1(name));
        QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(4, 4), label->mapToGlobal(QPointF(4, 4)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(label, &click);
    }
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://cloud.example"))});

    Form->SelectItem(Group(0)->child(0)->child(0));
    Form->Action("ActionDeviceFirmware")->trigger();
    ASSERT_EQ(Form->DevicePage(), "DeviceFirmware");
    EXPECT_TRUE(Form->Control("ButtonBack")->isVisibleTo(Form.get()));
    Form->SelectItem(Group(2)->child(0));
    EXPECT_EQ(Form->DevicePage(), "DeviceUDP");
    EXPECT_FALSE(Form->Control("ButtonBack")->isVisibleTo(Form.get()));

    Form->SelectItem(Group(0)->child(0)->child(1));
    auto* alias = qobject_cast<QComboBox*>(Form->Control("USBEditAlias"));
    alias->setFocus();
    QApplication::processEvents();
    Type(alias->lineEdit(), QStringLiteral("Desk"));
    Form->close();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(USB[0x0E000202].Alias.Text(), "Desk");
}

// The Path and Username captions focus the field the account page shows: the drop-downs for a new
// account, the read-only fields for a stored one.
TEST_F(FormDeviceTest, AccountCaptionsFocusTheFieldsShown) {
    Form->PrepareDeviceManager();
    const auto caption = [this](const char* text) {
        for (QLabel* l : Form->findChildren<QLabel*>())
            if (l->text() == QLatin1String(text))
                return l;
        ADD_FAILURE() << text;
        return static_cast<QLabel*>(nullptr);
    };
    Form->SelectItem(Group(1)->child(0));
    ASSERT_TRUE(caption("Path:") && caption("Username:"));
    EXPECT_EQ(caption("Path:")->buddy(), Form->Control("LabelEditCloudPath"));
    EXPECT_EQ(caption("Username:")->buddy(), Form->Control("LabelEditCloudUserName"));
    Form->Action("ActionCloudMAdd")->trigger();
    EXPECT_EQ(caption("Path:")->buddy(), Form->Control("EditCloudPath"));
    EXPECT_EQ(caption("Username:")->buddy(), Form->Control("EditCloudUserName"));
}

// Leaving a gateway's alias while the gateway has no password says that the password comes first,
// whether or not the alias was typed in, and the stored alias stays.
TEST_F(FormDeviceTest, GatewayAliasWithoutPasswordIsRefusedOnEveryVisit) {
    for (TGWInfo& gw : Lists.CloudsInfo[1].Gateways) {
        gw.Password.clear();
        gw.Alias = QStringLiteral("Roof");
    }
    Form->PrepareDeviceManager();
    Form->show();
    QApplication::setActiveWindow(Form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    Form->SelectItem(Group(1)->child(0)->child(0));
    ASSERT_EQ(Form->DevicePage(), "DeviceCLOUD");
    auto* alias = qobject_cast<QComboBox*>(Form->Control("CloudEditGWAlias"));
    ASSERT_NE(alias, nullptr);
    for (const QString& typed : {QString(), QStringLiteral("X")}) {
        Boxes.Messages.clear();
        alias->setFocus();
        QApplication::processEvents();
        Type(alias->lineEdit(), typed);
        Form->Tree()->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(Boxes.Messages.size(), 1u) << typed.toStdString();
        EXPECT_EQ(Boxes.Messages[0].Text, "The GW password must be set before the Alias is changed.");
        EXPECT_EQ(alias->currentText(), "Roof");
    }
    for (const TGWInfo& gw : Lists.CloudsInfo[1].Gateways)
        EXPECT_EQ(gw.Alias, "Roof");
}

// Every page of the window and the two information windows under a real X server: this test runs
// itself again there and saves build/screenshots/devicemanager_*.png.
TEST_F(FormDeviceTest, ScreenshotsUnderARealXServer) {
    const QString folder = QStringLiteral(ORVA_BINARY_DIR "/screenshots/");
    const QStringList pages = {"tree", "usb", "cloud",   "cloudgw",    "udpadd",   "udpsearch",
                               "udp",  "com", "usbinfo", "moduleinfo"};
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
        {
            // A gateway the search found, in the list's columns.
            SimUDPGateway gateway(Network);
            TScaledClock clock;
            TScopedClock scoped(clock);
            SearchOnLoopback(gateway, clock);
            shot("udpsearch");
        }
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
