#pragma once

#include "common/typemcu.h"

#include <QString>

#include <cstdint>

// Conversions every view and log uses to name MCUs, module types and versions.

// The MCU of a module code's low three bits: 1 to 4 the four MCUs, anything else MCUUNKNOWN.
TPICType CodeToPICType(uint8_t code);
// The module-type row of a raw module type code (its high nibble); 255 when unknown.
uint8_t MTypeToModuleIndex(uint8_t code);
// "3.05" for the version byte 0x35: major in the high nibble, minor in the low one.
QString ByteVersionToStr(uint8_t version);
// Series 0 are module rows 2 to 7, series 1 rows 8 to 12.
bool IsModuleInSeries(int index, int series);
// "868", "916", "433" for bands 0 to 2, else empty; " MHz" appended with unit.
QString RFBandToStr(uint8_t band, bool withUnit);
// "High", "Medium", "Low", "Very Low" for levels 0 to 3, else empty.
QString RFPowerToStr(uint8_t level);
