/*
 * Connects one program instance to a device over USB, a serial port, UDP and the cloud, and checks
 * what the user interface, the instance table and the transport lists say afterwards. The peers
 * are simulated and live in the fixture, next to the real transport objects. A connect or
 * disconnect call writes its result to slot 0 of the table and to the lists, and reports logs,
 * panels and actions to a recording host. Broadcasts go from that host through the event queue
 * back to the instance, so a test has to pump events before it looks at their effect.
 */
#include "devicemanagerfixture.h"

#include "common/displaynames.h"
#include "common/instancetable.h"
#include "device/cloud.h"
#include "device/com.h"
#include "device/myusbdevice.h"
#include "state/transportlists.h"
#include "device/udp.h"
#include "device/usbenumeration.h"
#include "device/usbtransfer.h"
#include "ide/shell/instancemessages.h"
#include "logs/logterminaltable.h"
#include "platform/clock.h"
#include "platform/internetconnection.h"
#include "scaledclock.h"
#include "sim/simbus.h"
#include "sim/simhttpsserver.h"
#include "sim/simkroresponder.h"
#include "sim/simmodule.h"
#include "sim/simserialkit.h"
#include "sim/simudpgateway.h"
#include "state/project.h"
#include "state/setupide.h"
#include "testsupport.h"
#include "tools/devicemanager/comparameters.h"
#include "tools/devicemanager/deviceconnection.h"

#include <QCoreApplication>
#include <QMap>
#include <QSslCertificate>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString Tls(const char* name) {
    return TestDataPath(QStringLiteral("tls/") + QLatin1String(name));
}

// Gives -1 when the machine lists no loopback address; the UDP test asserts on this before it uses
// the index.
int LoopbackIndex() {
    return int(TUDP::GetLocalIP().indexOf(QStringLiteral("127.0.0.1")));
}

// The cloud service for one account with one gateway.
SimHttpsServer::Response Service(const SimHttpsServer::Request& r) {
    const QString cmd = SimHttpsServer::Value(r, QStringLiteral("cmd"));
    // Refusals come with HTTP status 200 and an error text in the body, so the client has to read
    // the body to notice them. The account password is checked first and wins when both passwords
    // are wrong.
    if (SimHttpsServer::Value(r, QStringLiteral("upw")) == QLatin1String("wrong"))
        return {200, "ERROR 4;Data access denied.;", {}};
    if (SimHttpsServer::Value(r, QStringLiteral("gpw")) == QLatin1String("wrong"))
        return {200, "ERROR 11;Wrong gateway password.;", {}};
    if (cmd == QLatin1String("list"))
        return {200, "1A000001;Garage;\r\n", {}};
    // An info request without a gateway id asks about the account. This test has to come before
    // the plain info case below, which would otherwise answer it with gateway data.
    if (cmd == QLatin1String("info") && SimHttpsServer::Value(r, QStringLiteral("gid")).isEmpty())
        return {200, "Account 1;", {}};
    if (cmd == QLatin1String("info"))
        return {200, "2020-01-01;2021-02-02;2022-03-03;anna#;10.0.0.7;0;", {}};
    return {200, "OK;", {}};
}

