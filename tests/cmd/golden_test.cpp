/*
 * Starts the built command-line program as a child process and checks its exit code and both
 * captured streams. Fixed screens are compared with golden files, and other spellings of a help
 * request with the output of the plain one. Since the streams are pipes, colour codes must stay
 * out even when colour is asked for.
 */
#include "testsupport.h"

#include "cmd/help_cmd.h"
#include "testpaths.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

struct TRun {
    int ExitCode;
    QByteArray Out;
    QByteArray Err;
};

// Runs the real program with standard output and standard error going to pipes.
TRun RunProgram(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the child's copy of the environment loses these two names, the second with a trailing
    // blank, so a value set on the test machine cannot reach the program.
    env.remove(QStringLiteral("ORVAIDECMD"));
    env.remove(QStringLiteral("ORVAIDECMD "));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(ORVA_BINARY_DIR "/ORVA_IDE_Command"), arguments);
    // ASSERT_TRUE cannot stand in a function that returns a value, so a timeout after 30 s is
    // recorded as a failure and the test goes on.
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

} // namespace

// The screens that only print fixed text, with output redirected: no paging prompt, no escape
// sequence, byte for byte as the golden files hold them.
TEST(GoldenOutput, FixedScreensMatchTheirGoldenFiles) {
    const std::pair<QStringList, const char*> screens[] = {
        {{"-h"}, "help.txt"},           {{"-h", "p"}, "help_p.txt"},    {{"-h", "d"}, "help_d.txt"},
        {{"-v"}, "version.txt"},        {{"-s"}, "support.txt"},        {{"-e"}, "exitcodes.txt"},
        {{"-e=43"}, "exitcode_43.txt"}, {{"-e=16"}, "exitcode_16.txt"},
    };
    for (const auto& [args, file] : screens) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        QByteArray expected =
            ReadFileBytes(TestDataPath(QStringLiteral("cmd/golden/") + QLatin1String(file)));
        // Without this check an empty golden file would match a program that prints nothing.
        ASSERT_FALSE(expected.isEmpty());
        // The placeholders take the versions linked into the test, so a new version needs no edit
        // of the golden files.
        expected.replace("{VERSION}", cmd::GetFileVersionShort().toLatin1());
        expected.replace("{LIBUSB}", cmd::GetLibUsbVersion().toLatin1());
        const TRun run = RunProgram(args);
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(run.Out.toStdString(), expected.toStdString());
        EXPECT_TRUE(run.Err.isEmpty());
        EXPECT_FALSE(run.Out.contains('\x1b'));
    }
}

TEST(GoldenOutput, NoArgumentsShowTheFullHelp) {
    const TRun all = RunProgram({});
    EXPECT_EQ(all.ExitCode, 0);
    EXPECT_EQ(all.Out, RunProgram({"-h"}).Out);
    // "Program" is a topic beginning with P.
    EXPECT_EQ(RunProgram({"--Help", "Program"}).Out, RunProgram({"-h", "p"}).Out);
}

TEST(GoldenOutput, ColourIsNeverWrittenToARedirectedStream) {
    const TRun run = RunProgram({"-e", "/Color"});
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_FALSE(run.Out.contains('\x1b'));
    // This run relies on the program finding no ORVA USB device on the test machine.
    const TRun error = RunProgram({"-l", "/Color", "/Sound"});
    EXPECT_EQ(error.ExitCode, 3);
    EXPECT_FALSE(error.Err.contains('\x1b'));
    EXPECT_EQ(error.Err, " ORVA USB device not found.\n");
}
