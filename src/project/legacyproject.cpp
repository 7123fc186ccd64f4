/*
 * Brings project files of older versions to the current one, changing the INI document and the
 * TProject object side by side. PrjConverterFor picks a converter by version; each converter lists
 * the steps its version needs and runs them through Convert, which sets the version first and
 * relies on RunLegacyConversion for backup, error report and writing. Steps that read old binary
 * values use TOldValue or TOldLines, which throw when data runs out. Steps that write binary
 * values mostly fill the project first and then encode it, so that order must stay.
 */
#include "project/legacyproject.h"

#include "common/ansitext.h"
#include "common/binarystream.h"
#include "common/meminifile.h"
#include "project/defaultviews.h"
#include "project/desktoplayouts.h"
#include "project/legacyconvert.h"
#include "project/macrosets.h"
#include "project/projectfile.h"
#include "project/projectvalues.h"
#include "state/project.h"

namespace {

// The order matters: StepFileLists treats index 1, the HEX list, as the one whose entries carry a
// processor type.
const char* const kListSections[5] = {"C Files", "HEX Files", "ORVA Files", "Config Files", "Import Files"};
constexpr int kMaxMacroName = 100;
constexpr int kMacroPages = 10; // tabs of the terminal macro sets

// A binary value of the old file read field by field; a read past its end fails the conversion.
class TOldValue {
public:
    explicit TOldValue(const QByteArray& bytes) : FReader(bytes) {}
    uint8_t Byte() { return Check(FReader.ReadByte()); }
    bool Bool() { return Byte() != 0; }
    uint16_t UInt16() { return Check(FReader.ReadUInt16()); }
    int32_t Int32() { return Check(FReader.ReadInt32()); }
    QString String() { return Check(FReader.ReadString()); }
    // An int32 n, then 2n bytes: a count byte L and L ANSI characters, the rest filler.
    QString ShortString() {
        const int32_t n = Int32();
        // A count of 0 or less has no text bytes after it, so the reader already stands at the
        // next field.
        if (n <= 0)
            return QString();
        const QByteArray bytes = Check(FReader.ReadBytes(qsizetype(n) * 2));
        // The count byte may claim more than is stored, so the length is capped. With n = 8 there
        // are 16 bytes: a count of 5 takes characters 1 to 5, and a count of 200 is cut to 15.
        const int length = std::min<qsizetype>(uint8_t(bytes[0]), bytes.size() - 1);
        return AnsiToString(bytes.mid(1, length));
    }
    // A stored column takes 6 bytes with its position and 5 without; in the second case the
    // caller's position is used.
    TColumnView Column(bool withPosition, uint8_t position) {
        TColumnView c;
        c.Visible = Bool();
        c.Width = Int32();
        c.Position = withPosition ? Byte() : position;
        return c;
    }

private:
    // The value is read before the test, but ConvertFail throws, so a value from a failed read
    // does not get out.
    template <class T> T Check(T value) {
        if (!FReader.Ok())
            ConvertFail();
        return value;
    }
    TBinaryReader FReader;
};

// Lines of an old macro text read one after another; a missing line or a bad number fails.
class TOldLines {
public:
    explicit TOldLines(const QStringList& lines) : FLines(lines) {}
    QString Text() {
        if (FPos >= FLines.size())
            ConvertFail();
        return FLines[FPos++];
    }
    // Only the exact text "True" counts as true; other text is false and does not fail.
    bool Flag() { return Text() == QLatin1String("True"); }
    // A decimal number kept in its low 8 bits.
    uint8_t Byte() {
        bool ok = false;
        const int v = Text().toInt(&ok);
        if (!ok)
            ConvertFail();
        // For example 300 is kept as 44.
        return uint8_t(v);
    }
    void Skip(int count) {
        // Goes through Text, so missing lines fail even when their content is not wanted.
        for (int i = 0; i < count; ++i)
            Text();
    }

private:
    // Held by reference: the list must outlive this object, which is why the macro steps keep it
    // in a local variable of their own.
    const QStringList& FLines;
    qsizetype FPos = 0;
};

// The text of a binary value, split into lines; a byte-order mark selects the encoding.
QStringList ValueLines(const QByteArray& bytes) {
    return SplitLineBreaks(DecodeTextFile(bytes));
}

QByteArray RequiredBinary(const TMemIniFile& ini, const char* section, const char* key) {
    const std::optional<QByteArray> v = ini.ReadBinary(section, key);
    // A missing key and an empty value are treated alike.
    if (!v || v->isEmpty())
        ConvertFail();
    return *v;
}

// A macro name as the ANSI code page holds it, at most 100 characters.
QString AnsiName(const QString& name) {
    // The trip through the code page comes first, so the limit counts the characters that remain
    // after it.
    return AnsiToString(StringToAnsi(name)).left(kMaxMacroName);
}

// Step A: the current version.
void StepVersion(TProject& p, TMemIniFile& ini) {
    p.FVersion = ProjectFileVersion;
    ini.WriteInteger("Project", "Version", ProjectFileVersion);
}

// Module types 3 and up (except 8) moved one row down when a type was added.
void StepModuleRuleA(TMemIniFile& ini) {
    // For example 3 becomes 4 and 9 becomes 10, while 0 to 2 and 8 stay. Only the document changes
    // here; rule B also sets the module type in the project.
    const int v = ini.ReadInteger("Project", "IDmodule", 0);
    if ((v >= 3 && v <= 7) || v >= 9)
        ini.WriteInteger("Project", "IDmodule", v + 1);
}

void StepModuleRuleB(TProject& p, TMemIniFile& ini) {
    // Only the low 8 bits are used. 8 stays 8 and 9 becomes 10; the key is written even when the
    // number did not change.
    uint8_t b = uint8_t(ini.ReadInteger("Project", "IDmodule", 0));
    if (b > 8)
        b = uint8_t(b + 1);
    ini.WriteInteger("Project", "IDmodule", b);
    p.FModuleType = b;
}

void StepOS(TProject& p, TMemIniFile& ini) {
    // Only 9 is renumbered. The document and the project get the same 16-bit value.
    uint16_t os = uint16_t(ini.ReadInteger("Project", "OSmodule", 0));
    if (os == 9)
        os = 10;
    ini.WriteInteger("Project", "OSmodule", os);
    p.FModuleOS = os;
}

// Step D: the network table's 20 columns visible, 40 wide, in their natural order.
void StepNetworkView(TProject& p, TMemIniFile& ini) {
    TORVNETMap& net = p.ORVNETMap;
    for (int c = 0; c < 20; ++c)
        net.ViewDataTab[c] = TColumnView{true, 40, uint8_t(c)};
    net.SortIndexColumn = 0;
    net.SortAscending = true;
    net.MapViewValueType = 0;
    // Encodes what was just stored in the project, so the columns and sort fields above must be
    // set first.
    ini.WriteBinary("ORVNET", "DataView", EncodeDataView(net));
    ini.WriteInteger("ORVNET", "ValueView", 0);
}

// Step E.
void StepProgrammerDefaults(TMemIniFile& ini) {
    // Fixed values that replace whatever the section held under these keys; the old ones are not
    // read.
    ini.WriteBool("RFProgrammer", "Active", false);
    ini.WriteInteger("RFProgrammer", "Band", 0);
    ini.WriteInteger("RFProgrammer", "ChannelA", 52);
    ini.WriteInteger("RFProgrammer", "ChannelB", 2);
    ini.WriteBool("RFProgrammer", "Dual", true);
    ini.WriteInteger("RFProgrammer", "Power", 7);
    ini.WriteInteger("RFProgrammer", "RCount", 2);
}

// Step F: the terminal view of a new project.
void StepTerminalDefaults(TProject& p, TMemIniFile& ini, bool viewKROData) {
    // The old view is dropped unread; the encoded defaults take its key at the end.
    ini.DeleteKey("IDE", "DataTerm");
    TViewDataTerm& v = p.ViewDataTerm;
    v.SeparatorH = v.SeparatorV = v.ViewData = v.LastRecord = true;
    v.UseNumbers = false;
    for (int mode = 1; mode <= 3; ++mode)
        SetDefaultTermColumns(v, mode);
    TTerminal& t = p.Terminal;
    t.EditDataSPI = t.EditNAdrKRO = t.EditPNumKRO = t.EditPCmdKRO = t.EditHWProfileKRO = t.EditDataKRO = vHEX;
    t.Inspector = TInspector{true, false, viewKROData, false, true, 0};
    ini.WriteBinary("IDE", "DataTerm", EncodeDataTerm(v, t));
}

// L10 stores ten columns per header and no byte for EditHWProfileKRO, L10H has ten columns and
// that byte, and L11 has eleven columns and that byte.
enum TTermLayout { L10, L10H, L11 };

// The old [IDE] DataTerm in the current layout: a hidden delta-time column joins the old ten at
// position 4, and the three KRO columns come last.
void StepTerminalView(TProject& p, TMemIniFile& ini, TTermLayout layout) {
    TOldValue r(RequiredBinary(ini, "IDE", "DataTerm"));
    TViewDataTerm& v = p.ViewDataTerm;
    // The three headers are stored one after another in this order, so the loop order is part of
    // the old format.
    for (auto* header : {&v.HeaderTERM, &v.HeaderSPI, &v.HeaderKRO}) {
        if (layout == L11) {
            for (int s = 0; s < 11; ++s)
                (*header)[s] = r.Column(true, 0);
        } else {
            // k counts stored columns and s the new slots. Columns 1 to 3 go to slots 0 to 2, the
            // added one to slot 3, and columns 4 to 10 to slots 4 to 10.
            int s = 0;
            for (int k = 1; k <= 10; ++k) {
                TColumnView c = r.Column(true, 0);
                // Makes room for the added column at position 4: a stored 4 becomes 5 and a 10
                // becomes 11, while 1 to 3 stay.
                if (c.Position > 3)
                    ++c.Position;
                (*header)[s] = c;
                if (k == 3)
                    (*header)[++s] = TColumnView{false, 93, 4};
                ++s;
            }
        }
        // The last three columns are visible with a width only in the KRO header; the other two
        // headers get them hidden with width 0.
        const bool kro = header == &v.HeaderKRO;
        (*header)[11] = TColumnView{kro, kro ? 96 : 0, 12};
        (*header)[12] = TColumnView{kro, kro ? 150 : 0, 13};
        (*header)[13] = TColumnView{kro, kro ? 198 : 0, 14};
    }
    // The pointers are listed in stored order; moving one would give its flag to a different
    // setting.
    for (bool* b : {&v.SeparatorH, &v.SeparatorV, &v.ViewData, &v.UseNumbers, &v.LastRecord})
        *b = r.Bool();
    TTerminal& t = p.Terminal;
    t.EditDataSPI = Tview(r.Byte());
    t.EditNAdrKRO = Tview(r.Byte());
    t.EditPNumKRO = Tview(r.Byte());
    t.EditPCmdKRO = Tview(r.Byte());
    // L10 has no byte here, so reading one would shift the fields that follow.
    t.EditHWProfileKRO = layout == L10 ? vHEX : Tview(r.Byte());
    t.EditDataKRO = Tview(r.Byte());
    // For L10H the byte had to be read to keep the position in the data, but its value is
    // replaced.
    if (layout != L11)
        t.EditHWProfileKRO = vHEX;
    TInspector& in = t.Inspector;
    in.ViewMode = r.Bool();
    in.ViewKRO = r.Bool();
    in.ViewKROData = r.Bool();
    in.ViewData = r.Bool();
    in.LastData = r.Byte();
    // The old value has no flag for this, so nothing is read for it.
    in.ViewKROMap = false;
    ini.WriteBinary("IDE", "DataTerm", EncodeDataTerm(v, t));
}

// The terminal macro pages are tagged by their sets' positions; a position without a page fails.
void CheckTermPositions(const TSetMacros& m) {
    // Only the terminal sets are tested. Positions 0 to 9 pass, and a failure here comes before
    // the macros are written.
    for (const TMacros& set : m.SetTermMacro)
        if (set.Position >= kMacroPages)
            ConvertFail();
}

void ReadReplyPairs(TOldLines& lines, TReciveTransmitMacro& pairs) {
    // Each pair takes three lines, received byte, transmitted byte and flag, so the four pairs
    // take 12.
    for (int j = 0; j < 4; ++j) {
        pairs.ReciveMacro[j] = lines.Byte();
        pairs.TransmitMacro[j] = lines.Byte();
        pairs.Used[j] = lines.Flag();
    }
}

void WriteMacros(TProject& p, TMemIniFile& ini) {
    // Saves the sets as they stand in the project, so it has to be the last part of a macro step.
    ini.WriteBinary("Terminal", "Macro", EncodeTextList(SaveMacroSets(p)));
}

// Step G: terminal and SPI sets of 39 lines (3 per macro), 20 history lines, 4 reply pairs.
void StepMacros403(TProject& p, TMemIniFile& ini, Tview spiView) {
    const std::optional<QByteArray> value = ini.ReadBinary("Terminal", "Macro");
    // Resets the sets before reading. The old text has no KRO sets, so those keep what this call
    // gives them.
    InitMacroSets(p);
    if (!value || value->isEmpty())
        ConvertFail();
    const QStringList list = ValueLines(*value);
    TOldLines lines(list);
    // Each set has 3 lines of its own and 12 macros of 3 lines: 3 + 36 = 39.
    for (TMacroSet* sets : {&p.Macros.SetTermMacro, &p.Macros.SetSPIMacro}) {
        // The old macros store no view: terminal macros become vChr, and SPI macros take the view
        // the caller chose for the version.
        const Tview view = sets == &p.Macros.SetTermMacro ? vChr : spiView;
        for (TMacros& set : *sets) {
            set.Name = lines.Text();
            set.Used = lines.Flag();
            set.Position = lines.Byte();
            for (TMacro& m : set.Macro) {
                m.Name = AnsiName(lines.Text());
                m.Value = lines.Text();
                m.Used = lines.Flag();
                m.Confirmation = false;
                m.View = view;
            }
        }
    }
    // The history is not kept, but its lines must be passed over to reach the reply pairs.
    lines.Skip(20);
    p.Macros.HistoryTermSend = {};
    p.Macros.HistorySPISend = {};
    CheckTermPositions(p.Macros);
    ReadReplyPairs(lines, p.Terminal.RxTxMacro);
    WriteMacros(p, ini);
}

// The macros of 0x4000C: three kinds of sets of 51 lines (4 per macro), 30 history lines, 4 pairs.
void StepMacros412(TProject& p, TMemIniFile& ini) {
    const std::optional<QByteArray> value = ini.ReadBinary("Terminal", "Macro");
    InitMacroSets(p);
    if (!value || value->isEmpty())
        ConvertFail();
    const QStringList list = ValueLines(*value);
    TOldLines lines(list);
    // The sets come as terminal, SPI, KRO. With 12 macros of 4 lines, a set takes 3 + 48 = 51
    // lines.
    for (TMacroSet* sets : {&p.Macros.SetTermMacro, &p.Macros.SetSPIMacro, &p.Macros.SetKROMacro})
        for (TMacros& set : *sets) {
            set.Name = lines.Text();
            set.Used = lines.Flag();
            set.Position = lines.Byte();
            for (TMacro& m : set.Macro) {
                m.Name = AnsiName(lines.Text());
                m.Value = lines.Text();
                m.Used = lines.Flag();
                // This version stores a view for each macro, so none has to be chosen here; only
                // the confirmation flag is new.
                m.View = Tview(lines.Byte());
                m.Confirmation = false;
            }
        }
    // Skips the 30 history lines so that the reply pairs come next; the three histories start
    // empty.
    lines.Skip(30);
    p.Macros.HistoryTermSend = {};
    p.Macros.HistorySPISend = {};
    p.Macros.HistoryKROSend = {};
    CheckTermPositions(p.Macros);
    ReadReplyPairs(lines, p.Terminal.RxTxMacro);
    WriteMacros(p, ini);
}

// Old watch layouts: the view name is a short-string image, the comments too; the columns of
// versions before 0x4000C have no position byte and take their index.
void ReadOldWatch(TOldValue& r, TWatchView& view, bool columnPositions) {
    view.Name = r.ShortString();
    for (int c = 0; c < 8; ++c)
        view.Header[c] = r.Column(columnPositions, uint8_t(c));
    const int32_t count = r.Int32();
    view.Items.clear();
    // A count of 0 or less gives an empty list. One that is too large ends in a failed read when
    // the data runs out.
    for (int32_t i = 0; i < count; ++i) {
        TWatchItems it;
        // The statements follow the byte order of the old record. Since nothing in the data marks
        // a field, swapping two reads would misplace their values.
        it.Name = r.String();
        it.AdrBuf = r.UInt16();
        it.Addr = r.UInt16();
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
        it.Source = TTypeReg(r.Byte());
        it.Expand = r.Bool();
        it.Comment = r.ShortString();
        view.Items.push_back(std::move(it));
    }
}

// Reads the old [Watch] into the project; false when the section does not exist.
bool ReadOldWatches(TProject& p, const TMemIniFile& ini, bool columnPositions) {
    if (!ini.SectionExists("Watch"))
        return false;
    for (int w = 1; w <= 4; ++w) {
        // With the section present, each of the four values is needed: a missing one is read as
        // empty and fails the conversion. Views are numbered from 1, in the keys as in the array.
        TOldValue r(ini.ReadBinary("Watch", QStringLiteral("Watch%1").arg(w)).value_or(QByteArray()));
        ReadOldWatch(r, p.WatchView[w], columnPositions);
    }
    TOldValue pre(ini.ReadBinary("Watch", "WatchPre").value_or(QByteArray()));
    TTypeView& t = p.WatchPreTypeView;
    t.Size = pre.Byte();
    t.Format = pre.Byte();
    // Here the signed flag comes before the byte order, the reverse of the watch items above.
    t.Signed = pre.Bool();
    t.ByteOrder = pre.Byte();
    return true;
}

void WriteWatches(TProject& p, TMemIniFile& ini) {
    // Erasing first removes old keys that are not written again; the values must therefore already
    // be in the project.
    ini.EraseSection("Watch");
    for (int w = 1; w <= 4; ++w)
        ini.WriteBinary("Watch", QStringLiteral("Watch%1").arg(w), EncodeWatchView(p.WatchView[w]));
    ini.WriteBinary("Watch", "WatchPre", EncodeWatchPre(p.WatchPreTypeView));
}

// WatchDefaults ignores the old section. WatchReadThenDefaults reads it, so damaged data still
// fails, but discards the result. WatchConvert keeps what was read and falls back to defaults only
// when the section is missing.
enum TWatchStep { WatchDefaults, WatchReadThenDefaults, WatchConvert };

// Step H (versions before 0x4000C) and the watch step of 0x4000C to 0x4000E.
void StepWatches(TProject& p, TMemIniFile& ini, TWatchStep step, bool columnPositions) {
    // The test on the left comes first, so the old data is not touched for WatchDefaults.
    const bool read = step != WatchDefaults && ReadOldWatches(p, ini, columnPositions);
    if (!read || step == WatchReadThenDefaults)
        ResetWatchViews(p);
    WriteWatches(p, ini);
}

// Step I: each file-list entry gets its parent (none) and tree state, under "File<index>".
void StepFileLists(TMemIniFile& ini) {
    for (int l = 0; l < 5; ++l) {
        const char* section = kListSections[l];
        // A list without a section stays without one.
        if (!ini.SectionExists(section))
            continue;
        const bool hex = l == 1;
        bool expand = true;
        // Entries are collected first because the section is erased before the new ones are
        // written.
        std::vector<TFileInPrj> entries;
        for (const QString& key : ini.ReadSection(section)) {
            if (key == QLatin1String("Expand")) {
                expand = ini.ReadBool(section, key, true);
                continue;
            }
            TOldValue r(ini.ReadBinary(section, key).value_or(QByteArray()));
            TFileInPrj e;
            e.Name = r.String();
            e.RelPath = r.String();
            e.FileType = TFileType(r.Byte());
            // Only HEX entries have this byte; reading it for another list would take the Using
            // flag for a processor type.
            if (hex)
                e.ProcType = TPICType(r.Byte());
            e.Using = r.Bool();
            e.Parent = -1;
            e.Expand = false;
            entries.push_back(std::move(e));
        }
        ini.EraseSection(section);
        ini.WriteBool(section, "Expand", expand);
        // Entries are numbered from 0 in the order they were read, whatever their old keys were
        // called.
        for (size_t i = 0; i < entries.size(); ++i)
            ini.WriteBinary(section, QStringLiteral("File%1").arg(i), EncodeFileEntry(entries[i], hex));
    }
}

// Step J: the desktop names of the settings replace the old file's list.
void StepLayoutList(TProject& p, TMemIniFile& ini) {
    ini.EraseSection("UserLayout");
    const QByteArray items = TDesktopLayouts::SettingsLayoutItems();
    // Without names in the settings, the project's list and its key stay as they are; the old
    // UserLayout section is gone either way.
    if (items.isEmpty())
        return;
    p.LayoutItems = DecodeTextList(items);
    ini.DeleteKey("LayoutItems", "Items");
    ini.WriteBinary("LayoutItems", "Items", items);
}

bool Convert(TProject& p, const QString& fileName, const char* tag,
             const std::function<void(TMemIniFile&)>& work) {
    // The lambda captures by reference, which holds because the frame runs it before this call
    // returns.
    return RunLegacyConversion(fileName, QString::fromLatin1(tag), TLegacyKind::Project,
                               [&](TMemIniFile& ini) {
                                   StepVersion(p, ini);
                                   work(ini);
                               });
}

// The converters of 0x40007 to 0x4000B differ in a few points only.
struct TOld40x {
    bool LayoutList;
    bool ExpandAfterDefaults; // step C after step E
    bool ViewKROData;
    Tview SPIMacroView;
    TWatchStep Watches;
};

bool Convert40x(TProject& p, const QString& fileName, const char* tag, const TOld40x& v) {
    return Convert(p, fileName, tag, [&](TMemIniFile& ini) {
        StepModuleRuleA(ini);
        // The flag moves only the moment of this write; the steps in between do not use the
        // Project section.
        if (!v.ExpandAfterDefaults)
            ini.WriteBool("Project", "Expand", true);
        if (v.LayoutList)
            StepLayoutList(p, ini);
        StepNetworkView(p, ini);
        StepProgrammerDefaults(ini);
        if (v.ExpandAfterDefaults)
            ini.WriteBool("Project", "Expand", true);
        StepTerminalDefaults(p, ini, v.ViewKROData);
        StepMacros403(p, ini, v.SPIMacroView);
        // These versions store watch columns without a position byte, hence false.
        StepWatches(p, ini, v.Watches, false);
        StepFileLists(ini);
    });
}

} // namespace

