/*
 * Splits a gateway's raw log into records and renders a record as list columns in HTML or as one
 * plain line for the clipboard. DecodeGWLog fills the vector; the text functions then work on
 * single records and keep no state. Rx and Tx records show their bytes in the chosen format, while
 * system records are looked up by event code in the model's Event map.
 */
#include "tools/gwtool/gwlog.h"

#include "common/htmltext.h"
#include "tools/gwtool/gwvalues.h"

#include <algorithm>

namespace {

// The header holds the length at byte 0, the kind at 1, a value at 4 to 7 and the time from 8; the
// data follows. A system record is this header plus six data bytes.
constexpr int kHeader = 14;
constexpr int kSystemRecord = 20;

// `digits` is a minimum width: 5 with two digits gives 05, while 0x1A3 keeps its three.
QString Hex(unsigned v, int digits) {
    return QStringLiteral("%1").arg(v, digits, 16, QLatin1Char('0')).toUpper();
}

bool IsPacket(const TLogData& r) {
    return r.Kind == TLogData::kRx || r.Kind == TLogData::kTx;
}

QString Color(const TLogData& r) {
    return r.Kind == TLogData::kRx ? QStringLiteral("#018B1A") : QStringLiteral("#02468A");
}

} // namespace

void DecodeGWLog(const QByteArray& bytes, int kind, int logDataLength, std::vector<TLogData>& into) {
    const bool system = kind == TLogData::kEvent;
    // The clamp keeps the record size at 14 or more, so the loop below moves on with each pass. A
    // length of 16 makes records of 30 bytes.
    const int limit = std::clamp(logDataLength, 0, 64);
    const int recordSize = system ? kSystemRecord : limit + kHeader;
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.constData());
    for (qsizetype o = 0; bytes.size() - o >= recordSize; o += recordSize) {
        const uint8_t stored = b[o];
        int length = stored;
        // A stored length beyond the data area is cut to it. With a limit of 16 and a stored 40,
        // DataLength becomes 16 while StoredLength keeps 40 for the length column.
        if (!system && (stored > limit || stored > 64))
            length = limit;
        if (system)
            length = std::min(length, 64);
        // Both must be zero to end the log; a record of length 0 with a kind is kept as an empty
        // packet.
        if (length == 0 && b[o + 1] == 0)
            return;
        TLogData r;
        r.DataLength = uint8_t(length);
        r.Kind = b[o + 1];
        // Lowest byte first: 01 02 00 00 gives 0x0201, which is 513.
        r.Value = uint32_t(b[o + 4]) | uint32_t(b[o + 5]) << 8 | uint32_t(b[o + 6]) << 16 |
                  uint32_t(b[o + 7]) << 24;
        r.StoredLength = stored;
        const std::optional<QDateTime> t = BcdToDateTime(b + o + 8);
        // A time that does not decode becomes 0, which GWLogTimeText shows as N/A.
        r.Time = t ? QDateTimeToDateTime(*t) : 0;
        // Only the record's own bytes are taken: a system record carries six whatever its length says.
        const int copied = std::min<int>(length, recordSize - kHeader);
        std::copy(b + o + kHeader, b + o + kHeader + copied, r.Data.begin());
        into.push_back(r);
    }
}

QString GWLogTimeText(TDateTime time) {
    return time == 0 ? QStringLiteral("N/A") : GWTimeText(DateTimeToQDateTime(time));
}

QString GWLogKindText(const TLogData& r) {
    if (!IsPacket(r))
        return QString();
    return QStringLiteral("<html><FONT color=\"%1\"><P align=\"center\">%2</FONT>")
        .arg(Color(r), r.Kind == TLogData::kRx ? QStringLiteral("Rx") : QStringLiteral("Tx"));
}

QString GWLogLengthText(const TLogData& r) {
    if (!IsPacket(r))
        return QString();
    return QStringLiteral("<html><P align=\"center\"><FONT color=\"%1\">").arg(Color(r)) +
           QString::number(r.StoredLength);
}

