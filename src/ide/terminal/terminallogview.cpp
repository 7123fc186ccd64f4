/*
 * Turns terminal log records into table cells, as plain text or as HTML with colours and markers,
 * and turns a record back into the terminal's fields or into a text to resend. The column model
 * keeps no rows of its own: it passes on inserts and resets of a source row model, asks that model
 * for the record index of a row, takes the record from the log table and formats it with the cell
 * functions. The section numbers 0 to 14 tie the header titles, the cell functions and the model's
 * roles together, so a column can only be moved in all of them at once.
 */
#include "ide/terminal/terminallogview.h"

#include "common/htmltext.h"
#include "common/timing.h"
#include "logs/datatext.h"
#include "logs/logfile.h"
#include "logs/logterminal.h"
#include "logs/logterminaltable.h"
#include "logs/packetfields.h"
#include "logs/terminalfields.h"
#include "project/defaultviews.h"

#include <QColor>
#include <QFont>

namespace {

// Indexed by section number. The delta sign lies outside Latin-1, which is why headerData decodes
// these titles as UTF-8.
const char* const kHeaders[TTerminalLogColumns::Sections] = {
    "",         "Line",     "Date",        "Time",  "\u0394Time", "Rx/Tx", "Length", "Data ASCII",
    "Data HEX", "Data DEC", "KRO Message", "Error", "NADR",       "PNUM",  "PCMD"};

const QString kFixedFont =
    QStringLiteral("<html><FONT name=\"Lucida Console\" size=\"12 px\" color=\"#293955\">");

// Keeps the low byte only and pads to two digits: 10 gives "0A", 0x1A5 gives "A5".
QString Hex2(int v) {
    return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

bool Ksm(const TData& r) {
    return r.TerminalMode == mKROKSM;
}

// Service-mode records carry no address bytes, so PNUM and PCMD sit at 0 and 1 instead of 2 and 3.
uint8_t PNumOf(const TData& r) {
    return Ksm(r) ? r.Data[0] : r.Data[2];
}

uint8_t PCmdOf(const TData& r) {
    return Ksm(r) ? r.Data[1] : r.Data[3];
}

// A protocol record's bytes back in header order: NADR and HWPID high byte first.
QString HeaderOrder(const QString& hex, bool withHWPID) {
    // Skipping empty parts drops the piece behind the trailing dot, which the return puts back.
    // With an HWPID, "01.00.02.03.34.12." becomes "00.01.02.03.12.34."; a text too short for a
    // pair keeps that pair as it is.
    QStringList pieces = hex.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.size() >= 2)
        pieces.swapItemsAt(0, 1);
    if (withHWPID && pieces.size() >= 6)
        pieces.swapItemsAt(4, 5);
    return pieces.isEmpty() ? QString() : pieces.join(QLatin1Char('.')) + QLatin1Char('.');
}

} // namespace

// The error value is the index, so the table must keep the order of the enumeration; a value past
// its end gives an empty text.
QString TermErrorText(TTerminalError error) {
    static const char* const texts[] = {
        "UNKNOWN",   "",        "CRCM",  "CRCS", "CHECKSUM", "SPI",   "SPI",  "SPI",  "UDP",  "UDP CRC",
        "UDP FRAME", "UDP LAN", "COM",   "CRC",  "FRAME",    "FAIL",  "PCMD", "PNUM", "ADDR", "USER",
        "PDATALEN",  "PDATA",   "HWPID", "NADR", "",         "IFACE", "CDH",  "CLOUD"};
    return error < std::size(texts) ? QString::fromLatin1(texts[error]) : QString();
}

// The kind indexes the table directly; a kind added behind kroAsync stays empty until both the
// table and the bound are extended.
QString TermKROMessageText(TKROTypePacket kind) {
    static const char* const texts[] = {"",          " Confirmation", " Request", " Notification",
                                        " Response", " Asynchronous"};
    return kind <= kroAsync ? QString::fromLatin1(texts[kind]) : QString();
}

// Protocol packets are coloured by kind. Other records go by direction, with the colours that
// responses (received) and requests (sent) have in the table.
QString TermRowColor(const TData& r) {
    static const char* const colors[] = {"", "#997a00", "#02468A", "#0099cc", "#018B1A", "#C71585"};
    if (r.KROPacket != kroNo && r.KROPacket <= kroAsync)
        return QString::fromLatin1(colors[r.KROPacket]);
    return r.RX_TX ? QStringLiteral("#018B1A") : QStringLiteral("#02468A");
}

