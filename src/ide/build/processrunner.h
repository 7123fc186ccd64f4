#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

// The exit code a process gets when the runner has to kill it (time-out or the user's Cancel).
inline constexpr int kKilledExitCode = 1223;

// Lets the user end a running process from the window that shows the build's progress: Cancel
// kills it as a time-out would. One control can serve several runs one after the other.
class TRunControl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool Cancelled() const { return FCancelled; }
    void Reset() { FCancelled = false; }

public slots:
    void Cancel();

signals:
    void CancelRequested();

private:
    bool FCancelled = false;
};

// Everything one run handed back.
struct TRunResult {
    bool Started = false;   // the program could be started
    bool InTime = false;    // it ended by itself within the time-out
    int ExitCode = 0;       // kKilledExitCode when it was killed
    QByteArray Output;      // standard output, as written
    QByteArray ErrorOutput; // standard error, as written
};

// Starts program with its arguments (never through a shell, so no argument is ever read as a
// command), in workingDir when it is not empty, feeds it input on standard input (an empty input
// gives it no standard input at all: it reads end-of-file at once), and collects standard output
// and standard error in full while it runs, so that a child writing more than a pipe holds never
// stalls. The calling thread runs a local event loop meanwhile, so the window stays responsive.
// The time-out is measured on the program's clock; a process past it, or one the control
// cancels, is killed with kKilledExitCode and what it wrote until then is kept.
TRunResult RunProcess(const QString& program, const QStringList& arguments, int timeoutMs,
                      const QByteArray& input = QByteArray(), const QString& workingDir = QString(),
                      TRunControl* control = nullptr);
