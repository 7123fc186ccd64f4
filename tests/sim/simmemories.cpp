/*
 * Gives frame-level access to the memory arrays with the ends guarded: reads past an end are
 * filled up to the asked length, writes past it are dropped. EEPROM addresses and offsets must not
 * be negative, so a -1 from ExtEepromReadOffset has to be caught by the caller.
 */
#include "sim/simmemories.h"

QByteArray SimMemories::FlashBytes(int wordAddress, int words) const {
    QByteArray out;
    for (int i = 0; i < words; ++i) {
        const int a = wordAddress + i;
        const uint16_t w = a >= 0 && a < FlashWords ? Flash[a] : BlankWord;
        out.append(char(w & 0xFF));
        out.append(char(w >> 8));
    }
    return out;
}

void SimMemories::WriteFlash(int wordAddress, const QByteArray& lowHigh) {
    for (int i = 0; i + 1 < lowHigh.size(); i += 2) {
        const int a = wordAddress + i / 2;
        // A program word has 14 bits, so the bytes FF FF are stored as 0x3FFF.
        if (a >= 0 && a < FlashWords)
            Flash[a] = uint16_t(uint8_t(lowHigh[i]) | (uint8_t(lowHigh[i + 1]) << 8)) & 0x3FFF;
    }
}

QByteArray SimMemories::FlashXor(int wordAddress, int words) const {
    const QByteArray bytes = FlashBytes(wordAddress, words);
    QByteArray out;
    // A blank word gives 0xFF ^ 0x3F = 0xC0.
    for (int i = 0; i < words; ++i)
        out.append(char(bytes[2 * i] ^ bytes[2 * i + 1]));
    return out;
}

void SimMemories::WriteEeprom(int address, const QByteArray& bytes) {
    for (int i = 0; i < bytes.size() && address + i < EepromBytes; ++i)
        Eeprom[address + i] = bytes[i];
}

QByteArray SimMemories::EepromAt(int address, int n) const {
    return Eeprom.mid(address, n).leftJustified(n, '\0');
}

int SimMemories::ExtEepromReadOffset(int verifyAddress) const {
    const int base = BlockExtEeprom ? 0x400 : 0x800;
    const int k = verifyAddress - base;
    // With 16-byte blocks, address 0x810 is block 16 and gives offset 256; the last valid block is
    // 1023.
    return k >= 0 && k < ExtEepromBytes / ExtEepromBlock() ? k * ExtEepromBlock() : -1;
}

void SimMemories::WriteExtEeprom(int offset, const QByteArray& bytes) {
    for (int i = 0; i < bytes.size() && offset + i < ExtEepromBytes; ++i)
        ExtEeprom[offset + i] = bytes[i];
}

QByteArray SimMemories::ExtEepromAt(int offset, int n) const {
    return ExtEeprom.mid(offset, n).leftJustified(n, char(0xFF));
}
