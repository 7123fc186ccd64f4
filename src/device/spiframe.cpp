/*
 * Computes and checks the parts of an SPI frame and keeps no state of its own. A sender takes the
 * packet lengths from the plan and the outgoing checksum from command, type and data, then checks
 * the reply with the same type byte. A status that announces data gives the count for the next
 * read.
 */
#include "device/spiframe.h"

uint8_t CalcCRCM(uint8_t cmd, uint8_t ptype, const uint8_t* data, int n) {
    uint8_t crc = SpiCheckSeed ^ cmd ^ ptype;
    for (int i = 0; i < n; ++i)
        crc ^= data[i];
    return crc;
}

// The command is not part of this sum and the two leading status bytes are skipped, so reply must
// hold at least n + 3 bytes.
bool CheckCRCS(uint8_t ptype, const uint8_t* reply, int n) {
    uint8_t crc = SpiCheckSeed ^ ptype;
    for (int i = 0; i < n; ++i)
        crc ^= reply[2 + i];
    return crc == reply[n + 2];
}

int AnnouncedDataCount(uint8_t status) {
    if (status < 0x40 || status > 0x7F)
        return 0;
    const int n = status & 0x3F;
    // Six bits cannot hold 64, so 0x40 stands for 64 bytes, while 0x45 means 5.
    return n == 0 ? 64 : n;
}

TSpiFramePlan SpiFramePlan(int n) {
    TSpiFramePlan plan;
    if (n < 0 || n > SpiMaxFrameData)
        return plan;
    plan.Valid = true;
    if (n <= SpiMaxSinglePacketData) {
        plan.Packets = 1;
        plan.WriteLen[0] = n + 5;
        plan.ReadLen[0] = n + 4;
    } else {
        plan.Packets = 2;
        plan.WriteLen[0] = SpiFirstPartBytes + 1;
        plan.ReadLen[0] = SpiFirstPartBytes;
        // Each packet has its own leading 0x01, which gets no reply byte: n = 60 writes 35 and 31
        // bytes and reads 34 and 30, together n + 4 = 64.
        plan.WriteLen[1] = n + 5 - SpiFirstPartBytes;
        plan.ReadLen[1] = n + 4 - SpiFirstPartBytes;
    }
    return plan;
}

QString ModuleStatusText(uint8_t status, const TModuleStatusContext& context) {
    if (status >= 0x40 && status <= 0x7F)
        return QStringLiteral("<> Module ready - data in bufferCOM");
    switch (status) {
    case 0x00:
    case 0xFF:
        return QStringLiteral("<> SPI not active");
    case 0x07:
        return QStringLiteral("<> SPI - User Stop");
    case 0x3E:
        return QStringLiteral("<> Module not ready (full buffer, last CRCM error)");
    case 0x3F:
        return QStringLiteral("<> Module not ready (full buffer, last CRCM ok)");
    case 0x80:
        return QStringLiteral("<> Module ready - communication mode");
    case 0x81:
        if (context.RFProgramming)
            return QStringLiteral("<FONT color=\"#6495ED\"> Module ready \u2013 RF programming mode");
        // RF programming wins over an attached tool; a mode other than 1 to 3 gives an empty text.
        if (context.RAKTAttached) {
            switch (context.RAKTMode) {
            case 1:
                return QStringLiteral("<FONT color=\"#BE8AD8\"> RAKT \u2013 RF Programmer");
            case 2:
                return QStringLiteral("<FONT color=\"#BE8AD8\"> RAKT - KRO Service Mode");
            case 3:
                return QStringLiteral("<FONT color=\"#BE8AD8\"> RAKT - RF Scanner");
            default:
                return QString();
            }
        }
        return QStringLiteral("<> Module ready - programming mode");
    case 0x82:
        return QStringLiteral("<> Module ready - debugging mode");
    case 0x83:
        return QStringLiteral("<> Module ready - communication mode (SPI slow)");
    case 0x84:
        return QStringLiteral("<> Module ready - boot mode");
    case 0x88:
        return QStringLiteral("<> Ready for Plug in upload");
    case 0xA1:
        return QStringLiteral("<> SPI communication error");
    default:
        return QStringLiteral("<> Unknown message");
    }
}
