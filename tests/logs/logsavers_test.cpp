/*
 * Covers the list, terminal, GSM and system information savers, and puts every log saver through
 * the same tests for odd extensions and failed writes. Short inputs are checked against literal
 * bytes, larger ones against golden files. Saved files go to the fixture's temporary folder, while
 * announcements are read from the end of the shared Output log. The terminal tests first fill a
 * table through FillTerminalFixture, which also moves the fixture's clock, and then save chosen
 * rows and columns of it.
 */
#include "logs/logsavers.h"

#include "common/instancetable.h"
#include "common/usbdeviceinfo.h"
#include "logs/gwtoollogsaver.h"
#include "logs/infologsavers.h"
#include "logs/logsaverfixture.h"
#include "logs/logterminaltable.h"
#include "logs/outputlogs.h"
#include "state/rakt.h"

#include <functional>

#include <memory>

namespace {

// The date, time and project name come from the fixture's fixed values. The empty line at the end
// separates the header from the first row.
const QByteArray kHeader = "Log: Output 01.12.2026 10:00:00  Project: Demo  ORVA IDE: 4.05\r\n\r\n";

} // namespace

TEST_F(LogSaversTest, ListLogFormatsFollowTheExactExtension) {
    // The lines carry the markup of the Output log: an indent tag, a coloured time, bold text and
    // an escaped ampersand. Each format treats these differently, so the same two lines serve all
    // of them.
    const QStringList lines{
        QStringLiteral("<IND x=\"3\"> <FONT color=\"#293955\">10:00:00.000</FONT>  <B>Build</B> "
                       "started &amp; done"),
        QStringLiteral("<IND x=\"3\"> <FONT color=\"#293955\">10:00:01.250</FONT>  second")};
    SaveListLog(QStringLiteral("Log: Output"), lines, Path("out.TXT"), true);
    EXPECT_TRUE(QFile::exists(Path("out.TXT")));
    EXPECT_TRUE(Read(Path("out.TXT")).isEmpty());
    // The logged line starts with its own time stamp, so the comparison takes only what follows
    // the closing font tag.
    EXPECT_EQ(OutputLogs().LogOut.Lines().last().section(QStringLiteral("</FONT>  "), 1),
              QStringLiteral("Log: Output saved to <B>") + Path("out.TXT") + QStringLiteral("</B>"));

    SaveListLog(QStringLiteral("Log: Output"), lines, Path("out.txt"), false);
    // Tags are dropped and "&amp;" becomes "&". The space left between the two removed tags stays
    // at the start of the line.
    EXPECT_EQ(Read(Path("out.txt")),
              kHeader + " 10:00:00.000  Build started & done\r\n 10:00:01.250  second\r\n");
    SaveListLog(QStringLiteral("Log: Output"), lines, Path("out.csv"), false);
    // The time becomes a field of its own, and the blanks around it give way to one semicolon.
    EXPECT_EQ(Read(Path("out.csv")),
              kHeader + "10:00:00.000;Build started & done\r\n10:00:01.250;second\r\n");
    SaveListLog(QStringLiteral("Log: Output"), lines, Path("out.html"), false);
    // HTML keeps the colours, the bold text and the escaped ampersand, and loses only the indent
    // tag. The literal is compared byte for byte, so any change to the table markup has to be
    // repeated here.
    EXPECT_EQ(
        Read(Path("out.html")),
        "<B>Log: Output</B> 01.12.2026 10:00:00<B>  Project: </B>Demo<B>  ORVA IDE: </B>4.05<BR>\r\n<BR>\r\n"
        "<TABLE>\r\n"
        "<TR></TD><TD width=80> <FONT color=\"#293955\">10:00:00.000</FONT>  <B>Build</B> started &amp; "
        "done</TD></TR>\r\n"
        "<TR></TD><TD width=80> <FONT color=\"#293955\">10:00:01.250</FONT>  second</TD></TR>\r\n"
        "</TABLE><BR>\r\n");
    SaveListLog(QStringLiteral("Log: Output"), lines, Path("out.xml"), false);
    const QByteArray xml = Read(Path("out.xml"));
    EXPECT_TRUE(xml.contains("<LogOutput>"));
    EXPECT_TRUE(xml.contains("<Info> 01.12.2026 10:00:00  Project: Demo  ORVA IDE: 4.05</Info>"));
    // The element name carries the line's number, counted from 1.
    EXPECT_TRUE(xml.contains("<Line2> 10:00:01.250  second</Line2>"));
}

