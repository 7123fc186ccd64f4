#include "fakecompiler.h"

#include "ide/build/processrunner.h"
#include "platform/clock.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

QStringList Tool(const QStringList& options) {
    return QStringList{QStringLiteral("--tool")} + options;
}

} // namespace

// Without input the child has nothing on standard input: it reads end-of-file at once, and a child
// that writes nothing gives empty texts and success.
TEST(ProcessRunner, NoInputGivesTheChildNoStandardInput) {
    QString out = QStringLiteral("old"), err = QStringLiteral("old");
    int exitCode = -1;
    EXPECT_TRUE(ExecuteRedirected(FakeCompilerPath(), Tool({QStringLiteral("stdin")}), 5000, out, QString(),
                                  exitCode, err));
    EXPECT_EQ(out, QStringLiteral("stdin:0\n"));
    EXPECT_EQ(err, QString());
    EXPECT_EQ(exitCode, 0);

    EXPECT_TRUE(ExecuteRedirected(FakeCompilerPath(), Tool({}), 5000, out, QString(), exitCode, err));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_TRUE(err.isEmpty());

    // An input is delivered whole and then closed.
    EXPECT_TRUE(ExecuteRedirected(FakeCompilerPath(), Tool({QStringLiteral("stdin")}), 5000, out,
                                  QString(100000, QLatin1Char('i')), exitCode, err));
    EXPECT_EQ(out, QStringLiteral("stdin:100000\n"));
}

// Megabytes on both streams at once are collected completely; the exit code comes back.
TEST(ProcessRunner, CollectsMegabytesOnBothStreams) {
    const TRunResult r = RunProcess(FakeCompilerPath(),
                                    Tool({QStringLiteral("out=3000000"), QStringLiteral("err=2000000"),
                                          QStringLiteral("exit=7"), QStringLiteral("end")}),
                                    20000);
    EXPECT_TRUE(r.Started);
    EXPECT_TRUE(r.InTime);
    EXPECT_EQ(r.ExitCode, 7);
    EXPECT_EQ(r.Output.size(), 3000000 + 3);
    EXPECT_EQ(r.ErrorOutput.size(), 2000000 + 3);
    EXPECT_TRUE(r.Output.endsWith("END"));
    EXPECT_TRUE(r.ErrorOutput.endsWith("END"));
}

// A child past its time-out on the program's clock is killed with 1223; what it wrote stays.
TEST(ProcessRunner, TimeOutKillsAndKeepsThePartialOutput) {
    TVirtualClock clock;
    TScopedClock scoped(clock);
    QString out, err;
    int exitCode = 0;
    // The child has written and sleeps for real; once it says so, the clock passes the time-out.
    QTemporaryDir dir;
    const QString ready = dir.filePath(QStringLiteral("ready"));
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QFileInfo::exists(ready)) {
            watch.stop();
            clock.AdvanceMs(15001);
        }
    });
    watch.start(5);
    EXPECT_FALSE(ExecuteRedirected(FakeCompilerPath(),
                                   Tool({QStringLiteral("out=10000"), QStringLiteral("err=5000"),
                                         QStringLiteral("sleep=60000"), QStringLiteral("ready=") + ready}),
                                   15000, out, QString(), exitCode, err));
    EXPECT_EQ(exitCode, kKilledExitCode);
    EXPECT_EQ(out.size(), 10000);
    EXPECT_EQ(err.size(), 5000);
}

// Cancel ends a running child like a time-out.
TEST(ProcessRunner, CancelKillsTheChild) {
    TRunControl control;
    QTimer::singleShot(100, &control, &TRunControl::Cancel);
    const TRunResult r = RunProcess(FakeCompilerPath(), Tool({QStringLiteral("sleep=60000")}), 3600000,
                                    QByteArray(), QString(), &control);
    EXPECT_TRUE(r.Started);
    EXPECT_FALSE(r.InTime);
    EXPECT_EQ(r.ExitCode, kKilledExitCode);
    EXPECT_TRUE(control.Cancelled());
}

// A program that does not exist: false, and the caller's values stay as they were.
TEST(ProcessRunner, MissingProgramLeavesTheValues) {
    QString out = QStringLiteral("o"), err = QStringLiteral("e");
    int exitCode = 42;
    EXPECT_FALSE(
        ExecuteRedirected(QStringLiteral("/nonexistent/compiler"), {}, 1000, out, QString(), exitCode, err));
    EXPECT_EQ(out, QStringLiteral("o"));
    EXPECT_EQ(err, QStringLiteral("e"));
    EXPECT_EQ(exitCode, 42);
}

// Bytes above 127 are read as ANSI (Windows-1252) text.
TEST(ProcessRunner, DecodesOutputAsAnsi) {
    QString out, err;
    int exitCode = 0;
    ASSERT_TRUE(ExecuteRedirected(FakeCompilerPath(), Tool({QStringLiteral("bytes=80e9")}), 5000, out,
                                  QString(), exitCode, err));
    EXPECT_EQ(out, QString::fromUtf8("€é"));
}

// An argument holding blanks, quotes or shell characters reaches the child as one argument and
// runs nothing: the program is started directly, never through a shell.
TEST(ProcessRunner, ArgumentsAreNeverReadByAShell) {
    const TRunResult r = RunProcess(QStringLiteral("/bin/echo"),
                                    {QStringLiteral("a b; touch /tmp/orva_never $(id) \"q\" `x`")}, 5000);
    EXPECT_EQ(r.Output, QByteArray("a b; touch /tmp/orva_never $(id) \"q\" `x`\n"));
}
