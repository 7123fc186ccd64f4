/*
 * Computes the checksums of several link protocols and scrambles frames in place. The QByteArray
 * overloads only wrap their bytes and call the span or pointer versions, which do the work. No
 * state is kept between calls, so a Fletcher sum over several blocks continues by passing the last
 * result as init.
 */
#include "common/checksums.h"

#include "common/protocolconstants.h"

#include <algorithm>

namespace {

// Adds with end-around carry: a sum above 255 wraps to (sum + 1) mod 256.
uint8_t AddEndAround(unsigned a, unsigned b) {
    // 200 + 100 = 300 becomes 301 & 0xFF = 45. A sum of exactly 255 stays 255.
    unsigned sum = a + b;
    if (sum > 255)
        sum = (sum + 1) & 0xFF;
    return static_cast<uint8_t>(sum);
}

int LimitLastIndex(int lastIndex, size_t size) {
    // The size turns signed before the subtraction, so an empty buffer gives -1 and the callers'
    // loops do not run.
    return std::min<long long>(lastIndex, static_cast<long long>(size) - 1);
}

} // namespace

uint16_t CalcFletcher16(std::span<const uint8_t> buffer, int lastIndex, uint16_t init) {
    uint8_t lo = init & 0xFF;
    uint8_t hi = init >> 8;
    const int last = LimitLastIndex(lastIndex, buffer.size());
    // From init 0 the bytes 1, 2 give lo 1, hi 1, then lo 3, hi 4: 0x0403.
    for (int i = 0; i <= last; ++i) {
        lo = AddEndAround(lo, buffer[i]);
        hi = AddEndAround(hi, lo);
    }
    return static_cast<uint16_t>(hi << 8 | lo);
}

uint16_t CalcFletcher16(const QByteArray& buffer, int lastIndex, uint16_t init) {
    return CalcFletcher16(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(buffer.constData()), buffer.size()),
        lastIndex, init);
}

uint8_t ScrambleFrame(std::span<uint8_t> buffer, int lastIndex, uint8_t seed, uint8_t mode) {
    if (lastIndex < 0)
        return 0;
    // The frame length as the firmware sees it comes from lastIndex, even if fewer bytes are at hand.
    const int length = lastIndex + 1;
    const int last = LimitLastIndex(lastIndex, buffer.size());
    uint8_t state = seed;
    uint8_t prev = length & 0xFF;
    uint8_t sum = 0;
    for (int i = 0; i <= last; ++i) {
        // The key mixes the bytes left, the shift register and the previous plain byte. One byte
        // 0x12 with seed 0x5A: key 1 ^ 0x5A ^ 1 = 0x5A, stored 0x48, checksum 0x21 after the
        // nibble swap.
        const uint8_t key = ((length - i) & 0xFF) ^ state ^ prev;
        uint8_t plain;
        if (mode != 0) {
            plain = buffer[i];
            buffer[i] = plain ^ key;
        } else {
            buffer[i] ^= key;
            plain = buffer[i];
        }
        sum = (sum + plain) & 0xFF;
        sum = static_cast<uint8_t>(sum << 4 | sum >> 4);
        // Feeding back the plain byte, not the scrambled one, gives both directions the same key
        // sequence.
        prev = plain;
        const bool out = state & 1;
        state >>= 1;
        if (out)
            state ^= ProtocolConstants::ScramblerFeedbackMask;
    }
    return sum;
}

uint8_t ScrambleFrame(QByteArray& buffer, int lastIndex, uint8_t seed, uint8_t mode) {
    // The non-const data() detaches the array, so other QByteArrays sharing its bytes stay
    // unscrambled.
    return ScrambleFrame(std::span<uint8_t>(reinterpret_cast<uint8_t*>(buffer.data()), buffer.size()),
                         lastIndex, seed, mode);
}

uint8_t CalcCRC8(const uint8_t* data, int n) {
    uint8_t crc = 0xFF;
    for (int i = 0; i < n; ++i) {
        uint8_t b = data[i];
        for (int bit = 0; bit < 8; ++bit) {
            // Data bits enter lowest first, matching the right shift.
            const bool mix = (crc ^ b) & 0x01;
            crc >>= 1;
            if (mix)
                crc ^= 0x8C;
            b >>= 1;
        }
    }
    return crc;
}

uint8_t CalcCRC8(const QByteArray& data) {
    return CalcCRC8(reinterpret_cast<const uint8_t*>(data.constData()), int(data.size()));
}

uint16_t CalcCRC16(const uint8_t* data, int n) {
    uint16_t crc = 0;
    for (int i = 0; i < n; ++i) {
        // The byte enters at the top, and the cast to 16 bits drops each bit shifted out.
        crc ^= uint16_t(data[i]) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

uint16_t CalcCRC16(const QByteArray& data) {
    return CalcCRC16(reinterpret_cast<const uint8_t*>(data.constData()), int(data.size()));
}
