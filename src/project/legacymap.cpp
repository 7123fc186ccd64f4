/*
 * Rewrites the binary map data of four older versions in the current layout. ConvertMapData reads
 * the old bytes strictly in order through TOldData and appends the new ones to a writer, so each
 * step depends on the previous one having consumed exactly its own bytes. Offset tables describe
 * how the old node records differ, and ConvertNode applies them. The ConvertMap functions supply a
 * backup tag and a version and run inside RunLegacyConversion, which turns a failed read into a
 * false result.
 */
#include "project/legacymap.h"

#include "common/binarystream.h"
#include "common/meminifile.h"
#include "project/legacyconvert.h"

#include <QtEndian>

#include <cstring>

namespace {

// Sizes are in bytes. kNodeSize and kPeripheralSize are sizes in the new layout; the old node
// sizes stand in the layout tables.
constexpr int kCurrentMapVersion = 0x40004;
constexpr int kFlagCount = 240;
constexpr int kNodeSize = 144;
constexpr int kPeripheralSize = 12;
constexpr int kRemoteBondSize = 8;

// The old data read in order; a read past its end fails the conversion.
class TOldData {
public:
    explicit TOldData(const QByteArray& bytes) : FReader(bytes) {}
    QByteArray Bytes(qsizetype count) {
        QByteArray b = FReader.ReadBytes(count);
        // Checked before the bytes are handed out, so callers can index and copy the requested
        // count without a length test of their own.
        if (!FReader.Ok())
            ConvertFail("Map error");
        return b;
    }
    int32_t Count() {
        const QByteArray b = Bytes(4);
        int32_t v;
        // Copied instead of cast, because the byte array need not be aligned for an int32; the
        // stored order is little-endian.
        std::memcpy(&v, b.constData(), 4);
        return qFromLittleEndian(v);
    }

private:
    TBinaryReader FReader;
};

// Old record size and where each moved field sits in it; -1 where the old record lacks it.
struct TOldNodeLayout {
    int Size;
    int Mid;    // 16 bits in the 32-byte record, else 32
    int Parent; // old offset of the new bytes 8..14 (7 bytes)
    int Byte15; // -1 gives 0xFF
    int Byte16;
    int OSBuild; // 2 bytes to new 18
    int Byte20;
    int Bytes21; // old offset of the new bytes 21..26 (6 bytes)
    int Bytes27; // new 27..29 (3 bytes)
    int Bytes30; // new 30 (1 byte), 32..34 (3 bytes), 36..39 (4 bytes): only the 136-byte record
    int Byte40;  // new 40 (1 byte) and 41..104 (64 bytes)
    int Tail;    // new 132..140 (9 bytes)
};

// Values follow the field order of TOldNodeLayout. The last one, for example, says that the nine
// tail bytes come from old offsets 20, 120 or 124 and land at 132 in each case.
const TOldNodeLayout kLayout32 = {32, 2, 4, -1, 11, 12, -1, 14, -1, -1, -1, 20};
const TOldNodeLayout kLayout132 = {132, 4, 8, -1, 16, 18, 20, 21, 27, -1, 38, 120};
const TOldNodeLayout kLayout136 = {136, 4, 8, 15, 16, 18, 20, 21, 27, 30, 40, 124};

QByteArray ConvertNode(const QByteArray& old, const TOldNodeLayout& l) {
    // Starts from zeros, so a field the old record lacks stays 0 without further code; byte 15 is
    // the exception.
    QByteArray n(kNodeSize, '\0');
    auto copy = [&](int to, int from, int count) {
        // A negative offset skips the copy, which lets the calls below run unconditionally for the
        // three layouts.
        if (from >= 0)
            std::memcpy(n.data() + to, old.constData() + from, size_t(count));
    };
    n[0] = old[0];
    if (l.Size == 32)
        copy(4, l.Mid, 2); // the 16-bit MID, zero-extended
    else
        copy(4, l.Mid, 4);
    copy(8, l.Parent, 7);
    if (l.Byte15 >= 0)
        copy(15, l.Byte15, 1);
    else
        n[15] = char(0xFF);
    copy(16, l.Byte16, 1);
    copy(18, l.OSBuild, 2);
    copy(20, l.Byte20, 1);
    copy(21, l.Bytes21, 6);
    copy(27, l.Bytes27, 3);
    // These bytes keep their offsets. Bytes 31 and 35 are not taken over and are 0 in the new
    // record.
    if (l.Bytes30 >= 0) {
        copy(30, 30, 1);
        copy(32, 32, 3);
        copy(36, 36, 4);
        n[35] = 0;
    }
    // One call moves both fields, since they adjoin in the old and new records: 38 to 102 of the
    // 132-byte record become 40 to 104.
    copy(40, l.Byte40, 1 + 64);
    copy(132, l.Tail, 9);
    return n;
}

// An int32 count written as read; a count of 0 or less has no entries.
int32_t CopyCount(TOldData& in, TBinaryWriter& out) {
    const int32_t count = in.Count();
    out.WriteInt32(count);
    return count;
}

} // namespace

