/*
 * Keeps two records of one fact in step: the slot array names a device for each slot, and the
 * device's own record carries the slot number. QuickDeviceView and QuickFieldOf look a device up
 * in the table its interface selects, one to read what a panel shows, the other to reach the
 * number for writing. Assign and Remove change both sides and report the outcome through the
 * ShowPanel and RowChanged callbacks. UpdateQuickDevices repaints the panels from slots and tables
 * without touching any record.
 */
#include "tools/devicemanager/quickaccess.h"

#include "common/displaynames.h"
#include "state/transportlists.h"
#include "state/setupide.h"
#include "tools/devicemanager/devicerows.h"

namespace {

// Captions are HTML, so names and IDs from the tables are escaped before they are joined to these
// tags; a "<" in an alias would otherwise be read as markup.
QString Prefix(TDeviceInterface iface) {
    return QStringLiteral("<B>") + InterfaceToStr(iface) + QStringLiteral("</B>");
}

QString TypeAndID(const QString& typeName, const QString& sn) {
    return typeName.toHtmlEscaped() + QStringLiteral(" <B>[") + sn.toHtmlEscaped() + QStringLiteral("]");
}

// Takes slot number value away from the device that held it before, skipping except, the one that
// has just received it. The search ends at the first hit because a slot has at most one holder,
// and done carries that result on to the searches of the other tables.
template <typename Rec> void ClearOthers(QMap<int32_t, Rec>& table, uint8_t value, const TDeviceRef& except,
                                          TDeviceInterface iface, int32_t account, bool& done,
                                          const std::function<void(const TDeviceRef&)>& changed) {
    for (auto it = table.begin(); it != table.end() && !done; ++it) {
        // The whole reference is compared, account included. Tables other than the gateways are
        // searched with account -1, so a USB, UDP or COM device must be passed as except with
        // Account -1 to be recognised as itself.
        const TDeviceRef ref{iface, account, it.key()};
        if (it->QuickDevice != value || (ref.Interface == except.Interface && ref.Account == except.Account &&
                                         ref.Key == except.Key))
            continue;
        // The field is cleared before the callback, so a row redrawn there sees the new state. The
        // callback must not add or remove records of this table: the loop still advances its
        // iterator once before it tests done.
        it->QuickDevice = Quick_No;
        done = true;
        if (changed)
            changed(ref);
    }
}

} // namespace

// A device missing from its table, a cloud account that is gone or an interface without a table
// leaves the default view: not found, no caption, not available, not used.
TQuickView QuickDeviceView(const TDeviceTables& tables, const TDeviceRef& device) {
    TQuickView view;
    switch (device.Interface) {
    case iUSB: {
        const auto it = tables.USB.constFind(device.Key);
        if (it == tables.USB.constEnd())
            break;
        const QString alias = it->Alias.Text();
        // A device running its bootloader is listed as connected but cannot serve as a quick
        // device, so it counts as not available.
        view = {true,
                Prefix(iUSB) + (alias.isEmpty() ? TypeAndID(DeviceTypeToStr(uint8_t(it->DType)), it->SN.Text())
                                                : alias.toHtmlEscaped()),
                it->Connect && !it->BootLoader, bool(it->Used)};
        break;
    }
    case iCloud: {
        const auto account = tables.Lists.CloudsInfo.constFind(device.Account);
        if (account == tables.Lists.CloudsInfo.constEnd())
            break;
        const auto gw = account->Gateways.constFind(device.Key);
        if (gw == account->Gateways.constEnd())
            break;
        view = {true,
                Prefix(iCloud) + (gw->Alias.isEmpty() ? TypeAndID(DeviceTypeToStr(uint8_t(gw->Type)), gw->IDText)
                                                      : gw->Alias.toHtmlEscaped()),
                bool(gw->State[gwOnline]), bool(gw->State[gwUsed])};
        break;
    }
    case iUDP: {
        const auto it = tables.Lists.UDPInfo.constFind(device.Key);
        if (it == tables.Lists.UDPInfo.constEnd())
            break;
        // Broadcast is tested first and therefore wins over an alias the entry may have.
        const QString name = it->Broadcast        ? QStringLiteral("BROADCAST")
                             : !it->Alias.isEmpty() ? it->Alias.toHtmlEscaped()
                                                    : TypeAndID(UDPTypeName(*it), it->IDText);
        view = {true, Prefix(iUDP) + name, it->Connect, it->Used};
        break;
    }
    case iCOM: {
        const auto it = tables.Lists.COMInfo.constFind(device.Key);
        if (it == tables.Lists.COMInfo.constEnd())
            break;
        QString caption = QStringLiteral("<B>") + it->Port.toHtmlEscaped();
        if (!it->Alias.isEmpty())
            caption += QStringLiteral(": </B>") + it->Alias.toHtmlEscaped();
        else if (it->Protocol == pCDC_ORVA)
            caption += QStringLiteral(": </B>") + TypeAndID(DeviceTypeToStr(uint8_t(it->DType)), it->IDText);
        else
            caption += QStringLiteral("</B>");
        view = {true, caption, it->Connect, it->Used};
        break;
    }
    default:
        break;
    }
    return view;
}

