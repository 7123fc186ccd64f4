/*
 * Saves information trees, the MID list and the MID scan log as text, CSV, HTML or XML, the form
 * being chosen by the file name's extension. The savers hand SaveInfoRows a title, an XML root
 * name, a row count and a callback that renders row n in a given format. SaveInfoRows writes the
 * header and the frame and asks for the rows one at a time, in order. The callbacks hold the
 * caller's tree or records by reference, so these must stay unchanged until the save returns.
 */
#include "logs/infologsavers.h"

#include "common/displaynames.h"
#include "common/htmltext.h"
#include "common/timing.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QXmlStreamWriter>

#include <functional>

namespace {

// Compared with a row's caption character by character, so it has to equal the caption used in the
// tree.
const QLatin1String kPeripheralGroup("User Peripheral and ORVA Standard Peripherals");

// The text of row n in a format (lfXml: the text of its "Line<n + 1>" element). Rows are made
// one at a time as the file is written.
using TRowText = std::function<QString(size_t n, TLogFormat format)>;

// Writes the header, the rows of the chosen form and the table frame of HTML.
void SaveInfoRows(const QString& title, const QString& fileName, const QString& xmlRoot, size_t count,
                  const TRowText& rowText, const std::function<void(QXmlStreamWriter&)>& xmlRows = {}) {
    Announce(title, fileName);
    const TLogFormat format = LogFormatOf(fileName);
    // XML is finished here because WriteXml opens and commits its own file; the text writer below
    // must not be created for the same name as well.
    if (format == lfXml) {
        WriteXml(fileName, xmlRoot, [&](QXmlStreamWriter& xml) {
            // A log whose rows need attributes passes xmlRows, which then writes all row elements
            // itself; count and rowText are not used for XML in that case.
            if (xmlRows) {
                xmlRows(xml);
                return;
            }
            // Element names count from 1, so row 0 becomes "Line1".
            for (size_t n = 0; n < count; ++n)
                xml.writeTextElement(QStringLiteral("Line%1").arg(n + 1), rowText(n, lfXml));
        });
        return;
    }
    // Reached for lfOther too: the switch then writes nothing, and the Commit at the end still
    // leaves an empty file.
    TLogTextFile out(fileName);
    switch (format) {
    case lfTxt:
    case lfCsv:
        // The empty text is a line of its own: a blank line between the header and the rows.
        out << TextHeader(title) << QString();
        for (size_t n = 0; n < count; ++n)
            out << rowText(n, format);
        break;
    case lfHtml:
        out << HtmlHeader(title) << QStringLiteral("<BR>") << QStringLiteral("<TABLE>");
        for (size_t n = 0; n < count; ++n)
            out << rowText(n, format);
        out << QStringLiteral("</TABLE><BR>");
        break;
    case lfXml:
    case lfOther:
        break;
    }
    // Only this call puts the new file in place; an exception in a row callback leaves the old
    // file as it was.
    out.Commit();
}

// CSV: the joined text without tags, tabs as separators, a final ";".
QString CsvText(const QString& joined) {
    // The caller joins the cells with ";" first and the tabs inside them become further
    // separators: "a;b<TAB>c" ends as "a;b;c;".
    return HTMLToText(joined).replace(QLatin1Char('\t'), QLatin1Char(';')) + QLatin1Char(';');
}

// Decides the width of the caption cell, the column a value is read from and whether a group
// heading is treated specially.
enum TInfoTree { itDeviceInfo, itTableView };

// The common body of the two tree savers. Both trees are written under the same XML root; only the
// rows differ by kind.
void SaveInfoTree(TInfoTree kind, const QString& title, const QString& fileName, const TLogTree& tree) {
    const QString firstCell =
        kind == itDeviceInfo ? QStringLiteral("<TR><TD width=380>") : QStringLiteral("<TR><TD width=250>");
    SaveInfoRows(title, fileName, QStringLiteral("LogDeviceInfo"), tree.size(),
                 [&](size_t n, TLogFormat format) {
                     // The value comes from column 1 for the device information and column 2 for
                     // the table view, with two exceptions by caption. "RSSI:" is read from column
                     // 2 in both trees, and "Supply Voltage:" from the opposite of the tree's
                     // usual column. The captions must match exactly, colon included. A row too
                     // short for the column gives an empty value.
                     const TLogTreeRow& r = tree[n];
                     // The two trees keep their values in different columns.
                     int column = kind == itDeviceInfo ? 1 : 2;
                     if (r.Caption == QLatin1String("RSSI:"))
                         column = 2;
                     else if (r.Caption == QLatin1String("Supply Voltage:"))
                         column = kind == itDeviceInfo ? 2 : 1;
                     // The heading has no value of its own: HTML gets a single cell, and text and
                     // XML get the caption without a trailing blank. CSV keeps its two fields, so
                     // the line ends in ";;".
                     const bool captionOnly = kind == itDeviceInfo && r.Caption == kPeripheralGroup;
                     const QString value = captionOnly ? QString() : r.Cell(column);
                     switch (format) {
                     case lfCsv:
                         return CsvText(r.Caption + QLatin1Char(';') + value);
                     case lfHtml:
                         return captionOnly ? firstCell + r.Caption + QStringLiteral("</TD></TR>")
                                            : firstCell + r.Caption + QStringLiteral("</TD><TD width=600>") +
                                                  value + QStringLiteral("</TD></TR>");
                     default: // text and XML
                         return captionOnly ? r.Caption : HTMLToText(r.Caption + QLatin1Char(' ') + value);
                     }
                 });
}

// Right-aligned in six places, so 42 becomes four blanks and "42"; a longer number is not cut.
QString LineText(int line) {
    return QStringLiteral("%1").arg(line, 6);
}

} // namespace

