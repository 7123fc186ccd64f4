#pragma once

#include "common/cfgfirm.h"
#include "device/devicetypes.h"
#include "device/usblink.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

struct TInstanceTable;
struct TUSBDeviceInfo;
struct TFWData;

// What the enumeration needs of the settings: the device-type filter and the firmware lists.
struct TUSBEnumOptions {
    std::function<bool(uint16_t dtype)> InFilter;
    const TFirmwareTable* Firmware = nullptr;
    QString FirmwareFolder; // where the listed firmware files are put
    // Tells the instances that a slot got a device (the instance message with code 1 when empty).
    std::function<void(int slot)> Announce;
    // Runs when this instance's slot got a device.
    std::function<void()> OwnGot;
    // Tells the user, once per plug-in, of each device the system refuses this program (the text of
    // UsbAccessDeniedText).
    std::function<void(const QString& text)> Refused;
    // Tells the user of each failure of the link itself (the text of TUsbLink::LastError), once
    // while it lasts.
    std::function<void(const QString& text)> LinkFailed;
};

// The failures of the link itself as the last listing met them (the USB layer that cannot start, a
// bus that cannot be listed, a device that cannot be opened): a failure is told of when it first
// shows, and again only after a listing went without it.
class TUsbLinkFailures {
public:
    // Takes the failures of one listing; gives the ones not told of before.
    QStringList Update(const QStringList& failures);
    // The failures of the last listing (for the device manager).
    QStringList Texts() const { return FCurrent; }

private:
    QStringList FCurrent;
};
// The program's link failures, kept by the enumeration.
TUsbLinkFailures& ProgramUsbLinkFailures();

// The devices the system refuses this program (no udev rule, the user not in plugdev) as the last
// listing found them: a device is told of when it first shows refused, and again only after it was
// unplugged (or opened) in between.
class TUsbAccessRefusals {
public:
    // Takes the refused devices of one listing; gives the ones not told of before.
    std::vector<TUsbLinkDevice> Update(const std::vector<TUsbLinkDevice>& refused);
    // The refusals of the last listing, one text each (for the device manager).
    QStringList Texts() const;
    void Clear();

private:
    std::vector<TUsbLinkDevice> FCurrent;
};
// The program's refusals, kept by the enumeration.
TUsbAccessRefusals& ProgramUsbRefusals();
// Names a refused device (by what the bus tells without access: its place and product id), says
// "access denied" and gives the steps that grant the access.
QString UsbAccessDeniedText(const TUsbLinkDevice& device);

// Rebuilds the instance table's device list from the attached programmers and gateways, on the
// program-wide link. A device that another holder has open (this or another instance) cannot be
// asked again and keeps the entry it had. Devices waiting in a slot get theirs back. False when this
// instance's slot gave up waiting for its device.
bool EnumUSBDevices(TInstanceTable& table, uint8_t ownSlot, const TUSBEnumOptions& options);
// The number of attached devices of the platform (normal and bootloader).
int GetUSBDeviceCount();
// Gives each slot that wants a device the first free one; announce(slot) tells the instances, and
// ownGot runs when this instance's slot got one. True when any slot got a device.
bool AssignFreeUSBDevices(TInstanceTable& table, uint8_t ownSlot, const std::function<void()>& ownGot,
                          const std::function<void(int slot)>& announce);
// Gives a listed device back to the slot that waits for it (by ID). False when this instance's slot
// gave up waiting.
bool AssignToWaitingSlot(TInstanceTable& table, uint8_t ownSlot, int index,
                         const std::function<void()>& ownGot, const std::function<void(int slot)>& announce);
// The firmware check of one device against the settings' list for its type and the files of the
// firmware folder.
void CheckFirmware(TUSBDeviceInfo& dev, const TFirmwareTable* firmware, const QString& folder);

// The USB steps of a firmware update, on the program-wide link; each opens and closes the device.
// changePending: a device change was seen (the update stops); progress: one record went through.
struct TFirmwareUpdateHooks {
    std::function<bool()> ChangePending;
    std::function<void()> Progress;
};
void LaunchBootloader(const QString& key);
bool EraseFirmware(const TUSBDeviceInfo& dev, const TFirmwareUpdateHooks& hooks);
bool UploadFirmwarePart1(const TUSBDeviceInfo& dev, const TFWData& fw, const TFirmwareUpdateHooks& hooks);
bool UploadFirmwarePart2(const TUSBDeviceInfo& dev, const TFWData& fw, const TFirmwareUpdateHooks& hooks);
bool LaunchFirmware(const TUSBDeviceInfo& dev, const TFirmwareUpdateHooks& hooks);
