/*
 * Checks how hex files and plugin files become the packets of the global HexData and PluginData. A
 * test builds file text from records, the fixture writes it to a temporary folder and hands it to
 * the loader together with a module description, and the test then reads the global images. Raised
 * turns a loader error into its token, with an empty string for success. The erase tests fill the
 * same images without a file.
 */
#include "cmdharness.h"
#include "testsupport.h"

#include "cmd/hexload_cmd.h"
#include "cmd/program_cmd.h"
#include "cmd/usbdevice_cmd.h"
#include "image/hexdata.h"
#include "image/plugindata.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One Intel HEX record with its checksum.
QByteArray Rec(uint16_t address, uint8_t type, const QByteArray& data) {
    QByteArray bytes;
    bytes += char(data.size());
    bytes += char(address >> 8);
    bytes += char(address & 0xFF);
    bytes += char(type);
    bytes += data;
    // The checksum is the two's complement of the byte sum, so a whole record adds up to 0 modulo
    // 256. For data 8C 31 at 0x7400 the sum is 0x02 + 0x74 + 0x8C + 0x31 = 0x133, kept as 0x33,
    // and the checksum is 0xCD.
    uint8_t sum = 0;
    for (char c : bytes) {
        sum += uint8_t(c);
    }
    bytes += char(uint8_t(-sum));
    return ':' + bytes.toHex().toUpper() + '\n';
}

// Gives Flash words low byte first. The low bytes count up from first and the high bytes cycle
// through 0x30 to 0x33, which keeps each word within 14 bits: Words(2, 1) is 01 30 02 31.
QByteArray Words(int count, uint8_t first) {
    QByteArray data;
    for (int i = 0; i < count; ++i) {
        data += char(first + i);
        data += char(0x30 + i % 4);
    }
    return data;
}

const QByteArray kEnd = ":00000001FF\n";
// Names the MCU: a record at the Flash start of the PIC16LF1938 (word 0x3A00).
const QByteArray kStart1938 = Rec(0x7400, 0, QByteArray::fromHex("8C31"));

