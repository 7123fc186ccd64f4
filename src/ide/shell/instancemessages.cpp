/*
 * Keeps several running instances from competing for the USB devices, using the shared table and
 * broadcast codes. When the devices change, the leader broadcasts 0 so that the others close
 * theirs, closes its own, waits, lists the devices again and broadcasts 2. Code 1 tells a slot
 * that it was given a device, 3 asks the leader for a new listing, and 4 refreshes the lists of
 * one slot. USBChange queues incoming codes and handles them one at a time. The Connect flags in
 * the table show the leader which instances still hold a device open.
 */
#include "ide/shell/instancemessages.h"

#include "common/displaynames.h"
#include "common/instancetable.h"
#include "common/slotdevice.h"
#include "device/com.h"
#include "device/myusbdevice.h"
#include "device/usbenumeration.h"
#include "ide/shell/usbstartup.h"
#include "platform/clock.h"
#include "state/setupide.h"

namespace {

// Every wait for another instance or for the device thread is bounded.
constexpr int kCloseWaitMs = 10000;
// The leader's answer to code 3 can use up two waits of kCloseWaitMs, 2 x 10000 ms, before it
// broadcasts code 2.
constexpr int kReleaseWaitMs = 20000;
constexpr int kOpenSettleMs = 500;
constexpr int kResumeSettleMs = 3000;

const QString Disconnected = QStringLiteral("<FONT color=\"#D20000\">USB device disconnected</FONT>");
const QString Searching = QStringLiteral("Searching for free USB devices");

} // namespace

// These function members hold the default behaviour. They read Table, Slot and Broadcast when
// called, not now, so these can be set after construction; without a Table, AssignFree and
// Enumerate do nothing. The lambdas capture this, so the object must stay where it is.
TInstanceMessages::TInstanceMessages(TmyUSBDevice& device, TInstanceMessagesHost& host)
    : FDevice(device), FHost(host) {
    Broadcast = [](int code, int param) { BroadcastUSBChange(code, param); };
    AssignFree = [this] {
        if (!Table)
            return;
        AssignFreeUSBDevices(
            *Table, Slot, [this] { FDevice.SetDeviceInterface(iUSB); },
            [this](int slot) { Broadcast(1, slot); });
    };
    Enumerate = [this] {
        if (!Table)
            return;
        EnumIDEUSBDevices(
            *Table, Slot, &SetupIDE.Firmware, [this] { FDevice.SetDeviceInterface(iUSB); },
            [this](int slot) { Broadcast(1, slot); });
    };
    DeviceCount = [] { return GetUSBDeviceCount(); };
    ReclaimDead = [] { return ReclaimDeadInstances(); };
}

bool TInstanceMessages::IsLeader() const {
    return Table && InstanceTableLeadingSlot(*Table) == Slot;
}

// Points into the shared table, so a write through it is seen by the other instances. Null without
// a table or with a slot out of range.
TUSBDeviceInfo* TInstanceMessages::Own() const {
    return Table && Slot < InstanceSlotCount ? &Table->Slots[Slot].Device : nullptr;
}

int TInstanceMessages::ConnectedCount() const {
    return Table && Slot < InstanceSlotCount ? Table->Slots[Slot].ConnectedCount : 0;
}

TStatusUSB TInstanceMessages::OpenDevice() {
    TUSBDeviceInfo* own = Own();
    if (!own)
        return NO;
    FDevice.SetDevice(ThreadDeviceOf(*own));
    // Connect is set only after a successful open, because LeaderReenumerate waits for the
    // instances that have it set.
    const TStatusUSB status = FDevice.ReOpen();
    if (status == USB_OK)
        own->Connect = 1;
    return status;
}

void TInstanceMessages::CloseDevice() {
    if (TUSBDeviceInfo* own = Own())
        own->Connect = 0;
    FDevice.Close();
}

// The condition is tested before the first sleep, so one that already holds costs no time. The
// caller is not told whether it came true or the time ran out, and must cope with both.
void TInstanceMessages::WaitMs(int ms, bool pump, const std::function<bool()>& done) {
    const int64_t end = Clock().NowMs() + ms;
    while (!done() && Clock().NowMs() < end) {
        if (pump)
            FHost.ProcessMessages();
        Clock().SleepMs(1);
    }
}

void TInstanceMessages::CloseForReenumeration(bool pump) {
    // No new check starts; a running one gets its time to end.
    FDevice.SetCheckBlock(true);
    WaitMs(kCloseWaitMs, pump, [this] { return !FDevice.CheckActive(); });
    // Also runs when the check has not ended in time.
    CloseDevice();
}

void TInstanceMessages::LeaderReenumerate(bool assign) {
    if (!Table)
        return;
    WaitMs(kCloseWaitMs, false, [this] {
        for (int s = 1; s < InstanceSlotCount; ++s)
            if (Table->Slots[s].Device.Connect)
                return false;
        return true;
    });
    // Also clears the flags of instances that did not close in time, so the new listing starts
    // with none marked as connected.
    for (TInstanceSlot& s : Table->Slots)
        s.Device.Connect = 0;
    Enumerate();
    // DeviceChange wants the free devices shared out here. For code 3 the instance that released
    // its device does this itself, after the wait in ReleaseUSB.
    if (assign && InstanceTableDeviceCount(*Table) > 0)
        AssignFree();
    Broadcast(2, 0);
}

