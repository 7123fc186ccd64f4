// Appends 200,000 terminal-log records from a writer thread, as fast as it can (faster than any
// device the simulator models), while the terminal log view is shown and follows the end, and prints
// the user-interface thread's longest stall and the memory the view and the log took above rest.
//
// The stall is measured by a 5 ms timer on the user-interface thread: the longest gap between two of
// its ticks, minus its period. Targets: stall under 50 ms, memory under 120 MB above rest.
#include "ide/terminal/terminallogview.h"
#include "ide/terminal/ui/terminallogpane.h"
#include "logs/logterminal.h"
#include "logs/logterminaltable.h"
#include "state/project.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QTableView>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace {

long ResidentKiB() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CreateCurrentProject();
    CurrentProject->ViewDataTerm.ViewData = true;
    CurrentProject->ViewDataTerm.LastRecord = true;
    CurrentProject->Terminal.Mode = mKROTest;
    CurrentProject->ViewDataTerm.HeaderKRO = DefaultTermColumns(mKROTest);
    TLogTerminalTable& table = LogTerminal();
    TLogTerminal feeder(table);
    TTerminalLogPane pane(feeder);
    pane.resize(1200, 600);
    pane.LoadTermColumns(mKROTest);
    pane.show();
    for (int i = 0; i < 20; ++i)
        app.processEvents();
    const long rest = ResidentKiB();
    long peak = rest;

    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = clock.elapsed(), worst = 0;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worst = std::max(worst, now - lastTick - 5);
        lastTick = now;
        peak = std::max(peak, ResidentKiB());
    });

    std::atomic<bool> done{false};
    std::thread writer([&] {
        QByteArray packet = QByteArray::fromHex("0100028334120025aabbccddeeff00112233");
        for (int i = 0; i < TLogTerminalTable::MaxRecords; ++i) {
            TLogTerminalAppend rec(table);
            if (!rec)
                break;
            rec->RX_TX = (i & 1) != 0;
            rec->TerminalMode = mKROTest;
            packet[2] = char(i);
            rec.SetData(packet);
        }
        done = true;
    });
    feeder.Start();
    probe.start();
    while (!done || feeder.ViewIndexLog() < table.Count())
        app.processEvents(QEventLoop::AllEvents, 5);
    const qint64 ms = clock.elapsed();
    writer.join();
    // The view at the end shows the last rows.
    pane.LogTerminalList->scrollToBottom();
    app.processEvents();
    peak = std::max(peak, ResidentKiB());
    std::printf("records shown: %d in %lld ms\n", feeder.ViewIndexLog(), static_cast<long long>(ms));
    const double memory = (peak - rest) / 1024.0;
    std::printf("longest user-interface stall: %lld ms (target under 50 ms): %s\n",
                static_cast<long long>(worst), worst < 50 ? "met" : "MISSED");
    std::printf("memory above rest: %.1f MB (target under 120 MB): %s\n", memory,
                memory < 120 ? "met" : "MISSED");
    feeder.Stop();
    FreeCurrentProject();
    return 0;
}
