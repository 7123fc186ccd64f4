#pragma once

#include "cmd/transfer_cmd.h"
#include "device/usblink.h"
#include "platform/clock.h"
#include "sim/simbus.h"
#include "sim/simtransferport.h"

#include <QByteArray>

#include <map>
#include <memory>
#include <vector>

// The memories of a PIC16LF1938 module in programming mode, kept by frame handlers on a simulated
// module: Flash (word address to two bytes), internal EEPROM, external EEPROM, the configuration
// slots written by target byte, and the plug-in frames. Writes keep the module busy for a while.
struct SimMemoryModel {
    QByteArray Flash = QByteArray(0x4000 * 2, char(0xFF));
    QByteArray Eeprom = QByteArray(0x100, char(0xFF));
    QByteArray ExtEeprom = QByteArray(0x10000, char(0xFF));
    std::map<uint8_t, QByteArray> Slots; // 0xF3 targets from 0xC0 up
    std::vector<QByteArray> Plugins;
    QByteArray Security; // the 0x0900 record of an older OS
    uint8_t ExtendedIdByte = 0x41;
    int WriteBusyMs = 15;
    bool BlockAddressing = false; // external EEPROM addressed by 32-byte block (module types above 7)
    int CorruptFlashReads = 0;    // the next k Flash read-backs return a wrong value

    // Installs the handlers on the module.
    void Attach(SimModule& module);
    // The Flash bytes of a word range, two per word.
    QByteArray FlashWords(int word, int count) const { return Flash.mid(word * 2, count * 2); }
};

// The identification answers of the module forms.
QByteArray Identification8(uint8_t osB, uint8_t mcuByte, uint16_t build);
