#include "tools/debugger/breakpointfile.h"

#include "common/binarystream.h"
#include "platform/regularfile.h"

namespace {

const QByteArray kSection = QByteArrayLiteral("[breakpoints]");

bool IsSection(const QByteArray& line) {
    return line.toLower() == kSection;
}

} // namespace

QByteArray EncodeBreakpoints(const QMap<int32_t, TBreakpoint>& table) {
    TBinaryWriter w;
    w.WriteInt32(int32_t(table.size()));
    for (const TBreakpoint& b : table) {
        w.WriteInt32(b.ID);
        w.WriteString(b.Name);
        w.WriteInt32(b.Address);
        w.WriteInt32(b.CLineNum);
        w.WriteInt32(b.ALineNum);
        w.WriteInt32(b.LLineNum);
        w.WriteString(b.Source);
        w.WriteBool(b.AutoSkip);
        w.WriteBool(b.ReadData);
        w.WriteByte(b.HitCountMode);
        w.WriteUInt32(b.HitCount);
        w.WriteBool(b.Enable);
        w.WriteByte(b.TypeBreakIndex);
        if (b.TypeBreakIndex == defined)
            w.WriteByte(b.Number);
        else
            w.WriteString(b.NumberS);
    }
    return w.Bytes();
}

bool DecodeBreakpoints(const QByteArray& bytes, QMap<int32_t, TBreakpoint>& table, int32_t& count) {
    TBinaryReader r(bytes);
    count = r.ReadInt32();
    if (!r.Ok()) {
        count = 0;
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        TBreakpoint b;
        b.ID = r.ReadInt32();
        b.Name = r.ReadString();
        b.Address = r.ReadInt32();
        b.CLineNum = r.ReadInt32();
        b.ALineNum = r.ReadInt32();
        b.LLineNum = r.ReadInt32();
        b.Source = r.ReadString();
        b.AutoSkip = r.ReadBool();
        b.ReadData = r.ReadBool();
        const uint8_t mode = r.ReadByte();
        b.HitCount = r.ReadUInt32();
        b.Enable = r.ReadBool();
        const uint8_t kind = r.ReadByte();
        if (kind == defined)
            b.Number = r.ReadByte();
        else
            b.NumberS = r.ReadString().left(50);
        // The build numbers a source's breakpoints 0, 1, 2, ... and the grid shows key k in row
        // k + 1. A table kept in part from a damaged file keeps the gaps of its keys when it is
        // saved again, so a key is not held to the stored count: only a negative or repeated key or
        // one past what a module's program memory can hold marks a damaged file.
        if (!r.Ok() || mode > hitGreater || kind > variable || b.ID < 0 || b.ID > kMaxBreakpointID ||
            table.contains(b.ID))
            return false;
        b.HitCountMode = THitCountMode(mode);
        b.TypeBreakIndex = TTypeBreakIndex(kind);
        b.PassCount = 0;
        table.insert(b.ID, b);
    }
    return true;
}

QList<QByteArray> WithBreakpointLine(QList<QByteArray> lines, const QByteArray& hexLine) {
    qsizetype at = -1;
    for (qsizetype i = 0; i < lines.size() && at < 0; ++i)
        if (IsSection(lines[i]))
            at = i;
    if (at >= 0) {
        if (at + 1 < lines.size())
            lines.removeAt(at + 1);
    } else {
        lines.append(QByteArrayLiteral("[Breakpoints]"));
    }
    lines.append(hexLine);
    return lines;
}

QByteArray BreakpointLineOf(const QList<QByteArray>& lines, bool& found) {
    found = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!IsSection(lines[i]))
            continue;
        if (i + 1 >= lines.size())
            return QByteArray();
        found = true;
        return lines[i + 1].trimmed();
    }
    return QByteArray();
}

bool ReadFileLines(const QString& path, QList<QByteArray>& lines) {
    lines.clear();
    // Only a regular file within the limit: a FIFO or a device in the file's place would hold the
    // caller for ever or read without end.
    QByteArray all;
    if (ReadRegularFile(path, MaxVarFileSize, all) != TReadFile::Ok)
        return false;
    lines = all.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return true;
}
