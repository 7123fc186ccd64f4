#pragma once

#include "common/typemcu.h"

#include <QString>

#include <cstdint>

// The identification of a module as read from it.
struct TModuleInfo {
    uint8_t MType = 255;      // row of the module-type table; 255 = no module or an unknown type
    QString ID;               // MID as 8 hexadecimal digits; empty = no module
    QString OS;               // OS version text
    QString OS_Build;         // 4 hexadecimal digits
    QString OS_OriginalBuild; // build of the OS the module left the factory with
    uint8_t OS_B = 0;         // major in the high nibble, minor in the low nibble
    uint16_t OS_CheckSum = 0;
    bool OS_Official = false;
    TPICType MCU = MCUUNKNOWN;
    bool KRM = false;
    bool FCC = false;
    bool IL = false;
    bool EEPROM = false;
    bool Temperature = false;
    bool Antenna = false;
};
