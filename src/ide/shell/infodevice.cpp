/*
 * Describes the device this instance currently works with, for texts the user copies. The
 * instance's slot in the shared table holds keys, and the transport lists hold the entries those
 * keys lead to; over USB the instance's own device record is read instead. Both functions start
 * with a fresh TInfoDevice and set Present only after the lookups have succeeded, so a stale key
 * yields an absent device. CurrentUSBDeviceInfo also passes the result on to be formatted as text.
 */
#include "ide/shell/infodevice.h"

#include "common/displaynames.h"
#include "common/instancetable.h"
#include "state/transportlists.h"

namespace {

// Gives null without a table or with a slot number out of range, so callers test the pointer
// before reading a key. The slot is not copied: the pointer leads into the table itself.
const TInstanceSlot* OwnSlot() {
    return InstanceTable && InstanceSlot < InstanceSlotCount ? &InstanceTable->Slots[InstanceSlot] : nullptr;
}

} // namespace

TInfoDevice CurrentInfoDevice(TDeviceInterface iface, const TTransportLists& lists) {
    TInfoDevice d;
    const TInstanceSlot* slot = OwnSlot();
    switch (iface) {
    case iUSB:
        if (InstanceDevice && InstanceDevice->Used && !InstanceDevice->SN.IsEmpty()) {
            d.Present = true;
            d.Model = DeviceTypeToStr(uint8_t(InstanceDevice->DType));
            d.ID = InstanceDevice->SN.Text();
            d.Version = InstanceDevice->Ver_S.Text();
            d.Driver = DriverTypeToStr(InstanceDevice->DriverType);
        }
        break;
    case iCloud:
        if (slot && slot->CloudUsed) {
            // Two lookups are needed, the account and then the gateway within it. Either entry may
            // be gone from the lists while the slot still holds its key, and the break then leaves
            // the device absent.
            const auto account = lists.CloudsInfo.constFind(slot->CloudUserKey);
            if (account == lists.CloudsInfo.constEnd())
                break;
            const auto gw = account->Gateways.constFind(slot->CloudGatewayKey);
            if (gw == account->Gateways.constEnd())
                break;
            d.Present = true;
            d.Model = DeviceTypeToStr(uint8_t(gw->Type));
            d.ID = gw->IDText;
        }
        break;
    case iUDP:
        if (slot && slot->UDPUsed) {
            const auto gw = lists.UDPInfo.constFind(slot->UDPKey);
            if (gw == lists.UDPInfo.constEnd())
                break;
            d.Present = true;
            // A gateway of a type of the user's own is named by its entry.
            d.Model = gw->Type == 32 ? gw->UserType : DeviceTypeToStr(uint8_t(gw->Type));
            d.ID = gw->IDText;
        }
        break;
    case iCOM:
        if (slot && slot->COMUsed) {
            const auto dev = lists.COMInfo.constFind(slot->COMKey);
            // A serial device without the CDCDevice mark counts as no device here, whereas
            // CurrentUSBDeviceInfo describes it as well.
            if (dev == lists.COMInfo.constEnd() || !dev->CDCDevice)
                break;
            d.Present = true;
            d.Model = DeviceTypeToStr(uint8_t(dev->DType));
            d.ID = dev->IDText;
        }
        break;
    default:
        break;
    }
    return d;
}

QString CurrentUSBDeviceInfo(TDeviceInterface iface, const TTransportLists& lists, bool IDOnly,
                             const QString& Extra) {
    TInfoDevice d;
    // The condition is a non-zero type, not Used and an ID as in CurrentInfoDevice, so the two can
    // differ for the same record.
    if (iface == iUSB && InstanceDevice && InstanceDevice->DType != 0) {
        d.Present = true;
        d.Model = DeviceTypeToStr(uint8_t(InstanceDevice->DType));
        d.ID = InstanceDevice->SN.Text();
        d.Version = InstanceDevice->Ver_S.Text();
        d.Driver = DriverTypeToStr(InstanceDevice->DriverType);
    } else if (iface == iCOM) {
        const TInstanceSlot* slot = OwnSlot();
        if (slot && slot->COMUsed) {
            const auto dev = lists.COMInfo.constFind(slot->COMKey);
            if (dev != lists.COMInfo.constEnd()) {
                d.Present = true;
                d.Model = DeviceTypeToStr(uint8_t(dev->DType));
                d.ID = dev->IDText;
                d.Version = WordVersionToStr(uint16_t(dev->Ver_I), 255);
                d.Port = dev->Port;
            }
        }
    }
    // Reached for every interface; when nothing was found, or over cloud and UDP, d is still in
    // its initial state.
    return USBDeviceInfoText(iface, d, IDOnly, Extra);
}
