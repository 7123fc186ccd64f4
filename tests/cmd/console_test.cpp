/*
 * Checks the exact bytes the console and its progress bar write, with the streams posing as a
 * terminal or as redirected output. Tests reach the console through the global pointer that a
 * harness sets, and read the captured text while that harness is still alive. Escape sequences are
 * expected on a terminal only.
 */
#include "cmdharness.h"

#include "cmd/console_cmd.h"
#include "cmd/program_cmd.h"

#include <gtest/gtest.h>

using namespace cmd;

TEST(ProgressBar, LineRoundsCellsAndPercentHalvesToEven) {
    struct TCase {
        int Max, Steps, On, Percent;
    };
    // Cells are 40 * Steps / Max and halves go to the even neighbour: 1 of 16 is 2.5 cells, drawn
    // as 2, and 3 of 16 is 7.5, drawn as 8. Likewise 12.5% becomes 12. Past the end, 5 of 4 keeps
    // 40 cells but reports 125%; a maximum of 0 counts as complete.
    const TCase cases[] = {
        {9, 3, 13, 33}, {3, 1, 13, 33}, {3, 3, 40, 100}, {8, 1, 5, 12},   {16, 1, 2, 6},
        {16, 3, 8, 19}, {200, 1, 0, 0}, {200, 5, 1, 2},  {4, 5, 40, 125}, {0, 0, 40, 100},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 of %2").arg(c.Steps).arg(c.Max).toStdString());
        const QString expected = QStringLiteral(" FLASH [") + QString(c.On, u'=') + QString(40 - c.On, u'-') +
                                 QStringLiteral("] %1%").arg(c.Percent);
        EXPECT_EQ(TProgressBar::Line("FLASH", c.Max, c.Steps, u'=', u'-').toStdString(),
                  expected.toStdString());
    }
}

TEST(ProgressBar, RedrawsInPlaceOnATerminalAndClearsItselfAtTheEnd) {
    TCmdHarness h(true);
    Console->Writeln("before");
    {
        TProgressBar bar(*Console, 9, u'=', u'-', "Uploading");
        bar.Update(true);
        bar.Update(true);
        bar.Update(true);
    }
    const QString bar3 = " Uploading [" + QString(13, u'=') + QString(27, u'-') + "] 33%\n";
    // The bar has ended, so its clearing is included: 58 blanks, 9 for the label and 49 for the
    // frame, 40 cells and a percentage as wide as 100%.
    const QString out = h.Out();
    // Each redraw goes one line up to the bar's own line first.
    EXPECT_TRUE(out.endsWith(QStringLiteral("\x1b[1A\r") + bar3 + "\x1b[1A\r" + QString(9 + 49, u' ') + "\r"))
        << out.toStdString();
    // Three updates and the final clearing move up once each; the first drawing does not.
    EXPECT_EQ(out.count("\x1b[1A\r"), 4);
    EXPECT_TRUE(out.startsWith("\x1b[?25lbefore\n\r Uploading [" + QString(40, u'-') + "] 0%\n"));
}

TEST(ProgressBar, DrawsNothingWhenOutputIsRedirected) {
    TCmdHarness h(false);
    {
        TProgressBar bar(*Console, 3, u'=', u'-', "Uploading");
        bar.Update(true);
    }
    EXPECT_EQ(h.Out(), "");
}

TEST(Console, ColoursOnlyWithColorAndOnlyOnATerminal) {
    {
        TCmdHarness h(true);
        Console->WritelnColor(" plain", clLightGreen);
        Console->SetUseColor(true);
        Console->WritelnColor(" ok", clLightGreen);
        Console->WritelnColor(" hint", clLightCyan);
        Console->WritelnColor(" default", clDefault);
        Console->WritelnError(" bad", clLightRed);
        EXPECT_EQ(h.Out().toStdString(), "\x1b[?25l plain\n\x1b[92m ok\x1b[39m\n\x1b[96m hint\x1b[39m\n"
                                         "\x1b[39m default\x1b[39m\n");
        EXPECT_EQ(h.Err().toStdString(), "\x1b[91m bad\x1b[39m\n");
    }
    // The first harness has to be gone by now, because its destructor resets the global pointers
    // this one sets.
    TCmdHarness h(false);
    Console->SetUseColor(true);
    Console->SetTitle("ORVA IDE Command");
    Console->HideCursor();
    Console->Cls();
    Console->WritelnColor(" ok", clLightGreen);
    Console->WritelnError(" bad", clLightRed);
    EXPECT_EQ(h.Out().toStdString(), " ok\n");
    EXPECT_EQ(h.Err().toStdString(), " bad\n");
    EXPECT_EQ(Console->Title(), "ORVA IDE Command");
}

TEST(Console, TheCursorComesBackWhenTheConsoleEnds) {
    // No harness here: the console must end before the capture does, so that its closing sequence
    // can still be read.
    TCapturedStreams captured(true);
    {
        TConsole console(captured.Streams);
        console.Writeln("x");
    }
    EXPECT_EQ(captured.Out().toStdString(), "\x1b[?25lx\n\x1b[?25h");
}

TEST(Console, AKeyWaitWithoutInputIsAnError) {
    TCmdHarness h(false);
    EXPECT_THROW(Console->KeyPressed(0, 10), std::exception);
}