class HexLoadTest : public ::testing::Test {
protected:
    // Opening with WriteOnly truncates, so a test may write the same name again. The file is
    // closed when f goes out of scope, before the loader opens the path.
    QString Write(const QByteArray& text, const QString& name = "f.hex") {
        const QString path = Dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    std::string Load(const QByteArray& text, bool admin = false, uint8_t os = 0x38,
                     const QString& build = "08B8") {
        // The admin flag lives in a global object and Module outlasts the call, so all of them are
        // set each time and nothing carries over from an earlier Load.
        cmd::UsbDevice->FAdmin = admin;
        Module.ModuleType = 3;
        Module.Info.OS_B = os;
        Module.Info.OS_Build = build;
        return Raised([&] { cmd::LoadHexFile(Write(text), false, Module); });
    }

    TCmdHarness Harness;
    QTemporaryDir Dir;
    cmd::TModuleTarget Module;
};

TEST_F(HexLoadTest, FlashRecordsLandInTheirPacketsByteForByte) {
    const QByteArray words = Words(8, 0x10);
    // Record addresses count bytes, twice the word address: 0x7410 is word 0x3A08 and 0x7438 is
    // word 0x3A1C. The second record crosses from packet 1 into packet 2.
    ASSERT_EQ(Load(kStart1938 + Rec(0x7410, 0, words) + Rec(0x7418 + 0x20, 0, words) + kEnd), "");
    EXPECT_EQ(cmd::GetHexPicType(Dir.filePath("f.hex")), cmd::PIC16LF1938);
    EXPECT_EQ(HexData.hexPicType, ::PIC16LF1938);
    ASSERT_EQ(HexData.countAppPacket, 3);
    THexPacket p0 = BlankFlashPacket(), p1 = BlankFlashPacket(), p2 = BlankFlashPacket();
    // A Flash packet holds the byte count 32, the word address low byte first, then 16 words from
    // byte 3. Word 0x3A1C lies 12 words into the packet at 0x3A10, so it starts at byte 3 + 2 * 12
    // = 27.
    p0[0] = p1[0] = p2[0] = 32;
    p0[1] = 0x00, p0[2] = 0x3A;
    p1[1] = 0x10, p1[2] = 0x3A;
    p2[1] = 0x20, p2[2] = 0x3A;
    p0[3] = 0x8C, p0[4] = 0x31;
    // Word 0x3A08: bytes 19..34 of packet 0.
    std::copy(words.begin(), words.end(), p0.begin() + 19);
    // Word 0x3A1C: bytes 27..34 of packet 1, the rest from byte 3 of packet 2.
    std::copy(words.begin(), words.begin() + 8, p1.begin() + 27);
    std::copy(words.begin() + 8, words.end(), p2.begin() + 3);
    EXPECT_EQ(HexData.appData[0], p0);
    EXPECT_EQ(HexData.appData[1], p1);
    EXPECT_EQ(HexData.appData[2], p2);
    EXPECT_EQ(HexData.appData[3], BlankFlashPacket());
}

TEST_F(HexLoadTest, OddPacketMakesItsPartnerABlankUsedPacket) {
    // An empty record at the Flash start names the MCU; word 0x3A10 is packet 1.
    ASSERT_EQ(Load(Rec(0x7420, 0, Words(2, 1)) + Rec(0x7400, 0, QByteArray()) + kEnd), "");
    // Packet 0 got no data but counts as used because packet 1 does. The data record also stands
    // before the one that names the MCU, so the loader must place it whatever the order.
    ASSERT_EQ(HexData.countAppPacket, 2);
    THexPacket blank = BlankFlashPacket();
    blank[0] = 32;
    blank[1] = 0x00;
    blank[2] = 0x3A;
    EXPECT_EQ(HexData.appData[0], blank);
    EXPECT_EQ(PacketAddress(HexData.appData[1]), 0x3A10);
    EXPECT_EQ(HexData.appData[1][3], 1);
}

// Every line is checked, also those before the line that names the MCU: a damaged line is never
// written into a module.
TEST_F(HexLoadTest, EveryLineIsChecked) {
    QByteArray badSum = Rec(0x7420, 0, Words(2, 1));
    // The last character is the line feed, so this changes the final checksum digit, and to a
    // different one whatever it was.
    badSum[badSum.size() - 2] = badSum[badSum.size() - 2] == '0' ? '1' : '0';
    const QByteArray noColon = Rec(0x7420, 0, Words(2, 1)).mid(1);
    struct {
        const char* What;
        QByteArray Text;
        std::string Token;
    } cases[] = {
        {"bad checksum before the MCU line", badSum + kStart1938 + kEnd, "FILE_READ"},
        {"bad checksum after it", kStart1938 + badSum + kEnd, "FILE_READ"},
        {"line without colon after it", kStart1938 + noColon + kEnd, "FILE_READ"},
        {"not hexadecimal before it", ":02742000ZZ0101\n" + kStart1938 + kEnd, "FILE_READ"},
        {"wrong length after it", kStart1938 + ":0274200001020304D1\n" + kEnd, "FILE_READ"},
        {"end record only after it", kStart1938 + kEnd + "\n\n", ""},
        {"1938 code at word 0x37C0", kStart1938 + Rec(0x6F80, 0, Words(2, 1)) + kEnd, "FILE_READ"},
        {"1938 code at word 0x3900 is ignored", kStart1938 + Rec(0x7200, 0, Words(2, 1)) + kEnd, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(Load(c.Text), c.Token);
    }
    // Word 0x37C0 is the first one past the extended area, which ends at 0x37BF. In admin mode the
    // record raises no error, yet it adds no packet either.
    EXPECT_EQ(Load(kStart1938 + Rec(0x6F80, 0, Words(2, 1)) + kEnd, true), "");
    EXPECT_EQ(HexData.countAppPacketLic, 0);
}

TEST_F(HexLoadTest, ExtendedFlashAgainstTheModuleOS) {
    const QByteArray file = kStart1938 + Rec(0x5E00, 0, Words(4, 1)) + kEnd; // word 0x2F00
    // The lowest word allowed depends on OS and build. Word 0x2F00 lies below 0x3000, where the
    // erase test has the area start for OS 0x34, but above 0x2C00, the start for OS 0x38.
    EXPECT_EQ(Load(file, false, 0x34, "08B8"), "FILE_READ");
    EXPECT_EQ(Load(file, true, 0x34, "08B8"), "");
    EXPECT_EQ(HexData.countAppPacketLic, 1); // packet 64 from the lowered start 0x2B00
    EXPECT_EQ(Load(file, false, 0x38, "08B8"), "");
    // Entry 0 already holds address 0x2F00, so the unused packets below it take no entries.
    EXPECT_EQ(PacketAddress(HexData.appDataLic[0]), 0x2F00);
    EXPECT_EQ(Load(file, false, 0x38, "0392"), "FILE_READ");
}

TEST_F(HexLoadTest, InternalEepromRecordsAreJoined) {
    QByteArray text = Rec(0, 4, QByteArray::fromHex("0001")); // upper address 0x10000
    for (int offset : {0, 8, 16, 24, 40}) {
        // Each EEPROM byte takes one word in the file, hence 2 * offset, and its value is the low
        // byte. Every record thus carries 8 EEPROM bytes, equal to their own addresses.
        text += Rec(uint16_t(0xE000 + 2 * offset), 0, Words(8, uint8_t(offset)));
    }
    // The upper address must return to 0 first, or the Flash start record would land at 0x17400.
    text += Rec(0, 4, QByteArray::fromHex("0000")) + kStart1938 + kEnd;
    ASSERT_EQ(Load(text), "");
    // Offsets 0 to 31 are contiguous and fill one 32-byte packet. The gap from 32 to 39 makes
    // offset 40 start a second packet with 8 bytes.
    ASSERT_EQ(HexData.countEEPacket, 2);
    EXPECT_EQ(HexData.eepromData[0][0], 32);
    EXPECT_EQ(HexData.eepromData[0][1], 0);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(HexData.eepromData[0][2 + i], i) << i;
    }
    EXPECT_EQ(HexData.eepromData[1][0], 8);
    EXPECT_EQ(HexData.eepromData[1][1], 40);
    EXPECT_EQ(HexData.eepromData[1][2], 40);
}

TEST_F(HexLoadTest, EraseImagesOfTheModuleAreas) {
    cmd::TModuleTarget m;
    m.ModuleType = 3;
    m.Info.OS_B = 0x38;
    m.Info.OS_Build = "08B8";
    QString range;
    cmd::PrepareEraseEepromEx(m, false, range);
    // The range shown counts from 0 while the packet addresses start at 0x200. Its 0x800 bytes
    // make 128 packets of 16 bytes.
    EXPECT_EQ(range, "[0x0000 - 0x07FF]");
    EXPECT_EQ(HexData.countEEEPacket, 128);
    EXPECT_EQ(HexData.eeepromData[127][0], 16);
    EXPECT_EQ(PacketAddress(HexData.eeepromData[127]), 0x200 + 16 * 127);
    cmd::PrepareEraseEepromEx(m, true, range);
    EXPECT_EQ(range, "[0x0000 - 0x3FFF]");
    // The larger range has 0x4000 bytes, which 512 packets cover at 32 bytes each. The count is
    // replaced, not added to the 128 before.
    EXPECT_EQ(HexData.countEEEPacket, 512);
    cmd::PrepareEraseFlash(m, range);
    EXPECT_EQ(range, "[0x3A00 - 0x3FFF]");
    // 0x600 words at 16 a packet make 96. The last byte, 0x34, is the high byte of the blank word
    // 0x34FF.
    EXPECT_EQ(HexData.countAppPacket, 96);
    EXPECT_EQ(HexData.appData[95][34], 0x34);
    cmd::PrepareEraseFlashExt(m, range);
    EXPECT_EQ(range, "[0x2C00 - 0x37BF]");
    m.Info.OS_B = 0x34;
    cmd::PrepareEraseFlashExt(m, range);
    EXPECT_EQ(range, "[0x3000 - 0x37BF]");
    m.Info.OS_Build = "0392";
    cmd::PrepareEraseFlashExt(m, range);
    EXPECT_EQ(range, "[0x3400 - 0x37BF]");
}

class PluginLoadTest : public HexLoadTest {
protected:
    // Returns 1 when the plugin fits the module, 0 when its OS line does not, and 2 when the first
    // header line does not.
    int Check(const QByteArray& text, uint8_t type = 3, uint8_t os = 0x38, const QString& build = "08B8") {
        Module.ModuleType = type;
        Module.Info.OS_B = os;
        Module.Info.OS_Build = build;
        return cmd::CheckPluginFile(Write(text, "p.orva"), Module);
    }
};

TEST_F(PluginLoadTest, HeaderDecidesForWhichModuleThePluginIs) {
    // The second line lists OS numbers, or one OS number with builds, low byte first. 38B808 is OS
    // 38 with build 08B8, and 38A008C008 is OS 38 with builds 08A0 to 08C0, which include the
    // module's 08B8.
    struct {
        QByteArray Text;
        int Result;
    } cases[] = {
        {"#$4F\n#$00;\n", 1},
        {"#$40\n0102\n", 1},
        {"#$40\n#$38B808\n#$1.1.2024 10:00:00\n#$x\n", 1},
        {"#$40\n#$38B908\n#$d\n#$x\n", 0},
        {"#$40\n#$37;38;\n#$d\n#$x\n", 1},
        {"#$40\n#$37;39;\n#$d\n#$x\n", 0},
        {"#$40\n#$38A008C008\n#$d\n#$x\n", 1},
        {"#$40\n#$38A008B708\n#$d\n#$x\n", 0},
        {"#$41\n#$38;\n#$d\n#$x\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        EXPECT_EQ(Check(c.Text), c.Result);
    }
    EXPECT_EQ(Check("#$40\n#$38;\n#$d\n#$ changeos-tr\n"), 1);
    EXPECT_TRUE(PluginData.OSchange);
    EXPECT_EQ(cmd::PluginPicType(), cmd::PIC16LF1938);
    // A bad digit in the OS line is an error even if a matching 38 follows it. A header that stops
    // after its third line or starts with 4A fails the same way.
    EXPECT_EQ(Raised([&] { Check("#$40\n#$3X;\n#$d\n#$x\n"); }), "FILE_READ");
    EXPECT_EQ(Raised([&] { Check("#$40\n#$3X;38\n#$d\n#$x\n"); }), "FILE_READ");
    EXPECT_EQ(Raised([&] { Check("#$40\n#$38;\n#$d\n"); }), "FILE_READ");
    EXPECT_EQ(Raised([&] { Check("#$4A\n#$38;\n#$d\n#$x\n"); }), "FILE_READ");
    EXPECT_EQ(cmd::CheckPluginFile(QString(), Module), 0);
}

TEST_F(PluginLoadTest, DataLinesBecomeRecords) {
    // 41 digits give 20 bytes of 0xAA, and the odd last digit is dropped. A record holds its
    // length in byte 0 and data from byte 1, so byte 20 is the last one.
    const QByteArray line41 = QByteArray(40, 'A') + "B";
    ASSERT_TRUE(cmd::LoadPluginPackets(Write("#$40\n#$38;\n" + line41 + "\n\n0102\n", "p.orva")));
    ASSERT_EQ(PluginData.pluginPacket, 2);
    EXPECT_EQ(PluginData.pluginData[0][0], 20);
    EXPECT_EQ(PluginData.pluginData[0][20], 0xAA);
    EXPECT_EQ(PluginData.pluginData[1][0], 2);
    EXPECT_EQ(PluginData.pluginData[1][2], 0x02);
    EXPECT_FALSE(cmd::LoadPluginPackets(Write("#$40\n#$38;\n", "p.orva")));
    // 42 digits would be 21 bytes, one more than a record takes.
    EXPECT_EQ(Raised([&] { cmd::LoadPluginPackets(Write(QByteArray(42, 'A') + "\n", "p.orva")); }),
              "FILE_READ");
    EXPECT_EQ(Raised([&] { cmd::LoadPluginPackets(Write("01G2\n", "p.orva")); }), "FILE_READ");
}

} // namespace
