/*
 * Finds the programmers on the USB bus, asks each one who it is, and records the answers in the
 * instance table, whose slots then receive the devices they wait for. An enumeration opens one
 * device at a time through the program's single link, queries it, closes it and only then tries to
 * assign it. The same link carries the firmware work: starting the bootloader, erasing, uploading
 * and launching, each opening and closing the device by itself. Every exchange goes through the
 * shared buffers TxUSB and RxUSB, so a reply must be read before the next command is prepared.
 */
#include "device/usbenumeration.h"

#include "common/instancetable.h"
#include "common/protocolconstants.h"
#include "common/texthelpers.h"
#include "common/usbdeviceinfo.h"
#include "device/usblink.h"
#include "device/usbtransfer.h"
#include "image/fwdata.h"
#include "platform/clock.h"

#include <algorithm>
#include <cstring>

namespace {

// Zeroing both buffers keeps bytes of an earlier command out of the next frame, and an old reply
// from being taken for a new one.
void ClearUSB() {
    std::memset(TxUSB, 0, sizeof TxUSB);
    std::memset(RxUSB, 0, sizeof RxUSB);
}

// Sends a one-byte command and leaves the reply in RxUSB, where the callers find the values from
// byte 1 on. The next Query wipes it.
bool Query(uint8_t cmd, int readLen, bool bootLoader) {
    ClearUSB();
    TxUSB[0] = cmd;
    TStatusUSB s = NO;
    return bootLoader ? TransferUSB(1, readLen, 500, 500, s) : TransferUSB(1, readLen, 1000, 2000, s);
}

// Type and serial number (0xF8), firmware version (0xF0) and SPI mode of the open device.
void QueryDevice(TUSBDeviceInfo& dev, bool bootLoader, const TFirmwareTable* firmware,
                 const QString& folder) {
    // Either failed query sets Error, but the remaining questions are still asked, so a record can
    // be partly filled.
    dev.Error = 0;
    if (Query(0xF8, 5, bootLoader)) {
        dev.DType = RxUSB[1];
        dev.SN.SetText(UpperHex(RxUSB[1], 2) + UpperHex(RxUSB[2], 2) + UpperHex(RxUSB[3], 2) +
                       UpperHex(RxUSB[4], 2));
        // The type is also the top byte of the ID: reply bytes 0E 01 02 03 give type 14 and ID
        // 0x0E010203. The uint32_t cast keeps a first byte of 0x80 or more from overflowing a
        // signed shift.
        dev.ID = int32_t(uint32_t(RxUSB[1]) << 24 | RxUSB[2] << 16 | RxUSB[3] << 8 | RxUSB[4]);
        dev.BootLoader = bootLoader;
        if (!bootLoader) {
            dev.UpdateFW = 0;
            dev.UpdateFW_Ver = 0;
            dev.NoWinUSB = 0;
        }
        dev.Used = 0;
        dev.DriverType = WINUSB;
    } else {
        dev.Error = 1;
    }
    // A bootloader tells its version too (the device manager lists it), but it has no firmware to
    // update and no SPI mode to ask.
    if (Query(0xF0, 3, bootLoader)) {
        // The text shows only the low four bits of the major byte, while Ver_I keeps the whole
        // byte for comparisons: bytes 01 12 become "1.12" and 0x0112.
        dev.Ver_S.SetText(QString::asprintf("%X.%02X", RxUSB[1] & 0x0F, RxUSB[2]));
        dev.Ver_I = RxUSB[1] * 256 + RxUSB[2];
        if (!bootLoader)
            CheckFirmware(dev, firmware, folder);
    } else {
        dev.Error = 1;
    }
    dev.FastSPIEnabled = 0;
    dev.FastSPIMode = 0;
    if (dev.DType == 20 || dev.DType == 21)
        dev.FastSPIMode = 1;
    // The comparison is strict: a type 14 device at 1.12 is not asked, one at 1.13 is. Types 20
    // and 21 get mode 1 without a question and keep FastSPIEnabled at 0.
    if (!bootLoader && dev.DType == 14 && dev.Ver_I > 0x0112) {
        if (Query(0xEE, 2, false)) {
            dev.FastSPIMode = RxUSB[1];
            dev.FastSPIEnabled = 1;
        } else {
            dev.Error = 1;
        }
    }
}

// The slot record takes the device.
void GiveToSlot(TInstanceTable& table, int slot, int index, uint8_t ownSlot,
                const std::function<void()>& ownGot, const std::function<void(int)>& announce) {
    // Marking the table entry as used is what stops AssignFreeUSBDevices from giving it to a
    // second slot. ownGot runs before the slot is filled, announce only after the last field is
    // copied, so whoever is told finds a complete record. The vendor and product names and
    // UpdateFW_Ver are not carried over.
    TUSBDeviceInfo& d = table.Devices[index];
    TUSBDeviceInfo& s = table.Slots[slot].Device;
    if (slot == ownSlot && ownGot)
        ownGot();
    d.Used = 1;
    s.DType = d.DType;
    s.ID = d.ID;
    s.SN = d.SN;
    s.Ver_S = d.Ver_S;
    s.Ver_I = d.Ver_I;
    s.Instance = d.Instance;
    s.UpdateFW = d.UpdateFW;
    s.NoWinUSB = d.NoWinUSB;
    s.DriverType = d.DriverType;
    s.Path = d.Path;
    s.FastSPIEnabled = d.FastSPIEnabled;
    s.FastSPIMode = d.FastSPIMode;
    if (announce)
        announce(slot);
}

bool OpenForUpdate(const TUSBDeviceInfo& dev) {
    return ProgramUsbLink().Open(dev.Path.Text()) == TUsbOpenResult::Ok;
}

// Sends the records in order over one open link and stops at the first failure. A count of zero or
// above the array's capacity is refused before the device is opened.
bool UploadPart(const TUSBDeviceInfo& dev, const std::array<TFwRecord, kFwRecordCount>& records, int count,
                int pauseMs, const TFirmwareUpdateHooks& hooks) {
    if (count <= 0 || count > kFwRecordCount || !OpenForUpdate(dev))
        return false;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        // Asked before each record, so a cancelled upload leaves the records already sent in place
        // and returns false.
        if (hooks.ChangePending && hooks.ChangePending()) {
            ok = false;
            break;
        }
        ClearUSB();
        std::memcpy(TxUSB, records[size_t(i)].data(), kFwRecordSize);
        TStatusUSB s = NO;
        // A first reply byte of 5 counts as a failure even though the transfer itself succeeded.
        if (!TransferUSB(kFwRecordSize, 1, 200, 1000, s) || RxUSB[0] == 5) {
            ok = false;
            break;
        }
        if (hooks.Progress)
            hooks.Progress();
        Clock().SleepMs(pauseMs);
    }
    ProgramUsbLink().Close();
    return ok;
}

