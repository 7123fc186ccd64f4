/*
 * Feeds Intel HEX files, mostly built line by line in memory, to ReadHexFile and compares the
 * packet tables, counts, marks and errors it gives back. The helpers at the top turn word
 * addresses and bytes into checksummed lines, and Load writes them to a file and returns the
 * result with its image. Table tests cover line checks, naming the MCU, Flash and EEPROM
 * placement, and address ranges; fixture files and the merge of the two Flash tables follow. The
 * last test goes through LoadHexFile, which also works on the global project, bounds, image and
 * Output log.
 */
#include "common/hwdefinition.h"
#include "image/hexreader.h"
#include "outputlines.h"
#include "state/project.h"
#include "state/setupide.h"
#include "testsupport.h"
#include "textfiles.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <vector>

namespace {

// The definition is loaded once, on the first call, and kept in a static, so the returned span
// stays valid for the rest of the run.
std::span<const TMcuType> Mcu() {
    static const THWDefinition hw = [] {
        THWDefinition h;
        h.LoadHWDefinition();
        return h;
    }();
    return {hw.TypeMCU.constData(), static_cast<size_t>(hw.TypeMCU.size())};
}

using Bytes = std::vector<uint8_t>;

// Gives the same form as PacketText, so the two can be compared as strings and a failure prints
// readable bytes.
QString BytesText(const Bytes& bytes) {
    QStringList parts;
    for (uint8_t b : bytes)
        parts << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(' ');
}

// A line of the given bytes (count, address, type, data) and their checksum.
QString Raw(const Bytes& all) {
    int sum = 0;
    QString line = QStringLiteral(":");
    for (uint8_t b : all) {
        line += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
        sum += b;
    }
    // The checksum brings the sum of all bytes to 0 modulo 256. For 02 74 00 00 01 02 the sum is
    // 0x79, so the line ends in 87.
    return line + QStringLiteral("%1").arg((-sum) & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

// One Intel HEX line with its checksum.
QString Rec(uint16_t address, uint8_t type, const Bytes& data) {
    // The count is one byte, so data must stay at or below 255 bytes for the line to be well
    // formed.
    Bytes all{static_cast<uint8_t>(data.size()), static_cast<uint8_t>(address >> 8),
              static_cast<uint8_t>(address & 0xFF), type};
    all.insert(all.end(), data.begin(), data.end());
    return Raw(all);
}
// HEX files address bytes while the tests think in program words, hence the doubling: word 0x3A00
// becomes byte address 0x7400. The cast drops higher bits, so words from 0x8000 up need an
// ExtAddress line in front.
QString Data(uint32_t wordAddress, const Bytes& data) {
    return Rec(static_cast<uint16_t>(wordAddress * 2), 0, data);
}
// Sets the upper 16 bits of the byte address for the lines after it, until another such line. With
// upper 1, the line address 0xE000 is byte 0x1E000, which is word 0xF000, the start of the
// internal EEPROM in these tests.
QString ExtAddress(uint16_t upper) {
    return Rec(0, 4, {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper & 0xFF)});
}
const QString kEof = QStringLiteral(":00000001FF");
// A line at the PIC16LF1938 Flash start, which names the MCU.
const QString kRm4x = Data(0x3A00, {0x01, 0x02});

// EEPROM data as the compiler writes it: one program word per byte, the byte low.
Bytes EeWords(int count, uint8_t first) {
    // EeWords(2, 1) gives 01 00 02 00: twice as many bytes in the line as end up in the EEPROM.
    Bytes out;
    for (int i = 0; i < count; ++i) {
        out.push_back(static_cast<uint8_t>(first + i));
        out.push_back(0x00);
    }
    return out;
}
Bytes Seq(int count, uint8_t first = 0) {
    Bytes out;
    for (int i = 0; i < count; ++i)
        out.push_back(static_cast<uint8_t>(first + i));
    return out;
}

struct Loaded {
    THexLoadResult result;
    std::unique_ptr<THexData> hex = std::make_unique<THexData>();
};

Loaded Load(const QStringList& lines, const THexLoadOptions& options = {}) {
    TextFiles files;
    Loaded out;
    out.result = ReadHexFile(files.Write(lines), Mcu(), options, *out.hex);
    return out;
}

// The range from .. from + count must stay inside the packet's 64 bytes; nothing here checks it.
QString PacketText(const THexPacket& p, int from, int count) {
    QStringList parts;
    for (int i = from; i < from + count; ++i)
        parts << QStringLiteral("%1").arg(p[i], 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(' ');
}

// What an unused Flash slot holds. It is not all zeros: a blank word reads FF 34, low byte first.
// Unused EEPROM slots are zero instead.
const THexPacket kBlank = BlankFlashPacket();

} // namespace

// Every line is checked before any is used, those in front of the line that names the MCU too, and
// one bad line refuses the whole file.
TEST(HexReader, EveryLineIsCheckedAndABadLineRefusesTheFile) {
    QString badSum = Data(0x3A08, {1, 2});
    // Replaces the right checksum, 77 for this line, with 00 and leaves the rest of the line
    // intact.
    badSum.chop(2);
    badSum += QStringLiteral("00");
    // Raw computes a checksum that fits these bytes, so the count is the one thing wrong; the
    // reader still reports it as a checksum error.
    const QString badLength = Raw({0x03, 0x74, 0x10, 0x00, 1, 2, 3, 4}); // count 3, 4 data bytes
    struct Case {
        const char* name;
        QStringList lines;
        THexLoadError error;
        // Counted from 1, with 0 for a file that loads.
        int line;
    } cases[] = {
        {"good file", {kRm4x, kEof}, THexLoadError::None, 0},
        {"lower-case digits", {kRm4x.toLower(), kEof}, THexLoadError::None, 0},
        {"empty lines skipped", {QString(), kRm4x, QString(), kEof}, THexLoadError::None, 0},
        {"bad checksum before MCU line", {badSum, kRm4x, kEof}, THexLoadError::CheckSum, 1},
        {"bad checksum after MCU line", {kRm4x, badSum, kEof}, THexLoadError::CheckSum, 2},
        {"bad character before MCU line",
         {QStringLiteral(":02741000010G77"), kRm4x},
         THexLoadError::Format,
         1},
        {"no record mark", {QStringLiteral("02741000010277"), kRm4x}, THexLoadError::Format, 1},
        {"trailing blank", {kRm4x + QStringLiteral(" ")}, THexLoadError::Format, 1},
        {"count does not fit length", {kRm4x, badLength}, THexLoadError::CheckSum, 2},
        {"record mark alone", {kRm4x, QStringLiteral(":")}, THexLoadError::CheckSum, 2},
        {"extended address without data", {QStringLiteral(":00000004FC"), kRm4x}, THexLoadError::Record, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextFiles files;
        auto hex = std::make_unique<THexData>();
        // Stands in for an image loaded earlier, so that a refusal which had already written
        // something would show.
        hex->fileName = QStringLiteral("old.hex");
        hex->countAppPacket = 7;
        const THexLoadResult r = ReadHexFile(files.Write(c.lines), Mcu(), {}, *hex);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.line, c.line);
        if (c.error != THexLoadError::None) {
            // A refused file leaves the previous image as it was.
            EXPECT_EQ(hex->fileName, QStringLiteral("old.hex"));
            EXPECT_EQ(hex->countAppPacket, 7);
        }
    }
}

// With both 0x1C00 and 0x3A00 in a file the later line decides, whichever way round they come. The
// address has to be the exact start: 0x3A02 lies inside the PIC16LF1938 Flash and still names
// nothing.
TEST(HexReader, NamesTheMcuByTheLastLineAtAFlashStart) {
    struct Case {
        QStringList lines;
        TPICType pic;
    } cases[] = {
        {{Data(0x0700, {1, 2}), kEof}, PIC16LF819},       {{Data(0x0E00, {1, 2}), kEof}, PIC16LF88},
        {{Data(0x1C00, {1, 2}), kEof}, PIC16F886},        {{Data(0x1C00, {1, 2}), kRm4x, kEof}, PIC16LF1938},
        {{kRm4x, Data(0x1C00, {1, 2}), kEof}, PIC16F886}, {{Data(0x3A02, {1, 2}), kEof}, MCUUNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.join(' ').toStdString());
        const Loaded l = Load(c.lines);
        ASSERT_TRUE(l.result.Ok());
        EXPECT_EQ(l.hex->hexPicType, c.pic);
        TextFiles files;
        // GetHexPicType finds the MCU without loading an image and has to agree with the full
        // reader.
        EXPECT_EQ(GetHexPicType(files.Write(c.lines), Mcu(), false), c.pic);
    }
}

// Flash records land by word address in 16-word packets; an odd packet opens its even partner and
// bytes past word 15 continue in the next packet.
TEST(HexReader, FlashPlacementTable) {
    // A Flash packet has its data length in byte 0, its word address behind that and 32 data bytes
    // from position 3. Word w of a packet starting at a therefore sits at 3 + 2 * (w - a): word
    // 0x3A08 in packet 0x3A00 is at 19, and 0x3A0C is at 27, which leaves room for 8 bytes before
    // the next packet takes over.
    struct Packet {
        int slot;
        uint16_t address;
        int position;
        Bytes bytes;
    };
    struct Case {
        const char* name;
        QStringList lines;
        int count;
        // The packets listed need not be all of them; count gives the total. In the odd-packet row
        // the empty record at 0x3A00 names the MCU without writing a byte, even behind the end
        // record, so slot 0 must still show the blank FF 34. In the row with the moved base, word
        // 0x3A20 becomes 0xBA20, which is in no Flash packet.
        std::vector<Packet> packets;
    } cases[] = {
        {"8 words at 0x3A08 fill words 8..15",
         {kRm4x, Data(0x3A08, Seq(16, 0x10))},
         1,
         {{0, 0x3A00, 3, {1, 2}}, {0, 0x3A00, 19, Seq(16, 0x10)}}},
        {"odd packet opens its partner blank",
         {Data(0x3A10, {0xAA, 0xBB}), kEof, ExtAddress(0), Data(0x3A00, {})},
         2,
         {{0, 0x3A00, 3, {0xFF, 0x34}}, {1, 0x3A10, 3, {0xAA, 0xBB}}}},
        {"16 bytes at 0x3A0C spill into the next packet",
         {kRm4x, Data(0x3A0C, Seq(16))},
         2,
         {{0, 0x3A00, 27, Seq(8)}, {1, 0x3A10, 3, Seq(8, 8)}}},
        {"gaps are compacted, addresses kept",
         {kRm4x, Data(0x3F00, {7, 8})},
         2,
         {{0, 0x3A00, 3, {1, 2}}, {1, 0x3F00, 3, {7, 8}}}},
        {"extended address record moves the base",
         {kRm4x, ExtAddress(1), Data(0x3A20, {9, 9}), ExtAddress(0)},
         1,
         {{0, 0x3A00, 3, {1, 2}}}},
        {"type 2 record is placed at its own address",
         {kRm4x, Rec(0x7440, 2, {5, 6})},
         2,
         {{1, 0x3A20, 3, {5, 6}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded l = Load(c.lines);
        ASSERT_TRUE(l.result.Ok());
        EXPECT_EQ(l.hex->countAppPacket, c.count);
        for (const Packet& p : c.packets) {
            const THexPacket& packet = l.hex->appData[p.slot];
            // The length is 32 even where a record filled only part of the packet, since the rest
            // keeps the blank pattern.
            EXPECT_EQ(packet[0], 0x20);
            EXPECT_EQ(PacketAddress(packet), p.address);
            EXPECT_EQ(PacketText(packet, p.position, static_cast<int>(p.bytes.size())), BytesText(p.bytes));
        }
        for (int slot = c.count; slot < kHexPacketCount; ++slot)
            ASSERT_EQ(l.hex->appData[slot], kBlank) << slot;
    }
}

// Internal EEPROM records become one packet each and then merge in file order while they continue
// each other; a packet that reaches exactly 32 bytes by a merge is closed, and none grows past the
// 62 bytes a packet holds.
TEST(HexReader, EepromMergeTable) {
    // Offset and length count EEPROM bytes, each of which takes a whole word in the file.
    struct Record {
        int offset;
        int bytes;
    };
    struct Packet {
        int offset;
        int length;
    };
    struct Case {
        const char* name;
        std::vector<Record> records;
        // Closing depends on hitting 32 exactly. Four records of 8 reach it and the fifth opens a
        // new packet, while records of 12 go 24, 36, 48 and never do. In the 62-byte row 40 + 30
        // would be 70, so the second record starts its own packet, which the last 2 bytes then
        // bring to 32.
        std::vector<Packet> packets;
        // Expects the overlap mark, which does not refuse the file.
        bool overlap = false;
    } cases[] = {
        {"four 8-byte records make one closed packet",
         {{0, 8}, {8, 8}, {16, 8}, {24, 8}, {32, 8}},
         {{0, 32}, {32, 8}}},
        {"a gap starts a new packet", {{0, 8}, {8, 8}, {16, 8}, {24, 8}, {40, 8}}, {{0, 32}, {40, 8}}},
        {"12-byte records pass 32 and go on", {{0, 12}, {12, 12}, {24, 12}, {36, 12}}, {{0, 48}}},
        {"two 20-byte records make one packet", {{0, 20}, {20, 20}}, {{0, 40}}},
        {"a merge to 32 closes the packet", {{0, 16}, {16, 16}, {32, 16}}, {{0, 32}, {32, 16}}},
        {"no packet grows past 62 bytes", {{0, 40}, {40, 30}, {70, 2}}, {{0, 40}, {40, 32}}},
        {"record out of order is kept apart", {{16, 8}, {0, 8}, {8, 8}}, {{16, 8}, {0, 16}}},
        {"overlapping record is marked and still loaded", {{0, 8}, {4, 8}}, {{0, 8}, {4, 8}}, true},
        {"a 32-byte record is not closed by itself", {{0, 32}, {32, 4}}, {{0, 36}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines{kRm4x, ExtAddress(1)};
        uint8_t value = 0;
        for (const Record& r : c.records) {
            // Offset 16 gives line address 0xE020, which with the extended address 1 in front is
            // word 0xF010.
            lines << Rec(static_cast<uint16_t>(0xE000 + 2 * r.offset), 0, EeWords(r.bytes, value));
            value = static_cast<uint8_t>(value + r.bytes);
        }
        const Loaded l = Load(lines);
        ASSERT_TRUE(l.result.Ok());
        EXPECT_EQ(l.result.marks.FEEMemErrOver, c.overlap);
        ASSERT_EQ(l.hex->countEEPacket, static_cast<int>(c.packets.size()));
        // Data bytes follow the records in file order, so the packets' bytes are read back by the
        // records' running values.
        std::map<int, uint8_t> valueAt;
        // Starts again from 0 so that the second walk over the records hands out the same values
        // as the first.
        value = 0;
        for (const Record& r : c.records)
            for (int i = 0; i < r.bytes; ++i)
                valueAt[r.offset + i] = value++;
        for (size_t i = 0; i < c.packets.size(); ++i) {
            // An EEPROM packet has its length in byte 0, its offset in byte 1 and data from byte
            // 2, which is why 62 of its 64 bytes are left for data.
            const THexPacket& p = l.hex->eepromData[i];
            EXPECT_EQ(p[0], c.packets[i].length) << i;
            EXPECT_EQ(p[1], c.packets[i].offset) << i;
            // Where records overlap the map holds just the later value for a shared offset, so it
            // cannot vouch for the first packet's bytes.
            if (c.overlap)
                continue;
            for (int b = 0; b < c.packets[i].length; ++b)
                EXPECT_EQ(p[2 + b], valueAt[c.packets[i].offset + b]) << i << ":" << b;
        }
        for (int slot = static_cast<int>(c.packets.size()); slot < kHexPacketCount; ++slot)
            ASSERT_EQ(l.hex->eepromData[slot], THexPacket{}) << slot;
    }
}

// Where records land by their address, which marks they leave and which refuse the file.
TEST(HexReader, AreaAndRangeTable) {
    struct Case {
        const char* name;
        QStringList lines;
        THexLoadOptions options;
        THexLoadError error;
        // Packets expected in the Flash, extended Flash, external EEPROM and internal EEPROM
        // tables. A refused file leaves all four at 0.
        int app, lic, eee, ee;
        THexLoadMarks marks;
    };
    THexLoadOptions lowered;
    lowered.extendLicArea = true;
    THexLoadOptions admin = lowered;
    admin.admin = true;
    // The option sets below build on one another, so a change to an earlier one reaches those
    // copied from it: newOs, for example, keeps build 0x393 and the lowered area from oldOs and
    // changes the OS byte alone.
    THexLoadOptions oldOs = lowered;
    oldOs.checkModuleOS = true;
    oldOs.moduleOSByte = 0x34;
    oldOs.moduleOSBuild = 0x393;
    THexLoadOptions oldBuild = oldOs;
    oldBuild.moduleOSByte = 0x35;
    oldBuild.moduleOSBuild = 0x392;
    THexLoadOptions newOs = oldOs;
    newOs.moduleOSByte = 0x35;
    THexLoadOptions oldOsAdmin = oldOs;
    oldOsAdmin.admin = true;
    const THexLoadMarks none;
    THexLoadMarks lic3400;
    lic3400.FMemLicBug = true;
    // Starts from lic3400, so both marks are set. The rows at 0x2B00 and 0x2F00 expect the pair,
    // the one at 0x3300 just FMemLicBug, and 0x3500 neither.
    THexLoadMarks lic3000 = lic3400;
    lic3000.FMemLicBug3 = true;
    THexLoadMarks eeeErr;
    eeeErr.FEEEMemErr = true;
    THexLoadMarks eeErr;
    eeErr.FEEMemErr = true;
    THexLoadMarks codeErr;
    codeErr.FCodeMemErr = true;
    THexLoadMarks licTop;
    licTop.FMemLicBug2 = true;
    const QString eeBehind = Rec(0xE180, 0, EeWords(2, 0)); // word 0xF0C0 with ext 1
    // Word 5 is no MCU's Flash start, so the MCU stays unknown, and the expected counts show that
    // the line fills no packet itself.
    const QString unknownMcu = Data(0x0005, {0, 0});
    // Several rows sit on a boundary. Four bytes at 0x37BE end at word 0x37BF and load, as two
    // packets because 0x37B0 is odd and brings its partner 0x37A0; eight bytes there reach 0x37C1
    // and are refused. At 0x3A0C, 48 bytes are 24 words: 4 fill the first packet, 16 the second,
    // and the last 4 would need a third. The external EEPROM row writes the first and the last
    // word of its range.
    const Case cases[] = {
        {"0x2B00 is extended Flash when the area is lowered",
         {kRm4x, Data(0x2B00, Seq(4))},
         lowered,
         THexLoadError::None,
         1,
         1,
         0,
         0,
         lic3000},
        {"0x2B00 belongs to no area otherwise",
         {kRm4x, Data(0x2B00, Seq(4))},
         {},
         THexLoadError::None,
         1,
         0,
         0,
         0,
         eeeErr},
        {"between 0xA00 and the extended Flash",
         {kRm4x, Data(0x0A00, Seq(2))},
         lowered,
         THexLoadError::None,
         1,
         0,
         0,
         0,
         eeeErr},
        {"0x3500 is extended Flash without marks",
         {kRm4x, Data(0x3500, Seq(4))},
         lowered,
         THexLoadError::None,
         1,
         1,
         0,
         0,
         none},
        {"extended Flash up to 0x37BF",
         {kRm4x, Data(0x37BE, Seq(4))},
         lowered,
         THexLoadError::None,
         1,
         2,
         0,
         0,
         none},
        {"0x37C0 is out of range",
         {kRm4x, Data(0x37C0, Seq(4))},
         lowered,
         THexLoadError::ExtFlashRange,
         0,
         0,
         0,
         0,
         codeErr},
        {"crossing 0x37BF is out of range",
         {kRm4x, Data(0x37BE, Seq(8))},
         lowered,
         THexLoadError::ExtFlashRange,
         0,
         0,
         0,
         0,
         codeErr},
        {"the tool's administrator skips it",
         {kRm4x, Data(0x37C0, Seq(4))},
         admin,
         THexLoadError::None,
         1,
         0,
         0,
         0,
         none},
        {"0x3900 is ignored", {kRm4x, Data(0x3900, Seq(4))}, lowered, THexLoadError::None, 1, 0, 0, 0, none},
        {"0x2F00 on OS 3.04 is refused",
         {kRm4x, Data(0x2F00, Seq(4))},
         oldOs,
         THexLoadError::ExtFlashOS,
         0,
         0,
         0,
         0,
         lic3000},
        {"0x2F00 on OS 3.04 with administrator",
         {kRm4x, Data(0x2F00, Seq(4))},
         oldOsAdmin,
         THexLoadError::None,
         1,
         1,
         0,
         0,
         lic3000},
        {"0x2F00 on OS 3.05 build 0x393",
         {kRm4x, Data(0x2F00, Seq(4))},
         newOs,
         THexLoadError::None,
         1,
         1,
         0,
         0,
         lic3000},
        {"0x3300 on build 0x392 is refused",
         {kRm4x, Data(0x3300, Seq(4))},
         oldBuild,
         THexLoadError::ExtFlashOS,
         0,
         0,
         0,
         0,
         lic3400},
        {"EEPROM behind the application part",
         {kRm4x, ExtAddress(1), eeBehind},
         {},
         THexLoadError::None,
         1,
         0,
         0,
         0,
         eeErr},
        {"unknown MCU: external EEPROM 0x200..0x9FF",
         {unknownMcu, Data(0x0200, EeWords(2, 1)), Data(0x09FF, EeWords(1, 1))},
         {},
         THexLoadError::None,
         0,
         0,
         2,
         0,
         none},
        {"unknown MCU: word 0 is Flash and EEPROM",
         {Data(0, {1, 2})},
         {},
         THexLoadError::None,
         1,
         0,
         0,
         1,
         none},
        {"Flash record past its second packet",
         {kRm4x, Data(0x3A0C, Seq(48))},
         {},
         THexLoadError::Record,
         0,
         0,
         0,
         0,
         none},
        {"Flash record past the area's end",
         {kRm4x, Data(0x3FF8, Seq(32))},
         {},
         THexLoadError::Record,
         0,
         0,
         0,
         0,
         none},
        {"EEPROM record of 63 bytes",
         {kRm4x, ExtAddress(1), Rec(0xE000, 0, EeWords(63, 0))},
         {},
         THexLoadError::Record,
         0,
         0,
         0,
         0,
         none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded l = Load(c.lines, c.options);
        EXPECT_EQ(l.result.error, c.error);
        // Marks come back with the result and not in the image, so they are compared for refused
        // files too: the range and OS refusals still say which address caused them.
        const THexLoadMarks& m = l.result.marks;
        EXPECT_EQ(m.FCodeMemErr, c.marks.FCodeMemErr);
        EXPECT_EQ(m.FEEMemErr, c.marks.FEEMemErr);
        EXPECT_EQ(m.FEEMemErrOver, c.marks.FEEMemErrOver);
        EXPECT_EQ(m.FEEEMemErr, c.marks.FEEEMemErr);
        EXPECT_EQ(m.FMemLicBug, c.marks.FMemLicBug);
        EXPECT_EQ(m.FMemLicBug2, c.marks.FMemLicBug2);
        EXPECT_EQ(m.FMemLicBug3, c.marks.FMemLicBug3);
        EXPECT_EQ(l.hex->countAppPacket, c.app);
        EXPECT_EQ(l.hex->countAppPacketLic, c.lic);
        EXPECT_EQ(l.hex->countEEEPacket, c.eee);
        EXPECT_EQ(l.hex->countEEPacket, c.ee);
    }
}

TEST(HexReader, InternalAndCustomHandlerSizes) {
    struct Case {
        int kro;
        int moduleType;
        // Bytes expected in the custom handler area. Without KRO 0x3D00, 0x3D80 and 0x3F00 count,
        // giving 6; with KRO and module type 8 it is 0x3A30 and 0x3D00, giving 4; with type 2 only
        // 0x3A30 is left. The 2 bytes at 0x3F00 can thus count as internal and as custom at once.
        int custom;
    } cases[] = {{0, 8, 6}, {1, 8, 4}, {1, 2, 2}};
    // 2 bytes each at 0x3A30 (custom area with KRO), 0x3D00 (without KRO, and for RM-4x with KRO),
    // 0x3D80 and 0x3F00 (without KRO; 0x3F00 is internal Flash).
    const QStringList lines{kRm4x, Data(0x3A30, {1, 1}), Data(0x3D00, {1, 1}), Data(0x3D80, {1, 1}),
                            Data(0x3F00, {1, 1})};
    for (const Case& c : cases) {
        THexLoadOptions options;
        options.kroVersionId = c.kro;
        options.moduleType = c.moduleType;
        const Loaded l = Load(lines, options);
        ASSERT_TRUE(l.result.Ok());
        EXPECT_EQ(l.hex->appSize, 10);
        EXPECT_EQ(l.hex->intSize, 2);
        EXPECT_EQ(l.hex->customSize, c.custom) << c.kro << " " << c.moduleType;
    }
}

namespace {

// Builds the four tables an expected-packets file describes.
struct Expected {
    std::map<QString, std::unique_ptr<TDataHex>> tables;
    // Packet counts are keyed by table name and sizes by names of their own, so both fit in one
    // map.
    std::map<QString, int> values;
    QStringList marks;
};

// Reads a text file of space-separated words. Lines starting with "count" or "size" give a name
// and a decimal number, "mark" lists the marks that must be set, and other lines give a table, a
// slot and its bytes. A table name outside the four makes at() throw.
Expected ReadExpected(const QString& path) {
    Expected e;
    for (const char* name : {"appData", "appDataLic"}) {
        e.tables[name] = std::make_unique<TDataHex>();
        // Both Flash tables start from the blank pattern and the EEPROM tables from zeros, as the
        // reader leaves unused slots, so the file has to spell out only what differs.
        FillPacketBuffer(*e.tables[name]);
    }
    for (const char* name : {"eepromData", "eeepromData"})
        e.tables[name] = std::make_unique<TDataHex>();
    const QStringList lines = QString::fromLatin1(ReadFileBytes(path)).split('\n');
    for (const QString& raw : lines) {
        const QStringList w = raw.trimmed().split(' ', Qt::SkipEmptyParts);
        if (w.isEmpty() || w[0].startsWith('#'))
            continue;
        if (w[0] == "count" || w[0] == "size") {
            e.values[w[1]] = w[2].toInt();
        } else if (w[0] == "mark") {
            e.marks = w.mid(1);
        } else {
            // An "@" word moves the write position and other words are hex bytes written from
            // there on: "appData 0 @3 01 02" sets bytes 3 and 4 of slot 0 and leaves the others
            // blank.
            THexPacket& p = (*e.tables.at(w[0]))[w[1].toInt()];
            int pos = 0;
            for (const QString& t : w.mid(2)) {
                if (t.startsWith('@'))
                    pos = t.mid(1).toInt();
                else
                    p[pos++] = static_cast<uint8_t>(t.toInt(nullptr, 16));
            }
        }
    }
    return e;
}

void ExpectTables(const THexData& hex, const THexLoadResult& r, const Expected& e) {
    const std::map<QString, const TDataHex*> actual{{"appData", &hex.appData},
                                                    {"appDataLic", &hex.appDataLic},
                                                    {"eepromData", &hex.eepromData},
                                                    {"eeepromData", &hex.eeepromData}};
    // Compares whole packets as text over every slot, unused ones included, so a stray packet
    // behind the count is caught as well. The first difference ends this function.
    for (const auto& [name, table] : actual)
        for (int slot = 0; slot < kHexPacketCount; ++slot)
            ASSERT_EQ(PacketText((*table)[slot], 0, 64), PacketText((*e.tables.at(name))[slot], 0, 64))
                << name.toStdString() << " slot " << slot;
    const std::map<QString, int> values{
        {"appData", hex.countAppPacket},   {"appDataLic", hex.countAppPacketLic},
        {"eepromData", hex.countEEPacket}, {"eeepromData", hex.countEEEPacket},
        {"appSize", hex.appSize},          {"appSizeLic", hex.appSizeLic},
        {"intSize", hex.intSize},          {"customSize", hex.customSize},
        {"eepromSize", hex.eepromSize},    {"eeepromSize", hex.eeepromSize}};
    // Checks only the counts and sizes the file lists; one it leaves out goes unchecked.
    for (const auto& [name, value] : e.values)
        EXPECT_EQ(values.at(name), value) << name.toStdString();
    const std::map<QString, bool> marks{
        {"FEEMemErr", r.marks.FEEMemErr},     {"FEEMemErrOver", r.marks.FEEMemErrOver},
        {"FEEEMemErr", r.marks.FEEEMemErr},   {"FMemLicBug", r.marks.FMemLicBug},
        {"FMemLicBug2", r.marks.FMemLicBug2}, {"FMemLicBug3", r.marks.FMemLicBug3},
        {"FCodeMemErr", r.marks.FCodeMemErr}};
    // Marks are checked both ways: one the file does not name must be false.
    for (const auto& [name, value] : marks)
        EXPECT_EQ(value, e.marks.contains(name)) << name.toStdString();
}

} // namespace

// Hand-made files whose packet tables are written out byte for byte beside them.
TEST(HexReader, FixturesGiveTheirPacketTables) {
    struct Case {
        const char* file;
        bool eeprom32;
    } cases[] = {{"rm4x_mixed", false}, {"rm4x_eeprom32_spill", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString base = TestDataPath(QStringLiteral("hex/") + c.file);
        THexLoadOptions options;
        options.extendLicArea = true;
        options.eeprom32 = c.eeprom32;
        auto hex = std::make_unique<THexData>();
        const THexLoadResult r = ReadHexFile(base + ".hex", Mcu(), options, *hex);
        ASSERT_TRUE(r.Ok()) << static_cast<int>(r.error) << " line " << r.line;
        EXPECT_EQ(hex->hexPicType, PIC16LF1938);
        EXPECT_EQ(hex->fileName, base + ".hex");
        ExpectTables(*hex, r, ReadExpected(base + ".expected"));
    }
}

TEST(HexReader, MergePutsExtendedFlashFirst) {
    auto hex = std::make_unique<THexData>();
    THexLoadOptions options;
    options.extendLicArea = true;
    ASSERT_TRUE(ReadHexFile(TestDataPath("hex/rm4x_mixed.hex"), Mcu(), options, *hex).Ok());
    // Copies, not references, because the merge rewrites the tables they come from.
    const THexPacket lic = hex->appDataLic[0];
    const THexPacket app3 = hex->appData[3];
    ASSERT_TRUE(MergeHexPackets(*hex));
    EXPECT_EQ(hex->countAppPacket, 5);
    EXPECT_EQ(hex->appData[0], lic);
    // The one extended Flash packet goes in front and moves the four Flash packets up a slot, so
    // the old slot 3 is now slot 4 and the total is 5.
    EXPECT_EQ(hex->appData[4], app3);
    EXPECT_EQ(hex->appData[5], kBlank);
    // After the merge the extended table holds the merged contents too, no longer just its own
    // packets.
    EXPECT_EQ(hex->appData, hex->appDataLic);
}

// A file that writes every word of the Flash and of the widest extended Flash still fits one packet
// table once the two are merged: the merge an upload makes never has to refuse a file the reader took.
TEST(HexReader, FullFlashAreasFitOnePacketTable) {
    const TMcuType* mcu = nullptr;
    for (const TMcuType& row : Mcu())
        if (row.PIC == PIC16LF1938)
            mcu = &row;
    ASSERT_NE(mcu, nullptr);
    THexLoadOptions options;
    options.extendLicArea = true;
    // The extendLicArea option lowers the start of the area by 0x100 words, which gives the widest
    // range a file can fill.
    const uint32_t licStart = mcu->FlashLicStart - 0x100;
    QStringList lines;
    const auto fill = [&lines](uint32_t from, uint32_t to) {
        // Writes whole packets only; the last address is inclusive, hence the - 1 in the
        // comparison.
        for (uint32_t word = from; word + kFlashWordsPerPacket - 1 <= to; word += kFlashWordsPerPacket)
            lines << Data(word, Seq(2 * kFlashWordsPerPacket));
    };
    fill(licStart, mcu->FlashLicStop);
    // The first Flash packet is held back for the file's last line, because the last line at a
    // Flash start decides the MCU whatever the lines before it matched.
    fill(mcu->FlashStart + kFlashWordsPerPacket, mcu->FlashStop);
    lines << Data(mcu->FlashStart, Seq(2 * kFlashWordsPerPacket)); // names the MCU
    const Loaded l = Load(lines, options);
    ASSERT_TRUE(l.result.Ok()) << static_cast<int>(l.result.error) << " line " << l.result.line;
    // Stop addresses are inclusive, so the length needs the + 1. From 0x2B00 to 0x37BF that is
    // 0xCC0 words, or 204 packets.
    const int lic = static_cast<int>(mcu->FlashLicStop + 1 - licStart) / kFlashWordsPerPacket;
    const int app = static_cast<int>(mcu->FlashStop + 1 - mcu->FlashStart) / kFlashWordsPerPacket;
    EXPECT_EQ(l.hex->countAppPacketLic, lic);
    EXPECT_EQ(l.hex->countAppPacket, app);
    ASSERT_TRUE(MergeHexPackets(*l.hex));
    EXPECT_EQ(l.hex->countAppPacket, lic + app);
    EXPECT_LE(lic + app, kHexPacketCount);
}

TEST(HexReader, GetHexPicTypeNeedsNoValidFile) {
    TextFiles files;
    TMessageRecorder rec;
    // Lines are not checked: a bad checksum still names the MCU.
    QString bad = kRm4x;
    bad.chop(2);
    EXPECT_EQ(GetHexPicType(files.Write({bad + "00"}), Mcu(), true), PIC16LF1938);
    // Here the address itself has bad digits, so no Flash start can be read from the line.
    EXPECT_EQ(GetHexPicType(files.Write({QStringLiteral(":02XY00000102")}), Mcu(), true), MCUUNKNOWN);
    EXPECT_EQ(GetHexPicType(files.Write({}), Mcu(), true), MCUUNKNOWN);
    EXPECT_TRUE(rec.Messages.empty());
    // The last argument decides whether a file that cannot be opened raises a box. A file that
    // opens but names no MCU raises none either way, as the lines above show.
    EXPECT_EQ(GetHexPicType(QStringLiteral("/nonexistent/x.hex"), Mcu(), false), MCUUNKNOWN);
    EXPECT_TRUE(rec.Messages.empty());
    EXPECT_EQ(GetHexPicType(QStringLiteral("/nonexistent/x.hex"), Mcu(), true), MCUUNKNOWN);
    EXPECT_EQ(rec.Messages.size(), 1u);
}

// The environment's load: boxes, the Output log line, the marks it leaves in the project and the
// bounds it keeps for the erase images.
TEST(HexReader, EnvironmentLoadReportsAndMarksTheProject) {
    // LoadHexFile writes its marks into the current project, so one must exist before the first
    // load, and it is freed at the end of the test.
    CreateCurrentProject();
    SetupIDE.LoadHWDefinition();
    // A mark left from an earlier load; the first case below must clear it.
    CurrentProject->FEEEMemErr = true;
    TextFiles files;
    QString badSum = kRm4x;
    badSum.chop(2);
    struct Case {
        const char* name;
        QStringList lines;
        // Affects the range errors alone in this table: the format, checksum and record boxes come
        // up even when it is false.
        bool showMessages;
        QString box;
        bool logged;
    } cases[] = {
        {"format",
         {QStringLiteral("x")},
         false,
         QStringLiteral("Loaded HEX file error (invalid character)."),
         false},
        {"checksum",
         {badSum + "00"},
         false,
         QStringLiteral("Loaded HEX file error (invalid checksum)."),
         false},
        {"record", {kRm4x, Data(0x3A0C, Seq(48))}, false, QStringLiteral("Loaded HEX file error."), false},
        {"range quiet", {kRm4x, Data(0x37C0, Seq(4))}, false, QString(), true},
        {"range shown",
         {kRm4x, Data(0x37C0, Seq(4))},
         true,
         QStringLiteral("  Code memory (Extended Flash) out of valid range."),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMessageRecorder rec;
        OutputLogs().LogOut.Clear();
        // The bounds and the Output log are global, so both are emptied before each case;
        // otherwise values from the previous load could satisfy the checks.
        HexBounds = THexBounds{};
        EXPECT_FALSE(LoadHexFile(files.Write(c.lines), c.showMessages, false, true));
        ASSERT_EQ(rec.Messages.size(), c.box.isEmpty() ? 0u : 1u);
        if (!c.box.isEmpty()) {
            EXPECT_EQ(rec.Messages[0].Text, c.box);
        }
        const QString logLine =
            QStringLiteral("<FONT color=\"#D20000\">Code memory (Extended Flash) out of valid range.</FONT>");
        EXPECT_EQ(OutputLines(), c.logged ? QStringList{logLine} : QStringList{});
        EXPECT_EQ(CurrentProject->FCodeMemErr, c.logged);
        EXPECT_FALSE(CurrentProject->FEEEMemErr);
        // A file refused in the check pass never got as far as the bounds.
        EXPECT_EQ(HexBounds.flashStart, c.box.contains(QLatin1String("invalid")) ? 0u : 0x3A00u);
    }
    // A caller's own log takes the line instead of the Output log.
    QStringList own;
    OutputLogs().LogOut.Clear();
    EXPECT_FALSE(LoadHexFile(files.Write({kRm4x, Data(0x37C0, Seq(4))}), false, false, true,
                             [&](const QString& s) { own << s; }));
    EXPECT_EQ(own.size(), 1);
    EXPECT_TRUE(OutputLines().isEmpty());
    TMessageRecorder rec;
    // A loadable file at an address that leaves a mark: it raises no box even with messages on,
    // but FMemLicBug3 must reach the project.
    const QString good = files.Write({kRm4x, Data(0x2F00, Seq(4))});
    EXPECT_TRUE(LoadHexFile(good, true, false, true));
    EXPECT_EQ(HexBounds.flashStart, 0x3A00u);
    EXPECT_EQ(HexBounds.licStart, 0x2B00u); // the extended area reaches 0x100 words lower
    EXPECT_EQ(GetHexPicType(good), PIC16LF1938);
    EXPECT_TRUE(rec.Messages.empty());
    EXPECT_EQ(HexData.fileName, good);
    EXPECT_EQ(HexData.countAppPacketLic, 1);
    EXPECT_TRUE(CurrentProject->FMemLicBug3);
    // Loaded for its bounds alone, so the return value is not looked at. With no MCU named, the
    // external EEPROM bounds are 0x200 to 0x9FF.
    LoadHexFile(files.Write({Data(0x0000, Seq(4))}), false, false, false); // an MCU the file does not name
    EXPECT_EQ(HexBounds.eeepromStart, 0x200u);
    EXPECT_EQ(HexBounds.eeepromEnd, 0x9FFu);
    FreeCurrentProject();
}
