/*
 * Turns structured project values into byte strings and back, with one encoder and one decoder per
 * kind of value. The bytes carry no field marks: position alone gives them meaning, so both
 * functions of a pair must name the same fields in the same order and width. The decoders for file
 * entries, terminal views and watch windows fill local objects, gather range errors in an ok flag
 * and assign the target after Done has agreed. Values of fixed length are also compared with their
 * expected size before the first read.
 */
#include "project/projectvalues.h"

#include "common/ansitext.h"
#include "common/binarystream.h"
#include "state/orvnetmap.h"
#include "state/terminal.h"
#include "state/watchview.h"

#include <cstdint>

namespace {

// One byte for Visible, four for Width and one for Position, as WriteColumn writes them.
constexpr int kColumnSize = 6;
constexpr int kDataViewSize = 20 * kColumnSize + 2;
// Three sets of 14 columns take 252 bytes. The other 17 are five view flags, six edit forms, five
// inspector flags and LastData. A field added to the layout must be counted here too, or
// DecodeDataTerm refuses what EncodeDataTerm writes.
constexpr int kDataTermSize = 3 * 14 * kColumnSize + 17;
constexpr int kWatchNameMax = 30;
// The smallest watch item: empty name and comment.
constexpr int kWatchItemMinSize = 4 + 2 + 2 + 5 + 6 + 3 + 4;

void WriteColumn(TBinaryWriter& w, const TColumnView& c) {
    w.WriteBool(c.Visible);
    w.WriteInt32(c.Width);
    w.WriteByte(c.Position);
}

TColumnView ReadColumn(TBinaryReader& r) {
    TColumnView c;
    c.Visible = r.ReadBool();
    c.Width = r.ReadInt32();
    c.Position = r.ReadByte();
    return c;
}

// An enumeration byte, which must be below `count`.
uint8_t ReadOrdinal(TBinaryReader& r, int count, bool& ok) {
    const uint8_t v = r.ReadByte();
    // ok is lowered here but not raised, so one flag can gather the outcome of many reads. The
    // value is returned even when it is out of range, so callers must test ok before they use it.
    if (v >= count)
        ok = false;
    return v;
}

// Every byte was read and nothing failed.
bool Done(const TBinaryReader& r, bool ok = true) {
    return ok && r.Ok() && r.AtEnd();
}

template <size_t N> void WriteColumns(TBinaryWriter& w, const std::array<TColumnView, N>& columns) {
    for (const TColumnView& c : columns)
        WriteColumn(w, c);
}

template <size_t N> void ReadColumns(TBinaryReader& r, std::array<TColumnView, N>& columns) {
    for (TColumnView& c : columns)
        c = ReadColumn(r);
}

} // namespace

QByteArray EncodeFileEntry(const TFileInPrj& entry, bool hexList) {
    TBinaryWriter w;
    w.WriteString(entry.Name);
    w.WriteString(entry.RelPath);
    w.WriteByte(entry.FileType);
    // The bytes do not say whether this field is present, so the decoder has to be called with the
    // same hexList.
    if (hexList)
        w.WriteByte(entry.ProcType);
    w.WriteBool(entry.Using);
    w.WriteInt32(entry.Parent);
    w.WriteBool(entry.Expand);
    return w.Bytes();
}

bool DecodeFileEntry(const QByteArray& bytes, bool hexList, TFileInPrj& entry) {
    TBinaryReader r(bytes);
    bool ok = true;
    TFileInPrj e;
    e.Name = r.ReadString();
    e.RelPath = r.ReadString();
    e.FileType = TFileType(ReadOrdinal(r, FileTypeCount, ok));
    // MCUUNKNOWN itself is a valid stored value, hence the + 1 in the limit.
    if (hexList)
        e.ProcType = TPICType(ReadOrdinal(r, MCUUNKNOWN + 1, ok));
    e.Using = r.ReadBool();
    e.Parent = r.ReadInt32();
    e.Expand = r.ReadBool();
    if (!Done(r, ok))
        return false;
    // Replaces the whole entry, so fields outside the layout, such as AbsPath, have to be set
    // again afterwards.
    entry = std::move(e);
    return true;
}

