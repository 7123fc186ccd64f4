/*
 * Connects the program instance to one device at a time, over USB, ORVA Cloud, UDP or COM, and
 * sets the host's panels, actions and terminal to match. Each connect first drops the current
 * connection, then selects the interface and records the device as used in the instance's slot.
 * The disconnects rely on that record: each returns at once unless its interface is current and
 * its used mark is set. The USB list is separate from the slot and is refreshed from the instance
 * table by UpdateUSBDevices.
 */
#include "tools/devicemanager/deviceconnection.h"

#include "common/displaynames.h"
#include "common/instancetable.h"
#include "common/slotdevice.h"
#include "device/cloud.h"
#include "device/com.h"
#include "device/myusbdevice.h"
#include "device/serialport.h"
#include "state/transportlists.h"
#include "device/udp.h"
#include "tools/devicemanager/comparameters.h"
#include "tools/devicemanager/devicerows.h"

namespace {

const QString Green = QStringLiteral("<FONT color=\"#00AA00\">");
const QString DarkGreen = QStringLiteral("<FONT color=\"#005500\">");
const QString EndFont = QStringLiteral("</FONT>");
const QString Automatic = QStringLiteral("Automatic selection of USB device");
const QString Unit100ms = QStringLiteral("x 100ms");

QString Red(const QString& text) {
    return QStringLiteral("<FONT color=\"#D20000\">") + text + EndFont;
}

// The mesh manager's commands that a UDP gateway or a COM device with a device protocol carries.
const char* const NetworkActions[] = {"ActionGetKROParams", "ActionSetKROParams", "ActionGetKROHops",
                                      "ActionSetKROHops",   "ActionGetFRCParams", "ActionSetFRCParams",
                                      "ActionDiscovery",    "ActionBondNode",     "ActionRebondNode",
                                      "ActionRemoveBond",   "ActionRemoveAdr",    "ActionClearAllBonds",
                                      "ActionGetNodesInfo", "ActionNetworkUpdate"};
const char* const PrebondControls[] = {"ActionPrebondEnable", "ActionPrebondDisable", "ComboBoxMask", "LabelMask"};

// The busy cursor for the length of a connect.
struct TBusy {
    TDeviceConnectionHost& Host;
    explicit TBusy(TDeviceConnectionHost& host) : Host(host) { Host.SetBusyCursor(true); }
    // The destructor restores the cursor on the early returns of a connect too.
    ~TBusy() { Host.SetBusyCursor(false); }
};

} // namespace

QString CloudConnectedLog(const QString& type, const QString& sn) {
    // The log text is HTML, so names and IDs that come from the device or account are escaped; a
    // "<" in one would otherwise start a tag.
    return QStringLiteral("<B>") + Green + QStringLiteral("Connected to ORVA Cloud: ") + EndFont + DarkGreen +
           type.toHtmlEscaped() + EndFont + Green + QStringLiteral(" ID: ") + sn.toHtmlEscaped() + EndFont +
           QStringLiteral("</B>");
}

QString UDPConnectedLog(const QString& type, const QString& sn, const QString& fw) {
    return QStringLiteral("<B>") + Green + QStringLiteral("Connected to UDP device: ") + EndFont + DarkGreen +
           type.toHtmlEscaped() + EndFont + Green + QStringLiteral(" ID: ") + sn.toHtmlEscaped() + EndFont +
           DarkGreen + QStringLiteral(" FW: ") + fw.toHtmlEscaped() + EndFont + QStringLiteral("</B>");
}

QString UDPBroadcastConnectedLog() {
    return QStringLiteral("<B>") + Green + QStringLiteral("Connected to UDP device: ") + EndFont + DarkGreen +
           QStringLiteral("BROADCAST") + EndFont + QStringLiteral("</B>");
}

TDeviceConnection::TDeviceConnection(TmyUSBDevice& device, TCOM& com, TUDP& udp, TCloud& cloud,
                                     QMap<int32_t, TUSBDeviceInfo>& usb, TDeviceConnectionHost& host)
    : FDevice(device), FCOM(com), FUDP(udp), FCloud(cloud), FUSB(usb), FHost(host) {}