// Fills a ten-byte frame: four leading bytes, a zero, the four-byte marker at offset 5 and a final
// zero. Both zeros come from ClearUSB, so it has to run first.
void WriteFrame(uint8_t first, uint8_t third) {
    ClearUSB();
    TxUSB[0] = first;
    TxUSB[1] = 0x04;
    TxUSB[2] = 0xF0;
    TxUSB[3] = third;
    std::memcpy(TxUSB + 5, ProtocolConstants::FirmwareModeMarker, 4);
}

} // namespace

void CheckFirmware(TUSBDeviceInfo& dev, const TFirmwareTable* firmware, const QString& folder) {
    // A list entry's WinUSB flag says whether that firmware works under the one Windows driver; the
    // link here reaches every firmware alike, so no device ever needs a driver change and none is
    // held back from the instances for it.
    dev.NoWinUSB = 0;
    // Returning here leaves UpdateFW as the caller set it; QueryDevice has zeroed it beforehand.
    if (!firmware || !firmware->contains(dev.DType))
        return;
    // Only a newer firmware whose file is there is offered: an older listed one, or one whose file
    // was never put into the folder, would be an offer that the update cannot keep.
    const TCfgFirm* offered = OfferedFirmware((*firmware)[dev.DType], dev.Ver_I, folder);
    // Type 17 must already run 3.03 or later to get an offer; at 0x0302 it gets none, however new
    // the listed firmware is.
    if (offered && (dev.DType != 17 || dev.Ver_I >= 0x0303)) {
        dev.UpdateFW = 1;
        dev.UpdateFW_Ver = offered->VerI;
    } else {
        dev.UpdateFW = 0;
        dev.UpdateFW_Ver = 0;
    }
}

