/*
 * Builds plain text from rows of the lists, trees and grids, with a formatter per kind of row, and
 * the file name a log is saved under. A formatter receives the row's data, plus the separator
 * where the format has columns, and returns one string to which it adds no line end;
 * ClipboardLines then ends each line. For the terminal log, TerminalCopyColumns first picks the
 * columns and CopyTerminalRow walks that list. Nothing here keeps changing state between calls,
 * and writing to the clipboard is left to the caller.
 */
#include "ide/shell/clipboardformats.h"

#include "common/displaynames.h"
#include "common/htmltext.h"
#include "common/typemodule.h"
#include "logs/logfile.h"
#include "logs/logsavers.h"
#include "logs/packetfields.h"
#include "logs/terminaldata.h"
#include "state/rakt.h"

#include <QList>

#include <algorithm>
#include <array>

namespace {

// Removes trailing characters up to and including the blank (TAB, CR and LF too).
QString TrimRight(QString text) {
    int n = int(text.size());
    // The test n > 0 comes first so that a text of blanks alone ends as an empty string instead of
    // reading before its start.
    while (n > 0 && text.at(n - 1).unicode() <= 32)
        --n;
    text.truncate(n);
    return text;
}

// Pads on the left and never cuts: 42 at width 6 gets four leading blanks, while a number longer
// than the width keeps all its digits.
QString Number(int value, int width) {
    return QString::number(value).rightJustified(width, u' ');
}

// The list's own plain text of a line: the markup goes, entities stay as written.
QString StripHTMLTags(const QString& html) {
    QString out;
    out.reserve(html.size());
    for (qsizetype i = 0; i < html.size(); ++i) {
        if (html.at(i) == u'<') {
            // A '<' with no '>' after it counts as ordinary text and is kept, so "a<b>c" gives
            // "ac" but "a<b" stays whole. Moving i to the '>' lets the loop's own step pass it.
            const qsizetype close = html.indexOf(u'>', i);
            if (close > i) {
                i = close;
                continue;
            }
        }
        out += html.at(i);
    }
    return out;
}

QString Hex2(int value) {
    return ValueToViewStr(value, vHEX, 2, false);
}

} // namespace

// The code becomes a single character, so 9 gives a tab.
QString ClipboardSeparatorText(uint8_t code) {
    return code == 0 ? QString() : QString(QChar(code));
}

void SortIndexes(std::vector<int>& values) {
    std::sort(values.begin(), values.end());
}