namespace {

// Code and name of the NADR, PNUM and PCMD columns; empty where the record has none.
bool CodeAndName(const TData& r, int section, QString& code, QString& name) {
    // A service-mode record has no address to show, so its NADR cell stays empty while PNUM and
    // PCMD are still filled.
    if (r.KROPacket == kroNo || (section == 12 && Ksm(r)))
        return false;
    const uint8_t pnum = PNumOf(r), pcmd = PCmdOf(r);
    if (section == 12) {
        code = QStringLiteral("0x") + Hex2(r.Data[0]);
        // The address is stored low byte first: bytes 05 00 look up the name of 0x0005.
        name = GetNAdrName(uint16_t(r.Data[0] | r.Data[1] << 8), true);
    } else if (section == 13) {
        code = QStringLiteral("0x") + Hex2(pnum);
        name = GetPNumName(pnum);
    } else {
        // Answers carry bit 7 set in PCMD. The code column shows the byte as received, but the
        // name is looked up without that bit: 0x81 is shown as 0x81 and named as command 0x01.
        const bool answer = r.KROPacket == kroResponse || r.KROPacket == kroAsync;
        code = QStringLiteral("0x") + Hex2(pcmd);
        name = GetPCmdName(pnum, answer ? pcmd & 0x7F : pcmd);
    }
    return true;
}

} // namespace

// Plain text of a cell, also the source for most HTML cells. Section 0, the icon column, falls to
// the default and is empty.
QString TermCellText(const TData& r, int section) {
    switch (section) {
    case 1:
        return QStringLiteral("%1").arg(r.Line, 6);
    case 2:
        return RecordDateText(r.DateTime);
    case 3:
        return RecordTimeText(r.DateTime);
    case 4:
        // A difference of zero or below counts as not available.
        return r.DeltaTime > 0 ? MsToTimeStr(r.DeltaTime) : QStringLiteral("N/A");
    case 5:
        return r.RX_TX ? QStringLiteral("Rx") : QStringLiteral("Tx");
    case 6:
        return QString::number(r.Length);
    case 7:
        // The record's ASCII text comes as HTML, so it is converted back here, while TermCellHtml
        // inserts it without escaping it again.
        return HTMLToText(RecordSData(r));
    case 8:
        return RecordHData(r);
    case 9:
        return RecordDData(r);
    case 10:
        return TermKROMessageText(r.KROPacket);
    case 11:
        return TermErrorText(r.Error);
    case 12:
    case 13:
    case 14: {
        QString code, name;
        return CodeAndName(r, section, code, name) ? code + QStringLiteral("  ") + name : QString();
    }
    default:
        return QString();
    }
}

QString TermCellHtml(const TData& r, int section, bool marker, const TMarkers* markers) {
    const QString color = TermRowColor(r);
    const QString rowFont =
        QStringLiteral("<html><FONT name=\"Lucida Console\" size=\"12 px\" color=\"%1\">").arg(color);
    const QString colorFont = QStringLiteral("<html><FONT color=\"%1\">").arg(color);
    // Markers apply only when they are switched on and a set is given. The kind picks the map and
    // the way the text is cut: 1 ASCII, 2 hexadecimal, 3 decimal.
    const auto marked = [&](int kind, const QString& text) {
        if (!marker || !markers)
            return text;
        return MarkTermData(kind, text, kind == 1 ? markers->ASCII : kind == 2 ? markers->HEX : markers->DEC);
    };
    switch (section) {
    case 0:
        return QStringLiteral("<html><FONT color=\"#CA0211\"><P align=\"center\"><B></B></FONT>");
    case 1:
        return kFixedFont + QStringLiteral("<B>") + TermCellText(r, 1).toHtmlEscaped() +
               QStringLiteral("</B></FONT>");
    case 2:
    case 3:
    case 4:
        return kFixedFont + TermCellText(r, section) + QStringLiteral("</FONT>");
    case 5:
    case 6:
        return rowFont + TermCellText(r, section) + QStringLiteral("</FONT>");
    case 7:
        return rowFont + marked(1, RecordSData(r)) + QStringLiteral("</FONT>");
    case 8:
        return rowFont + marked(2, RecordHData(r)) + QStringLiteral("</FONT>");
    case 9:
        return rowFont + marked(3, RecordDData(r)) + QStringLiteral("</FONT>");
    case 10:
        return colorFont + TermCellText(r, 10) + QStringLiteral("</FONT>");
    case 11:
        return QStringLiteral("<html><P align=\"center\"><FONT color=\"#CA0211\"><B>") + TermCellText(r, 11) +
               QStringLiteral("</B></FONT></P>");
    case 12:
    case 13:
    case 14: {
        QString code, name;
        if (!CodeAndName(r, section, code, name))
            return QString();
        return colorFont + code + QStringLiteral("<IND x=\"35\">") + name.toHtmlEscaped() +
               QStringLiteral(" </FONT>");
    }
    default:
        return QString();
    }
}