void TInstanceMessages::USBChange(int code, int param) {
    // Opening and closing the device wait for the device thread and serve events meanwhile; a
    // message arriving then is handled after the current one, in order, as the messages were sent.
    FQueued.append({code, param});
    // A nested call only adds to the queue; the loop of the outer call picks it up. A code 2
    // arriving during CodeAssigned is thus handled after that returns.
    if (FHandling)
        return;
    FHandling = true;
    while (!FQueued.isEmpty()) {
        const auto [c, p] = FQueued.takeFirst();
        HandleUSBChange(c, p);
    }
    FHandling = false;
}

void TInstanceMessages::HandleUSBChange(int code, int param) {
    switch (code) {
    case 0:
        // A param of 0 addresses all instances. The leader stands aside here because it closes its
        // own device right after sending this code.
        if ((param == 0 || param == Slot) && !IsLeader())
            CloseForReenumeration(false);
        break;
    case 1:
        if (param == Slot)
            CodeAssigned();
        break;
    case 2:
        if (param == 0 || param == Slot)
            CodeListChanged();
        break;
    case 3:
        // An instance that crashed may have held the lead: whoever is asked to list the devices
        // again first frees what the dead left behind.
        if (param == 0 && ReclaimDead)
            ReclaimDead();
        // The lead is looked up after the reclaim, so a change made there already counts.
        if (param == 0 && IsLeader()) {
            Broadcast(0, 0);
            CloseForReenumeration(false);
            LeaderReenumerate(false);
        }
        break;
    case 4:
        if (param == Slot) {
            FHost.CloseMenus();
            if (RefreshDeviceLists)
                RefreshDeviceLists();
            DropMissingCOM();
            if (DeviceListsShown)
                DeviceListsShown();
        }
        break;
    default:
        break;
    }
}

void TInstanceMessages::CodeAssigned() {
    TUSBDeviceInfo* own = Own();
    if (!own)
        return;
    // The connection is announced only once the device has opened: a device that another program
    // holds (or that went away meanwhile) was never this instance's to announce.
    const TStatusUSB status = OpenDevice();
    // StatusConnect records that the connection was announced, while Connect records that the
    // device is open. Testing it here keeps a repeated code 1 from logging the connection twice.
    if (own->ID != 0 && !own->StatusConnect && status == USB_OK) {
        FHost.AddLog(
            QStringLiteral("<B><FONT color=\"#00AA00\">Connected to USB: </FONT><FONT color=\"#005500\">") +
            DeviceTypeToStr(uint8_t(own->DType)) + QStringLiteral("</FONT><FONT color=\"#00AA00\"> ID: ") +
            own->SN.Text() + QStringLiteral("</FONT><FONT color=\"#005500\"> FW: ") + own->Ver_S.Text() +
            QStringLiteral("</FONT></B>"));
        own->StatusConnect = 1;
        OutputLogIndex = FHost.OutputLogSelectedLine();
        FDevice.SetGetInfo(true);
        FHost.UpdateDeviceActions(true, false);
    }
    if (FHost.TerminalSPITest())
        FHost.SetTerminalMode(1);
    own->SetModuleStatusText(QString());
    Clock().SleepMs(kOpenSettleMs);
    FHost.UpdateDeviceStatus(true, status);
    // The offer needs an announced connection. CodeListChanged resets UpdateFWShow when the device
    // is lost, so a later connection can bring the offer again.
    if (own->StatusConnect && own->UpdateFW && !own->UpdateFWShow && OfferFirmwareUpdate)
        OfferFirmwareUpdate();
}

