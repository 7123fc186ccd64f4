// Renders 200,000 terminal-log records in each data text: the text rendering, dotted hexadecimal and
// dotted decimal bytes, and reads the dotted texts back as the terminal's data field does (canonical
// check and base conversion). A view asks only for its visible rows; saving a log or copying many
// rows renders all of them, so the time per record is what counts. Prints total time and time per
// record for each.
#include "logs/datatext.h"
#include "logs/logterminaltable.h"
#include "logs/terminaldata.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>
#include <functional>

namespace {

void Measure(const char* what, int records, const std::function<qsizetype(int)>& render) {
    QElapsedTimer timer;
    timer.start();
    qsizetype chars = 0;
    for (int i = 0; i < records; ++i)
        chars += render(i);
    const qint64 ns = timer.nsecsElapsed();
    std::printf("%-34s %8.1f ms  %7.0f ns/record  (%lld characters)\n", what, ns / 1e6, double(ns) / records,
                static_cast<long long>(chars));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TLogTerminalTable& table = LogTerminal();
    // Packets of every length the log keeps, text and binary bytes mixed.
    for (int i = 0; i < TLogTerminalTable::MaxRecords; ++i) {
        TLogTerminalAppend rec(table);
        if (!rec)
            break;
        QByteArray packet(1 + i % TerminalDataSize, '\0');
        for (int b = 0; b < packet.size(); ++b)
            packet[b] = char((i * 7 + b * 13) & 0xFF);
        rec->RX_TX = (i & 1) != 0;
        rec->TerminalMode = mTerminal;
        rec.SetData(packet);
    }
    const int n = table.Count();
    std::printf("%d records of 1 to %d bytes\n", n, TerminalDataSize);

    Measure("text (HTML with number runs)", n, [&](int i) { return RecordSData(table.Record(i)).size(); });
    Measure("dotted hexadecimal", n, [&](int i) { return RecordHData(table.Record(i)).size(); });
    Measure("dotted decimal", n, [&](int i) { return RecordDData(table.Record(i)).size(); });

    // Read back: the dotted texts as the data field checks and converts them.
    QStringList hex;
    QStringList dec;
    hex.reserve(n);
    dec.reserve(n);
    for (int i = 0; i < n; ++i) {
        hex << RecordHData(table.Record(i));
        dec << RecordDData(table.Record(i));
    }
    Measure("check hexadecimal (with check byte)", n, [&](int i) {
        QString t = hex[i];
        uint8_t check = DataTextCheckSeed;
        ParseDataText(t, vHEX, check);
        return t.size();
    });
    Measure("check decimal", n, [&](int i) {
        QString t = dec[i];
        uint8_t check = 0;
        ParseDataText(t, vDEC, check);
        return t.size();
    });
    Measure("convert decimal to hexadecimal", n, [&](int i) {
        QString t = dec[i];
        ConvertDecHex(0, t);
        return t.size();
    });
    Measure("convert hexadecimal to decimal", n, [&](int i) {
        QString t = hex[i];
        ConvertDecHex(1, t);
        return t.size();
    });
    return 0;
}