// Null until Table is set and Slot lies inside the table, so callers test the result before they
// use it.
TInstanceSlot* TDeviceConnection::OwnSlot() const {
    return Table && Slot < InstanceSlotCount ? &Table->Slots[Slot] : nullptr;
}

TUSBDeviceInfo* TDeviceConnection::Own() const {
    TInstanceSlot* slot = OwnSlot();
    return slot ? &slot->Device : nullptr;
}

void TDeviceConnection::WaitForDevice() {
    // The window stays responsive, and sleeps until the device thread reports the check's end.
    FDevice.WaitCheckInactive();
}

void TDeviceConnection::PanelReset() {
    for (int panel : {6, 0, 7, 8, 9})
        FHost.SetPanelText(panel, QString());
    FHost.SetPanelHint(0, QString());
    FHost.SetPanelHint(9, QString());
    FHost.SetPanelDark(9, false);
    FHost.SetPanelDark(6, false);
    FHost.SetPanelImage(1, 10);
    FHost.SetPanelHint(1, QStringLiteral("No USB device selected"));
}

void TDeviceConnection::ShowInterfacePanels(int image, const QString& text, const QString& hint) {
    // No USB selection on the other interfaces; panel 2 names the interface.
    FHost.SetPanelImage(1, -1);
    FHost.SetPanelHint(1, QString());
    FHost.SetPanelImage(2, image);
    FHost.SetPanelText(2, text);
    FHost.SetPanelHint(2, hint);
}

// Undoes what a Cloud, UDP or COM connect changed: the terminal unit, the interface, panel 2 and
// device button 2. PanelReset leaves panel 2 alone, so a release from these interfaces needs both.
void TDeviceConnection::ReturnToUSB() {
    FHost.SetTerminalUnit(Unit100ms);
    FDevice.SetDeviceInterface(iUSB);
    FHost.SetPanelImage(2, 14);
    FHost.SetPanelText(2, QStringLiteral("USB"));
    FHost.SetPanelHint(2, QString());
    FHost.SetDeviceButtonEnabled(2, true);
}

void TDeviceConnection::DisableUSBTools() {
    FHost.SetActionEnabled(QStringLiteral("ActionReleaseUSB"), false);
    for (const char* name : {"ActionCDCORVA", "ActionCDCSPI", "ActionCDCUART", "ActionShowGWTool"})
        FHost.SetActionEnabled(QString::fromLatin1(name), false);
}

// Sets the mesh actions as one group. The version button also needs a KRO project and the prebond
// controls a project with remote bonding, so enable alone does not switch them on.
void TDeviceConnection::EnableNetwork(bool enable, bool popupFollowsBond) {
    for (const char* name : NetworkActions)
        FHost.SetActionEnabled(QString::fromLatin1(name), enable);
    // This must follow the loop: with popupFollowsBond the popup entry copies the state that
    // ActionBondNode has just received from the host.
    FHost.SetActionEnabled(QStringLiteral("ActionPopupBondNode"),
                           popupFollowsBond ? FHost.ActionEnabled(QStringLiteral("ActionBondNode")) : enable);
    FHost.SetActionEnabled(QStringLiteral("ComboBoxKROVersionButton"), FHost.ProjectKRO() && enable);
    const bool prebond = FHost.ProjectRemoteBond() && enable;
    for (const char* name : PrebondControls)
        FHost.SetActionEnabled(QString::fromLatin1(name), prebond);
}

// UDP has no account and passes -1 for it.
void TDeviceConnection::ConnectFailed(TDeviceInterface iface, int32_t account, int32_t key) {
    // The row and the quick-access panels show what the failed attempt learnt of the device.
    if (FHost.WindowExists())
        FHost.RefreshDevice(iface, account, key);
    FHost.UpdateQuickDevices();
}

// Mode 2 falls back to 1 and mode 1 is applied again, while another mode, such as the 3 that
// ConnectCOM sets for pKRO, is left as it is.
void TDeviceConnection::PlainTerminal() {
    if (FHost.TerminalMode() == 1 || FHost.TerminalMode() == 2)
        FHost.SetTerminalMode(1);
    FHost.SetDeviceButtonEnabled(2, false);
}

void TDeviceConnection::CheckModeAfterConnect(bool enabled) {
    // With the window open, Check Mode returns when it closes.
    if (FHost.WindowExists())
        FHost.SetCheckModeOnClose(enabled);
    else
        FHost.SetCheckMode(enabled);
}

