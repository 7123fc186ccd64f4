#pragma once

class QColor;
class QString;
class QsciScintilla;
class TProject;
class TBreakpointList;

// The breakpoint marks in the gutter of the C editor (listing false: the breakpoints of that file
// at their C lines) or of the listing viewer (all breakpoints at their listing lines); the current
// stop shows its own mark and a highlighted line.
void DefineBreakpointMarkers(QsciScintilla& editor);
void ClearBreakpointMarks(QsciScintilla& editor);
void MarkBreakpoints(QsciScintilla& editor, const TProject& project, const TBreakpointList& list, bool listing,
                     const QString& file);
// The icon index a line's mark shows; 0 without a mark (for tests and hints).
int BreakpointMarkAt(QsciScintilla& editor, int line);
// The colour of a breakpoint icon (grid and gutter).
QColor BreakpointIconColor(int icon);
