/*
 * Turns a compiler run into what the user sees: coloured log rows, numbered grid rows, editor
 * underlines and jump targets. SortCompilerOutput takes the counts from standard output, and
 * ReadErrFile fills the error and warning grids from the message file, without touching those
 * counts. Errors and warnings of this program are numbered on from the counts and placed in the
 * rows after them, so they are to be added once the output is sorted. The free functions at the
 * end work on the finished grids and link their rows to lines of the source editor.
 */
#include "ide/build/compilermessages.h"

#include "common/ansitext.h"
#include "common/htmltext.h"
#include "logs/outputlogs.h"
#include "platform/regularfile.h"

#include <QDir>

#include <algorithm>

namespace {

const QString kFontEnd = QStringLiteral("</FONT>");
const QString kBlack = QStringLiteral("<FONT color=\"#000000\">");

} // namespace

// Works from the outside in: the tag goes at the first blank, the text at the first " : ", and the
// last blank of the remainder parts file and line. "Error[12] C:\p\main.c 57 : Undefined symbol"
// leaves "C:\p\main.c 57", hence line "57" and file "C:\p\main.c".
TErrLineKind ParseErrLine(const QString& line, QString& text, QString& fileName, QString& lineNo) {
    // The search covers the whole line and respects letter case; a line holding both words is an
    // error, because that test comes first.
    const TErrLineKind kind = line.contains(QLatin1String("Error"))     ? elError
                              : line.contains(QLatin1String("Warning")) ? elWarning
                                                                        : elOther;
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    // The message tag ends at the first blank; a line without one has no tag to remove.
    QString rest = blank < 0 ? line : line.mid(blank + 1);
    const QLatin1String separator(" : ");
    const qsizetype at = rest.indexOf(separator);
    if (at >= 0) {
        text = rest.mid(at + separator.size());
        rest.truncate(at);
    } else {
        text = rest.mid(1);
    }
    while (text.startsWith(QLatin1Char(' ')))
        text.remove(0, 1);
    const qsizetype last = rest.lastIndexOf(QLatin1Char(' '));
    if (last < 0) {
        fileName = rest;
        lineNo = rest;
    } else {
        lineNo = rest.mid(last + 1).trimmed();
        fileName = rest.left(last);
    }
    return kind;
}

QString AbsoluteFrom(const QString& path, const QString& baseDir) {
    // Without this test an empty path would turn into the base folder itself.
    if (path.isEmpty())
        return path;
    return QDir::cleanPath(QDir(baseDir).absoluteFilePath(path));
}

QStringList SplitTextLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << text.mid(start, i - start);
            // The LF of a CR LF pair is skipped here, or it would give an extra empty line. Blank
            // lines in the text are kept: "a", CR LF, LF, "b" gives "a", "" and "b".
            if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}

TBuildMessages::TBuildMessages(TLineLog& buildLog) : BuildLog(buildLog) {}

// The next-row numbers go back to 1 together with the counters at 0, because grid rows count from
// 1 and an added row must follow the counted ones.
void TBuildMessages::Clear() {
    Errors.Reset();
    Warnings.Reset();
    Messages.Reset();
    ErrorCount = WarningCount = MessageCount = 0;
    OptionError = false;
    FNextErrorRow = FNextWarningRow = 1;
}

void TBuildMessages::LogRow(const QString& html) {
    BuildLog.Append(html, false);
}

