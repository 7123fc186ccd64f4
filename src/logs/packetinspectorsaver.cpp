#include "logs/packetinspectorsaver.h"

#include "common/htmltext.h"
#include "logs/logfile.h"
#include "logs/packetinspector.h"
#include "state/setupide.h"

#include <QXmlStreamWriter>

#include <initializer_list>
#include <vector>

namespace {

const QChar kMark(0x25A0);
const QChar kRule(0x2500);

// Every row of the tree, depth first.
void Flatten(const std::vector<TInspectorRow>& rows, std::vector<const TInspectorRow*>& out) {
    for (const TInspectorRow& row : rows) {
        out.push_back(&row);
        Flatten(row.Children, out);
    }
}

// Grid marks as characters every code page has.
QString AsciiMarks(QString text) {
    text.replace(kMark, QLatin1Char('*')).replace(kRule, QLatin1Char('_'));
    return text;
}

// A row as plain text: tags dropped, grid marks in ASCII.
QString PlainText(const TInspectorRow& row) {
    return AsciiMarks(HTMLToText(row.Text()));
}

// The clipboard separator of the settings in place of a tab: a tab stays for 9, 0 removes it.
QString TextSeparator() {
    const uint8_t separator = SetupIDE.ClipBoardSeparator;
    if (separator == 9)
        return QStringLiteral("\t");
    if (separator == 0)
        return QString();
    return QString(QChar(separator));
}

// Tabs of a row become cell breaks of the given widths; a tab past them is removed, and with
// dropFirst the first tab is removed without a break. A width list of {-1} makes every tab a break
// of the width 50.
QString CellBreaks(const QString& text, std::initializer_list<int> widths, bool dropFirst = false) {
    const std::vector<int> w(widths);
    QString out;
    int tab = dropFirst ? -1 : 0;
    for (const QChar c : text) {
        if (c != QLatin1Char('\t')) {
            out += c;
            continue;
        }
        if (tab >= 0) {
            const bool every = w.size() == 1 && w[0] < 0;
            if (every || tab < int(w.size()))
                out += QStringLiteral("</TD><TD width=%1>").arg(every ? 50 : w[tab]);
        }
        ++tab;
    }
    return out;
}

// Blanks outside tags as hard blanks, so that a grid keeps its columns; a tag keeps its own.
QString HardBlanks(const QString& text) {
    QString out;
    bool inTag = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('<'))
            inTag = true;
        else if (c == QLatin1Char('>'))
            inTag = false;
        if (c == QLatin1Char(' ') && !inTag)
            out += QStringLiteral("&nbsp;");
        else
            out += c;
    }
    return out;
}

QString TableRow(const QString& start, const QString& cells) {
    return start + cells + QStringLiteral("</TD></TR>");
}

// A group of the tree: its caption line and its rows as a table.
void HtmlGroup(TLogTextFile& out, const TInspectorRow& group,
               const std::function<void(const TInspectorRow&)>& row) {
    out << group.Text() << QStringLiteral("<TABLE>");
    for (const TInspectorRow& child : group.Children)
        row(child);
    out << QStringLiteral("</TABLE><BR>");
}

void HtmlRows(TLogTextFile& out, const std::vector<TInspectorRow>& groups) {
    const auto n = groups.size();
    const auto wide = [&](const TInspectorRow& r) {
        out << TableRow(QStringLiteral("<TR><TD width=50>"), CellBreaks(r.Text(), {50, 50, 50, 70, 400}));
    };
    if (n > 0)
        HtmlGroup(out, groups[0], [&](const TInspectorRow& r) {
            out << TableRow(QStringLiteral("<TR><TD width=20>"), CellBreaks(r.Text(), {-1}));
        });
    if (n > 1 && n <= 2)
        HtmlGroup(out, groups[1], wide);
    if (n > 2)
        HtmlGroup(out, groups[1], [&](const TInspectorRow& r) {
            out << TableRow(QStringLiteral("<TR><TD width=80>"), CellBreaks(r.Text(), {50, 30, 400}));
            if (!r.Cells[0].contains(QLatin1String("PDATA[")))
                return;
            out << QStringLiteral("<TABLE>");
            for (const TInspectorRow& d : r.Children)
                out << TableRow(QStringLiteral("<TR><TD width=50>"),
                                CellBreaks(d.Text(), {50, 50, 120, 400}, true));
            out << QStringLiteral("</TABLE>");
        });
    if (n == 4 || n == 5) {
        HtmlGroup(out, groups[3], wide);
    } else if (n >= 6) {
        HtmlGroup(out, groups[3], [&](const TInspectorRow& r) {
            out << QStringLiteral("<TR><TD width=500><tt>") + HardBlanks(AsciiMarks(r.Text())) +
                       QStringLiteral("</tt></TD></TR>");
        });
        HtmlGroup(out, groups[5], wide);
    }
}

} // namespace

void SavePacketInspectorLog(const QString& title, const QString& fileName,
                            const TPacketInspector& inspector) {
    Announce(title, fileName);
    std::vector<const TInspectorRow*> rows;
    Flatten(inspector.Rows(), rows);
    const TLogFormat format = LogFormatOf(fileName);
    if (format == lfXml) {
        WriteXml(fileName, QStringLiteral("LogTerminal"), [&](QXmlStreamWriter& xml) {
            for (size_t n = 0; n < rows.size(); ++n)
                xml.writeTextElement(QStringLiteral("Line%1").arg(n + 1), HTMLToText(rows[n]->Text()));
        });
        return;
    }
    TLogTextFile out(fileName);
    switch (format) {
    case lfTxt: {
        out << TextHeader(title) << QString();
        const QString separator = TextSeparator();
        for (const TInspectorRow* row : rows)
            out << PlainText(*row).replace(QLatin1Char('\t'), separator);
        break;
    }
    case lfCsv:
        out << TextHeader(title) << QString();
        for (const TInspectorRow* row : rows)
            out << PlainText(*row).replace(QLatin1Char('\t'), QLatin1Char(';')) + QLatin1Char(';');
        break;
    case lfHtml:
        out << HtmlHeader(title) << QStringLiteral("<BR>");
        HtmlRows(out, inspector.Rows());
        break;
    case lfXml:
    case lfOther:
        break;
    }
    out.Commit();
}

void SavePacketInspectorLog(const QString& title, const QString& fileName) {
    SavePacketInspectorLog(title, fileName, PacketInspector());
}
