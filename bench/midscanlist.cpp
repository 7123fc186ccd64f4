// The MID scan as the window meets it. First the bookkeeping alone: 100,000 announcements of 1,000
// modules, each a log record counted in the MID list, with the list's index and running log counts
// and, for comparison, with a list that walks its rows and counts a new MID's records by walking the
// log (what the list did before). Then the "KSM Scanner" panel shown with its log and list:
// - one announcement delivered alone (the window idle before and after): the time the window's
//   thread spends on it, painting included (target: under 1 ms, so that 1,000 a second fit);
// - a scan thread delivering 1,000 announcements a second for 10 s (or the seconds given as the
//   first argument), each by a blocking call into the window's thread as the device thread delivers
//   them: the rate the window keeps up with (target: 1,000 a second), its longest stall measured by
//   a 5 ms timer (target: under 50 ms) and the memory per 1,000 announcements in each half of the
//   run (linear: the second half costs no more than the first).
// Exits with 1 when a figure could not be measured.
#include "network/midscanlist.h"
#include "device/ksmsession.h"
#include "state/project.h"
#include "state/rakt.h"
#include "tools/servicetool/ui/ksmscanpanel.h"

#include "benchsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int kAnnouncements = 100000;
constexpr int kModules = 1000;

// The announcements as the scan's log records, made before the clock runs.
std::vector<TLogKSMData> Records() {
    std::vector<TLogKSMData> records;
    records.reserve(kAnnouncements);
    for (int i = 0; i < kAnnouncements; ++i) {
        TLogKSMData r;
        r.Line = i + 1;
        r.ModuleInfo.ID = QString::asprintf("8100%04X", (i * 7919) % kModules);
        records.push_back(r);
    }
    return records;
}

