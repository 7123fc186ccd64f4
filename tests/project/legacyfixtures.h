#pragma once

// Writers of project and map files in the layouts of older releases, built field by field from the
// old formats so that the converters are checked against the formats, not against themselves.

#include "common/binarystream.h"
#include "common/meminifile.h"

#include <QStringList>

namespace legacy {

inline QByteArray Lines(const QStringList& lines) {
    QByteArray b;
    for (const QString& l : lines)
        b += l.toLatin1() + "\r\n";
    return b;
}

inline void Column(TBinaryWriter& w, bool visible, int32_t width, uint8_t position) {
    w.WriteBool(visible);
    w.WriteInt32(width);
    w.WriteByte(position);
}

// Old [IDE] DataTerm: `entries` columns per block (column k: visible k odd, width 10k + block,
// position k), view bytes 1 0 1 0 1, edit bytes 1 2 3 1 [1] 2, inspector 1 0 1 1 5.
inline QByteArray OldDataTerm(int entries, bool hwProfile) {
    TBinaryWriter w;
    for (int block = 0; block < 3; ++block)
        for (int k = 1; k <= entries; ++k)
            Column(w, k % 2, 10 * k + block, uint8_t(k));
    for (int b : {1, 0, 1, 0, 1})
        w.WriteByte(uint8_t(b));
    for (int b : {1, 2, 3, 1})
        w.WriteByte(uint8_t(b));
    if (hwProfile)
        w.WriteByte(1);
    w.WriteByte(2);
    for (int b : {1, 0, 1, 1, 5})
        w.WriteByte(uint8_t(b));
    return w.Bytes();
}

// One macro set of the oldest layout (3 lines per macro) or of 0x4000C (4 lines per macro).
inline void OldMacroSet(QStringList& l, const QString& prefix, int set, bool withView) {
    l << QStringLiteral("%1 set %2").arg(prefix).arg(set) << (set % 2 ? "True" : "true")
      << QString::number(9 - (set - 1));
    for (int m = 1; m <= 12; ++m) {
        l << QStringLiteral("%1 m%2.%3").arg(prefix).arg(set).arg(m) << QStringLiteral("%1%2").arg(set).arg(m)
          << (m == 1 ? "True" : "False");
        if (withView)
            l << "1";
    }
}

// Old macro text of versions 0x40007 to 0x4000B: terminal and SPI sets, 20 history lines, pairs.
inline QStringList OldMacroLines403() {
    QStringList l;
    for (const char* kind : {"T", "S"})
        for (int s = 1; s <= 10; ++s)
            OldMacroSet(l, kind, s, false);
    for (int h = 0; h < 20; ++h)
        l << QStringLiteral("history %1").arg(h);
    for (int p = 1; p <= 4; ++p)
        l << QString::number(p) << QString::number(p + 10) << (p == 2 ? "True" : "False");
    return l;
}

// Old macro text of 0x4000C: terminal, SPI and KRO sets, 30 history lines, pairs.
inline QStringList OldMacroLines412() {
    QStringList l;
    for (const char* kind : {"T", "S", "K"})
        for (int s = 1; s <= 10; ++s)
            OldMacroSet(l, kind, s, true);
    for (int h = 0; h < 30; ++h)
        l << QStringLiteral("history %1").arg(h);
    for (int p = 1; p <= 4; ++p)
        l << QString::number(p) << QString::number(p + 10) << (p == 2 ? "True" : "False");
    return l;
}

// A short-string image: n, then 2n bytes of which the first is the length.
inline void ShortString(TBinaryWriter& w, const QByteArray& text, int32_t n) {
    w.WriteInt32(n);
    QByteArray b(2 * n, '\x20');
    if (n > 0) {
        b[0] = char(text.size());
        b.replace(1, text.size(), text);
        b.truncate(2 * n);
    }
    w.WriteBytes(b);
}

// Old watch view: columns without a position byte before 0x4000C, with one from 0x4000C; one item.
inline QByteArray OldWatch(const QByteArray& name, bool positions) {
    TBinaryWriter w;
    ShortString(w, name, 15);
    for (int c = 0; c < 8; ++c) {
        w.WriteBool(c != 2);
        w.WriteInt32(50 + c);
        if (positions)
            w.WriteByte(uint8_t(7 - c));
    }
    w.WriteInt32(1);
    w.WriteString(QStringLiteral("PORTA"));
    w.WriteUInt16(0x1234);
    w.WriteUInt16(0x0005);
    for (int b : {1, 2, 3, 1, 0x0F})
        w.WriteByte(uint8_t(b));
    for (int b : {1, 2, 1, 1, 4, 0})
        w.WriteByte(uint8_t(b));
    for (int b : {1, 2, 1})
        w.WriteByte(uint8_t(b));
    ShortString(w, "note", 5);
    return w.Bytes();
}

// Old file-list entry: Name, RelPath, FileType, [ProcType], Using.
inline QByteArray OldFileEntry(const QString& name, const QString& rel, uint8_t type, int procType,
                               bool used) {
    TBinaryWriter w;
    w.WriteString(name);
    w.WriteString(rel);
    w.WriteByte(type);
    if (procType >= 0)
        w.WriteByte(uint8_t(procType));
    w.WriteBool(used);
    return w.Bytes();
}

// Turns a current project document into one of an old version, in the layouts that version wrote.
inline void MakeOldProject(TMemIniFile& ini, int version) {
    ini.WriteInteger("Project", "Version", version);
    if (version <= 0x4000B) {
        ini.WriteBinary("IDE", "DataTerm", QByteArray(40, '\x07'));
        ini.WriteBinary("Terminal", "Macro", Lines(OldMacroLines403()));
    } else if (version <= 0x4000E) {
        ini.WriteBinary("IDE", "DataTerm", OldDataTerm(10, false));
    } else if (version == 0x4000F) {
        ini.WriteBinary("IDE", "DataTerm", OldDataTerm(10, true));
    } else if (version <= 0x40013) {
        ini.WriteBinary("IDE", "DataTerm", OldDataTerm(11, true));
    }
    if (version == 0x4000C)
        ini.WriteBinary("Terminal", "Macro", Lines(OldMacroLines412()));
    if (version >= 0x40009 && version <= 0x4000E) {
        const bool positions = version >= 0x4000C;
        ini.EraseSection("Watch");
        for (int w = 1; w <= 4; ++w)
            ini.WriteBinary("Watch", QStringLiteral("Watch%1").arg(w),
                            OldWatch("Old " + QByteArray::number(w), positions));
        ini.WriteBinary("Watch", "WatchPre", QByteArray::fromHex("01020103"));
    }
    if (version <= 0x40010) {
        ini.EraseSection("C Files");
        ini.WriteBinary("C Files", "A", OldFileEntry("main.c", "main.c", 0, -1, true));
        ini.WriteBinary("C Files", "B", OldFileEntry("util.c", "lib\\util.c", 0, -1, false));
        ini.EraseSection("HEX Files");
        ini.WriteBool("HEX Files", "Expand", false);
        ini.WriteBinary("HEX Files", "X", OldFileEntry("main.hex", "main.hex", 4, 3, true));
        ini.EraseSection("Import Files");
    }
}

} // namespace legacy
