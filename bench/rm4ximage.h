#pragma once
// The full RM-4x image the upload benchmarks send: 96 application Flash rows from 0x3A00, 160
// bytes of application EEPROM and 16 KB of external EEPROM from 0x200, as 64-byte packet records
// (byte 0 the data length, then the address, then the data), and the check that it landed byte
// for byte in the simulated module.
#include "sim/simmemories.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <cstdlib>

namespace rm4x {

using TPacket = std::array<uint8_t, 64>;

constexpr int FlashFirst = 0x3A00;
constexpr int FlashPackets = (0x4000 - FlashFirst) / 16;
constexpr int EepromPackets = 5;
constexpr int ExtEepromPackets = 512;

// The latency model's range per USB transfer in ms: the program's two arguments, 1..3 by default.
struct TLatency {
    int Min = 1;
    int Max = 3;
};
inline TLatency LatencyArguments(int argc, char** argv) {
    return {argc > 1 ? std::atoi(argv[1]) : 1, argc > 2 ? std::atoi(argv[2]) : 3};
}

inline uint8_t Pattern(int i) {
    return static_cast<uint8_t>(i * 29 + 3);
}

inline uint16_t Address(const TPacket& p) {
    return static_cast<uint16_t>(p[1] | (p[2] << 8));
}

inline QByteArray Bytes(const uint8_t* p, int n) {
    return QByteArray(reinterpret_cast<const char*>(p), n);
}

// Fills the first FlashPackets, EepromPackets and ExtEepromPackets records of the three tables.
inline void BuildImage(TPacket* flash, TPacket* eeprom, TPacket* extEeprom) {
    for (int i = 0; i < FlashPackets; ++i) {
        TPacket& p = flash[i];
        const int a = FlashFirst + 16 * i;
        p[0] = 32;
        p[1] = static_cast<uint8_t>(a & 0xFF);
        p[2] = static_cast<uint8_t>(a >> 8);
        for (int k = 0; k < 32; ++k)
            p[3 + k] = k % 2 ? Pattern(a + k) & 0x3F : Pattern(a + k);
    }
    for (int i = 0; i < EepromPackets; ++i) {
        TPacket& p = eeprom[i];
        p[0] = 32;
        p[1] = static_cast<uint8_t>(32 * i);
        for (int k = 0; k < 32; ++k)
            p[2 + k] = Pattern(32 * i + k);
    }
    for (int i = 0; i < ExtEepromPackets; ++i) {
        TPacket& p = extEeprom[i];
        const int a = 0x200 + 32 * i;
        p[0] = 32;
        p[1] = static_cast<uint8_t>(a & 0xFF);
        p[2] = static_cast<uint8_t>(a >> 8);
        for (int k = 0; k < 32; ++k)
            p[3 + k] = Pattern(7 * i + k);
    }
}

inline bool LandedByteExact(const SimMemories& m, const TPacket* flash, const TPacket* eeprom,
                            const TPacket* extEeprom) {
    for (int i = 0; i < FlashPackets; ++i)
        if (m.FlashBytes(Address(flash[i]), 16) != Bytes(flash[i].data() + 3, 32))
            return false;
    for (int i = 0; i < EepromPackets; ++i)
        if (m.EepromAt(eeprom[i][1], 32) != Bytes(eeprom[i].data() + 2, 32))
            return false;
    for (int i = 0; i < ExtEepromPackets; ++i)
        if (m.ExtEepromAt(Address(extEeprom[i]) - 0x200, 32) != Bytes(extEeprom[i].data() + 3, 32))
            return false;
    return true;
}

} // namespace rm4x
