#pragma once

#include <QByteArray>

#include <cstdint>

class SimModule;

// The module's side of the SPI bus, one byte in and one byte out per clocked byte. A frame (CMD,
// PTYPE, data, CRCM, final byte) may run across USB packets; between frames every byte reads the
// module's status. 0xF4 outside a frame clears an SPI error.
class SimSpiEngine {
public:
    explicit SimSpiEngine(SimModule& module) : FModule(module) {}

    uint8_t Exchange(uint8_t mosi);
    // The SS pin: drop a frame in progress.
    void Reset() { FState = State::Idle; }
    bool InFrame() const { return FState != State::Idle; }
    // The next CRCS the module sends is wrong (fault injection).
    void CorruptNextCrcs() { FCorruptCrcs = true; }

private:
    enum class State { Idle, PType, Data, Crcm, Final };
    SimModule& FModule;
    State FState = State::Idle;
    uint8_t FCmd = 0;
    uint8_t FPType = 0;
    int FLen = 0;
    int FIndex = 0;
    QByteArray FIn;
    QByteArray FOut;
    uint8_t FCrcm = 0;
    bool FCorruptCrcs = false;
};
