#pragma once

#include <QString>

#include <cstdint>

// A date and time as the logs and files keep it: days since 30 December 1899, the time of day as the
// fraction.
using TDateTime = double;

// Milliseconds since mark by the high-resolution counter (Clock().NowNs()); 0 when mark is 0 or
// negative. In every case mark becomes the current count, so a first call with 0 starts measuring.
double GetElapsedMs(int64_t& mark);

// The time of day that ms milliseconds make, as "hh:nn:ss.zzz"; whole days are dropped.
QString MsToTimeStr(double ms);
void AppendMsToTimeStr(QString& out, double ms);

// The current local date and time by the program's clock.
TDateTime NowDateTime();

// Conversions between the stored form and Qt's (local time, millisecond precision).
class QDateTime;
QDateTime DateTimeToQDateTime(TDateTime dateTime);
TDateTime QDateTimeToDateTime(const QDateTime& dateTime);