QString GWLogDataText(const TLogData& r, int format, const TGWConfig& model) {
    if (IsPacket(r)) {
        QString s;
        // The byte 0x41 appears as 41. or 065. or A, depending on the format. The text is escaped
        // after joining, since the ASCII form can contain characters such as < and &.
        for (int i = 0; i < r.DataLength; ++i) {
            const uint8_t c = r.Data[i];
            if (format == 0)
                s += Hex(c, 2) + QLatin1Char('.');
            else if (format == 1)
                s += QStringLiteral("%1.").arg(c, 3, 10, QLatin1Char('0'));
            else
                s += c >= 32 && c <= 126 ? QChar(c) : QLatin1Char('.');
        }
        return QStringLiteral("<html><FONT color=\"%1\"><P align=\"left\"> ").arg(Color(r)) + TextToHTML(s);
    }
    // An event uses six bytes: two for the code, then power, two for the voltage and one for RSSI.
    if (r.DataLength != 6)
        return QStringLiteral("N/A");
    // The low byte comes first: 0x34 0x12 is event 0x1234.
    const int code = r.Data[0] | r.Data[1] << 8;
    const QString head = QStringLiteral("<html><P align=\"left\"> Event: 0x") + Hex(unsigned(code), 4);
    const auto it = model.Event.find(code);
    if (it == model.Event.end())
        return head + QStringLiteral("<B><FONT color=\"#CA0211\">_unknown</B>");
    QString s = head;
    const QString message = TextToHTML(it->second.Message);
    s += it->second.Color == 2
             ? QStringLiteral("<B><FONT color=\"#CA0211\">") + message + QStringLiteral("</FONT></B>")
             : message;
    // The voltage bytes are printed as hexadecimal digits that read as decimals: 3 and 0x85 give
    // 3.85 V.
    if (IsGSMType(model.GWType))
        s += QStringLiteral(", Power: ") +
             (r.Data[2] == 1 ? QStringLiteral("external") : QStringLiteral("battery")) +
             QStringLiteral(", ACCU voltage: ") + Hex(r.Data[3], 1) + QLatin1Char('.') + Hex(r.Data[4], 2) +
             QStringLiteral(" V, RSSI: ") + Hex(r.Data[5], 1);
    return s;
}

int GWLogImageIndex(const TLogData& r, const TGWConfig& model) {
    if (IsPacket(r))
        return 0;
    const int code = r.Data[0] | r.Data[1] << 8;
    const auto it = model.Event.find(code);
    return it == model.Event.end() ? 2 : it->second.Color;
}

// The plain counterpart of the list columns, so messages and data are not escaped for HTML.
QString CopyGWLogRow(const TLogData& r, int format, const TGWConfig& model, const QString& s) {
    QString t = GWLogTimeText(r.Time) + QLatin1Char(' ');
    if (r.Kind == TLogData::kEvent) {
        if (r.DataLength != 6) {
            t += QStringLiteral("N/A");
        } else {
            const int code = r.Data[0] | r.Data[1] << 8;
            const auto it = model.Event.find(code);
            if (it == model.Event.end()) {
                t += QStringLiteral("Event: ") + Hex(unsigned(code), 4) + QStringLiteral("_unknown");
            } else {
                t += QStringLiteral("Event: 0x") + Hex(unsigned(code), 4) + it->second.Message;
                if (IsGSMType(model.GWType))
                    t += QStringLiteral(", Power: ") +
                         (r.Data[2] == 1 ? QStringLiteral("external") : QStringLiteral("battery")) +
                         QStringLiteral(", ACCU voltage: ") + Hex(r.Data[3], 1) + QLatin1Char('.') +
                         Hex(r.Data[4], 2) + QStringLiteral(" V, RSSI: ") + Hex(r.Data[5], 1);
            }
        }
    } else {
        if (r.Kind == TLogData::kRx)
            t += QStringLiteral("Rx:");
        else if (r.Kind == TLogData::kTx)
            t += QStringLiteral("TX:");
        // The separator stands on both sides of the length, as in Rx:, TAB, 5, TAB, data. The
        // number is the stored length, so it can exceed the count of bytes listed after it.
        t += s + QString::number(r.StoredLength) + s;
        for (int i = 0; i < r.DataLength; ++i) {
            const uint8_t c = r.Data[i];
            if (format == 0)
                t += Hex(c, 2) + QLatin1Char('.');
            else if (format == 1)
                t += QStringLiteral("%1.").arg(c, 3, 10, QLatin1Char('0'));
            else
                t += c >= 32 && c <= 126 ? QChar(c) : QLatin1Char('.');
        }
    }
    // Trailing blanks go, a TAB separator behind an empty packet among them.
    while (!t.isEmpty() && t.back().unicode() <= 32)
        t.chop(1);
    return t;
}