// Splits the text into one unit per data byte and decorates the units whose zero-based byte index
// is a key of the map. Bytes without a marker are copied unchanged, and markers beyond the end of
// the data have no effect.
QString MarkTermData(int kind, const QString& text, const QMap<int32_t, TCfgMarker>& markers) {
    // Cut into the units of one byte each.
    QStringList units;
    if (kind == 1) {
        // An escaped character is several characters long but stands for one byte. Counting it as
        // one unit keeps the marker indexes right: in A, an escaped less-than sign and B, the
        // marker with key 2 falls on B.
        static const char* const entities[] = {"&amp;", "&nbsp;", "&lt;", "&gt;", "&quot;"};
        for (qsizetype i = 0; i < text.size();) {
            qsizetype len = 1;
            for (const char* e : entities) {
                const QLatin1StringView entity(e);
                if (text.mid(i, entity.size()) == entity) {
                    len = entity.size();
                    break;
                }
            }
            units << text.mid(i, len);
            i += len;
        }
    } else {
        // A byte takes a fixed width including its dot, three characters as in "1F." and four as
        // in "031.", so the text must keep its leading zeros.
        const int size = kind == 2 ? 3 : 4;
        for (qsizetype i = 0; i < text.size(); i += size)
            units << text.mid(i, size);
    }
    QString out;
    for (int k = 0; k < units.size(); ++k) {
        const auto m = markers.constFind(k);
        if (m == markers.constEnd()) {
            out += units[k];
            continue;
        }
        const bool colored = !m->Color.isEmpty() || !m->BkColor.isEmpty();
        if (colored) {
            out += QStringLiteral("<FONT ");
            if (!m->Color.isEmpty())
                out += QStringLiteral("color=\"%1\" ").arg(m->Color);
            if (!m->BkColor.isEmpty())
                out += QStringLiteral("bgcolor=\"%1\"").arg(m->BkColor);
            out += QLatin1Char('>');
        }
        out += m->Name;
        QString unit = units[k];
        // The marker's separator takes the place of the dot: "1F." with the separator "-" becomes
        // "1F-". ASCII units have no dot and get no separator.
        if (kind != 1 && unit.endsWith(QLatin1Char('.')))
            unit.chop(1);
        out += unit;
        // A blank separator goes inside the coloured part, so the background runs on through it;
        // other separators are added after the colour has ended.
        const bool blankSeparator = m->Separator == QLatin1String(" ");
        if (colored && !blankSeparator)
            out += QStringLiteral("</FONT>");
        if (kind != 1)
            out += m->Separator;
        if (colored && blankSeparator)
            out += QStringLiteral("</FONT>");
        if (m->Separator == QLatin1String("<BR>") || m->Separator == QLatin1String("<HR>"))
            out += QLatin1Char(' ');
    }
    return out.trimmed();
}

std::array<TColumnView, 14> DefaultTermColumns(int mode) {
    // Modes without a layout of their own use Terminal's. TermColumnsOf therefore cannot return
    // null below, and the dereference holds.
    const int m = mode == mSPItest || mode == mKROTest ? mode : int(mTerminal);
    TViewDataTerm view;
    SetDefaultTermColumns(view, m);
    return *TermColumnsOf(view, m);
}

// The pointer refers into the given view and lives as long as it does; callers must expect null
// for other modes.
std::array<TColumnView, 14>* TermColumnsOf(TViewDataTerm& view, int mode) {
    switch (mode) {
    case mTerminal:
        return &view.HeaderTERM;
    case mSPItest:
        return &view.HeaderSPI;
    case mKROTest:
        return &view.HeaderKRO;
    default:
        return nullptr;
    }
}