// Each log's lines in CSV: the time split off the Output, GSM, Build and USB logs, the words of an
// Upload line.
TEST_F(LogSaversTest, ListLogLinesInCsv) {
    // The title decides how a line is split, so equal text can give different rows. Without a
    // time, an Output line gets an empty second field ("alone;"), while Build and USB lines stay
    // whole. "1:00:00.000 x" has a one-digit hour and is not taken for a time. In an Upload line
    // the first twelve words lose their brackets, so "(08B8)" becomes "08B8", but the rest,
    // "(2).hex", keeps them. A null Csv means that no row is written.
    const struct {
        const char* Title;
        const char* Line;
        const char* Csv;
    } cases[] = {
        {"Log: Output", " <FONT color=\"#293955\">10:00:00.000</FONT>   Saved &amp; done ",
         "10:00:00.000;Saved & done"},
        {"Log: Output", "alone", "alone;"},
        {"Log: GSM", "10:00:00.500  <B>+CSQ:</B> 17,0", "10:00:00.500;+CSQ: 17,0"},
        {"Log: Build", "10:00:00.000  cc5x  -a  main.c ", "10:00:00.000;cc5x  -a  main.c"},
        {"Log: USB", "10:00:00.000", "10:00:00.000;"},
        {"Log: USB", "  Error main.c 12: syntax  ", "Error main.c 12: syntax"},
        {"Log: Build", "1:00:00.000 x", "1:00:00.000 x"},
        // Twelve words, then the rest as it stands.
        {"Log: Upload",
         "   1  12.12.2026  10:00:00   (K)RM-41    OS: 4.03D (08B8)  MID: 8100ABCD   File: my app (2).hex",
         "1;12.12.2026;10:00:00;KRM-41;OS:;4.03D;08B8;MID:;8100ABCD;File:;my;app;(2).hex"},
        {"Log: Upload", "   ", nullptr},
    };
    for (const auto& c : cases) {
        SaveListLog(QLatin1String(c.Title), {QString::fromLatin1(c.Line)}, Path("list.csv"), false);
        const QByteArray csv = Read(Path("list.csv"));
        // The header's blank line is part of the expected ending, so an extra row would fail the
        // test. For a null Csv the file must end right after the header.
        EXPECT_TRUE(csv.endsWith(c.Csv ? QByteArray("\r\n\r\n") + c.Csv + "\r\n" : QByteArray("\r\n\r\n")))
            << c.Title << " " << c.Line << ": " << csv.toStdString();
    }
}

TEST_F(LogSaversTest, UploadAndBuildLinesInCsv) {
    // A separate set of logs, so its first upload gets number 1 whatever the shared logs hold.
    TOutputLogs logs;
    // Set before the upload is added, so that the log file belongs to the temporary folder.
    logs.UploadLogFile = Path("upload.txt");
    // Eleven days after the fixture's time. The inner scope replaces the fixture's clock until the
    // test ends, so the upload line gets a date with a two-digit day.
    TVirtualClock at(1796119200000 + 11 * 86400000LL); // 12.12.2026 10:00:00
    TScopedClock scope(at);
    logs.AddUploadLog(QStringLiteral("app.hex"), {QStringLiteral("RM-41"), 0x40, QStringLiteral("4.03D"),
                                                  QStringLiteral("08B8"), QStringLiteral("8100ABCD")});
    SaveListLog(QStringLiteral("Log: Upload"), logs.LogUpload, Path("up.csv"), false);
    EXPECT_TRUE(
        Read(Path("up.csv"))
            .endsWith("\r\n\r\n1;12.12.2026;10:00:00;RM-41;OS:;4.03D;08B8;MID:;8100ABCD;File:;app.hex\r\n"));

    // Only the first line starts with a time and is split. The second one is just trimmed, and the
    // double spaces inside the command stay.
    SaveListLog(QStringLiteral("Log: Build"),
                {QStringLiteral(" <FONT color=\"#293955\">10:00:00.000</FONT>  cc5x  -a  main.c "),
                 QStringLiteral("   Error main.c 12: syntax   ")},
                Path("build.csv"), false);
    EXPECT_TRUE(
        Read(Path("build.csv")).endsWith("10:00:00.000;cc5x  -a  main.c\r\nError main.c 12: syntax\r\n"));
}

