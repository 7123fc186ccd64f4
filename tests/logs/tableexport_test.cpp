/*
 * Checks the export of grid tables and pictures by writing real files and reading them back. One
 * small network table feeds most tests: it goes through ConvertNetworkTable, which turns raw
 * readings into display text in place, then WriteExportTable, which puts a title row and an empty
 * row in front. The result is compared as split lines, as searched markup or, for workbooks,
 * through an external Python reader. In the files, table row r therefore stands at r + 2. Expected
 * titles and proposed names contain the fixture's fixed date and project name, so they change if
 * the fixture does.
 */
#include "logs/logfile.h"
#include "logs/logsaverfixture.h"
#include "logs/tableexport.h"
#include "platform/shellhelpers.h"

#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>

namespace {

// A network table as the grid shows it: two heading rows with the group headings of row 0 merged,
// then node rows.
TExportTable NetworkTable() {
    TExportTable t;
    t.TitleSpan = 15;
    QStringList h0(20), h1(20);
    // Both columns carry the group heading although the merge below joins them, so the tests can
    // tell whether a writer repeats it.
    h0[7] = h0[8] = QStringLiteral("FRC");
    h1[7] = QStringLiteral("Value");
    h1[8] = QStringLiteral("Response");
    h1[0] = QStringLiteral("Address");
    h1[16] = QStringLiteral("RSSI");
    h1[17] = QStringLiteral("Supply Voltage");
    t.Cells << h0 << h1;
    // Row 0, starting at column 7, two columns wide: columns 7 and 8 become one heading cell.
    t.Merges << TExportTable::TMerge{0, 7, 2};
    QStringList coordinator(20), node(20), odd(20);
    coordinator[0] = QStringLiteral("0");
    coordinator[5] = QStringLiteral("-");
    coordinator[6] = QStringLiteral("1");
    node[0] = QStringLiteral("1");
    node[5] = QStringLiteral("1");
    node[6] = QStringLiteral("0");
    node[16] = QStringLiteral("60");
    node[17] = QStringLiteral("63");
    // The line break, semicolon and, in the next cell, quotes are what the CSV writer has to
    // replace, quote or double.
    node[18] = QStringLiteral("8100ABCD\r\n12;34");
    node[19] = QStringLiteral("say \"hi\"");
    // This row holds values at the edge of each conversion: a dash where other rows have a flag, a
    // count of 2 instead of 0 or 1, an RSSI that is no number, and a voltage reading of 127.
    odd[0] = QStringLiteral("2");
    odd[5] = QStringLiteral("-");
    odd[6] = QStringLiteral("2");
    odd[16] = QStringLiteral("?");
    odd[17] = QStringLiteral("127");
    odd[18] = QStringLiteral("a\r\nb");
    t.Cells << coordinator << node << odd;
    return t;
}

class TableExportTest : public LogSaversTest {};

// Reads an .xls file back with an independent reader: the cells as rows of strings, and the merges.
QJsonDocument ReadXls(const QString& path) {
    QProcess p;
    // With -c, the file path arrives as sys.argv[1]. xlrd fills merged_cells only when
    // formatting_info is set. Cell values go through str, so a cell stored as a number would come
    // back as "60.0" rather than "60". json.dumps escapes non-ASCII characters, which keeps the
    // output independent of the console encoding.
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, json, xlrd\n"
                            "b = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
                            "s = b.sheet_by_index(0)\n"
                            "print(json.dumps({'cells': [[str(s.cell_value(r, c)) for c in range(s.ncols)] "
                            "for r in range(s.nrows)], 'merged': [list(m) for m in s.merged_cells]}))\n"),
             path});
    p.waitForFinished(20000);
    // A failed run is recorded but does not stop the caller; the empty output then parses to a
    // null document, and the callers' row counts fail on it.
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput());
}

} // namespace

TEST_F(TableExportTest, NetworkValuesAreConvertedUntilOneFails) {
    // The expected figures fit these sums. RSSI on the newer series is 60 - 130 = -70. Voltage
    // there is 261.12 / (127 - 63) = 4.08, whose divisor reaches zero at 127; on the older series
    // it is 2.3 + 63 * 0.1 = 8.60 and 2.3 + 127 * 0.1 = 15.00. After the failure at column 17,
    // columns 18, 5 and 6 of that row keep their raw text, so they must be converted later than
    // the voltage.
    const struct {
        bool Newer;
        TTableFormat Format;
        int Row;
        int Column;
        const char* Want;
    } cases[] = {
        {true, tfCSV, 3, 16, "-70 dBm"},
        {true, tfCSV, 3, 17, "4.08 V"},
        {false, tfCSV, 3, 16, "60"},
        {false, tfCSV, 3, 17, "8.60 V"},
        {true, tfCSV, 3, 18, "8100ABCD|12;34"},
        {true, tfHTML, 3, 18, "8100ABCD\r\n12;34"},
        {true, tfCSV, 2, 5, "-"},
        {true, tfCSV, 3, 5, "Yes"},
        {true, tfCSV, 2, 6, "Yes"},
        {true, tfCSV, 3, 6, "No"},
        // Row 4: 127 on the newer series divides by zero; the cells after it stay.
        {true, tfCSV, 4, 17, "127"},
        {true, tfCSV, 4, 18, "a\r\nb"},
        {true, tfCSV, 4, 5, "-"},
        {true, tfCSV, 4, 6, "2"},
        {false, tfCSV, 4, 17, "15.00 V"},
        {false, tfCSV, 4, 5, "No"},
        {false, tfRTF, 4, 6, "Yes"},
    };
    for (const auto& c : cases) {
        // Conversion changes the table in place, so each case starts from a new one.
        TExportTable t = NetworkTable();
        ConvertNetworkTable(t, c.Newer, c.Format);
        EXPECT_EQ(t.Cell(c.Row, c.Column), QLatin1String(c.Want)) << c.Row << "," << c.Column;
    }
}

