// Appends 200,000 terminal-log records from 4 writer threads, shows them in the view model in one
// batch, saves them in each log format, and prints the time and throughput of each stage and the peak
// memory.
#include "logs/logsavers.h"
#include "logs/logterminal.h"
#include "logs/logterminaltable.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

namespace {
long PeakMemoryKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    constexpr int kWriters = 4;
    constexpr int kPerWriter = TLogTerminalTable::MaxRecords / kWriters;
    std::printf("peak memory at start: %ld KiB\n", PeakMemoryKiB());

    QElapsedTimer timer;
    timer.start();
    TLogTerminalTable& table = LogTerminal();
    std::printf("table ready: %lld ms, peak %ld KiB\n", static_cast<long long>(timer.restart()),
                PeakMemoryKiB());

    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([w] {
            QByteArray packet = QByteArray::fromHex("0100028334120025#\x01#\x02 text & <more>");
            for (int i = 0; i < kPerWriter; ++i) {
                TLogTerminalAppend rec(LogTerminal());
                if (!rec)
                    return;
                rec->RX_TX = (i & 1) != 0;
                rec->TerminalMode = (w & 1) ? mKROTest : mTerminal;
                rec->UseNumbers = true;
                packet[2] = static_cast<char>(i);
                rec.SetData(packet);
            }
        });
    for (auto& t : writers)
        t.join();
    std::printf("append %d records from %d threads: %lld ms\n", table.Count(), kWriters,
                static_cast<long long>(timer.restart()));

    TLogTerminal view(table);
    view.SetDataDisplaying(true);
    std::printf("show (complete and add %d rows): %lld ms\n", view.Model()->rowCount(),
                static_cast<long long>(timer.restart()));

    // Saved in every format: the lines go to the file as they are made, so the peak stays near the
    // table's own size (target for CSV: 100 MB/s or better, peak under 60 MB).
    TTerminalColumns all;
    all.fill(true);
    for (const char* ext : {"csv", "txt", "html", "xml"}) {
        const QString file =
            QDir::temp().filePath(QStringLiteral("bench_terminallog.%1").arg(QLatin1String(ext)));
        timer.restart();
        SaveTerminalLog(QStringLiteral("Log: Terminal"), file, false, table, view.ViewIndexLog(), all, false,
                        {});
        const qint64 ms = std::max<qint64>(timer.elapsed(), 1);
        const qint64 bytes = QFileInfo(file).size();
        std::printf("save %s (%lld bytes): %lld ms, %.0f MB/s, peak %ld KiB\n", ext,
                    static_cast<long long>(bytes), static_cast<long long>(ms), bytes / 1e6 / (ms / 1000.0),
                    PeakMemoryKiB());
        QFile::remove(file);
    }
    std::printf("peak memory: %ld KiB\n", PeakMemoryKiB());
    return 0;
}