// Every saver: an extension other than the four (also in another case) gives an empty file, announced
// all the same; a file that cannot be written raises.
TEST_F(LogSaversTest, EverySaverHandlesOtherExtensionsAndWriteFailures) {
    auto table = std::make_unique<TLogTerminalTable>();
    // One default record or an empty view is enough, because this test looks at the file and the
    // announcement and not at the rows.
    const std::vector<TLogData> gwRecords(1);
    const TGWToolLogView gwView;
    const TLogTree tree{{QStringLiteral("RSSI:"), {QStringLiteral("a"), QStringLiteral("b")}}};
    const std::vector<TLogKSMData> midLog(1);
    TTerminalColumns all;
    all.fill(true);
    // Wrapping each call as a function of the file name lets savers with different parameters
    // share the loops below. The title is repeated because the announcement starts with it.
    const struct {
        const char* Title;
        std::function<void(const QString&)> Save;
    } savers[] = {
        {"Log: Output", [](const QString& f) { SaveListLog(QStringLiteral("Log: Output"), {"a"}, f, true); }},
        {"Log: Terminal",
         [&](const QString& f) {
             SaveTerminalLog(QStringLiteral("Log: Terminal"), f, true, *table, 0, all, false, {});
         }},
        {"Log: NG-GSM",
         [&](const QString& f) { SaveGWToolLog(QStringLiteral("Log: NG-GSM"), f, gwRecords, gwView); }},
        {"Log: Device Info",
         [&](const QString& f) { SaveDeviceInfoLog(QStringLiteral("Log: Device Info"), f, tree); }},
        {"Log: Table", [&](const QString& f) { SaveTableViewLog(QStringLiteral("Log: Table"), f, tree); }},
        {"Log: MID scan",
         [&](const QString& f) { SaveMIDScanTreeLog(QStringLiteral("Log: MID scan"), f, tree); }},
        {"Log: MID log",
         [&](const QString& f) { SaveMIDScanLog(QStringLiteral("Log: MID log"), f, midLog, 1); }},
    };
    for (const auto& saver : savers) {
        // Another case, a near miss, a known extension that is not the last one, and no extension
        // at all.
        for (const char* name : {"log.TXT", "log.Csv", "log.htm", "log.xml.bak", "log"}) {
            // The savers reuse the same names, so a file left by the one before would make the
            // existence check pass by itself.
            QFile::remove(Path(name));
            saver.Save(Path(name));
            EXPECT_TRUE(QFile::exists(Path(name))) << saver.Title << " " << name;
            EXPECT_TRUE(Read(Path(name)).isEmpty()) << saver.Title << " " << name;
            EXPECT_EQ(OutputLogs().LogOut.Lines().last().section(QStringLiteral("</FONT>  "), 1),
                      QLatin1String(saver.Title) + QStringLiteral(" saved to <B>") + Path(name) +
                          QStringLiteral("</B>"));
        }
        // One text format and XML are both tried, so each way of writing must report the failure.
        for (const char* name : {"missing/log.txt", "missing/log.xml"})
            EXPECT_THROW(saver.Save(Path(name)), ELogSaveError) << saver.Title << " " << name;
    }
}

// The GSM log's text forms name the gateway in use; its XML does not.
TEST_F(LogSaversTest, GSMLogGoldenFiles) {
    TUSBDeviceInfo device;
    device.SN.SetText(QStringLiteral("8100ABCD"));
    device.Ver_S.SetText(QStringLiteral("2.10"));
    device.DType = 13;
    TUSBDeviceInfo* const oldDevice = InstanceDevice;
    // The global points at a local variable until it is restored at the end of the test, so
    // nothing in between may return early. ExpectGolden uses EXPECT, which carries on after a
    // mismatch.
    InstanceDevice = &device;
    // A time followed by one space, a time followed by two spaces and bold text, and a line
    // without any time.
    const QStringList lines{
        QStringLiteral("<FONT color=\"#293955\">10:00:00.000</FONT> AT+CSQ"),
        QStringLiteral("<FONT color=\"#293955\">10:00:00.500</FONT>  <B>+CSQ:</B> 17,0 &amp; OK "),
        QStringLiteral("no time")};
    for (const char* ext : {"txt", "csv", "html", "xml"}) {
        const QString name = QStringLiteral("gsm.%1").arg(QLatin1String(ext));
        SaveListLog(QStringLiteral("Log: GSM"), lines, Path(name), true);
        ExpectGolden(name);
    }
    InstanceDevice = oldDevice;
}

// The system information text as it stands, whatever the extension.
TEST_F(LogSaversTest, SystemInfoIsWrittenWithALineBreak) {
    const QString text =
        QStringLiteral("ORVA IDE: 4.5 (1.11.2017), MPUSBAPI: 1.0\r\nOS: Debian 12\r\nLanguage: Français");
    // Unlike the other savers, this one does not choose a format by extension, so all three names
    // get the full text.
    for (const char* name : {"info.txt", "info.TXT", "info"}) {
        SaveSystemInfo(Path(name), text);
        // The text is written as Latin-1, so "ç" is the single byte E7, and a final line break is
        // added. The literal is split after \xe7 because the next letter, "a", would be read as
        // part of the hex escape.
        EXPECT_EQ(Read(Path(name)),
                  "ORVA IDE: 4.5 (1.11.2017), MPUSBAPI: 1.0\r\nOS: Debian 12\r\nLanguage: Fran\xe7"
                  "ais\r\n");
    }
    EXPECT_THROW(SaveSystemInfo(Path("missing/info.txt"), text), ELogSaveError);
}

