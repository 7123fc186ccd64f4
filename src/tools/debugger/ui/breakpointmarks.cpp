/*
 * Draws breakpoints as gutter markers and keeps their line numbers in step with the text being
 * edited. MarkBreakpoints places the markers from the table and returns their handles by
 * breakpoint ID; the editor moves markers along with their lines, so the follower can read a
 * handle's present line and write it back to the table. DefineBreakpointMarkers has to run on an
 * editor before marks can look right. Table lines count from 1 and editor lines from 0, hence the
 * repeated steps of one.
 */
#include "tools/debugger/ui/breakpointmarks.h"

#include "state/project.h"
#include "tools/debugger/breakpointlist.h"
#include "tools/debugger/ui/debuggermodels.h"

#include <Qsci/qsciscintilla.h>

#include <QRegularExpression>

#include <algorithm>

namespace {

// Gutter markers by icon, and the background of the current stop's line.
constexpr int kMarkerPlain = 20, kMarkerCurrent = 21, kMarkerHitCount = 22, kMarkerAutoSkip = 23;
constexpr int kMarkerLine = 24;

} // namespace

QColor BreakpointIconColor(int icon) {
    switch (icon) {
    case biCurrent:
        return QColor(250, 200, 0);
    case biHitCount:
        return QColor(150, 0, 150);
    case biAutoSkip:
        return QColor(0, 120, 215);
    default:
        return QColor(210, 0, 0);
    }
}

namespace {

int MarkerOf(int icon) {
    switch (icon) {
    case biCurrent:
        return kMarkerCurrent;
    case biHitCount:
        return kMarkerHitCount;
    case biAutoSkip:
        return kMarkerAutoSkip;
    default:
        return kMarkerPlain;
    }
}

} // namespace

void DefineBreakpointMarkers(QsciScintilla& e) {
    // The symbol margin shows the breakpoint marks beside its own; the line mark stays a background.
    e.setMarginType(1, QsciScintilla::SymbolMargin);
    e.setMarginWidth(1, 16);
    // The margin's present mask is extended, not replaced, so markers already shown there remain.
    // Marker 20, for instance, adds the bit 1 << 20. kMarkerLine is left out because a marker
    // outside the margin masks colours the line itself.
    int mask = e.marginMarkerMask(1);
    for (int m : {kMarkerPlain, kMarkerCurrent, kMarkerHitCount, kMarkerAutoSkip})
        mask |= 1 << m;
    e.setMarginMarkerMask(1, mask);
    e.markerDefine(QsciScintilla::Circle, kMarkerPlain);
    e.setMarkerBackgroundColor(BreakpointIconColor(biPlain), kMarkerPlain);
    e.markerDefine(QsciScintilla::RightArrow, kMarkerCurrent);
    e.setMarkerBackgroundColor(BreakpointIconColor(biCurrent), kMarkerCurrent);
    e.markerDefine(QsciScintilla::Rectangle, kMarkerHitCount);
    e.setMarkerBackgroundColor(BreakpointIconColor(biHitCount), kMarkerHitCount);
    e.markerDefine(QsciScintilla::CircledMinus, kMarkerAutoSkip);
    e.setMarkerBackgroundColor(BreakpointIconColor(biAutoSkip), kMarkerAutoSkip);
    e.markerDefine(QsciScintilla::Background, kMarkerLine);
    e.setMarkerBackgroundColor(QColor(252, 157, 159), kMarkerLine);
}

void ClearBreakpointMarks(QsciScintilla& e) {
    for (int m : {kMarkerPlain, kMarkerCurrent, kMarkerHitCount, kMarkerAutoSkip, kMarkerLine})
        e.markerDeleteAll(m);
}

