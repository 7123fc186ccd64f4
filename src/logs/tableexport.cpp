/*
 * Exports tables as CSV, HTML, RTF, text or XLS, saves pictures, and builds the titles and file
 * names that go with them. WriteExportTable works on a copy: it adapts headings and merges to the
 * format, adds the title rows and hands the copy to one writer. The writers for text formats fill
 * the buffer from Line(), close each row with EndLine() and finish with Commit().
 * ConvertNetworkTable changes its table in place and counts rows without title rows, so it has to
 * run before WriteExportTable.
 */
#include "logs/tableexport.h"

#include "platform/shellhelpers.h"

#include "common/displaynames.h"
#include "common/htmltext.h"
#include "logs/csvfield.h"
#include "logs/logfile.h"
#include "logs/xlsworkbook.h"
#include "platform/clock.h"
#include "state/project.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>

#include <algorithm>

namespace {

// Without an open project the name is empty, and a name from NetworkExportName then starts with
// the underscore.
QString ProjectName() {
    return CurrentProject ? CurrentProject->FName : QString();
}

// Taken from the program's clock and expressed in local time, so the dates in file names are local
// dates.
QDateTime Now() {
    return QDateTime::fromMSecsSinceEpoch(Clock().SystemMs());
}

// Cells of row 0 that a merge covers (not its first cell) are emptied, so that CSV and text write
// each group heading once.
void EmptyMergedHeadings(TExportTable& t) {
    if (t.Cells.isEmpty())
        return;
    // A merge at column 2 with a span of 3 keeps cell 2 and empties 3 and 4. A span reaching past
    // the end of the row is cut by the size check.
    QStringList& row = t.Cells[0];
    for (const TExportTable::TMerge& m : std::as_const(t.Merges))
        if (m.Row == 0)
            for (int c = m.Column + 1; c < m.Column + m.Span && c < row.size(); ++c)
                row[c].clear();
}

// Two rows more at the top (a fourth when there are then three), the title in cell 0,0.
void InsertTitleRows(TExportTable& t, const QString& title) {
    t.Cells.insert(0, QStringList{title});
    t.Cells.insert(1, QStringList());
    if (t.Cells.size() == 3)
        t.Cells.append(QStringList());
    // The existing merges move down with their rows before the title's merge is added; the other
    // way round the title's merge would be shifted to row 2 as well.
    for (TExportTable::TMerge& m : t.Merges)
        m.Row += 2;
    t.Merges.prepend({0, 0, std::max(1, t.TitleSpan)});
}

void WriteCsv(const QString& fileName, const TExportTable& t) {
    TLogTextFile f(fileName, true);
    for (const QStringList& row : t.Cells) {
        QString& line = f.Line();
        for (int c = 0; c < row.size(); ++c) {
            if (c)
                line += QLatin1Char(';');
            line += CsvField(row[c], QLatin1Char(';'));
        }
        f.EndLine();
    }
    f.Commit();
}

// The first cell of a merge at (row, column), or null.
const TExportTable::TMerge* MergeAt(const TExportTable& t, int row, int column) {
    // A merge with a span of 1 counts as none, so a caller may take any result as covering at
    // least two columns.
    for (const TExportTable::TMerge& m : t.Merges)
        if (m.Row == row && m.Column == column && m.Span > 1)
            return &m;
    return nullptr;
}

void WriteHtml(const QString& fileName, const TExportTable& t) {
    TLogTextFile f(fileName, true);
    // Counted after the title rows went in, so a title merge wider than the table adds columns.
    // Shorter rows are filled up, because Cell() gives an empty text outside the table.
    const int columns = t.ColumnCount();
    f << QStringLiteral("<html>") << QStringLiteral("<head>")
      << QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">")
      << QStringLiteral("</head>") << QStringLiteral("<body>") << QStringLiteral("<table border=\"0\">");
    for (int r = 0; r < t.Cells.size(); ++r) {
        QString& line = f.Line();
        line += QStringLiteral("<tr>");
        // The step is the span: the cells under a colspan must not be written, or the row would
        // grow too wide.
        for (int c = 0; c < columns;) {
            const TExportTable::TMerge* m = MergeAt(t, r, c);
            const int span = m ? std::min(m->Span, columns - c) : 1;
            line += span > 1 ? QStringLiteral("<td colspan=\"%1\">").arg(span) : QStringLiteral("<td>");
            // Line breaks are replaced after TextToHTML, so that the inserted tag does not go
            // through that conversion itself.
            line += TextToHTML(t.Cell(r, c)).replace(QLatin1String("\r\n"), QLatin1String("<br>")) +
                    QStringLiteral("</td>");
            c += span;
        }
        line += QStringLiteral("</tr>");
        f.EndLine();
    }
    f << QStringLiteral("</table>") << QStringLiteral("</body>") << QStringLiteral("</html>");
    f.Commit();
}