int QuickPanelImage(int slot, bool clear, bool available, bool used) {
    if (clear || slot < 1 || slot > 3)
        return 255;
    // Each slot owns four consecutive numbers, of which the panel uses the last three. Slot 2
    // starts at 24: 24 not available, 25 available, 26 used. An unavailable device gets the base
    // image even when used is set.
    const int base = 20 + (slot - 1) * 4;
    return !available ? base : used ? base + 2 : base + 1;
}

TQuickButtons QuickButtons(uint8_t quick) {
    TQuickButtons b;
    // For quick = 2 the images are 19, 26 and 27: only the second button takes its slot's "used"
    // picture, the others their "not in the slot" one. A value above 3 marks no button and leaves
    // Checked at 0.
    for (int i = 0; i < 3; ++i)
        b.Images[size_t(i)] = quick == i + 1 ? 22 + i * 4 : 19 + i * 4;
    b.Checked = quick >= 1 && quick <= 3 ? quick : 0;
    return b;
}

// Returns a pointer into the record itself, so the caller's write lands in the table; it holds
// only as long as the record stays in its map. The non-const find matters, since it detaches a
// shared QMap before the address is taken.
uint8_t* QuickFieldOf(const TDeviceTables& tables, const TDeviceRef& device) {
    switch (device.Interface) {
    case iUSB: {
        auto it = tables.USB.find(device.Key);
        return it == tables.USB.end() ? nullptr : reinterpret_cast<uint8_t*>(&it->QuickDevice);
    }
    case iCloud: {
        auto account = tables.Lists.CloudsInfo.find(device.Account);
        if (account == tables.Lists.CloudsInfo.end())
            return nullptr;
        auto gw = account->Gateways.find(device.Key);
        return gw == account->Gateways.end() ? nullptr : &gw->QuickDevice;
    }
    case iUDP: {
        auto it = tables.Lists.UDPInfo.find(device.Key);
        return it == tables.Lists.UDPInfo.end() ? nullptr : &it->QuickDevice;
    }
    case iCOM: {
        auto it = tables.Lists.COMInfo.find(device.Key);
        return it == tables.Lists.COMInfo.end() ? nullptr : &it->QuickDevice;
    }
    default:
        return nullptr;
    }
}

// The tables are held by reference and the slots by pointer, so both must outlive this object.
TQuickAccess::TQuickAccess(TDeviceTables tables, std::array<TQuickDeviceSlot, 3>& quickSlots)
    : FTables(tables), FSlots(&quickSlots) {}

// Clearing also empties the slot, but showing a device does not store it there; Assign does that
// itself. Only DeviceID is reset, as 0 alone marks a slot as empty.
void TQuickAccess::SetActiveQuickDevice(int slot, bool clear, bool available, bool used, const QString& caption) {
    if (slot < 1 || slot > 3)
        return;
    if (clear)
        (*FSlots)[size_t(slot - 1)].DeviceID = 0;
    if (ShowPanel)
        ShowPanel(slot, QuickPanelImage(slot, clear, available, used), clear ? QString() : caption);
}