// One instance leading a table of its own, every transport on its simulated peer, the device thread
// not started (its link calls run inline). Messages meant for this instance come back through the
// event queue, as the message bus delivers them.
class DeviceConnectionTest : public ::testing::Test {
protected:
    // Members are built in the order of their declaration, not of this list, so the peers exist
    // before the transports. The body then adds the programmers, prepares the table, and wires
    // messages and connection together.
    DeviceConnectionTest()
        : Scoped(ClockX), Kit(Module, Network), Gateway(Network),
          Server(Tls("trusted.crt"), Tls("trusted.key"), Service), COM(Lists), UDP(Lists), Cloud(Lists) {
        // Reports the internet as available, so the cloud test does not depend on the machine it
        // runs on.
        SetInternetConnectedQuery([] { return true; });
        CreateCurrentProject();
        for (uint32_t serial : {0x000101u, 0x000202u}) {
            SimProgrammer::Identity id;
            id.DType = 14;
            id.Serial = serial;
            id.Version = 0x0112;
            Bus.AddProgrammer(id);
        }
        Table = std::make_unique<TInstanceTable>();
        // The instance owns slot 0 but has no device yet: Instance 255 is also what the slot
        // returns to when its device is lost.
        Table->Slots[0].Used = 1;
        Table->Slots[0].Device.Used = 1;
        Table->Slots[0].Device.Instance = 255;
        Messages = std::make_unique<TInstanceMessages>(Device, MessagesHost);
        Messages->Table = Table.get();
        // Delivered through the event queue as the bus does; a message a test left undelivered goes
        // with its fixture (Mail), never into the next test.
        Messages->Broadcast = [this](int code, int param) {
            QTimer::singleShot(0, Mail.get(), [this, code, param] { Messages->USBChange(code, param); });
        };
        // Closes the loop: a broadcast from the connection reaches the recording host, which
        // passes it to Messages, and the timer above delivers it on a later pass of the event
        // loop.
        Host.OnBroadcast = [this](int code, int param) { Messages->Broadcast(code, param); };
        Connection = std::make_unique<TDeviceConnection>(Device, COM, UDP, Cloud, USB, Host);
        Connection->Table = Table.get();

        // The kit's port is a pseudo-terminal made for this test, so it is named to the COM
        // transport explicitly.
        COM.SetExtraPorts({Kit.PortName()});
        UDP.SetTerminalLog(&LogTable);
        COM.SetTerminalLog(&LogTable);
        Cloud.SetTerminalLog(&LogTable);
        Lists.UDPModes.append({QStringLiteral("ORVA gateway"), 0x22});
        // The local server presents this same certificate; without adding it the client would
        // refuse the TLS connection.
        Cloud.Client().AddTrustedCertificates(QSslCertificate::fromPath(Tls("trusted.crt")));
        // Limits how long an unanswered request can hold up a test.
        Cloud.Client().SetTimeoutMs(1500);
    }
    // Mail goes first, which drops queued calls that still point at this fixture. Connection goes
    // before Messages because its broadcasts end there. The USB link is reset while the simulated
    // bus still exists, as members are destroyed only after this body.
    ~DeviceConnectionTest() override {
        Mail.reset();
        COM.Close();
        UDP.Close();
        Connection.reset();
        Messages.reset();
        ResetProgramUsbLink();
        FreeCurrentProject();
        SetInternetConnectedQuery({});
    }
    // One pass may not be enough: handling a message can queue another one, so the queue is run
    // several times.
    void Pump() {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }
    // Returns the first programmer in use, or null when the instance holds none.
    SimProgrammer* InUse() {
        for (SimProgrammer* p : Bus.Programmers())
            if (p->InUse())
                return p;
        return nullptr;
    }
    int32_t AddCOM(const QString& port, TCOMProtocol protocol) {
        COM.Add();
        // The keys are sorted, and the entry just added is taken to be the one with the highest
        // key.
        const int32_t key = Lists.COMInfo.lastKey();
        Lists.COMInfo[key].Port = port;
        Lists.COMInfo[key].Protocol = protocol;
        Lists.COMInfo[key].Connect = true;
        return key;
    }
    // Returns 0 when nothing was added. The helper returns a value, so it cannot use ASSERT; the
    // caller has to check the key.
    int32_t AddUDPGateway() {
        EXPECT_TRUE(UDP.Add(QStringLiteral("127.0.0.1"), QStringLiteral("lo"), LoopbackIndex(), Gateway.Port(), 0,
                            0, false, false, false, QString()));
        return Lists.UDPInfo.isEmpty() ? 0 : Lists.UDPInfo.lastKey();
    }

    // Swallows the reports of the message handling, because the tests judge by the recording host.
    // Only ProcessMessages does something: it runs the event loop, so queued messages still arrive
    // while the handler waits.
    class TQuietHost : public TInstanceMessagesHost {
    public:
        void AddLog(const QString&) override {}
        void UpdateDeviceStatus(bool, TStatusUSB) override {}
        void UpdateDeviceActions(bool, bool) override {}
        void ShowModuleInfo(bool) override {}
        void ShowAutomaticSelection() override {}
        void ClearDevicePanel() override {}
        void ClearStatusPanels() override {}
        void ProcessMessages() override { QCoreApplication::processEvents(); }
    };

