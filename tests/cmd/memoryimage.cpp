/*
 * Gives tests a known starting content for the simulated memories and compares the content after a
 * run with an expected copy, recording differences as failures that let the test go on.
 */
#include "memoryimage.h"

#include <gtest/gtest.h>

void FillMemoryPattern(SimMemories& m) {
    for (size_t i = 0; i < m.Flash.size(); ++i)
        m.Flash[i] = uint16_t((i * 7 + 3) & 0x3FFF);
    // Bit 7 keeps the values within 0x80 to 0xBF, so none equals the zero of an erased byte.
    for (int i = 0; i < m.Eeprom.size(); ++i)
        m.Eeprom[i] = char(0x80 | (i & 0x3F));
    for (int i = 0; i < m.ExtEeprom.size(); ++i)
        m.ExtEeprom[i] = char(i * 13 + 1);
    m.AccessPassword = QByteArray(16, char(0xA5));
    m.UserPassword = QByteArray(16, char(0x5A));
}

void ExpectSameMemories(const SimMemories& actual, const SimMemories& expected) {
    for (size_t a = 0; a < expected.Flash.size(); ++a) {
        if (actual.Flash[a] != expected.Flash[a]) {
            ADD_FAILURE() << "Flash word " << std::hex << a << ": " << actual.Flash[a] << " expected "
                          << expected.Flash[a];
            // One differing word is reported, since a misplaced block could otherwise print
            // thousands.
            break;
        }
    }
    EXPECT_EQ(actual.Eeprom.toHex().toStdString(), expected.Eeprom.toHex().toStdString());
    EXPECT_TRUE(actual.ExtEeprom == expected.ExtEeprom) << "external EEPROM differs";
    EXPECT_EQ(actual.AccessPassword.toHex().toStdString(), expected.AccessPassword.toHex().toStdString());
    EXPECT_EQ(actual.UserPassword.toHex().toStdString(), expected.UserPassword.toHex().toStdString());
}