void TQuickAccess::UpdateQuickDevices() {
    for (int slot = 1; slot <= 3; ++slot) {
        const TQuickDeviceSlot& s = (*FSlots)[size_t(slot - 1)];
        if (s.DeviceID == 0) {
            SetActiveQuickDevice(slot, true, false, false, QString());
            continue;
        }
        // A slot whose device is no longer listed keeps its DeviceID and shows the "not available"
        // image without a caption, so the device reappears in it once the tables hold it again.
        const TQuickView view = QuickDeviceView(FTables, {s.Interface, s.AccountID, s.DeviceID});
        SetActiveQuickDevice(slot, false, view.Available, view.Used, view.Caption);
    }
}

// Works on slots and panels only; the slot field of the device's record is left to the caller.
void TQuickAccess::RemoveQuickDevice(const TDeviceRef& device) {
    for (int slot = 1; slot <= 3; ++slot) {
        const TQuickDeviceSlot& s = (*FSlots)[size_t(slot - 1)];
        // Only a cloud gateway's slot names an account; the others may carry any value there.
        const bool account = device.Interface != iCloud || s.AccountID == device.Account;
        if (s.DeviceID != 0 && s.Interface == device.Interface && account &&
            (device.Key == -1 || s.DeviceID == device.Key))
            SetActiveQuickDevice(slot, true, false, false, QString());
    }
}

// Moving a device from slot 1 to slot 3 empties slot 1, shows and fills slot 3, changes the field
// from 1 to 3 and finally resets the field of the device that had 3 before.
void TQuickAccess::Assign(const TDeviceRef& device, int slot, bool checked) {
    uint8_t* field = QuickFieldOf(FTables, device);
    if (!field || slot < 1 || slot > 3)
        return;
    uint8_t value = Quick_No;
    if (checked) {
        value = uint8_t(slot);
        // Must come before the new slot is filled, or it would find the device there and empty
        // that slot again.
        RemoveQuickDevice(device);
        const TQuickView view = QuickDeviceView(FTables, device);
        SetActiveQuickDevice(slot, false, view.Available, view.Used, view.Caption);
        (*FSlots)[size_t(slot - 1)] = {device.Interface, device.Account, device.Key};
    } else {
        SetActiveQuickDevice(slot, true, false, false, QString());
    }
    // With the field already at this value no row changes and no former holder is searched for;
    // the slot and its panel have been refreshed above all the same.
    if (*field == value)
        return;
    *field = value;
    if (RowChanged)
        RowChanged(device);
    if (value == Quick_No)
        return;
    // Shared by the four searches below: after the first hit the remaining ones end at once.
    bool done = false;
    ClearOthers(FTables.USB, value, device, iUSB, -1, done, RowChanged);
    for (auto account = FTables.Lists.CloudsInfo.begin(); account != FTables.Lists.CloudsInfo.end() && !done;
         ++account)
        ClearOthers(account->Gateways, value, device, iCloud, account.key(), done, RowChanged);
    ClearOthers(FTables.Lists.UDPInfo, value, device, iUDP, -1, done, RowChanged);
    ClearOthers(FTables.Lists.COMInfo, value, device, iCOM, -1, done, RowChanged);
}

// The slot is emptied even when the tables no longer hold the device, which leaves no field to
// reset.
void TQuickAccess::Remove(const TDeviceRef& device) {
    if (uint8_t* field = QuickFieldOf(FTables, device)) {
        *field = Quick_No;
        if (RowChanged)
            RowChanged(device);
    }
    RemoveQuickDevice(device);
}

bool TQuickAccess::ConnectTarget(int slot, TDeviceRef& device) const {
    if (slot < 1 || slot > 3)
        return false;
    const TQuickDeviceSlot& s = (*FSlots)[size_t(slot - 1)];
    if (s.DeviceID == 0)
        return false;
    // Filled in before the availability test, so on false the caller may still find the slot's
    // device here; an empty or invalid slot leaves device untouched.
    device = {s.Interface, s.AccountID, s.DeviceID};
    const TQuickView view = QuickDeviceView(FTables, device);
    return view.Found && view.Available;
}
