#pragma once

// Helpers of the tests that start ORVA_IDE_Sim as a process of its own.
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

inline const QString kLauncher = QStringLiteral(ORVA_BINARY_DIR "/tests/ORVA_IDE_Sim");

inline bool WaitFor(const std::function<bool()>& done, int ms) {
    for (int t = 0; t < ms; t += 50) {
        if (done())
            return true;
        QThread::msleep(50);
    }
    return done();
}

inline QStringList Lines(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// An X server on a free display for the lifetime of the object.
class TXvfb {
public:
    TXvfb() {
        if (QStandardPathsFindXvfb().isEmpty())
            return;
        for (int n = 90; n < 140; ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) ||
                QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                continue;
            FProcess.start(QStandardPathsFindXvfb(), {QStringLiteral(":%1").arg(n), "-screen", "0",
                                                      "1280x1024x24", "-nolisten", "tcp"});
            if (!FProcess.waitForStarted(3000))
                return;
            if (WaitFor([n] { return QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)); }, 5000)) {
                Display = QStringLiteral(":%1").arg(n);
                return;
            }
            FProcess.kill();
            FProcess.waitForFinished();
        }
    }
    ~TXvfb() {
        FProcess.terminate();
        FProcess.waitForFinished(3000);
    }
    QString Display;

private:
    static QString QStandardPathsFindXvfb() {
        for (const char* p : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"})
            if (QFile::exists(QString::fromLatin1(p)))
                return QString::fromLatin1(p);
        return {};
    }
    QProcess FProcess;
};
