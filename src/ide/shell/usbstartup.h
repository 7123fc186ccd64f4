#pragma once

#include "common/cfgfirm.h"

#include <cstdint>
#include <functional>

struct TInstanceTable;
struct TUSBDeviceInfo;

// Lists the attached programmers and gateways (device types 1 to 21) into the table; each served
// slot is told through announce, and ownGot runs when this instance's slot got a device.
void EnumIDEUSBDevices(TInstanceTable& table, uint8_t ownSlot, const TFirmwareTable* firmware,
                       const std::function<void()>& ownGot, const std::function<void(int slot)>& announce);

// The USB steps of the main window's first showing. The leading instance, or one locked to a
// device, lists the attached programmers and gateways (device types 1 to 21); an instance that is
// not locked then shares free devices out to the instances that have none, each served slot being
// told (code 1). ownGot runs when this instance's slot got a device. Returns the number of attached
// devices, which later device changes are compared with.
int FirstShowUSB(TInstanceTable& table, uint8_t ownSlot, const TUSBDeviceInfo& own,
                 const TFirmwareTable* firmware, const std::function<void()>& ownGot,
                 const std::function<void(int slot)>& announce = nullptr);