void TDeviceConnection::Connected() {
    FHost.UpdateDeviceStatus(true, NO);
    FHost.Broadcast(3, 0);
}

// USB passes false because its interface and panel 2 are already the USB ones; Cloud and COM pass
// true to get them back.
void TDeviceConnection::Released(bool returnToUSB) {
    PanelReset();
    FHost.UpdateDeviceActions(false, false);
    FHost.SetActionEnabled(QStringLiteral("ActionReleaseUSB"), false);
    if (returnToUSB)
        ReturnToUSB();
}

// At most one of the four does any work. After a USB disconnect the interface is still iUSB, which
// the other three reject, and each of those sets iUSB when it is done, which the ones after it
// reject.
void TDeviceConnection::DisconnectAll() {
    DisconnectUSB();
    DisconnectCloud();
    DisconnectUDP();
    DisconnectCOM();
}

// The connects call DisconnectAll instead, so that changing devices does not send an extra
// broadcast between the old connection and the new one.
void TDeviceConnection::Disconnect() {
    DisconnectAll();
    FHost.Broadcast(3, 0);
}

// Only records the choice in the slot's device, as ID and Used; the device itself is not opened
// here.
void TDeviceConnection::ConnectUSB(int32_t key) {
    DisconnectAll();
    const auto it = FUSB.constFind(key);
    // Only a listed device with NoWinUSB set is turned away; a key that the list does not hold
    // goes on to the selection below.
    if (it != FUSB.constEnd() && it->NoWinUSB) {
        FHost.ShowWarning(
            QStringLiteral("Connected device uses the WinUSB driver. Upgrade the device FW or\rchange the USB "
                           "driver to the MPUSB (see Install_Guide_USB_Drivers_xxxxxx,\rchapter: WinUSB to MPUSB "
                           "driver change) for correct operation."),
            400);
    } else {
        FDevice.SetDeviceInterface(iUSB);
        if (TUSBDeviceInfo* own = Own()) {
            own->ID = key;
            own->Used = 1;
        }
        FHost.SetPanelImage(1, 7);
        FHost.SetPanelHint(1, Automatic);
        FHost.SetPanelImage(2, 14);
        FHost.SetPanelText(2, QStringLiteral("USB"));
        FHost.SetPanelHint(2, QString());
        FHost.SetActionEnabled(QStringLiteral("ActionReleaseUSB"), true);
        if (FHost.TerminalMode() == 1)
            FHost.SetTerminalMode(1);
        FHost.SetDeviceButtonEnabled(2, true);
    }
    // Sent after a refusal as well, since DisconnectAll may already have ended a connection.
    FHost.Broadcast(3, 0);
}

void TDeviceConnection::ConnectCloud(int32_t accountKey, int32_t gatewayKey) {
    TBusy busy(FHost);
    DisconnectAll();
    auto account = FCloud.CloudsInfo().find(accountKey);
    // The contains test comes before the [] access below, which would add an empty gateway to the
    // map for an unknown key.
    if (account == FCloud.CloudsInfo().end() || !account->Gateways.contains(gatewayKey))
        return;
    {
        const TGWInfo& gw = account->Gateways[gatewayKey];
        FCloud.SetCloudName(account->Server);
        FCloud.CloudUser = account->UserName;
        FCloud.CloudPwd = account->Password;
        FCloud.CloudGWSN = gw.IDText;
        FCloud.CloudGWPwd = gw.Password;
        // Mode 2 starts from record 0, any other mode from the account's LastCount.
        FCloud.LastRecord.store(account->Mode == 2 ? 0 : account->LastCount);
    }
    // A failed alias update skips UpdateGW. In both cases the method leaves before the interface,
    // the slot or the gateway's used state is touched, so there is nothing to undo.
    if (!FCloud.UpdateGWAlias(accountKey, gatewayKey) || !FCloud.UpdateGW(accountKey, gatewayKey, true)) {
        ConnectFailed(iCloud, accountKey, gatewayKey);
        return;
    }
    // Looked up again because the updates work on the same account and gateway by key; an iterator
    // or reference from before them must not be relied on. The block above ends the life of its
    // gateway reference for the same reason.
    account = FCloud.CloudsInfo().find(accountKey);
    if (account == FCloud.CloudsInfo().end() || !account->Gateways.contains(gatewayKey))
        return;
    TGWInfo& gw = account->Gateways[gatewayKey];
    FDevice.SetDeviceInterface(iCloud);
    gw.State[gwUsed] = 1;
    FCloud.Connected.store(true);
    // DisconnectCloud finds the gateway through these two keys and does nothing unless CloudUsed
    // is set.
    if (TInstanceSlot* slot = OwnSlot()) {
        slot->CloudUserKey = accountKey;
        slot->CloudGatewayKey = gatewayKey;
        slot->CloudUsed = 1;
    }
    // The hint names the account by its alias, or by its server when the alias is empty: alias
    // "Home" and user "u1" give "Home - [u1]".
    ShowInterfacePanels(17, QStringLiteral("Cloud"),
                        (account->Alias.isEmpty() ? account->Server : account->Alias).toHtmlEscaped() +
                            QStringLiteral(" - [") + account->UserName.toHtmlEscaped() + QStringLiteral("]"));
    DisableUSBTools();
    FHost.SetTerminalUnit(QStringLiteral("x 10s"));
    FHost.AddLog(CloudConnectedLog(DeviceTypeToStr(uint8_t(gw.Type)), gw.IDText));
    PlainTerminal();
    Connected();
}