void SaveDeviceInfoLog(const QString& title, const QString& fileName, const TLogTree& tree) {
    SaveInfoTree(itDeviceInfo, title, fileName, tree);
}

void SaveTableViewLog(const QString& title, const QString& fileName, const TLogTree& tree) {
    SaveInfoTree(itTableView, title, fileName, tree);
}

void SaveMIDScanTreeLog(const QString& title, const QString& fileName, const TLogTree& tree) {
    SaveInfoRows(
        title, fileName, QStringLiteral("LogMIDScan"), tree.size(), [&](size_t n, TLogFormat format) {
            const TLogTreeRow& r = tree[n];
            switch (format) {
            case lfCsv:
                // Caption "3" with the cells "12" and "0A1B" gives "3;12;0A1B;".
                return CsvText(r.Caption + QLatin1Char(';') + r.Cell(1) + QLatin1Char(';') + r.Cell(2));
            case lfHtml:
                return QStringLiteral("<TR><TD width=80>") + r.Caption +
                       QStringLiteral("</TD><TD width=80>") + r.Cell(1) +
                       QStringLiteral("</TD><TD width=100>") + r.Cell(2) + QStringLiteral("</TD></TR>");
            case lfXml: // the row number is in the element's name
                return HTMLToText(r.Cell(1) + QLatin1Char(' ') + r.Cell(2));
            default:
                return HTMLToText(r.Caption + QLatin1Char(' ') + r.Cell(1) + QLatin1Char(' ') + r.Cell(2));
            }
        });
}

