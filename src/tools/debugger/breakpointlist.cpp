/*
 * Links a source's breakpoint table in the project to the ".var" file beside that source, decides
 * for a stop of the module whether it is skipped, and records the stop in the trace. A stop enters
 * through BreakpointHit, gets its key from StopKey, and is counted, judged and traced in
 * MarkCurrentBreakpoint. The table counts only while FExists is set, which LoadBreakpoints does
 * and ClearBreakpoints undoes. A key is the breakpoint's ID and rows are key + 1, with -1 for no
 * current row. Changes to the table or trace are passed on to the views.
 */
#include "tools/debugger/breakpointlist.h"

#include "common/messagesink.h"
#include "common/timing.h"
#include "device/moduleidentify.h"
#include "logs/outputlogs.h"
#include "platform/regularfile.h"
#include "state/project.h"
#include "tools/debugger/breakpointfile.h"
#include "tools/debugger/debuggerviews.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cctype>
#include <cmath>

namespace {

// Modules from OS 3.04 report the address of their stop.
constexpr uint8_t kOSReportsAddress = 0x34;
// Stops below this address come from the OS's own debug entry and count on the last breakpoint.
constexpr uint16_t kFirstAppAddress = 0x200;

QDateTime Now() {
    return DateTimeToQDateTime(NowDateTime());
}

} // namespace

TBreakpointList::TBreakpointList(TProject& project, TDebuggerViews& views) : P(project), V(views) {}

// The pointer reaches into the project's map itself, so it must not be kept across a call that
// loads or clears the table. While FExists is false nothing is found, whatever the map holds.
const TBreakpoint* TBreakpointList::Find(int32_t key) const {
    if (!FExists)
        return nullptr;
    auto it = P.Breakpoints.constFind(key);
    return it == P.Breakpoints.constEnd() ? nullptr : &it.value();
}

void TBreakpointList::Report(const QString& file) const {
    const QString name = QFileInfo(file).fileName();
    AddLog(QStringLiteral("<FONT color=\"#D20000\">The file ") + name +
           QStringLiteral(" has not been found.</FONT>"));
    InfoShow(0, mtWarning, QStringLiteral("The file ") + name + QStringLiteral("\r\n has not been found."),
             cbOK, 400, 0);
}

// Writes the table into the ".var" file beside the source, so "main.c" goes to "main.var". It only
// updates a file that already exists and never creates one, since the other lines come from the
// compiler.
void TBreakpointList::SaveBreakpoints(const QString& sourcePath, bool report) {
    const QString file = ChangeFileExt(sourcePath, QStringLiteral(".var"));
    if (!FExists || sourcePath.isEmpty())
        return;
    if (!QFileInfo(file).isFile()) {
        // Without the compiler's variable file the user's breakpoint settings cannot be kept.
        if (report && !P.Breakpoints.isEmpty())
            Report(file);
        return;
    }
    QList<QByteArray> lines;
    bool ok = ReadFileLines(file, lines);
    if (ok) {
        lines = WithBreakpointLine(lines, EncodeBreakpoints(P.Breakpoints).toHex().toUpper());
        // Each line gets CR LF again because ReadFileLines took the line ends off. A file that had
        // plain LF therefore differs from content and is rewritten once.
        QByteArray content;
        for (const QByteArray& line : lines)
            content += line + "\r\n";
        // A project closed or a source switched without a change to the breakpoints leaves the
        // compiler's file as it is, its time included.
        QByteArray current;
        if (ReadRegularFile(file, MaxVarFileSize, current) == TReadFile::Ok && current == content)
            return;
        // QSaveFile writes to a temporary file and replaces the old one only in commit(), so a
        // full disk or a short write leaves the previous ".var" file whole.
        QSaveFile out(file);
        ok = out.open(QIODevice::WriteOnly) && out.write(content) == content.size() && out.commit();
    }
    if (!ok && report)
        Report(file);
}

