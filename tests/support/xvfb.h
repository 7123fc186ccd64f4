#pragma once

// A private X server for the lifetime of the object, for tests that look at windows under a real
// window system. Xvfb picks a free display itself and reports it, so tests running side by side (or
// in another root on the same machine) never share one. Display stays empty when none starts.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

// How a test run again under the server ended.
struct TXvfbRun {
    bool Finished = false;
    int ExitCode = -1;
    QString Output;
};

class TXvfb {
public:
    // Without start no server runs: the object then only runs tests again offscreen.
    // screen: the screen's size and depth, as Xvfb takes it.
    explicit TXvfb(bool start = true, const char* screen = "1280x1024x24") {
        if (!start)
            return;
        QString program;
        for (const char* p : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"})
            if (QFile::exists(QString::fromLatin1(p)))
                program = QString::fromLatin1(p);
        if (program.isEmpty())
            return;
        FProcess.start(program, {"-displayfd", "1", "-screen", "0", QString::fromLatin1(screen), "-nolisten", "tcp"});
        // The bounds are wide: on a busy machine a server can take seconds to start.
        if (!FProcess.waitForStarted(30000))
            return;
        // The display number arrives on a line of its own once the server accepts connections.
        QByteArray out;
        for (int t = 0; t < 60000 && !out.contains('\n') && FProcess.state() == QProcess::Running; t += 100) {
            FProcess.waitForReadyRead(100);
            out += FProcess.readAllStandardOutput();
        }
        bool ok = false;
        const int n = out.trimmed().toInt(&ok);
        if (ok)
            Display = QStringLiteral(":%1").arg(n);
        else
            FProcess.kill();
    }
    ~TXvfb() {
        if (FWindowManager.state() != QProcess::NotRunning) {
            FWindowManager.terminate();
            FWindowManager.waitForFinished(3000);
        }
        if (FProcess.state() == QProcess::NotRunning)
            return;
        FProcess.terminate();
        FProcess.waitForFinished(3000);
    }
    QString Display;

    // Runs one test of this test program again on this display, with `childVariable` set to 1 so
    // the test knows it is the child that draws its window on a real window system (or, with
    // offscreen, the child that draws on no window system at all, the way the tests mostly run).
    TXvfbRun RunTest(const char* childVariable, const QString& test, int timeoutMs = 60000,
                     bool offscreen = false) const {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (offscreen) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            env.remove(QStringLiteral("DISPLAY"));
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("DISPLAY"), Display);
        }
        env.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test});
        TXvfbRun run;
        run.Finished = child.waitForFinished(timeoutMs);
        run.ExitCode = child.exitCode();
        run.Output = QString::fromLocal8Bit(child.readAll());
        return run;
    }

    // Starts a window manager on the display, as a user's desktop has one (it frames the windows
    // and keeps a place for its own); false when none is installed. It runs its start-up command
    // once it manages the screen: the windows shown after that are framed and placed by it.
    bool StartWindowManager() {
        if (Display.isEmpty() || !QFile::exists(QStringLiteral("/usr/bin/openbox")) || !FHome.isValid())
            return false;
        const QString ready = FHome.filePath(QStringLiteral("ready"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), Display);
        env.insert(QStringLiteral("HOME"), FHome.path()); // its cache and settings stay in here
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.remove(QStringLiteral("XDG_CACHE_HOME"));
        FWindowManager.setProcessEnvironment(env);
        FWindowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FWindowManager.start(QStringLiteral("/usr/bin/openbox"),
                             {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                              QStringLiteral("/usr/bin/touch ") + ready});
        if (!FWindowManager.waitForStarted(30000))
            return false;
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(ready) && waited.elapsed() < 60000 &&
               FWindowManager.state() == QProcess::Running)
            QThread::msleep(20);
        return QFile::exists(ready) && FWindowManager.state() == QProcess::Running;
    }

private:
    QProcess FProcess;
    QProcess FWindowManager;
    QTemporaryDir FHome;
};