QByteArray EncodeDataView(const TORVNETMap& map) {
    TBinaryWriter w;
    WriteColumns(w, map.ViewDataTab);
    w.WriteByte(map.SortIndexColumn);
    w.WriteBool(map.SortAscending);
    return w.Bytes();
}

bool DecodeDataView(const QByteArray& bytes, TORVNETMap& map) {
    // Checked first because the reads below go straight into map; with the exact size present they
    // cannot run short.
    if (bytes.size() != kDataViewSize)
        return false;
    TBinaryReader r(bytes);
    ReadColumns(r, map.ViewDataTab);
    map.SortIndexColumn = r.ReadByte();
    map.SortAscending = r.ReadBool();
    return Done(r);
}

QByteArray EncodeDataTerm(const TViewDataTerm& view, const TTerminal& terminal) {
    TBinaryWriter w;
    WriteColumns(w, view.HeaderTERM);
    WriteColumns(w, view.HeaderSPI);
    WriteColumns(w, view.HeaderKRO);
    for (bool b : {view.SeparatorH, view.SeparatorV, view.ViewData, view.UseNumbers, view.LastRecord})
        w.WriteBool(b);
    for (Tview v : {terminal.EditDataSPI, terminal.EditNAdrKRO, terminal.EditPNumKRO, terminal.EditPCmdKRO,
                    terminal.EditHWProfileKRO, terminal.EditDataKRO})
        w.WriteByte(v);
    const TInspector& in = terminal.Inspector;
    for (bool b : {in.ViewMode, in.ViewKRO, in.ViewKROData, in.ViewKROMap, in.ViewData})
        w.WriteBool(b);
    w.WriteByte(in.LastData);
    return w.Bytes();
}

bool DecodeDataTerm(const QByteArray& bytes, TViewDataTerm& view, TTerminal& terminal) {
    if (bytes.size() != kDataTermSize)
        return false;
    TBinaryReader r(bytes);
    bool ok = true;
    // Starts as a copy, so whatever the layout does not carry keeps its present value.
    TViewDataTerm v = view;
    ReadColumns(r, v.HeaderTERM);
    ReadColumns(r, v.HeaderSPI);
    ReadColumns(r, v.HeaderKRO);
    for (bool* b : {&v.SeparatorH, &v.SeparatorV, &v.ViewData, &v.UseNumbers, &v.LastRecord})
        *b = r.ReadBool();
    // Filled in the order in which EncodeDataTerm writes the six forms; the assignments by index
    // further down depend on it.
    Tview edits[6];
    for (Tview& e : edits)
        e = Tview(ReadOrdinal(r, ViewCount, ok));
    TInspector in;
    for (bool* b : {&in.ViewMode, &in.ViewKRO, &in.ViewKROData, &in.ViewKROMap, &in.ViewData})
        *b = r.ReadBool();
    in.LastData = r.ReadByte();
    if (!Done(r, ok))
        return false;
    view = v;
    terminal.EditDataSPI = edits[0];
    terminal.EditNAdrKRO = edits[1];
    terminal.EditPNumKRO = edits[2];
    terminal.EditPCmdKRO = edits[3];
    terminal.EditHWProfileKRO = edits[4];
    terminal.EditDataKRO = edits[5];
    terminal.Inspector = in;
    return true;
}

QByteArray EncodeWatchView(const TWatchView& watch) {
    TBinaryWriter w;
    w.WriteString(watch.Name);
    WriteColumns(w, watch.Header);
    w.WriteInt32(int32_t(watch.Items.size()));
    for (const TWatchItems& it : watch.Items) {
        w.WriteString(it.Name);
        w.WriteUInt16(it.AdrBuf);
        w.WriteUInt16(it.Addr);
        w.WriteByte(it.Buffer);
        w.WriteByte(it.Size);
        w.WriteByte(it.Bit);
        w.WriteBool(it.Admin);
        w.WriteByte(it.Mask);
        const TTypeView& t = it.TypeView;
        w.WriteByte(t.Size);
        w.WriteByte(t.Format);
        w.WriteByte(t.ByteOrder);
        w.WriteBool(t.Signed);
        w.WriteByte(t.Bit);
        w.WriteBool(t.vArray);
        w.WriteBool(it.Active);
        w.WriteByte(it.Source);
        w.WriteBool(it.Expand);
        w.WriteString(it.Comment);
    }
    return w.Bytes();
}