// Everything of the previous source goes first, the backed-up settings included. An early return
// for a missing file or section thus leaves an empty table with FExists false, not the breakpoints
// of another source.
void TBreakpointList::LoadBreakpoints(const QString& sourcePath, bool report) {
    ClearBreakpoints();
    P.BackBreakpoints.Breakpoints.clear();
    P.BackBreakpoints.SourceFile.clear();
    P.BackBreakpoints.VarFile.clear();
    const QString file = ChangeFileExt(sourcePath, QStringLiteral(".var"));
    if (!QFileInfo(file).isFile())
        return;
    QList<QByteArray> lines;
    if (!ReadFileLines(file, lines)) {
        if (report)
            Report(file);
        return;
    }
    bool found = false;
    const QByteArray hex = BreakpointLineOf(lines, found);
    if (!found)
        return;
    P.BackBreakpoints.SourceFile = ChangeFileExt(file, QStringLiteral(".c"));
    const QByteArray bytes = QByteArray::fromHex(hex);
    // A pair that is not hexadecimal ends the bytes there, as a short line would.
    bool clean = hex.size() % 2 == 0;
    // QByteArray::fromHex skips characters that are not hexadecimal, which would shift all the
    // fields after them. One bad character or an odd number of digits therefore keeps the whole
    // line from being decoded, and count stays 0 with an empty table.
    for (char c : hex)
        clean = clean && std::isxdigit(static_cast<unsigned char>(c));
    QMap<int32_t, TBreakpoint> table;
    int32_t count = 0;
    const bool ok = clean && DecodeBreakpoints(bytes, table, count);
    // A damaged line still yields a table: if 5 records are announced and the third is faulty, the
    // first two are kept and the fault is reported below. A line that announces 0 records leaves
    // FExists false.
    if (count > 0 || !table.isEmpty()) {
        FExists = true;
        P.Breakpoints = table;
        P.BackBreakpoints.VarFile = file;
    }
    if (!ok && report)
        Report(file);
    ++FGeneration;
    V.BreakpointListChanged();
    V.BreakpointMarksChanged();
}

// Finds the breakpoint a stop belongs to, first by its address. Without a match, an address from
// 0x200 up sets unmatched, while a lower one falls back to the last breakpoint. An empty result
// with unmatched false means that there is no table or no such last breakpoint.
std::optional<int32_t> TBreakpointList::StopKey(uint16_t address, bool& unmatched) const {
    unmatched = false;
    if (!FExists)
        return std::nullopt;
    for (const TBreakpoint& b : P.Breakpoints)
        if (b.Address == address)
            return b.ID;
    if (address >= kFirstAppAddress) {
        unmatched = true;
        return std::nullopt;
    }
    // The OS's own stop counts on the last breakpoint the build numbered.
    const int32_t last = int32_t(P.Breakpoints.size()) - 1;
    if (last >= 0 && P.Breakpoints.contains(last))
        return last;
    return std::nullopt;
}

// Returns false only for an application address that no breakpoint has. The skip decision goes
// into FSkipBreakPoint, which is reset first so that the decision of an earlier stop can't carry
// over. A stop without a key is never skipped and asks for the data to be read.
bool TBreakpointList::BreakpointHit(uint16_t address, bool& readData) {
    readData = false;
    P.FSkipBreakPoint = false;
    bool unmatched = false;
    const std::optional<int32_t> key = StopKey(address, unmatched);
    if (unmatched) {
        if (ModuleInfo.OS_B >= kOSReportsAddress && OnStopAutoSkip)
            OnStopAutoSkip();
        readData = true;
        return false;
    }
    if (!key) {
        readData = true;
        return true;
    }
    P.FSkipBreakPoint = MarkCurrentBreakpoint(*key + 1, true);
    readData = P.Breakpoints.value(*key).ReadData;
    return true;
}

// True means skip. PassCount already includes the current stop. With a HitCount of 3, hitEqual
// stops at pass 3 alone, hitMultiple at 3, 6, 9 and hitGreater from 3 on. AutoSkip has no say in
// these modes as long as the threshold isn't 0.
bool TBreakpointList::Decide(const TBreakpoint& b) const {
    switch (b.HitCountMode) {
    case hitEqual:
        return b.PassCount != b.HitCount;
    case hitMultiple:
        // A damaged file can carry no threshold; such a breakpoint acts as one without condition.
        return b.HitCount == 0 ? b.AutoSkip : b.PassCount % b.HitCount != 0;
    case hitGreater:
        return b.PassCount < b.HitCount;
    case hitAlways:
        break;
    }
    return b.AutoSkip;
}

