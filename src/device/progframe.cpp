/*
 * Builds programming-mode SPI frames in the device object's shared USB buffers, exchanges them and
 * interprets the status bytes that come back. Building also records DLEN and PTYPE, and an
 * exchange replaces the previous reply, so a reply must be examined before the next transfer.
 * Reading a block takes two steps: RequestProgBlock obtains the announced count, then
 * ReadProgBlockData fetches that many bytes.
 */
#include "device/progframe.h"

#include "device/myusbdevice.h"
#include "device/spiframe.h"
#include "platform/clock.h"

#include <cstring>

namespace {
constexpr int kReadyPolls = 25;
constexpr int kReadyPollPauseMs = 10;
constexpr uint8_t kAnnounced32 = 0x60;
} // namespace

bool BuildProgFrame(TmyUSBDevice& d, uint8_t usbCmd, uint8_t cmd, uint8_t ptype, const uint8_t* data, int n) {
    d.ClearBuffers();
    // usbCmd, cmd, ptype, data, CRCM and the final byte must fit the packet.
    if (n < 0 || n > SpiMaxSinglePacketData)
        return false;
    d.TxUSBBuffer[0] = usbCmd;
    d.TxUSBBuffer[1] = cmd;
    d.TxUSBBuffer[2] = ptype;
    // With null data the cleared buffer supplies the zeros, and the CRCM is still computed over
    // all n bytes.
    if (n > 0 && data)
        std::memcpy(d.TxUSBBuffer + 3, data, n);
    d.TxUSBBuffer[3 + n] = CalcCRCM(cmd, ptype, d.TxUSBBuffer + 3, n);
    d.DLEN = static_cast<uint8_t>(n);
    d.PTYPE = ptype;
    return true;
}

bool ExchangeProgFrame(TmyUSBDevice& d, int w, int r, int writeTimeoutMs, int readTimeoutMs) {
    std::memset(d.RxUSBBuffer, 0, sizeof d.RxUSBBuffer);
    TStatusUSB s = NO;
    const bool ok = d.TransferUSBThread(w, r, writeTimeoutMs, readTimeoutMs, s);
    d.StatusUSB = s;
    return ok;
}

uint8_t ProgStatusPoll(TmyUSBDevice& d, int w, int r, int writeTimeoutMs, int readTimeoutMs) {
    std::memset(d.TxUSBBuffer, 0, sizeof d.TxUSBBuffer);
    d.TxUSBBuffer[0] = UsbCmdSpi;
    ExchangeProgFrame(d, w, r, writeTimeoutMs, readTimeoutMs);
    // r must be 1 to 64, since it also picks the returned byte.
    return d.RxUSBBuffer[r - 1];
}

bool ModuleReadyAfterWrite(const TmyUSBDevice& d) {
    return d.RxUSBBuffer[ReadyPositionA] == SpiStatusProgramming ||
           d.RxUSBBuffer[ReadyPositionB] == SpiStatusProgramming;
}

bool WaitModuleReady(TmyUSBDevice& d, int pollReadLength) {
    if (ModuleReadyAfterWrite(d))
        return true;
    // The pauses alone can add up to 250 ms. pollReadLength must be at least 63, or position 62
    // stays zero and no poll can succeed.
    for (int i = 0; i < kReadyPolls; ++i) {
        Clock().SleepMs(kReadyPollPauseMs);
        ProgStatusPoll(d, 64, pollReadLength, 200, 200);
        if (d.RxUSBBuffer[ReadyPositionA] == SpiStatusProgramming &&
            d.RxUSBBuffer[ReadyPositionB] == SpiStatusProgramming)
            return true;
    }
    return false;
}

void SleepForSlowProgrammer(const TmyUSBDevice& d) {
    if (d.Device().DType == 1)
        Clock().SleepMs(1);
}

int RequestProgBlock(TmyUSBDevice& d, uint8_t cmd, uint8_t a0, uint8_t a1, int w, int r, int writeTimeoutMs,
                     int readTimeoutMs, int announcePos) {
    const uint8_t request[2] = {a0, a1};
    BuildProgFrame(d, UsbCmdSpi, cmd, 0x82, request, 2);
    ExchangeProgFrame(d, w, r, writeTimeoutMs, readTimeoutMs);
    const uint8_t announce = d.RxUSBBuffer[announcePos];
    if (d.RxUSBBuffer[5] != SpiStatusCrcmOk && announce != kAnnounced32)
        return -1;
    // The low six bits are the count: 0x60 gives 32. An accepted request may also return 0.
    const int n = announce & 0x3F;
    // The read frame is one byte longer than the frame itself; it must fit the packet.
    return n < SpiMaxSinglePacketData ? n : -1;
}

bool ReadProgBlockData(TmyUSBDevice& d, int n) {
    // The count doubles as PTYPE, which the CRCS check below uses again. For n = 32 the CRCM sits
    // at index 35, and 38 bytes go out for 37 read.
    BuildProgFrame(d, UsbCmdSpi, SpiCmdData, static_cast<uint8_t>(n), nullptr, n);
    ExchangeProgFrame(d, n + 6, n + 5, 200, 200);
    return CheckCRCS(d.PTYPE, d.RxUSBBuffer, n);
}
