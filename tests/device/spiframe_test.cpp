/*
 * Checks the pure functions behind the SPI frame: the check bytes of both directions, the data
 * count in a status byte, the split into packets and the status texts. No device or simulator
 * takes part; tables of inputs are run through each function and compared with fixed results. The
 * frame plan decides the packet lengths, the check functions cover what travels in them, and the
 * status functions interpret the byte the module answers with.
 */
#include "device/spiframe.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One input of the master's check byte with its result; the length of Data is passed on separately
// from PType.
struct CrcmCase {
    uint8_t Cmd, PType;
    std::vector<uint8_t> Data;
    uint8_t Expected;
};

TEST(SpiFrame, CrcmVectors) {
    // The check is an XOR, so equal bytes cancel in pairs: the three 0xFF of the fourth row count
    // as a single one.
    const std::vector<CrcmCase> cases = {
        {0xF0, 0x02, {0x10, 0x20}, 0x9D},     // 0x5F^0xF0^0x02^0x10^0x20
        {0x00, 0x00, {}, 0x5F},               // seed alone
        {0xF0, 0x05, {}, 0x5F ^ 0xF0 ^ 0x05}, // a read carries no data
        {0xFA, 0x83, {0xFF, 0xFF, 0xFF}, 0x5F ^ 0xFA ^ 0x83 ^ 0xFF},
        {0xF3, 0x83, {0xDE, 0x01, 0xFF}, 0x5F ^ 0xF3 ^ 0x83 ^ 0xDE ^ 0x01 ^ 0xFF},
    };
    // In the rows without data the pointer may be null, so a length of 0 must not lead to a read.
    for (const CrcmCase& c : cases)
        EXPECT_EQ(CalcCRCM(c.Cmd, c.PType, c.Data.data(), int(c.Data.size())), c.Expected)
            << "cmd " << int(c.Cmd) << " ptype " << int(c.PType);
}

TEST(SpiFrame, CrcsUsesSentPTypeAndReplyData) {
    // Reply: status, status, DS1..DSn, CRCS, final status.
    const uint8_t ptype = 0x03;
    std::vector<uint8_t> reply = {0x43, 0x43, 0x11, 0x22, 0x33, 0, 0x3F};
    // The check byte follows the data at index 2 + 3. Its value is 0x5F^0x03^0x11^0x22^0x33 =
    // 0x5C; the status bytes around the data are left out.
    reply[5] = 0x5F ^ ptype ^ 0x11 ^ 0x22 ^ 0x33;
    EXPECT_TRUE(CheckCRCS(ptype, reply.data(), 3));
    EXPECT_FALSE(CheckCRCS(ptype | 0x80, reply.data(), 3)); // the PTYPE is part of the check
    // A single flipped bit, 0x22 to 0x23, has to be enough for a refusal.
    reply[3] ^= 0x01;
    EXPECT_FALSE(CheckCRCS(ptype, reply.data(), 3));
}

TEST(SpiFrame, AnnouncedDataCount) {
    // From 0x40 to 0x7F the count is the status less 0x40, as in 0x60 for 32, except that 0x40
    // itself means 64. Outside that range nothing is announced, and the result is 0.
    const std::vector<std::pair<uint8_t, int>> cases = {
        {0x40, 64}, {0x45, 5}, {0x48, 8}, {0x7F, 63}, {0x60, 32}, {0x3F, 0}, {0x80, 0}, {0x00, 0}, {0xA1, 0}};
    for (auto [status, count] : cases)
        EXPECT_EQ(AnnouncedDataCount(status), count) << int(status);
}

TEST(SpiFrame, FrameSplitsAt59And60) {
    struct Case {
        int N;
        bool Valid;
        int Packets, W0, R0, W1, R1;
    };
    // Written lengths exceed read lengths by one in each packet, for the leading address byte.
    // With N = 66 the frame has 70 bytes: 34 in the first packet and 36 in the second, so 35 and
    // 37 are written. Lengths of a packet that is not used stay 0, and so does the whole plan of a
    // refused count.
    const std::vector<Case> cases = {
        {0, true, 1, 5, 4, 0, 0},      {1, true, 1, 6, 5, 0, 0},      {59, true, 1, 64, 63, 0, 0},
        {60, true, 2, 35, 34, 31, 30}, {64, true, 2, 35, 34, 35, 34}, {66, true, 2, 35, 34, 37, 36},
        {67, false, 0, 0, 0, 0, 0},
        {-1, false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const TSpiFramePlan p = SpiFramePlan(c.N);
        EXPECT_EQ(p.Valid, c.Valid) << c.N;
        EXPECT_EQ(p.Packets, c.Packets) << c.N;
        EXPECT_EQ(p.WriteLen[0], c.W0) << c.N;
        EXPECT_EQ(p.ReadLen[0], c.R0) << c.N;
        EXPECT_EQ(p.WriteLen[1], c.W1) << c.N;
        EXPECT_EQ(p.ReadLen[1], c.R1) << c.N;
    }
}

TEST(SpiFrame, EveryStatusText) {
    // A default context selects the ordinary text for 0x81; the next test covers the others.
    const TModuleStatusContext plain;
    // The data range is tried at both ends and inside, and unknown codes are taken right beside
    // known ones, such as 0x85 after 0x84.
    const std::vector<std::pair<uint8_t, QString>> cases = {
        {0x00, "<> SPI not active"},
        {0xFF, "<> SPI not active"},
        {0x07, "<> SPI - User Stop"},
        {0x3E, "<> Module not ready (full buffer, last CRCM error)"},
        {0x3F, "<> Module not ready (full buffer, last CRCM ok)"},
        {0x40, "<> Module ready - data in bufferCOM"},
        {0x5A, "<> Module ready - data in bufferCOM"},
        {0x7F, "<> Module ready - data in bufferCOM"},
        {0x80, "<> Module ready - communication mode"},
        {0x81, "<> Module ready - programming mode"},
        {0x82, "<> Module ready - debugging mode"},
        {0x83, "<> Module ready - communication mode (SPI slow)"},
        {0x84, "<> Module ready - boot mode"},
        {0x88, "<> Ready for Plug in upload"},
        {0xA1, "<> SPI communication error"},
        {0x01, "<> Unknown message"},
        {0x85, "<> Unknown message"},
        {0xA0, "<> Unknown message"},
    };
    for (const auto& [status, text] : cases)
        EXPECT_EQ(ModuleStatusText(status, plain), text) << int(status);
}

TEST(SpiFrame, ProgrammingStatusTextFollowsRFProgrammerAndServiceTool) {
    struct Case {
        TModuleStatusContext Context;
        QString Text;
    };
    // The first flag wins over the second, even with a tool number given. With the second flag
    // alone the number picks the text, and a number outside 1 to 3 gives an empty one. With both
    // flags off the number is ignored.
    const std::vector<Case> cases = {
        {{true, true, 2},
         QString::fromUtf8("<FONT color=\"#6495ED\"> Module ready \u2013 RF programming mode")},
        {{false, true, 1}, QString::fromUtf8("<FONT color=\"#BE8AD8\"> RAKT \u2013 RF Programmer")},
        {{false, true, 2}, "<FONT color=\"#BE8AD8\"> RAKT - KRO Service Mode"},
        {{false, true, 3}, "<FONT color=\"#BE8AD8\"> RAKT - RF Scanner"},
        {{false, true, 0}, ""},
        {{false, true, 4}, ""},
        {{false, false, 2}, "<> Module ready - programming mode"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModuleStatusText(0x81, c.Context), c.Text);
}

} // namespace
