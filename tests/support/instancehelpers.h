#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <memory>
#include <vector>

// Stand-in ORVA_IDE instances (the program orva_instance_helper), each a process of its own that
// joins the instance table of the given name. Ends them all and removes the table when it goes.
class TInstanceHelpers {
public:
    explicit TInstanceHelpers(const QString& tableName);
    ~TInstanceHelpers();
    TInstanceHelpers(const TInstanceHelpers&) = delete;
    TInstanceHelpers& operator=(const TInstanceHelpers&) = delete;

    QProcess* Start();
    // Waits for the next output line of a helper that starts with the prefix; empty when none came.
    // The wait is generous: a helper under a sanitizer on a busy machine can take seconds to start,
    // and a line that does come ends the wait at once.
    static QString Expect(QProcess* p, const QString& prefix, int timeoutMs = 60000);
    static void Send(QProcess* p, const QByteArray& line);
    const QString& TableName() const { return FName; }

private:
    QString FName;
    std::vector<std::unique_ptr<QProcess>> FProcs;
};
