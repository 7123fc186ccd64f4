/*
 * Checks the conversion of old map data at two levels. The first test feeds hand-built byte arrays
 * to ConvertMapData and compares the result with arrays put together from tables of moved offsets,
 * so the expectation does not depend on the converter. The second runs the file converters on disk
 * and looks at the backup, the log, the message box and the bytes left in the file. Both build
 * their input with the same small helpers, in which the first node starts at offset 248.
 */
#include "common/binarystream.h"
#include "common/meminifile.h"
#include "project/legacyconvert.h"
#include "project/legacymap.h"
#include "outputlines.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An old [Map] Data: header, flags (flag 0 as given), the nodes as given, then `tail` (zones).
QByteArray OldMap(bool flag0, const std::vector<QByteArray>& nodes, const QByteArray& tail) {
    TBinaryWriter w;
    w.WriteBytes(QByteArray::fromHex("05060708"));
    // 4 header bytes, 240 flag bytes and the 4-byte node count put the first node at 248. Flag 7
    // is set so that a flag the conversion must pass on shows up in the comparison.
    QByteArray flags(240, '\0');
    flags[0] = flag0 ? 1 : 0;
    flags[7] = 1;
    w.WriteBytes(flags);
    w.WriteInt32(int32_t(nodes.size()));
    for (const QByteArray& n : nodes)
        w.WriteBytes(n);
    w.WriteBytes(tail);
    return w.Bytes();
}

// Zones: two lists, one of them with two addresses.
QByteArray Zones() {
    TBinaryWriter w;
    // The number of lists, then a count before each list's 16-bit addresses: 0 for the first, 2
    // for the second, 16 bytes in total.
    w.WriteInt32(2);
    w.WriteInt32(0);
    w.WriteInt32(2);
    w.WriteUInt16(0x0007);
    w.WriteUInt16(0x00EF);
    return w.Bytes();
}

// A record whose byte i holds i + 1, so every moved byte shows where it came from.
QByteArray Numbered(int size) {
    // Starting at 1 keeps 0 free to mean a byte that nothing was moved to; the largest record, 136
    // bytes, still fits one byte per value.
    QByteArray r(size, '\0');
    for (int i = 0; i < size; ++i)
        r[i] = char(i + 1);
    return r;
}

QByteArray Int32(int32_t v) {
    TBinaryWriter w;
    w.WriteInt32(v);
    return w.Bytes();
}

// The expected 144-byte record: each listed new offset takes `width` bytes from old offset `from`;
// byte 15 gets `byte15` when the old record lacks it.
struct TMove {
    int To, From, Width;
};
QByteArray Expected(const QByteArray& old, std::initializer_list<TMove> moves, bool ff15) {
    // Bytes that no move reaches stay 0, so a narrow old field placed in a wider new one is
    // zero-extended.
    QByteArray n(144, '\0');
    for (const TMove& m : moves)
        for (int i = 0; i < m.Width; ++i)
            n[m.To + i] = old[m.From + i];
    if (ff15)
        n[15] = char(0xFF);
    return n;
}

} // namespace

