#pragma once

// Helpers of the tests that start ORVA_IDE_Sim as a process of its own.
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include "testpaths.h"
#include "xvfb.h"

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