void TDeviceConnection::ConnectUDP(int32_t key) {
    TBusy busy(FHost);
    DisconnectAll();
    // Later lines use [] on the map, which would create an entry for an unknown key.
    if (!FUDP.UDPInfo().contains(key))
        return;
    const bool broadcast = FUDP.UDPInfo()[key].Broadcast;
    // A broadcast entry addresses no single device, so there is none to query; a normal one must
    // pass Update before it counts as connected.
    if (!broadcast) {
        const int index = FUDP.UDPInfo()[key].LocalIndex;
        if (!FUDP.Update(key, TUDP::GetLocalIP().value(index), index)) {
            ConnectFailed(iUDP, -1, key);
            return;
        }
    }
    // Taken only after Update, which works on the same entry by key.
    TUDPGWInfo& entry = FUDP.UDPInfo()[key];
    FDevice.SetDeviceInterface(iUDP);
    entry.Used = true;
    if (TInstanceSlot* slot = OwnSlot()) {
        slot->UDPKey = key;
        slot->UDPUsed = 1;
    }
    ShowInterfacePanels(16, QStringLiteral("UDP"), QString());
    DisableUSBTools();
    FHost.SetTerminalUnit(Unit100ms);
    if (broadcast) {
        FHost.AddLog(UDPBroadcastConnectedLog());
    } else {
        FHost.AddLog(UDPConnectedLog(UDPTypeName(entry), entry.IDText, entry.FWVersion));
        // The mesh actions are switched on for a single gateway only; a broadcast leaves them as
        // they were.
        FHost.SetNetworkInterfaces(true, false);
        EnableNetwork(true, false);
    }
    PlainTerminal();
    // Open takes no arguments, so the end point and mode have to be in FUDP before the call.
    FUDP.LocalPort = entry.LocalPort;
    FUDP.RemotePort = entry.RemotePort;
    FUDP.RemoteHost = entry.RemoteHost;
    FUDP.LocalIPIndex = entry.LocalIndex;
    FUDP.Broadcast = entry.Broadcast;
    FUDP.ProtokolMode = entry.Mode;
    FUDP.Open();
    // Module information, reset and Check Mode are off for a broadcast. DisconnectUDP enables the
    // Check Mode action and panel 10 again.
    FHost.SetActionEnabled(QStringLiteral("ActionModuleInfo"), !broadcast);
    FHost.SetActionEnabled(QStringLiteral("ActionReset"), !broadcast);
    CheckModeAfterConnect(!broadcast);
    Connected();
}