// Puts a logged record back into the input fields according to the mode it was logged in. For a
// mode not handled here it returns false and changes nothing.
bool CopyRecordToTerminal(const TData& r, TTerminalFields& fields, TTerminal& terminal, TViewDataTerm& view) {
    switch (r.TerminalMode) {
    case mTerminal:
        // The numbers option is part of how the text reads, so it is restored with it, in the
        // terminal settings and the view settings alike.
        terminal.UseNumbers = view.UseNumbers = r.UseNumbers;
        fields.FSendText = HTMLToText(RecordSData(r));
        fields.ComboBoxTermSend.Text = fields.FSendText;
        return true;
    case mSPItest: {
        QString text = HTMLToText(RecordHData(r));
        // The record supplies hexadecimal text, which is converted only when the SPI data field is
        // set to decimal.
        if (terminal.EditDataSPI == vDEC)
            ConvertDecHex(1, text);
        fields.ComboBoxTermSend.Text = text;
        return true;
    }
    case mKROTest:
    case mKROSYS:
        // Records hold two-byte header values low byte first, while the header fields take the
        // high byte first. A non-zero KROVersionID means that the header has an HWPID to be turned
        // as well.
        SetKROHeaderText(HeaderOrder(HTMLToText(RecordHData(r)), terminal.KROVersionID != 0), 0, false,
                         fields, terminal);
        return true;
    case mKROKSM:
        // No address or HWPID is present in a service-mode record, so the bytes are passed on in
        // their own order.
        SetKROHeaderText(HTMLToText(RecordHData(r)), 0, true, fields, terminal);
        return true;
    default:
        return false;
    }
}

// Builds the text for sending a record again without touching the input fields; an empty result
// means that the record's mode cannot be resent.
QString ResendRecordText(const TData& r, const TTerminal& terminal) {
    switch (r.TerminalMode) {
    case mTerminal:
        return HTMLToText(RecordSData(r));
    case mSPItest:
        return HTMLToText(RecordHData(r));
    case mKROTest:
    case mKROSYS:
        return HeaderOrder(HTMLToText(RecordHData(r)), terminal.KROVersionID != 0);
    case mKROKSM: {
        // A service-mode request goes out as a request to address 0 with HWPID 0xFFFF, in the
        // header form of the project's protocol: a header of a protocol without HWPID has none,
        // or its two bytes would go out as data.
        const QString hex = HTMLToText(RecordHData(r));
        const QString hwpid = terminal.KROVersionID != 0 ? QStringLiteral("FF.FF.") : QString();
        // The first six characters are PNUM and PCMD, and the HWPID belongs right behind them:
        // "02.01.AA." becomes "00.00.02.01.FF.FF.AA.", or "00.00.02.01.AA." without HWPID.
        return QStringLiteral("00.00.") + hex.left(6) + hwpid + hex.mid(6);
    }
    default:
        return QString();
    }
}

TTerminalLogColumns::TTerminalLogColumns(QAbstractItemModel& rows, const TLogTerminalTable& table,
                                         QObject* parent)
    : QAbstractTableModel(parent), FRows(rows), FTable(table) {
    // Rows correspond one to one, so the source's row numbers are passed on as they are. Qt
    // requires the begin call before the rows change and the end call afterwards, hence the pairs
    // of signals.
    connect(&rows, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { beginInsertRows(QModelIndex(), first, last); });
    connect(&rows, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
    connect(&rows, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&rows, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
}

int TTerminalLogColumns::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : FRows.rowCount();
}

int TTerminalLogColumns::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Sections;
}

QVariant TTerminalLogColumns::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row(), section = index.column();
    const QModelIndex source = FRows.index(row, 0);
    // The row number is not used as the record number; the source model tells which record the row
    // shows.
    const int record = source.data(TLogTerminalModel::RecordIndexRole).toInt();
    if (role == RecordRole || role == TLogTerminalModel::RecordIndexRole)
        return record;
    // Answered before the record is checked, so a row keeps its background even when its index
    // points to no record.
    if (role == Qt::BackgroundRole)
        return source.data(Qt::BackgroundRole);
    if (section == 0) {
        if (role == Qt::DecorationRole)
            return source.data(TLogTerminalModel::ImageIndexRole);
        return {};
    }
    // Covers an index that lies outside the table; the cell then stays empty instead of reading
    // past the records.
    if (record < 0 || record >= FTable.Count())
        return {};
    const TData& r = FTable.Record(record);
    switch (role) {
    case Qt::DisplayRole:
        return TermCellText(r, section);
    case HtmlRole:
        return TermCellHtml(r, section, Marker, Markers);
    case Qt::ForegroundRole:
        // The plain roles repeat the colours of the HTML cells: red for errors, the fixed font's
        // colour up to the time difference, and the record's own colour for the rest.
        if (section == 11)
            return QColor(0xCA, 0x02, 0x11);
        if (section <= 4)
            return QColor(0x29, 0x39, 0x55);
        return QColor(TermRowColor(r));
    case Qt::FontRole:
        if (section == 1 || section == 11) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    case Qt::TextAlignmentRole:
        if (section == 1)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if ((section >= 2 && section <= 6) || section == 11)
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TTerminalLogColumns::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= Sections)
        return {};
    return QString::fromUtf8(kHeaders[section]);
}
