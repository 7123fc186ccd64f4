#pragma once

#include <cstdint>

// The MCU of a module type. The MCU table has the unknown MCU in row 0 and the four MCUs in this
// order in rows 1 to 4 (the row is the MCU code a module reports).
enum TPICType : uint8_t { PIC16LF819, PIC16LF88, PIC16F886, PIC16LF1938, MCUUNKNOWN };

// One MCU and its memory map. Addresses are word addresses of the code image (the Intel HEX record
// address divided by 2), so the data EEPROM at 0x2100 holds the records from 0x4200 on.
struct TMcuType {
    TPICType PIC = MCUUNKNOWN;
    uint16_t FlashStart = 0, FlashStop = 0;       // application area of program memory
    uint16_t FlashLicStart = 0, FlashLicStop = 0; // second Flash region, erased and uploaded apart
    uint16_t EepromStart = 0, EepromStop = 0;     // application part of the data EEPROM
    uint16_t EepromMax = 0;                       // last address of the whole data EEPROM
    uint16_t EEepromStart = 0, EEepromStop = 0;   // external EEPROM; shown to the user minus 0x200
    uint16_t FlashIntStart = 0, FlashIntStop = 0; // top Flash region
    uint16_t SizeFlash = 0;
    uint16_t SizeFlashLic = 0;
    uint16_t SizeEeprom = 0;
    uint16_t SizeEEeprom = 0;
    uint16_t SizeFlashInt = 0;
};