void TDeviceConnection::ConnectCOM(int32_t key) {
    TBusy busy(FHost);
    DisconnectAll();
    if (!FCOM.COMInfo().contains(key))
        return;
    FCOM.Update(key);
    FDevice.SetDeviceInterface(iCOM);
    TCOMDeviceInfo& entry = FCOM.COMInfo()[key];
    const bool cdc = entry.Protocol == pCDC_ORVA;
    if (cdc) {
        // A copy, so the parameters stored for the device stay unchanged. The fixed values pass
        // through COMSettingsOf like stored ones: baud 7 gives 9600, data bits 3 gives 8, and flow
        // control 2 gives 0, none.
        TCOMDeviceInfo line = entry;
        line.BaudRate = 7; // 9600 Bd
        line.StopBits = 0;
        line.DataBits = 3;
        line.Parity = 0;
        line.FlowControl = 2;
        FCOM.Settings = COMSettingsOf(line);
        // Upload needs both the type and the version: type 20 with 0x105 has it, with 0x104 it
        // does not.
        FCOM.Upload.store(entry.DType == 20 && entry.Ver_I >= 0x105);
    } else {
        FCOM.Settings = COMSettingsOf(entry);
        FCOM.Upload.store(false);
    }
    FCOM.Protocol = entry.Protocol;
    // Settings, Upload and Protocol are set before this call; the entry and the slot are marked
    // used only once the port is open.
    if (FCOM.Open()) {
        entry.Used = true;
        if (TInstanceSlot* slot = OwnSlot()) {
            slot->COMKey = key;
            slot->COMUsed = 1;
        }
        FHost.SetTerminalMode(entry.Protocol == pKRO ? 3 : 1);
        FHost.SetDeviceButtonEnabled(2, false);
        // Button 3 is off for a port without a protocol; DisconnectCOM and the failure branch
        // below enable it again.
        FHost.SetDeviceButtonEnabled(3, entry.Protocol != pNone);
        ShowInterfacePanels(18, QStringLiteral("COM"), QString());
        DisableUSBTools();
        FHost.SetTerminalUnit(Unit100ms);
        // This part closes the dark green font and opens a green one, so with or without it
        // exactly one font is open when the log line adds EndFont.
        const QString cdcPart = cdc ? QStringLiteral(": ") + DeviceTypeToStr(uint8_t(entry.DType)).toHtmlEscaped() +
                                          EndFont + Green + QStringLiteral(" ID: ") + entry.IDText.toHtmlEscaped()
                                    : QString();
        // A CDC device is logged without line parameters, because the port runs with the fixed
        // ones and not with those stored in the entry.
        FHost.AddLog(QStringLiteral("<B>") + Green + QStringLiteral("Connected to ") + EndFont + DarkGreen +
                     entry.Port.toHtmlEscaped() + cdcPart + EndFont + QStringLiteral("<FONT color=\"#000000\"> Protocol: ") +
                     COMProtocolToStr(entry.Protocol) + (cdc ? QString() : COMParameterText(entry)) + EndFont +
                     QStringLiteral("</B>"));
        if (FCOM.Upload.load())
            FHost.UpdateDeviceActions(true, false);
        // Only these two protocols carry the mesh commands. Module information, reset and check
        // are narrower still and need pCDC_ORVA.
        const bool network = entry.Protocol == pCDC_ORVA || entry.Protocol == pKRO;
        FHost.SetNetworkInterfaces(false, network);
        EnableNetwork(network, true);
        for (const char* name : {"ActionModuleInfo", "ActionReset", "ActionCheck"})
            FHost.SetActionEnabled(QString::fromLatin1(name), cdc);
        CheckModeAfterConnect(true);
    } else {
        if (TInstanceSlot* slot = OwnSlot()) {
            slot->COMKey = 0;
            slot->COMUsed = 0;
        }
        // The interface was set to iCOM before Open, so a failure has to put USB back.
        Released(true);
        FHost.SetDeviceButtonEnabled(3, true);
    }
    Connected();
    FHost.UpdateQuickDevices();
}

void TDeviceConnection::DisconnectUSB() {
    TUSBDeviceInfo* own = Own();
    if (FDevice.DeviceInterface() != iUSB || !own || !own->Used)
        return;
    // Read before Close and the reset, which may change it; the log line is meant only for a
    // device that was really connected, not for a mere selection.
    const bool connected = own->Connect;
    // A check still running on the device thread has to end before the device is closed under it.
    WaitForDevice();
    FDevice.Close();
    FDevice.SetStavLED(0);
    FDevice.SetModuleStatus(0);
    FHost.CheckRAKTConnection();
    if (connected)
        FHost.AddLog(Red(QStringLiteral("USB device disconnected")));
    ResetInstanceDevice(*own, false);
    own->Lock = 0;
    Released(false);
}

