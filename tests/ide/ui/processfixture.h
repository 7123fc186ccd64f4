#pragma once

// Helpers of the tests that start ORVA_IDE_Sim as a process of its own.
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QUdpSocket>

#include "testpaths.h"
#include "xvfb.h"

#include <gtest/gtest.h>

#include <unistd.h>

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

// The caller's environment without its simulator variables: a user who set some for a simulator
// started by hand (ORVA_SIM_UDP_GATEWAY=1, ORVA_SIM_CONNECT=1) does not hand them to the tests'
// programs.
inline QProcessEnvironment SimFreeEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : env.keys())
        if (key.startsWith(QLatin1String("ORVA_SIM_")))
            env.remove(key);
    return env;
}

// A loopback address of this test process's own for a simulated UDP gateway on a fixed port
// (ORVA_SIM_UDP_GATEWAY_HOST): a simulator started by hand keeps its gateway on 127.0.0.1:55300,
// and the tests running beside this one have addresses of their own. Taken from 127.64.0.0 to
// 127.127.255.255 by the process id, clear of the 127.0.x.x addresses the gateway's faults answer
// from; one where some program already holds the default port is passed over.
inline QString OwnLoopbackHost() {
    static const QString host = [] {
        const quint32 pid = quint32(getpid());
        QString first;
        for (quint32 i = 0; i < 16; ++i) {
            const quint32 n = (pid + i * 0x2F1Bu) & 0x3FFFFFu;
            const QHostAddress address((127u << 24) | ((64u + (n >> 16)) << 16) | (n & 0xFFFFu));
            if (first.isEmpty())
                first = address.toString();
            QUdpSocket probe;
            if (probe.bind(address, 55300))
                return address.toString();
        }
        return first;
    }();
    return host;
}

// The environment of the launcher on a test's data folder: none of the caller's simulator
// variables, offscreen, an instance table of its own, the messages, events and output files in the
// folder, the programmer connected, the road's time limit, then the "VARIABLE=value" lines given.
inline QProcessEnvironment LauncherEnvironment(const QString& folder, const QString& table, int limitMs,
                                               const char* lines) {
    QProcessEnvironment env = SimFreeEnvironment();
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