    std::unique_ptr<QObject> Mail = std::make_unique<QObject>();
    // Real time for the peers on sockets and the pseudo-terminal; the USB tests run it faster.
    TScaledClock ClockX;
    // Has to stand after ClockX, which it takes by its constructor, and before the transports and
    // the device, so that these are built with the scaled clock in place.
    TScopedClock Scoped;
    TMessageRecorder Boxes;
    SimBus Bus;
    // The device thread takes the simulated bus's link only when the bus is installed before it.
    struct TInstall {
        // As a member between Bus and Device this runs at the right moment. In the fixture's
        // constructor body it would be too late, since Device is built by then.
        explicit TInstall(SimBus& bus) {
            bus.InstallAsFactory();
            ResetProgramUsbLink();
        }
    } Install{Bus};
    SimModule Module;
    SimKROResponder Network;
    // Built from Module and Network, so both must be declared above it.
    SimSerialKit Kit;
    SimUDPGateway Gateway;
    SimHttpsServer Server;
    // The three transports work on these same lists, so a test can edit an entry here and see the
    // next connection use it. It must be declared before them.
    TTransportLists Lists;
    TLogTerminalTable LogTable;
    TCOM COM;
    TUDP UDP;
    TCloud Cloud;
    TmyUSBDevice Device;
    // Records by device ID, shared with Connection. UpdateUSBDevices fills them from the instance
    // table.
    QMap<int32_t, TUSBDeviceInfo> USB;
    std::unique_ptr<TInstanceTable> Table;
    TQuietHost MessagesHost;
    std::unique_ptr<TInstanceMessages> Messages;
    TRecordingHost Host;
    std::unique_ptr<TDeviceConnection> Connection;
};

} // namespace

TEST_F(DeviceConnectionTest, USBDeviceIsChosenAssignedLockedAndLetGo) {
    ClockX.SetFactor(20);
    // The device list is refreshed in three steps: DeviceChange looks for devices, Pump delivers
    // the messages this causes, and UpdateUSBDevices brings the result into the USB map.
    Messages->DeviceChange();
    Pump();
    Connection->UpdateUSBDevices();
    ASSERT_EQ(USB.size(), 2);
    EXPECT_EQ(Table->Slots[0].ConnectedCount, 2);
    for (const TUSBDeviceInfo& r : USB)
        EXPECT_TRUE(r.UpdateFWShow); // new devices offer their firmware once
    const int32_t first = Table->Slots[0].Device.ID;
    // Which of the two programmers is chosen first is left open; the other one is whichever end of
    // the two-entry map was not taken.
    const int32_t other = USB.firstKey() == first ? USB.lastKey() : USB.firstKey();
    EXPECT_TRUE(USB[first].Used);
    EXPECT_FALSE(USB[other].Used);

    Host.Log.clear();
    Connection->ConnectUSB(other);
    Pump();
    // 3/0 is the message that makes the instances share out the devices again. It goes out first,
    // because the old device becomes free for others.
    EXPECT_EQ(Host.Sent.first(), "3/0");
    EXPECT_EQ(Host.Log, QStringList{"<FONT color=\"#D20000\">USB device disconnected</FONT>"});
    EXPECT_EQ(Table->Slots[0].Device.ID, other);
    ASSERT_NE(InUse(), nullptr);
    EXPECT_EQ(int32_t(InUse()->DeviceID()), other);
    // The panel image follows the state of the device: 7 in use, 8 in use and locked, 10 none
    // selected.
    EXPECT_EQ(Host.Panels[1].Image, 7);
    EXPECT_EQ(Host.Panels[2].Text, "USB");
    EXPECT_TRUE(Host.Actions["ActionReleaseUSB"]);

    Connection->LockUSBDevice(other, true, true);
    Connection->UpdateUSBDevices();
    EXPECT_TRUE(USB[other].Lock);
    EXPECT_EQ(Host.Panels[1].Image, 8);
    // A locked device cannot be released, so the command is switched off although the device stays
    // connected.
    EXPECT_FALSE(Host.Actions["ActionReleaseUSB"]);
    // Unlocking with the device present keeps it.
    Connection->LockUSBDevice(other, false, false);
    EXPECT_EQ(Table->Slots[0].Device.ID, other);
    EXPECT_FALSE(Host.Log.contains("Searching for free USB devices"));

    Host.Log.clear();
    Host.Sent.clear();
    // Sets a status that is not zero on purpose, so the check below proves that Disconnect clears
    // it.
    Device.SetModuleStatus(0x81); // the module was left in programming mode
    Connection->Disconnect();
    EXPECT_EQ(Host.Log, QStringList{"<FONT color=\"#D20000\">USB device disconnected</FONT>"});
    EXPECT_EQ(Device.ModuleStatus(), 0) << "the device thread forgets the module's state too";
    EXPECT_EQ(Host.Panels[1].Image, 10);
    EXPECT_EQ(Host.Panels[1].Hint, "No USB device selected");
    EXPECT_EQ(Table->Slots[0].Device.ID, 0);
    EXPECT_EQ(InUse(), nullptr);
    EXPECT_EQ(Host.Sent.first(), "3/0");

    // With nothing in use the Disconnect command only asks for a redistribution.
    Host.Log.clear();
    Host.Sent.clear();
    Connection->Disconnect();
    EXPECT_TRUE(Host.Log.isEmpty());
    EXPECT_EQ(Host.Sent, QStringList{"3/0"});
}

