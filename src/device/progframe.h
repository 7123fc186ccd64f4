#pragma once

#include <cstdint>

class TmyUSBDevice;

// SPI frames of programming mode, built in the device thread's USB buffers. Used by the
// identification, upload and configuration handlers while the device thread waits.

constexpr uint8_t UsbCmdSpi = 0x01;
constexpr uint8_t UsbCmdSpiProg = 0x07;
// Positions of a 64-byte transfer that hold the module's status after the frame.
constexpr int ReadyPositionA = 61;
constexpr int ReadyPositionB = 62;

// Clears both USB buffers and builds usbCmd, cmd, ptype, the n data bytes (zeros when data is null)
// and CRCM in TxUSBBuffer. False (nothing built) when the frame does not fit one packet.
bool BuildProgFrame(TmyUSBDevice& d, uint8_t usbCmd, uint8_t cmd, uint8_t ptype, const uint8_t* data, int n);
// One transfer of what TxUSBBuffer holds; RxUSBBuffer is cleared first, so a failed transfer leaves
// a zero reply. The status lands in StatusUSB.
bool ExchangeProgFrame(TmyUSBDevice& d, int w, int r, int writeTimeoutMs, int readTimeoutMs);
// A status poll: USB command 0x01 and zero bytes; returns the last position read.
uint8_t ProgStatusPoll(TmyUSBDevice& d, int w, int r, int writeTimeoutMs, int readTimeoutMs);
// Whether the last transfer shows the module back in programming mode at positions 61 or 62.
bool ModuleReadyAfterWrite(const TmyUSBDevice& d);
// The ready poll after a write: when neither position 61 nor 62 reads 0x81, up to 25 polls 10 ms
// apart until both do. False when the module did not come back.
bool WaitModuleReady(TmyUSBDevice& d, int pollReadLength = 64);
// The short pause the slow programmer (type 1) needs between frames.
void SleepForSlowProgrammer(const TmyUSBDevice& d);

// A read request (USB command 0x01, PTYPE 0x82, two data bytes). Accepted when position 5 (the
// status after the CRCM) reads 0x3F or position announcePos announces 32 bytes; returns the count
// bits of position announcePos, or -1 when the request was not accepted or announces more than one
// read frame can carry.
int RequestProgBlock(TmyUSBDevice& d, uint8_t cmd, uint8_t a0, uint8_t a1, int w, int r, int writeTimeoutMs,
                     int readTimeoutMs, int announcePos);
// The read frame 0xF0 of n bytes (W/R n + 6 / n + 5, 200/200); data byte k lands at position k + 2.
// True when its CRCS is right.
bool ReadProgBlockData(TmyUSBDevice& d, int n);
