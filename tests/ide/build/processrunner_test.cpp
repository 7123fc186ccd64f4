#include "fakecompiler.h"

#include "common/ansitext.h"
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
    TRunResult r = RunProcess(FakeCompilerPath(), Tool({QStringLiteral("stdin")}), 5000);
    EXPECT_TRUE(r.Started && r.InTime);
    EXPECT_EQ(r.Output, QByteArray("stdin:0\n"));
    EXPECT_TRUE(r.ErrorOutput.isEmpty());
    EXPECT_EQ(r.ExitCode, 0);

    r = RunProcess(FakeCompilerPath(), Tool({}), 5000);
    EXPECT_TRUE(r.Started && r.InTime);
    EXPECT_TRUE(r.Output.isEmpty());
    EXPECT_TRUE(r.ErrorOutput.isEmpty());

    // An input is delivered whole and then closed.
    r = RunProcess(FakeCompilerPath(), Tool({QStringLiteral("stdin")}), 5000, QByteArray(100000, 'i'));
    EXPECT_EQ(r.Output, QByteArray("stdin:100000\n"));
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
    const TRunResult r = RunProcess(FakeCompilerPath(),
                                    Tool({QStringLiteral("out=10000"), QStringLiteral("err=5000"),
                                          QStringLiteral("sleep=60000"), QStringLiteral("ready=") + ready}),
                                    15000);
    EXPECT_TRUE(r.Started);
    EXPECT_FALSE(r.InTime);
    EXPECT_EQ(r.ExitCode, kKilledExitCode);
    EXPECT_EQ(r.Output.size(), 10000);
    EXPECT_EQ(r.ErrorOutput.size(), 5000);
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

// A program that does not exist is not started and has not ended in time.
TEST(ProcessRunner, MissingProgramIsNotStarted) {
    const TRunResult r = RunProcess(QStringLiteral("/nonexistent/compiler"), {}, 1000);
    EXPECT_FALSE(r.Started);
    EXPECT_FALSE(r.InTime);
    EXPECT_TRUE(r.Output.isEmpty());
}

// The bytes come back as written; bytes above 127 of the compiler's output are ANSI
// (Windows-1252) text, as the build reads them.
TEST(ProcessRunner, OutputBytesAreKeptAsWritten) {
    const TRunResult r = RunProcess(FakeCompilerPath(), Tool({QStringLiteral("bytes=80e9")}), 5000);
    ASSERT_TRUE(r.Started && r.InTime);
    EXPECT_EQ(r.Output, QByteArray("\x80\xe9"));
    EXPECT_EQ(AnsiToString(r.Output), QString::fromUtf8("€é"));
}

// An argument holding blanks, quotes or shell characters reaches the child as one argument and
// runs nothing: the program is started directly, never through a shell.
TEST(ProcessRunner, ArgumentsAreNeverReadByAShell) {
    const TRunResult r = RunProcess(QStringLiteral("/bin/echo"),
                                    {QStringLiteral("a b; touch /tmp/orva_never $(id) \"q\" `x`")}, 5000);
    EXPECT_EQ(r.Output, QByteArray("a b; touch /tmp/orva_never $(id) \"q\" `x`\n"));
}