bool DecodeWatchView(const QByteArray& bytes, TWatchView& watch) {
    TBinaryReader r(bytes);
    bool ok = true;
    TWatchView v;
    v.Name = r.ReadString().left(kWatchNameMax);
    ReadColumns(r, v.Header);
    const int32_t count = r.ReadInt32();
    // An item takes at least 4 + 2 + 2 + 5 + 6 + 3 + 4 = 26 bytes. With 100 bytes left at most 3
    // items can follow, so a count of 4 is refused here, before resize would reserve memory for a
    // damaged count.
    if (!r.Ok() || count < 0 || count > r.Remaining() / kWatchItemMinSize)
        return false;
    v.Items.resize(size_t(count));
    for (TWatchItems& it : v.Items) {
        it.Name = r.ReadString();
        it.AdrBuf = r.ReadUInt16();
        it.Addr = r.ReadUInt16();
        it.Buffer = r.ReadByte();
        it.Size = r.ReadByte();
        it.Bit = r.ReadByte();
        it.Admin = r.ReadBool();
        it.Mask = r.ReadByte();
        TTypeView& t = it.TypeView;
        t.Size = r.ReadByte();
        t.Format = r.ReadByte();
        t.ByteOrder = r.ReadByte();
        t.Signed = r.ReadBool();
        t.Bit = r.ReadByte();
        t.vArray = r.ReadBool();
        it.Active = r.ReadBool();
        it.Source = TTypeReg(ReadOrdinal(r, TypeRegCount, ok));
        it.Expand = r.ReadBool();
        it.Comment = r.ReadString();
        // Gives up at the first bad item and so does not go through the rest of the count.
        if (!r.Ok() || !ok)
            return false;
    }
    if (!Done(r, ok))
        return false;
    watch = std::move(v);
    return true;
}

// Signed comes before ByteOrder here, whereas a watch item stores ByteOrder first, so the two
// layouts cannot share a routine.
QByteArray EncodeWatchPre(const TTypeView& view) {
    TBinaryWriter w;
    w.WriteByte(view.Size);
    w.WriteByte(view.Format);
    w.WriteBool(view.Signed);
    w.WriteByte(view.ByteOrder);
    return w.Bytes();
}

// Bit and vArray are not part of these four bytes and keep the values that view has.
bool DecodeWatchPre(const QByteArray& bytes, TTypeView& view) {
    if (bytes.size() != 4)
        return false;
    TBinaryReader r(bytes);
    view.Size = r.ReadByte();
    view.Format = r.ReadByte();
    view.Signed = r.ReadBool();
    view.ByteOrder = r.ReadByte();
    return true;
}

// The last line gets its CR LF as well, which lets empty lines survive: the lines "a" and ""
// become a CR LF CR LF and read back as two lines. A line that itself contains a break reads back
// as more than one.
QByteArray EncodeTextList(const QStringList& lines) {
    QByteArray out;
    for (const QString& line : lines)
        out += StringToAnsi(line) + "\r\n";
    return out;
}

QStringList SplitLineBreaks(const QString& text) {
    // Lines end in CR LF, LF or CR; text after the last line break is one more line.
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines << text.mid(start, i - start);
        // Steps over the LF of a CR LF pair, which would otherwise count as a second, empty line.
        // The reverse order is two breaks: a LF CR b gives "a", "" and "b".
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // A text that ends in a break adds no further line, and an empty text gives an empty list.
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

QStringList DecodeTextList(const QByteArray& bytes) {
    return SplitLineBreaks(AnsiToString(bytes));
}