// A device on the WinUSB driver is not taken: the user is warned and the instances redistribute.
TEST_F(DeviceConnectionTest, ADeviceOnTheWinUSBDriverIsLeftWithAWarning) {
    ClockX.SetFactor(20);
    Messages->DeviceChange();
    Pump();
    Connection->UpdateUSBDevices();
    ASSERT_EQ(USB.size(), 2);
    const int32_t first = Table->Slots[0].Device.ID;
    const int32_t other = USB.firstKey() == first ? USB.lastKey() : USB.firstKey();
    // This flag is all that differs from the switch in the previous test, so the warning must come
    // from it.
    USB[other].NoWinUSB = true;
    Host.Log.clear();
    Host.Sent.clear();
    Connection->ConnectUSB(other);
    Pump();
    ASSERT_EQ(Host.Log.size(), 2);
    EXPECT_EQ(Host.Log[1], QStringLiteral("warning: Connected device uses the WinUSB driver. Upgrade the device FW "
                                          "or\rchange the USB driver to the MPUSB (see "
                                          "Install_Guide_USB_Drivers_xxxxxx,\rchapter: WinUSB to MPUSB driver "
                                          "change) for correct operation."));
    // The old device has been let go by now and the new one is not taken, which leaves the
    // instance without any.
    EXPECT_EQ(InUse(), nullptr);
    EXPECT_EQ(Host.Sent.first(), "3/0");
}

TEST_F(DeviceConnectionTest, UnlockWithNoDeviceLeftSearchesAgain) {
    TUSBDeviceInfo& own = Table->Slots[0].Device;
    // No programmer on the bus has this ID and no search has been made, so the locked slot names a
    // device that is not there. Unlocking it must empty the slot and start a search, unlike in the
    // first test, where the device was present and kept.
    own.ID = 0x0E000999;
    own.Lock = 1;
    Connection->LockUSBDevice(own.ID, false, false);
    EXPECT_EQ(own.ID, 0);
    EXPECT_EQ(own.Instance, 255u);
    EXPECT_EQ(Host.Log, QStringList{"Searching for free USB devices"});
    EXPECT_EQ(Host.Status, QStringList{QStringLiteral("0 %1").arg(int(USB_DEVICE_NOTFOUND))});
}