void TDeviceConnection::DisconnectCloud() {
    TInstanceSlot* slot = OwnSlot();
    if (FDevice.DeviceInterface() != iCloud || !slot || !slot->CloudUsed)
        return;
    WaitForDevice();
    FDevice.SetStavLED(0);
    FHost.AddLog(Red(QStringLiteral("ORVA Cloud device disconnected")));
    auto account = FCloud.CloudsInfo().find(slot->CloudUserKey);
    // The account or gateway may have left the list since the connect; contains keeps [] from
    // adding it again. The slot's keys are needed here and so are cleared only afterwards.
    if (account != FCloud.CloudsInfo().end() && account->Gateways.contains(slot->CloudGatewayKey))
        account->Gateways[slot->CloudGatewayKey].State[gwUsed] = 0;
    FCloud.Connected.store(false);
    slot->CloudUserKey = slot->CloudGatewayKey = 0;
    slot->CloudUsed = 0;
    Released(true);
}

void TDeviceConnection::DisconnectUDP() {
    TInstanceSlot* slot = OwnSlot();
    if (FDevice.DeviceInterface() != iUDP || !slot || !slot->UDPUsed)
        return;
    FUDP.Close();
    WaitForDevice();
    FDevice.SetStavLED(0);
    FHost.AddLog(Red(QStringLiteral("UDP device disconnected")));
    if (FUDP.UDPInfo().contains(slot->UDPKey))
        FUDP.UDPInfo()[slot->UDPKey].Used = false;
    slot->UDPKey = 0;
    slot->UDPUsed = 0;
    // Does the same as Released(true), and in addition gives back the Check Mode action and panel
    // 10.
    PanelReset();
    FHost.SetActionEnabled(QStringLiteral("ActionCheckMode"), true);
    FHost.SetPanelEnabled(10, true);
    FHost.SetPanelImage(10, 11);
    FHost.UpdateDeviceActions(false, false);
    FHost.SetActionEnabled(QStringLiteral("ActionReleaseUSB"), false);
    ReturnToUSB();
}

void TDeviceConnection::DisconnectCOM() {
    TInstanceSlot* slot = OwnSlot();
    if (FDevice.DeviceInterface() != iCOM || !slot || !slot->COMUsed)
        return;
    WaitForDevice();
    FDevice.SetStavLED(0);
    const auto it = FCOM.COMInfo().find(slot->COMKey);
    // If the entry is gone from the list, the port name comes from the settings used for opening.
    const QString port = it != FCOM.COMInfo().end() ? it->Port : FCOM.Settings.Port;
    FHost.AddLog(Red(port.toHtmlEscaped() + QStringLiteral(" closed")));
    if (it != FCOM.COMInfo().end())
        it->Used = false;
    FCOM.Close();
    slot->COMKey = 0;
    slot->COMUsed = 0;
    Released(true);
    FHost.SetDeviceButtonEnabled(3, true);
}

// Keeps the lock in two places, the slot's device and the USB list. The slot's value is the
// lasting one: UpdateUSBDevices clears the list's locks and copies the slot's back to the device
// in use.
void TDeviceConnection::LockUSBDevice(int32_t key, bool lock, bool keepSelection) {
    TInstanceSlot* slot = OwnSlot();
    TUSBDeviceInfo* own = Own();
    const auto it = FUSB.find(key);
    if (lock) {
        if (own)
            own->Lock = 1;
        if (it != FUSB.end())
            it->Lock = 1;
        FHost.SetPanelImage(1, 8);
        FHost.SetPanelHint(1, QStringLiteral("Locked to specific USB device"));
        FHost.SetActionEnabled(QStringLiteral("ActionReleaseUSB"), false);
    } else {
        if (own)
            own->Lock = 0;
        if (it != FUSB.end())
            it->Lock = 0;
        FHost.SetPanelImage(1, 7);
        FHost.SetPanelHint(1, Automatic);
        FHost.SetActionEnabled(QStringLiteral("ActionReleaseUSB"), true);
        // Unlocking gives up the selection only when the caller allows it, the device is not
        // connected and the last update counted no connected device. With ConnectedCount at 1, for
        // example, the ID stays. Giving up clears ID and status, sets Instance to 255 and reports
        // that no device was found.
        if (!keepSelection && own && !own->Connect && slot && slot->ConnectedCount == 0) {
            own->StatusConnect = 0;
            own->UpdateFWShow = 0;
            own->SetModuleStatusText(QString());
            own->ID = 0;
            own->Instance = 255;
            FHost.AddLog(QStringLiteral("Searching for free USB devices"));
            FHost.UpdateDeviceStatus(false, USB_DEVICE_NOTFOUND);
        }
    }
    if (FHost.WindowExists())
        FHost.RefreshDevice(iUSB, -1, key);
}

