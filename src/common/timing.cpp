/*
 * Turns clock readings into elapsed milliseconds, time-of-day text and day-count dates. Intervals
 * come from the nanosecond count and dates from the system milliseconds, so a change of the system
 * time does not enter the difference taken here.
 */
#include "common/timing.h"

#include "platform/clock.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>

namespace {
constexpr double kMsPerDay = 86400000.0;
// Days between 1899-12-30 and 1970-01-01.
constexpr double kUnixEpochDays = 25569.0;
} // namespace

double GetElapsedMs(int64_t& mark) {
    const int64_t now = Clock().NowNs();
    double result = 0.0;
    // The counts are subtracted as integers before the conversion to double, so large counts lose
    // no precision. A difference of 2500000 gives 2.5.
    if (mark > 0)
        result = static_cast<double>(now - mark) * 1000.0 / 1e9;
    mark = now;
    return result;
}

void AppendMsToTimeStr(QString& out, double ms) {
    // Rounded to whole milliseconds first, as a date-time's time of day is shown.
    int64_t total = std::llround(std::fabs(ms));
    // Wrapping after the rounding keeps the hours within two digits: 86399999.6 rounds to 86400000
    // and shows as 00:00:00.000. The sign is already gone, so -1500 shows as 00:00:01.500.
    total %= static_cast<int64_t>(kMsPerDay);
    if (total < 0) // not a number
        total = 0;
    const int h = static_cast<int>(total / 3600000);
    const int n = static_cast<int>(total / 60000 % 60);
    const int s = static_cast<int>(total / 1000 % 60);
    const int z = static_cast<int>(total % 1000);
    // Written digit by digit: a saved terminal log renders this for every record.
    const char text[12] = {char('0' + h / 10),  char('0' + h % 10),      ':',
                           char('0' + n / 10),  char('0' + n % 10),      ':',
                           char('0' + s / 10),  char('0' + s % 10),      '.',
                           char('0' + z / 100), char('0' + z / 10 % 10), char('0' + z % 10)};
    // The array has no terminating zero, so its length must be passed.
    out += QLatin1StringView(text, 12);
}

QString MsToTimeStr(double ms) {
    QString s;
    AppendMsToTimeStr(s, ms);
    return s;
}

QDateTime DateTimeToQDateTime(TDateTime dateTime) {
    // Rounding down keeps the time of day positive before the base date: -0.25 splits into day -1
    // and 0.75, which is 18:00 on 29 December 1899.
    const double days = std::floor(dateTime);
    // A fraction just below 1 can round to 86400000; addMSecs carries that into the next day,
    // which a QTime could not hold.
    const int64_t msOfDay = std::llround((dateTime - days) * kMsPerDay);
    const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(days));
    return QDateTime(date, QTime(0, 0)).addMSecs(msOfDay);
}

TDateTime QDateTimeToDateTime(const QDateTime& dateTime) {
    const QDateTime local = dateTime.toLocalTime();
    const double days = static_cast<double>(QDate(1899, 12, 30).daysTo(local.date()));
    return days + local.time().msecsSinceStartOfDay() / kMsPerDay;
}

TDateTime NowDateTime() {
    return QDateTimeToDateTime(QDateTime::fromMSecsSinceEpoch(Clock().SystemMs()));
}
