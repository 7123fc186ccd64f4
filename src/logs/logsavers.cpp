/*
 * Saves the line-based logs, the system description and the terminal log in the format given by
 * the file name. For a list log, the title selects the XML root, the CSV splitting and the HTML
 * layout. For the terminal log, each record is rendered with the visible columns and with name
 * lookups passed in as functions. CSV rows are appended directly to the writer's buffer, while the
 * other forms first collect a record's texts in TRecordFields. The short SaveTerminalLog gathers
 * the table, columns and lookups from the program's state and calls the long one.
 */
#include "logs/logsavers.h"

#include "common/ansitext.h"
#include "common/displaynames.h"
#include "common/htmltext.h"
#include "common/instancetable.h"
#include "common/systeminfo.h"
#include "common/timing.h"
#include "logs/logterminaltable.h"
#include "logs/outputlogs.h"
#include "logs/packetfields.h"
#include "state/project.h"

#include <QXmlStreamWriter>

#include <algorithm>
#include <charconv>

namespace {

// Titles are compared exactly; a title not listed, "Log: Output" among them, gets the last root
// name.
QString XmlRootOfListLog(const QString& title) {
    if (title == QLatin1String("Log: Build"))
        return QStringLiteral("LogBuild");
    if (title == QLatin1String("Log: USB"))
        return QStringLiteral("LogUSB");
    if (title == QLatin1String("Log: Upload"))
        return QStringLiteral("LogUpload");
    if (title == QLatin1String("Log: GSM"))
        return QStringLiteral("LogGSM");
    return QStringLiteral("LogOutput");
}

// A list-log line in CSV by the log it comes from.
QString CsvOfListLine(const QString& title, const QString& plain) {
    // The lambda below refers to this trimmed text, so a line's leading blanks never produce an
    // empty first field.
    const QString t = plain.trimmed();
    // The time, up to the first blank, and the rest.
    auto timeAndRest = [&t] {
        // "10:15:02.120  Ready" becomes "10:15:02.120;Ready"; a line without a blank becomes one
        // field with a ";" after it.
        const qsizetype blank = t.indexOf(QLatin1Char(' '));
        if (blank < 0)
            return t + QLatin1Char(';');
        return t.left(blank) + QLatin1Char(';') + t.mid(blank + 1).trimmed();
    };
    if (title == QLatin1String("Log: Output") || title == QLatin1String("Log: GSM"))
        return timeAndRest();
    if (title == QLatin1String("Log: Upload")) {
        QString rest = t;
        QString out;
        // Up to 12 words become fields of their own, without their parentheses, and what is left
        // stays together as the last field. "Node 5 (ok) done" gives "Node;5;ok;done": "done" has
        // no blank after it, so it ends the loop and is added as the rest.
        for (int word = 0; word < 12; ++word) {
            const qsizetype blank = rest.indexOf(QLatin1Char(' '));
            if (blank < 0)
                break;
            QString w = rest.left(blank);
            w.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
            out += w + QLatin1Char(';');
            // Trimming removes a whole run of blanks, so wide gaps give no empty fields.
            rest = rest.mid(blank).trimmed();
        }
        return out + rest;
    }
    // The other logs are split only when the line starts like "10:15:02.", with its separators at
    // positions 2, 5 and 8. The length test must come first, because it keeps these positions
    // inside the text. Other lines stay as one field.
    if (t.size() > 8 && t[2] == QLatin1Char(':') && t[5] == QLatin1Char(':') && t[8] == QLatin1Char('.'))
        return timeAndRest();
    return t;
}

// A list-log line as an HTML table row: the indent tags become cell breaks of fixed widths.
QString HtmlRowOfListLine(const QString& raw) {
    // One entry for each of the first six indent tags, in order; the x value written in the tag is
    // not used.
    static const char* const cells[] = {"</TD><TD width=80>",  "</TD><TD width=160>", "</TD><TD width=100>",
                                        "</TD><TD width=150>", "</TD><TD width=130>", "</TD><TD width=1000>"};
    QString out = QStringLiteral("<TR>");
    qsizetype i = 0;
    int n = 0;
    for (;;) {
        const qsizetype tag = raw.indexOf(QLatin1String("<IND x="), i);
        if (tag < 0)
            break;
        const qsizetype close = raw.indexOf(QLatin1Char('>'), tag);
        // A tag that is never closed ends the search, and the text from there on is copied
        // unchanged after the loop.
        if (close < 0)
            break;
        out += QStringView(raw).sliced(i, tag - i);
        // From the seventh tag on, the tag is dropped without a new cell, so the text after it
        // continues the last one.
        if (n < 6)
            out += QLatin1String(cells[n]);
        ++n;
        i = close + 1;
    }
    out += QStringView(raw).sliced(i);
    return out + QStringLiteral("</TD></TR>");
}

} // namespace

