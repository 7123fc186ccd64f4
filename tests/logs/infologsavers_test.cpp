/*
 * Checks the savers for device information, table view and MID scans, using small trees and scan
 * records built by the helpers below. Most of the checking is done by golden files in the four
 * formats, and the fixed time zone and clock of the fixture keep these stable. Two further tests
 * look closer at the scan log: how a zero delta is written, and how the overload without a record
 * list takes its rows from the current project.
 */
#include "logs/infologsavers.h"
#include "logs/logsaverfixture.h"

#include "state/rakt.h"
#include "state/setupide.h"

namespace {

// A device information tree: values in cell 1 or 2 by caption, a caption-only group, HTML and a tab in
// the values.
TLogTree InfoTree() {
    // The cells marked "ignored" would show up in the golden files if a saver took the wrong cell
    // for that caption. The last row has no cells at all, so a saver may not index them without
    // checking the size.
    return {
        {QStringLiteral("TR module:"), {QStringLiteral("<B>(K)RM-41</B>"), QStringLiteral("ignored")}},
        {QStringLiteral("RSSI:"), {QStringLiteral("ignored"), QStringLiteral("-72 dBm")}},
        {QStringLiteral("Supply Voltage:"), {QStringLiteral("3.01 V"), QStringLiteral("2.98 V")}},
        {QStringLiteral("User Peripheral and ORVA Standard Peripherals"),
         {QStringLiteral("x"), QStringLiteral("y")}},
        {QStringLiteral("Peripherals:"), {QStringLiteral("LED\t&lt;ok&gt;"), QStringLiteral("0x02\tIO")}},
        {QStringLiteral("Short row:"), {}},
    };
}

TLogTree MIDTree() {
    return {
        {QStringLiteral("1"),
         {QStringLiteral("3"), QStringLiteral("<FONT color=\"#CC0099\">8100ABCD</FONT>")}},
        {QStringLiteral("2"), {QStringLiteral("1"), QStringLiteral("MID: unknown ")}},
    };
}

TModuleInfo Module(const char* id, uint8_t type, bool krm, const char* os, const char* build) {
    TModuleInfo m;
    m.ID = QString::fromLatin1(id);
    m.MType = type;
    m.KRM = krm;
    m.OS = QString::fromLatin1(os);
    m.OS_Build = QString::fromLatin1(build);
    return m;
}

// The first row has no delta; the second was connected to; the third is a module of no known type.
std::vector<TLogKSMData> MIDLog() {
    // The hardware definitions are loaded only if no earlier test has done so. The expected lines
    // need them to show module type 12 as RM-47x.
    if (SetupIDE.TypeModule.isEmpty())
        SetupIDE.LoadHWDefinition();
    // This is local time, which the fixture sets to UTC.
    const QDateTime start(QDate(2026, 12, 1), QTime(10, 0, 0, 250));
    std::vector<TLogKSMData> log(4);
    // The third field is the delta to the record before, in milliseconds, and must agree with the
    // times: 3661001 - 1500 = 3659501, and 3662000 - 3661001 = 999. The savers receive it
    // ready-made.
    log[0] = {1, start, 0, false, Module("8100ABCD", 12, false, "4.03D", "08B8")};
    log[1] = {2, start.addMSecs(1500), 1500, true, Module("8100ABCE", 12, true, "4.03D", "08B8")};
    log[2] = {3, start.addMSecs(3661001), 3659501, false, Module("unknown ", 255, false, "", "")};
    log[3] = {4, start.addMSecs(3662000), 999, false, Module("81000001", 12, false, "4.03D", "08B8")};
    return log;
}

} // namespace

TEST_F(LogSaversTest, InformationViewGoldenFiles) {
    const std::vector<TLogKSMData> log = MIDLog();
    const struct {
        const char* Name;
        std::function<void(const QString&)> Save;
    } savers[] = {
        {"deviceinfo",
         [](const QString& f) { SaveDeviceInfoLog(QStringLiteral("Log: Device Info"), f, InfoTree()); }},
        {"tableview",
         [](const QString& f) { SaveTableViewLog(QStringLiteral("Log: Device Info"), f, InfoTree()); }},
        {"midscantree",
         [](const QString& f) { SaveMIDScanTreeLog(QStringLiteral("Log: MID scan"), f, MIDTree()); }},
        // The view shows three of the four records.
        {"midscanlog", [&](const QString& f) { SaveMIDScanLog(QStringLiteral("Log: MID scan"), f, log, 3); }},
    };
    // Four savers in four formats give sixteen golden files, named after the saver and the
    // extension.
    for (const auto& saver : savers)
        for (const char* ext : {"txt", "csv", "html", "xml"}) {
            const QString name = QStringLiteral("%1.%2").arg(QLatin1String(saver.Name), QLatin1String(ext));
            saver.Save(Path(name));
            ExpectGolden(name);
        }
}

TEST_F(LogSaversTest, MIDScanLogZeroDeltaIsNotAvailable) {
    const std::vector<TLogKSMData> log = MIDLog();
    SaveMIDScanLog(QStringLiteral("Log: MID scan"), Path("mid.txt"), log, 1);
    SaveMIDScanLog(QStringLiteral("Log: MID scan"), Path("mid.csv"), log, 1);
    SaveMIDScanLog(QStringLiteral("Log: MID scan"), Path("mid.xml"), log, 1);
    // The text and CSV forms write N/A for a delta of 0, but the XML keeps it as a time of zero.
    EXPECT_TRUE(
        Read(Path("mid.txt")).endsWith("     1 10:00:00.250     N/A      8100ABCD RM-47x 4.03D 08B8\r\n"));
    EXPECT_TRUE(Read(Path("mid.csv")).endsWith("     1;10:00:00.250;N/A;8100ABCD;RM-47x;4.03D;08B8;\r\n"));
    EXPECT_TRUE(Read(Path("mid.xml")).contains("DeltaTime=\"00:00:00.000\""));
}

TEST_F(LogSaversTest, ProjectMIDScanLogSavesTheViewedRows) {
    // This overload gets no records, so they are placed in the project first. They are removed
    // after the save because the project may outlive this test.
    CurrentProject->RAKT.KSM.LogData = MIDLog();
    SaveMIDScanLog(QStringLiteral("Log: MID scan"), Path("mid.csv"), 2);
    CurrentProject->RAKT.KSM.LogData.clear();
    const QByteArray csv = Read(Path("mid.csv"));
    // Two header lines and the two rows asked for, although the log holds four.
    EXPECT_EQ(csv.count("\r\n"), 2 + 2);
    // 10:00:00.250 plus 1500 ms is 10:00:01.750, and the set KRM flag puts "(K)" before the module
    // name.
    EXPECT_TRUE(csv.endsWith("     2;10:00:01.750;00:00:01.500;8100ABCE;(K)RM-47x;4.03D;08B8;\r\n"));
}