// Each line takes the first branch that matches, so the order of the tests matters: a line naming
// the HEX file is shown as a result even if it also holds "Warning" or "Error". Both file names
// are compared in upper case, which makes letter case irrelevant for them, but not for the
// keywords.
void TBuildMessages::SortCompilerOutput(const QString& output, const QString& baseName) {
    const QStringList lines = SplitTextLines(output);
    const QString hexName = (baseName + QStringLiteral(".hex")).toUpper();
    const QString cName = (baseName + QStringLiteral(".c")).toUpper();
    const QString blue = QStringLiteral("<FONT color=\"#0000FF\">");
    const QString orange = QStringLiteral("<FONT color=\"#CA6500\">");
    const QString red = QStringLiteral("<FONT color=\"#D20000\">");
    const QString blueBold = QStringLiteral("<FONT color=\"#0000FF\"><B>");
    const QString boldEnd = QStringLiteral("</B></FONT>");
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const QString html = TextToHTML(line);
        // The first line is shown as a heading and never counted, whatever words it holds.
        if (i == 0) {
            LogRow(blueBold + html + boldEnd);
            continue;
        }
        // Such a line is kept out of both "Error" branches below, so it is neither red nor
        // counted.
        const bool errorOptions = line.contains(QLatin1String("Error options"));
        if (line.contains(QLatin1String("Message"))) {
            LogRow(blue + html + kFontEnd);
            ++MessageCount;
            Messages.SetRow(MessageCount,
                            TBuildRow{bpMessage, QString::number(MessageCount), QStringLiteral("C"),
                                      TextToHTML(line.mid(9)), QString(), QString()});
        } else if (line.contains(QLatin1String("OPTION ERROR:"))) {
            LogRow(html);
            const int n = RaiseError();
            LogRow(QStringLiteral("<B><FONT color=\"#D20000\">Error[%1] Compiler option error.</B></FONT>")
                       .arg(n));
            // The row is placed by its error number, because FNextErrorRow is set only after the
            // loop.
            Errors.SetRow(
                n, TBuildRow{bpError, QString::number(n), QStringLiteral("I"),
                             kBlack + QStringLiteral("Compiler option error. See Info tab.") + kFontEnd,
                             QString(), QString()});
            OptionError = true;
        } else if (line.toUpper().contains(hexName)) {
            LogRow(blueBold + html + boldEnd);
        } else if (line.contains(QLatin1String("Warning["))) {
            LogRow(orange + QStringLiteral("<B>") + html + boldEnd);
        } else if (line.contains(QLatin1String("Warning"))) {
            LogRow(orange + html + kFontEnd);
            ++WarningCount;
        } else if (line.contains(QLatin1String("Error[")) && !errorOptions) {
            LogRow(red + QStringLiteral("<B>") + html + boldEnd);
            ++ErrorCount;
        } else if (line.contains(QLatin1String("Error")) && !errorOptions) {
            LogRow(red + html + kFontEnd);
        } else if (line.toUpper().contains(cName)) {
            LogRow(blueBold + html + boldEnd);
        } else {
            LogRow(html);
        }
    }
    // Rows up to the count are left to the compiler's messages. After 3 counted errors, the next
    // AddIdeError takes number 4 and row 4.
    FNextErrorRow = ErrorCount + 1;
    FNextWarningRow = WarningCount + 1;
}

// The text goes into the log and the grid as HTML just as it is, without the TextToHTML that
// compiler text passes through. The line cell stays empty, so the row gets no editor mark, is
// never greyed by an edit and cannot be jumped to.
void TBuildMessages::AddIdeError(const QString& text, const QString& path) {
    const int n = RaiseError();
    LogRow(QStringLiteral("<B><FONT color=\"#D20000\">Error[%1] ").arg(n) + text +
           QStringLiteral("</B></FONT>"));
    AppendErrorRow(TBuildRow{bpError, QString::number(n), QStringLiteral("I"), kBlack + text + kFontEnd,
                             QString(), AbsoluteFrom(path, QString())});
}

void TBuildMessages::AddIdeWarning(const QString& text, const QString& path) {
    const int n = RaiseWarning();
    LogRow(QStringLiteral("<B><FONT color=\"#CA6500\">Warning[%1] ").arg(n) + text +
           QStringLiteral("</B></FONT>"));
    AppendWarningRow(TBuildRow{bpWarning, QString::number(n), QStringLiteral("I"), kBlack + text + kFontEnd,
                               QString(), AbsoluteFrom(path, QString())});
}

bool TBuildMessages::ReadErrFile(const QString& errPath, const QString& baseDir) {
    // Only a regular file within the limit: a FIFO or a device in the file's place would hold the
    // build for ever or read without end.
    QByteArray bytes;
    if (ReadRegularFile(errPath, MaxErrFileSize, bytes) != TReadFile::Ok)
        return false;
    const QStringList lines = SplitTextLines(AnsiToString(bytes));
    // Each grid has its own row counter, so errors and warnings may alternate in the file and
    // still fill their grids without gaps.
    int errorRow = 1;
    int warningRow = 1;
    for (const QString& line : lines) {
        QString text, fileName, lineNo;
        const TErrLineKind kind = ParseErrLine(line, text, fileName, lineNo);
        // Skipped before a row is taken, so lines of another kind use up no number.
        if (kind == elOther)
            continue;
        const bool error = kind == elError;
        int& row = error ? errorRow : warningRow;
        const TBuildRow r{error ? bpError : bpWarning,
                          QString::number(row),
                          QStringLiteral("C"),
                          kBlack + TextToHTML(text) + kFontEnd,
                          lineNo,
                          AbsoluteFrom(fileName, baseDir)};
        (error ? Errors : Warnings).SetRow(row, r);
        ++row;
    }
    return true;
}

void TBuildMessages::GreyBuildRowsOfLine(int line) {
    const QString wanted = QString::number(line);
    for (TBuildGrid* grid : {&Warnings, &Errors}) {
        for (int n = 1; n <= grid->DataRows(); ++n) {
            const TBuildRow& r = grid->Row(n);
            if (!r.Number.isEmpty() && !r.Line.isEmpty() && !grid->IsGrey(n) && r.Line == wanted) {
                grid->GreyRow(n);
                // Leaves only the inner loop: at most one row per grid turns grey in a call, and a
                // further call for the same line reaches the next one.
                break;
            }
        }
    }
}

