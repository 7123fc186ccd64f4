#pragma once

#include <QByteArray>

#include <cstdint>
#include <span>

// Fletcher-style 16-bit checksum over Buffer[0..lastIndex] with end-around carry; Init gives the
// starting sums (low byte, high byte). A lastIndex past the buffer is limited to its last byte.
uint16_t CalcFletcher16(std::span<const uint8_t> buffer, int lastIndex, uint16_t init);
uint16_t CalcFletcher16(const QByteArray& buffer, int lastIndex, uint16_t init);

// The service-mode frame scrambler. Scrambles (mode != 0) or unscrambles (mode == 0)
// buffer[0..lastIndex] in place and returns the running checksum of the plain bytes; both directions
// with the same seed give the same checksum. A lastIndex past the buffer is limited to its last byte.
uint8_t ScrambleFrame(std::span<uint8_t> buffer, int lastIndex, uint8_t seed, uint8_t mode);
uint8_t ScrambleFrame(QByteArray& buffer, int lastIndex, uint8_t seed, uint8_t mode);

// The check byte of an HDLC-framed packet on a serial link: CRC-8, reflected polynomial 0x8C (0x31),
// start value 0xFF, no final XOR. "123456789" gives 0x0B.
uint8_t CalcCRC8(const uint8_t* data, int n);
uint8_t CalcCRC8(const QByteArray& data);

// The check word of a gateway datagram: CRC-16, polynomial 0x1021, start value 0, most significant
// bit first, no final XOR. "123456789" gives 0x31C3.
uint16_t CalcCRC16(const uint8_t* data, int n);
uint16_t CalcCRC16(const QByteArray& data);