bool ConvertPrj403(TProject& p, const QString& FileName) {
    return Convert40x(p, FileName, "403", {true, false, true, vHEX, WatchDefaults});
}

// Differs from ConvertPrj403 only in the watch step: the old watches are read, then replaced by
// defaults.
bool ConvertPrj407(TProject& p, const QString& FileName) {
    return Convert40x(p, FileName, "407", {true, false, true, vHEX, WatchReadThenDefaults});
}

// From here on the old watches are kept, and the layout list is no longer taken from the settings.
bool ConvertPrj409(TProject& p, const QString& FileName) {
    return Convert40x(p, FileName, "409", {false, true, true, vChr, WatchConvert});
}

bool ConvertPrj410(TProject& p, const QString& FileName) {
    return Convert40x(p, FileName, "410", {false, true, false, vHEX, WatchConvert});
}

// The first converter that carries the old terminal view over instead of resetting it. Its watch
// columns have position bytes, hence true.
bool ConvertPrj412(TProject& p, const QString& FileName) {
    return Convert(p, FileName, "412", [&](TMemIniFile& ini) {
        StepModuleRuleA(ini);
        StepNetworkView(p, ini);
        StepProgrammerDefaults(ini);
        StepTerminalView(p, ini, L10);
        StepMacros412(p, ini);
        StepWatches(p, ini, WatchConvert, true);
        StepFileLists(ini);
    });
}

