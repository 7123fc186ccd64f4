#include "project/projectvalues.h"

#include "common/ansitext.h"
#include "project/orvnetmap.h"
#include "project/terminal.h"
#include "project/watchview.h"

#include <QtEndian>

#include <cstdint>

namespace {

constexpr int kColumnSize = 6;
constexpr int kDataViewSize = 20 * kColumnSize + 2;
constexpr int kDataTermSize = 3 * 14 * kColumnSize + 17;
constexpr int kWatchNameMax = 30;
// The smallest watch item: empty name and comment.
constexpr int kWatchItemMinSize = 4 + 2 + 2 + 5 + 6 + 3 + 4;

class TValueWriter {
public:
    void Byte(uint8_t v) { FData.append(char(v)); }
    void Bool(bool v) { Byte(v ? 1 : 0); }
    void Word(uint16_t v) {
        Byte(uint8_t(v));
        Byte(uint8_t(v >> 8));
    }
    void Int32(int32_t v) {
        const auto u = uint32_t(v);
        for (int i = 0; i < 4; ++i)
            Byte(uint8_t(u >> (8 * i)));
    }
    void String(const QString& s) {
        Int32(int32_t(s.size()));
        for (QChar c : s)
            Word(c.unicode());
    }
    void Column(const TColumnView& c) {
        Bool(c.Visible);
        Int32(c.Width);
        Byte(c.Position);
    }
    const QByteArray& Data() const { return FData; }

private:
    QByteArray FData;
};

// Reads a value front to back. Once a read would pass the end, every later read yields zero and
// Ok() stays false, so a caller checks once at the end.
class TValueReader {
public:
    explicit TValueReader(const QByteArray& data) : FData(data) {}

    uint8_t Byte() {
        if (!Need(1))
            return 0;
        return uint8_t(FData[FPos++]);
    }
    bool Bool() { return Byte() != 0; }
    uint16_t Word() {
        if (!Need(2))
            return 0;
        const uint16_t v = qFromLittleEndian<uint16_t>(FData.constData() + FPos);
        FPos += 2;
        return v;
    }
    int32_t Int32() {
        if (!Need(4))
            return 0;
        const int32_t v = qFromLittleEndian<int32_t>(FData.constData() + FPos);
        FPos += 4;
        return v;
    }
    QString String() {
        const int32_t n = Int32();
        if (n < 0 || n > Remaining() / 2) {
            FOk = false;
            return QString();
        }
        QString s(n, Qt::Uninitialized);
        for (int32_t i = 0; i < n; ++i)
            s[i] = QChar(Word());
        return s;
    }
    TColumnView Column() {
        TColumnView c;
        c.Visible = Bool();
        c.Width = Int32();
        c.Position = Byte();
        return c;
    }
    // An enumeration byte that must be below `count`.
    uint8_t Ordinal(int count) {
        const uint8_t v = Byte();
        if (v >= count)
            FOk = false;
        return v;
    }
    int Remaining() const { return int(FData.size()) - FPos; }
    bool Ok() const { return FOk; }
    // True when every byte was read and nothing failed.
    bool Done() const { return FOk && FPos == FData.size(); }
    void Fail() { FOk = false; }

private:
    bool Need(int n) {
        if (!FOk || Remaining() < n) {
            FOk = false;
            return false;
        }
        return true;
    }
    const QByteArray& FData;
    int FPos = 0;
    bool FOk = true;
};

template <size_t N> void WriteColumns(TValueWriter& w, const std::array<TColumnView, N>& columns) {
    for (const TColumnView& c : columns)
        w.Column(c);
}

template <size_t N> void ReadColumns(TValueReader& r, std::array<TColumnView, N>& columns) {
    for (TColumnView& c : columns)
        c = r.Column();
}

} // namespace

QByteArray EncodeFileEntry(const TFileInPrj& entry, bool hexList) {
    TValueWriter w;
    w.String(entry.Name);
    w.String(entry.RelPath);
    w.Byte(entry.FileType);
    if (hexList)
        w.Byte(entry.ProcType);
    w.Bool(entry.Using);
    w.Int32(entry.Parent);
    w.Bool(entry.Expand);
    return w.Data();
}

bool DecodeFileEntry(const QByteArray& bytes, bool hexList, TFileInPrj& entry) {
    TValueReader r(bytes);
    TFileInPrj e;
    e.Name = r.String();
    e.RelPath = r.String();
    e.FileType = TFileType(r.Ordinal(FileTypeCount));
    if (hexList)
        e.ProcType = r.Ordinal(5); // TPICType: four MCUs and the unknown one
    e.Using = r.Bool();
    e.Parent = r.Int32();
    e.Expand = r.Bool();
    if (!r.Done())
        return false;
    entry = std::move(e);
    return true;
}

QByteArray EncodeDataView(const TORVNETMap& map) {
    TValueWriter w;
    WriteColumns(w, map.ViewDataTab);
    w.Byte(map.SortIndexColumn);
    w.Bool(map.SortAscending);
    return w.Data();
}

bool DecodeDataView(const QByteArray& bytes, TORVNETMap& map) {
    if (bytes.size() != kDataViewSize)
        return false;
    TValueReader r(bytes);
    ReadColumns(r, map.ViewDataTab);
    map.SortIndexColumn = r.Byte();
    map.SortAscending = r.Bool();
    return r.Done();
}

