/*
 * Turns one terminal-log record into a tree of rows with cells, column spans, colours and hints.
 * Show picks the record, clears the old tree and hands over to a TInspectorBuilder, which writes
 * directly into the inspector's rows and column widths. Terminal and SPI records get a header
 * block and a data block. For KRO records BuildKRO first works out the layout numbers FH, FP and
 * FS, because the field, PDATA and data rows take their byte positions from them. Show then puts
 * the old selection back by its index path, and Dump writes the finished tree as text.
 */
#include "logs/packetinspector.h"

#include "common/htmltext.h"
#include "common/kro.h"
#include "logs/inspectorbuilder.h"
#include "logs/logfile.h"
#include "logs/logterminal.h"
#include "logs/logterminaltable.h"
#include "logs/packetfields.h"
#include "state/project.h"
#include "state/setupide.h"

#include <algorithm>

namespace {

const QString kRootFont = QStringLiteral("<FONT color=\"#293955\">");
const QString kRedFont = QStringLiteral("<FONT color=\"#CA0211\">");
// TurnRed searches for exactly this text, case included, so a tag spelled differently keeps its
// colour.
const QString kResponseFont = QStringLiteral("<FONT color=\"#018B1A\">");

// Backgrounds are 0xRRGGBB like the other row colours; Build chooses between the two by the
// record's direction.
constexpr int32_t kReceivedBackground = 0xB8EBD8;
constexpr int32_t kSentBackground = 0xB9D1EA;

// Without a current project the defaults of TInspector apply, so callers need no null check of
// their own.
TInspector InspectorSettings() {
    return CurrentProject ? CurrentProject->Terminal.Inspector : TInspector{};
}

// The digits are a minimum width: 0xA with 2 digits gives "0A", while a larger number is written
// in full, not cut.
QString Hex(unsigned value, int digits) {
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

// Takes the number of hexadecimal digits, not of decimal ones: 4 stands for a two-byte value and
// gives five places (up to 65535), anything else gives three (up to 255).
QString Dec(unsigned value, int digits) {
    return QString::asprintf(digits == 4 ? "%.5u" : "%.3u", value);
}

// The record's Length is not trusted as an array bound: a negative one counts as 0 and one above
// TerminalDataSize is cut to it, so loops over Data stay inside the array.
int ValidLength(const TData& record) {
    return std::clamp<int>(record.Length, 0, TerminalDataSize);
}

// Where a protocol field row takes its value and which rows a record has.
enum TFieldWhen : uint8_t { fwAlways, fwTestSys, fwHwpid, fwResponse, fwResponseTestSys, fwConfirm };
// The base says what Offset is added to: nothing, FP (where PNUM stands) or FH (2 with the
// hardware profile field in the packet, 0 without).
enum TFieldBase : uint8_t { fbAbsolute, fbPNum, fbHwpid };
enum TFieldName : uint8_t { fnNone, fnNAdr, fnPNum, fnPCmd, fnHwpid, fnError, fnConfirm };

// One row of the protocol block: When decides whether the record has it, Base and Offset give its
// byte position, Size its bytes (1 or 2), and Name the text put into column 7.
struct TFieldDef {
    const char* Caption;
    TFieldWhen When;
    TFieldBase Base;
    int Offset;
    int Size;
    TFieldName Name;
};

// The rows appear in this order. ErrN stands twice because a response's code is judged by
// AddErrorRow, while a confirmation shows the plain byte with a fixed text.
const TFieldDef kFields[] = {
    {"NADR:", fwTestSys, fbAbsolute, 0, 2, fnNAdr},
    {"PNUM:", fwAlways, fbPNum, 0, 1, fnPNum},
    {"PCMD:", fwAlways, fbPNum, 1, 1, fnPCmd},
    {"HWPID:", fwHwpid, fbAbsolute, 4, 2, fnHwpid},
    {"ErrN:", fwResponse, fbHwpid, 4, 1, fnError},
    {"KRO value:", fwResponseTestSys, fbHwpid, 5, 1, fnNone},
    {"ErrN:", fwConfirm, fbHwpid, 4, 1, fnConfirm},
    {"KRO value:", fwConfirm, fbHwpid, 5, 1, fnNone},
    {"Hops:", fwConfirm, fbHwpid, 6, 1, fnNone},
    {"Timeslot:", fwConfirm, fbHwpid, 7, 1, fnNone},
    {"Hops Res.:", fwConfirm, fbHwpid, 8, 1, fnNone},
};

// Labels of the data rows of KRO records: the header bytes by layout, some only for some kinds.
enum TLabelKinds : uint8_t { lkAll, lkAnswer, lkConfirm };

// Position is the byte's index in the whole packet, not in its data part.
struct TDataLabel {
    int Position;
    const char* Text;
    TLabelKinds Kinds;
};

// Layout with the two HWPID bytes. The tables are separate because everything behind PCMD moves by
// two positions: ErrN is at 6 here and at 4 in kLabelsNoHwpid.
const TDataLabel kLabelsHwpid[] = {
    {0, "( NADR Lo)", lkAll},
    {1, "( NADR Hi)", lkAll},
    {2, "( PNUM )", lkAll},
    {3, "( PCMD )", lkAll},
    {4, "( HWPID Lo)", lkAll},
    {5, "( HWPID Hi)", lkAll},
    {6, "( ErrN )", lkAnswer},
    {7, "( KRO value )", lkAnswer},
    {8, "( Hops )", lkConfirm},
    {9, "( Timeslot )", lkConfirm},
    {10, "( Hops Response )", lkConfirm},
};
// Service mode packets have no address, so PNUM comes first and the data follows from position 2.
const TDataLabel kLabelsServiceMode[] = {{0, "( PNUM )", lkAll}, {1, "( PCMD )", lkAll}};
const TDataLabel kLabelsNoHwpid[] = {
    {0, "( NADR Lo)", lkAll},   {1, "( NADR Hi)", lkAll},       {2, "( PNUM )", lkAll},
    {3, "( PCMD )", lkAll},     {4, "( ErrN )", lkAnswer},      {5, "( KRO value )", lkAnswer},
    {6, "( Hops )", lkConfirm}, {7, "( Timeslot )", lkConfirm}, {8, "( Hops Response )", lkConfirm},
};

// A confirmation counts as an answer too, since its bytes also hold ErrN and KRO value; the hop
// and timeslot bytes belong to confirmations alone.
bool LabelApplies(TLabelKinds kinds, TKROTypePacket kind) {
    switch (kinds) {
    case lkAll:
        return true;
    case lkAnswer:
        return kind == kroConfirm || kind == kroResponse || kind == kroAsync;
    case lkConfirm:
        return kind == kroConfirm;
    }
    return false;
}

// The error code a service-mode response carries in the record's error.
int ServiceModeErrorCode(TTerminalError error, uint8_t userCode) {
    switch (error) {
    case ERRNO:
        return 0;
    case ERRKRO_FAIL:
        return 1;
    case ERRKRO_PCMD:
        return 2;
    case ERRKRO_PNUM:
        return 3;
    case ERRKRO_ADDR:
        return 4;
    case ERRKRO_USER:
        return userCode;
    case ERRKRO_PDATA_LEN:
        return 5;
    case ERRKRO_PDATA:
        return 6;
    case ERRKRO_HWPROFILE:
        return 7;
    case ERRKRO_NADR:
        return 8;
    case ERRKRO_IFACE_CUSTOM_HANDLER:
        return 9;
    case ERRKRO_MISSING_CUSTOM_KRO_HANDLER:
        return 10;
    default:
        return 255;
    }
}

// Each cell is preceded by a tab, even an empty one, so the columns keep their places and the hint
// can be put directly behind the caption, as TInspectorRow::Text does.
QString Hint(std::initializer_list<const QString*> cells) {
    QString hint;
    for (const QString* c : cells)
        hint += QLatin1Char('\t') + *c;
    return hint;
}

// Texts that turn red in the rows of a nested error report.
void TurnRed(QString& text) {
    text.replace(kResponseFont, kRedFont);
}

// Rough width for use without a real font: 7 pixels a character in bold, 6 otherwise, so ten bold
// characters count as 70.
int DefaultMeasure(const QString& text, bool bold) {
    return int(text.size()) * (bold ? 7 : 6);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The inspector

TPacketInspector::TPacketInspector(const TLogTerminalTable& table) : FTable(table), FMeasure(DefaultMeasure) {
    // Columns 7 and 8 start at the pane's design widths.
    FColumnWidths[7] = 60;
    FColumnWidths[8] = 60;
    FColumnWidths[9] = 20;
}

TPacketInspector::~TPacketInspector() = default;

// An empty function brings back the default, so FMeasure can be called without a check. Widths
// already worked out stay until the next Show.
void TPacketInspector::SetMeasure(TMeasure measure) {
    FMeasure = measure ? std::move(measure) : TMeasure(DefaultMeasure);
}

// Rebuilds everything for the record. The name span and column 9 start again at their initial
// widths, while column 8 is not reset and so keeps the widest label of the records shown before.
void TPacketInspector::Show(int32_t index) {
    FFilling = true;
    FColumnWidths[9] = 20;
    FNameSpan = 128;
    const TInspector settings = InspectorSettings();
    // Bit 0 is "Any", bit 1 "Tx " and bit 2 "Rx ", in the order of the check boxes.
    for (int bit = 0; bit < 3; ++bit)
        FLastChecks[bit] = settings.LastData & (1 << bit);

    // A record the log does not hold (yet) is shown as none.
    if (index >= FTable.Count())
        index = -1;
    // Exactly 2 steps back over received records to the last sent one, exactly 4 the other way
    // round. With records 6 and 7 received and 5 sent, asking for 7 under setting 2 shows 5. If no
    // record fits, the index ends at -1 and the inspector is emptied.
    if (settings.LastData == 2)
        while (index >= 0 && FTable.Record(index).RX_TX)
            --index;
    else if (settings.LastData == 4)
        while (index >= 0 && !FTable.Record(index).RX_TX)
            --index;

    // Must run before FSelection is cleared. The path is stored from its end: {1, 3} becomes {3,
    // 1, -1}. With nothing selected the older memory stays, so a place that one record lacked can
    // come back with a later one.
    if (!FSelection.empty()) {
        const auto n = FSelection.size();
        FRemembered = {FSelection[n - 1], n > 1 ? FSelection[n - 2] : -1, n > 2 ? FSelection[n - 3] : -1};
    }
    FRows.clear();
    FSelection.clear();
    FShown = index;
    // With no record to show, the remembered place is dropped as well, so the next record starts
    // without a selection. FFilling must be reset here too, because this path leaves early.
    if (index < 0) {
        FRemembered = {-1, -1, -1};
        FStateImage = -1;
        FFilling = false;
        return;
    }
    FStateImage = RecordImageIndex(index, FTable);
    TInspectorBuilder(*this, index).Build();

    // Reselect the remembered row, each level only where the new tree has it.
    const std::vector<TInspectorRow>* level = &FRows;
    // Goes from grandparent to row, skipping unused levels: {3, 1, -1} selects root 1, then its
    // child 3. If root 1 has only two children, the loop stops and root 1 alone stays selected.
    for (int i = 2; i >= 0; --i) {
        const int at = FRemembered[i];
        if (at < 0)
            continue;
        if (at >= int(level->size()))
            break;
        FSelection.push_back(at);
        level = &(*level)[at].Children;
    }
    FFilling = false;
}

namespace {

// Writes the row and then its children, each level indented by two more spaces. Flags are written
// only where they differ from the usual state, which keeps plain rows short.
void DumpRow(QString& out, const TInspectorRow& row, int depth) {
    out += QString(depth * 2, QLatin1Char(' '));
    if (row.Tag)
        out += QStringLiteral("{%1} ").arg(row.Tag);
    if (!row.Children.empty())
        out += row.Expanded ? QStringLiteral("[-] ") : QStringLiteral("[+] ");
    bool first = true;
    for (int c = 0; c < TInspectorRow::CellCount; ++c) {
        // A cell is left out only if it has no text, no span and no colour; an empty cell with a
        // span still shows up, because it takes part in the layout.
        if (row.Cells[c].isEmpty() && !row.Spans[c] && row.CellColors[c] == TInspectorRow::NoColor)
            continue;
        if (!first)
            out += QStringLiteral(" | ");
        first = false;
        // Column and span come before the text: "7/3" is a cell at column 7 covering three
        // columns.
        out += QStringLiteral("%1/%2").arg(c).arg(row.Spans[c]);
        if (row.CellColors[c] != TInspectorRow::NoColor)
            out += QStringLiteral("@%1").arg(Hex(unsigned(row.CellColors[c]), 6));
        out += QLatin1Char(' ') + row.Cells[c];
    }
    if (row.Height)
        out += QStringLiteral(" h=%1").arg(row.Height);
    if (!row.Enabled)
        out += QStringLiteral(" disabled");
    if (!row.Lines)
        out += QStringLiteral(" nolines");
    if (row.Monospace)
        out += QStringLiteral(" mono");
    if (row.Bold)
        out += QStringLiteral(" bold");
    if (row.Color != TInspectorRow::NoColor)
        out += QStringLiteral(" bg=%1").arg(Hex(unsigned(row.Color), 6));
    if (const TNodeData* n = row.Node.get()) {
        out += QStringLiteral(" node(map=%1 frc=%2 row=%3 cmd=%4 sel=%5 data=%6 pre=%7 bit1=%8 pnum=%9")
                   .arg(n->Map)
                   .arg(n->FRC)
                   .arg(n->RowIndex)
                   .arg(n->FRCCmd)
                   .arg(int(n->FRCSelect))
                   .arg(n->DataIndex)
                   .arg(n->DataIndexPre)
                   .arg(int(n->BitOne))
                   .arg(n->PNum);
        // The name is filled in last, since a percent sign with a digit in it would be taken for a
        // placeholder by a following arg call.
        out += QStringLiteral(" index=%1 name=%2)").arg(n->PerIndex).arg(n->IndexName);
    }
    out += QLatin1Char('\n');
    for (const TInspectorRow& child : row.Children)
        DumpRow(out, child, depth + 1);
}

} // namespace

// The first line holds the state kept outside the rows: record, picture and the widths that the
// build may have changed.
QString TPacketInspector::Dump() const {
    QString out = QStringLiteral("record=%1 image=%2 col8=%3 col9=%4 namespan=%5\n")
                      .arg(FShown)
                      .arg(FStateImage)
                      .arg(FColumnWidths[8])
                      .arg(FColumnWidths[9])
                      .arg(FNameSpan);
    for (const TInspectorRow& row : FRows)
        DumpRow(out, row, 0);
    return out;
}

// Created at the first call and kept until the program ends. It holds a reference to the terminal
// log's table, so that table has to stay alive as long.
TPacketInspector& PacketInspector() {
    static TPacketInspector inspector(LogTerminal());
    return inspector;
}

void ShowPacketInspector(int32_t index) {
    PacketInspector().Show(index);
}

// ---------------------------------------------------------------------------------------------
// The rebuild

TInspectorBuilder::TInspectorBuilder(TPacketInspector& inspector, int32_t index)
    : FInspector(inspector), FIndex(index), FRecord(inspector.FTable.Record(index)), FRows(inspector.FRows) {
    FNodeList.fill(0xFF);
}

// A position outside the valid data reads as 0, so fields of short packets can be asked for
// freely. A caller that must tell a missing byte from a real 0 has to compare the length itself.
uint8_t TInspectorBuilder::ByteOf(const TData& record, int position) {
    return position >= 0 && position < ValidLength(record) ? record.Data[position] : 0;
}

// Steps k records back from the inspected one. Before the start of the log it gives one shared
// default record, so callers need no range check there.
const TData& TInspectorBuilder::Back(int k) const {
    static const TData none;
    const int32_t at = FIndex - k;
    return at >= 0 ? FInspector.FTable.Record(at) : none;
}

// Null for a number that is not defined. The pointer leads into the SetupIDE table itself, so it
// should not be kept across a change of that table.
const TPValIndex* TInspectorBuilder::Peripheral(uint8_t pnum) const {
    const auto& table = SetupIDE.KRO.DefinedPeripheral.PNum;
    const auto it = table.constFind(pnum);
    return it == table.constEnd() ? nullptr : &*it;
}

// Commands are stored by peripheral type, not by number: the low byte of PerType picks the table,
// and peripherals of one type share it. Null if the peripheral, its table or the command is
// missing.
const TPVal* TInspectorBuilder::Command(uint8_t pnum, uint8_t command) const {
    const TPValIndex* p = Peripheral(pnum);
    if (!p)
        return nullptr;
    const auto& commands = SetupIDE.KRO.DefinedPeripheral.PCmd[p->PerType & 0xFF];
    if (!commands)
        return nullptr;
    const auto it = commands->constFind(command);
    return it == commands->constEnd() ? nullptr : &*it;
}

// Name of the data byte at packet position v. An answer is looked up with bit 7 of its command
// cleared and uses the response names. With FH 2, position 9 of a response gives 9 - 2 - 6 = 1,
// the second name. Positions before the data or beyond the list give an empty text.
QString TInspectorBuilder::DataName(int v) const {
    const bool answer = ResponseOrAsync();
    const TPVal* cmd = Command(PNum(), answer ? PCmd() & 0x7F : PCmd());
    if (!cmd)
        return QString();
    const auto& names = answer ? cmd->Response : cmd->Request;
    const int at = TestOrSys() ? v - FH - (answer ? 6 : 4) : v - FH;
    return names && at >= 0 && at < names->size() ? names->at(at) : QString();
}

// Needs FVersion, which BuildKRO sets. A packet too short to have byte 10 reads 0 there and so
// does not match.
bool TInspectorBuilder::NestedErrorReport() const {
    return ResponseOrAsync() && TestOrSys() && FVersion >= 0x200 && Byte(3) == 0x8E && Byte(10) == 0xFE;
}

// Codes 1 to 10 have fixed texts and 0x80 to 0xFE are user codes; 0, 11 to 0x7F and 0xFF are
// unknown. So 0x85 is a user code and 0x0B an unknown one. Code 4 is worded differently in the
// data block, which passes dataRow as true.
QString TInspectorBuilder::NestedErrorLabel(uint8_t code, bool dataRow) {
    static const char* const texts[] = {nullptr,
                                        "General fail",
                                        "Incorrect PCMD",
                                        "Incorrect PNUM",
                                        "Incorrect Address",
                                        "Incorrect Data length",
                                        "Incorrect Data",
                                        "Incorrect HWPID used",
                                        "Incorrect NADR",
                                        "SPI data consumed by Custom KRO Handler",
                                        "Custom KRO Handler is missing"};
    QString text;
    if (code == 4 && dataRow)
        text = QStringLiteral("Incorrect memory Address");
    else if (code >= 1 && code <= 10)
        text = QString::fromLatin1(texts[code]);
    else if (code >= 0x80 && code <= 0xFE)
        text = QStringLiteral("User error code");
    else
        text = QStringLiteral("Unknown error code");
    return QStringLiteral("<html>") + kRedFont + QStringLiteral("( ") + text + QStringLiteral(" )</FONT>");
}

// Positions are those of the whole packet: 14 holds the nested code, 15 the number labelled
// subPNum, and 10 the byte that marks the report. Cells of all other positions stay as they are.
void TInspectorBuilder::NestedErrorCells(int v, QString& hex, QString& other, QString& label,
                                         bool dataRow) const {
    if (v == 14) {
        label = NestedErrorLabel(Byte(v), dataRow);
        TurnRed(hex);
        TurnRed(other);
    } else if (v == 15) {
        label = QStringLiteral("<html>( subPNum )");
    } else if (v == 10) {
        TurnRed(hex);
        TurnRed(other);
        // The tag has to go behind the leading "<html>", hence the cut after its 6 characters; a
        // label without markup is left alone.
        if (label.startsWith(QLatin1String("<html>")))
            label = QStringLiteral("<html>") + kRedFont + label.mid(6);
    }
}

// Sets colours before any block, since the rows copy them while being made. A mode without a case
// adds no rows, so the tree stays empty although the record counts as shown.
void TInspectorBuilder::Build() {
    FColorTag = RecordColorTag(FRecord);
    FHexTag = FColorTag;
    FBackground = FRecord.RX_TX ? kReceivedBackground : kSentBackground;
    FRowBackground = FBackground;
    switch (FRecord.TerminalMode) {
    case mTerminal:
    case mSPItest:
        BuildTerminal();
        break;
    case mKROTest:
    case mKROKSM:
    case mKROSYS:
        BuildKRO();
        break;
    default:
        break;
    }
}

// The single cell spans all ten columns. The tag tells the blocks apart: 1 for the header, 2 for
// the protocol and 4 for the data.
TInspectorRow TInspectorBuilder::HtmlRootRow(const QString& text, int tag, bool expanded) {
    TInspectorRow row;
    row.Cells[0] = text;
    row.Spans[0] = TInspectorRow::CellCount;
    row.Tag = tag;
    row.Expanded = expanded;
    return row;
}

// With a parent the spacer goes under it and roots is not touched; with null it becomes a root
// row.
void TInspectorBuilder::AddInspectorSpacer(TInspectorRow* parent, std::vector<TInspectorRow>& roots) {
    TInspectorRow row;
    row.Html = false;
    row.Lines = false;
    row.Enabled = false;
    row.Height = 5;
    (parent ? parent->Children : roots).push_back(std::move(row));
}

// The text is plain and in a fixed-width font, so that characters of successive grid rows stand
// under each other. The row also gets its node data, made from rowIndex.
void TInspectorBuilder::AddInspectorRow(TInspectorRow& root, const QString& text, int height,
                                        uint8_t rowIndex, bool enabled) {
    TInspectorRow row;
    row.Cells[0] = text;
    row.Spans[0] = TInspectorRow::CellCount;
    row.Html = false;
    row.Height = height;
    row.Enabled = enabled;
    row.Lines = false;
    row.Monospace = true;
    row.Color = FRowBackground;
    row.Node = GridNodeData(rowIndex);
    root.Children.push_back(std::move(row));
}

// Measures the text without its tags and adds 5 pixels of margin. A width of 150 raises the span
// from 128 to 155, and with columns 7 and 8 at 60 each column 9 becomes 155 - 120 = 35.
void TInspectorBuilder::FitNameColumn(const QString& text) {
    const int width = FInspector.FMeasure(HTMLToText(text), false);
    if (FInspector.FNameSpan < width + 5) {
        FInspector.FNameSpan = width + 5;
        // Wide columns 7 and 8 never leave column 9 narrower than it starts.
        FInspector.FColumnWidths[9] =
            std::max(20, FInspector.FNameSpan - FInspector.FColumnWidths[7] - FInspector.FColumnWidths[8]);
    }
}

// Measures in bold, the wider style, whatever the text uses. Columns only grow here; column 9,
// once too narrow, jumps to at least the whole name span.
void TInspectorBuilder::WidenColumn(int column, const QString& text) {
    const int width = FInspector.FMeasure(HTMLToText(text), true);
    int& current = FInspector.FColumnWidths[column];
    if (width > current)
        current = column == 9 ? std::max(width, FInspector.FNameSpan) : width;
}

void TInspectorBuilder::AddHeaderRow(TInspectorRow& root, const QString& caption, const QString& value) {
    TInspectorRow row;
    row.Cells[0] = caption;
    row.Spans[0] = 2;
    row.Cells[2] = value;
    row.Spans[2] = 5;
    row.Hint = Hint({&row.Cells[2]});
    root.Children.push_back(std::move(row));
}

// The mode text comes from the caller; the closing font tag in direction ends the one that
// FColorTag opens. With kro set, FVersionID must already hold this record's value.
void TInspectorBuilder::AddHeaderBlock(const QString& mode, bool kro) {
    const QString direction =
        FRecord.RX_TX ? QStringLiteral("<B>Rx</B></FONT>") : QStringLiteral("<B>Tx</B></FONT>");
    TInspectorRow root = HtmlRootRow(mode + FColorTag + direction, 1, InspectorSettings().ViewMode);
    AddHeaderRow(root, QStringLiteral("<html>Date:"),
                 QStringLiteral("<html>") + RecordDateText(FRecord.DateTime) + QStringLiteral("</FONT>"));
    AddHeaderRow(root, QStringLiteral("<html>Time:"),
                 QStringLiteral("<html>") + RecordTimeText(FRecord.DateTime) + QStringLiteral("</FONT>"));
    // Shows the logged length unchanged, which may differ from the number of data rows, because
    // those go by ValidLength.
    AddHeaderRow(root, QStringLiteral("<html>Length:"),
                 QStringLiteral("<html>") + QString::number(FRecord.Length));
    if (kro) {
        const auto& versions = SetupIDE.KRO.Version;
        // An ID beyond the known versions gives an empty version text.
        const QString version = FVersionID < versions.size() ? versions[FVersionID].VerS : QString();
        AddHeaderRow(root, QStringLiteral("<html>Version:"), QStringLiteral("<html>") + version);
    }
    AddInspectorSpacer(&root, FRows);
    FRows.push_back(std::move(root));
}

void TInspectorBuilder::BuildTerminal() {
    const QString line = QString::number(FRecord.Line);
    if (FRecord.TerminalMode == mTerminal)
        AddHeaderBlock(QStringLiteral("<html>") + kRootFont +
                           QStringLiteral("<B>Mode:</B> Terminal, <B>Line:</B> ") + line +
                           QStringLiteral(", </FONT>"),
                       false);
    else
        AddHeaderBlock(QStringLiteral("<html>") + kRootFont +
                           QStringLiteral("<B>Mode:</B> SPI, <B>Line:</B> ") + line + QStringLiteral(", "),
                       false);
    AddDataBlock();
}

// The layout numbers come first, as the header block and all following rows depend on them.
void TInspectorBuilder::BuildKRO() {
    const TTerminal terminal = CurrentProject ? CurrentProject->Terminal : TTerminal{};
    FVersionID = terminal.KROVersionID;
    FVersion = terminal.KROVersion & 0xFF7F;
    // FH is the size of the hardware profile field, 2 or 0 bytes; FP is the position of PNUM,
    // behind the two address bytes except in service mode.
    FH = FVersionID > 0 ? 2 : 0;
    FP = FRecord.TerminalMode == mKROKSM ? 0 : 2;
    FStandard = TestOrSys() && FVersionID > 1 && SetupIDE.KRO.DefinedPeripheralORVAAType.contains(PNum());
    // First data byte. With FH 2 it is 6 for a request and 8 for an answer, which has ErrN and KRO
    // value in front; with FH 0 it is 4 and 6. In service mode it is FH itself.
    FS = TestOrSys() ? FH + 4 : FH;
    if (TestOrSys() && ResponseOrAsync())
        FS = FH + 6;

    const QString mode = FRecord.TerminalMode == mKROTest  ? QStringLiteral("KRO")
                         : FRecord.TerminalMode == mKROKSM ? QStringLiteral("KRO Service Mode")
                                                           : QStringLiteral("ORVNET Network Manager");
    AddHeaderBlock(QStringLiteral("<html>") + kRootFont + QStringLiteral("<B>Mode:</B> ") + mode +
                       QStringLiteral(", <B>Line:</B> ") + QString::number(FRecord.Line) +
                       QStringLiteral(", </FONT>"),
                   true);

    static const char* const kinds[] = {
        "", "( Confirmation )", "( Request )", "( Notification )", "( Response )", "( Asynchronous )"};
    // The packet kind is the index into kinds, so the table has to follow the order of the
    // enumeration. Values past kroAsync are caught here and leave the kind blank.
    const QString kind = FRecord.KROPacket == kroNo || FRecord.KROPacket > kroAsync
                             ? QString()
                             : FColorTag + QString::fromLatin1(kinds[FRecord.KROPacket]);
    TInspectorRow protocol =
        HtmlRootRow(QStringLiteral("<html>") + kRootFont + QStringLiteral("<B>Protocol:</B> KRO </FONT>") +
                        kind + QStringLiteral("</FONT>"),
                    2, InspectorSettings().ViewKRO);
    AddFieldRows(protocol);

    DecideMapKind();
    PrepareNodeList();
    PrepareItemList();
    // Confirmations and notifications get no PDATA rows. The rows have to be added before the
    // push_back below, which moves protocol away.
    if (FRecord.KROPacket != kroConfirm && FRecord.KROPacket != kroNotifi)
        AddPDataRows(protocol);
    FRows.push_back(std::move(protocol));

    if (FMap != mvNo)
        AddBitmapBlock();
    AddInspectorSpacer(nullptr, FRows);
    AddDataBlock();
}

void TInspectorBuilder::AddFieldRows(TInspectorRow& protocol) {
    const TKROTypePacket kind = FRecord.KROPacket;
    const bool answer = ResponseOrAsync();
    const int length = ValidLength(FRecord);
    for (const TFieldDef& f : kFields) {
        bool present = false;
        switch (f.When) {
        case fwAlways:
            present = true;
            break;
        case fwTestSys:
            present = TestOrSys();
            break;
        case fwHwpid:
            present = FH == 2 && TestOrSys();
            break;
        case fwResponse:
            present = answer;
            break;
        case fwResponseTestSys:
            present = answer && TestOrSys();
            break;
        case fwConfirm:
            present = kind == kroConfirm;
            break;
        }
        if (!present)
            continue;
        // PCMD, for example, is at 2 + 1 = 3 in a packet with an address and at 0 + 1 = 1 in
        // service mode.
        const int position = f.Base == fbPNum ? FP + f.Offset : f.Base == fbHwpid ? FH + f.Offset : f.Offset;

        TInspectorRow row;
        row.Cells[0] = QString::fromLatin1(f.Caption);
        row.Spans[0] = 2;
        row.Spans[2] = 3;
        row.Spans[5] = 2;
        row.Spans[7] = 3;
        if (f.Name == fnError) {
            AddErrorRow(row);
        } else {
            // A field the packet is too short for keeps its caption only.
            const bool inPacket = f.When == fwResponseTestSys ? length >= FS : position + f.Size <= length;
            if (inPacket) {
                const unsigned value = f.Size == 2 ? Word(position) : Byte(position);
                row.Cells[2] = QStringLiteral("<html>") + FColorTag + QStringLiteral("<B>0x") +
                               Hex(value, f.Size * 2) + QStringLiteral("</B></FONT>");
                row.Cells[5] = QStringLiteral("<html>") + FColorTag + QStringLiteral("<B>") +
                               Dec(value, f.Size * 2) + QStringLiteral("</B></FONT>");
            }
            switch (f.Name) {
            case fnNAdr:
                row.Cells[7] =
                    QStringLiteral("<html>( ") + GetNAdrName(Word(0), false) + QStringLiteral(" )");
                row.Tag = KROPacketTag(kind);
                break;
            case fnPNum:
                row.Cells[7] = QStringLiteral("<html>( ") + GetPNumName(PNum()) + QStringLiteral(" )");
                break;
            case fnPCmd:
                // A response is looked up by its request's command: 0x81 is searched as 0x01.
                row.Cells[7] = QStringLiteral("<html>( ") +
                               GetPCmdName(PNum(), kind == kroResponse ? PCmd() & 0x7F : PCmd()) +
                               QStringLiteral(" )");
                break;
            case fnHwpid:
                row.Cells[7] = QStringLiteral("<html>") + GetHWPIDName(Word(4));
                break;
            case fnConfirm:
                row.Cells[7] = QStringLiteral("<html>( Confirmation )");
                break;
            default:
                break;
            }
        }
        row.Hint = Hint({&row.Cells[2], &row.Cells[5], &row.Cells[7]});
        FitNameColumn(row.Cells[7]);
        protocol.Children.push_back(std::move(row));
    }
}

// Fills the cells only if the packet reaches the data start FS; a shorter one keeps just the
// caption.
void TInspectorBuilder::AddErrorRow(TInspectorRow& row) {
    if (ValidLength(FRecord) < FS)
        return;
    const uint8_t atCode = Byte(FH + 4);
    // In service mode the code comes from the record's error state, and the packet byte is used
    // only for a user error.
    const int code = TestOrSys() ? atCode : ServiceModeErrorCode(FRecord.Error, atCode);
    const int mask = FVersion < 0x300 ? 0xFF : 0x3F;
    const int masked = code & mask;
    // Code 9 is not treated as a failure, so like 0 it keeps the record's colour. The decision
    // uses the masked code, but the cells show the full one: from 3.00 on 0x43 is code 3, turns
    // red and reads 0x43 and 067.
    if (masked != 0 && masked != 9) {
        row.Cells[2] = QStringLiteral("<html>") + kRedFont + QStringLiteral("<B>0x") +
                       Hex(unsigned(code), 2) + QStringLiteral("</B></FONT>");
        row.Cells[5] = QStringLiteral("<html>") + kRedFont + QStringLiteral("<B>") + Dec(unsigned(code), 2) +
                       QStringLiteral("</B></FONT>");
        row.Cells[7] =
            QStringLiteral("<html>") + kRedFont + GetErrorCodeName(uint8_t(code)) + QStringLiteral("</FONT>");
        return;
    }
    row.Cells[2] = QStringLiteral("<html>") + FColorTag + QStringLiteral("<B>0x") + Hex(unsigned(code), 2) +
                   QStringLiteral("</B></FONT>");
    row.Cells[5] = QStringLiteral("<html>") + FColorTag + QStringLiteral("<B>") + Dec(unsigned(code), 2) +
                   QStringLiteral("</B></FONT>");
    // The code as the protocol reads it: from 3.00 on the top two bits of the byte are flags, not
    // part of the code, so 0x49 there is code 9 as well. Taking the unmasked byte would call such a
    // response "( Error no )" although its code is 9 (and it is not shown red for that code).
    row.Cells[7] = masked == 9 ? QStringLiteral("<html>( SPI data consumed by Custom KRO Handler )")
                               : QStringLiteral("<html>( Error no )");
}

void TInspectorBuilder::AddPDataRows(TInspectorRow& protocol) {
    const int length = ValidLength(FRecord);
    // Keeps the count from going negative: a packet of 5 bytes with FS 8 gives "PDATA[0]" and no
    // rows.
    const int start = std::min(FS, length);
    TInspectorRow pdata;
    pdata.Cells[0] = QStringLiteral("PDATA[%1]").arg(length - start);
    pdata.Spans[0] = 8;
    pdata.Tag = 3;
    pdata.Expanded = InspectorSettings().ViewKROData;
    for (int v = start; v < length; ++v) {
        TInspectorRow row;
        row.Spans[2] = 3;
        row.Spans[5] = 2;
        InterpretPDataRow(v, row);
        // The layout depends on what InterpretPDataRow filled in. Without a text in column 9 the
        // name covers columns 7 to 9; with one it ends at column 8, and column 9 is widened for
        // its own text.
        if (row.Cells[9].isEmpty()) {
            row.Spans[7] = 3;
            FitNameColumn(row.Cells[7]);
        } else {
            row.Spans[7] = 2;
            row.Spans[9] = 1;
            WidenColumn(9, row.Cells[9]);
        }
        row.Hint = Hint({&row.Cells[2], &row.Cells[5], &row.Cells[7], &row.Cells[9]});
        pdata.Children.push_back(std::move(row));
    }
    protocol.Children.push_back(std::move(pdata));
}

// Text for one byte of the data block: a header label by layout, or the data index or name.
// Confirmations and notifications get header labels only, since n stays -1 for them.
QString TInspectorBuilder::DataLabel(int position) const {
    const TKROTypePacket kind = FRecord.KROPacket;
    const bool serviceMode = FRecord.TerminalMode == mKROKSM;
    const TDataLabel* first = kLabelsNoHwpid;
    const TDataLabel* last = std::end(kLabelsNoHwpid);
    if (FH == 2 && serviceMode) {
        first = kLabelsServiceMode;
        last = std::end(kLabelsServiceMode);
    } else if (FH == 2) {
        first = kLabelsHwpid;
        last = std::end(kLabelsHwpid);
    }
    QString fixed;
    for (const TDataLabel* l = first; l != last; ++l)
        if (l->Position == position && LabelApplies(l->Kinds, kind))
            fixed = QStringLiteral("<html>") + QString::fromLatin1(l->Text);

    // A data position's label takes the place of a header label at the same position (service
    // mode packets without the hardware profile field have their data where the table expects
    // the header).
    const bool answer = ResponseOrAsync();
    int n = -1;
    // Turns the packet position into a data index; -1 means still in the header. With FH 2 in a
    // packet with an address, the first data byte of a request is position 6 (6 - 2 - 4 = 0) and
    // that of an answer is 8 (8 - 2 - 6 = 0).
    if (kind == kroRequest)
        n = serviceMode ? (position > 1 ? position - FH : -1) : (position > FH + 3 ? position - FH - 4 : -1);
    else if (answer)
        n = serviceMode ? (position > 1 ? position - FH : -1) : (position > FH + 5 ? position - FH - 6 : -1);
    if (n < 0)
        return fixed;
    // Without a defined peripheral or a command table for its type, data bytes get no PDATA number
    // and keep the header label, if there is one.
    const TPValIndex* p = Peripheral(PNum());
    if (!p || !SetupIDE.KRO.DefinedPeripheral.PCmd[p->PerType & 0xFF])
        return fixed;
    // A nested error report shows the defined names; a byte without a name falls through to its
    // number.
    if (NestedErrorReport()) {
        const QString name = DataName(position);
        if (!name.isEmpty())
            return QStringLiteral("<html>( ") + name + QStringLiteral(" )");
    }
    return QStringLiteral("<html>( PDATA[%1] )").arg(n);
}

// Closes the tree for every mode: one row a byte in hexadecimal, character, decimal and binary
// form. Column 8 is filled for KRO records only.
void TInspectorBuilder::AddDataBlock() {
    const int length = ValidLength(FRecord);
    const bool kro = FRecord.TerminalMode == mKROTest || FRecord.TerminalMode == mKROKSM ||
                     FRecord.TerminalMode == mKROSYS;
    const bool nested = kro && NestedErrorReport();
    TInspectorRow root = HtmlRootRow(QStringLiteral("<html>") + kRootFont + QStringLiteral("<B>Data:</B> [") +
                                         QString::number(FRecord.Length) + QStringLiteral("]</FONT>"),
                                     4, InspectorSettings().ViewData);
    for (int i = 0; i < length; ++i) {
        const uint8_t b = FRecord.Data[i];
        TInspectorRow row;
        // Padding to four characters lines up "[5] " with "[12]"; longer indexes are not cut.
        row.Cells[0] = QStringLiteral("[%1]").arg(i).leftJustified(4);
        row.Cells[1] = QStringLiteral("<html>") + FColorTag + QStringLiteral("<B>0x") + Hex(b, 2) +
                       QStringLiteral("</B></FONT>");
        row.Cells[3] = QStringLiteral("<html>") + FColorTag + QStringLiteral("<B>") +
                       ValueToViewStr(b, vChr, 2, true) + QStringLiteral("</B></FONT>");
        row.Cells[4] = ValueToViewStr(b, vDEC, 2, false);
        row.Cells[6] = ValueToViewStr(b, vBin, 2, false);
        row.Spans[1] = 2;
        row.Spans[3] = 1;
        row.Spans[4] = 2;
        row.Spans[6] = 2;
        if (kro) {
            row.Cells[8] = DataLabel(i);
            // Has to come before the width and the hint are worked out, since both read the label
            // that may be replaced here.
            if (nested)
                NestedErrorCells(i, row.Cells[1], row.Cells[3], row.Cells[8], true);
            row.Spans[8] = 2;
            WidenColumn(8, row.Cells[8]);
            row.Hint = Hint({&row.Cells[1], &row.Cells[3], &row.Cells[4], &row.Cells[6], &row.Cells[8]});
        } else {
            row.Hint = Hint({&row.Cells[1], &row.Cells[3], &row.Cells[4], &row.Cells[6]});
        }
        root.Children.push_back(std::move(row));
    }
    FRows.push_back(std::move(root));
}