// Counts by vendor ID alone, without opening anything, so busy and inaccessible devices are
// included.
int GetUSBDeviceCount() {
    int n = 0;
    for (const TUsbLinkDevice& d : ProgramUsbLink().Enumerate())
        n += d.VendorId == OrvaUsbVendorId;
    return n;
}

// Rebuilds the device list in place. The result is false only when the caller's own slot had to
// give up its device; other failures are reported through the options' callbacks. The old entries
// are copied first because their rows are overwritten during the loop.
bool EnumUSBDevices(TInstanceTable& table, uint8_t ownSlot, const TUSBEnumOptions& options) {
    // Entries of devices another holder has open stay as they are.
    std::vector<TUSBDeviceInfo> previous(table.Devices, table.Devices + InstanceTableDeviceCount(table));
    table.DeviceCount = 0;
    bool result = true;
    TUsbLink& link = ProgramUsbLink();
    int index = 0;
    std::vector<TUsbLinkDevice> refused;
    QStringList failures;
    const auto failed = [&] {
        if (const QString error = link.LastError(); !error.isEmpty() && !failures.contains(error))
            failures << error;
    };
    const std::vector<TUsbLinkDevice> listed = link.Enumerate();
    failed();
    for (const TUsbLinkDevice& found : listed) {
        if (found.VendorId != OrvaUsbVendorId || table.DeviceCount >= InstanceTableDeviceCapacity)
            continue;
        TUSBDeviceInfo& dev = table.Devices[table.DeviceCount];
        const TUsbOpenResult opened = link.Open(found.Key);
        if (opened == TUsbOpenResult::AccessDenied)
            refused.push_back(found);
        if (opened == TUsbOpenResult::Error)
            failed();
        if (opened == TUsbOpenResult::Busy) {
            // A busy device cannot be queried, so its former entry is found again by path. Without
            // one it stays out of the list.
            for (const TUSBDeviceInfo& p : previous)
                if (p.Path.Text() == found.Key) {
                    dev = p;
                    ++table.DeviceCount;
                }
            ++index;
            continue;
        }
        if (opened != TUsbOpenResult::Ok) {
            // The index advances for unopened devices too, so Instance is the position among the
            // vendor's devices, not the table row. If the second of three fails to open, rows 0
            // and 1 hold instances 0 and 2.
            ++index;
            continue;
        }
        dev = TUSBDeviceInfo();
        dev.Path.SetText(found.Key);
        dev.VendorName.SetText(found.VendorName);
        dev.ProductName.SetText(found.ProductName);
        QueryDevice(dev, found.BootLoader(), options.Firmware, options.FirmwareFolder);
        link.Close();
        if (dev.DType <= 255 && (!options.InFilter || options.InFilter(dev.DType))) {
            dev.Instance = uint32_t(index);
            // Only this increment keeps the row. A device the filter rejects is simply overwritten
            // by the next one.
            const int at = table.DeviceCount++;
            const auto announce =
                options.Announce ? options.Announce
                                 : std::function<void(int)>([](int slot) { BroadcastUSBChange(1, slot); });
            // Bootloaders stay listed but are not offered to a slot.
            if (!dev.BootLoader && !AssignToWaitingSlot(table, ownSlot, at, options.OwnGot, announce))
                result = false;
        }
        ++index;
    }
    // Update runs even when no callback is set, so the remembered refusals match the latest
    // enumeration.
    for (const TUsbLinkDevice& d : ProgramUsbRefusals().Update(refused))
        if (options.Refused)
            options.Refused(UsbAccessDeniedText(d));
    for (const QString& text : ProgramUsbLinkFailures().Update(failures))
        if (options.LinkFailed)
            options.LinkFailed(text);
    return result;
}

