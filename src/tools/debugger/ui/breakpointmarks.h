#pragma once

#include <QHash>
#include <QList>
#include <QObject>

#include <cstdint>

class QColor;
class QString;
class QsciScintilla;
class TProject;
class TBreakpointList;
class TBreakpointGridModel;

// The breakpoint marks in the gutter of the C editor (listing false: the breakpoints of that file
// at their C lines) or of the listing viewer (all breakpoints at their listing lines); the current
// stop shows its own mark and a highlighted line.
void DefineBreakpointMarkers(QsciScintilla& editor);
void ClearBreakpointMarks(QsciScintilla& editor);
// Returns the handle of each breakpoint's mark by its key: the mark moves with the text as it is edited.
QHash<int32_t, int> MarkBreakpoints(QsciScintilla& editor, const TProject& project,
                                    const TBreakpointList& list, bool listing, const QString& file);
// The icon index a line's mark shows; 0 without a mark (for tests and hints).
int BreakpointMarkAt(QsciScintilla& editor, int line);
// The key of the breakpoint whose mark is on a line (0-based) of the C editor showing file, or of
// the listing viewer; -1 for none.
int32_t BreakpointKeyAtLine(QsciScintilla& editor, const TProject& project, bool listing, const QString& file,
                            int line);
// The colour of a breakpoint icon (grid and gutter).
QColor BreakpointIconColor(int icon);

// Keeps the breakpoint grid in step with edits of the C source shown in an editor: a breakpoint's
// line follows its mark (the address then shows grey, the address being the build's), and an edit of
// a marked line greys the breakpoint's row until the next build lists the table anew.
class TBreakpointLineFollower : public QObject {
public:
    TBreakpointLineFollower(QsciScintilla& editor, TProject& project, TBreakpointList& list,
                            TBreakpointGridModel& grid);
    // Marks the breakpoints of file (listing false) and remembers which mark is whose. A text that
    // is not the one the table was built from (the source rewritten while the project was closed)
    // has its debug calls taken for the table's breakpoints, in order, when it holds as many of them
    // (their addresses go grey, as after an edit); otherwise only breakpoints whose line still holds
    // a debug call are marked. A text with no debug call of its own (macros) is marked as listed.
    void Mark(const QString& file);
    void Clear();
    // Each listed breakpoint takes its mark's current line (stored into the project).
    void SyncBreakpointLines();
    // Greys the first row not grey yet at the address of breakpoint key.
    void GreyBreakpointRow(int32_t key);
    // An edit touched the line holding breakpoint key's mark.
    void MemoBreakpointLineChange(int32_t key);

private:
    // The line (from 0) of the editor holds a call of a debug function outside a comment.
    bool HoldsDebugCall(int line) const;
    // The lines (from 0) that hold a debug call.
    QList<int> DebugCallLines() const;
    // The breakpoints of file move to the text's debug calls (calls) when they stand elsewhere
    // and the text holds as many.
    void FollowText(const QString& file, const QList<int>& calls);
    QsciScintilla& E;
    TProject& P;
    TBreakpointList& L;
    TBreakpointGridModel& G;
    QHash<int32_t, int> FHandles;
};
