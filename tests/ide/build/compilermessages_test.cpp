/*
 * Follows compiler results from raw output to the build window's rows and the editor's marks.
 * SortCompilerOutput colours the lines into the log and counts messages, warnings and errors;
 * ReadErrFile then fills the compiler's rows from the message file, and AddIdeError and
 * AddIdeWarning append the IDE's own rows behind the counted ones. The counts therefore have to be
 * in place before an IDE row is added. EditorMarks and BuildRowJump work from the finished rows,
 * and greying a row changes what a jump returns.
 */
#include "fakecompiler.h"
#include "ide/build/compilermessages.h"

#include "logs/outputlogs.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tuple>

namespace {

// The order of the members matters: messages is constructed with log, and members are initialised
// in the order they are declared.
struct Sorted {
    TLineLog log{10001};
    TBuildMessages messages{log};
};

} // namespace

// Each standard-output line by the first rule that matches: colour, counting and rows.
TEST(CompilerMessages, SortsStandardOutputLines) {
    Sorted s;
    const QStringList lines = {
        QStringLiteral("Error[1] banner <first>"),          // banner: always blue and bold
        QStringLiteral("Message: bank <switch> optimised"), // 1
        QStringLiteral("Message and Error together"),       // 1 counts as message only
        QStringLiteral("OPTION ERROR: unknown -Zq"),        // 2
        QStringLiteral("Writing MAIN.hex"),                 // 3 (file name compared upper-cased)
        QStringLiteral("Warning[7] shown bold"),            // 4 not counted
        QStringLiteral("Warning main.c 12: counted"),       // 5
        QStringLiteral("Error[12] main.c 57 : Undefined"),  // 6
        QStringLiteral("Error[3] with Error options"),      // neither 6 nor 7
        QStringLiteral("Error without bracket"),            // 7 not counted
        QStringLiteral("Compiling main.C"),                 // 8
        QStringLiteral("plain & simple"),                   // 9
    };
    // The second argument is the source's base name, by which the lines about MAIN.hex and main.C
    // are recognised. The line break at the end makes no extra row.
    s.messages.SortCompilerOutput(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"),
                                  QStringLiteral("main"));
    // Twelve lines give thirteen rows, because the option error adds a numbered row of its own
    // below the compiler's line.
    const QStringList expected = {
        QStringLiteral("<FONT color=\"#0000FF\"><B>Error[1] banner &lt;first&gt;</B></FONT>"),
        QStringLiteral("<FONT color=\"#0000FF\">Message: bank &lt;switch&gt; optimised</FONT>"),
        QStringLiteral("<FONT color=\"#0000FF\">Message and Error together</FONT>"),
        QStringLiteral("OPTION ERROR: unknown -Zq"),
        QStringLiteral("<B><FONT color=\"#D20000\">Error[1] Compiler option error.</B></FONT>"),
        QStringLiteral("<FONT color=\"#0000FF\"><B>Writing MAIN.hex</B></FONT>"),
        QStringLiteral("<FONT color=\"#CA6500\"><B>Warning[7] shown bold</B></FONT>"),
        QStringLiteral("<FONT color=\"#CA6500\">Warning main.c 12: counted</FONT>"),
        QStringLiteral("<FONT color=\"#D20000\"><B>Error[12] main.c 57 : Undefined</B></FONT>"),
        QStringLiteral("Error[3] with Error options"),
        QStringLiteral("<FONT color=\"#D20000\">Error without bracket</FONT>"),
        QStringLiteral("<FONT color=\"#0000FF\"><B>Compiling main.C</B></FONT>"),
        QStringLiteral("plain &amp; simple"),
    };
    EXPECT_EQ(s.log.Lines(), expected);
    EXPECT_EQ(s.messages.MessageCount, 2);
    // Only the warning without a bracket is counted; Warning[7] is coloured but leaves the count
    // alone.
    EXPECT_EQ(s.messages.WarningCount, 1);
    // The option error and Error[12] count. The banner, Error[3] and the error without a bracket
    // do not.
    EXPECT_EQ(s.messages.ErrorCount, 2);
    EXPECT_TRUE(s.messages.OptionError);
    EXPECT_EQ(s.messages.Messages.DataRows(), 2);
    // The row holds the text after the tag, escaped because the grid shows HTML.
    EXPECT_EQ(s.messages.Messages.Row(1).Description, QStringLiteral("bank &lt;switch&gt; optimised"));
    EXPECT_EQ(s.messages.Messages.Row(2).Number, QStringLiteral("2"));
    // The option error takes row 1 of the error grid as an IDE row and sends the user to the Info
    // tab, where the compiler's own text is.
    EXPECT_EQ(s.messages.Errors.Row(1).Description,
              QStringLiteral("<FONT color=\"#000000\">Compiler option error. See Info tab.</FONT>"));
    EXPECT_EQ(s.messages.Errors.Row(1).Origin, QStringLiteral("I"));
}