namespace {

// Records of several modes: a terminal text with a number run, an SPI frame, a KRO request and its
// error response, a KSM answer, a network manager's request (a mode without a banner).
void FillTerminalFixture(TLogTerminalTable& table, TVirtualClock& clock) {
    // Adds one record and then moves the clock on by 125 ms. Seven records add up to 875 ms, so a
    // header written afterwards still shows 10:00:00.
    auto add = [&](TTerminalMode mode, bool rx, const QByteArray& bytes, bool numbers = false) {
        TLogTerminalAppend rec(table);
        rec->TerminalMode = mode;
        rec->RX_TX = rx;
        rec->UseNumbers = numbers;
        rec.SetData(bytes);
        clock.AdvanceMs(125);
    };
    add(mTerminal, true, QByteArray("T=#\x01\x02 <ok>"), true);
    add(mTerminal, true, QByteArray("plain & \"quoted\""));
    add(mSPItest, false, QByteArray::fromHex("F08301020304"));
    add(mKROTest, false, QByteArray::fromHex("0100020334120A"));
    add(mKROTest, true, QByteArray::fromHex("01000283341201"));
    add(mKROKSM, true, QByteArray::fromHex("028055"));
    add(mKROSYS, false, QByteArray::fromHex("0000FF3F"));
    const TKROProtocol protocol{1, 0x0302};
    // Runs once all records are in the table, with the same protocol for each of them.
    for (int i = 0; i < table.Count(); ++i)
        table.Complete(i, protocol);
}

// Names are built from the numbers passed in, so a golden file shows which values reached each
// callback: PNUM 2 with PCMD 3 gives "CMD_2_3". Address 0 is the one special case. The colour
// depends only on the direction of the record.
TTerminalLogNames FixtureNames() {
    TTerminalLogNames names;
    names.NAdrName = [](uint16_t nadr) {
        return nadr == 0 ? QStringLiteral("Coordinator") : QStringLiteral("Node %1").arg(nadr);
    };
    names.PNumName = [](uint8_t pnum) { return QStringLiteral("PNUM_%1").arg(pnum); };
    names.PCmdName = [](uint8_t pnum, uint8_t pcmd) {
        return QStringLiteral("CMD_%1_%2").arg(pnum).arg(pcmd);
    };
    names.ColorTag = [](const TData& r) {
        return r.RX_TX ? QStringLiteral("<FONT color=\"#018B1A\">")
                       : QStringLiteral("<FONT color=\"#02468A\">");
    };
    return names;
}

} // namespace

// Golden files of the terminal-log saver in its four formats (set ORVA_UPDATE_GOLDEN=1 to rewrite them).
TEST_F(LogSaversTest, TerminalLogGoldenFiles) {
    auto table = std::make_unique<TLogTerminalTable>();
    FillTerminalFixture(*table, Clock);
    TTerminalColumns all;
    all.fill(true);
    for (const char* ext : {"csv", "txt", "html", "xml"}) {
        const QString name = QStringLiteral("terminal.%1").arg(QLatin1String(ext));
        // The row count is passed separately from the table, and here it covers the whole table.
        SaveTerminalLog(QStringLiteral("Log: Terminal"), Path(name), false, *table, table->Count(), all, true,
                        FixtureNames());
        ExpectGolden(name);
    }
}

TEST_F(LogSaversTest, TerminalLogColumnsRowsAndBanners) {
    auto table = std::make_unique<TLogTerminalTable>();
    FillTerminalFixture(*table, Clock);
    // The braces switch every column off before three are switched on.
    TTerminalColumns cols{};
    cols[tcLine] = cols[tcKRO] = cols[tcError] = true;
    // Only the rows the view shows are saved.
    SaveTerminalLog(QStringLiteral("Log: Terminal"), Path("t.csv"), true, *table, 5, cols, false, {});
    const QList<QByteArray> rows = Read(Path("t.csv")).split('\n');
    // Two header lines, five rows and the empty piece after the last line break. It has to be an
    // ASSERT, because the indexes below would be out of range in a shorter list.
    ASSERT_EQ(rows.size(), 2 + 5 + 1);
    EXPECT_EQ(rows[2], "1;\r"); // kroNo and no error: no fields
    EXPECT_EQ(rows[5], "4;Request;\r");
    EXPECT_EQ(rows[6], "5;Response;General fail;\r"); // an error text followed by ";"
    ASSERT_FALSE(Messages.Messages.size() > 0);

    // The first three records are two terminal texts and one SPI frame, so there is one change of
    // mode and each banner appears once.
    SaveTerminalLog(QStringLiteral("Log: Terminal"), Path("t.txt"), false, *table, 3, cols, false, {});
    const QByteArray txt = Read(Path("t.txt"));
    EXPECT_EQ(txt.count("Terminal mode"), 1); // no banner between records of one mode
    EXPECT_EQ(txt.count("SPI Test mode"), 1);
}
