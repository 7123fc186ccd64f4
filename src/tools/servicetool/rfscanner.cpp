#include "tools/servicetool/rfscanner.h"

#include "common/displaynames.h"
#include "state/rakt.h"

#include <QLocale>
#include <Qt>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

QString DBm(int raw) {
    return QString::number(ScannerDBm(raw)) + QStringLiteral(" dBm");
}

// A time is written in the locale's short date and long time. Writing one converts it to local time,
// which is slow, and the channels of one report share their time: the table's 256 rows at each
// refresh write only the few distinct times, from the texts kept of the last ones.
QString When(const QDateTime& t) {
    if (!t.isValid())
        return QString();
    struct TWritten {
        QDateTime Time;
        QString Text;
    };
    thread_local QLocale locale;
    thread_local QString format;
    thread_local std::array<TWritten, 4> written;
    thread_local size_t next = 0;
    if (const QLocale l; format.isNull() || l != locale) {
        locale = l;
        format = l.dateFormat(QLocale::ShortFormat) + u' ' + l.timeFormat(QLocale::LongFormat);
        written = {};
    }
    // Only local and UTC times are the same text whenever they are the same time.
    const bool keep = t.timeSpec() == Qt::LocalTime || t.timeSpec() == Qt::UTC;
    if (keep)
        for (const TWritten& w : written)
            if (w.Time.isValid() && w.Time.timeSpec() == t.timeSpec() && w.Time == t)
                return w.Text;
    QString text = t.toString(format);
    if (keep) {
        written[next] = TWritten{t, text};
        next = (next + 1) % written.size();
    }
    return text;
}

int Average(const TRFScanner& s, int c) {
    const uint8_t a = s.DataAvg[size_t(c)];
    return a == 255 ? 0 : a;
}

} // namespace

TScannerBars ScannerBars(const TRFScanner& s, int c) {
    TScannerBars b;
    const int data = s.Data[size_t(c)];
    const int max = s.DataMax[size_t(c)];
    const int min = s.DataMin[size_t(c)];
    const int v = s.ViewTypeValue == 0 ? data : Average(s, c);
    const int m = s.ViewMin ? min : 0;
    const int t = s.FilterValue;
    if (s.Filter && s.FilterSublimitShow) {
        if (max < t)
            return b;
        const bool drawn = data >= t;
        if (drawn) {
            b.Value = v - m;
            b.Above = true;
        }
        b.Min = m;
        if (s.ViewMax)
            b.Max = drawn ? max - v : max - m;
    } else {
        b.Min = m;
        b.Value = v - m;
        if (s.ViewMax)
            b.Max = max - v;
        b.Above = s.Filter && data >= t;
    }
    // A value below the stored minimum (the average, or a channel cleared in between) draws no
    // negative bar.
    b.Value = std::max(b.Value, 0);
    b.Max = std::max(b.Max, 0);
    return b;
}

TScannerBars ScannerResetBars(const TRFScanner& s, int c) {
    TScannerBars b;
    const int min = s.DataMin[size_t(c)];
    const int max = s.DataMax[size_t(c)];
    b.Min = s.ViewMin ? min : 0;
    if (s.ViewMax)
        b.Max = std::max(s.ViewMin ? max - min : max, 0);
    return b;
}

QString ScannerTitle(const TRFScanner& s, uint8_t band) {
    QString t = QStringLiteral("RF Band ") + RFBandToStr(band, true) + QStringLiteral(" [Channel ") +
                QString::number(s.RFChannelMin);
    if (s.RFChannelMin < s.RFChannelMax)
        t += QStringLiteral(" - ") + QString::number(s.RFChannelMax);
    return t + u']';
}

QStringList ScannerRow(const TRFScanner& s, int c) {
    const auto value = [](int raw) { return raw == 0 ? QString() : DBm(raw); };
    const uint8_t avg = s.DataAvg[size_t(c)];
    return {QString::number(c),
            value(s.Data[size_t(c)]),
            avg == 255 ? QString() : DBm(avg),
            value(s.DataMax[size_t(c)]),
            s.DataMax[size_t(c)] == 0 ? QString() : When(s.DateTimeMax[size_t(c)]),
            value(s.DataMin[size_t(c)]),
            s.DataMin[size_t(c)] == 0 ? QString() : When(s.DateTimeMin[size_t(c)])};
}

