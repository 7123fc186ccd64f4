#pragma once

#include "cmd/console_cmd.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace cmd {
class TModule;
class TORVAOS;
class TUSBFirmware;
class TUsbDevice;
} // namespace cmd

// Captures what a console writes: standard output and standard error go to temporary files, read
// back as text. Terminal behaviour is chosen per test.
class TCapturedStreams {
public:
    explicit TCapturedStreams(bool terminal = false);
    ~TCapturedStreams();
    TCapturedStreams(const TCapturedStreams&) = delete;
    TCapturedStreams& operator=(const TCapturedStreams&) = delete;

    cmd::TConsoleStreams Streams;
    QString Out() const;
    QString Err() const;

private:
    static QString Read(FILE* f);
};

// The single objects of the console tool for an in-process test, with a captured console.
class TCmdHarness {
public:
    explicit TCmdHarness(bool terminal = false);
    ~TCmdHarness();

    TCapturedStreams Captured;
    QString Out() const { return Captured.Out(); }
    QString Err() const { return Captured.Err(); }

private:
    std::unique_ptr<cmd::TORVAOS> FOS;
    std::unique_ptr<cmd::TModule> FModule;
    std::unique_ptr<cmd::TUSBFirmware> FFirmware;
    std::unique_ptr<cmd::TUsbDevice> FDevice;
    std::unique_ptr<cmd::TConsole> FConsole;
};

// Sets or removes an environment variable for the lifetime of a scope.
class TScopedEnv {
public:
    TScopedEnv(const char* name, const QByteArray& value);
    ~TScopedEnv();

private:
    const char* FName;
    QByteArray FOld;
    bool FHad;
};

// One in-process run of the tool with captured streams.
struct TRunResult {
    int ExitCode;
    QString Out;
    QString Err;
};
TRunResult RunTool(const QStringList& arguments, bool terminal = false);
// The same with the given bytes waiting on standard input.
TRunResult RunToolWithInput(const QStringList& arguments, const QByteArray& input, bool terminal = false);

// The token a console-tool step raised, empty when it raised none.
std::string Raised(const std::function<void()>& action);
// Texts as std::string, so that a failed comparison prints them readably.
inline std::string S(const QString& text) {
    return text.toStdString();
}
