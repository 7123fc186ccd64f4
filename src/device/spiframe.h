#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// SPI frames to the module inside USB packets: 0x01 (0x07 for programming-mode writes), CMD, PTYPE,
// n data bytes, CRCM, 0x00. The reply holds one byte per SPI byte: status, status, n data bytes,
// CRCS, the status after the frame.

constexpr uint8_t SpiCheckSeed = 0x5F;
constexpr uint8_t SpiWriteBit = 0x80;
constexpr int SpiMaxData = 64;
// The longest frame the 70-byte frame buffer holds: 0x01, CMD, PTYPE, 66 data bytes and CRCM (the
// final 0x00 is the cleared packet's). A protocol request typed in the terminal (six header bytes
// and 60 data bytes) needs it all.
constexpr int SpiMaxFrameData = 66;
// The longest frame that fits one USB packet (59 + 5 = 64).
constexpr int SpiMaxSinglePacketData = 59;
// A long frame's first packet carries CMD, PTYPE and 32 data bytes.
constexpr int SpiFirstPartBytes = 34;

constexpr uint8_t SpiCmdData = 0xF0;
constexpr uint8_t SpiCmdErrorRecovery = 0xF4;
constexpr uint8_t SpiStatusCrcmOk = 0x3F;
constexpr uint8_t SpiStatusCrcmError = 0x3E;
constexpr uint8_t SpiStatusError = 0xA1;
constexpr uint8_t SpiStatusProgramming = 0x81;

uint8_t CalcCRCM(uint8_t cmd, uint8_t ptype, const uint8_t* data, int n);
// reply: the frame's reply bytes as numbered above (data from byte 2, CRCS at byte n + 2).
bool CheckCRCS(uint8_t ptype, const uint8_t* reply, int n);

// The data count a status announces (0x40 to 0x7F, bits 0 to 5, 0 meaning 64); 0 for any other status.
int AnnouncedDataCount(uint8_t status);

// How a frame of n data bytes travels: one packet up to 59 data bytes, two from 60 to 66.
struct TSpiFramePlan {
    bool Valid = false;
    int Packets = 0;
    int WriteLen[2] = {0, 0};
    int ReadLen[2] = {0, 0};
};
TSpiFramePlan SpiFramePlan(int n);

// What the status text of 0x81 depends on: RF programming running, the service tool attached and
// its mode.
struct TModuleStatusContext {
    bool RFProgramming = false;
    bool RAKTAttached = false;
    uint8_t RAKTMode = 0;
};
QString ModuleStatusText(uint8_t status, const TModuleStatusContext& context);
