/*
 * Checks the scanner's calculations without a window: bar segments, table rows, title, threshold
 * and paging. Most tests take a cleared scanner for channels 10 to 19, write samples straight into
 * its arrays, which are indexed by channel number, and pass it to the free functions that turn
 * them into segments or text. Paging is a separate structure that holds its own position and zoom,
 * so its test is one long sequence in which each step starts from the state left by the last.
 */
#include "state/rakt.h"
#include "tools/servicetool/rfscanner.h"

#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

TRFScanner Scanner() {
    TRFScanner s;
    s.RFChannelMin = 10;
    s.RFChannelMax = 19;
    s.ViewMax = s.ViewMin = true;
    ScannerClear(s);
    return s;
}

} // namespace

// The segments are stacked, so each is the distance from the one below: 40, 60 and 80 give 40, 20
// and 20, which add up to the maximum. The average view puts 55 in place of 60 and gives 40, 15
// and 25. A value equal to the threshold counts as reached. With hiding on, a value below it gives
// its share to the top segment, and a channel whose maximum never got there has no bar.
TEST(RFScanner, StackedBarsReachMinimumValueAndMaximum) {
    const struct {
        const char* Name;
        bool Filter, Hide;
        uint8_t ViewType;
        int Data, Avg, Min, Max, Threshold;
        TScannerBars Bars;
    } cases[] = {
        {"plain", false, false, 0, 60, 55, 40, 80, 0, {40, 20, 20, false}},
        {"average", false, false, 1, 60, 55, 40, 80, 0, {40, 15, 25, false}},
        {"threshold reached", true, false, 0, 60, 55, 40, 80, 60, {40, 20, 20, true}},
        {"threshold missed", true, false, 0, 59, 55, 40, 80, 60, {40, 19, 21, false}},
        {"hidden: maximum never reached", true, true, 0, 60, 55, 40, 70, 71, {0, 0, 0, false}},
        {"hidden: current below", true, true, 0, 50, 55, 40, 80, 60, {40, 0, 40, false}},
        {"hidden: current above", true, true, 0, 65, 55, 40, 80, 60, {40, 25, 15, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRFScanner s = Scanner();
        s.Filter = c.Filter;
        s.FilterSublimitShow = c.Hide;
        s.ViewTypeValue = c.ViewType;
        s.FilterValue = uint8_t(c.Threshold);
        s.Data[12] = uint8_t(c.Data);
        s.DataAvg[12] = uint8_t(c.Avg);
        s.DataMin[12] = uint8_t(c.Min);
        s.DataMax[12] = uint8_t(c.Max);
        const TScannerBars b = ScannerBars(s, 12);
        EXPECT_EQ(b.Min, c.Bars.Min);
        EXPECT_EQ(b.Value, c.Bars.Value);
        EXPECT_EQ(b.Max, c.Bars.Max);
        EXPECT_EQ(b.Above, c.Bars.Above);
    }
}

TEST(RFScanner, StoppedBarsShowOnlyTheStoredExtremes) {
    TRFScanner s = Scanner();
    s.DataMin[11] = 40;
    s.DataMax[11] = 80;
    TScannerBars b = ScannerResetBars(s, 11);
    EXPECT_EQ(b.Min, 40);
    EXPECT_EQ(b.Value, 0);
    EXPECT_EQ(b.Max, 40);
    // Without the minimum the maximum is measured from the axis, so its segment grows from 40 to
    // the full 80.
    s.ViewMin = false;
    b = ScannerResetBars(s, 11);
    EXPECT_EQ(b.Min, 0);
    EXPECT_EQ(b.Max, 80);
}

// A sample is shown in dBm after taking off 130, so 100 becomes -30 and 90 becomes -40. Columns 4
// and 6 hold the times of the maximum and the minimum.
TEST(RFScanner, TableRowsKeepNoneValuesEmpty) {
    TRFScanner s = Scanner();
    EXPECT_EQ(ScannerRow(s, 10), (QStringList{"10", "", "", "", "", "", ""}));
    s.Data[10] = 100;
    s.DataAvg[10] = 101;
    s.DataMax[10] = 120;
    s.DataMin[10] = 90;
    const QStringList row = ScannerRow(s, 10);
    EXPECT_EQ(row[1], QStringLiteral("-30 dBm"));
    EXPECT_EQ(row[2], QStringLiteral("-29 dBm"));
    EXPECT_EQ(row[3], QStringLiteral("-10 dBm"));
    EXPECT_EQ(row[5], QStringLiteral("-40 dBm"));
    ScannerClear(s);
    EXPECT_EQ(ScannerRow(s, 10), (QStringList{"10", "", "", "", "", "", ""}));
    // An average is cleared to 255 rather than 0, and the row must leave it empty instead of
    // showing it as a level.
    EXPECT_EQ(s.DataAvg[10], 255);
    EXPECT_EQ(ScannerHeader(1).first(), QStringLiteral("RF channel"));
}

// The channels of one report share their time, and the table writes each time once per refresh;
// whatever it keeps, every cell shows its own time in the locale's format of the moment.
TEST(RFScanner, TableTimesAreEachChannelsOwnInTheCurrentLocale) {
    TRFScanner s = Scanner();
    const QDateTime local(QDate(2026, 3, 1), QTime(10, 20, 30));
    // Repeated times, a return to the first one, and the same instant in local time, UTC and a
    // fixed offset: text kept by instant alone would show the wrong clock time wherever the local
    // zone differs from those.
    const QDateTime times[] = {local,
                               local,
                               local.addSecs(1),
                               local.toUTC(),
                               local.toOffsetFromUtc(3600),
                               local.addDays(-400),
                               local.addSecs(2),
                               local.addSecs(3),
                               local.addSecs(4),
                               local};
    for (size_t i = 0; i < std::size(times); ++i) {
        s.DataMax[10 + i] = s.DataMin[10 + i] = 50;
        s.DateTimeMax[10 + i] = times[i];
        // The minimum takes the times in reverse, so a row that mixed up its two time columns
        // would show. Channel 11 has the base time for its maximum and one four seconds later for
        // its minimum.
        s.DateTimeMin[10 + i] = times[std::size(times) - 1 - i];
    }
    // The default locale belongs to the whole process, so it is put back after the loop for the
    // tests that follow.
    const QLocale before;
    // The first locale comes back after the second, so text kept from an earlier format would be
    // caught in both directions.
    for (const char* name : {"en_US", "de_DE", "en_US"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        const QLocale l;
        const QString format = l.dateFormat(QLocale::ShortFormat) + u' ' + l.timeFormat(QLocale::LongFormat);
        // The second round reads the same cells again, when their text may come from what the
        // table kept.
        for (int round = 0; round < 2; ++round)
            for (size_t i = 0; i < std::size(times); ++i) {
                const QStringList row = ScannerRow(s, int(10 + i));
                EXPECT_EQ(row[4].toStdString(), times[i].toString(format).toStdString()) << name << " " << i;
                EXPECT_EQ(row[6].toStdString(),
                          times[std::size(times) - 1 - i].toString(format).toStdString())
                    << name << " " << i;
            }
    }
    QLocale::setDefault(before);
}

TEST(RFScanner, ClearMaxAndMinDropOnlyTheirExtremes) {
    TRFScanner s = Scanner();
    s.DataMax[10] = 120;
    s.DataMin[10] = 90;
    s.AbsoluteMax = 120;
    s.DataAvg[10] = 100;
    ScannerClearMax(s);
    EXPECT_EQ(s.DataMax[10], 0);
    EXPECT_EQ(s.AbsoluteMax, 0);
    EXPECT_EQ(s.DataMin[10], 90);
    ScannerClearMin(s);
    EXPECT_EQ(s.DataMin[10], 0);
    EXPECT_EQ(s.DataAvg[10], 100);
}

// A range whose two ends are equal is written as one channel, without the dash.
TEST(RFScanner, TitleNamesOneChannelAlone) {
    TRFScanner s = Scanner();
    EXPECT_EQ(ScannerTitle(s, 1), QStringLiteral("RF Band 916 MHz [Channel 10 - 19]"));
    s.RFChannelMax = 10;
    EXPECT_EQ(ScannerTitle(s, 0), QStringLiteral("RF Band 868 MHz [Channel 10]"));
}

// Positions are rounded, 57.5 to 58, and held between 0 and the top of the axis. A top of -20 dBm
// is 110 on the sample scale, with the same offset of 130 as in the table.
TEST(RFScanner, ThresholdDragStaysOnTheAxis) {
    EXPECT_EQ(ScannerThresholdAt(200.4, -20), 110);
    EXPECT_EQ(ScannerThresholdAt(-3.0, -20), 0);
    EXPECT_EQ(ScannerThresholdAt(57.5, 0), 58);
}

TEST(RFScanner, PagingZoomAndScroll) {
    TScannerPaging p;
    p.N = 20;
    p.Fit();
    EXPECT_EQ(p.P, 20);
    EXPECT_TRUE(p.ZoomMin);
    EXPECT_FALSE(p.ZoomOutEnabled());
    EXPECT_FALSE(p.ScrollVisible());
    // Each step takes one off P, so 19 steps lead from 20 to 1 and the next is refused.
    for (int i = 0; i < 19; ++i)
        EXPECT_TRUE(p.ZoomIn());
    EXPECT_EQ(p.P, 1);
    EXPECT_TRUE(p.ZoomMax);
    EXPECT_FALSE(p.ZoomInEnabled());
    EXPECT_FALSE(p.ZoomIn());
    EXPECT_EQ(p.ScrollMax(), 19);
    p.Key(Qt::Key_End, false);
    EXPECT_EQ(p.Position, 19);
    // Page Up moves by 10, from 19 to 9; Left with the flag set moves by 5, from 9 to 4.
    p.Key(Qt::Key_PageUp, false);
    EXPECT_EQ(p.Position, 9);
    p.Key(Qt::Key_Left, true);
    EXPECT_EQ(p.Position, 4);
    // Zooming out keeps the last channel reachable: the position follows the smaller range.
    p.Key(Qt::Key_End, false);
    EXPECT_TRUE(p.ZoomOut());
    EXPECT_EQ(p.P, 2);
    EXPECT_EQ(p.Position, 18);
    EXPECT_EQ(p.Position + p.P, p.N);
    // Rows are counted with two ahead of the first channel, so row 17 leads to position 15. Row 21
    // would lead to 19 but stops at 18, the last position with P at 2.
    p.ShowRow(2 + 15);
    EXPECT_EQ(p.Position, 15);
    p.ShowRow(2 + 19);
    EXPECT_EQ(p.Position, 18);
    // ZoomOut returns false once everything fits, which ends the loop; the scroll range is then
    // empty and the position has to be 0.
    while (p.ZoomOut()) {
    }
    EXPECT_EQ(p.P, 20);
    EXPECT_TRUE(p.ZoomMin);
    EXPECT_EQ(p.Position, 0);
}
