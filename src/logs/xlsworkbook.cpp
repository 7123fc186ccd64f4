/*
 * Builds a one-sheet workbook as BIFF records and wraps it in a compound document of 512-byte
 * sectors. WriteXlsWorkbook runs the record producers twice: the first pass only adds up sizes,
 * the second sends the same bytes through a buffered sink into a QSaveFile. The layout is header,
 * workbook stream, one directory sector, then the sector table, so the sector numbers follow from
 * the stream size. Both passes must yield the same lengths, or the offsets written early would not
 * match what follows.
 */
#include "logs/xlsworkbook.h"

#include "logs/logfile.h"
#include "logs/tableexport.h"

#include <QByteArray>
#include <QSaveFile>

#include <algorithm>
#include <functional>

namespace {

using TSink = std::function<void(const QByteArray&)>;

constexpr int kSector = 512;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
// Streams below this size would live in the mini stream: the workbook is padded up to it.
constexpr int kMiniCutoff = 4096;
constexpr int kMaxLabel = 255; // characters of a text cell
// Zero-based index into the formats written by Globals: fifteen come first as 0 to 14, so the cell
// format after them is 15.
constexpr uint16_t kCellXF = 15;

// Low byte first. Bits above the sixteenth are dropped silently, so a value must already fit.
void Put16(QByteArray& b, uint32_t v) {
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}
void Put32(QByteArray& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// The length field counts the body alone, without these four leading bytes, and has only 16 bits.
QByteArray Record(uint16_t type, const QByteArray& body) {
    QByteArray r;
    Put16(r, type);
    Put16(r, uint32_t(body.size()));
    return r + body;
}

QByteArray Bof(uint16_t kind) {
    QByteArray b;
    Put16(b, 0x0600);
    Put16(b, kind);
    Put16(b, 0x0DBB);
    Put16(b, 0x07CC);
    Put32(b, 0);
    Put32(b, 0x06);
    return Record(0x0809, b);
}

// A text of at most 255 characters with an 8-bit length, stored as UTF-16.
QByteArray ShortString(const QString& s) {
    QByteArray b;
    // The length counts characters, not bytes, and the 1 marks two-byte characters: "Table"
    // becomes 05 01 and ten more bytes.
    b.append(char(s.size())).append(char(1));
    for (const QChar c : s)
        Put16(b, c.unicode());
    return b;
}

// The globals: fonts, the 16 formats every reader expects, the one style and the sheet's position.
QByteArray Globals(uint32_t sheetOffset) {
    QByteArray g = Bof(0x0005);
    QByteArray cp;
    Put16(cp, 1200); // UTF-16
    g += Record(0x0042, cp);
    g += Record(0x003D, QByteArray::fromHex("000000003C2AA41838000000000001005802"));
    // The zero byte is added with an explicit length because a plain C string would end at it.
    for (int i = 0; i < 4; ++i)
        g += Record(0x0031,
                    QByteArray::fromHex("C8000000FF7F900100000000000005") + QByteArray("\x00", 1) + "Arial");
    for (int i = 0; i < 15; ++i)
        g += Record(0x00E0, QByteArray::fromHex("00000000F5FF200000F40000000000000000C020"));
    g += Record(0x00E0, QByteArray::fromHex("000000000100200000000000000000000000C020"));
    g += Record(0x0293, QByteArray::fromHex("008000FF"));
    QByteArray sheet;
    // Counted from the start of the workbook stream. The field is always four bytes wide, so
    // Globals(0) is as long as the final globals.
    Put32(sheet, sheetOffset);
    Put16(sheet, 0);
    sheet += ShortString(QStringLiteral("Table"));
    g += Record(0x0085, sheet);
    g += Record(0x000A, QByteArray());
    return g;
}

// The worksheet, record by record.
void Sheet(const TExportTable& table, const TSink& out) {
    const int rows = int(table.Cells.size());
    const int columns = table.ColumnCount();
    out(Bof(0x0010));
    QByteArray dim;
    Put32(dim, 0);
    // Row and column ends are one past the last used: three rows give 0 and 3.
    Put32(dim, uint32_t(rows));
    Put16(dim, 0);
    Put16(dim, uint32_t(columns));
    Put16(dim, 0);
    out(Record(0x0200, dim));
    out(Record(0x023E, QByteArray::fromHex("B606000000004000000000000000000000000000").left(18)));
    for (int r = 0; r < rows; ++r) {
        const QStringList& row = table.Cells[r];
        for (int c = 0; c < row.size(); ++c) {
            // Skipping is harmless to the layout, since each record carries its own row and
            // column.
            if (row[c].isEmpty())
                continue;
            QByteArray cell;
            Put16(cell, uint32_t(r));
            Put16(cell, uint32_t(c));
            Put16(cell, kCellXF);
            const QString text = row[c].left(kMaxLabel);
            Put16(cell, uint32_t(text.size()));
            cell.append(char(1));
            for (const QChar ch : text)
                Put16(cell, ch.unicode());
            out(Record(0x0204, cell));
        }
    }
    // A BIFF8 record body may hold 8,224 bytes. A thousand merges take 2 + 1000 * 8 = 8,002, so
    // 2,500 merges go out as 1000, 1000 and 500.
    for (qsizetype first = 0; first < table.Merges.size(); first += 1000) {
        const qsizetype count = std::min<qsizetype>(1000, table.Merges.size() - first);
        QByteArray merges;
        Put16(merges, uint32_t(count));
        for (qsizetype i = first; i < first + count; ++i) {
            const TExportTable::TMerge& m = table.Merges[i];
            Put16(merges, uint32_t(m.Row));
            Put16(merges, uint32_t(m.Row));
            Put16(merges, uint32_t(m.Column));
            // The last column is inclusive: column 2 with a span of 3 covers 2 to 4.
            Put16(merges, uint32_t(m.Column + m.Span - 1));
        }
        out(Record(0x00E5, merges));
    }
    out(Record(0x000A, QByteArray()));
}

// A directory entry of the compound document.
QByteArray DirEntry(const QString& name, uint8_t type, uint32_t child, uint32_t start, uint32_t size) {
    QByteArray e;
    for (const QChar c : name)
        Put16(e, c.unicode());
    e.append(64 - e.size(), '\0');
    // The stored length is in bytes and includes the closing zero: "Workbook" gives 18. An unused
    // entry has 0.
    Put16(e, name.isEmpty() ? 0 : uint32_t((name.size() + 1) * 2));
    e.append(char(type)).append(char(1));
    Put32(e, kNoStream);
    Put32(e, kNoStream);
    Put32(e, child);
    e.append(16 + 4 + 8 + 8, '\0');
    Put32(e, start);
    Put32(e, size);
    Put32(e, 0);
    return e;
}

[[noreturn]] void Fail(const QString& fileName, const QString& reason) {
    throw ELogSaveError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, reason).toStdString());
}

} // namespace

