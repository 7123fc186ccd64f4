// Wake-ups of ORVA IDE at rest, as a user meets them: the program (ORVA_IDE beside the benches'
// folder) is started as a process on an X server with a window manager, as scripts/run starts it,
// left alone to settle, and its threads' wake-ups (voluntary context switches, read from
// /proc/<pid>/task) are counted from outside over the measured time. Two starts: with the shipped
// settings (the default project open, Check Mode on, the status LED blinking) and with no project.
// Targets: at most 25 wake-ups a second with the default project, under 20 with none.
//
// Usage: bench_idlewakeups [seconds]   (default 10 per start). Without a display of its own the
// bench starts Xvfb (1280x800) with openbox where installed; with DISPLAY set it uses that display.
#include "benchsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

struct TThreadSample {
    QString Name;
    long Switches = 0;
};

// Voluntary context switches of every thread of the process: each one is the thread going to sleep
// until something wakes it. Switches forced by other work on the machine are not counted.
QMap<QString, TThreadSample> SampleThreads(qint64 pid) {
    QMap<QString, TThreadSample> threads;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(tid + QStringLiteral("/status")));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        TThreadSample s;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.startsWith("Name:"))
                s.Name = QString::fromUtf8(line.mid(5).trimmed());
            else if (line.startsWith("voluntary_ctxt_switches:"))
                s.Switches = line.mid(line.indexOf(':') + 1).trimmed().toLong();
        }
        threads.insert(tid, s);
    }
    return threads;
}

// An X server of the bench's own, with a window manager where one is installed.
class TDisplay {
public:
    bool Start() {
        if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
            Name = qEnvironmentVariable("DISPLAY");
            return true;
        }
        FServer.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                QStringLiteral("-screen"), QStringLiteral("0"),
                                                QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp")});
        if (!FServer.waitForStarted(3000))
            return false;
        QByteArray out;
        for (int t = 0; t < 10000 && !out.contains('\n') && FServer.state() == QProcess::Running; t += 100) {
            FServer.waitForReadyRead(100);
            out += FServer.readAllStandardOutput();
        }
        bool ok = false;
        const int n = out.trimmed().toInt(&ok);
        if (!ok)
            return false;
        Name = QStringLiteral(":%1").arg(n);
        if (QFile::exists(QStringLiteral("/usr/bin/openbox")) && FHome.isValid()) {
            const QString ready = FHome.filePath(QStringLiteral("ready"));
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("DISPLAY"), Name);
            env.insert(QStringLiteral("HOME"), FHome.path());
            FManager.setProcessEnvironment(env);
            FManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            FManager.start(QStringLiteral("/usr/bin/openbox"), {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                                                               QStringLiteral("/usr/bin/touch ") + ready});
            QElapsedTimer waited;
            waited.start();
            while (!QFile::exists(ready) && waited.elapsed() < 20000 && FManager.state() == QProcess::Running)
                QThread::msleep(20);
            Manager = QFile::exists(ready);
        }
        return true;
    }
    ~TDisplay() {
        for (QProcess* p : {&FManager, &FServer})
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                p->waitForFinished(3000);
            }
    }
    QString Name;
    bool Manager = false;

private:
    QProcess FServer;
    QProcess FManager;
    QTemporaryDir FHome;
};

struct TState {
    const char* Name;
    bool DefaultProject;
    double Target;
    bool AtMost;
    double Rate = -1;
};

// One start of the program: ten seconds to settle, then the measured time.
double MeasureStart(const QString& program, const QString& display, const TState& state, int seconds) {
    QTemporaryDir data;
    PrepareBenchDataFolder(data.path(), QStringLiteral(ORVA_SOURCE_DIR), state.DefaultProject);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVA_DATA_DIR"), data.path());
    env.insert(QStringLiteral("HOME"), data.path()); // nothing of the user's desktop is touched
    env.insert(QStringLiteral("DISPLAY"), display);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, {});
    if (!p.waitForStarted(5000)) {
        std::printf("%s: %s did not start\n", state.Name, qPrintable(program));
        return -1;
    }
    p.waitForFinished(10000);
    if (p.state() != QProcess::Running) {
        std::printf("%s: the program ended before it came to rest\n", state.Name);
        return -1;
    }
    const QMap<QString, TThreadSample> first = SampleThreads(p.processId());
    QElapsedTimer timer;
    timer.start();
    p.waitForFinished(seconds * 1000);
    const QMap<QString, TThreadSample> last = SampleThreads(p.processId());
    const double elapsed = double(timer.nsecsElapsed()) / 1e9;
    std::printf("%s: thread                   wake-ups/s\n", state.Name);
    long total = 0;
    for (auto it = last.cbegin(); it != last.cend(); ++it) {
        const long n = it->Switches - first.value(it.key()).Switches;
        total += n;
        std::printf("  %-8s %-17s %8.1f\n", qPrintable(it.key()), qPrintable(it->Name), double(n) / elapsed);
    }
    p.terminate();
    if (!p.waitForFinished(10000))
        p.kill();
    return double(total) / elapsed;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../ORVA_IDE"));
    if (!QFile::exists(program)) {
        std::printf("%s is missing: build ORVA_IDE first\n", qPrintable(program));
        return 1;
    }
    TDisplay display;
    if (!display.Start()) {
        std::printf("no X server: install Xvfb or run the bench on a display\n");
        return 1;
    }
    std::printf("display %s%s\n", qPrintable(display.Name), display.Manager ? " with openbox" : "");
    TState states[] = {{"default project", true, 25, true}, {"no project", false, 20, false}};
    int code = 0;
    for (TState& state : states)
        state.Rate = MeasureStart(program, display.Name, state, seconds);
    for (const TState& state : states) {
        const bool met = state.Rate >= 0 && (state.AtMost ? state.Rate <= state.Target : state.Rate < state.Target);
        std::printf("at rest, %s, all threads: %.1f wake-ups a second (target %s %.0f): %s\n", state.Name, state.Rate,
                    state.AtMost ? "at most" : "under", state.Target, met ? "met" : "MISSED");
        if (state.Rate < 0)
            code = 1;
    }
    return code;
}