QByteArray EncodeDataTerm(const TViewDataTerm& view, const TTerminal& terminal) {
    TValueWriter w;
    WriteColumns(w, view.HeaderTERM);
    WriteColumns(w, view.HeaderSPI);
    WriteColumns(w, view.HeaderKRO);
    for (bool b : {view.SeparatorH, view.SeparatorV, view.ViewData, view.UseNumbers, view.LastRecord})
        w.Bool(b);
    for (Tview v : {terminal.EditDataSPI, terminal.EditNAdrKRO, terminal.EditPNumKRO, terminal.EditPCmdKRO,
                    terminal.EditHWProfileKRO, terminal.EditDataKRO})
        w.Byte(v);
    const TInspector& in = terminal.Inspector;
    for (bool b : {in.ViewMode, in.ViewKRO, in.ViewKROData, in.ViewKROMap, in.ViewData})
        w.Bool(b);
    w.Byte(in.LastData);
    return w.Data();
}

bool DecodeDataTerm(const QByteArray& bytes, TViewDataTerm& view, TTerminal& terminal) {
    if (bytes.size() != kDataTermSize)
        return false;
    TValueReader r(bytes);
    TViewDataTerm v = view;
    ReadColumns(r, v.HeaderTERM);
    ReadColumns(r, v.HeaderSPI);
    ReadColumns(r, v.HeaderKRO);
    for (bool* b : {&v.SeparatorH, &v.SeparatorV, &v.ViewData, &v.UseNumbers, &v.LastRecord})
        *b = r.Bool();
    Tview edits[6];
    for (Tview& e : edits)
        e = Tview(r.Ordinal(ViewCount));
    TInspector in;
    for (bool* b : {&in.ViewMode, &in.ViewKRO, &in.ViewKROData, &in.ViewKROMap, &in.ViewData})
        *b = r.Bool();
    in.LastData = r.Byte();
    if (!r.Done())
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
    TValueWriter w;
    w.String(watch.Name);
    WriteColumns(w, watch.Header);
    w.Int32(int32_t(watch.Items.size()));
    for (const TWatchItems& it : watch.Items) {
        w.String(it.Name);
        w.Word(it.AdrBuf);
        w.Word(it.Addr);
        w.Byte(it.Buffer);
        w.Byte(it.Size);
        w.Byte(it.Bit);
        w.Bool(it.Admin);
        w.Byte(it.Mask);
        const TTypeView& t = it.TypeView;
        w.Byte(t.Size);
        w.Byte(t.Format);
        w.Byte(t.ByteOrder);
        w.Bool(t.Signed);
        w.Byte(t.Bit);
        w.Bool(t.vArray);
        w.Bool(it.Active);
        w.Byte(it.Source);
        w.Bool(it.Expand);
        w.String(it.Comment);
    }
    return w.Data();
}

bool DecodeWatchView(const QByteArray& bytes, TWatchView& watch) {
    TValueReader r(bytes);
    TWatchView v;
    v.Name = r.String().left(kWatchNameMax);
    ReadColumns(r, v.Header);
    const int32_t count = r.Int32();
    if (!r.Ok() || count < 0 || count > r.Remaining() / kWatchItemMinSize)
        return false;
    v.Items.resize(size_t(count));
    for (TWatchItems& it : v.Items) {
        it.Name = r.String();
        it.AdrBuf = r.Word();
        it.Addr = r.Word();
        it.Buffer = r.Byte();
        it.Size = r.Byte();
        it.Bit = r.Byte();
        it.Admin = r.Bool();
        it.Mask = r.Byte();
        TTypeView& t = it.TypeView;
        t.Size = r.Byte();
        t.Format = r.Byte();
        t.ByteOrder = r.Byte();
        t.Signed = r.Bool();
        t.Bit = r.Byte();
        t.vArray = r.Bool();
        it.Active = r.Bool();
        it.Source = TTypeReg(r.Ordinal(TypeRegCount));
        it.Expand = r.Bool();
        it.Comment = r.String();
        if (!r.Ok())
            return false;
    }
    if (!r.Done())
        return false;
    watch = std::move(v);
    return true;
}

QByteArray EncodeWatchPre(const TTypeView& view) {
    TValueWriter w;
    w.Byte(view.Size);
    w.Byte(view.Format);
    w.Bool(view.Signed);
    w.Byte(view.ByteOrder);
    return w.Data();
}

bool DecodeWatchPre(const QByteArray& bytes, TTypeView& view) {
    if (bytes.size() != 4)
        return false;
    TValueReader r(bytes);
    view.Size = r.Byte();
    view.Format = r.Byte();
    view.Signed = r.Bool();
    view.ByteOrder = r.Byte();
    return true;
}

QByteArray EncodeTextList(const QStringList& lines) {
    QByteArray out;
    for (const QString& line : lines)
        out += StringToAnsi(line) + "\r\n";
    return out;
}

QStringList DecodeTextList(const QByteArray& bytes) {
    // Lines end in CR LF, LF or CR; text after the last line break is one more line.
    const QString text = AnsiToString(bytes);
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines << text.mid(start, i - start);
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}