// RTF text: the control characters escaped, anything beyond ASCII as a Unicode escape.
QString RtfText(const QString& s) {
    QString out;
    for (const QChar c : s) {
        // A Unicode escape takes a signed 16-bit number: U+20AC becomes 8364, while U+FFFD becomes
        // -3. The question mark after it is what a reader without Unicode support shows. A
        // carriage return is dropped, so a CR LF pair gives a single line break.
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += QLatin1Char('\\');
            out += c;
        } else if (u == '\n')
            out += QStringLiteral("\\line ");
        else if (u == '\r')
            continue;
        else if (u < 0x80)
            out += c;
        else
            out += QStringLiteral("\\u%1?").arg(int16_t(u));
    }
    return out;
}

void WriteRtf(const QString& fileName, const TExportTable& t) {
    TLogTextFile f(fileName);
    // At least one column, since an RTF row needs a cell definition even when the table is empty.
    const int columns = std::max(1, t.ColumnCount());
    f << QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}")
      << QStringLiteral("\\f0\\fs18");
    constexpr int kCellWidth = 1400; // twips
    for (int r = 0; r < t.Cells.size(); ++r) {
        QString& line = f.Line();
        line += QStringLiteral("\\trowd\\trgaph60");
        // Cells a merge covers carry \clmrg after the merge's first cell, which carries \clmgf.
        std::vector<int> merged(size_t(columns), 0);
        // Marks per column: 0 for a plain cell, 1 for the first cell of a merge, 2 for a covered
        // one.
        for (int c = 0; c < columns; ++c)
            if (const TExportTable::TMerge* m = MergeAt(t, r, c)) {
                merged[size_t(c)] = 1;
                for (int k = c + 1; k < std::min(columns, c + m->Span); ++k)
                    merged[size_t(k)] = 2;
            }
        // The number after cellx is the right edge of the cell, not its width, so it adds up:
        // 1400, 2800, 4200 for the first three columns.
        for (int c = 0; c < columns; ++c)
            line += (merged[size_t(c)] == 1   ? QStringLiteral("\\clmgf")
                     : merged[size_t(c)] == 2 ? QStringLiteral("\\clmrg")
                                              : QString()) +
                    QStringLiteral("\\cellx%1").arg((c + 1) * kCellWidth);
        // A covered cell loses its text but still gets its end mark, because a row needs as many
        // cell ends as it has cell definitions.
        for (int c = 0; c < columns; ++c)
            line += QStringLiteral("\\pard\\intbl ") +
                    (merged[size_t(c)] == 2 ? QString() : RtfText(t.Cell(r, c))) + QStringLiteral("\\cell");
        line += QStringLiteral("\\row");
        f.EndLine();
    }
    f << QStringLiteral("\\pard}");
    f.Commit();
}

// Plain text: each column as wide as its widest cell, one blank between columns, the title line and
// an empty line before the table.
void WriteTxt(const QString& fileName, const TExportTable& t, const QString& title) {
    const int columns = t.ColumnCount();
    // ColumnCount() is never below the size of a row, so the indexes below stay in range. Columns
    // that only a merge reaches keep the width 0.
    std::vector<qsizetype> width(size_t(columns), 0);
    for (const QStringList& row : t.Cells)
        for (int c = 0; c < row.size(); ++c)
            width[size_t(c)] = std::max(width[size_t(c)], row[c].size());
    TLogTextFile f(fileName, true);
    f << title << QString();
    for (const QStringList& row : t.Cells) {
        QString& line = f.Line();
        for (int c = 0; c < columns; ++c) {
            if (c)
                line += QLatin1Char(' ');
            line += row.value(c).leftJustified(width[size_t(c)], QLatin1Char(' '));
        }
        // Padding after the last text is cut; a row without text becomes an empty line.
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        f.EndLine();
    }
    f.Commit();
}