TEST_F(DeviceConnectionTest, USBTableFollowsTheInstanceTable) {
    ClockX.SetFactor(20);
    Messages->DeviceChange();
    Pump();
    Connection->UpdateUSBDevices();
    const int32_t mine = Table->Slots[0].Device.ID;
    const int32_t other = USB.firstKey() == mine ? USB.lastKey() : USB.firstKey();
    USB[other].Alias.SetText("Kept");
    // Cleared as if the offer had been shown, so that finding it set again below proves the newer
    // version raised it.
    USB[other].UpdateFWShow = 0;
    // Another instance takes the other programmer; it gets a newer firmware listed.
    for (int i = 0; i < Table->DeviceCount; ++i)
        if (Table->Devices[i].ID == other) {
            // Marks the device as taken directly in the shared table, where another instance would
            // record it.
            Table->Devices[i].Used = 1;
            Table->Devices[i].UpdateFW_Ver = USB[other].UpdateFW_Ver + 1;
        }
    Connection->UpdateUSBDevices();
    // A device held by another instance stays listed but cannot be chosen, and it no longer counts
    // as available to this one. The alias set above has to survive the same update.
    EXPECT_FALSE(USB[other].Connect);
    EXPECT_EQ(Table->Slots[0].ConnectedCount, 1);
    EXPECT_TRUE(USB[other].UpdateFWShow);
    EXPECT_EQ(USB[other].Alias.Text(), "Kept");
    // A device no longer attached keeps its record, unavailable.
    Bus.Programmers()[0]->Unplug();
    Bus.Programmers()[1]->Unplug();
    // The bus must be searched again after unplugging; UpdateUSBDevices alone only reads what the
    // table already says.
    Messages->DeviceChange();
    Pump();
    Connection->UpdateUSBDevices();
    ASSERT_EQ(USB.size(), 2);
    EXPECT_FALSE(USB[other].Connect);
    EXPECT_FALSE(USB[mine].Connect);
}

TEST_F(DeviceConnectionTest, COMDevicesByProtocol) {
    // A plain serial device: no device protocol, nothing of the mesh or the module.
    const int32_t plain = AddCOM(Kit.PortName(), pNone);
    // Although no device protocol is spoken, the interface still changes to COM and the port
    // opens; only the commands that need a module or a network are switched off.
    Connection->ConnectCOM(plain);
    EXPECT_EQ(Device.DeviceInterface(), iCOM);
    EXPECT_TRUE(COM.Connected());
    EXPECT_EQ(Table->Slots[0].COMKey, plain);
    EXPECT_FALSE(Host.Buttons[3]);
    EXPECT_FALSE(Host.Actions["ActionModuleInfo"] || Host.Actions["ActionReset"] || Host.Actions["ActionCheck"]);
    EXPECT_FALSE(Host.Actions["ActionDiscovery"]);
    EXPECT_FALSE(Host.COMNetwork);
    EXPECT_EQ(Host.Log.last(), "<B><FONT color=\"#00AA00\">Connected to </FONT><FONT color=\"#005500\">" +
                                   Kit.PortName() +
                                   "</FONT><FONT color=\"#000000\"> Protocol: None (57600 Bd, 8 data bits, None "
                                   "parity, 1 stop bits)</FONT></B>");
    EXPECT_EQ(COM.Settings.BaudRate, 57600);
    EXPECT_EQ(Host.CheckMode, 1);

    // A kit of type 20 with firmware 1.04 is not offered program upload; 1.05 is.
    const int32_t cdc = AddCOM(Kit.PortName(), pCDC_ORVA);
    // Both rounds use the same entry, so the second one also shows that connecting again closes
    // the port first and reads the identity anew. The type is the top byte of the ID: 0x14 is 20.
    for (const auto& [info, upload] : {std::pair{QByteArray("ORVA-CDC#1.04#14000001\r"), false},
                                       std::pair{QByteArray("ORVA-CDC#1.05#14000001\r"), true}}) {
        // Has to be set before connecting, because the firmware version that decides about upload
        // is read from the kit while the connection is made.
        Kit.SetIdentity(info);
        Host.Log.clear();
        Connection->ConnectCOM(cdc);
        EXPECT_EQ(Host.Log.first(), "<FONT color=\"#D20000\">" + Kit.PortName() + " closed</FONT>");
        EXPECT_TRUE(COM.Connected());
        EXPECT_EQ(COM.Upload.load(), upload) << info.constData();
        // The speed follows the protocol: 9600 here, 57600 for the plain device above on the same
        // port.
        EXPECT_EQ(COM.Settings.BaudRate, 9600);
        EXPECT_TRUE(Host.Buttons[3]);
        EXPECT_TRUE(Host.Actions["ActionModuleInfo"] && Host.Actions["ActionCheck"]);
        EXPECT_TRUE(Host.Actions["ActionDiscovery"] && Host.COMNetwork);
        EXPECT_TRUE(Host.Log.last().contains(": NG-U6</FONT><FONT color=\"#00AA00\"> ID: 14000001</FONT>"));
    }
    // Only one entry may be marked as used, so the plain device lost its mark when the kit took
    // over.
    EXPECT_FALSE(Lists.COMInfo[plain].Used);
    EXPECT_TRUE(Lists.COMInfo[cdc].Used);

    // A port that does not open leaves the instance on USB with nothing connected.
    const int32_t missing = AddCOM(QStringLiteral("/dev/nonexistent-port"), pKRO);
    Host.Sent.clear();
    Connection->ConnectCOM(missing);
    // The failed attempt has already closed the working kit, and the instance does not return to
    // it. It falls back to USB, and the buttons are enabled again.
    EXPECT_EQ(Device.DeviceInterface(), iUSB);
    EXPECT_EQ(Table->Slots[0].COMUsed, 0);
    EXPECT_EQ(Host.Panels[2].Text, "USB");
    EXPECT_TRUE(Host.Buttons[2] && Host.Buttons[3]);
    EXPECT_EQ(Host.Sent, QStringList{"3/0"});
    EXPECT_GT(Host.QuickUpdates, 0);
}

