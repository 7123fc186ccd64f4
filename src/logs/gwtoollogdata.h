#pragma once

#include "common/timing.h"

#include <array>
#include <cstdint>

// One decoded record of a gateway's log.
struct TLogData {
    enum TKind : uint8_t { kRx = 1, kTx = 2, kEvent = 3 };

    uint8_t DataLength = 0; // bytes of Data in use
    uint8_t Kind = 0;
    uint32_t Value = 0;
    TDateTime Time = 0;       // 0 when the record's time could not be decoded
    uint8_t StoredLength = 0; // the length as the gateway stored it (the "Length" column)
    // Events: code (little-endian), power source (1 = external), accumulator voltage (integer part,
    // fraction), RSSI.
    std::array<uint8_t, 64> Data{};
};