// The placeholders "-" and "?" and empty cells are not numbers; they are left alone instead of
// failing the row.
bool IsNumberCell(const QString& s) {
    return !s.isEmpty() && s != QLatin1String("-") && s != QLatin1String("?");
}

// The conversions of one row in their order; false when one fails (the rest of the row is left).
bool ConvertRow(QStringList& row, int index, bool newerSeries, TTableFormat format) {
    // Pads a short row with empty cells up to the wanted column. Appending can move the cells, so
    // a returned reference must not be used after a later call that lengthens the row.
    auto cell = [&](int c) -> QString& {
        while (row.size() <= c)
            row.append(QString());
        return row[c];
    };
    bool ok = true;
    if (QString& rssi = cell(16); IsNumberCell(rssi) && newerSeries) {
        // The raw value is offset by 130: 65 becomes "-65 dBm".
        const int v = rssi.toInt(&ok);
        if (!ok)
            return false;
        rssi = QString::number(v - 130) + QStringLiteral(" dBm");
    }
    if (QString& supply = cell(17); IsNumberCell(supply)) {
        const int v = supply.toInt(&ok);
        if (!ok)
            return false;
        double volts = 0;
        // Newer series divide: 40 gives 261.12 / 87, shown as "3.00 V", and 127 is refused because
        // the divisor would be 0. The older series is linear: 7 gives 0.7 + 2.3, also "3.00 V".
        if (newerSeries) {
            if (v == 127)
                return false;
            volts = 261.12 / (127 - v);
        } else {
            volts = v * 0.1 + 2.3;
        }
        supply = QString::number(volts, 'f', 2) + QStringLiteral(" V");
    }
    // Only these two formats need the breaks joined; WriteHtml makes its own line breaks from the
    // same CR LF pairs.
    if (format == tfCSV || format == tfRTF)
        for (int c : {18, 19})
            cell(c).replace(QLatin1String("\r\n"), QLatin1String("|"));
    // Here "-" is a value and becomes "No", unlike in the other columns. Row 2 is left out and
    // keeps its text.
    if (QString& discovered = cell(5);
        index >= 3 && !discovered.isEmpty() && discovered != QLatin1String("?"))
        discovered = discovered == QLatin1String("-") ? QStringLiteral("No") : QStringLiteral("Yes");
    // Only "1" and "2" mean "Yes"; other values give "No", while "-", "?" and an empty cell stay
    // as they are.
    if (QString& accessible = cell(6); IsNumberCell(accessible))
        accessible = (accessible == QLatin1String("1") || accessible == QLatin1String("2"))
                         ? QStringLiteral("Yes")
                         : QStringLiteral("No");
    return true;
}

} // namespace

int TExportTable::ColumnCount() const {
    int n = 0;
    for (const QStringList& row : Cells)
        n = std::max(n, int(row.size()));
    // A merge may reach past the longest row, and its columns count too.
    for (const TMerge& m : Merges)
        n = std::max(n, m.Column + m.Span);
    return n;
}

void WriteExportTable(const QString& fileName, TTableFormat format, const TExportTable& table,
                      const QString& title) {
    // The caller's table stays unchanged; the edits below touch only this copy.
    TExportTable t = table;
    if (format == tfCSV || format == tfTXT) {
        // Must come before InsertTitleRows, which moves the group headings away from row 0. The
        // title's merge added later has no effect on CSV, as WriteCsv does not look at merges.
        EmptyMergedHeadings(t);
        t.Merges.clear();
    }
    // Text gets its title from WriteTxt instead.
    if (format != tfTXT)
        InsertTitleRows(t, title);
    switch (format) {
    case tfCSV:
        WriteCsv(fileName, t);
        break;
    case tfHTML:
        WriteHtml(fileName, t);
        break;
    case tfRTF:
        WriteRtf(fileName, t);
        break;
    case tfTXT:
        WriteTxt(fileName, t, title);
        break;
    case tfXLS:
        WriteXlsWorkbook(fileName, t);
        break;
    }
}