void SaveMIDScanLog(const QString& title, const QString& fileName, const std::vector<TLogKSMData>& records,
                    int rows) {
    // A negative count becomes 0 and one past the end becomes the record count: 500 rows asked of
    // 120 records write 120. The indexing and the conversion to size_t below rely on this.
    rows = std::clamp(rows, 0, int(records.size()));
    struct TFields {
        QString Line, Time, Delta, MID, Type, OS, Build;
        bool HasDelta = false;
    };
    auto fieldsOf = [](const TLogKSMData& r) {
        TFields f;
        const TModuleInfo& m = r.ModuleInfo;
        f.Line = LineText(r.Line);
        f.Time = r.DateTime.toString(QStringLiteral("hh:mm:ss.zzz"));
        // A difference of zero or less counts as absent and is shown as "N/A" in the text, CSV and
        // HTML forms. Delta is still filled for the XML form.
        f.HasDelta = r.DeltaTime > 0;
        f.Delta = MsToTimeStr(r.DeltaTime);
        f.MID = m.ID;
        f.Type = GetModuleTypeName(SetupIDE.TypeModule, m.MType, true, m.KRM);
        f.OS = m.OS;
        f.Build = m.OS_Build;
        return f;
    };
    const auto rowText = [&](size_t n, TLogFormat format) {
        const TLogKSMData& r = records[n];
        const TFields f = fieldsOf(r);
        // The fields are joined as they are, without the tag removal of CsvText. A missing
        // difference still takes up a field, so the later columns keep their places.
        if (format == lfCsv)
            return QStringList{f.Line, f.Time, f.HasDelta ? f.Delta : QStringLiteral("N/A"), f.MID, f.Type,
                               f.OS,   f.Build}
                       .join(QLatin1Char(';'))
                       .replace(QLatin1Char('\t'), QLatin1Char(';')) +
                   QLatin1Char(';');
        // Only the module fields go through TextToHTML; line, time and difference are made from
        // numbers and go in directly.
        if (format == lfHtml) {
            // A module the user connected to stands out in its own colour.
            auto cell = [&](const QString& value) {
                const QString text = QStringLiteral("<P align=\"center\">") + TextToHTML(value);
                return r.Connect
                           ? QStringLiteral("<FONT color=\"#CC0099\">") + text + QStringLiteral("</FONT>")
                           : text;
            };
            return QStringLiteral("<TR><TD width=80><FONT color=\"#293955\"><B><P align=\"right\">") +
                   f.Line +
                   QStringLiteral(
                       " </B></FONT></TD><TD width=100><FONT color=\"#293955\"><P align=\"center\">") +
                   f.Time +
                   QStringLiteral("</FONT></TD><TD width=100><FONT color=\"#293955\"><P align=\"center\">") +
                   (f.HasDelta ? f.Delta : QStringLiteral("N/A")) +
                   QStringLiteral("</FONT></TD><TD width=80>") + cell(f.MID) +
                   QStringLiteral("</TD><TD width=150>") + cell(f.Type) +
                   QStringLiteral("</TD><TD width=50>") + cell(f.OS) + QStringLiteral("</TD><TD width=50>") +
                   cell(f.Build) + QStringLiteral("</TD></TR>");
        }
        // The difference is right-aligned in 12 places and the "N/A" text is padded to the same 12
        // characters, so the columns after it stay aligned.
        return f.Line + QLatin1Char(' ') + f.Time + QLatin1Char(' ') +
               (f.HasDelta ? QStringLiteral("%1").arg(f.Delta, 12) : QStringLiteral("    N/A     ")) +
               QLatin1Char(' ') + f.MID + QLatin1Char(' ') + f.Type + QLatin1Char(' ') + f.OS +
               QLatin1Char(' ') + f.Build;
    };
    SaveInfoRows(title, fileName, QStringLiteral("LogMIDScan"), size_t(rows), rowText,
                 [&](QXmlStreamWriter& xml) {
                     for (int i = 0; i < rows; ++i) {
                         const TLogKSMData& r = records[size_t(i)];
                         const TFields f = fieldsOf(r);
                         xml.writeStartElement(QStringLiteral("Line%1").arg(r.Line));
                         xml.writeAttribute(QStringLiteral("Time"), f.Time);
                         // Written for every record, also where the other forms show "N/A".
                         xml.writeAttribute(QStringLiteral("DeltaTime"), f.Delta);
                         xml.writeAttribute(QStringLiteral("MID"), f.MID);
                         xml.writeAttribute(QStringLiteral("TRmodule"), f.Type);
                         xml.writeAttribute(QStringLiteral("OSversion"), f.OS);
                         xml.writeAttribute(QStringLiteral("OSbuild"), f.Build);
                         xml.writeEndElement();
                     }
                 });
}

void SaveMIDScanLog(const QString& title, const QString& fileName, int rows) {
    // Takes the place of the log when no project is open: rows is then clamped to 0 and the file
    // gets its header without records.
    static const std::vector<TLogKSMData> none;
    SaveMIDScanLog(title, fileName, CurrentProject ? CurrentProject->RAKT.KSM.LogData : none, rows);
}
