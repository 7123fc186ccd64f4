/*
 * Runs the gateway log savers over a small hand-made log and compares the files with golden copies
 * or expected endings. SetUp puts the test's own Device into the global InstanceDevice, and
 * TearDown puts the former one back. Records holds the raw log, while View decides which of its
 * entries are saved, in which order, and how their bytes are shown. Tests change View and then
 * save, so the same records serve different gateway types, data views and row lists.
 */
#include "logs/gwtoollogsaver.h"
#include "logs/logsaverfixture.h"

#include "common/instancetable.h"
#include "common/usbdeviceinfo.h"
#include "logs/outputlogs.h"

#include <QDate>

#include <functional>

namespace {

// The gateway in use and its log: packets with and without a time stamp, events the description
// defines (with the GSM details in their data) and one it does not, and a row the view hides.
class GWToolLogTest : public LogSaversTest {
protected:
    // The previous InstanceDevice is remembered before it is replaced, because TearDown needs it.
    void SetUp() override {
        LogSaversTest::SetUp();
        FOldDevice = InstanceDevice;
        Device.SN.SetText(QStringLiteral("8100ABCD"));
        Device.Ver_S.SetText(QStringLiteral("2.10"));
        Device.DType = 13;
        InstanceDevice = &Device;

        // Times are days since 30.12.1899 with the time of day as a fraction: 10:00:00 is 36000 /
        // 86400, about 0.4167. A time of 0 therefore stands for "no time stamp" and, if formatted
        // as a date, reads 30.12.1899 00:00:00.
        const double day = QDate(1899, 12, 30).daysTo(QDate(2026, 12, 1));
        auto at = [&](int h, int m, int s) { return day + (h * 3600 + m * 60 + s) / 86400.0; };
        // The stored length is given separately from the bytes, so a record can claim more than it
        // holds: the second one stores 30 but has two bytes. The copy has no bounds check, so data
        // must fit into r.Data.
        auto record = [](uint8_t kind, TDateTime time, uint8_t stored, const QByteArray& data) {
            TLogData r;
            r.Kind = kind;
            r.Time = time;
            r.StoredLength = stored;
            r.DataLength = uint8_t(data.size());
            std::copy(data.begin(), data.end(), r.Data.begin());
            return r;
        };
        // The first two bytes of an event's data are its code, low byte first: 01 00 is 0x0001 and
        // 10 00 is 0x0010, both defined in View.Events below, while 99 00 is 0x0099 and has no
        // description.
        Records = {
            record(TLogData::kRx, at(10, 0, 0), 4, QByteArray("AB<\x01", 4)),
            record(TLogData::kTx, 0, 30, QByteArray::fromHex("0AFF")),
            record(TLogData::kEvent, at(10, 0, 5), 6, QByteArray::fromHex("010001032A5F")),
            record(TLogData::kEvent, at(10, 0, 6), 6, QByteArray::fromHex("9900010300FF")),
            record(TLogData::kEvent, 0, 6, QByteArray::fromHex("1000000C0507")),
            record(TLogData::kRx, at(10, 0, 7), 1, QByteArray("x")),
        };
        // Each pair is a view row and the index of its record. Row 5 shows record 4, and the
        // packet "x" at index 5 is left out.
        View.Rows = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {5, 4}}; // row 4 (record 5) is hidden
        View.Events.insert(0x0001, TElementStatus{0x0001, QStringLiteral(" Power on"), 1});
        View.Events.insert(0x0010, TElementStatus{0x0010, QStringLiteral(" GSM <modem> error"), 2});
    }
    void TearDown() override {
        // Device dies with the test object, so the global must stop pointing at it here.
        InstanceDevice = FOldDevice;
        LogSaversTest::TearDown();
    }

    TUSBDeviceInfo Device;
    std::vector<TLogData> Records;
    TGWToolLogView View;

private:
    TUSBDeviceInfo* FOldDevice = nullptr;
};

} // namespace

TEST_F(GWToolLogTest, GoldenFiles) {
    const struct {
        const char* Name;
        uint8_t GWType;
        int DataView;
    } cases[] = {{"gwtool_gsm", 13, TGWToolLogView::dvHex}, {"gwtool", 2, TGWToolLogView::dvAscii}};
    // The type and the view change together, so each golden set covers one gateway type with one
    // way of showing data.
    for (const auto& c : cases) {
        View.GWType = c.GWType;
        View.DataView = c.DataView;
        for (const char* ext : {"txt", "csv", "html", "xml"}) {
            const QString name = QStringLiteral("%1.%2").arg(QLatin1String(c.Name), QLatin1String(ext));
            SaveGWToolLog(QStringLiteral("Log: NG-GSM"), Path(name), Records, View);
            ExpectGolden(name);
        }
    }
}