// Returns only the texts absent from the previous call. Because the memory is replaced and not
// extended, a failure that vanishes and comes back is reported again: calls with A, then A and B,
// then B, then A return A, B, nothing and A.
QStringList TUsbLinkFailures::Update(const QStringList& failures) {
    QStringList fresh;
    for (const QString& text : failures)
        if (!FCurrent.contains(text))
            fresh << text;
    FCurrent = failures;
    return fresh;
}

TUsbLinkFailures& ProgramUsbLinkFailures() {
    static TUsbLinkFailures failures;
    return failures;
}

// Devices are compared by Key alone. One that was opened or unplugged in between drops out of the
// memory, so a later refusal counts as new.
std::vector<TUsbLinkDevice> TUsbAccessRefusals::Update(const std::vector<TUsbLinkDevice>& refused) {
    std::vector<TUsbLinkDevice> fresh;
    for (const TUsbLinkDevice& d : refused)
        if (std::none_of(FCurrent.begin(), FCurrent.end(),
                         [&](const TUsbLinkDevice& c) { return c.Key == d.Key; }))
            fresh.push_back(d);
    FCurrent = refused;
    return fresh;
}

QStringList TUsbAccessRefusals::Texts() const {
    QStringList texts;
    for (const TUsbLinkDevice& d : FCurrent)
        texts << UsbAccessDeniedText(d);
    return texts;
}

// After this the next Update reports every refused device again.
void TUsbAccessRefusals::Clear() {
    FCurrent.clear();
}

TUsbAccessRefusals& ProgramUsbRefusals() {
    static TUsbAccessRefusals refusals;
    return refusals;
}

QString UsbAccessDeniedText(const TUsbLinkDevice& device) {
    // Without access the bus tells neither the device's names nor its ID.
    const QString name = device.ProductName.isEmpty() ? QStringLiteral("USB device %1:%2")
                                                            .arg(UpperHex(device.VendorId, 4))
                                                            .arg(UpperHex(device.ProductId, 4))
                                                      : device.ProductName;
    return name + QStringLiteral(" at USB port ") + device.Key +
           QStringLiteral(
               ": access denied. Copy packaging/udev/60-orva-programmers.rules into "
               "/etc/udev/rules.d/, reload the rules (udevadm control --reload-rules, then "
               "udevadm trigger), add the user to the group plugdev and plug the device in again.");
}

// Returns a device to the slot that already names its ID, such as after replugging. An ID of 0
// never matches, since it marks a slot without a particular device. Finding no slot is no failure
// and returns true.
bool AssignToWaitingSlot(TInstanceTable& table, uint8_t ownSlot, int index,
                         const std::function<void()>& ownGot, const std::function<void(int)>& announce) {
    TUSBDeviceInfo& d = table.Devices[index];
    for (int slot = 0; slot < InstanceSlotCount; ++slot) {
        TUSBDeviceInfo& s = table.Slots[slot].Device;
        if (!s.Used || s.ID != d.ID || d.ID == 0)
            continue;
        if (d.BootLoader)
            continue;
        // The slot is released instead of filled, and false tells the caller that this was its own
        // slot.
        if (d.NoWinUSB) {
            s.Used = 0;
            s.ID = 0;
            s.NoWinUSB = 1;
            return slot != ownSlot;
        }
        GiveToSlot(table, slot, index, ownSlot, ownGot, announce);
        return true;
    }
    return true;
}