TEST_F(DeviceConnectionTest, UDPGatewayAndBroadcastEntry) {
    ASSERT_GE(LoopbackIndex(), 0);
    const int32_t key = AddUDPGateway();
    ASSERT_NE(key, 0);
    // Stands for an open window that holds Check Mode back: the wanted mode is then stored for its
    // closing, and the current one is left alone.
    Host.Window = true;
    Connection->ConnectUDP(key);
    EXPECT_EQ(Device.DeviceInterface(), iUDP);
    EXPECT_TRUE(UDP.Connected());
    EXPECT_TRUE(Lists.UDPInfo[key].Used);
    const TUDPGWInfo& gw = Lists.UDPInfo[key];
    EXPECT_TRUE(Host.Log.last().startsWith("<B><FONT color=\"#00AA00\">Connected to UDP device: </FONT>"));
    EXPECT_TRUE(Host.Log.last().endsWith(" ID: " + gw.IDText + "</FONT><FONT color=\"#005500\"> FW: 1.02</FONT></B>"))
        << Host.Log.last().toStdString();
    EXPECT_TRUE(Host.UDPNetwork && Host.Actions["ActionBondNode"]);
    EXPECT_EQ(Host.CheckModeOnClose, 1); // the window restores it when it closes
    EXPECT_EQ(Host.CheckMode, -1);
    EXPECT_EQ(Host.Unit, "x 100ms");

    // The broadcast entry is not identified and turns Check Mode off.
    TUDPGWInfo all;
    // Put into the list by hand, so it does not pass through UDP.Add. The key only has to differ
    // from the gateway's.
    all.Key = 9;
    all.Broadcast = true;
    all.Connect = true;
    all.RemotePort = Gateway.Port();
    all.LocalIndex = LoopbackIndex();
    Lists.UDPInfo.insert(9, all);
    Host.Window = false;
    // Emptied so that contains() below can tell an action that was not touched from one that was
    // switched off.
    Host.Actions.clear();
    Host.Log.clear();
    Connection->ConnectUDP(9);
    EXPECT_EQ(Host.Log, (QStringList{"<FONT color=\"#D20000\">UDP device disconnected</FONT>",
                                     UDPBroadcastConnectedLog()}));
    EXPECT_FALSE(Host.Actions.contains("ActionDiscovery")); // the mesh commands stay as they were
    EXPECT_FALSE(Host.Actions["ActionModuleInfo"] || Host.Actions["ActionReset"]);
    EXPECT_EQ(Host.CheckMode, 0);
    EXPECT_FALSE(Lists.UDPInfo[key].Used);

    // A gateway that no longer answers connects nothing and logs nothing.
    Gateway.SetFault(SimUDPGateway::Fault::Silent);
    Host.Log.clear();
    Connection->ConnectUDP(key);
    EXPECT_EQ(Host.Log, QStringList{"<FONT color=\"#D20000\">UDP device disconnected</FONT>"});
    EXPECT_EQ(Device.DeviceInterface(), iUSB);
    EXPECT_EQ(Table->Slots[0].UDPUsed, 0);
}

