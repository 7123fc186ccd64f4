/*
 * Follows a row of the packet inspector to its counterpart, and describes one node of a bitmap or
 * FRC row. LinkInspectorItem finds the mode, protocol and data roots, derives the record's layout
 * from the mode rows and the number of protocol rows, and maps indexes in either direction.
 * InspectorHover turns the mouse column into a node number, answers bitmap rows from the symbol
 * alone, and for FRC rows reads the node's value through PData before it builds the HTML.
 */
#include "ide/terminal/inspectorlink.h"

#include "common/htmltext.h"
#include "logs/quantityformat.h"
#include "network/peripheraltexts.h"

namespace {

QString RowText(const TInspectorRow& row) {
    QString text;
    for (const QString& cell : row.Cells)
        text += HTMLToText(cell) + QLatin1Char(' ');
    return text;
}

// Skips a tagged root whose first cell is empty; -1 makes the caller give up, since the mapping
// needs the mode, protocol and data roots together.
int RootByTag(const std::vector<TInspectorRow>& rows, int tag) {
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].Tag == tag && !rows[i].Cells[0].isEmpty())
            return int(i);
    return -1;
}

} // namespace

std::vector<TInspectorPath> LinkInspectorItem(const std::vector<TInspectorRow>& rows,
                                              const TInspectorPath& item) {
    std::vector<TInspectorPath> out;
    if (item.size() < 2 || item[0] < 0 || item[0] >= int(rows.size()))
        return out;
    const int modeRoot = RootByTag(rows, 1), protocolRoot = RootByTag(rows, 2), dataRoot = RootByTag(rows, 4);
    if (modeRoot < 0 || protocolRoot < 0 || dataRoot < 0)
        return out;
    const TInspectorRow& mode = rows[size_t(modeRoot)];
    const QString modeText = HTMLToText(mode.Cells[0]);
    if (!modeText.contains(QLatin1String("KRO")))
        return out;
    const bool svc = modeText.contains(QLatin1String("KRO Service"));
    // The fourth mode row tells the 1.xx layout, in which byte 4 is a field of one byte instead of
    // the start of a two-byte field.
    const bool old = mode.Children.size() > 3 && RowText(mode.Children[3]).contains(QLatin1String("1.xx"));
    const TInspectorRow& protocol = rows[size_t(protocolRoot)];
    const TInspectorRow& data = rows[size_t(dataRoot)];
    const int pCount = int(protocol.Children.size());
    const int last = pCount - 1;
    const bool lastHasChildren = last >= 0 && !protocol.Children[size_t(last)].Children.empty();
    // The three helpers drop an index outside the tree, so the arithmetic below may overshoot and
    // then yields no target.
    const auto dataByte = [&](int i) {
        if (i >= 0 && i < int(data.Children.size()))
            out.push_back({dataRoot, i});
    };
    const auto field = [&](int j) {
        if (j >= 0 && j < pCount)
            out.push_back({protocolRoot, j});
    };
    const auto pdataByte = [&](int i) {
        if (lastHasChildren && i >= 0 && i < int(protocol.Children[size_t(last)].Children.size()))
            out.push_back({protocolRoot, last, i});
    };

    if (item[0] == protocolRoot) {
        const int j = item[1];
        const bool inPData =
            item.size() >= 3 && j < pCount &&
            HTMLToText(protocol.Children[size_t(j)].Cells[0]).startsWith(QLatin1String("PDATA["));
        if (inPData) {
            const int i = item[2], k = j;
            // A PDATA row's byte is its own index plus the field's index k plus an offset for the
            // two-byte fields before it. With o = 2, child 0 is data byte 6 for k = 4 and byte 8
            // for k = 6; in the 1.xx layout k = 3 and o = 1 give byte 4.
            const int o = svc ? (k == 3 ? -1 : 0) : old ? 1 : 2;
            dataByte(i + k + o);
        } else if (svc) {
            if (j != 2)
                dataByte(j);
        } else if (j == 0) {
            dataByte(0);
            dataByte(1);
        } else if (j == 3 && !old) {
            dataByte(4);
            dataByte(5);
        } else {
            // Field 0 took two bytes, and outside the 1.xx layout field 3 did too: field 2 is byte
            // 3 and field 4 is byte 6, but with 1.xx field 4 is byte 5.
            dataByte(j + 1 + (j > 3 && !old ? 1 : 0));
        }
        return out;
    }
    if (item[0] != dataRoot)
        return out;
    const int i = item[1];
    if (svc) {
        if (i == 0 || i == 1)
            field(i);
        else if (pCount > 4)
            field(i);
        else
            pdataByte(i - 2);
        return out;
    }
    // The way back depends on the number of protocol rows, because a shorter list means that PDATA
    // begins earlier: at byte 4, 6 or 8. With seven rows in the newer layout, byte 8 is child 0 of
    // the last row, while byte 7 is still field 5.
    if (old && i > 3 && pCount <= 5) {
        pdataByte(i - 4);
    } else if (i >= 6 && pCount <= 6) {
        pdataByte(i - 6);
    } else if (i < 8 || pCount > 7) {
        if (i == 0 || i == 1)
            field(0);
        else if ((i == 4 || i == 5) && !old)
            field(3);
        else
            field(i < 6 || old ? i - 1 : i - 2);
    } else {
        pdataByte(i - 8);
    }
    return out;
}