void TInstanceMessages::CodeListChanged() {
    FHost.CloseMenus();
    if (RefreshDeviceLists)
        RefreshDeviceLists();
    TUSBDeviceInfo* own = Own();
    // A locked device that needs a driver change cannot be used: the lock goes, and with no other
    // device the instance searches again below.
    if (own && own->Lock && own->NoWinUSB) {
        own->Lock = 0;
        FHost.UnlockUSBDevice(own->ID);
    }
    if (COM)
        COM->DetectCOMAll();
    // ReleaseUSB waits for this flag, so it is set on each list change, whether or not this
    // instance has a device.
    DeviceListsRefreshed = true;
    if (own && own->ID != 0) {
        // Taken before the ID is cleared below. Only a record that is neither locked nor counted
        // as connected is given up for a new search; otherwise the loss is logged but the ID is
        // kept.
        const bool free = ConnectedCount() == 0 && !own->Lock;
        // Announced but no longer open means that the device was lost.
        if (!own->Connect && own->StatusConnect) {
            FHost.AddLog(Disconnected);
            own->StatusConnect = 0;
            own->UpdateFWShow = 0;
            own->SetModuleStatusText(QString());
            FDevice.SetModuleStatus(0);
            if (free) {
                own->ID = 0;
                own->Instance = 255;
                FHost.ShowAutomaticSelection();
                FHost.AddLog(Searching);
            }
            FHost.UpdateDeviceStatus(false, USB_DEVICE_NOTFOUND);
            FHost.UpdateDeviceActions(false, false);
            FHost.ShowModuleInfo(false);
        } else if (!own->Connect && free) {
            // This device was never announced, so no disconnection is logged; the instance only
            // goes back to searching.
            own->ID = 0;
            own->Instance = 255;
            FHost.UpdateDeviceStatus(false, NO);
            FHost.ShowAutomaticSelection();
            FHost.AddLog(Searching);
            FHost.UpdateDeviceStatus(false, USB_DEVICE_NOTFOUND);
        }
        if (own->ID == 0)
            FHost.ClearDevicePanel();
    }
    DropMissingCOM();
    if (DeviceListsShown)
        DeviceListsShown();
}

void TInstanceMessages::DropMissingCOM() {
    // A serial device unplugged while in use is disconnected.
    if (COM && FDevice.DeviceInterface() == iCOM && Table && Table->Slots[Slot].COMUsed &&
        !COM->DetectCOM(COM->Settings.Port)) {
        // A DisconnectCOM function, when set, takes over the whole disconnection, including the
        // COMUsed flag cleared below.
        if (DisconnectCOM) {
            DisconnectCOM();
            return;
        }
        COM->Close();
        Table->Slots[Slot].COMUsed = 0;
    }
}

void TInstanceMessages::DeviceChange() {
    if (ReclaimDead)
        ReclaimDead();
    if (Table && Table->FirmwareUpdateRunning) {
        // USBDeviceCount keeps its old value here, so the difference is still found when this runs
        // again after the update.
        DeviceChangePending = true;
        return;
    }
    const int count = DeviceCount();
    // With an unchanged count, say 2 before and after, no device is closed: the serial ports are
    // detected again and only this slot refreshes its lists.
    if (count == USBDeviceCount) {
        if (COM)
            COM->DetectCOMAll();
        Broadcast(4, Slot);
        return;
    }
    // Stored before the leader test, so the other instances keep their count current too and can
    // compare correctly if they lead later.
    USBDeviceCount = count;
    if (!IsLeader())
        return;
    Broadcast(0, 0);
    CloseForReenumeration(true);
    LeaderReenumerate(true);
}

void TInstanceMessages::Suspend(bool hibernate) {
    FHost.AddLog(hibernate ? QStringLiteral("<FONT color=\"#D20000\">System Hibernating</Font>")
                           : QStringLiteral("<FONT color=\"#D20000\">System Suspending</Font>"));
    // The port is closed but COMUsed stays set, which is how Resume knows to reopen it.
    if (COM && FDevice.DeviceInterface() == iCOM)
        COM->Close();
    CloseDevice();
}

void TInstanceMessages::Resume() {
    FHost.AddLog(QStringLiteral("<FONT color=\"#D20000\">System Restoring</Font>"));
    // The devices come back some time after the system; the window keeps answering meanwhile.
    WaitMs(kResumeSettleMs, true, [] { return false; });
    // Only the leader lists the devices, and it does so before the broadcast that makes instances
    // refresh from the table.
    if (IsLeader())
        Enumerate();
    if (COM && FDevice.DeviceInterface() == iCOM && Table && Table->Slots[Slot].COMUsed)
        COM->Reopen();
    Broadcast(2, 0);
}

void TInstanceMessages::ReleaseUSB() {
    TUSBDeviceInfo* own = Own();
    // Nothing is released in manual mode, without a record, or when the record is locked but not
    // in use.
    if (FDevice.Manual() || !own || (own->Lock && !own->Used))
        return;
    FHost.AddLog(QStringLiteral("USB device released"));
    FHost.SetBusyCursor(true);
    struct TRestore {
        TInstanceMessagesHost& Host;
        ~TRestore() { Host.SetBusyCursor(false); }
    } restore{FHost};
    // Read before CloseDevice clears the flag.
    if (own->Connect)
        FHost.AddLog(Disconnected);
    FDevice.WaitCheckInactive();
    CloseDevice();
    FDevice.SetStavLED(0);

    ResetInstanceDevice(*own, true);
    own->Lock = own->UpdateFW = own->NoWinUSB = 0;
    FHost.ClearStatusPanels();
    FHost.ShowAutomaticSelection();

    // The leader lists the devices again; then the free ones are shared out, this slot included.
    DeviceListsRefreshed = false;
    Broadcast(3, 0);
    // Events must be served here, since the code 2 that sets the flag arrives as one. After a
    // timeout the free devices are shared out all the same.
    WaitMs(kReleaseWaitMs, true, [this] { return DeviceListsRefreshed; });
    AssignFree();
    Broadcast(2, 0);
}