// Moves the current-row mark, and with hit set also counts the stop, traces it and returns whether
// to skip it. Rows are key + 1 while the views are told keys, hence previous - 1.
// CurrentBreakpointRow changes before the views are called, so a view that reads it while
// redrawing finds the new row.
bool TBreakpointList::MarkCurrentBreakpoint(int row, bool hit) {
    const int previous = CurrentBreakpointRow;
    if (!hit) {
        CurrentBreakpointRow = -1;
        if (previous > 0)
            V.BreakpointRowChanged(previous - 1);
        return false;
    }
    const int32_t key = row - 1;
    auto it = P.Breakpoints.find(key);
    if (!FExists || it == P.Breakpoints.end()) {
        CurrentBreakpointRow = -1;
        if (previous > 0)
            V.BreakpointRowChanged(previous - 1);
        return false;
    }
    // The count goes up before Decide and AddTraceRow, as both work with the number of this stop.
    ++it->PassCount;
    CurrentBreakpointRow = row;
    if (previous > 0 && previous != row)
        V.BreakpointRowChanged(previous - 1);
    V.BreakpointRowChanged(key);
    V.CurrentBreakpointShown(*it);
    bool skip = Decide(*it);
    // The request to end skipping works once and is used up only by a stop that would have been
    // skipped. At a stop that holds anyway it stays set for a later one.
    if (skip && P.FStopSkipBreakPoint) {
        P.FStopSkipBreakPoint = false;
        skip = false;
    }
    // Skipped stops are traced too. A DataWatch of -1 marks a stop without data reading, which
    // TraceCells shows as "no".
    AddTraceRow(it->ID, it->ReadData ? 255 : -1);
    return skip;
}

// Trace rows keep the counts they were recorded with, as AddTraceRow copies the number.
void TBreakpointList::ResetPassCounts() {
    for (TBreakpoint& b : P.Breakpoints)
        b.PassCount = 0;
    V.BreakpointListChanged();
}

// The trace goes along with the table, because TraceCells looks up the number, address and source
// of a row by its key. The backed-up settings stay, so UpdateBreakpointList can still apply them.
void TBreakpointList::ClearBreakpoints() {
    P.Breakpoints.clear();
    FExists = false;
    CurrentBreakpointRow = -1;
    ++FGeneration;
    V.BreakpointListChanged();
    V.BreakpointMarksChanged();
    ClearTrace();
    V.SelectBreakpointPage(0);
}

// Carries the user's settings over to a new table of the same source. They are matched by key;
// addresses, line numbers and source stay as the new table has them, and a key without a backup
// keeps its loaded settings.
void TBreakpointList::UpdateBreakpointList(const QString& sourcePath) {
    ListedSourceFile = sourcePath;
    V.ListingReloaded(sourcePath);
    const bool restore = P.BackBreakpoints.SourceFile == sourcePath;
    if (FExists && restore) {
        for (TBreakpoint& b : P.Breakpoints) {
            auto back = P.BackBreakpoints.Breakpoints.constFind(b.ID);
            if (back == P.BackBreakpoints.Breakpoints.constEnd())
                continue;
            b.Name = back->Name;
            b.AutoSkip = back->AutoSkip;
            b.ReadData = back->ReadData;
            b.HitCountMode = back->HitCountMode;
            b.HitCount = back->HitCount;
            // A breakpoint the user turned off stays off across a rebuild.
            b.Enable = back->Enable;
        }
    }
    CurrentBreakpointRow = -1;
    ++FGeneration;
    V.BreakpointListChanged();
    V.BreakpointMarksChanged();
    // Only while the IDE shows the stop: a project just read is not in the debug state, and the
    // device check takes the stop up (counts it, reads the module and decides the skip) itself.
    if (P.FDebug && FExists && !P.Breakpoints.isEmpty() && StoppedAt) {
        if (const std::optional<uint16_t> address = StoppedAt()) {
            // The new list starts its counts afresh: the stop the module stands at is its first hit.
            bool readData = false;
            // BreakpointHit is called for its effects as well: it counts and traces the stop. Its
            // false result means the address isn't in the list, which is reported only for modules
            // that give their stop address and not while BuildWithUpload answers true.
            if (!BreakpointHit(*address, readData) && ModuleInfo.OS_B >= kOSReportsAddress &&
                !(BuildWithUpload && BuildWithUpload())) {
                ShowError(QStringLiteral("Application debugged in TR Module does not match the breakpoint "
                                         "list.\rCan not be debugged."),
                          480);
            }
        }
    }
    V.SelectBreakpointPage(0);
}