// Rebuilds the connection state of the USB list in two passes: all entries are first marked
// disconnected, then the table's devices are merged in. An entry missing from the table therefore
// stays listed, with its alias and quick-device setting, but as not connected.
void TDeviceConnection::UpdateUSBDevices() {
    TInstanceSlot* slot = OwnSlot();
    const TUSBDeviceInfo* own = Own();
    const bool ownUsed = own && own->Used;
    for (auto it = FUSB.begin(); it != FUSB.end(); ++it) {
        it->Connect = 0;
        it->Lock = 0;
        // Only the device that this instance has selected keeps its used mark and lock.
        it->Used = ownUsed && own->ID == it.key() ? 1 : 0;
        if (it->Used)
            it->Lock = own->Lock;
        it->BootLoader = 0;
    }
    if (slot)
        slot->ConnectedCount = 0;
    if (!Table)
        return;
    // The count is limited to the array's capacity, so a larger value in the table cannot lead
    // past its end.
    const int count = std::min<int>(Table->DeviceCount, InstanceTableDeviceCapacity);
    for (int i = 0; i < count; ++i) {
        const TUSBDeviceInfo& entry = Table->Devices[i];
        const int32_t key = entry.ID;
        const bool mine = own && key == own->ID;
        const bool existed = FUSB.contains(key);
        // Starting from the existing record keeps what the table does not overwrite below: alias,
        // quick-device setting, type and serial number. A new key starts from an empty record.
        TUSBDeviceInfo rec = existed ? FUSB.value(key) : TUSBDeviceInfo();
        // For the instance's own device the slot knows whether it is connected. Any other device
        // counts as connected only while no one uses it, so one with Used set to 1 gets Connect 0
        // and is not counted.
        rec.Connect = mine ? own->Connect : !entry.Used;
        rec.Used = mine ? entry.Used : 0;
        rec.Lock = mine ? own->Lock : 0;
        rec.StatusConnect = 0;
        rec.ModuleStatus = 0;
        rec.SetModuleStatusText(QString());
        rec.Ver_S.SetText(entry.Ver_S.Text().left(4));
        rec.Ver_I = entry.Ver_I;
        rec.Instance = entry.Instance;
        rec.Error = entry.Error;
        rec.VendorName = entry.VendorName;
        rec.ProductName = entry.ProductName;
        rec.UpdateFW = entry.UpdateFW;
        rec.NoWinUSB = entry.NoWinUSB;
        rec.BootLoader = entry.BootLoader;
        rec.DriverType = entry.DriverType;
        rec.Path = entry.Path;
        rec.FastSPIEnabled = entry.FastSPIEnabled;
        rec.FastSPIMode = entry.FastSPIMode;
        if (existed) {
            // Compared before UpdateFW_Ver is overwritten below. A stored 3 against 4 in the table
            // turns the notice on; equal versions leave it as it was, so a notice already
            // dismissed does not return.
            if (entry.UpdateFW_Ver > rec.UpdateFW_Ver)
                rec.UpdateFWShow = 1;
        } else {
            rec.DType = entry.DType;
            rec.ID = entry.ID;
            rec.SN.SetText(entry.SN.Text().left(8));
            rec.Alias.Clear();
            rec.QuickDevice = Quick_No;
            rec.UpdateFWShow = 1;
        }
        rec.UpdateFW_Ver = entry.UpdateFW_Ver;
        FUSB.insert(key, rec);
        // LockUSBDevice reads this count to decide whether unlocking may give up the selection.
        if (rec.Connect && slot)
            ++slot->ConnectedCount;
    }
}