TEST_F(TableExportTest, CsvHasTitleRowsQuotedFieldsAndEachGroupHeadingOnce) {
    TExportTable t = NetworkTable();
    ConvertNetworkTable(t, true, tfCSV);
    WriteExportTable(Path("t.csv"), tfCSV, t, NetworkTableTitle());
    const QList<QByteArray> lines = Read(Path("t.csv")).split('\n');
    // Title, empty line, five rows, one extra piece from the quoted break and the empty piece
    // after the last line end make nine. Splitting at the line feed leaves a carriage return on
    // each complete line.
    ASSERT_EQ(lines.size(), 9); // row 4's unconverted prebond cell holds a quoted line break
    // The version is the window's "major.minor" with two minor digits.
    EXPECT_EQ(lines[0],
              "\xEF\xBB\xBFORVNET Network Manager:  01.12.2026 10:00:00  Project: Demo  ORVA IDE: " +
                  ProgramVersionText().toLatin1() + "\r");
    EXPECT_TRUE(ProgramVersionText().contains(QRegularExpression("^\\d+\\.\\d\\d$")));
    EXPECT_EQ(RFScannerTableTitle(0),
              "RF Scanner 868 MHz:  01.12.2026 10:00:00  Project: Demo  ORVA IDE: " + ProgramVersionText());
    EXPECT_EQ(lines[1], "\r");
    // Seven separators lead to column 7 and twelve follow it, 19 for 20 cells: the merged
    // neighbour loses its text but keeps its place.
    EXPECT_EQ(lines[2].left(22), ";;;;;;;FRC;;;;;;;;;;;;");
    EXPECT_TRUE(lines[5].endsWith(";-70 dBm;4.08 V;\"8100ABCD|12;34\";\"say \"\"hi\"\"\"\r"))
        << lines[5].toStdString();
    EXPECT_TRUE(lines[6].endsWith(";?;127;\"a\r")) << lines[6].toStdString();
}

TEST_F(TableExportTest, TextHasTheTitleLineThenAnEmptyLine) {
    WriteExportTable(Path("t.txt"), tfTXT, NetworkTable(), QStringLiteral("Title"));
    const QList<QByteArray> lines = Read(Path("t.txt")).split('\n');
    EXPECT_EQ(lines[0], "\xEF\xBB\xBFTitle\r");
    EXPECT_EQ(lines[1], "\r");
    EXPECT_EQ(lines[2].count("FRC"), 1);
    EXPECT_TRUE(lines[3].startsWith("Address "));
    // The last 1 is the empty piece after the final line break.
    EXPECT_EQ(lines.size(), 2 + 5 + 2 + 1); // title, empty, 5 rows (two cells span two lines)
}

TEST_F(TableExportTest, HtmlAndRtfKeepTheMergedTitleAndEscapeCells) {
    TExportTable t = NetworkTable();
    t.Cells[3][1] = QStringLiteral("<b>&{x}\\");
    WriteExportTable(Path("t.html"), tfHTML, t, QStringLiteral("Title"));
    const QByteArray html = Read(Path("t.html"));
    EXPECT_TRUE(html.contains("<tr><td colspan=\"15\">Title</td>"));
    EXPECT_TRUE(html.contains("<td colspan=\"2\">FRC</td>"));
    EXPECT_TRUE(html.contains("&lt;b&gt;&amp;{x}\\"));
    WriteExportTable(Path("t.rtf"), tfRTF, t, QStringLiteral("Titl\u00e9"));
    const QByteArray rtf = Read(Path("t.rtf"));
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi"));
    // RTF writes a non-ASCII character as its decimal code, 233 for é, followed by a substitute
    // character for readers without Unicode support.
    EXPECT_TRUE(rtf.contains("\\pard\\intbl Titl\\u233?\\cell"));
    EXPECT_TRUE(rtf.contains("<b>&\\{x\\}\\\\"));
    // The first two cells of the title's merge: clmgf opens it, clmrg continues it, and the right
    // edges lie 1400 units apart.
    EXPECT_TRUE(rtf.contains("\\clmgf\\cellx1400\\clmrg\\cellx2800"));
    // Title, empty row and the five table rows.
    EXPECT_EQ(rtf.count("\\row"), 7);
}