QByteArray ConvertMapData(const QByteArray& data, int version) {
    TOldData in(data);
    TBinaryWriter out;
    // The first four bytes are carried over unchanged.
    out.WriteBytes(in.Bytes(4));
    QByteArray flags = in.Bytes(kFlagCount);
    if (version <= 0x40001)
        flags[0] = 1; // the coordinator's address
    out.WriteBytes(flags);

    // Versions 0x40002 and 0x40003 share the 136-byte record; they differ only in the bond list
    // read below.
    const TOldNodeLayout& layout = version == 0x40000   ? kLayout32
                                   : version == 0x40001 ? kLayout132
                                                        : kLayout136;
    const int32_t nodes = CopyCount(in, out);
    for (int32_t i = 0; i < nodes; ++i) {
        out.WriteBytes(ConvertNode(in.Bytes(layout.Size), layout));
        // This version stores no lists per node, so empty peripheral and bond counts are added.
        // One node grows from 32 bytes to 144 + 4 + 4 = 152.
        if (version == 0x40000) {
            out.WriteInt32(0);
            out.WriteInt32(0);
            continue;
        }
        const int32_t peripherals = CopyCount(in, out);
        for (int32_t p = 0; p < peripherals; ++p) {
            // An old entry has 5 bytes. Seven zeros bring it to 12, and the zero int32 after it
            // makes 16 bytes in the output.
            QByteArray entry = in.Bytes(5);
            entry.append(kPeripheralSize - 5, '\0');
            out.WriteBytes(entry);
            out.WriteInt32(0); // no data
        }
        // Only 0x40003 has bonds to copy; for the other versions a zero count keeps the new layout
        // complete.
        if (version == 0x40003) {
            const int32_t bonds = CopyCount(in, out);
            for (int32_t b = 0; b < bonds; ++b)
                out.WriteBytes(in.Bytes(kRemoteBondSize));
        } else {
            out.WriteInt32(0);
        }
    }
    // Each zone is a count followed by that many two-byte entries, copied unchanged.
    const int32_t zones = CopyCount(in, out);
    for (int32_t z = 0; z < zones; ++z) {
        const int32_t count = CopyCount(in, out);
        for (int32_t a = 0; a < count; ++a)
            out.WriteBytes(in.Bytes(2));
    }
    return out.Bytes();
}

namespace {

bool ConvertMap(const QString& fileName, const char* tag, int version) {
    return RunLegacyConversion(fileName, QString::fromLatin1(tag), TLegacyKind::Map, [&](TMemIniFile& ini) {
        // Converted before either key is changed. A missing key yields an empty array, which
        // already fails at the first four-byte read.
        const QByteArray data = ConvertMapData(ini.ReadBinary("Map", "Data").value_or(QByteArray()), version);
        ini.WriteInteger("Map", "Version", kCurrentMapVersion);
        ini.WriteBinary("Map", "Data", data);
    });
}

} // namespace

bool ConvertMap414(const QString& FileName) {
    return ConvertMap(FileName, "414", 0x40000);
}

bool ConvertMap431(const QString& FileName) {
    return ConvertMap(FileName, "431", 0x40001);
}

bool ConvertMap432(const QString& FileName) {
    return ConvertMap(FileName, "432", 0x40002);
}

bool ConvertMap437(const QString& FileName) {
    return ConvertMap(FileName, "437", 0x40003);
}

// Each converter goes straight to the current version, so the caller needs one call and no chain.
TMapConverter MapConverterFor(int version) {
    switch (version) {
    case 0x40000:
        return ConvertMap414;
    case 0x40001:
        return ConvertMap431;
    case 0x40002:
        return ConvertMap432;
    case 0x40003:
        return ConvertMap437;
    default:
        return nullptr;
    }
}