void SaveListLog(const QString& title, const QStringList& lines, const QString& fileName, bool announce) {
    if (announce)
        Announce(title, fileName);
    // The GSM log names the gateway it comes from in its text forms.
    const bool gsm = title == QLatin1String("Log: GSM");
    // Kept in a local variable because identity points to it until the headers are written.
    const TGatewayIdentity gateway = gsm ? CurrentGatewayIdentity() : TGatewayIdentity();
    // Only the header takes the device type's name; the announcement and the comparisons keep
    // using title.
    const QString headerTitle =
        gsm && InstanceDevice ? QStringLiteral("Log: ") + DeviceTypeToStr(uint8_t(InstanceDevice->DType))
                              : title;
    const TGatewayIdentity* identity = gsm ? &gateway : nullptr;
    const TLogFormat format = LogFormatOf(fileName);
    if (format == lfXml) {
        WriteXml(fileName, XmlRootOfListLog(title), [&](QXmlStreamWriter& xml) {
            // Empty lines are written too, so the element number equals the line's position in the
            // list plus 1.
            for (int n = 0; n < lines.size(); ++n)
                xml.writeTextElement(QStringLiteral("Line%1").arg(n + 1), HTMLToText(lines[n]));
        });
        return;
    }
    // For an unknown extension nothing is written between here and Commit, which gives an empty
    // file.
    TLogTextFile out(fileName);
    switch (format) {
    case lfTxt:
        out << TextHeader(headerTitle, identity) << QString();
        for (const QString& line : lines)
            out << HTMLToText(line);
        break;
    case lfCsv:
        out << TextHeader(headerTitle, identity) << QString();
        for (const QString& line : lines) {
            const QString plain = HTMLToText(line);
            // Lines left blank without their tags are dropped only here; the other forms of this
            // log keep them.
            if (title == QLatin1String("Log: Upload") && plain.trimmed().isEmpty())
                continue;
            out << CsvOfListLine(title, plain);
        }
        break;
    case lfHtml:
        out << HtmlHeader(headerTitle, identity) << QStringLiteral("<BR>");
        // These lines keep their own markup and end in a break; the lines of the other logs become
        // table rows.
        if (title == QLatin1String("Log: Upload")) {
            for (const QString& line : lines)
                out << line + QStringLiteral("<BR>");
        } else {
            out << QStringLiteral("<TABLE>");
            for (const QString& line : lines)
                out << HtmlRowOfListLine(line);
            out << QStringLiteral("</TABLE><BR>");
        }
        break;
    case lfXml:
    case lfOther:
        break;
    }
    out.Commit();
}

void SaveListLog(const QString& title, const TLineLog& list, const QString& fileName, bool announce) {
    SaveListLog(title, list.Lines(), fileName, announce);
}

void SaveSystemInfo(const QString& fileName, const QString& systemInfo) {
    // The description goes by way of the clipboard, as the About box's copy puts it there, so what
    // the file holds is also at hand for pasting into a report.
    CopyToClipboard(systemInfo);
    // WriteFile adds nothing to the bytes, so the line end is appended here.
    WriteFile(fileName, StringToAnsi(systemInfo + QStringLiteral("\r\n")));
}

QString TerminalLogErrorText(TTerminalError error) {
    // One code has its own wording in saved logs; the rest use the general error text.
    return error == ERRKRO_HWPROFILE ? QStringLiteral("Incorrect HWPID type used")
                                     : TerminalErrorToStr(error);
}