QStringList ScannerHeader(int row) {
    if (row == 0)
        return {QString(), QString(),
                QString(), QStringLiteral("Maximal Value"),
                QString(), QStringLiteral("Minimal Value"),
                QString()};
    return {QStringLiteral("RF channel"), QStringLiteral("Current Value"), QStringLiteral("Average Value"),
            QStringLiteral("Value"),      QStringLiteral("Last Update"),   QStringLiteral("Value"),
            QStringLiteral("Last Update")};
}

QString ScannerHintCaption(int c) {
    return QStringLiteral("<P align=\"center\"><FONT size=\"10\">RF Channel: ") + QString::number(c) +
           QStringLiteral("</P>");
}

QString ScannerHintText(const TRFScanner& s, int c, bool running) {
    QString t = QStringLiteral("<HR COLOR=\"#7B93B7\">\r");
    if (s.ViewTypeValue == 0)
        t += QStringLiteral("<B>");
    t += QStringLiteral("Current value: <B><IND x=\"90\">");
    t += running ? QString::number(ScannerDBm(s.Data[size_t(c)])) + QStringLiteral(" dBm </B>")
                 : QStringLiteral("</B>");
    t += u'\r';
    if (s.ViewTypeValue == 1)
        t += QStringLiteral("<B>");
    t += QStringLiteral("Average value: <B><IND x=\"90\">");
    t += running ? QString::number(ScannerDBm(s.DataAvg[size_t(c)])) + QStringLiteral(" dBm </B>")
                 : QStringLiteral("</B>");
    t += u'\r';
    t += QStringLiteral("Maximal value: <B><IND x=\"90\">");
    QString max = QString::number(ScannerDBm(s.DataMax[size_t(c)])) + QStringLiteral(" dBm  </B>");
    if (s.DataMax[size_t(c)] == s.AbsoluteMax)
        max = QStringLiteral("<FONT bgcolor=\"#7DBEFF\">") + max + QStringLiteral("</FONT>");
    t += max + QStringLiteral("<I><IND x=\"150\">") + When(s.DateTimeMax[size_t(c)]) + QStringLiteral("</I>");
    t += u'\r';
    t += QStringLiteral("Minimal value: <B><IND x=\"90\">") +
         QString::number(ScannerDBm(s.DataMin[size_t(c)])) + QStringLiteral(" dBm  </B>") +
         QStringLiteral("<I><IND x=\"150\">") + When(s.DateTimeMin[size_t(c)]) + QStringLiteral("</I>");
    return t;
}

void ScannerClear(TRFScanner& s) {
    s.Data.fill(0);
    s.DataAvg.fill(255);
    s.DataMax.fill(0);
    s.DataMin.fill(0);
    s.DateTimeMax.fill(QDateTime());
    s.DateTimeMin.fill(QDateTime());
    s.AbsoluteMax = 0;
}

void ScannerClearMax(TRFScanner& s) {
    s.DataMax.fill(0);
    s.DateTimeMax.fill(QDateTime());
    s.AbsoluteMax = 0;
}

void ScannerClearMin(TRFScanner& s) {
    s.DataMin.fill(0);
    s.DateTimeMin.fill(QDateTime());
}

int ScannerThresholdAt(double axisValue, int offsetRSSI) {
    return std::clamp(int(std::lround(axisValue)), 0, offsetRSSI + 130);
}

void TScannerPaging::SetPosition(int position) {
    Position = std::clamp(position, 0, ScrollMax());
}

void TScannerPaging::Fit() {
    P = std::max(N, 1);
    SetPosition(Position);
    ZoomMax = P < 2;
    ZoomMin = true;
}

bool TScannerPaging::ZoomIn() {
    if (P <= 1)
        return false;
    --P;
    SetPosition(Position);
    ZoomMax = P == 1;
    ZoomMin = false;
    return true;
}

bool TScannerPaging::ZoomOut() {
    if (ZoomMin)
        return false;
    ++P;
    SetPosition(Position);
    if (N - 1 < P)
        ZoomMin = true;
    ZoomMax = false;
    return true;
}

void TScannerPaging::ShowRow(int row) {
    if (row < 2)
        return;
    SetPosition(std::min(row - 2, N - P));
}

void TScannerPaging::Key(int key, bool shift) {
    const int step = shift ? 5 : 1;
    switch (key) {
    case Qt::Key_PageUp:
        SetPosition(Position - 10);
        break;
    case Qt::Key_PageDown:
        SetPosition(Position + 10);
        break;
    case Qt::Key_Home:
        SetPosition(0);
        break;
    case Qt::Key_End:
        SetPosition(ScrollMax());
        break;
    case Qt::Key_Left:
    case Qt::Key_Down:
        SetPosition(Position - step);
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        SetPosition(Position + step);
        break;
    default:
        break;
    }
}
