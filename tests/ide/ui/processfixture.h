#pragma once

// Helpers of the tests that start ORVA_IDE_Sim as a process of its own.
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>

#include "testpaths.h"
#include "xvfb.h"

#include <gtest/gtest.h>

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

// The environment of the launcher on a test's data folder: none of the caller's simulator
// variables, offscreen, an instance table of its own, the messages, events and output files in the
// folder, the programmer connected, the road's time limit, then the "VARIABLE=value" lines given.
inline QProcessEnvironment LauncherEnvironment(const QString& folder, const QString& table, int limitMs,
                                               const char* lines) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : env.keys())
        if (key.startsWith(QLatin1String("ORVA_SIM_")))
            env.remove(key);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ORVA_DATA_DIR", folder);
    env.insert("ORVA_SIM_INSTANCE_TABLE", table);
    env.insert("ORVA_SIM_MESSAGES", folder + QStringLiteral("/messages"));
    env.insert("ORVA_SIM_EVENTS", folder + QStringLiteral("/events"));
    env.insert("ORVA_SIM_OUTPUT", folder + QStringLiteral("/out"));
    env.insert("ORVA_SIM_CONNECT", "1");
    env.insert("ORVA_SIM_ROAD_LIMIT_MS", QString::number(limitMs));
    for (const QString& line : QString::fromLatin1(lines).split(u'\n', Qt::SkipEmptyParts))
        env.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    return env;
}

// Runs the launcher on the project with the environment until it ends by itself (a road that does
// not end names its step in the output file, which the failure shows).
inline ::testing::AssertionResult RunLauncher(const QProcessEnvironment& env, const QString& project,
                                              const QString& outputFile, int ms) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(kLauncher, {project});
    if (!p.waitForFinished(ms))
        return ::testing::AssertionFailure() << Lines(outputFile).join('\n').toStdString();
    if (p.exitStatus() != QProcess::NormalExit)
        return ::testing::AssertionFailure() << "the launcher crashed";
    return ::testing::AssertionSuccess();
}