// Old marks are cleared first, even without a table, so repeated calls do not pile up markers. The
// listing shows breakpoints of all sources; a C editor takes those whose Source equals file
// exactly.
QHash<int32_t, int> MarkBreakpoints(QsciScintilla& e, const TProject& p, const TBreakpointList& list,
                                    bool listing, const QString& file) {
    ClearBreakpointMarks(e);
    QHash<int32_t, int> handles;
    if (!list.HasTable())
        return handles;
    for (const TBreakpoint& b : p.Breakpoints) {
        if (!listing && b.Source != file)
            continue;
        // A line number of 0 becomes -1 here and gets no mark.
        const int line = (listing ? b.LLineNum : b.CLineNum) - 1;
        if (line < 0)
            continue;
        // The current row is the ID plus one: row 5 stands for the breakpoint with ID 4. It gets
        // the current icon in place of its own, plus the line background.
        const bool current = list.CurrentBreakpointRow == b.ID + 1;
        handles.insert(b.ID, e.markerAdd(line, MarkerOf(current ? biCurrent : BreakpointIcon(b))));
        if (current)
            e.markerAdd(line, kMarkerLine);
    }
    return handles;
}

// The markers are tested in order of priority, so a line with both the current and the auto-skip
// marker yields biCurrent. A result of 0 means no breakpoint marker.
int BreakpointMarkAt(QsciScintilla& e, int line) {
    const unsigned mask = unsigned(e.markersAtLine(line));
    for (auto [marker, icon] :
         {std::pair{kMarkerCurrent, int(biCurrent)}, std::pair{kMarkerHitCount, int(biHitCount)},
          std::pair{kMarkerAutoSkip, int(biAutoSkip)}, std::pair{kMarkerPlain, int(biPlain)}})
        if (mask & (1u << marker))
            return icon;
    return 0;
}

int32_t BreakpointKeyAtLine(QsciScintilla& editor, const TProject& project, bool listing, const QString& file,
                            int line) {
    // The mark is required as well as the table entry, so a breakpoint whose mark was withheld by
    // TBreakpointLineFollower::Mark is not found by its line number alone.
    if (BreakpointMarkAt(editor, line) == 0)
        return -1;
    for (auto it = project.Breakpoints.cbegin(); it != project.Breakpoints.cend(); ++it) {
        const TBreakpoint& b = it.value();
        if ((listing ? b.LLineNum : b.CLineNum) - 1 == line && (listing || b.Source == file))
            return it.key();
    }
    return -1;
}

// The editor is the QObject parent and deletes the follower with itself. Project, list and grid
// are held by reference and must live at least as long.
TBreakpointLineFollower::TBreakpointLineFollower(QsciScintilla& editor, TProject& project,
                                                 TBreakpointList& list, TBreakpointGridModel& grid)
    : QObject(&editor), E(editor), P(project), L(list), G(grid) {
    connect(&E, &QsciScintilla::textChanged, this, [this] { SyncBreakpointLines(); });
    connect(&E, &QsciScintilla::SCN_MODIFIED, this,
            [this](int position, int type, const char*, int, int, int, int, int, int, int) {
                // Modification notices also cover styling and markers, which do not alter the
                // code, so just inserted and deleted text passes.
                if (!(type & (QsciScintilla::SC_MOD_INSERTTEXT | QsciScintilla::SC_MOD_DELETETEXT)))
                    return;
                const int line = int(E.SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, position));
                // Breakpoints whose marker stands on the line where the change begins are
                // affected; edits elsewhere are left to SyncBreakpointLines.
                for (int32_t key : FHandles.keys())
                    if (E.markerLine(FHandles.value(key)) == line)
                        MemoBreakpointLineChange(key);
            });
}

// Looks for a debug call before any // on the line. "debug_x (1);" and "_debug(" match, while
// "mydebug(" fails at the word boundary and "// debug();" is cut away first.
bool TBreakpointLineFollower::HoldsDebugCall(int line) const {
    static const QRegularExpression call(QStringLiteral("\\b(breakpoint|_?debug\\w*)\\s*\\("));
    QString text = E.text(line);
    const qsizetype comment = text.indexOf(QLatin1String("//"));
    if (comment >= 0)
        text.truncate(comment);
    return call.match(text).hasMatch();
}

