#include "tools/debugger/ui/breakpointmarks.h"

#include "state/project.h"
#include "tools/debugger/breakpointlist.h"

#include <Qsci/qsciscintilla.h>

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

void MarkBreakpoints(QsciScintilla& e, const TProject& p, const TBreakpointList& list, bool listing,
                     const QString& file) {
    ClearBreakpointMarks(e);
    if (!list.HasTable())
        return;
    for (const TBreakpoint& b : p.Breakpoints) {
        if (!listing && b.Source != file)
            continue;
        const int line = (listing ? b.LLineNum : b.CLineNum) - 1;
        if (line < 0)
            continue;
        const bool current = list.CurrentBreakpointRow == b.ID + 1;
        e.markerAdd(line, MarkerOf(current ? biCurrent : BreakpointIcon(b)));
        if (current)
            e.markerAdd(line, kMarkerLine);
    }
}

int BreakpointMarkAt(QsciScintilla& e, int line) {
    const unsigned mask = unsigned(e.markersAtLine(line));
    for (auto [marker, icon] : {std::pair{kMarkerCurrent, int(biCurrent)}, std::pair{kMarkerHitCount, int(biHitCount)},
                                std::pair{kMarkerAutoSkip, int(biAutoSkip)}, std::pair{kMarkerPlain, int(biPlain)}})
        if (mask & (1u << marker))
            return icon;
    return 0;
}