QString ClipboardLines(const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

// The cut to eight comes before the trim, so trailing blanks count towards the eight: "8100A4B2"
// followed by one blank gives "100A4B2", seven characters.
QString CopyMIDRow(const QString& midCellText) {
    return TrimRight(midCellText.size() > 8 ? midCellText.right(8) : midCellText);
}

QString CopyKSMLogRow(const TLogKSMData& row, const QList<TTypeModule>& types, const QString& s) {
    const TModuleInfo& m = row.ModuleInfo;
    QString text = Number(row.Line, 6) + s + row.DateTime.toString(QStringLiteral("hh:mm:ss.zzz")) + s;
    // A zero or negative delta has no time to show and gets this padded placeholder. The padding
    // survives because TrimRight works at the end of the finished line, not on single columns.
    text += row.DeltaTime > 0 ? MsToTimeStr(row.DeltaTime) : QStringLiteral("    N/A     ");
    text += s + m.ID + s + GetModuleTypeName(types, m.MType, true, m.KRM) + s + m.OS + s + m.OS_Build;
    return TrimRight(text);
}

QString CopyLineLogRow(const QString& html, bool build) {
    // What the list shows: the line without its markup; the Build log decodes entities as well.
    return build ? HTMLToText(html) : StripHTMLTags(html);
}

// Several codes may share one text, as the three SPI codes do. A code not listed falls to the
// default and gives an empty string, which CopyTerminalRow still follows with a separator.
QString CopyTerminalErrorText(uint8_t error) {
    switch (error) {
    case ERRKRO:
        return QStringLiteral("Unknown error code");
    case ERRCRCM:
        return QStringLiteral("CRCM error");
    case ERRCRCS:
        return QStringLiteral("CRCS error");
    case ERRSPI:
    case ERRSPI_NO:
    case ERRDLEN:
        return QStringLiteral("SPI error");
    case ERRUDP:
        return QStringLiteral("UDP error");
    case ERRUDP_CRC:
        return QStringLiteral("UDP CRC error");
    case ERRUDP_FRAME:
        return QStringLiteral("UDP frame error");
    case ERRUDP_LAN:
        return QStringLiteral("UDP LAN error");
    case ERRCOM:
        return QStringLiteral("COM error");
    case ERRCRC:
        return QStringLiteral("CRC error");
    case ERRFRAME:
        return QStringLiteral("Frame error");
    case ERRKRO_FAIL:
        return QStringLiteral("General fail");
    case ERRKRO_PCMD:
        return QStringLiteral("Incorrect PCMD");
    case ERRKRO_PNUM:
        return QStringLiteral("Incorrect PNUM");
    case ERRKRO_ADDR:
        return QStringLiteral("Incorrect memory Address");
    case ERRKRO_USER:
        return QStringLiteral("User error code");
    case ERRKRO_PDATA_LEN:
        return QStringLiteral("Incorrect Data length");
    case ERRKRO_PDATA:
        return QStringLiteral("Incorrect Data");
    case ERRKRO_HWPROFILE:
        return QStringLiteral("Incorrect HWPID used");
    case ERRKRO_NADR:
        return QStringLiteral("Incorrect NADR");
    case ERRKRO_IFACE_CUSTOM_HANDLER:
        return QStringLiteral("SPI data consumed by Custom KRO Handler");
    case ERRKRO_MISSING_CUSTOM_KRO_HANDLER:
        return QStringLiteral("Custom KRO Handler is missing");
    case ERRCLOUD:
        return QStringLiteral("Cloud error");
    default: // ERRCHECKSUM and ERRKRO_NORESPONSE copy no text, as the view's own table has none
        return QString();
    }
}

std::vector<int> TerminalCopyColumns(const std::vector<int>& shownSections, const TTerminalColumns& visible) {
    std::vector<int> out;
    for (const int section : shownSections) {
        // Section numbers are one above the column values, so section 0 gives -1 and is dropped.
        // The range test must stay ahead of the lookup, because it keeps the index inside the
        // visible array. With columns 0 and 2 visible, sections 0, 3, 1 give columns 2, 0.
        const int c = section - 1;
        if (c >= 0 && c < TerminalColumnCount && visible[size_t(c)])
            out.push_back(c);
    }
    return out;
}

QString CopyTerminalRow(const TData& r, const std::vector<int>& visibleColumns, const QString& s) {
    QString text;
    // The flag selects the layout of Data: in this mode PNUM and PCMD are bytes 0 and 1, otherwise
    // the address fills bytes 0 and 1 and PNUM and PCMD follow in 2 and 3.
    const bool ksm = r.TerminalMode == mKROKSM;
    // Each case appends its own separator after its text, so the line ends with one. The final
    // TrimRight takes it off when it is a tab or a blank; a visible separator such as a semicolon
    // stays.
    for (const int column : visibleColumns) {
        switch (column) {
        case tcLine:
            text += Number(r.Line, 6) + s;
            break;
        case tcDate:
            text += RecordDateText(r.DateTime) + s;
            break;
        case tcTime:
            text += RecordTimeText(r.DateTime) + s;
            break;
        case tcDelta:
            text += MsToTimeStr(r.DeltaTime) + s;
            break;
        case tcRxTx:
            text += (r.RX_TX ? QStringLiteral("Rx") : QStringLiteral("Tx")) + s;
            break;
        case tcLength:
            text += Number(r.Length, 2) + s;
            break;
        case tcText:
            text += HTMLToText(RecordSData(r)) + s;
            break;
        case tcHex:
            text += RecordHData(r) + s;
            break;
        case tcDec:
            text += RecordDData(r) + s;
            break;
        case tcKRO: {
            // The names are indexed by the packet kind. A value of 6 or more would read past the
            // table, so it gives an empty cell, as kind 0 does.
            static const std::array<const char*, 6> kinds{
                "", "Confirmation", "Request", "Notification", "Response", "Asynchronous"};
            text += QString::fromLatin1(r.KROPacket < kinds.size() ? kinds[r.KROPacket] : "") + s;
            break;
        }
        case tcError:
            // A record without an error adds neither text nor separator.
            if (r.Error != ERRNO)
                text += CopyTerminalErrorText(r.Error) + s;
            break;
        case tcNADR:
            // Outside this mode the column yields two cells, the low byte in hex and the name of
            // the full address. The address is stored low byte first: bytes 5 and 1 give 5 + 256 *
            // 1 = 261.
            if (ksm)
                text += s;
            else
                text += Hex2(r.Data[0]) + s + GetNAdrName(uint16_t(r.Data[0] + 256 * r.Data[1]), true) + s;
            break;
        case tcPNUM: {
            const int p = ksm ? r.Data[0] : r.Data[2];
            text += Hex2(p) + s + GetPNumName(p) + s;
            break;
        }
        case tcPCMD: {
            // PNUM is read here as well because the name of a command depends on it.
            const int p = ksm ? r.Data[0] : r.Data[2];
            const int c = ksm ? r.Data[1] : r.Data[3];
            // For responses and asynchronous packets the top bit is dropped before the name is
            // looked up, while the hex cell shows the byte unchanged: 0x83 is printed as 83 but
            // looked up as 0x03.
            const int mask = r.KROPacket == kroResponse || r.KROPacket == kroAsync ? 0x7F : 0xFF;
            text += Hex2(c) + s + GetPCmdName(p, uint8_t(c & mask)) + s;
            break;
        }
        default:
            break;
        }
    }
    return TrimRight(text);
}

QString CopyInspectorRow(const QString& text, const QString& hint, const QString& s) {
    QString row = HTMLToText(text + hint);
    // Tabs left in the converted text act as column breaks and become the chosen separator; an
    // empty separator removes them. With a tab as separator there is nothing to replace.
    if (s != QStringLiteral("\t"))
        row.replace(u'\t', s);
    return row;
}

QString CopyWatchRow(const QStringList& cells, const QString& s) {
    // QStringList::value returns an empty string for a missing index, so a short list is padded
    // with empty cells instead of failing here or in the loop below.
    if (cells.value(2).contains(QLatin1String("not found")))
        return QString();
    QString text = cells.value(0);
    for (int i = 1; i <= 7; ++i)
        text += s + HTMLToText(cells.value(i));
    return text;
}

QString CopyInfoTreeRow(const QString& text, const QString& cell1, const QString& cell2, bool deviceInfo,
                        const QString& s) {
    // These two labels take their value from the second cell; the other rows take it from the
    // first.
    if (text == QLatin1String("RSSI:") || text == QLatin1String("Supply Voltage:"))
        return HTMLToText(text + s + cell2);
    // In the device information this row is copied as its bare label, without separator or cell.
    if (deviceInfo && text == QLatin1String("User Peripheral and ORVA Standard Peripherals"))
        return text;
    return HTMLToText(text + s + cell1);
}

QString LogSaveFileName(const QString& chosen, int filterIndex) {
    static const char* const extensions[] = {".txt", ".html", ".csv", ".xml"};
    // A filter index outside 1 to 4 falls back to .txt.
    const QString ext =
        QString::fromLatin1(extensions[filterIndex >= 1 && filterIndex <= 4 ? filterIndex - 1 : 0]);
    // Only a dot after the last separator starts an extension, so a dot in a folder name is left
    // alone: "C:\logs.d\run" has its dot at 7 and its last slash at 9 and just gains the
    // extension, while "run.txt" with filter 3 becomes "run.csv". With neither present both are -1
    // and the name is kept whole.
    const int slash = int(std::max(chosen.lastIndexOf(u'/'), chosen.lastIndexOf(u'\\')));
    const int dot = int(chosen.lastIndexOf(u'.'));
    return (dot > slash ? chosen.left(dot) : chosen) + ext;
}
