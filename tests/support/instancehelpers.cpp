/*
 * Runs helper processes that are given the name of one shared memory table, and talks to them in
 * text lines. Start() launches a process and keeps ownership; Send() and Expect() take the pointer
 * it returns, which is valid until the destructor ends the processes.
 */
#include "instancehelpers.h"

#include "testpaths.h"

#include <QElapsedTimer>

#include <sys/mman.h>

TInstanceHelpers::TInstanceHelpers(const QString& tableName) : FName(tableName) {
    // A table left under this name by a crashed run would otherwise carry over.
    shm_unlink(FName.toLocal8Bit().constData());
}

TInstanceHelpers::~TInstanceHelpers() {
    for (auto& p : FProcs) {
        p->closeWriteChannel();
        if (!p->waitForFinished(3000))
            p->kill();
    }
    FProcs.clear();
    shm_unlink(FName.toLocal8Bit().constData());
}

QProcess* TInstanceHelpers::Start() {
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QStringLiteral(ORVA_BINARY_DIR "/tests/orva_instance_helper"), {FName});
    p->waitForStarted(5000);
    FProcs.push_back(std::move(p));
    return FProcs.back().get();
}

QString TInstanceHelpers::Expect(QProcess* p, const QString& prefix, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        while (p->canReadLine()) {
            const QString line = QString::fromLatin1(p->readLine()).trimmed();
            // Lines before the match are dropped, so wait for lines in the order the helper prints
            // them.
            if (line.startsWith(prefix))
                return line;
        }
        if (p->state() == QProcess::NotRunning && !p->canReadLine())
            return {};
        p->waitForReadyRead(50);
    }
    return {};
}

void TInstanceHelpers::Send(QProcess* p, const QByteArray& line) {
    p->write(line + "\n");
    p->waitForBytesWritten(1000);
}
