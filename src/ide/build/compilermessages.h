#pragma once

#include "ide/build/buildgrid.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TLineLog;

// Far more messages than any compilation gives: a file past it is no message file of the compiler.
inline constexpr qint64 MaxErrFileSize = 16 << 20;

// The severity of one line of the compiler's message file.
enum TErrLineKind : uint8_t { elOther = 0, elError = 1, elWarning = 2 };

// Splits one line of the ".err" file, as "Error[12] C:\p\main.c 57 : Undefined symbol": the kind
// by the words "Error" and "Warning", then text, file and line. A file name holding blanks keeps
// them: the line number is the last word before " : ".
TErrLineKind ParseErrLine(const QString& line, QString& text, QString& fileName, QString& lineNo);

// What the user sees of one build: the Build log list, the three grids and their counters. The
// grids' compiler rows come from the message file, the counts from standard output, and the rows
// this program adds (IDE rows) follow on after the counted ones.
class TBuildMessages {
public:
    explicit TBuildMessages(TLineLog& buildLog);

    TLineLog& BuildLog;
    TBuildGrid Errors{bgError};
    TBuildGrid Warnings{bgWarning};
    TBuildGrid Messages{bgMessage};

    int ErrorCount = 0;
    int WarningCount = 0;
    int MessageCount = 0;
    bool OptionError = false; // the compiler refused an option

    // Clears the grids and counters for a new build (the Build log list is the build's to clear).
    void Clear();

    // Sorts the compiler's standard output into the Build log, counts errors, warnings and
    // messages, and fills the message rows. baseName is the source's file name without extension.
    void SortCompilerOutput(const QString& output, const QString& baseName);

    // An error or warning of this program, text T about file P: counted, logged and added as the
    // next IDE row.
    void AddIdeError(const QString& text, const QString& path);
    void AddIdeWarning(const QString& text, const QString& path);

    // The next error or warning number (the counter raised) and the next IDE row filled; for
    // items of more than one row.
    int RaiseError() { return ++ErrorCount; }
    int RaiseWarning() { return ++WarningCount; }
    void AppendErrorRow(const TBuildRow& row) { Errors.SetRow(FNextErrorRow++, row); }
    void AppendWarningRow(const TBuildRow& row) { Warnings.SetRow(FNextWarningRow++, row); }

    // Reads the compiler's message file into the grids from row 1 on; relative file names are
    // taken from baseDir. False when it is not a regular file within MaxErrFileSize or cannot be read.
    bool ReadErrFile(const QString& errPath, const QString& baseDir);

    // Greys, in the warning grid and then the error grid, the first row not yet grey that names
    // line `line`, after the user edited that line.
    void GreyBuildRowsOfLine(int line);

    // Appends a row to the Build log list as it is, without a time stamp.
    void LogRow(const QString& html);

private:
    int FNextErrorRow = 1;
    int FNextWarningRow = 1;
};

// The text of the Build window's header section (0 Info, 1 Errors, 2 Warnings, 3 Messages).
QString BuildHeaderText(int section, const TBuildMessages& messages);

// One underline the source editor shows for a row of the error or warning grid: its number,
// its line (from 1), the first column (from 0) and the length.
struct TEditorMark {
    bool Error = false;
    int Number = 0;
    int Line = 0;
    int Column = 0;
    int Length = 0;
};
// The marks of the grids' numbered rows, warnings first; lineText gives the editor's line (from 1)
// and null for a line beyond its text, whose row gets no mark.
QList<TEditorMark> EditorMarks(const TBuildMessages& messages, const std::function<QString(int)>& lineText);

// After an edit of the source: each numbered error and warning row whose editor mark still exists
// takes the mark's current line (markLine gives it from 1, or 0 when the mark is gone).
void SyncBuildGridLines(TBuildMessages& messages, const std::function<int(bool error, int number)>& markLine);

// Where a double click or Enter on a grid row leads: the file, the line and the mark colour (0 none
// for a grey row, 1 error, 2 warning). False for a row without a line number.
struct TBuildJump {
    QString File;
    int Line = 0;
    int Mark = 0;
};
bool BuildRowJump(const TBuildGrid& grid, int row, TBuildJump& jump);

// The width of a grid's last column after the window was resized: what the other columns leave,
// less 5 pixels and a shown scroll bar, never less than 300.
int BuildLastColumnWidth(int gridWidth, int otherColumns, int scrollBarWidth);

// A path made absolute against baseDir; an empty path stays empty.
QString AbsoluteFrom(const QString& path, const QString& baseDir);

// Splits a text into lines at CR LF, LF or CR (a trailing line end gives no empty last line).
QStringList SplitTextLines(const QString& text);