// Leaves the macros and the programmer settings as the file has them.
bool ConvertPrj413(TProject& p, const QString& FileName) {
    return Convert(p, FileName, "413", [&](TMemIniFile& ini) {
        StepModuleRuleA(ini);
        StepTerminalView(p, ini, L10);
        StepNetworkView(p, ini);
        StepWatches(p, ini, WatchConvert, true);
        StepFileLists(ini);
    });
}

bool ConvertPrj414(TProject& p, const QString& FileName) {
    return Convert(p, FileName, "414", [&](TMemIniFile& ini) {
        StepModuleRuleA(ini);
        StepTerminalView(p, ini, L10);
        StepWatches(p, ini, WatchConvert, true);
        StepFileLists(ini);
    });
}

// No longer rewrites the watches, and reads the terminal value with the extra byte of L10H.
bool ConvertPrj417(TProject& p, const QString& FileName) {
    return Convert(p, FileName, "417", [&](TMemIniFile& ini) {
        StepModuleRuleA(ini);
        StepTerminalView(p, ini, L10H);
        StepFileLists(ini);
    });
}

// Uses rule B where the older versions use rule A, so the module type also reaches the project.
bool ConvertPrj424(TProject& p, const QString& FileName) {
    return Convert(p, FileName, "424", [&](TMemIniFile& ini) {
        StepTerminalView(p, ini, L11);
        StepModuleRuleB(p, ini);
        StepFileLists(ini);
    });
}