void WriteXlsWorkbook(const QString& fileName, const TExportTable& table) {
    if (table.Cells.size() > 65536 || table.ColumnCount() > 256)
        Fail(fileName, QStringLiteral("The table is too large for an XLS file."));
    // First pass: the sizes, so that the compound document's tables can precede the workbook.
    qint64 globalsSize = Globals(0).size();
    qint64 sheetSize = 0;
    Sheet(table, [&](const QByteArray& b) { sheetSize += b.size(); });
    const qint64 streamSize = std::max<qint64>(kMiniCutoff, globalsSize + sheetSize);
    const uint32_t streamSectors = uint32_t((streamSize + kSector - 1) / kSector);
    uint32_t fatSectors = 1;
    // The table needs an entry for the directory sector and for its own sectors too, so it grows
    // until it covers itself. With 128 entries per sector, 126 stream sectors need one table
    // sector and 127 need two.
    while (fatSectors * (kSector / 4) < streamSectors + 1 + fatSectors)
        ++fatSectors;
    // The header has room for 109 table sectors and no continuation list is written, which limits
    // the stream to about 7 MB.
    if (fatSectors > 109)
        Fail(fileName, QStringLiteral("The table is too large for an XLS file."));
    const uint32_t dirSector = streamSectors;

    // The target is replaced only by commit, so a Fail before that leaves an existing file as it
    // was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        Fail(fileName, file.errorString());
    QByteArray buffer;
    const auto flush = [&] {
        if (file.write(buffer) != buffer.size())
            Fail(fileName, file.errorString());
        buffer.clear();
    };
    const TSink out = [&](const QByteArray& b) {
        buffer += b;
        if (buffer.size() >= 256 * 1024)
            flush();
    };

    QByteArray header = QByteArray::fromHex("D0CF11E0A1B11AE1");
    header.append(16, '\0');
    Put16(header, 0x003E);
    Put16(header, 0x0003);
    Put16(header, 0xFFFE);
    Put16(header, 9);
    Put16(header, 6);
    header.append(6, '\0');
    Put32(header, 0); // directory sectors (none counted in version 3)
    Put32(header, fatSectors);
    Put32(header, dirSector);
    Put32(header, 0);
    Put32(header, kMiniCutoff);
    Put32(header, kEndOfChain);
    Put32(header, 0);
    Put32(header, kEndOfChain);
    Put32(header, 0);
    for (uint32_t i = 0; i < 109; ++i)
        Put32(header, i < fatSectors ? dirSector + 1 + i : kFreeSect);
    out(header);

    // The workbook stream, padded to whole sectors.
    out(Globals(uint32_t(globalsSize)));
    Sheet(table, out);
    // Fills up both the minimum size and the last sector: 3,000 bytes of records get 1,096 zeros
    // to reach 4,096.
    out(QByteArray(qsizetype(streamSectors) * kSector - globalsSize - sheetSize, '\0'));

    // Child 1 is the index of the Workbook entry below. Four entries of 128 bytes fill the single
    // directory sector.
    QByteArray dir = DirEntry(QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0);
    dir += DirEntry(QStringLiteral("Workbook"), 2, kNoStream, 0, uint32_t(streamSize));
    dir += DirEntry(QString(), 0, kNoStream, 0, 0);
    dir += DirEntry(QString(), 0, kNoStream, 0, 0);
    out(dir);

    QByteArray fat;
    // Each entry names the next sector of its chain. With 8 stream sectors, entries 0 to 6 hold 1
    // to 7, entries 7 and 8 end the stream and the directory, 9 marks the table itself and the
    // rest are free.
    for (uint32_t i = 0; i < fatSectors * (kSector / 4); ++i) {
        if (i + 1 < streamSectors)
            Put32(fat, i + 1);
        else if (i + 1 == streamSectors || i == dirSector)
            Put32(fat, kEndOfChain);
        else if (i > dirSector && i <= dirSector + fatSectors)
            Put32(fat, kFatSect);
        else
            Put32(fat, kFreeSect);
    }
    out(fat);
    // The sink holds back less than 256 KiB, so the remainder must go out before the commit.
    flush();
    if (!file.commit())
        Fail(fileName, file.errorString());
}
