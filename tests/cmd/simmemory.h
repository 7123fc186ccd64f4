#pragma once

#include "cmd/transfer_cmd.h"
#include "device/usblink.h"
#include "platform/clock.h"
#include "sim/simbus.h"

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

// Fills the simulator's memories with a pattern (the passwords too), so that every byte a run writes
// can be told from one it left alone.
void FillMemoryPattern(SimMemories& m);
// Compares two memory images byte for byte, as test failures.
void ExpectSameMemories(const SimMemories& actual, const SimMemories& expected);

// The identification answers of the module forms.
QByteArray Identification8(uint8_t osB, uint8_t mcuByte, uint16_t build);

// A transfer port over a link of the simulated bus; a failed transfer raises its USB token.
class SimTransferPort : public cmd::TTransferPort {
public:
    SimTransferPort(SimBus& bus, const QString& key, uint16_t dType = 2, int32_t version = 0x0312);
    bool TransferUSB(int writeLen, int readLen, int writeTimeout, TStatusUSB& status, uint8_t* readBuffer,
                     const uint8_t* writeBuffer, int readTimeout) override;
    void RaiseUSBError() const override;
    uint16_t DeviceType() const override { return FDType; }
    int32_t DeviceVersion() const override { return FVersion; }
    bool DeviceFastSPIMode() const override { return FFast; }
    void SetSPIMode(bool fast) override;
    bool FFast = false;

private:
    std::unique_ptr<TUsbLink> FLink;
    uint16_t FDType;
    int32_t FVersion;
    TStatusUSB FStatus = NO;
};