QList<int> TBreakpointLineFollower::DebugCallLines() const {
    QList<int> calls;
    for (int line = 0; line < E.lines(); ++line)
        if (HoldsDebugCall(line))
            calls << line;
    return calls;
}

void TBreakpointLineFollower::FollowText(const QString& file, const QList<int>& calls) {
    QList<TBreakpoint*> table;
    for (TBreakpoint& b : P.Breakpoints)
        if (b.Source == file)
            table << &b;
    if (calls.size() != table.size() ||
        std::all_of(table.cbegin(), table.cend(),
                    [this](const TBreakpoint* b) { return HoldsDebugCall(b->CLineNum - 1); }))
        return;
    // The calls arrive in ascending order, so the table must be sorted likewise; the ID settles
    // equal lines and keeps the pairing stable.
    std::sort(table.begin(), table.end(), [](const TBreakpoint* a, const TBreakpoint* b) {
        return a->CLineNum != b->CLineNum ? a->CLineNum < b->CLineNum : a->ID < b->ID;
    });
    for (qsizetype i = 0; i < table.size(); ++i) {
        if (table[i]->CLineNum == calls[i] + 1)
            continue;
        table[i]->CLineNum = calls[i] + 1;
        G.GreyAddress(table[i]->ID);
    }
}

void TBreakpointLineFollower::Mark(const QString& file) {
    // A text that calls the debug functions only through macros of its own cannot be checked: its
    // marks stand where the table says.
    const QList<int> calls = L.HasTable() ? DebugCallLines() : QList<int>();
    // Lines are corrected before marking, so that the markers land on the new positions.
    if (!calls.isEmpty())
        FollowText(file, calls);
    FHandles = MarkBreakpoints(E, P, L, false, file);
    if (calls.isEmpty())
        return;
    // A breakpoint whose line holds no debug call belongs to another text: it gets no mark.
    for (auto it = FHandles.begin(); it != FHandles.end();) {
        // Read before the handle is deleted, since a deleted marker no longer has a line.
        const int line = E.markerLine(it.value());
        if (calls.contains(line)) {
            ++it;
            continue;
        }
        E.markerDeleteHandle(it.value());
        // MarkBreakpoints returns no handle for the line background, so it is removed by line
        // here.
        if (L.CurrentBreakpointRow == it.key() + 1)
            E.markerDelete(line, kMarkerLine);
        it = FHandles.erase(it);
    }
}

// Handles are dropped along with the markers, so later edits find none to follow.
void TBreakpointLineFollower::Clear() {
    ClearBreakpointMarks(E);
    FHandles.clear();
}

void TBreakpointLineFollower::SyncBreakpointLines() {
    for (int row = 0; row < G.rowCount(); ++row) {
        const int32_t key = G.KeyOfRow(row);
        const auto handle = FHandles.constFind(key);
        auto b = P.Breakpoints.find(key);
        if (handle == FHandles.constEnd() || b == P.Breakpoints.end())
            continue;
        const int line = E.markerLine(*handle);
        if (line < 0 || line + 1 == b->CLineNum)
            continue;
        b->CLineNum = line + 1;
        G.GreyAddress(key);
    }
}

// Greys one row per call: the first in grid order that shows the same address and is not grey yet.
// That may be another breakpoint's row, and repeated calls work through the rows sharing the
// address.
void TBreakpointLineFollower::GreyBreakpointRow(int32_t key) {
    const TBreakpoint* b = L.Find(key);
    if (!b)
        return;
    const QString address = BreakpointAddressText(b->Address);
    for (int row = 0; row < G.rowCount(); ++row) {
        const int32_t other = G.KeyOfRow(row);
        const TBreakpoint* o = L.Find(other);
        if (o && !G.IsGrey(other) && BreakpointAddressText(o->Address) == address) {
            G.GreyRow(other);
            return;
        }
    }
}

void TBreakpointLineFollower::MemoBreakpointLineChange(int32_t key) {
    GreyBreakpointRow(key);
}