// Serves the slots in use that have no ID yet, lowest first, each with the first free device. With
// slots 0 and 2 waiting and devices 1 and 2 free, slot 0 gets device 1 and slot 2 device 2.
// Returns whether at least one was given.
bool AssignFreeUSBDevices(TInstanceTable& table, uint8_t ownSlot, const std::function<void()>& ownGot,
                          const std::function<void(int)>& announce) {
    bool any = false;
    const int count = InstanceTableDeviceCount(table);
    for (int slot = 0; slot < InstanceSlotCount; ++slot) {
        const TUSBDeviceInfo& s = table.Slots[slot].Device;
        if (!s.Used || s.ID != 0)
            continue;
        for (int i = 0; i < count; ++i) {
            const TUSBDeviceInfo& d = table.Devices[i];
            if (d.Used || d.NoWinUSB || d.BootLoader)
                continue;
            GiveToSlot(table, slot, i, ownSlot, ownGot, announce);
            any = true;
            break;
        }
    }
    return any;
}

// Neither a failed open nor the device's reply is passed on, so the caller gets no sign of whether
// the switch worked.
void LaunchBootloader(const QString& key) {
    if (ProgramUsbLink().Open(key) != TUsbOpenResult::Ok)
        return;
    WriteFrame(0xFA, 0xAA);
    TStatusUSB s = NO;
    TransferUSB(10, 1, 500, 3000, s);
    ProgramUsbLink().Close();
}

bool EraseFirmware(const TUSBDeviceInfo& dev, const TFirmwareUpdateHooks& hooks) {
    if (!OpenForUpdate(dev))
        return false;
    ClearUSB();
    // The last byte is 0x5F XORed with the bytes before it; the zero bytes change nothing and are
    // left out of the expression. Here it comes to 0x5F again.
    const uint8_t frame[6] = {0xF3, 0xFF, 0x00, 0x0C, 0x00, uint8_t(0x5F ^ 0xF3 ^ 0xFF ^ 0x0C)};
    std::memcpy(TxUSB, frame, sizeof frame);
    TStatusUSB s = NO;
    const bool sent = TransferUSB(6, 1, 500, 3000, s);
    ProgramUsbLink().Close();
    // ChangePending is asked after the exchange, so a pending change yields false even if the
    // device confirmed the erase with 0xFA.
    return !(hooks.ChangePending && hooks.ChangePending()) && sent && RxUSB[0] == 0xFA;
}

bool UploadFirmwarePart1(const TUSBDeviceInfo& dev, const TFWData& fw, const TFirmwareUpdateHooks& hooks) {
    return UploadPart(dev, fw.fwFlashData, fw.countFwFlashPacket, 5, hooks);
}

// The pause after each record is 300 ms here against 5 ms in part 1, so ten records spend three
// seconds in pauses alone.
bool UploadFirmwarePart2(const TUSBDeviceInfo& dev, const TFWData& fw, const TFirmwareUpdateHooks& hooks) {
    return UploadPart(dev, fw.fwEepromData, fw.countFwEepromPacket, 300, hooks);
}

// Success means that the device echoed 0xFC and no change is pending. The outcome of the 0xFF
// command that follows is not examined.
bool LaunchFirmware(const TUSBDeviceInfo& dev, const TFirmwareUpdateHooks& hooks) {
    if (!OpenForUpdate(dev))
        return false;
    WriteFrame(0xFC, 0x00);
    TStatusUSB s = NO;
    bool ok = TransferUSB(10, 1, 500, 1000, s) && RxUSB[0] == 0xFC &&
              !(hooks.ChangePending && hooks.ChangePending());
    if (ok) {
        Clock().SleepMs(20);
        ClearUSB();
        TxUSB[0] = 0xFF;
        TransferUSB(1, 2, 500, 1000, s);
        // The link stays open during this wait, so a successful call blocks its thread for more
        // than three seconds.
        Clock().SleepMs(3000);
    }
    ProgramUsbLink().Close();
    return ok;
}