#include "logs/logterminaltable.h"

namespace {

const QString kSet = QStringLiteral("\u25A0");
const QString kNot = QStringLiteral("\u00B7");
const QString kInfoHead = QStringLiteral("<HR COLOR=\"#7B93B7\"><LI><BR>");

// PDATA byte j of log record r (full request header: PDATA starts at data byte 8).
int PData(const TLogTerminalTable& table, int r, int j) {
    if (r < 0 || r >= table.Count() || j < 0)
        return 0;
    const TData& d = table.Record(r);
    const int at = 8 + j;
    // Bounded by both the record's length and the buffer size; a byte beyond them reads as 0, so a
    // short record gives zero values instead of a bad read.
    return at < std::min<int>(d.Length, TerminalDataSize) ? d.Data[size_t(at)] : 0;
}

QString Bin8(int v) {
    return QStringLiteral("%1").arg(v & 0xFF, 8, 2, QLatin1Char('0'));
}

// Reverse lookup in the selection: the first position from 1 to 239 that holds the node, or 240
// when none does.
int SelectPosition(const TNodeData& n, int node) {
    for (int f = 1; f < 240; ++f)
        if (n.bitmapArray[size_t(f)] == node)
            return f;
    return 240;
}

} // namespace

TInspectorHover InspectorHover(const TNodeData& n, const QString& rowText, int col,
                               const TLogTerminalTable& table, uint8_t kroVersionID) {
    TInspectorHover h;
    if (col < 0 || col >= 33)
        return h;
    const bool index = n.Map == mvORVAAStdSel || n.Map == mvORVAAStdResp;
    int node = 0;
    if (index) {
        if (col == 8)
            return h;
        // Column 8 is the gap between two groups of eight, so later columns move back by one: row
        // 2, column 9 gives 2 * 16 + 8 - 16 = 24.
        const int c = col > 7 ? col - 1 : col;
        node = n.RowIndex * 16 + c - 16;
        if (n.RowIndex == 0 || node < 0 || node > 31)
            return h;
        h.Caption = QStringLiteral("<FONT size=\"9\"><B>") + n.IndexName + QStringLiteral(": ") +
                    QString::number(node) + QStringLiteral("</B></FONT><P align=\"center\"></P>");
    } else {
        if (col == 16)
            return h;
        const int c = col > 16 ? col - 1 : col;
        // Rows of 32 nodes with the gap at column 16: row 1, column 17 gives node 16. Node 0 has
        // no panel here, unlike in the index maps above.
        node = n.RowIndex * 32 + c - 32;
        if (n.RowIndex == 0 || node <= 0 || node > 239)
            return h;
        h.Caption = QStringLiteral("<FONT size=\"9\"><B>Node: ") + QString::number(node) +
                    QStringLiteral("</B></FONT><P align=\"center\"></P>");
    }
    h.Node = node;
    QString symbol = col + 3 < rowText.size() ? rowText.mid(col + 3, 1) : QString();
    const auto yesNo = [&](const char* label) {
        h.Text = kInfoHead + QStringLiteral("<B><IND x=\"10\">") + QString::fromLatin1(label) +
                 QStringLiteral("</B><IND x=\"90\">") +
                 (symbol == kSet ? QStringLiteral("Yes") : QStringLiteral("No"));
        h.Shown = true;
        return h;
    };
    switch (n.Map) {
    case mvDiscovered:
        return yesNo("Discovered:");
    case mvBonded:
        return yesNo("Bonded:");
    case mvFRCSel:
    case mvORVAAStdSel:
        return yesNo("Selected:");
    case mvORVAAStdResp:
        return yesNo("Active:");
    default:
        break;
    }
    if (n.FRC == vNo)
        return h;
    const int R = n.DataIndex, R1 = n.DataIndexPre;
    int w = 0;
    if (n.FRC == vFRC2bit) {
        // The two bits of these nodes lie in different records, and only the bit-1 row reads both,
        // so the bit-0 row shows no value.
        if (node >= 184 && !n.BitOne) {
            symbol = QStringLiteral("-");
        } else if (symbol == kSet || symbol == kNot) {
            const int bit = node % 8;
            // Bit 0 starts at PDATA byte 1 and bit 1 at byte 33, one bit a node. From node 184 on,
            // bit 1 would pass byte 55 and goes on at byte 0 of record R, while bit 0 comes from
            // R1: node 200 uses byte 26 of R1 and byte 2 of R.
            const int b0 = node < 184 ? PData(table, R, 1 + node / 8) : PData(table, R1, 1 + node / 8);
            const int b1 = node < 184 ? PData(table, R, 33 + node / 8) : PData(table, R, node / 8 - 23);
            w = ((b0 >> bit) & 1) + 2 * ((b1 >> bit) & 1);
            // Either bit counts as a response: with bit 0 clear and bit 1 set, w is 2 and the
            // symbol becomes kSet even if the row showed kNot.
            symbol = w != 0 ? kSet : kNot;
        }
    } else if (n.FRC == vFRC1Byte) {
        if (!n.FRCSelect) {
            // Node 54 reads byte 55 and node 55 starts again at byte 0, both in record R, so
            // DataIndex must already name the record that holds this node.
            w = node < 55 ? PData(table, R, 1 + node) : PData(table, R, node - 55);
        } else {
            const int f = SelectPosition(n, node);
            w = f < 56 ? PData(table, R, f) : PData(table, R, f - 56);
        }
    } else {
        int lo = 0, hi = 0;
        if (!n.FRCSelect) {
            if (node < 27) {
                lo = PData(table, R, 1 + 2 * node);
                hi = PData(table, R, 2 + 2 * node);
            } else if (node == 27) {
                // The value of node 27 is split: 1 + 2 * 27 = 55 leaves only its low byte in R1,
                // and the high byte opens record R. Node 28 then reads bytes 1 and 2.
                lo = PData(table, R1, 55);
                hi = PData(table, R, 0);
            } else {
                lo = PData(table, R, 2 * node - 55);
                hi = PData(table, R, 2 * node - 54);
            }
        } else {
            // Here the position counts bytes, not nodes: 55 is the split value, and 57 reads bytes
            // 1 and 2, as node 28 does above.
            const int f = SelectPosition(n, node);
            if (f == 55) {
                lo = PData(table, R1, 55);
                hi = PData(table, R, 0);
            } else if (f < 55) {
                lo = PData(table, R, f);
                hi = PData(table, R, f + 1);
            } else {
                lo = PData(table, R, f - 56);
                hi = PData(table, R, f - 55);
            }
        }
        w = lo | hi << 8;
    }
    h.Shown = true;
    if (symbol == QLatin1String(" ")) {
        h.Text = kInfoHead + QStringLiteral("<IND x=\"10\">Node was not selected.");
        return h;
    }
    if (symbol == QLatin1String("-")) {
        const bool extra =
            R >= 0 && R < table.Count() && table.Record(R).Length > 3 && table.Record(R).Data[3] == 0x81;
        h.Text = kInfoHead + QStringLiteral("<IND x=\"10\">") +
                 (extra ? QStringLiteral("Data is included in the corresponding FRC packet.")
                        : QStringLiteral("Data is included in the FRC extra result packet."));
        h.Width = extra ? 265 : 250;
        return h;
    }
    if (symbol == kNot) {
        // In blue-green-red order 10658534 is 0xA2A2E6, a light red, and 5395151 is 0x5252CF, a
        // darker one.
        h.Color1 = 10658534;
        h.Color2 = 5395151;
        h.Text =
            QStringLiteral("<HR COLOR=\"#B43D2C\"><LI><BR><B><IND x=\"10\">Response:</B><IND x=\"90\">No");
        return h;
    }
    QString t =
        kInfoHead +
        QStringLiteral("<B><IND x=\"10\">Response:</B><IND x=\"90\">Yes<BR><B><IND x=\"10\">Value:</B>");
    const auto line = [](const QString& label) {
        return QStringLiteral("<BR><B><IND x=\"10\">") + label + QStringLiteral("</B>");
    };
    // A standard sensor's FRC value also reads as its quantity (protocols after the first two).
    constexpr uint8_t kSensor = 0x5E;
    const auto quantity = [&](uint8_t frcKind) {
        t += line(GetQuantityName(kSensor, n.PerIndex) + QStringLiteral(":")) + QStringLiteral("<IND x=\"90\">") +
             FormatQuantityValue(kSensor, n.PerIndex, 0, true, frcKind, false, w, QString());
        if (w == 2)
            h.Color2 = 10658534;
    };
    const bool sensor = kroVersionID > 1 && n.PNum == kSensor;
    if (n.FRC == vFRC2bit) {
        t += QStringLiteral("<IND x=\"90\">%1<IND x=\"120\">0b%2").arg(w).arg(Bin8(w));
        const QString bit0 =
            line(QStringLiteral("Value Bit0:")) +
            QStringLiteral("<IND x=\"90\">%1<IND x=\"120\">0b%2").arg(w & 1).arg(Bin8(w & 1));
        // Bit 1 is shown as 0 or 1 but keeps its place in the binary text: w = 3 gives 1 and
        // 0b00000010.
        const QString bit1 =
            line(QStringLiteral("Value Bit1:")) +
            QStringLiteral("<IND x=\"90\">%1<IND x=\"120\">0b%2").arg((w >> 1) & 1).arg(Bin8(w & 2));
        const QString mark = QStringLiteral("<FONT bgcolor=\"#7DBEFF\">");
        t += n.BitOne ? bit0 + mark + bit1 + QStringLiteral("</FONT>")
                      : mark + bit0 + QStringLiteral("</FONT>") + bit1;
        h.Height = 96;
        const auto extraLine = [&](const char* label, bool yes) {
            t += QStringLiteral("<BR><BR><B><IND x=\"10\">") + QString::fromLatin1(label) +
                 QStringLiteral("</B><IND x=\"90\">") + (yes ? QStringLiteral("Yes") : QStringLiteral("No"));
            h.Height = 122;
        };
        if (n.FRCCmd == 0)
            extraLine("Prebonded Node:", w & 2);
        else if (n.FRCCmd == 1)
            extraLine("UART or SPI data available:", w & 2);
        else if (n.FRCCmd == 2)
            extraLine("HWPID matches:", w != 2);
    } else if (n.FRC == vFRC1Byte) {
        t += QStringLiteral("<IND x=\"90\">%1<IND x=\"150\">0x%2").arg(w).arg(w, 2, 16, QLatin1Char('0'));
        h.Height = 70;
        if (n.FRCCmd == 0x80) {
            // Values from 128 up are negative: 251 gives 256 - 251 = 5, shown as -5. 127 stands
            // for 0 degrees, and 128 shows -128 with the error mark.
            const QString degrees = w >= 128   ? QStringLiteral("-%1").arg(256 - w)
                                    : w == 127 ? QStringLiteral("0")
                                               : QString::number(w);
            t += line(QStringLiteral("Temperature:")) + QStringLiteral("<IND x=\"90\">") + degrees +
                 QStringLiteral("\u00B0C");
            if (w == 128) {
                t += QStringLiteral("<FONT color=\"#CA0211\"><B>Error</B></FONT>");
                h.Color2 = 10658534;
            }
            h.Height = 96;
        } else if (n.FRCCmd == 0x90 && sensor) {
            quantity(qkFRC1B);
            h.Height = 96;
        }
    } else {
        t += QStringLiteral("<IND x=\"90\">%1<IND x=\"150\">0x%2").arg(w).arg(w, 4, 16, QLatin1Char('0'));
        t += line(QStringLiteral("Value Lo:")) + QStringLiteral("<IND x=\"90\">%1<IND x=\"150\">0x%2")
                                                     .arg(w & 0xFF)
                                                     .arg(w & 0xFF, 2, 16, QLatin1Char('0'));
        t += line(QStringLiteral("Value Hi:")) + QStringLiteral("<IND x=\"90\">%1<IND x=\"150\">0x%2")
                                                     .arg(w >> 8)
                                                     .arg(w >> 8, 2, 16, QLatin1Char('0'));
        h.Height = 96;
        if (n.FRCCmd == 0xE0 && sensor) {
            quantity(qkFRC2B);
            h.Height = 122;
        }
    }
    h.Text = t;
    return h;
}