namespace {
// Shared by three versions that differ only in the backup tag; file lists are left alone.
bool ConvertL11(TProject& p, const QString& fileName, const char* tag) {
    return Convert(p, fileName, tag, [&](TMemIniFile& ini) {
        StepTerminalView(p, ini, L11);
        StepModuleRuleB(p, ini);
    });
}
} // namespace

bool ConvertPrj431(TProject& p, const QString& FileName) {
    return ConvertL11(p, FileName, "431");
}

bool ConvertPrj433(TProject& p, const QString& FileName) {
    return ConvertL11(p, FileName, "433");
}

bool ConvertPrj434(TProject& p, const QString& FileName) {
    return ConvertL11(p, FileName, "434");
}

// Only the numbers of the system and the module type change; the binary values are left untouched.
bool ConvertPrj440(TProject& p, const QString& FileName) {
    return Convert(p, FileName, "440", [&](TMemIniFile& ini) {
        StepOS(p, ini);
        StepModuleRuleB(p, ini);
    });
}

bool ConvertPrj441(TProject& p, const QString& FileName) {
    return Convert(p, FileName, "441", [&](TMemIniFile& ini) { StepModuleRuleB(p, ini); });
}

TPrjConverter PrjConverterFor(int version) {
    // Version and tag are not the same number: 0x4000C, for instance, is handled by the converter
    // with tag "412". Versions 0x40007 and 0x40008 share one converter, and numbers outside
    // 0x40007 to 0x40015 give nullptr.
    switch (version) {
    case 0x40007:
    case 0x40008:
        return ConvertPrj403;
    case 0x40009:
        return ConvertPrj407;
    case 0x4000A:
        return ConvertPrj409;
    case 0x4000B:
        return ConvertPrj410;
    case 0x4000C:
        return ConvertPrj412;
    case 0x4000D:
        return ConvertPrj413;
    case 0x4000E:
        return ConvertPrj414;
    case 0x4000F:
        return ConvertPrj417;
    case 0x40010:
        return ConvertPrj424;
    case 0x40011:
        return ConvertPrj431;
    case 0x40012:
        return ConvertPrj433;
    case 0x40013:
        return ConvertPrj434;
    case 0x40014:
        return ConvertPrj440;
    case 0x40015:
        return ConvertPrj441;
    default:
        return nullptr;
    }
}
