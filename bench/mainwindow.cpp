// Start-up of the main window: the time from starting the program to the first painted frame of
// ORVA_IDE's main window, as a ratio to a bare Qt main window (bench_barewindow, a program linking
// only Qt Widgets) started the same way in the same run, and the memory of each at rest (resident,
// two seconds after it was shown; the peak and the C heap in use beside it). Targets: first frame
// and memory at rest at most 2x the bare window's. Each start is a child process of this program
// running the IDE's own entry routine (its start-up checks included), so library loading counts.
//
// Usage: xvfb-run -a bench_mainwindow [runs]   (default 5; with a display the windows go to the
// window system, without one to the offscreen platform; QT_QPA_PLATFORM chooses otherwise)
#include "benchsupport.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/ideapplication.h"
#include "ide/shell/ui/formmessage.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Reports "shown" on the first paint of the window it watches.
class TFirstPaint : public QObject {
public:
    std::function<void()> OnPaint;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && OnPaint) {
            auto fn = std::move(OnPaint);
            OnPaint = nullptr;
            QTimer::singleShot(0, fn);
        }
        return QObject::eventFilter(watched, event);
    }
};

// The program's own start (its start-up checks included) with the settings the parent prepared.
int Child(char* program) {
    SetMessageHandler([](const TMessageRequest&) { return 1; }); // no box may wait for a click
    TFirstPaint watch;
    char* argv[] = {program, nullptr};
    return RunIDE(1, argv, [&watch](TFormMain& window) {
        window.installEventFilter(&watch);
        watch.OnPaint = [&window] {
            std::printf("shown\n");
            std::fflush(stdout);
            QTimer::singleShot(2000, &window, [&window] {
                std::printf("rest %ld\npeak %ld\nheap %ld\n", ProcStatusKiB("VmRSS"), ProcStatusKiB("VmHWM"),
                            HeapInUseKiB());
                std::fflush(stdout);
                window.close();
                QApplication::quit();
            });
        };
    });
}

struct TRun {
    double ShownMs = 0;
    long RestKiB = 0;
    long PeakKiB = 0;
    long HeapKiB = 0; // the C heap in use at rest
};

long Figure(const QByteArray& out, const char* name) {
    const int at = int(out.indexOf(QByteArray(name) + ' '));
    return at < 0 ? 0 : out.mid(at + int(qstrlen(name)) + 1).split('\n').first().toLong();
}

TRun Start(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    QElapsedTimer timer;
    TRun run;
    timer.start();
    p.start(program, args);
    QByteArray out;
    while (p.state() != QProcess::NotRunning || p.bytesAvailable()) {
        p.waitForReadyRead(50);
        out += p.readAllStandardOutput();
        if (run.ShownMs == 0 && out.contains("shown"))
            run.ShownMs = double(timer.nsecsElapsed()) / 1e6;
        if (p.state() == QProcess::NotRunning)
            break;
    }
    out += p.readAllStandardOutput();
    run.RestKiB = Figure(out, "rest");
    run.PeakKiB = Figure(out, "peak");
    run.HeapKiB = Figure(out, "heap");
    return run;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], "ide") == 0)
        return Child(argv[0]);

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    // A data folder with the default settings (no update check, no start project).
    QTemporaryDir data;
    PrepareBenchDataFolder(data.path(), QStringLiteral(ORVA_SOURCE_DIR));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVA_DATA_DIR"), data.path());
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), env.contains(QStringLiteral("DISPLAY"))
                                                          ? QStringLiteral("xcb")
                                                          : QStringLiteral("offscreen"));

    const QString bareProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_barewindow");
    const QString ideProgram = QCoreApplication::applicationFilePath();
    std::vector<double> bare, ide, bareRest, ideRest, bareHeap, ideHeap;
    long peak = 0, barePeak = 0;
    Start(bareProgram, {}, env); // warms the disk cache for both
    Start(ideProgram, {QStringLiteral("ide")}, env);
    for (int i = 0; i < runs; ++i) {
        const TRun b = Start(bareProgram, {}, env);
        const TRun d = Start(ideProgram, {QStringLiteral("ide")}, env);
        bare.push_back(b.ShownMs);
        ide.push_back(d.ShownMs);
        bareRest.push_back(double(b.RestKiB));
        ideRest.push_back(double(d.RestKiB));
        bareHeap.push_back(double(b.HeapKiB));
        ideHeap.push_back(double(d.HeapKiB));
        barePeak = std::max(barePeak, b.PeakKiB);
        peak = std::max(peak, d.PeakKiB);
    }
    const double b = Median(bare), d = Median(ide);
    const double timeRatio = b > 0 ? d / b : 0.0;
    const double br = Median(bareRest), dr = Median(ideRest);
    const double memoryRatio = br > 0 ? dr / br : 0.0;
    std::printf("platform %s, %d runs each (median)\n",
                qPrintable(env.value(QStringLiteral("QT_QPA_PLATFORM"))), runs);
    std::printf("bare Qt main window: first frame after %.1f ms, at rest %.1f MB (peak %.1f MB)\n", b,
                br / 1024.0, barePeak / 1024.0);
    std::printf("ORVA IDE main window: first frame after %.1f ms, at rest %.1f MB (peak %.1f MB)\n", d,
                dr / 1024.0, peak / 1024.0);
    std::printf("C heap in use at rest: bare %.1f MB, ORVA IDE %.1f MB\n", Median(bareHeap) / 1024.0,
                Median(ideHeap) / 1024.0);
    std::printf("first frame ratio %.2f (target <= 2.00): %s\n", timeRatio,
                timeRatio <= 2.0 ? "met" : "MISSED");
    std::printf("memory ratio %.2f (target <= 2.00): %s\n", memoryRatio,
                memoryRatio <= 2.0 ? "met" : "MISSED");
    return 0;
}
