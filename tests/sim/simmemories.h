#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

// The memories of a module as the programming-mode frames reach them: Flash program words, the
// internal EEPROM, the external EEPROM and the security area (the two password slots of a newer
// OS). Plain data; SimModule guards it.
struct SimMemories {
    static constexpr int FlashWords = 0x4000;
    static constexpr int EepromBytes = 0x100;
    static constexpr int ExtEepromBytes = 0x4000;
    static constexpr uint16_t BlankWord = 0x3FFF;

    // A newer OS keeps the passwords in the security area (EEPROM targets 0xD0 and 0xD1 with 16
    // bytes); an older OS takes every EEPROM target as a byte address.
    bool NewerOS = false;
    // The newer module series addresses the external EEPROM by 32-byte blocks, the older by bytes.
    bool BlockExtEeprom = false;

    std::vector<uint16_t> Flash = std::vector<uint16_t>(FlashWords, BlankWord);
    QByteArray Eeprom = QByteArray(EepromBytes, '\0');
    QByteArray ExtEeprom = QByteArray(ExtEepromBytes, char(0xFF));
    QByteArray AccessPassword = QByteArray(16, '\0');
    QByteArray UserPassword = QByteArray(16, '\0');

    // Words from wordAddress, low byte first; words past the end read blank.
    QByteArray FlashBytes(int wordAddress, int words) const;
    // Writes program words given low byte first (an odd last byte is dropped).
    void WriteFlash(int wordAddress, const QByteArray& lowHigh);
    // The module's verification answer: the XOR of each word's low and high byte.
    QByteArray FlashXor(int wordAddress, int words) const;

    void WriteEeprom(int address, const QByteArray& bytes);
    QByteArray EepromAt(int address, int n) const;

    // External EEPROM: the byte offset a write frame's address stands for (the address itself, or
    // a 32-byte block number in the newer series), the block size of the read-back, and the offset
    // of a read-back address (0x800 + offset / 16, or 0x400 + offset / 32; -1 for any other).
    int ExtEepromOffset(int frameAddress) const { return BlockExtEeprom ? frameAddress * 32 : frameAddress; }
    int ExtEepromBlock() const { return BlockExtEeprom ? 32 : 16; }
    int ExtEepromReadOffset(int verifyAddress) const;
    void WriteExtEeprom(int offset, const QByteArray& bytes);
    QByteArray ExtEepromAt(int offset, int n) const;
};
