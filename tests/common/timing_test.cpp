/*
 * Runs the time helpers and the stopwatch on a virtual clock that a TScopedClock puts in place for
 * each test that needs one. Time then moves by AdvanceMs alone, so the tests expect exact figures
 * and need no waiting.
 */
#include "common/stopwatch.h"
#include "common/timing.h"
#include "platform/clock.h"

#include <QDateTime>

#include <gtest/gtest.h>

TEST(Timing, ElapsedMsStartsWithZeroMarkAndMeasuresBetweenCalls) {
    TVirtualClock clock;
    TScopedClock scope(clock);
    clock.AdvanceMs(1000);
    // A mark of zero or less means no start yet: the call returns 0 and stores the present time in
    // the mark for the next call.
    int64_t mark = 0;
    EXPECT_EQ(GetElapsedMs(mark), 0.0);
    EXPECT_EQ(mark, Clock().NowNs());
    clock.AdvanceMs(250);
    EXPECT_DOUBLE_EQ(GetElapsedMs(mark), 250.0);
    int64_t negative = -5;
    EXPECT_EQ(GetElapsedMs(negative), 0.0);
    EXPECT_EQ(negative, Clock().NowNs());
}

TEST(Timing, MsToTimeStrDropsWholeDays) {
    // 90061001 ms is one day (86400000) plus 1 h, 1 min, 1 s and 1 ms.
    EXPECT_EQ(MsToTimeStr(90061001), QStringLiteral("01:01:01.001"));
    EXPECT_EQ(MsToTimeStr(0), QStringLiteral("00:00:00.000"));
    EXPECT_EQ(MsToTimeStr(12.4), QStringLiteral("00:00:00.012"));
    EXPECT_EQ(MsToTimeStr(86399999), QStringLiteral("23:59:59.999"));
}

TEST(Timing, SystemTimeAndDatesFollowTheClock) {
    TVirtualClock clock(1767225600000); // 2026-01-01 00:00 UTC
    TScopedClock scope(clock);
    const QDateTime now = DateTimeToQDateTime(NowDateTime());
    EXPECT_EQ(now.toUTC(), QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
    // Day 0 is 1899-12-30, so noon of the next day is 1.5.
    EXPECT_DOUBLE_EQ(QDateTimeToDateTime(QDateTime(QDate(1899, 12, 31), QTime(12, 0))), 1.5);
    EXPECT_EQ(DateTimeToQDateTime(45001.25 + 2 / 86400000.0).time(), QTime(6, 0, 0, 2));
}

TEST(StopWatch, MeasuresWholeMillisecondsBetweenStartAndStop) {
    TVirtualClock clock;
    TScopedClock scope(clock);
    TStopWatch watch(true);
    EXPECT_TRUE(watch.Running());
    clock.AdvanceMs(1500);
    watch.Stop();
    EXPECT_FALSE(watch.Running());
    EXPECT_EQ(watch.ElapsedMs(), 1500);
    EXPECT_TRUE(watch.HighResolution());

    TStopWatch idle;
    EXPECT_FALSE(idle.Running());
    idle.Start();
    clock.AdvanceMs(200LL * 86400000); // 200 days: no overflow in the millisecond product
    idle.Stop();
    EXPECT_EQ(idle.ElapsedMs(), 200LL * 86400000);
}
