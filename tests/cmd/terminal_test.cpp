#include "cmdharness.h"
#include "testsupport.h"

#include "cmd/console_cmd.h"
#include "cmd/program_cmd.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace cmd;

namespace {

// The prompt always begins a line (the help text quoting it does not).
const QByteArray kPrompt = "\nPress any key to continue ...";

// A pseudo-terminal of 25 lines on which the tool runs as if a user sat in front of it.
class TPseudoTerminal {
public:
    TPseudoTerminal() {
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 100;
        EXPECT_EQ(::openpty(&FMaster, &FSlave, nullptr, nullptr, &ws), 0);
        // A key answered before the tool starts its wait would otherwise be echoed into the output
        // at a moment that depends on the machine's load.
        termios t{};
        ::tcgetattr(FSlave, &t);
        t.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(FSlave, TCSANOW, &t);
        Streams.Out = ::fdopen(::dup(FSlave), "w");
        Streams.Err = ::fdopen(::dup(FSlave), "w");
        Streams.InFd = FSlave;
        Streams.OutTerminal = Streams.ErrTerminal = Streams.InTerminal = true;
        Streams.HandleSignals = false;
    }
    ~TPseudoTerminal() {
        std::fclose(Streams.Out);
        std::fclose(Streams.Err);
        ::close(FSlave);
        ::close(FMaster);
    }

    // Reads what the program wrote; answers every "Press any key" prompt with a blank.
    QByteArray ReadAnswering(const std::function<bool()>& done) {
        QByteArray all;
        int answered = 0;
        bool draining = false;
        while (true) {
            pollfd p{FMaster, POLLIN, 0};
            // The terminal hands data on with a delay: after the end, read until it stays quiet.
            if (::poll(&p, 1, draining ? 300 : 50) > 0) {
                char buf[4096];
                const ssize_t n = ::read(FMaster, buf, sizeof(buf));
                if (n > 0) {
                    all.append(buf, n);
                }
            } else if (draining) {
                break;
            } else {
                draining = done();
            }
            if (all.count(kPrompt) > answered) {
                ++answered;
                [[maybe_unused]] auto n = ::write(FMaster, " ", 1);
            }
        }
        return all;
    }

    void Type(const char* keys) { [[maybe_unused]] auto n = ::write(FMaster, keys, strlen(keys)); }

    TConsoleStreams Streams;

private:
    int FMaster = -1;
    int FSlave = -1;
};

} // namespace

TEST(Terminal, TheHelpPausesAfterEveryScreenfulAndWipesItsPrompt) {
    TScopedEnv env("ORVAIDECMD", QByteArray());
    TPseudoTerminal pty;
    std::atomic<bool> finished{false};
    int exitCode = -1;
    std::thread tool([&] {
        exitCode = RunCommandTool({"-h"}, pty.Streams);
        finished = true;
    });
    const QByteArray out = pty.ReadAnswering([&] { return finished.load(); });
    tool.join();
    EXPECT_EQ(exitCode, 0);

    const int helpLines = int(ReadFileBytes(TestDataPath("cmd/golden/help.txt")).count('\n')) - 1;
    EXPECT_EQ(int(out.count(kPrompt)), helpLines / 24);
    // The prompt is wiped where it stood, and 24 lines come before the first one.
    const QByteArray wiped = "Press any key to continue ...\r" + QByteArray(29, ' ') + "\r";
    EXPECT_EQ(out.count(wiped), out.count(kPrompt));
    const QByteArray first = out.left(out.indexOf("Press any key"));
    EXPECT_EQ(first.count('\n'), 24);
    EXPECT_TRUE(out.startsWith("\x1b[?25l")); // the cursor is hidden while the tool runs ...
    EXPECT_TRUE(out.endsWith("\x1b[?25h"));   // ... and shown again at the end
}

TEST(Terminal, AKeyWaitEndsOnTheKeyOrTheTimeLimit) {
    TPseudoTerminal pty;
    TConsole console(pty.Streams);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(console.KeyPressed(0, 100));
    EXPECT_GE(timer.elapsed(), 100);

    // Keys typed while nobody waits are read by the next wait; only the asked key ends it.
    pty.Type("x");
    EXPECT_FALSE(console.KeyPressed('Y', 100));
    pty.Type("xy\n");
    EXPECT_TRUE(console.KeyPressed('Y', 5000));
    std::thread typist([&] {
        ::usleep(50000);
        pty.Type("q");
    });
    timer.restart();
    EXPECT_TRUE(console.KeyPressed(0, 0));
    EXPECT_LT(timer.elapsed(), 4000);
    typist.join();
}

TEST(Terminal, AStopRequestSetsTheBreakFlagAndRestoresTheCursor) {
    TCapturedStreams captured(true);
    captured.Streams.HandleSignals = true;
    {
        TConsole console(captured.Streams);
        EXPECT_FALSE(TConsole::UserBreak());
        std::raise(SIGINT); // the process goes on
        EXPECT_TRUE(TConsole::UserBreak());
        EXPECT_TRUE(captured.Out().endsWith("\x1b[?25l\x1b[?25h"));
        EXPECT_FALSE(console.KeyPressed(0, 0)); // a wait after the request ends at once
    }
    TCapturedStreams next(false);
    next.Streams.HandleSignals = true;
    TConsole fresh(next.Streams);
    EXPECT_FALSE(TConsole::UserBreak());
}
