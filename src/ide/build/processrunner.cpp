#include "ide/build/processrunner.h"

#include "platform/clock.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

void TRunControl::Cancel() {
    FCancelled = true;
    emit CancelRequested();
}

namespace {
// How often the loop looks at the clock; the time-out itself is measured on the clock.
constexpr int kPollMs = 10;
} // namespace

TRunResult RunProcess(const QString& program, const QStringList& arguments, int timeoutMs,
                      const QByteArray& input, const QString& workingDir, TRunControl* control) {
    TRunResult result;
    if (control)
        control->Reset();

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    if (input.isEmpty())
        process.setStandardInputFile(QProcess::nullDevice());

    QObject::connect(&process, &QProcess::readyReadStandardOutput,
                     [&] { result.Output += process.readAllStandardOutput(); });
    QObject::connect(&process, &QProcess::readyReadStandardError,
                     [&] { result.ErrorOutput += process.readAllStandardError(); });

    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(-1))
        return TRunResult{};
    result.Started = true;
    const int64_t deadline = Clock().NowMs() + timeoutMs;

    if (!input.isEmpty()) {
        // QProcess writes in the background as the child reads; a child that never reads does not
        // block the runner. The end of the input is signalled once all of it is queued.
        process.write(input);
        process.closeWriteChannel();
    }

    bool killed = false;
    auto kill = [&] {
        if (!killed && process.state() != QProcess::NotRunning) {
            killed = true;
            process.kill();
        }
    };

    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (Clock().NowMs() >= deadline || (control && control->Cancelled()))
            kill();
    });
    if (control)
        QObject::connect(control, &TRunControl::CancelRequested, &loop, kill);
    if (process.state() != QProcess::NotRunning) {
        tick.start(kPollMs);
        loop.exec(); // user input too: the progress window's Cancel must work
    }
    tick.stop();

    // Whatever the pipes still hold after the end belongs to the result too.
    result.Output += process.readAllStandardOutput();
    result.ErrorOutput += process.readAllStandardError();
    if (killed) {
        result.ExitCode = kKilledExitCode;
    } else {
        result.ExitCode = process.exitCode();
        result.InTime = true;
    }
    return result;
}
