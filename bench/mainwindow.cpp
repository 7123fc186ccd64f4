// Start-up of the main window: the time from starting the program to the first painted frame of
// ORVA_IDE's main window, as a ratio to a bare Qt main window (bench_barewindow, a program linking
// only Qt Widgets) started the same way in the same run, and the memory of each at rest (resident,
// two seconds after it was shown; the peak and the C heap in use beside it). Targets: first frame
// and memory at rest at most 2x the bare window's. Each start is a child process of this program
// running the IDE's own entry routine (its start-up checks included), so library loading counts.
// Two cases: the shipped settings, which open the default project, and a start with no project. A
// start that never shows its window gives no figure, and the bench fails. Beside the wall-clock
// figures it prints the processor time each child used up to its first frame, which a busy machine
// hardly changes.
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
            std::printf("shown\ncpu %ld\n", ProcessCpuMicroseconds());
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
    long CpuUs = 0; // the child's processor time up to its first frame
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
    run.CpuUs = Figure(out, "cpu");
    run.RestKiB = Figure(out, "rest");
    run.PeakKiB = Figure(out, "peak");
    run.HeapKiB = Figure(out, "heap");
    return run;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct TCase {
    double TimeRatio = 0;
    double MemoryRatio = 0;
    bool Shown = false;
};

// One start-up case: bare and IDE starts paired in each run, so both see the same machine load.
TCase Measure(const char* title, bool defaultProject, int runs, const QProcessEnvironment& base) {
    QTemporaryDir data;
    PrepareBenchDataFolder(data.path(), QStringLiteral(ORVA_SOURCE_DIR), defaultProject);
    QProcessEnvironment env = base;
    env.insert(QStringLiteral("ORVA_DATA_DIR"), data.path());

    const QString bareProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_barewindow");
    const QString ideProgram = QCoreApplication::applicationFilePath();
    std::vector<double> bare, ide, bareCpu, ideCpu, bareRest, ideRest, bareHeap, ideHeap;
    long peak = 0, barePeak = 0;
    bool shown = true;
    Start(bareProgram, {}, env); // warms the disk cache for both
    Start(ideProgram, {QStringLiteral("ide")}, env);
    for (int i = 0; i < runs; ++i) {
        const TRun b = Start(bareProgram, {}, env);
        const TRun d = Start(ideProgram, {QStringLiteral("ide")}, env);
        shown = shown && b.ShownMs > 0 && d.ShownMs > 0 && b.RestKiB > 0 && d.RestKiB > 0;
        bare.push_back(b.ShownMs);
        ide.push_back(d.ShownMs);
        bareCpu.push_back(double(b.CpuUs) / 1000.0);
        ideCpu.push_back(double(d.CpuUs) / 1000.0);
        bareRest.push_back(double(b.RestKiB));
        ideRest.push_back(double(d.RestKiB));
        bareHeap.push_back(double(b.HeapKiB));
        ideHeap.push_back(double(d.HeapKiB));
        barePeak = std::max(barePeak, b.PeakKiB);
        peak = std::max(peak, d.PeakKiB);
    }
    TCase result;
    result.Shown = shown;
    std::printf("%s:\n", title);
    if (!shown) {
        // A start that never showed its window (refused to start, crashed) has no figure.
        std::printf("  FAILED: a start did not show its window and come to rest, no figure\n");
        return result;
    }
    const double b = Median(bare), d = Median(ide);
    result.TimeRatio = d / b;
    const double br = Median(bareRest), dr = Median(ideRest);
    result.MemoryRatio = dr / br;
    std::printf("  bare Qt main window: first frame after %.1f ms, at rest %.1f MB (peak %.1f MB)\n", b,
                br / 1024.0, barePeak / 1024.0);
    std::printf("  ORVA IDE main window: first frame after %.1f ms, at rest %.1f MB (peak %.1f MB)\n", d,
                dr / 1024.0, peak / 1024.0);
    std::printf("  processor time up to the first frame (user and system): bare %.1f ms, ORVA IDE %.1f ms, "
                "ratio %.2f\n",
                Median(bareCpu), Median(ideCpu), Median(bareCpu) > 0 ? Median(ideCpu) / Median(bareCpu) : 0.0);
    std::printf("  C heap in use at rest: bare %.1f MB, ORVA IDE %.1f MB\n", Median(bareHeap) / 1024.0,
                Median(ideHeap) / 1024.0);
    std::printf("  first frame ratio %.2f (target <= 2.00): %s\n", result.TimeRatio,
                result.TimeRatio <= 2.0 ? "met" : "MISSED");
    std::printf("  memory ratio %.2f (target <= 2.00): %s\n", result.MemoryRatio,
                result.MemoryRatio <= 2.0 ? "met" : "MISSED");
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], "ide") == 0)
        return Child(argv[0]);

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), env.contains(QStringLiteral("DISPLAY"))
                                                          ? QStringLiteral("xcb")
                                                          : QStringLiteral("offscreen"));
    std::printf("platform %s, %d runs each (median)\n", qPrintable(env.value(QStringLiteral("QT_QPA_PLATFORM"))),
                runs);
    // The shipped settings open the default project at start; a user may also start with none.
    const TCase shipped = Measure("shipped settings (the default project opens)", true, runs, env);
    const TCase none = Measure("no project at start", false, runs, env);
    bool met = true;
    for (const TCase& c : {shipped, none})
        met = met && c.Shown && c.TimeRatio <= 2.0 && c.MemoryRatio <= 2.0;
    return met ? 0 : 1;
}