// A row's time is the time of the row before plus the measured interval, rounded to whole
// milliseconds: 10:00:00.000 and 250.6 ms give 10:00:00.251. Only when FBreakpointCount is 0,
// after a clear or a restart, is the clock read anew.
void TBreakpointList::AddTraceRow(int32_t key, int32_t dataWatch) {
    const int n = int(P.TraceBreakpoint.size());
    if (P.FBreakpointCount == 0)
        P.FBreakpointStart = Now();
    TTraceBreakpoint row;
    row.DeltaTime = GetElapsedMs(P.FBreakpointCount);
    P.FBreakpointStart = P.FBreakpointStart.addMSecs(std::llround(row.DeltaTime));
    row.Time = P.FBreakpointStart;
    row.Breakpoint = key;
    row.PassCount = P.Breakpoints.value(key).PassCount;
    row.DataWatch = dataWatch;
    P.TraceBreakpoint.push_back(row);
    // The selection follows new rows only while FBreakpointLastRecord is on; otherwise it moves
    // just for the first row, so a user looking at an older row isn't pulled away.
    if (P.FBreakpointLastRecord || n == 0)
        TraceRow = n + 1;
    V.TraceChanged(P.FBreakpointLastRecord ? n + 1 : 0);
}

void TBreakpointList::AddRestartRow() {
    if (!FExists)
        return;
    TTraceBreakpoint row;
    row.Time = Now();
    row.Breakpoint = -1;
    P.TraceBreakpoint.push_back(row);
    const int n = int(P.TraceBreakpoint.size());
    if (P.FBreakpointLastRecord)
        TraceRow = n;
    // A zero count makes the next AddTraceRow take its base time from the clock again, so times
    // after the restart don't build on those before it.
    P.FBreakpointCount = 0;
    V.TraceChanged(P.FBreakpointLastRecord ? n : 0);
}

void TBreakpointList::ClearTrace() {
    P.TraceBreakpoint.clear();
    P.FBreakpointCount = 0;
    TraceRow = 0;
    V.TraceChanged(0);
}

// Switching it on jumps to the newest row at once; switching it off leaves the selection where it
// is.
void TBreakpointList::SetLastRecord(bool on) {
    P.FBreakpointLastRecord = on;
    if (on && !P.TraceBreakpoint.empty()) {
        TraceRow = int(P.TraceBreakpoint.size());
        V.TraceChanged(TraceRow);
    }
}

void TBreakpointList::Refresh(int32_t key) {
    V.BreakpointRowChanged(key);
}

// The setters ask Find first because operator[] of a QMap would insert a default breakpoint under
// an unknown key.
void TBreakpointList::SetBreakpointEnable(int32_t key, bool value) {
    if (Find(key))
        P.Breakpoints[key].Enable = value;
}

void TBreakpointList::SetBreakpointReadData(int32_t key, bool value) {
    if (!Find(key))
        return;
    P.Breakpoints[key].ReadData = value;
    Refresh(key);
}

void TBreakpointList::SetBreakpointAutoSkip(int32_t key, bool value) {
    if (!Find(key))
        return;
    P.Breakpoints[key].AutoSkip = value;
    Refresh(key);
}

void TBreakpointList::SetAllReadData(bool value) {
    if (!FExists)
        return;
    for (TBreakpoint& b : P.Breakpoints) {
        b.ReadData = value;
        Refresh(b.ID);
    }
}

void TBreakpointList::SetAllAutoSkip(bool value) {
    if (!FExists)
        return;
    for (TBreakpoint& b : P.Breakpoints) {
        // With a hit count condition the threshold decides, so AutoSkip is left alone there.
        if (b.HitCountMode == hitAlways)
            b.AutoSkip = value;
        Refresh(b.ID);
    }
}

// Only breakpoints with a hit count condition change. Those already in hitAlways keep their
// AutoSkip, and the stored thresholds stay.
void TBreakpointList::SetAllBreakAlways() {
    if (!FExists)
        return;
    for (TBreakpoint& b : P.Breakpoints) {
        if (b.HitCountMode != hitAlways) {
            b.AutoSkip = false;
            b.HitCountMode = hitAlways;
        }
        Refresh(b.ID);
    }
}

