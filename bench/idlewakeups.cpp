// Wake-ups of ORVA IDE at rest: the main window with its device thread started and no device, left
// alone to settle and then measured twice: with no project, and with the default project open (Check
// Mode on, the status LED blinking). Every thread's context switches over each time are counted from
// /proc. Targets: under 20 wake-ups a second with no project, at most 25 with the default project.
//
// Usage: bench_idlewakeups [seconds]   (default 5 per state; the platform is offscreen unless
// QT_QPA_PLATFORM says otherwise; under a real X server: xvfb-run -a env QT_QPA_PLATFORM=xcb
// bench_idlewakeups, where every repaint reaches the window system)
#include "benchsupport.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/formmessage.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

struct TThreadSample {
    QString Name;
    long Switches = 0;
};

// Voluntary and involuntary context switches of every thread of this process, by thread id.
QMap<QString, TThreadSample> SampleThreads() {
    QMap<QString, TThreadSample> threads;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(tid + QStringLiteral("/status")));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        TThreadSample s;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.startsWith("Name:"))
                s.Name = QString::fromUtf8(line.mid(5).trimmed());
            else if (line.startsWith("voluntary_ctxt_switches:") ||
                     line.startsWith("nonvoluntary_ctxt_switches:"))
                s.Switches += line.mid(line.indexOf(':') + 1).trimmed().toLong();
        }
        threads.insert(tid, s);
    }
    return threads;
}

// Counts the timer and paint events of the user-interface thread by receiver, to name what wakes it.
class TTimerCount : public QObject {
public:
    QMap<QString, long> Counts;
    bool Counting = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (Counting && event->type() == QEvent::Paint)
            ++Counts[QStringLiteral("paint ") + QString::fromLatin1(watched->metaObject()->className()) +
                     QLatin1Char(' ') + watched->objectName()];
        if (Counting && event->type() == QEvent::Timer) {
            QString name = QString::fromLatin1(watched->metaObject()->className());
            for (QObject* o = watched; o; o = o->parent())
                if (!o->objectName().isEmpty()) {
                    name += QLatin1Char(' ') + o->objectName();
                    break;
                }
            ++Counts[name];
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir data;
    PrepareWindowBench(data.path(), QStringLiteral(ORVA_SOURCE_DIR));
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    TTimerCount timers;
    app.installEventFilter(&timers);
    SetMessageHandler([](const TMessageRequest&) { return 1; }); // no box may wait for a click
    TFormMain window{QStringList{}};
    window.show();

    // The default project as a new installation has it, in a folder of its own.
    const QString projectDir = data.filePath(QStringLiteral("project"));
    QDir().mkpath(projectDir);
    for (const char* name : {"default.orvaprj", "default.c"})
        QFile::copy(QStringLiteral(ORVA_SOURCE_DIR "/data/default/") + QLatin1String(name),
                    QDir(projectDir).filePath(QLatin1String(name)));

    struct TState {
        const char* Name;
        double Target;
        bool AtMost;
        double Rate = 0;
    };
    std::vector<TState> states{{"no project", 20, false}, {"default project", 25, true}};
    int next = 0;
    // Each state settles for five seconds, then is counted over the measured time while the event
    // loop runs; the last sample is taken before the window's threads end with the loop.
    std::function<void()> measure = [&] {
        QTimer::singleShot(5000, [&] {
            const QMap<QString, TThreadSample> first = SampleThreads();
            timers.Counts.clear();
            timers.Counting = true;
            auto timer = std::make_shared<QElapsedTimer>();
            timer->start();
            QTimer::singleShot(seconds * 1000, [&, first, timer] {
                const QMap<QString, TThreadSample> last = SampleThreads();
                const double elapsed = double(timer->nsecsElapsed()) / 1e9;
                timers.Counting = false;
                TState& state = states[size_t(next)];
                std::printf("%s: thread                   wake-ups/s\n", state.Name);
                long total = 0;
                for (auto it = last.cbegin(); it != last.cend(); ++it) {
                    const long n = it->Switches - first.value(it.key()).Switches;
                    total += n;
                    std::printf("  %-6s %-17s %8.1f\n", qPrintable(it.key()), qPrintable(it->Name),
                                double(n) / elapsed);
                }
                std::printf("  timers and paints of the user-interface thread      events/s\n");
                for (auto it = timers.Counts.cbegin(); it != timers.Counts.cend(); ++it)
                    std::printf("  %-46s %8.1f\n", qPrintable(it.key()), double(it.value()) / elapsed);
                state.Rate = double(total) / elapsed;
                if (++next < int(states.size())) {
                    if (!window.OpenProject(QDir(projectDir).filePath(QStringLiteral("default.orvaprj")))) {
                        std::printf("the default project did not open\n");
                        QApplication::exit(1);
                        return;
                    }
                    measure();
                } else {
                    QApplication::quit();
                }
            });
        });
    };
    measure();
    const int code = QApplication::exec();

    for (const TState& state : states) {
        const bool met = state.AtMost ? state.Rate <= state.Target : state.Rate < state.Target;
        std::printf("at rest, %s, all threads: %.1f wake-ups a second (target %s %.0f): %s\n", state.Name,
                    state.Rate, state.AtMost ? "at most" : "under", state.Target, met ? "met" : "MISSED");
    }
    window.close();
    return code;
}