TEST_F(TableExportTest, XlsIsAWorkbookWithTheSameCellsAndTitle) {
    TExportTable t = NetworkTable();
    ConvertNetworkTable(t, true, tfXLS);
    t.Cells[3][1] = QStringLiteral("Gr\u00fc\u00dfe");
    WriteExportTable(Path("t.xls"), tfXLS, t, QStringLiteral("Title"));
    const QJsonDocument doc = ReadXls(Path("t.xls"));
    const QJsonArray rows = doc[QStringLiteral("cells")].toArray();
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows[0][0].toString(), QStringLiteral("Title"));
    EXPECT_EQ(rows[2][7].toString(), QStringLiteral("FRC"));
    EXPECT_EQ(rows[5][1].toString(), QStringLiteral("Gr\u00fc\u00dfe"));
    EXPECT_EQ(rows[5][16].toString(), QStringLiteral("-70 dBm"));
    EXPECT_EQ(rows[5][18].toString(), QStringLiteral("8100ABCD\r\n12;34"));
    const QJsonArray merged = doc[QStringLiteral("merged")].toArray();
    // xlrd gives a merge as first row, end row, first column, end column, with the ends exclusive.
    // The title covers columns 0 to 14; the group heading, in table row 0, lands in sheet row 2
    // over columns 7 and 8.
    EXPECT_TRUE(merged.contains(QJsonArray{0, 1, 0, 15}));
    EXPECT_TRUE(merged.contains(QJsonArray{2, 3, 7, 9}));
}

TEST_F(TableExportTest, LargeXlsSpansManySectors) {
    TExportTable t;
    for (int r = 0; r < 3000; ++r)
        t.Cells << QStringList{QString::number(r), QStringLiteral("cell %1").arg(r)};
    WriteExportTable(Path("big.xls"), tfXLS, t, QStringLiteral("T"));
    const QJsonArray rows = ReadXls(Path("big.xls"))[QStringLiteral("cells")].toArray();
    ASSERT_EQ(rows.size(), 3002);
    // Record 2999 sits at 2999 + 2, so reading it proves the sheet is complete to its end.
    EXPECT_EQ(rows[3001][1].toString(), QStringLiteral("cell 2999"));
}

TEST_F(TableExportTest, PicturesDecodeBackInTheirFormat) {
    // A new QImage has undefined pixels, so the fill must come before the left half is painted
    // grey.
    QImage picture(64, 40, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    for (int x = 0; x < 32; ++x)
        for (int y = 0; y < 40; ++y)
            picture.setPixelColor(x, y, QColor(0x46, 0x46, 0x46));
    const struct {
        int Filter;
        const char* Format;
    } cases[] = {{1, "bmp"}, {2, "png"}, {3, "tiff"}, {4, "jpeg"}};
    for (const auto& c : cases) {
        // The format follows the chosen filter whatever extension was typed.
        const QString file = PictureExportFileName(Path("map.typed"), c.Filter);
        SavePicture(picture, PictureKindOfFilter(c.Filter), file);
        QImageReader reader(file);
        // Without this the reader could go by the file extension, and a wrongly encoded file might
        // not be noticed.
        reader.setDecideFormatFromContent(true);
        EXPECT_EQ(reader.format(), QByteArray(c.Format)) << file.toStdString();
        const QImage back = reader.read();
        ASSERT_EQ(back.size(), picture.size()) << c.Format;
        // One sample from each half, well away from the edge at x = 32; the tolerance of 4 allows
        // for JPEG loss.
        EXPECT_NEAR(qGray(back.pixel(5, 5)), 0x46, 4) << c.Format;
        EXPECT_NEAR(qGray(back.pixel(60, 5)), 255, 4) << c.Format;
    }
    EXPECT_THROW(SavePicture(picture, pkPNG, Path("no/such/dir.png")), ELogSaveError);
}

TEST_F(TableExportTest, FileNamesAndProposedNames) {
    // Only the last extension is replaced, and a name without one gains it. The same filter number
    // means different formats for tables and pictures: 5 gives xls here and xml below.
    EXPECT_EQ(TableExportFileName(QStringLiteral("/d/a.b.txt"), 5), QStringLiteral("/d/a.b.xls"));
    EXPECT_EQ(TableExportFileName(QStringLiteral("/d/a"), 2), QStringLiteral("/d/a.html"));
    EXPECT_EQ(PictureExportFileName(QStringLiteral("/d/map.png"), 5), QStringLiteral("/d/map.xml"));
    // Names end in the fixture's date as year, month, day: 01.12.2026 becomes 261201. Equal range
    // limits collapse to one number, while an empty network identifier still keeps both
    // underscores.
    EXPECT_TRUE(RFScannerExportName(0, 5, 20).endsWith(QStringLiteral("_5to20_261201")));
    EXPECT_TRUE(RFScannerExportName(0, 7, 7).endsWith(QStringLiteral("_7_261201")));
    EXPECT_EQ(NetworkExportName(QString()), QStringLiteral("Demo__261201"));
    EXPECT_EQ(NetworkExportName(QStringLiteral("8100ABCD")), QStringLiteral("Demo_8100ABCD_261201"));
}
