/*
 * Supplies a PIC type enumeration and a record of memory bounds and sizes per MCU, which starts as
 * MCUUNKNOWN with every number at zero.
 */
#pragma once
// TEMPORARY until the MCU tables land on main.
#include <cstdint>
enum TPICType : uint8_t { PIC16LF819, PIC16LF88, PIC16F886, PIC16LF1938, MCUUNKNOWN };
struct TMcuType {
    TPICType PIC = MCUUNKNOWN;
    uint16_t FlashStart = 0, FlashStop = 0, FlashLicStart = 0, FlashLicStop = 0, EepromStart = 0,
             EepromStop = 0, EepromMax = 0, EEepromStart = 0, EEepromStop = 0, FlashIntStart = 0,
             FlashIntStop = 0, SizeFlash = 0, SizeFlashLic = 0, SizeEeprom = 0, SizeEEeprom = 0,
             SizeFlashInt = 0;
};