TEST(LegacyMap, NodeRecordsMoveToTheCurrentLayout) {
    const QByteArray r32 = Numbered(32), r132 = Numbered(132), r136 = Numbered(136);
    // Old bytes 1 and 29 to 31 have no move and must not turn up in the result.
    const QByteArray n32 = Expected(r32,
                                    {{0, 0, 1},
                                     {4, 2, 2},
                                     {8, 4, 7},
                                     {16, 11, 1},
                                     {18, 12, 2},
                                     {21, 14, 6},
                                     {132, 20, 4},
                                     {136, 24, 4},
                                     {140, 28, 1}},
                                    true);
    // Offsets agree up to byte 29; after that the fields from 38 on move up by 2 and those from
    // 120 on by 12.
    const QByteArray n132 = Expected(r132,
                                     {{0, 0, 1},
                                      {4, 4, 4},
                                      {8, 8, 7},
                                      {16, 16, 1},
                                      {18, 18, 2},
                                      {20, 20, 1},
                                      {21, 21, 6},
                                      {27, 27, 3},
                                      {40, 38, 1},
                                      {41, 39, 32},
                                      {73, 71, 32},
                                      {132, 120, 4},
                                      {136, 124, 4},
                                      {140, 128, 1}},
                                     true);
    // Here byte 15 exists in the old record and is carried over, so 0xFF must not be filled in.
    const QByteArray n136 =
        Expected(r136, {{0, 0, 1},    {4, 4, 4},    {8, 8, 7},     {15, 15, 1},   {16, 16, 1},
                        {18, 18, 2},  {20, 20, 1},  {21, 21, 6},   {27, 27, 3},   {30, 30, 1},
                        {32, 32, 2},  {34, 34, 1},  {36, 36, 2},   {38, 38, 2},   {40, 40, 1},
                        {41, 41, 32}, {73, 73, 32}, {132, 124, 4}, {136, 128, 4}, {140, 132, 1}},
                 false);
    const QByteArray peripheral = QByteArray::fromHex("2103040506");
    // A 5-byte peripheral entry grows to 16 bytes, the added ones being zero.
    const QByteArray peripheralOut = QByteArray::fromHex("210304050600000000000000") + Int32(0);
    // Three bonds of 8 bytes each, which are copied unchanged.
    const QByteArray bonds = QByteArray::fromHex("0102030405060708"
                                                 "1112131415161718"
                                                 "2122232425262728");
    // Node lists the old version lacked are added with a count of 0: two for 0x40000, one for
    // 0x40001 and 0x40002. Flag 0 is forced on for the first two versions and kept as stored for
    // the later ones. Bytes after the zones are dropped, and negative counts pass through
    // unchanged as empty lists.
    const struct {
        int version;
        QByteArray old, expected;
    } cases[] = {
        {0x40000, OldMap(false, {r32}, Zones()), OldMap(true, {n32 + Int32(0) + Int32(0)}, Zones())},
        {0x40001, OldMap(false, {r132 + Int32(2) + peripheral + peripheral}, Zones()),
         OldMap(true, {n132 + Int32(2) + peripheralOut + peripheralOut + Int32(0)}, Zones())},
        {0x40002, OldMap(false, {r136 + Int32(0)}, Zones()),
         OldMap(false, {n136 + Int32(0) + Int32(0)}, Zones())},
        {0x40003, OldMap(true, {r136 + Int32(1) + peripheral + Int32(3) + bonds}, Zones() + "trailing"),
         OldMap(true, {n136 + Int32(1) + peripheralOut + Int32(3) + bonds}, Zones())},
        {0x40000, OldMap(false, {}, Zones()), OldMap(true, {}, Zones())},
        {0x40003, OldMap(false, {r136 + Int32(-2) + Int32(-1)}, Int32(-5)),
         OldMap(false, {n136 + Int32(-2) + Int32(-1)}, Int32(-5))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(ConvertMapData(c.old, c.version).toHex().toStdString(), c.expected.toHex().toStdString());
    }
    // The 16-bit MID 0xBEEF of the oldest layout becomes 0x0000BEEF.
    QByteArray mid(32, '\0');
    // Low byte first, as the record stores its numbers.
    mid[2] = char(0xEF);
    mid[3] = char(0xBE);
    EXPECT_EQ(ConvertMapData(OldMap(false, {mid}, Int32(0)), 0x40000).mid(248 + 4, 4).toHex(), "efbe0000");
    for (int cut : {0, 3, 248, 248 + 100})
        EXPECT_THROW(ConvertMapData(OldMap(false, {r132 + Int32(0)}, Zones()).left(cut), 0x40001),
                     TConvertFail)
            << cut;
}

TEST(LegacyMap, FileIsConvertedInPlaceOrLeftByteForByte) {
    QTemporaryDir dir;
    // The second dot shows that the backup name loses just the last extension.
    const QString file = dir.filePath("a.b.orvamap");
    {
        TMemIniFile ini(file);
        ini.WriteString("Map", "Created", " 1.1.2010");
        ini.WriteInteger("Map", "Version", 0x40000);
        ini.WriteBinary("Map", "Data", OldMap(false, {Numbered(32)}, Zones()));
        ASSERT_TRUE(ini.UpdateFile());
    }
    // Read before converting, since the backup must equal the file as it was on disk.
    const QByteArray old = ReadFileBytes(file);
    ASSERT_EQ(MapConverterFor(0x40000), &ConvertMap414);
    EXPECT_EQ(MapConverterFor(0x40004), nullptr);
    // Emptied so that the two lines expected below are the whole log.
    OutputLogs().LogOut.Clear();
    ASSERT_TRUE(ConvertMap414(file));
    EXPECT_EQ(ReadFileBytes(dir.filePath("a.b_backup_414.orvamap")), old);
    EXPECT_EQ(OutputLines(), (QStringList{"Original Map backed up: <B>" + dir.filePath("a.b_backup_414.orvamap") +
                                              "</B>",
                                          "Map converted: <B>" + file + "</B>"}));
    const TMemIniFile ini(file);
    EXPECT_EQ(ini.ReadInteger("Map", "Version", 0), 0x40004);
    EXPECT_EQ(ini.ReadString("Map", "Created", ""), " 1.1.2010");
    // One 144-byte record with its two empty list counts (8 bytes) between the head and the zones:
    // 416 bytes in total.
    EXPECT_EQ(ini.ReadBinary("Map", "Data")->size(), 4 + 240 + 4 + 144 + 8 + Zones().size());

    // Damaged data: the box, and the file byte for byte as it was.
    TMessageRecorder rec;
    QFile(file).remove();
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 262145 is 0x40001, and two data bytes do not even fill the 4-byte header.
        f.write("[Map]\r\nVersion=262145\r\nData=0102\r\n");
    }
    EXPECT_FALSE(ConvertMap431(file));
    EXPECT_EQ(ReadFileBytes(file), QByteArray("[Map]\r\nVersion=262145\r\nData=0102\r\n"));
    ASSERT_EQ(rec.Messages.size(), 1u);
    EXPECT_EQ(rec.Messages[0].Text, "Map file a.b.orvamap conversion failed.");
    EXPECT_EQ(OutputLines().last(),
              "<FONT color=\"#D20000\">Map file <B>" + file + "</B> conversion failed.</FONT>");
    // A file that does not exist ends in an opening error, not a conversion error.
    EXPECT_FALSE(ConvertMap437(dir.filePath("none.orvamap")));
    EXPECT_EQ(OutputLines().last(),
              "<FONT color=\"#D20000\">Opening Map error </FONT><B>" + dir.filePath("none.orvamap") + "</B>");
}
