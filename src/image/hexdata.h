#pragma once

#include "common/typemcu.h"

#include <QString>

#include <array>
#include <cstdint>

// A table of packets as the device thread sends them: 1024 packets of 64 bytes.
constexpr int kHexPacketCount = 1024;
constexpr int kHexPacketSize = 64;
using THexPacket = std::array<uint8_t, kHexPacketSize>;
using TDataHex = std::array<THexPacket, kHexPacketCount>;

// Flash packet layout: byte 0 the data length (always 32), bytes 1-2 the word address of the first
// word, bytes 3..34 sixteen program words, low byte first.
constexpr uint8_t kFlashPacketUsed = 0x20;
constexpr uint8_t kFlashPacketFree = 0xFF;
constexpr int kFlashWordsPerPacket = 16;
constexpr int kFlashDataFirst = 3;
constexpr int kFlashDataLast = 34;

// One code image as packet tables for Flash, extended Flash, internal and external EEPROM.
struct THexData {
    QString fileName;
    TPICType hexPicType = MCUUNKNOWN;
    TDataHex eepromData{};
    int eepromSize = 0;
    int countEEPacket = 0;
    TDataHex appData{};
    int appSize = 0;
    int intSize = 0;
    int customSize = 0;
    int countAppPacket = 0;
    TDataHex appDataLic{};
    int appSizeLic = 0;
    int countAppPacketLic = 0;
    TDataHex eeepromData{};
    int eeepromSize = 0;
    int countEEEPacket = 0;

    // Empties the image: EEPROM tables zero, Flash tables blank, sizes and counts 0. The file name
    // is kept.
    void Clear();
};

// The image most recently loaded or built, and the copy an upload parks it in while an erase
// rebuilds it.
extern THexData HexData;
extern THexData HexDataBackup;

// Writes the blank Flash pattern into every packet: all bytes 0xFF, every program word 0x34FF
// (RETLW 0xFF).
void FillPacketBuffer(TDataHex& table);
THexPacket BlankFlashPacket();

// Puts the extended-Flash packets in front of the Flash packets in one Flash list, kept in both
// tables. Returns false (and changes nothing) when the two lists do not fit one table.
bool MergeHexPackets(THexData& hex);

// Little-endian 16-bit value of a packet's bytes 1-2.
inline uint16_t PacketAddress(const THexPacket& packet) {
    return static_cast<uint16_t>(packet[1] | (packet[2] << 8));
}
