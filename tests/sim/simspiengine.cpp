/*
 * Plays the module's end of the bus as a state machine driven by each clocked byte. A frame runs
 * from idle through its type, data and checksum states; the module supplies the outgoing bytes
 * once the length is known and receives the collected frame at the final byte.
 */
#include "sim/simspiengine.h"

#include "sim/simmodule.h"

namespace {
uint8_t XorAll(const QByteArray& bytes, uint8_t seed) {
    for (char c : bytes)
        seed ^= static_cast<uint8_t>(c);
    return seed;
}
} // namespace

uint8_t SimSpiEngine::Exchange(uint8_t mosi) {
    const uint8_t status = FModule.Status();
    switch (FState) {
    case State::Idle:
        if (mosi == 0x00 || status == 0x00)
            return status;
        if (mosi == 0xF4) {
            FModule.OnErrorRecovery();
            return status;
        }
        if (status == 0xA1)
            return status; // out of step until the master recovers
        FCmd = mosi;
        FState = State::PType;
        return status;
    case State::PType:
        FPType = mosi;
        // Bit 7 selects a write frame and the low seven bits are the length, so 0x85 is a write of
        // 5 bytes.
        FLen = mosi & 0x7F;
        // A protocol request may carry six header bytes and 60 data bytes; every other frame at
        // most the 64 bytes of the module's buffer.
        if (FLen > ((FCmd == 0xFA && (mosi & 0x80)) ? 66 : 64)) {
            FModule.RaiseSpiError();
            FState = State::Idle;
            return status;
        }
        FIndex = 0;
        FIn.clear();
        FOut = (mosi & 0x80) ? FModule.ReadForWriteFrame(FLen) : FModule.ReadForFrame(FCmd, FLen);
        // A frame without data must skip the data state, which reads FOut before it compares the
        // index with the length.
        FState = FLen > 0 ? State::Data : State::Crcm;
        return status;
    case State::Data: {
        FIn.append(static_cast<char>(mosi));
        const uint8_t out = static_cast<uint8_t>(FOut[FIndex++]);
        if (FIndex == FLen)
            FState = State::Crcm;
        return out;
    }
    case State::Crcm: {
        FCrcm = mosi;
        FState = State::Final;
        // Unlike CRCM, this checksum leaves the command out: PTYPE 0x02 with output 01 02 gives
        // 0x5F ^ 0x02 ^ 0x01 ^ 0x02 = 0x5E.
        uint8_t crcs = XorAll(FOut, 0x5F ^ FPType);
        if (FCorruptCrcs) {
            crcs ^= 0xFF;
            FCorruptCrcs = false;
        }
        return crcs;
    }
    case State::Final: {
        FState = State::Idle;
        SimModule::Frame frame;
        frame.Cmd = FCmd;
        frame.PType = FPType;
        frame.Data = FIn;
        // A frame with a wrong CRCM still reaches the module, marked as such, and the final byte
        // reads 0x3E instead of 0x3F.
        frame.CrcmOk = XorAll(FIn, 0x5F ^ FCmd ^ FPType) == FCrcm;
        FModule.OnFrame(frame);
        return frame.CrcmOk ? 0x3F : 0x3E;
    }
    }
    return status;
}