void ConvertNetworkTable(TExportTable& table, bool newerSeries, TTableFormat format) {
    // Rows 0 and 1 are skipped as headings. A row that fails does not stop the following ones. Run
    // this once per table: a supply cell already reading "3.00 V" no longer parses as a number,
    // and the rest of its row would be left.
    for (int r = 2; r < table.Cells.size(); ++r)
        ConvertRow(table.Cells[r], r, newerSeries, format);
}

QString RFScannerTableTitle(int band) {
    return QStringLiteral("RF Scanner ") + RFBandToStr(band, true) + QStringLiteral(": ") + XmlInfo();
}

QString NetworkTableTitle() {
    return QStringLiteral("ORVNET Network Manager: ") + XmlInfo();
}

QString RFScannerExportName(int band, int channelMin, int channelMax) {
    QString name = QStringLiteral("RFScanner_") + RFBandToStr(band, false) + QLatin1Char('_') +
                   QString::number(channelMin);
    // The upper channel appears only for a real range; equal limits give just the one number.
    if (channelMin < channelMax)
        name += QStringLiteral("to") + QString::number(channelMax);
    return name + QLatin1Char('_') + Now().toString(QStringLiteral("yyMMdd"));
}

QString NetworkExportName(const QString& coordinatorMID) {
    return ProjectName() + QLatin1Char('_') + coordinatorMID + QLatin1Char('_') +
           Now().toString(QStringLiteral("yyMMdd"));
}

QString PictureExportFileName(const QString& fileName, int filterIndex) {
    static const char* const ext[] = {".bmp", ".png", ".tif", ".jpg", ".xml"};
    // The filter index counts from 1 and is clamped, so 0 gives ".bmp" and 9 gives ".xml".
    return ChangeFileExt(fileName, QLatin1String(ext[std::clamp(filterIndex, 1, 5) - 1]));
}

QString TableExportFileName(const QString& fileName, int filterIndex) {
    // The order has to match the values of TTableFormat, or the extension and the written format
    // would differ.
    static const char* const ext[] = {".csv", ".html", ".rtf", ".txt", ".xls"};
    return ChangeFileExt(fileName, QLatin1String(ext[std::clamp(filterIndex, 1, 5) - 1]));
}

TPictureKind PictureKindOfFilter(int filterIndex) {
    // Filter order and kind values differ: filter 4 is pkJPEG, whose value is 1. Every index not
    // listed, 5 included, gives pkPNG.
    switch (filterIndex) {
    case 1:
        return pkBMP;
    case 3:
        return pkTIFF;
    case 4:
        return pkJPEG;
    default:
        return pkPNG;
    }
}

void SavePicture(const QImage& picture, int kind, const QString& fileName) {
    const char* format = kind == pkBMP ? "bmp" : kind == pkJPEG ? "jpg" : kind == pkTIFF ? "tif" : "png";
    // The data goes to a temporary file that replaces the target only on commit; when writing
    // fails, an existing file keeps its content.
    QSaveFile file(fileName);
    QString reason;
    if (file.open(QIODevice::WriteOnly)) {
        // For JPEG the picture is converted to RGB32 first, as that format has no transparency.
        QImageWriter writer(&file, format);
        // JPEG keeps the encoder's default quality.
        if (writer.write(kind == pkJPEG ? picture.convertToFormat(QImage::Format_RGB32) : picture) &&
            file.commit())
            return;
        // UnknownError is the writer's state when it has noted no error, as when the commit
        // failed; the reason then comes from the file.
        reason = writer.error() != QImageWriter::UnknownError ? writer.errorString() : file.errorString();
    } else {
        reason = file.errorString();
    }
    throw ELogSaveError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, reason).toStdString());
}