QString BuildHeaderText(int section, const TBuildMessages& messages) {
    switch (section) {
    case 1:
        return QStringLiteral("  Errors [%1]").arg(messages.ErrorCount);
    case 2:
        return QStringLiteral("  Warnings [%1]").arg(messages.WarningCount);
    case 3:
        return QStringLiteral("  Messages [%1]").arg(messages.MessageCount);
    default:
        return QStringLiteral("  Info");
    }
}

// A mark normally runs from the first character that is not a space to the end of the line: "    x
// = 1;" gives column 4 and length 6.
QList<TEditorMark> EditorMarks(const TBuildMessages& messages, const std::function<QString(int)>& lineText) {
    QList<TEditorMark> marks;
    auto leading = [](const QString& s) {
        qsizetype m = 0;
        while (m < s.size() && s[m] == QLatin1Char(' '))
            ++m;
        return static_cast<int>(m);
    };
    for (const TBuildGrid* grid : {&messages.Warnings, &messages.Errors}) {
        const bool error = grid == &messages.Errors;
        for (int n = 1; n <= grid->DataRows(); ++n) {
            const TBuildRow& r = grid->Row(n);
            bool numbered = false, lined = false;
            const int number = HTMLToText(r.Number).toInt(&numbered);
            const int line = HTMLToText(r.Line).toInt(&lined);
            // Rows without a number or a line, such as those added by AddIdeError, have no place
            // in the editor.
            if (!numbered || !lined)
                continue;
            const QString s = lineText(line);
            // Null means the line does not exist; an empty line does exist and gets a mark of
            // length 0.
            if (s.isNull())
                continue;
            const int m = leading(s);
            TEditorMark mark{error, number, line, m, static_cast<int>(s.size()) - m};
            // A warning that names a token after ": " is narrowed to that token. The test reads
            // the row's HTML, where a bare "<" starts a tag, while the token is cut from the plain
            // text. For the token "foo" and the line "  int foo;" the mark has column 6 and length
            // 3.
            if (!error && r.Description.contains(QLatin1String(": <"))) {
                const QString plain = HTMLToText(r.Description);
                const QString token = plain.mid(plain.indexOf(QLatin1String(": ")) + 2);
                // An empty token is ruled out first, since indexOf would find it at 0. A token
                // that is not in the line drops the mark altogether.
                const qsizetype at = token.isEmpty() ? -1 : s.indexOf(token);
                if (at < 0)
                    continue;
                mark.Column = static_cast<int>(at);
                mark.Length = static_cast<int>(token.size());
            }
            marks << mark;
        }
    }
    return marks;
}

// The error flag goes along with the number because both grids count from 1, so error 1 and
// warning 1 can exist together.
void SyncBuildGridLines(TBuildMessages& messages,
                        const std::function<int(bool error, int number)>& markLine) {
    for (TBuildGrid* grid : {&messages.Warnings, &messages.Errors}) {
        const bool error = grid == &messages.Errors;
        for (int n = 1; n <= grid->DataRows(); ++n) {
            const TBuildRow& r = grid->Row(n);
            bool numbered = false;
            const int number = HTMLToText(r.Number).toInt(&numbered);
            if (!numbered || HTMLToText(r.Line).isEmpty())
                continue;
            // With 0 the row keeps its last known line.
            if (const int line = markLine(error, number); line > 0)
                grid->SetLine(n, line);
        }
    }
}

// The cells may hold HTML, so they are converted to plain text before use. When the line is no
// number, jump.Line has already been overwritten with 0, so the caller may use jump only after
// true.
bool BuildRowJump(const TBuildGrid& grid, int row, TBuildJump& jump) {
    if (row < 1 || row > grid.DataRows())
        return false;
    const TBuildRow& r = grid.Row(row);
    bool ok = false;
    jump.Line = HTMLToText(r.Line).toInt(&ok);
    if (!ok)
        return false;
    jump.File = HTMLToText(r.File);
    jump.Mark = grid.IsGrey(row) ? 0 : grid.Kind() == bgError ? 1 : grid.Kind() == bgWarning ? 2 : 0;
    return true;
}

// A grid 800 wide with 400 taken and a bar of 17 leaves 378; at a width of 600 the remainder is
// 178, and the minimum of 300 applies.
int BuildLastColumnWidth(int gridWidth, int otherColumns, int scrollBarWidth) {
    return std::max(300, gridWidth - otherColumns - 5 - scrollBarWidth);
}
