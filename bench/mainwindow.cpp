// Start-up of the main window: the time from starting the program to the first painted frame of
// ORVA_IDE's main window, as a ratio to a bare Qt main window started the same way in the same run
// (target: at most 3x), and the peak memory of the IDE at rest, two seconds after it was shown
// (target: under 120 MB). Each start is a child process of this program, so library loading counts.
//
// Usage: bench_mainwindow [runs]   (default 5; the platform is offscreen unless QT_QPA_PLATFORM says
// otherwise)
#include "ide/shell/ui/formmain.h"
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

long PeakMemoryKiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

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

int Child(int argc, char** argv, bool ide) {
    QApplication app(argc, argv);
    TFirstPaint watch;
    std::unique_ptr<QMainWindow> window;
    if (ide) {
        SetMessageHandler([](const TMessageRequest&) { return 1; }); // no box may wait for a click
        window = std::make_unique<TFormMain>(QStringList{});
    } else {
        window = std::make_unique<QMainWindow>();
        window->resize(1060, 700);
    }
    window->installEventFilter(&watch);
    watch.OnPaint = [&] {
        std::printf("shown\n");
        std::fflush(stdout);
        QTimer::singleShot(2000, [&] {
            std::printf("peak %ld\n", PeakMemoryKiB());
            std::fflush(stdout);
            window->close();
            app.quit();
        });
    };
    window->show();
    return QApplication::exec();
}

struct TRun {
    double ShownMs = 0;
    long PeakKiB = 0;
};

TRun Start(const QString& mode, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    QElapsedTimer timer;
    TRun run;
    timer.start();
    p.start(QCoreApplication::applicationFilePath(), {mode});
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
    const int at = int(out.indexOf("peak "));
    if (at >= 0)
        run.PeakKiB = out.mid(at + 5).split('\n').first().toLong();
    return run;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && (qstrcmp(argv[1], "bare") == 0 || qstrcmp(argv[1], "ide") == 0))
        return Child(argc, argv, qstrcmp(argv[1], "ide") == 0);

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    // A data folder with the default settings (no update check, no start project).
    QTemporaryDir data;
    QDir(data.path()).mkpath(QStringLiteral("ORVA IDE4"));
    QFile src(QStringLiteral(ORVA_SOURCE_DIR "/data/ORVA_IDE.idecnfg"));
    src.open(QIODevice::ReadOnly);
    QByteArray ini = src.readAll();
    ini.replace("IDEUpdate=1", "IDEUpdate=0")
        .replace("ORVANews=1", "ORVANews=0")
        .replace("OpenProject=3", "OpenProject=1");
    QFile dst(data.filePath(QStringLiteral("ORVA IDE4/ORVA_IDE.idecnfg")));
    dst.open(QIODevice::WriteOnly);
    dst.write(ini);
    dst.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVA_DATA_DIR"), data.path());
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    std::vector<double> bare, ide;
    long peak = 0, barePeak = 0;
    Start(QStringLiteral("bare"), env); // warms the disk cache for both
    for (int i = 0; i < runs; ++i) {
        const TRun b = Start(QStringLiteral("bare"), env);
        const TRun d = Start(QStringLiteral("ide"), env);
        bare.push_back(b.ShownMs);
        ide.push_back(d.ShownMs);
        barePeak = std::max(barePeak, b.PeakKiB);
        peak = std::max(peak, d.PeakKiB);
    }
    const double b = Median(bare), d = Median(ide);
    std::printf("platform %s, %d runs each (median)\n",
                qPrintable(env.value(QStringLiteral("QT_QPA_PLATFORM"))), runs);
    std::printf("bare Qt main window: first frame after %.1f ms, peak %ld KiB\n", b, barePeak);
    std::printf("ORVA IDE main window: first frame after %.1f ms, peak at rest %ld KiB (%.1f MB)\n", d, peak,
                peak / 1024.0);
    std::printf("ratio %.2f (target <= 3.00); memory %s 120 MB\n", b > 0 ? d / b : 0.0,
                peak < 120 * 1024 ? "under" : "OVER");
    return 0;
}