namespace {

// The values of one saved terminal-log record.
struct TRecordFields {
    // Html holds markup from RecordSData: the HTML form uses it as it is, and the text and XML
    // forms pass it through HTMLToText.
    QString Line, Date, Time, Delta, Direction, Length, Html, Hex, Dec, Kind, Error;
    bool Ksm = false;
    // The two address texts stay empty for a KSM record.
    QString NAdrCode, NAdrName, PNumCode, PNumName, PCmdCode, PCmdName, ColorTag;
};

QLatin1StringView KindWord(TKROTypePacket kind) {
    // Indexed by the packet kind, so the order must follow TKROTypePacket up to kroAsync; a kind
    // past that gives an empty word.
    static const char* const words[] = {"",         "Confirmation", "Request", "Notification",
                                        "Response", "Asynchronous"};
    return QLatin1StringView(kind <= kroAsync ? words[kind] : "");
}

// Upper-case hexadecimal digits, at least two.
void AppendHex2(QString& out, unsigned v) {
    static const char digits[] = "0123456789ABCDEF";
    // Room for the eight digits of a 32-bit value, filled from the end because the lowest digit is
    // found first.
    char text[8];
    int n = sizeof text;
    // The test comes last, so that 0 still yields one digit.
    do {
        text[--n] = digits[v & 0xF];
        v >>= 4;
    } while (v != 0);
    // A single digit gets a leading zero: 0xA gives "0A", while 0x1F4 stays "1F4". Node address 5
    // is therefore "05", not four digits.
    if (n == int(sizeof text) - 1)
        text[--n] = '0';
    out += QLatin1StringView(text + n, int(sizeof text) - n);
}

QString Hex2(unsigned v) {
    QString s;
    AppendHex2(s, v);
    return s;
}

void AppendNumber(QString& out, int32_t value) {
    // The longest 32-bit number has 11 characters, so the conversion cannot run out of room and
    // its error code needs no test. The text has no terminator; its length comes from the returned
    // pointer.
    char text[16];
    out += QLatin1StringView(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// The protocol codes of a record: a KSM packet has no node address; a response keeps its command
// code's top bit in the code but not in the name lookup.
struct TRecordCodes {
    bool Ksm = false;
    uint16_t NAdr = 0;
    uint8_t PNum = 0, PCmd = 0, PCmdOfName = 0;
};

TRecordCodes CodesOf(const TData& r) {
    TRecordCodes c;
    c.Ksm = r.TerminalMode == mKROKSM;
    // Without the two address bytes, a KSM packet has PNUM and PCMD at the front, so both are read
    // two positions earlier.
    c.PNum = c.Ksm ? r.Data[0] : r.Data[2];
    c.PCmd = c.Ksm ? r.Data[1] : r.Data[3];
    // For a response with the bytes 05 00 06 83 the code stays 83 and the name is looked up for
    // 03.
    c.PCmdOfName = r.KROPacket == kroResponse || r.KROPacket == kroAsync ? c.PCmd & 0x7F : c.PCmd;
    // The low byte comes first: 05 00 is address 5.
    c.NAdr = c.Ksm ? 0 : static_cast<uint16_t>(r.Data[0] | r.Data[1] << 8);
    return c;
}

bool ShowsError(const TData& r) {
    // A missing response counts as no error in the saved log, so its Error column stays empty.
    return r.Error != ERRNO && r.Error != ERRKRO_NORESPONSE;
}

TRecordFields FieldsOf(const TData& r, const TTerminalLogNames& names) {
    // Fills the texts of all columns, whether visible or not; the writers choose among them. A
    // name lookup that is not set leaves its name empty.
    TRecordFields f;
    f.Line = QString::number(r.Line);
    f.Date = RecordDateText(r.DateTime);
    f.Time = RecordTimeText(r.DateTime);
    f.Delta = MsToTimeStr(r.DeltaTime);
    f.Direction = r.RX_TX ? QStringLiteral("Rx") : QStringLiteral("Tx");
    f.Length = QString::number(r.Length);
    f.Html = RecordSData(r);
    f.Hex = RecordHData(r);
    f.Dec = RecordDData(r);
    f.Kind = KindWord(r.KROPacket);
    if (ShowsError(r))
        f.Error = TerminalLogErrorText(r.Error);
    const TRecordCodes c = CodesOf(r);
    f.Ksm = c.Ksm;
    f.PNumCode = Hex2(c.PNum);
    f.PCmdCode = Hex2(c.PCmd);
    // A KSM record must not reach the address lookup: its NAdr is only a placeholder 0.
    if (!f.Ksm) {
        f.NAdrCode = Hex2(c.NAdr);
        if (names.NAdrName)
            f.NAdrName = names.NAdrName(c.NAdr);
    }
    if (names.PNumName)
        f.PNumName = names.PNumName(c.PNum);
    if (names.PCmdName)
        f.PCmdName = names.PCmdName(c.PNum, c.PCmdOfName);
    // Whoever supplies ColorTag must return one opening FONT tag, because the HTML writer closes
    // it after each field.
    f.ColorTag = names.ColorTag ? names.ColorTag(r) : QStringLiteral("<FONT color=\"#293955\">");
    return f;
}

// A record's CSV row, made in the line being written: a full table is 200,000 rows.
void AppendCsvRow(QString& s, const TData& r, const TTerminalColumns& v, const TTerminalLogNames& names) {
    // Each field ends with its own separator, so a row ends in ";" and a hidden column leaves no
    // trace. The columns are tested in a fixed order, which is the order of the fields.
    const auto end = [&s] { s += QLatin1Char(';'); };
    if (v[tcLine]) {
        AppendNumber(s, r.Line);
        end();
    }
    if (v[tcDate]) {
        AppendRecordDateText(s, r.DateTime);
        end();
    }
    if (v[tcTime]) {
        AppendRecordTimeText(s, r.DateTime);
        end();
    }
    if (v[tcDelta]) {
        AppendMsToTimeStr(s, r.DeltaTime);
        end();
    }
    if (v[tcRxTx]) {
        s += r.RX_TX ? QLatin1StringView("Rx") : QLatin1StringView("Tx");
        end();
    }
    if (v[tcLength]) {
        AppendNumber(s, r.Length);
        end();
    }
    if (v[tcText]) {
        // Appends straight to the row, unlike FieldsOf, which takes the text with markup; no tags
        // have to be removed here.
        AppendRecordText(s, r);
        end();
    }
    if (v[tcHex]) {
        AppendRecordHData(s, r);
        end();
    }
    if (v[tcDec]) {
        AppendRecordDData(s, r);
        end();
    }
    if (v[tcKRO] && !KindWord(r.KROPacket).isEmpty()) {
        s += KindWord(r.KROPacket);
        end();
    }
    if (v[tcError] && ShowsError(r)) {
        s += TerminalLogErrorText(r.Error);
        end();
    }
    const TRecordCodes c = CodesOf(r);
    if (v[tcNADR]) {
        if (!c.Ksm) {
            AppendHex2(s, c.NAdr);
            end();
            // Without a lookup the name is left out but its separator is still written, so code
            // and name always make two fields.
            if (names.NAdrName)
                s += names.NAdrName(c.NAdr);
            end();
        } else {
            // Two empty fields stand for address code and name, the same number as the branch
            // above writes.
            s += QLatin1StringView(";;");
        }
    }
    if (v[tcPNUM]) {
        AppendHex2(s, c.PNum);
        end();
        if (names.PNumName)
            s += names.PNumName(c.PNum);
        end();
    }
    if (v[tcPCMD]) {
        AppendHex2(s, c.PCmd);
        end();
        if (names.PCmdName)
            s += names.PCmdName(c.PNum, c.PCmdOfName);
        end();
    }
}

QString TextBanner(TTerminalMode mode) {
    switch (mode) {
    case mTerminal:
        return QStringLiteral("---------------; Terminal mode ;---------------");
    case mSPItest:
        return QStringLiteral("---------------; SPI Test mode ;---------------");
    case mKROTest:
        return QStringLiteral("---------------; KRO Test mode ;---------------");
    case mKROKSM:
        return QStringLiteral("---------------; KSM mode ;---------------");
    // The text form writes this empty banner as a blank line, so a change to such a mode still
    // leaves a gap.
    default:
        return QString();
    }
}

QString HtmlBanner(TTerminalMode mode) {
    // Indexed by the mode's value, so the entries must follow TTerminalMode from mTerminal to
    // mKROKSM. The range test below keeps other modes from reading outside the table.
    static const char* const names[] = {nullptr, "Terminal mode", "SPI Test mode", "KRO Test mode",
                                        "KSM mode"};
    if (mode < mTerminal || mode > mKROKSM)
        return QString();
    return QStringLiteral(
               "<B><FONT color=\"#293955\">---------------&lt; %1 &gt;---------------</FONT></B><BR>")
        .arg(QLatin1String(names[mode]));
}

} // namespace

void SaveTerminalLog(const QString& title, const QString& fileName, bool announce,
                     const TLogTerminalTable& table, int rows, const TTerminalColumns& v, bool separatorH,
                     const TTerminalLogNames& names) {
    if (announce)
        Announce(title, fileName);
    // Limits a negative or too large row count to what the table holds, so the loops can index
    // without a test.
    rows = std::clamp(rows, 0, table.Count());
    const TLogFormat format = LogFormatOf(fileName);
    if (format == lfXml) {
        WriteXml(fileName, QStringLiteral("LogTerminal"), [&](QXmlStreamWriter& xml) {
            for (int i = 0; i < rows; ++i) {
                const TData& r = table.Record(i);
                const TRecordFields f = FieldsOf(r, names);
                // The line number is part of the element's name, so it is saved even when the Line
                // column is hidden.
                xml.writeStartElement(QStringLiteral("Line%1").arg(r.Line));
                auto attr = [&](TTerminalColumn c, const char* name, const QString& value) {
                    // A hidden column leaves its attribute out altogether, instead of writing it
                    // empty.
                    if (v[c])
                        xml.writeAttribute(QLatin1String(name), value);
                };
                attr(tcDate, "Date", f.Date);
                attr(tcTime, "Time", f.Time);
                attr(tcDelta, "DeltaTime", f.Delta);
                attr(tcRxTx, "Packet", f.Direction.toUpper());
                attr(tcLength, "Length", f.Length);
                attr(tcText, "ASCII", HTMLToText(f.Html));
                attr(tcHex, "HEX", f.Hex);
                attr(tcDec, "DEC", f.Dec);
                // A record without a kind gets a single blank, so the attribute is not empty;
                // Error is handled the same way.
                attr(tcKRO, "KRO", f.Kind.isEmpty() ? QStringLiteral(" ") : f.Kind);
                attr(tcError, "Error", f.Error.isEmpty() ? QStringLiteral(" ") : f.Error);
                // For a KSM record both address attributes are present but empty.
                attr(tcNADR, "NADR_Code", f.NAdrCode);
                attr(tcNADR, "NADR", f.NAdrName);
                attr(tcPNUM, "PNUM_Code", f.PNumCode);
                attr(tcPNUM, "PNUM", f.PNumName);
                attr(tcPCMD, "PCMD_Code", f.PCmdCode);
                attr(tcPCMD, "PCMD", f.PCmdName);
                xml.writeEndElement();
            }
        });
        return;
    }

    // A full table is 200,000 records: its lines go to the file as they are made.
    TLogTextFile out(fileName);
    if (format == lfTxt || format == lfCsv)
        out << TextHeader(title) << QString();
    else if (format == lfHtml)
        out << HtmlHeader(title) << QStringLiteral("<BR>");
    // Tells whether a visible column comes before tcNADR in the column order. If none does, the
    // text form leaves out the main line, which would otherwise appear as an empty line for each
    // record.
    const bool anyMain = std::any_of(v.begin(), v.begin() + tcNADR, [](bool b) { return b; });
    // No mode has this value, so the first record prints its banner too.
    int previousMode = -1;
    for (int i = 0; format != lfOther && i < rows; ++i) {
        const TData& r = table.Record(i);
        // CSV rows carry no banners and skip FieldsOf, which would build a set of strings for each
        // record. The row is appended to the writer's pending text, so EndLine must follow before
        // anything else is written.
        if (format == lfCsv) {
            AppendCsvRow(out.Line(), r, v, names);
            out.EndLine();
            continue;
        }
        const TRecordFields f = FieldsOf(r, names);
        // A banner appears wherever the mode differs from the record before: the modes KRO, KRO,
        // KSM, KRO give three banners.
        if (r.TerminalMode != previousMode) {
            previousMode = r.TerminalMode;
            if (format == lfTxt) {
                out << TextBanner(r.TerminalMode) << QStringLiteral(" ");
            } else {
                // Modes without a banner keep the break, as the text form keeps its lines.
                const QString banner = HtmlBanner(r.TerminalMode);
                if (!banner.isEmpty())
                    out << banner;
                out << QStringLiteral("<BR>");
            }
        }
        if (format == lfTxt) {
            if (anyMain) {
                QString line;
                if (v[tcLine])
                    line += QStringLiteral("%1 ").arg(r.Line, 6);
                if (v[tcDate])
                    line += f.Date + QLatin1Char(' ');
                if (v[tcTime])
                    line += f.Time + QLatin1Char(' ');
                if (v[tcDelta])
                    line += f.Delta + QLatin1Char(' ');
                if (v[tcRxTx])
                    line += f.Direction + QLatin1Char(' ');
                // The length is padded with its brackets to five characters: 5 gives " [5]:" and
                // 12 gives "[12]:", so the texts after it line up.
                if (v[tcLength])
                    line += QStringLiteral("%1 ").arg(QLatin1Char('[') + f.Length + QStringLiteral("]:"), 5);
                if (v[tcText])
                    line += QLatin1Char('"') + HTMLToText(f.Html) + QStringLiteral("\" ");
                if (v[tcKRO])
                    line += f.Kind.isEmpty()          ? QStringLiteral(" ")
                            : r.KROPacket == kroAsync ? f.Kind
                                                      : f.Kind + QLatin1Char(' ');
                if (v[tcError])
                    line += f.Error;
                out << line;
            }
            // From here on each visible column takes a line of its own below the main line.
            if (v[tcHex])
                out << f.Hex;
            if (v[tcDec])
                out << f.Dec;
            // A KSM record has no node address, so its line is left out instead of being written
            // empty.
            if (v[tcNADR] && !f.Ksm)
                out << f.NAdrCode + QLatin1Char(' ') + f.NAdrName;
            if (v[tcPNUM])
                out << f.PNumCode + QLatin1Char(' ') + f.PNumName;
            if (v[tcPCMD])
                out << f.PCmdCode + QLatin1Char(' ') + f.PCmdName;
            // A line with one blank separates the records.
            if (separatorH)
                out << QStringLiteral(" ");
            continue;
        }
        // HTML: one line per record.
        const QString& tag = f.ColorTag;
        // All parts of the record are joined here with breaks as markup, so each record is one
        // line of the file. Each use of tag needs its own closing FONT.
        QString line;
        if (v[tcLine])
            line += QStringLiteral("<html><FONT color=\"#293955\"><B> %1 </B></FONT> ").arg(r.Line, 6);
        for (auto [c, text] :
             {std::pair{tcDate, &f.Date}, std::pair{tcTime, &f.Time}, std::pair{tcDelta, &f.Delta}})
            if (v[c])
                line +=
                    QStringLiteral("<html><FONT color=\"#293955\"> ") + *text + QStringLiteral("</FONT> ");
        if (v[tcRxTx])
            line += tag + f.Direction + QStringLiteral("</FONT> ");
        if (v[tcLength])
            line += tag + QStringLiteral(" [") + f.Length + QStringLiteral("]:</FONT> ");
        // The text already is HTML and must not be escaped again; the names further down are plain
        // and go through TextToHTML.
        if (v[tcText])
            line += QStringLiteral("<html><FONT color=\"#293955\"><B> \"</B></FONT>") + tag + f.Html +
                    QStringLiteral("</FONT><FONT color=\"#293955\"><B>\"</B></FONT> ");
        // An empty kind or error adds nothing here, while the XML form writes a blank for it.
        if (v[tcKRO] && !f.Kind.isEmpty())
            line += tag + QLatin1Char(' ') + f.Kind + QStringLiteral("</FONT>");
        if (v[tcError] && !f.Error.isEmpty()) {
            // These two errors are written without the blanks the others have around their text;
            // colour and weight are the same.
            const bool custom =
                r.Error == ERRKRO_IFACE_CUSTOM_HANDLER || r.Error == ERRKRO_MISSING_CUSTOM_KRO_HANDLER;
            line += custom ? QStringLiteral("<html><FONT color=\"#CA0211\"><B>") + f.Error +
                                 QStringLiteral("</B></FONT>")
                           : QStringLiteral("<html><FONT color=\"#CA0211\"><B> ") + f.Error +
                                 QStringLiteral(" </B></FONT>");
        }
        if (v[tcHex])
            line += QStringLiteral("<BR>") + tag + f.Hex + QStringLiteral("</FONT> ");
        if (v[tcDec])
            line += QStringLiteral("<BR>") + tag + f.Dec + QStringLiteral("</FONT> ");
        if (v[tcNADR] && !f.Ksm)
            line += QStringLiteral("<BR>") + tag + QStringLiteral("0x") + f.NAdrCode + QLatin1Char(' ') +
                    TextToHTML(f.NAdrName) + QStringLiteral(" </FONT>");
        if (v[tcPNUM])
            line += QStringLiteral("<BR>") + tag + QStringLiteral("0x") + f.PNumCode + QLatin1Char(' ') +
                    TextToHTML(f.PNumName) + QStringLiteral(" </FONT>");
        if (v[tcPCMD])
            line += QStringLiteral("<BR>") + tag + QStringLiteral("0x") + f.PCmdCode + QLatin1Char(' ') +
                    TextToHTML(f.PCmdName) + QStringLiteral(" </FONT>");
        // Together with the break added below, this leaves an empty line between records.
        if (separatorH)
            line += QStringLiteral("<BR>");
        out << line + QStringLiteral("<BR>");
    }
    out.Commit();
}

TTerminalColumns CurrentTerminalColumns() {
    TTerminalColumns v;
    // With no project open all columns are shown. The fill also gives each entry a value, which
    // the array does not have by itself.
    v.fill(true);
    if (!CurrentProject)
        return v;
    const TViewDataTerm& view = CurrentProject->ViewDataTerm;
    // Each test mode has its own column settings; any other mode, KSM included, uses those of the
    // terminal.
    const auto& set = CurrentProject->Terminal.Mode == mSPItest   ? view.HeaderSPI
                      : CurrentProject->Terminal.Mode == mKROTest ? view.HeaderKRO
                                                                  : view.HeaderTERM;
    // The settings are read by column number, so they must be in the order of TTerminalColumn and
    // hold at least TerminalColumnCount entries.
    for (int c = 0; c < TerminalColumnCount; ++c)
        v[c] = set[c].Visible;
    return v;
}

TTerminalLogNames ProtocolTerminalLogNames() {
    // The functions capture nothing and look names up when a record is written, so the log shows
    // the names known at the time of saving.
    TTerminalLogNames names;
    names.NAdrName = [](uint16_t nadr) { return GetNAdrName(nadr, true); };
    names.PNumName = [](uint8_t pnum) { return GetPNumName(pnum); };
    names.PCmdName = [](uint8_t pnum, uint8_t pcmd) { return GetPCmdName(pnum, pcmd); };
    names.ColorTag = [](const TData& record) { return RecordColorTag(record); };
    return names;
}

void SaveTerminalLog(const QString& title, const QString& fileName, bool announce, int rows) {
    // The columns are read once, before writing starts. Without a project they are all visible and
    // no separator is written between the records.
    SaveTerminalLog(title, fileName, announce, LogTerminal(), rows, CurrentTerminalColumns(),
                    CurrentProject && CurrentProject->ViewDataTerm.SeparatorH, ProtocolTerminalLogNames());
}