TEST_F(DeviceConnectionTest, CloudGatewayThroughTheLocalService) {
    ASSERT_TRUE(Cloud.Add(Server.HostPort(), QStringLiteral("anna"), QStringLiteral("pw"), QStringLiteral("Home")));
    const int32_t account = Lists.CloudsInfo.firstKey();
    // The service refuses only the password "wrong", so this one is accepted.
    Lists.CloudsInfo[account].Gateways[0x1A000001].Password = QStringLiteral("gwpw");
    Connection->ConnectCloud(account, 0x1A000001);
    EXPECT_EQ(Device.DeviceInterface(), iCloud);
    EXPECT_TRUE(Cloud.Connected.load());
    EXPECT_TRUE(Lists.CloudsInfo[account].Gateways[0x1A000001].State[gwUsed]);
    EXPECT_EQ(Table->Slots[0].CloudUserKey, account);
    // The time unit depends on the interface: 10 s steps over the cloud, 100 ms steps again once
    // it is disconnected.
    EXPECT_EQ(Host.Unit, "x 10s");
    EXPECT_EQ(Host.Panels[2].Hint, "Home - [anna]");
    // The device type is the top byte of the gateway ID: 0x1A000001 gives 0x1A.
    EXPECT_EQ(Host.Log.last(), CloudConnectedLog(DeviceTypeToStr(0x1A), QStringLiteral("1A000001")));
    EXPECT_FALSE(Host.Actions["ActionShowGWTool"]);

    Connection->DisconnectAll();
    EXPECT_EQ(Host.Log.last(), "<FONT color=\"#D20000\">ORVA Cloud device disconnected</FONT>");
    EXPECT_EQ(Host.Unit, "x 100ms");
    EXPECT_FALSE(Lists.CloudsInfo[account].Gateways[0x1A000001].State[gwUsed]);

    // A gateway whose password the service refuses: the refusal is shown and nothing connects.
    Lists.CloudsInfo[account].Gateways[0x1A000001].Password = QStringLiteral("wrong");
    Host.Log.clear();
    Connection->ConnectCloud(account, 0x1A000001);
    // Nothing was connected before this attempt, so there is not even a line about a disconnected
    // device, unlike in the UDP test.
    EXPECT_TRUE(Host.Log.isEmpty()) << Host.Log.join("|").toStdString();
    EXPECT_EQ(Device.DeviceInterface(), iUSB);
    EXPECT_EQ(Table->Slots[0].CloudUsed, 0);
    EXPECT_FALSE(Cloud.Connected.load());
    // The refused password is marked on the gateway's own entry, so the list shows which gateway
    // needs a new one.
    EXPECT_TRUE(Lists.CloudsInfo[account].Gateways[0x1A000001].State[gwPasswordMissing]);
    // Restored so that the next refusal can only come from the account password.
    Lists.CloudsInfo[account].Gateways[0x1A000001].Password = QStringLiteral("gwpw");

    // A refused account connects nothing.
    Lists.CloudsInfo[account].Password = QStringLiteral("wrong");
    Host.Log.clear();
    Connection->ConnectCloud(account, 0x1A000001);
    EXPECT_TRUE(Host.Log.isEmpty()) << Host.Log.join("|").toStdString();
    // The outcome is the same as for a refused gateway: back on USB, with the cloud mark in the
    // slot cleared.
    EXPECT_EQ(Device.DeviceInterface(), iUSB);
    EXPECT_EQ(Table->Slots[0].CloudUsed, 0);
}