double Indexed(const std::vector<TLogKSMData>& records) {
    TMIDScanList list;
    std::vector<TLogKSMData> log;
    log.reserve(records.size());
    const auto t0 = std::chrono::steady_clock::now();
    for (const TLogKSMData& r : records) {
        log.push_back(r);
        AddScannedMID(list, log, r.ModuleInfo.ID, false);
    }
    const auto t1 = std::chrono::steady_clock::now();
    if (list.Count() != kModules)
        std::printf("unexpected list size %d\n", list.Count());
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// The former list: rows of HTML cells, a MID found by walking the rows and comparing the last 8
// characters of each MID cell, a new MID counted by walking the log.
double Walking(const std::vector<TLogKSMData>& records) {
    struct TRow {
        QString Count, MID;
    };
    const QString prefix = QStringLiteral("<html><P align=\"center\"><FONT color=\"#000000\">");
    std::vector<TRow> rows;
    std::vector<TLogKSMData> log;
    log.reserve(records.size());
    const auto t0 = std::chrono::steady_clock::now();
    for (const TLogKSMData& r : records) {
        log.push_back(r);
        const QString& mid = r.ModuleInfo.ID;
        bool found = false;
        for (TRow& row : rows)
            if (row.MID.right(8) == mid) {
                row.Count = prefix + QString::number(row.Count.mid(prefix.size()).toInt() + 1);
                found = true;
                break;
            }
        if (!found)
            rows.push_back({prefix + QString::number(CountMIDInLog(log, mid)),
                            QStringLiteral("<html><P align=\"center\">") + mid});
    }
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// The window's side of an announcement, as the main window's host does it: counted in the list,
// then shown by the panel.
class TPanelHost : public TKSMHost {
public:
    TPanelHost(TMIDScanList& list, TKSMScanPanel& panel) : FList(list), FPanel(panel) {}
    void KSMLogRowAdded(const QString& mid) override {
        AddScannedMID(FList, CurrentProject->RAKT.KSM.LogData, mid, false);
        FPanel.LogRowAdded();
    }

private:
    TMIDScanList& FList;
    TKSMScanPanel& FPanel;
};

// The 12 bytes of module k's announcement (OS 4.02D on an RM-4x module).
QByteArray Announcement(int k) {
    const uint32_t mid = 0x81000000u + uint32_t(k % kModules);
    QByteArray a(12, '\0');
    for (int i = 0; i < 4; ++i)
        a[4 + i] = char(mid >> (8 * i));
    a[8] = 0x42;
    a[9] = 0x24;
    a[10] = char(0xD7);
    a[11] = 0x08;
    return a;
}

void Deliver(int k, TKSMHost& host) {
    const QByteArray a = Announcement(k);
    AddKSMLogRow(reinterpret_cast<const uint8_t*>(a.constData()), host);
}

// Serves the window until it has nothing left to do (layout and paint included).
void Idle(QApplication& app) {
    for (int i = 0; i < 3; ++i)
        app.processEvents(QEventLoop::AllEvents);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, atoi(argv[1])) : 10;
    bool measured = true;

    const std::vector<TLogKSMData> records = Records();
    const double indexed = Indexed(records);
    const double walking = Walking(records);
    std::printf("bookkeeping: %d announcements of %d modules: %.1f ms with the index (%.2f us each), "
                "%.1f ms as before (%.2f us each)\n",
                kAnnouncements, kModules, indexed, indexed * 1000.0 / kAnnouncements, walking,
                walking * 1000.0 / kAnnouncements);

    CreateCurrentProject();
    TMIDScanList list;
    TKSMScanPanel panel(list);
    panel.resize(900, 700);
    panel.show();
    TPanelHost host(list, panel);
    Idle(app);

    // One announcement at a time, the window idle in between.
    std::vector<double> alone;
    int k = 0;
    for (int i = 0; i < 300; ++i, ++k) {
        QElapsedTimer t;
        t.start();
        Deliver(k, host);
        Idle(app);
        alone.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(alone.begin(), alone.end());
    const double median = alone[alone.size() / 2];
    std::printf("one announcement delivered alone: median %.3f ms, slowest %.3f ms (target under 1 ms): %s\n",
                median, alone.back(), median < 1.0 ? "met" : "missed");

    // A scan thread at 1,000 announcements a second, each a blocking call as the device thread's.
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = clock.elapsed(), worst = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worst = std::max(worst, now - lastTick - 5);
        lastTick = now;
    });
    probe.start();
    std::atomic<int> delivered{0};
    std::atomic<bool> done{false};
    long heapStart = HeapInUseKiB(), heapHalf = 0;
    int deliveredHalf = 0;
    const auto runMs = std::chrono::milliseconds(seconds * 1000);
    std::thread scan([&] {
        const auto start = std::chrono::steady_clock::now();
        for (int n = 0;; ++n) {
            const auto due = start + std::chrono::microseconds(n * 1000);
            if (due - start >= runMs)
                break;
            std::this_thread::sleep_until(due);
            const int index = k + n;
            QMetaObject::invokeMethod(
                &panel,
                [&, index] {
                    Deliver(index, host);
                    delivered.fetch_add(1);
                },
                Qt::BlockingQueuedConnection);
        }
        done = true;
    });
    QTimer::singleShot(seconds * 500, &panel, [&] {
        heapHalf = HeapInUseKiB();
        deliveredHalf = delivered.load();
    });
    while (!done.load())
        app.processEvents(QEventLoop::AllEvents, 5);
    scan.join();
    const double elapsed = double(clock.elapsed()) / 1000.0;
    Idle(app);
    const long heapEnd = HeapInUseKiB();
    const int total = delivered.load();
    if (total == 0 || deliveredHalf == 0 || total == deliveredHalf || heapHalf == 0)
        measured = false;
    const double rate = total / std::max(elapsed, 0.001);
    std::printf("scan at 1,000 a second for %d s: %d delivered, %.0f a second (target 1,000): %s\n", seconds,
                total, rate, rate >= 950 ? "met" : "missed");
    std::printf("longest user-interface stall: %lld ms (target under 50 ms): %s\n",
                static_cast<long long>(worst), worst < 50 ? "met" : "missed");
    if (measured) {
        const double first = double(heapHalf - heapStart) * 1000.0 / deliveredHalf;
        const double second = double(heapEnd - heapHalf) * 1000.0 / (total - deliveredHalf);
        std::printf("memory per 1,000 announcements: %.0f KiB in the first half, %.0f KiB in the second "
                    "(linear: the second no more than the first, within 50 %%): %s\n",
                    first, second, second <= std::max(first, 1.0) * 1.5 ? "met" : "missed");
    }
    std::printf("log rows %d, list rows %d\n", panel.LogModel->rowCount(), list.Count());
    FreeCurrentProject();
    if (!measured) {
        std::printf("the figures could not be measured\n");
        return 1;
    }
    return 0;
}
