// Feeds the RF scanner page 100 reports a second for 60 s (or the seconds given as the first
// argument) over the whole 916 MHz band, 0 to 255, as the device check hands them over: each report
// carries 58 channels from its first channel on, stored and accumulated on the user-interface thread,
// then the views follow (coalesced). Prints the user-interface thread's longest stall, measured by a
// 5 ms timer as the longest gap between two of its ticks minus its period, over the whole run and
// in the second from the first switch to the table. Target: under 50 ms.
// A second argument "graph" keeps the chart shown (else the table is shown half way); the variable
// PROBE prints the time of five refreshes and paints of the chart instead.
#include "device/checkusb.h"
#include "state/project.h"
#include "tools/servicetool/ui/rfscannerchart.h"
#include "tools/servicetool/ui/rfscannerpage.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <random>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 60;
    CreateCurrentProject();
    TRFScanner& s = CurrentProject->RAKT.RFScanner;
    s.RFChannelMin = 0;
    s.RFChannelMax = 255;
    s.OffsetRSSI = 0;
    s.ViewMax = s.ViewMin = s.ViewAbsMax = s.ViewGrid = true;
    s.Filter = true;
    s.FilterValue = 80;
    CurrentProject->RAKT.HWBand = 1;
    QObject owner;
    QHash<QString, QAction*> actions;
    for (const char* name :
         {"ActionScannerRunStop", "ActionScannerFreeze", "ActionScannerClear", "ActionScannerFit",
          "ActionScannerZoomIn", "ActionScannerZoomOut", "ActionScannerExport"}) {
        auto* a = new QAction(QString::fromLatin1(name), &owner);
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        actions.insert(a->objectName(), a);
    }
    TRFScannerPage page(s, [&](const QString& n) { return actions.value(n); });
    page.ToolBand = [] { return uint8_t(1); };
    page.resize(1200, 700);
    page.ButtonDefaultColorClick();
    page.SetRFScannerProperties();
    page.SetViewScannerProperties(1);
    page.ScannerPager->setCurrentIndex(TRFScannerPage::pgGraph);
    page.show();
    for (int i = 0; i < 20; ++i)
        app.processEvents();
    s.Run = true;
    if (qEnvironmentVariableIsSet("PROBE")) {
        std::mt19937 r(1);
        for (int k = 0; k < 5; ++k) {
            for (int i = 0; i < 256; ++i)
                s.Data[size_t(i)] = uint8_t(30 + r() % 80);
            UpdateRFScanner(0, 255);
            QElapsedTimer t;
            t.start();
            page.ScannerGraph->Refresh(false);
            const qint64 a = t.elapsed();
            page.ScannerGraph->repaint();
            const qint64 b = t.elapsed();
            app.processEvents();
            std::printf("refresh %lld ms, paint %lld ms, events %lld ms\n", (long long)a, (long long)(b - a),
                        (long long)(t.elapsed() - b));
        }
        return 0;
    }

    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = clock.elapsed(), worst = 0, worstAt = 0, worstAtSwitch = 0, switchedAt = -1;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        const qint64 stall = now - lastTick - 5;
        if (stall > worst) {
            worst = stall;
            worstAt = lastTick;
        }
        // The gap that holds the switch and the second after it.
        if (switchedAt >= 0 && now >= switchedAt && lastTick <= switchedAt + 1000)
            worstAtSwitch = std::max(worstAtSwitch, stall);
        lastTick = now;
    });
    std::mt19937 random(42);
    int first = 0, reports = 0;
    QTimer feed;
    feed.setTimerType(Qt::PreciseTimer);
    feed.setInterval(10);
    QObject::connect(&feed, &QTimer::timeout, [&] {
        const int n = std::min(58, 256 - first);
        for (int i = 0; i < n; ++i)
            s.Data[size_t(first + i)] = uint8_t(30 + random() % 80);
        UpdateRFScanner(first, first + n - 1);
        page.UpdateScannerData();
        first = first + n >= 256 ? 0 : first + n;
        ++reports;
    });
    probe.start();
    feed.start();
    // Half way the table is shown instead of the chart.
    const bool graphOnly = argc > 2 && qstrcmp(argv[2], "graph") == 0;
    if (!graphOnly)
        QTimer::singleShot(seconds * 500, &page, [&] {
            switchedAt = clock.elapsed();
            page.ScannerPager->setCurrentIndex(TRFScannerPage::pgTable);
        });
    while (clock.elapsed() < seconds * 1000LL)
        app.processEvents(QEventLoop::AllEvents, 5);
    std::printf("reports: %d in %lld ms, view refreshes: %d\n", reports,
                static_cast<long long>(clock.elapsed()), page.Refreshes());
    std::printf("longest user-interface stall: %lld ms at %lld ms (target under 50 ms)\n",
                static_cast<long long>(worst), static_cast<long long>(worstAt));
    if (switchedAt >= 0)
        std::printf("longest stall at the first switch to the table (at %lld ms): %lld ms\n",
                    static_cast<long long>(switchedAt), static_cast<long long>(worstAtSwitch));
    FreeCurrentProject();
    return 0;
}
