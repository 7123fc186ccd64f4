/*
 * Turns the visible rows of a log view into a text, CSV, HTML or XML file, with the format taken
 * from the file name. SaveGWToolLog first pairs each row with its record, then hands the pairs to
 * one row writer per format. The row writers split records into packets, whose bytes go through
 * DataText, and events, which EventOf decodes against the view's event table. Nothing is kept
 * between calls; the view and the records are only read, and must outlive the call because
 * pointers into both are used.
 */
#include "logs/gwtoollogsaver.h"

#include "common/htmltext.h"
#include "logs/logsavers.h"

#include <QXmlStreamWriter>

namespace {

// Decides whether the writers add power, voltage and RSSI to an event; for other type codes those
// bytes are decoded but not written.
bool IsGsmGateway(uint8_t type) {
    return type == 8 || type == 13 || type == 17;
}

// The width is a minimum: Hex(5, 2) gives "05", while a value with more digits is written whole.
QString Hex(unsigned value, int digits) {
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

// Bytes 0x41 0x0A give "41.0A." in hex, "065.010." in decimal and "A." in the ASCII view. Each hex
// or decimal byte ends with a dot, the last one included.
QString DataText(const TLogData& r, int view) {
    // DataLength can hold up to 255 but Data has 64 bytes, so the count is clamped to keep the
    // loop inside the array.
    const int n = std::min<int>(r.DataLength, static_cast<int>(r.Data.size()));
    QString s;
    for (int i = 0; i < n; ++i) {
        const uint8_t b = r.Data[i];
        switch (view) {
        case TGWToolLogView::dvHex:
            s += Hex(b, 2) + QLatin1Char('.');
            break;
        case TGWToolLogView::dvDec:
            s += QStringLiteral("%1.").arg(b, 3, 10, QLatin1Char('0'));
            break;
        default:
            // Bytes outside 0x20 to 0x7E become a dot, so control characters cannot break a row; a
            // real dot looks the same.
            s += b < 0x20 || b > 0x7E ? QLatin1Char('.') : QLatin1Char(char(b));
        }
    }
    return s;
}

// An event record decoded for writing.
struct TEvent {
    const TElementStatus* Status = nullptr; // null: the description does not define the code
    QString Code;                           // four hexadecimal digits
    // Power, Voltage and RSSI are filled for every event; this flag tells the writers whether to
    // use them.
    bool Gsm = false;
    QString Power, Voltage, RSSI;
};

// Status points into view.Events, so the result must not outlive the view or a change to that map.
// The fixed bytes 0 to 5 are read whatever DataLength says, which stays within the 64-byte array.
TEvent EventOf(const TLogData& r, const TGWToolLogView& view) {
    TEvent e;
    // Low byte first: 0x34 then 0x12 gives 0x1234.
    const int code = r.Data[0] | r.Data[1] << 8;
    const auto it = view.Events.constFind(code);
    if (it != view.Events.constEnd())
        e.Status = &*it;
    e.Code = Hex(unsigned(code), 4);
    e.Gsm = IsGsmGateway(view.GWType);
    e.Power = r.Data[2] == 1 ? QStringLiteral("external") : QStringLiteral("battery");
    // Both bytes are printed as hex digits, not converted to decimal: 3 and 0x2A give "3.2A". The
    // fraction is padded, so 3 and 5 give "3.05", not "3.5".
    e.Voltage = QString::number(r.Data[3], 16).toUpper() + QLatin1Char('.') + Hex(r.Data[4], 2);
    e.RSSI = QString::number(r.Data[5], 16).toUpper();
    return e;
}

// ", Power: external, ACCU voltage: 3.2A V, RSSI: 5F" for GSM gateways, else nothing.
QString GsmText(const TEvent& e) {
    if (!e.Gsm)
        return QString();
    return QStringLiteral(", Power: ") + e.Power + QStringLiteral(", ACCU voltage: ") + e.Voltage +
           QStringLiteral(" V, RSSI: ") + e.RSSI;
}

// "0x0012Power on" followed by the GSM text.
QString EventText(const TEvent& e) {
    // Status must not be null here; callers test it first.
    return QStringLiteral("0x") + e.Code + e.Status->Message + GsmText(e);
}

// Any other kind, 0 included, is handled as an event by the row writers.
bool IsPacket(const TLogData& r) {
    return r.Kind == TLogData::kRx || r.Kind == TLogData::kTx;
}

// The bracketed length is right-aligned to five characters, so "[7]:" becomes " [7]:" and lines up
// with "[12]:". It shows StoredLength, while the number of bytes printed follows DataLength, so
// the two can differ.
QString TextRow(const TLogData& r, const TGWToolLogView& view) {
    QString s = r.Time == 0 ? QStringLiteral("N/A") : DateTimeText(r.Time) + QLatin1Char(' ');
    if (IsPacket(r))
        return s + (r.Kind == TLogData::kRx ? QStringLiteral("RX ") : QStringLiteral("TX ")) +
               QStringLiteral("%1 ").arg(
                   QLatin1Char('[') + QString::number(r.StoredLength) + QStringLiteral("]:"), 5) +
               DataText(r, view.DataView);
    const TEvent e = EventOf(r, view);
    return s + (e.Status ? QStringLiteral("Event: ") + EventText(e) : QStringLiteral("unknown"));
}

QString CsvRow(const TLogData& r, const TGWToolLogView& view) {
    QString s = DateTimeText(r.Time) + QLatin1Char(';');
    if (IsPacket(r))
        return s + (r.Kind == TLogData::kRx ? QStringLiteral("RX;") : QStringLiteral("TX;")) +
               QString::number(r.StoredLength) + QLatin1Char(';') + DataText(r, view.DataView);
    const TEvent e = EventOf(r, view);
    // An unknown event ends the row here, without its code; the HTML and XML writers do show the
    // code.
    if (!e.Status)
        return s + QStringLiteral("unknown;");
    s += QStringLiteral("Event;0x") + e.Code + QLatin1Char(';') + e.Status->Message + QLatin1Char(';');
    if (e.Gsm)
        s += QStringLiteral("Power;") + e.Power + QStringLiteral(";ACCU voltage;") + e.Voltage +
             QStringLiteral(";V;RSSI;") + e.RSSI + QLatin1Char(';');
    return s;
}

QString HtmlRow(const TLogData& r, const TGWToolLogView& view) {
    // Event colours by the view's icon, which is the event's colour code.
    static const char* const iconColors[] = {"#ACACAC", "#38A7A7", "#CA0211", "#C5950A", "#956FE0"};
    QString s = r.Time == 0 ? QStringLiteral("<html><FONT color=\"#293955\">N/A</FONT>")
                            : QStringLiteral("<html><FONT color=\"#293955\">") + DateTimeText(r.Time) +
                                  QStringLiteral(" </FONT>");
    if (IsPacket(r)) {
        const bool rx = r.Kind == TLogData::kRx;
        const QString color = rx ? QStringLiteral("#018B1A") : QStringLiteral("#02468A");
        // DataText goes through TextToHTML because bytes in the ASCII view can print as characters
        // such as < or &, which HTML would read as markup.
        return s +
               QStringLiteral(
                   "<html><FONT color=\"%1\"><B>%2</B></FONT> <html><FONT color=\"%1\"> [%3]:</FONT> "
                   "<FONT color=\"%1\">")
                   .arg(color, rx ? QStringLiteral("Rx") : QStringLiteral("Tx"),
                        QString::number(r.StoredLength)) +
               TextToHTML(DataText(r, view.DataView)) + QStringLiteral("</FONT><BR>");
    }
    const TEvent e = EventOf(r, view);
    if (!e.Status)
        return s + QStringLiteral("<FONT color=\"#CA0211\"><B>Event:</B> 0x") + e.Code +
               QStringLiteral("_unknown</FONT><BR>");
    const int icon = e.Status->Color;
    // Icon 3 picks "#C5950A"; a value outside 0 to 4, such as -1 or 5, falls back to the first
    // colour instead of reading past the table.
    const char* color = icon >= 0 && icon < int(std::size(iconColors)) ? iconColors[icon] : iconColors[0];
    s += QStringLiteral("<FONT color=\"%1\"><B>Event:</B> 0x").arg(QLatin1String(color)) + e.Code +
         TextToHTML(e.Status->Message) + QStringLiteral("</FONT>");
    // GsmText holds only fixed words and hex digits, so it is added without TextToHTML.
    return s + GsmText(e) + QStringLiteral("<BR>");
}

} // namespace

void SaveGWToolLog(const QString& title, const QString& fileName, const std::vector<TLogData>& records,
                   const TGWToolLogView& view) {
    const TGatewayIdentity gateway = CurrentGatewayIdentity();
    // Rows whose record is gone (a cleared log) are skipped.
    std::vector<std::pair<int, const TLogData*>> rows;
    // With three records, a row whose Record is 3 or -1 is dropped. The stored pointers stay valid
    // because records is not changed during the call.
    for (const TGWToolLogRow& row : view.Rows)
        if (row.Record >= 0 && row.Record < int(records.size()))
            rows.emplace_back(row.Position, &records[size_t(row.Record)]);

    const TLogFormat format = LogFormatOf(fileName);
    // XML is finished before TLogTextFile is created, since WriteXml takes the file name and does
    // its own writing.
    if (format == lfXml) {
        WriteXml(
            fileName, QStringLiteral("LogGWTool"),
            [&](QXmlStreamWriter& xml) {
                for (const auto& [position, r] : rows) {
                    // Position counts hidden rows, so the element numbers can have gaps: visible
                    // rows at 0 and 3 become Line0 and Line3. The other formats ignore it.
                    xml.writeStartElement(QStringLiteral("Line%1").arg(position));
                    xml.writeAttribute(QStringLiteral("DateTime"), DateTimeText(r->Time));
                    if (IsPacket(*r)) {
                        xml.writeAttribute(QStringLiteral("Packet"), r->Kind == TLogData::kRx
                                                                         ? QStringLiteral("RX")
                                                                         : QStringLiteral("TX"));
                        xml.writeAttribute(QStringLiteral("Length"), QString::number(r->StoredLength));
                        xml.writeAttribute(QStringLiteral("Data"), DataText(*r, view.DataView));
                    } else {
                        const TEvent e = EventOf(*r, view);
                        xml.writeAttribute(QStringLiteral("Packet"),
                                           e.Status ? QStringLiteral("Event") : QStringLiteral("Unknown"));
                        // Events keep an empty Length, so every element carries the same four
                        // attributes.
                        xml.writeAttribute(QStringLiteral("Length"), QString());
                        // No TextToHTML is needed, as QXmlStreamWriter escapes attribute values
                        // itself.
                        xml.writeAttribute(QStringLiteral("Data"),
                                           e.Status ? EventText(e) : QStringLiteral("0x") + e.Code);
                    }
                    xml.writeEndElement();
                }
            },
            &gateway);
        Announce(title, fileName);
        return;
    }
    TLogTextFile out(fileName);
    switch (format) {
    case lfTxt:
        out << TextHeader(title, &gateway) << QString();
        for (const auto& [position, r] : rows)
            out << TextRow(*r, view);
        break;
    case lfCsv:
        out << TextHeader(title, &gateway) << QString();
        for (const auto& [position, r] : rows)
            out << CsvRow(*r, view);
        break;
    case lfHtml:
        out << HtmlHeader(title, &gateway) << QStringLiteral("<BR>");
        for (const auto& [position, r] : rows)
            out << HtmlRow(*r, view);
        break;
    // lfXml cannot arrive here, because its branch above has returned.
    case lfXml:
    case lfOther:
        break;
    }
    // Commit has to come before Announce, so that an exception on the way leaves the file
    // unannounced.
    out.Commit();
    Announce(title, fileName);
}

// The lines are passed on as they are, with no view, record decoding or gateway identity involved.
void SaveGWToolGSMLog(const QString& title, const QStringList& lines, const QString& fileName) {
    SaveListLog(title, lines, fileName, false);
    Announce(title, fileName);
}
