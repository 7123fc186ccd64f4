// Wake-ups of ORVA IDE at rest: the main window with its device thread started, no device and no
// project, left alone for five seconds to settle; every thread's context switches over that time are counted
// from /proc. Target: under 20 wake-ups a second in all.
//
// Usage: bench_idlewakeups [seconds]   (default 5; the platform is offscreen unless QT_QPA_PLATFORM
// says otherwise)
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
            else if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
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

    // Settles for five seconds, then counts over the measured time while the event loop runs.
    QMap<QString, TThreadSample> first, last;
    double elapsed = 0;
    QElapsedTimer timer;
    QTimer::singleShot(5000, [&] {
        first = SampleThreads();
        timers.Counting = true;
        timer.start();
        // The last sample is taken before the window's threads end with the application's loop.
        QTimer::singleShot(seconds * 1000, [&] {
            last = SampleThreads();
            elapsed = double(timer.nsecsElapsed()) / 1e9;
            QApplication::quit();
        });
    });
    QApplication::exec();

    long total = 0;
    std::printf("thread                   wake-ups/s\n");
    for (auto it = last.cbegin(); it != last.cend(); ++it) {
        const long before = first.value(it.key()).Switches;
        const long n = it->Switches - before;
        total += n;
        std::printf("%-6s %-17s %8.1f\n", qPrintable(it.key()), qPrintable(it->Name), double(n) / elapsed);
    }
    timers.Counting = false;
    std::printf("timers and paints of the user-interface thread events/s\n");
    for (auto it = timers.Counts.cbegin(); it != timers.Counts.cend(); ++it)
        std::printf("%-46s %8.1f\n", qPrintable(it.key()), double(it.value()) / elapsed);
    const double rate = double(total) / elapsed;
    std::printf("all threads over %.1f s: %.1f wake-ups a second (target < 20): %s\n", elapsed, rate,
                rate < 20 ? "met" : "MISSED");
    window.close();
    return 0;
}
