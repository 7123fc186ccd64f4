#pragma once

#include <cstdint>

// The interface through which the module is reached; stored as one byte in settings and tables.
enum TDeviceInterface : uint8_t { iNone, iUSB, iCloud, iUDP, iCOM };