// A row without a time stamp, in each data view.
TEST_F(GWToolLogTest, PacketWithoutTimeStampInEachDataView) {
    // The record's bytes are 0A FF. Hex gives "0A.FF.", decimal pads to three digits as
    // "010.255.", and ASCII puts a dot for each of the two unprintable bytes. The 30 in the output
    // is the stored length, not the number of bytes shown. The text form prints N/A for the
    // missing time, while CSV prints the zero date.
    const struct {
        int DataView;
        const char* Txt;
        const char* Csv;
    } cases[] = {
        {TGWToolLogView::dvHex, "N/ATX [30]: 0A.FF.", "30.12.1899 00:00:00;TX;30;0A.FF."},
        {TGWToolLogView::dvDec, "N/ATX [30]: 010.255.", "30.12.1899 00:00:00;TX;30;010.255."},
        {TGWToolLogView::dvAscii, "N/ATX [30]: ..", "30.12.1899 00:00:00;TX;30;.."},
    };
    View.Rows = {{1, 1}};
    for (const auto& c : cases) {
        View.DataView = c.DataView;
        SaveGWToolLog(QStringLiteral("Log: NG-GSM"), Path("gw.txt"), Records, View);
        SaveGWToolLog(QStringLiteral("Log: NG-GSM"), Path("gw.csv"), Records, View);
        SaveGWToolLog(QStringLiteral("Log: NG-GSM"), Path("gw.html"), Records, View);
        SaveGWToolLog(QStringLiteral("Log: NG-GSM"), Path("gw.xml"), Records, View);
        // The blank line that closes the header is part of the expected ending, which proves that
        // the packet is the only row.
        EXPECT_TRUE(Read(Path("gw.txt")).endsWith(QByteArray("\r\n\r\n") + c.Txt + "\r\n")) << c.Txt;
        EXPECT_TRUE(Read(Path("gw.csv")).endsWith(QByteArray("\r\n\r\n") + c.Csv + "\r\n")) << c.Csv;
        EXPECT_TRUE(Read(Path("gw.html")).contains("<BR>\r\n<html><FONT color=\"#293955\">N/A</FONT><html>"));
        EXPECT_TRUE(Read(Path("gw.xml")).contains("<Line1 DateTime=\"30.12.1899 00:00:00\" Packet=\"TX\""));
    }
}

TEST_F(GWToolLogTest, RecordsGoneFromTheLogAreSkipped) {
    // Index 99 lies past the end and -1 before the start, so only the first row can be saved.
    View.Rows = {{0, 0}, {1, 99}, {2, -1}};
    SaveGWToolLog(QStringLiteral("Log: NG-GSM"), Path("gw.csv"), Records, View);
    // Header line, blank line and one row.
    EXPECT_EQ(Read(Path("gw.csv")).count("\r\n"), 3);
}

// The Output log names a saved log only once it is written: a file that cannot be made raises the
// error and names nothing.
TEST_F(GWToolLogTest, OnlyAWrittenLogIsNamedInTheOutputLog) {
    const QStringList gsm{QStringLiteral("AT+CSQ")};
    // The lambdas hide the different parameter orders, so both savers go through the same checks.
    const std::function<void(const QString&)> savers[] = {
        [&](const QString& f) { SaveGWToolLog(QStringLiteral("Log: NG-GSM"), f, Records, View); },
        [&](const QString& f) { SaveGWToolGSMLog(QStringLiteral("Log: GSM"), gsm, f); },
    };
    for (const auto& save : savers) {
        for (const char* name : {"missing/gw.txt", "missing/gw.xml"}) {
            // The log is shared and not cleared here, so the test compares its size before and
            // after the failed save.
            const qsizetype before = OutputLogs().LogOut.Lines().size();
            EXPECT_THROW(save(Path(name)), ELogSaveError) << name;
            EXPECT_EQ(OutputLogs().LogOut.Lines().size(), before) << name;
        }
        // After the failures a good path must still work, and must add the line that was missing
        // before.
        save(Path("gw.csv"));
        EXPECT_TRUE(OutputLogs().LogOut.Lines().last().endsWith(QStringLiteral(" saved to <B>") +
                                                                Path("gw.csv") + QStringLiteral("</B>")));
    }
}
