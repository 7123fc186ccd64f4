#pragma once

#include "network/meshkro.h"

#include <QString>

#include <cstdint>

// Readable texts of protocol versions, peripherals and quantities from the protocol definition.
// (Quantity values: quantityformat.h; makers and products: hwpidnames.h.)

// "3.02", with " (demo)" when bit 7 is set.
QString KROVersionToStr(uint16_t version);
// "[1E] Name" of the peripheral, or "[1E] unknown".
QString GetNodePeripheralText(const OrvNetMap::TPeripheral& p);
// "(type) " with the type's parameters and the extended type's name.
QString GetPeripheralTypeText(const OrvNetMap::TPeripheral& p);
QString GetQuantityName(uint8_t pnum, int32_t quantity);
QString GetQuantityShortName(uint8_t pnum, int32_t quantity);