// The first word decides the kind. The first separating colon ends the location and later ones
// belong to the text, as in "Unused : really". The last word before that colon is the line number
// and the rest is the file, so a path may contain blanks. With no colon to split at, file and line
// number both receive the whole remainder.
TEST(CompilerMessages, ParseErrLine) {
    const struct {
        const char* line;
        TErrLineKind kind;
        const char *text, *file, *lineNo;
    } cases[] = {
        {R"(Error[12] C:\p\main.c 57 : Undefined symbol)", elError, "Undefined symbol", R"(C:\p\main.c)",
         "57"},
        {R"(Warning[3] C:\my files\main.c 8 : Unused : really)", elWarning, "Unused : really",
         R"(C:\my files\main.c)", "8"},
        {"Error[1] nofile", elError, "ofile", "nofile", "nofile"},
        {"Note something", elOther, "omething", "something", "something"},
        // No blank: no message tag to remove, the whole line is the remainder.
        {"Error:x.c", elError, "rror:x.c", "Error:x.c", "Error:x.c"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that no result of an earlier case can hide a missing
        // assignment.
        QString text, file, lineNo;
        EXPECT_EQ(ParseErrLine(QString::fromLatin1(c.line), text, file, lineNo), c.kind) << c.line;
        EXPECT_EQ(text, QString::fromLatin1(c.text)) << c.line;
        EXPECT_EQ(file, QString::fromLatin1(c.file)) << c.line;
        EXPECT_EQ(lineNo, QString::fromLatin1(c.lineNo)) << c.line;
    }
}

// The message file fills the compiler rows from 1 on; IDE rows follow the counted ones, and the two
// meet when both report the same number.
TEST(CompilerMessages, ErrFileRowsAndIdeRowsMeet) {
    QTemporaryDir dir;
    Sorted s;
    // The first line is taken as the banner. The others give two errors and one warning, and a
    // plain LF separates lines as well as CR LF does.
    s.messages.SortCompilerOutput(
        QStringLiteral("banner\nError[1] a.c 3 : x\nError[2] a.c 4 : y\nWarning a.c 5: z\n"),
        QStringLiteral("a"));
    // Two errors are counted, so this one becomes number 3 and rows 1 and 2 stay free for the
    // message file. The warning below becomes number 2 in the same way.
    s.messages.AddIdeError(QStringLiteral("From the IDE"), QStringLiteral("/p/a.c"));
    s.messages.AddIdeWarning(QStringLiteral("Careful"), QStringLiteral("/p/a.c"));
    EXPECT_EQ(s.messages.ErrorCount, 3);
    EXPECT_EQ(s.messages.Errors.DataRows(), 3);
    EXPECT_EQ(s.messages.Errors.Row(3).Description,
              QStringLiteral("<FONT color=\"#000000\">From the IDE</FONT>"));
    EXPECT_EQ(s.log.Lines().last(),
              QStringLiteral("<B><FONT color=\"#CA6500\">Warning[2] Careful</B></FONT>"));

    const QString err = dir.filePath(QStringLiteral("a.err"));
    QFile f(err);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Errors and warnings are numbered separately, so the warning goes to row 1 of its grid
    // although it stands third. The note fills no row and uses up no number.
    f.write("Error[1] a.c 3 : x <y>\r\nsome note\r\nWarning[1] sub/b.h 5 : z\r\nError[2] /abs/a.c 4 : y\r\n");
    f.close();
    // Relative file names are completed with the folder given here; an absolute name such as
    // /abs/a.c is kept.
    ASSERT_TRUE(s.messages.ReadErrFile(err, dir.path()));
    // Still three: the file filled rows 1 and 2 and left the IDE's row 3 in place.
    EXPECT_EQ(s.messages.Errors.DataRows(), 3);
    EXPECT_EQ(s.messages.Errors.Row(1).Description,
              QStringLiteral("<FONT color=\"#000000\">x &lt;y&gt;</FONT>"));
    EXPECT_EQ(s.messages.Errors.Row(1).File, dir.filePath(QStringLiteral("a.c")));
    EXPECT_EQ(s.messages.Errors.Row(1).Origin, QStringLiteral("C"));
    EXPECT_EQ(s.messages.Errors.Row(2).File, QStringLiteral("/abs/a.c"));
    EXPECT_EQ(s.messages.Errors.Row(3).Origin, QStringLiteral("I"));
    EXPECT_EQ(s.messages.Warnings.Row(1).File, dir.filePath(QStringLiteral("sub/b.h")));
    EXPECT_EQ(s.messages.Warnings.Row(1).Line, QStringLiteral("5"));
    EXPECT_FALSE(s.messages.ReadErrFile(dir.filePath(QStringLiteral("none.err")), dir.path()));

    // An edit of line 5 greys the warning row naming it, once.
    s.messages.GreyBuildRowsOfLine(5);
    EXPECT_TRUE(s.messages.Warnings.IsGrey(1));
    // Greying replaces the bare number with markup, so code reading the line number of a row has
    // to cope with both forms.
    EXPECT_EQ(s.messages.Warnings.Row(1).Line,
              QStringLiteral("<P align=\"center\"><FONT color=\"#808080\">5</FONT></P>"));
    EXPECT_FALSE(s.messages.Errors.IsGrey(1));
}

TEST(CompilerMessages, GridShape) {
    TBuildGrid grid(bgWarning);
    // An empty grid still shows one row.
    EXPECT_EQ(grid.rowCount(), 1);
    // Rows are numbered from 1 here, and setting row 3 first makes the grid grow to three rows.
    grid.SetRow(3, TBuildRow{bpWarning, QStringLiteral("3"), QStringLiteral("I"), QStringLiteral("t"),
                             QString(), QString()});
    EXPECT_EQ(grid.rowCount(), 3);
    // Writing a lower row must not shorten the grid.
    grid.SetRow(1, TBuildRow{});
    EXPECT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(grid.columnCount(), 6);
    EXPECT_EQ(grid.ColumnHint(4), QStringLiteral("Line number with a warning"));
    // The model's own index counts from 0, so this is the first row's number column.
    EXPECT_EQ(grid.data(grid.index(0, 1), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    grid.Reset();
    EXPECT_EQ(grid.rowCount(), 1);
    TBuildGrid messages(bgMessage);
    // Message rows have no line and file columns, which leaves four of the six.
    EXPECT_EQ(messages.columnCount(), 4);
    EXPECT_EQ(messages.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Message"));
    EXPECT_EQ(messages.ColumnHint(2),
              QStringLiteral("<B>C</B> - Message from compiler\r<B>I</B> - Message from IDE"));
}

// Marks in the source editor: a warning whose text names a token marks the token, any other row
// its line from the first non-blank; rows beyond the text or without a number get none.
TEST(CompilerMessages, EditorMarksAndJumps) {
    Sorted s;
    s.messages.Warnings.SetRow(
        1, TBuildRow{bpWarning, QStringLiteral("1"), QStringLiteral("C"),
                     QStringLiteral("<FONT color=\"#000000\">Unused: <B>count</B></FONT>"),
                     QStringLiteral("2"), QStringLiteral("/p/a.c")});
    s.messages.Warnings.SetRow(2, TBuildRow{bpWarning, QStringLiteral("2"), QStringLiteral("C"),
                                            QStringLiteral("<FONT color=\"#000000\">Plain</FONT>"),
                                            QStringLiteral("1"), QStringLiteral("/p/a.c")});
    s.messages.Warnings.SetRow(3, TBuildRow{bpWarning, QString(), QStringLiteral("I"),
                                            QStringLiteral("second row"), QStringLiteral("1"), QString()});
    s.messages.Errors.SetRow(1,
                             TBuildRow{bpError, QStringLiteral("1"), QStringLiteral("C"), QStringLiteral("x"),
                                       QStringLiteral("9"), QStringLiteral("/p/a.c")});
    s.messages.Errors.SetRow(2,
                             TBuildRow{bpError, QStringLiteral("2"), QStringLiteral("C"), QStringLiteral("y"),
                                       QStringLiteral("1"), QStringLiteral("/p/a.c")});
    const QStringList text = {QStringLiteral("  int x;"), QStringLiteral("    int count = 0;")};
    // The callback takes line numbers from 1 and returns an empty string outside the text. Marks
    // of warnings come before those of errors.
    const QList<TEditorMark> marks = EditorMarks(
        s.messages, [&](int line) { return line >= 1 && line <= text.size() ? text[line - 1] : QString(); });
    ASSERT_EQ(marks.size(), 3);
    EXPECT_EQ((std::tuple(marks[0].Error, marks[0].Number, marks[0].Line, marks[0].Column, marks[0].Length)),
              std::tuple(false, 1, 2, 8, 5));
    EXPECT_EQ((std::tuple(marks[1].Error, marks[1].Line, marks[1].Column, marks[1].Length)),
              std::tuple(false, 1, 2, 6));
    EXPECT_EQ((std::tuple(marks[2].Error, marks[2].Number, marks[2].Column)), std::tuple(true, 2, 2));

    TBuildJump jump;
    ASSERT_TRUE(BuildRowJump(s.messages.Errors, 1, jump));
    EXPECT_EQ(jump.File, QStringLiteral("/p/a.c"));
    EXPECT_EQ(jump.Line, 9);
    EXPECT_EQ(jump.Mark, 1);
    s.messages.GreyBuildRowsOfLine(2);
    ASSERT_TRUE(BuildRowJump(s.messages.Warnings, 1, jump));
    EXPECT_EQ(jump.Line, 2);
    EXPECT_EQ(jump.Mark, 0);
    EXPECT_FALSE(BuildRowJump(s.messages.Messages, 1, jump));

    // 1000 less 510 and 16 is 474, and the result is 5 below that. The second case would come out
    // negative and gets the minimum of 300.
    EXPECT_EQ(BuildLastColumnWidth(1000, 510, 16), 469);
    EXPECT_EQ(BuildLastColumnWidth(500, 510, 0), 300);
    // The number in brackets is the warning count, not the number of rows: the rows above were set
    // directly, so nothing was counted.
    EXPECT_EQ(BuildHeaderText(2, s.messages), QStringLiteral("  Warnings [0]"));
}