void TBreakpointList::SetHitCount(int32_t key, int mode, uint32_t hitCount) {
    if (!Find(key))
        return;
    TBreakpoint& b = P.Breakpoints[key];
    b.HitCount = hitCount;
    // A mode out of range keeps the present one, though the new threshold is stored all the same.
    // The AutoSkip rule below goes by the mode that results.
    if (mode >= hitAlways && mode <= hitGreater)
        b.HitCountMode = THitCountMode(mode);
    if (b.HitCountMode != hitAlways)
        b.AutoSkip = false;
    Refresh(key);
}

void TBreakpointList::ResetPassCount(int32_t key) {
    if (!Find(key))
        return;
    P.Breakpoints[key].PassCount = 0;
    Refresh(key);
}

QString BreakpointNumberText(const TBreakpoint& b) {
    switch (b.TypeBreakIndex) {
    case defined:
        return QString::number(b.Number);
    case variable:
        return b.NumberS;
    case undefined:
        break;
    }
    return QStringLiteral("N/A");
}

// At least two digits are shown: 5 gives "0x05" and 420 gives "0x1A4". The unsigned cast keeps a
// negative value from printing a minus sign.
QString BreakpointAddressText(int32_t address) {
    return QStringLiteral("0x") + QString::number(uint32_t(address), 16).toUpper().rightJustified(2, u'0');
}

QString BreakpointModeText(const TBreakpoint& b) {
    const QString p = QString::number(b.PassCount), h = QString::number(b.HitCount);
    switch (b.HitCountMode) {
    case hitEqual:
        return QStringLiteral("break when the hit count is equal to ") + h + QStringLiteral(" (currently ") +
               p + QStringLiteral(")");
    case hitMultiple:
        return QStringLiteral("break when the hit count is a multiple of ") + h +
               QStringLiteral(" (currently ") + p + QStringLiteral(")");
    case hitGreater:
        return QStringLiteral("break when the hit count is greater that or equal to ") + h +
               QStringLiteral(" (currently ") + p + QStringLiteral(")");
    case hitAlways:
        break;
    }
    return QStringLiteral("break always (currently ") + p + QStringLiteral(")");
}

// A hit count condition takes precedence over AutoSkip, in line with Decide.
int BreakpointIcon(const TBreakpoint& b) {
    if (b.HitCountMode != hitAlways)
        return biHitCount;
    return b.AutoSkip ? biAutoSkip : biPlain;
}

// Builds the eight texts of a trace row. An index out of range gives eight empty texts, and a
// restart row fills only the first.
std::array<QString, 8> TraceCells(const TProject& project, int index) {
    std::array<QString, 8> cells;
    if (index < 0 || index >= int(project.TraceBreakpoint.size()))
        return cells;
    const TTraceBreakpoint& t = project.TraceBreakpoint[size_t(index)];
    if (t.Breakpoint < 0) {
        cells[0] = QStringLiteral(
            "<P align=\"left\"><FONT color=\"#C12820\"><B>    Application restart</B></FONT></P>");
        return cells;
    }
    cells[0] = QStringLiteral("<IND x=\"3\"> <FONT color=\"#293955\">") +
               t.Time.toString(QStringLiteral("hh:mm:ss.zzz")) + QStringLiteral("</FONT>");
    cells[1] = QStringLiteral("<FONT color=\"#293955\">") +
               (t.DeltaTime > 0 ? QStringLiteral("<IND x=\"3\"> ") + MsToTimeStr(t.DeltaTime)
                                : QStringLiteral("<P align=\"center\">N/A</P>")) +
               QStringLiteral("</FONT>");
    // Time, interval, pass count and data mark come from the trace row, the rest from the table as
    // it is now. value() gives a default breakpoint if the key is gone.
    const TBreakpoint b = project.Breakpoints.value(t.Breakpoint);
    cells[2] = BreakpointNumberText(b);
    cells[3] = BreakpointAddressText(b.Address);
    cells[4] = QString::number(t.PassCount);
    cells[5] = t.DataWatch == -1 ? QStringLiteral("no") : QStringLiteral("...");
    cells[6] = QString::number(b.CLineNum);
    cells[7] = b.Source;
    return cells;
}

QString BreakpointHeaderText(const TBreakpointList& list, const TProject& project) {
    return QStringLiteral("  Breakpoints [") +
           QString::number(list.HasTable() ? project.Breakpoints.size() : 0) + QStringLiteral("]");
}

// Restart rows count as well: three stops and one restart show 4.
QString TraceHeaderText(const TProject& project) {
    return QStringLiteral("  Trace [") + QString::number(project.TraceBreakpoint.size()) +
           QStringLiteral("]");
}
