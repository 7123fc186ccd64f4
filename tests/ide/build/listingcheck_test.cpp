#include "buildfixture.h"
#include "fileevents.h"

#include "common/restrictreg.h"
#include "ide/build/compilermessages.h"
#include "ide/build/listingcheck.h"
#include "ide/build/processrunner.h"
#include "logs/outputlogs.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Compiles a source with the stand-in compiler and checks its listing.
struct Checked {
    TSourceFolder folder;
    TLineLog log{10001};
    // Must stay below log: members are built in the order of their declaration, and this one is
    // handed log.
    TBuildMessages messages{log};
    TListingResult result;
    QString source;
    QString listing;

    // All the work is done here, so a test only reads the members afterwards.
    Checked(const QStringList& lines, const TRestrictReg& rules = TRestrictReg()) {
        source = folder.WriteSource(lines);
        // Only the path is formed here. The file appears once the compiler has run, and not at all
        // when the source asks for no listing.
        listing = folder.File(QStringLiteral("main.lst"));
        const TRunResult run = RunProcess(
            FakeCompilerPath(), {source, QStringLiteral("-p16F1938"), QStringLiteral("-DRM41")}, 10000);
        // EXPECT and not ASSERT, since ASSERT returns from the function and cannot be used in a
        // constructor. After a timeout the failure is noted and the check still runs.
        EXPECT_TRUE(run.InTime);
        // 0x3A00 is the address APPLICATION() must have. CheckListing gets no listing path, it
        // finds main.lst from the source's.
        CheckListing(source, rules, 0x3A00, messages, result);
    }
};

// In Instruct, true marks a mnemonic that can read or write, so the instruction word decides, and
// false a bit instruction, judged without a word. The last flag of a register tells whether bit
// instructions on it are restricted, so BSF on STATUS is reported. InstructAll holds the
// instructions that are reported whatever register they use.
TRestrictReg IndfRules() {
    TRestrictReg r;
    r.Instruct = {
        {QStringLiteral("MOVWF"), true}, {QStringLiteral("MOVF"), true}, {QStringLiteral("BSF"), false}};
    r.Registers = {{QStringLiteral("INDF0"), 0x00, false}, {QStringLiteral("STATUS"), 0x03, true}};
    r.InstructAll = {{QStringLiteral("MOVWI"), true}};
    return r;
}

} // namespace

TEST(ListingCheck, WellPlacedEntryPointsGiveNoRows) {
    Checked c(AppSource({QStringLiteral("    x = 1;")}));
    EXPECT_TRUE(c.result.ListingFound);
    EXPECT_EQ(c.messages.ErrorCount, 0);
    EXPECT_EQ(c.messages.WarningCount, 0);
    // Errors and warnings also write to the log, so it has to be empty as well.
    EXPECT_TRUE(c.log.Lines().isEmpty());
}

// A handler away from its define gives the two rows; a first instruction other than clrwdt one more.
TEST(ListingCheck, MisplacedHandler) {
    // The handler body y = 2 has no clrwdt(), so the wrong address and the wrong first statement
    // are both found in one run.
    Checked c(AppSource({QStringLiteral("    x = 1;")}, QStringLiteral("badhandler"),
                        {QStringLiteral("    y = 2;")}));
    EXPECT_EQ(c.messages.ErrorCount, 2);
    // Errors and rows are counted apart: the wrong address counts once but fills rows 1 and 2, the
    // missing clrwdt() fills row 3, which makes 2 errors in 3 rows.
    ASSERT_EQ(c.messages.Errors.DataRows(), 3);
    const TBuildRow& first = c.messages.Errors.Row(1);
    EXPECT_EQ(first.Number, QStringLiteral("1"));
    EXPECT_EQ(first.Description,
              QStringLiteral("<FONT color=\"#000000\">Entry point <B>CustomKroHandler()</B> not "
                             "located at (fixed) address <B>0x3A20</B></FONT>"));
    EXPECT_EQ(first.Line, QStringLiteral("7")); // the line declaring the handler
    EXPECT_EQ(first.File, c.source);
    const TBuildRow& second = c.messages.Errors.Row(2);
    // An empty number marks the second half of error 1. Row 1 gives the address demanded, 0x3A20,
    // and points into the source; this row gives the address found, 0x3A30, and points into the
    // listing.
    EXPECT_TRUE(second.Number.isEmpty());
    EXPECT_TRUE(second.Description.endsWith(QStringLiteral("<B>0x3A30</FONT></B>")));
    EXPECT_EQ(second.File, c.listing);
    EXPECT_EQ(c.messages.Errors.Row(3).Number, QStringLiteral("2"));
    // The log gets one line per error and not per row, so the found address 0x3A30 stands only in
    // the table.
    EXPECT_EQ(c.log.Lines(),
              (QStringList{
                  QStringLiteral("<B><FONT color=\"#D20000\">Error[1] Entry point CustomKroHandler() not "
                                 "located at (fixed) address 0x3A20.</B></FONT>"),
                  QStringLiteral("<B><FONT color=\"#D20000\">Error[2] CustomKroHandler() code does not start "
                                 "with a mandatory clrwdt() statement.</B></FONT>")}));
}

// Without the define the handler is not checked at all.
TEST(ListingCheck, HandlerWithoutDefineIsNotChecked) {
    QStringList lines = AppSource({QStringLiteral("    x = 1;")}, QString(), {QStringLiteral("    y = 2;")});
    // The line is replaced, not removed, so the lines below keep their numbers. The body still
    // lacks clrwdt(), so the zero below shows that this check hangs on the define too.
    lines[1] = QStringLiteral("// no address define");
    Checked c(lines);
    EXPECT_EQ(c.messages.ErrorCount, 0);
}

TEST(ListingCheck, MisplacedApplication) {
    Checked c(AppSource({QStringLiteral("    x = 1;")}, QStringLiteral("badapp")));
    EXPECT_EQ(c.messages.ErrorCount, 1);
    ASSERT_EQ(c.messages.Errors.DataRows(), 2);
    EXPECT_EQ(c.messages.Errors.Row(1).Line, QStringLiteral("3"));
    EXPECT_EQ(c.messages.Errors.Row(1).File, c.source);
    EXPECT_EQ(c.messages.Errors.Row(1).Description,
              QStringLiteral(
                  "<FONT color=\"#000000\">Entry point <B>APPLICATION()</B> not located at (fixed) address "
                  "<B>0x3A00</B></FONT>"));
    EXPECT_EQ(c.messages.Errors.Row(2).File, c.listing);
    EXPECT_TRUE(c.messages.Errors.Row(2).Description.endsWith(QStringLiteral("<B>0x3A02</FONT></B>")));
}

// Writing W into INDF0 is reported, reading it is not; a bit instruction on a register whose bit
// instructions are restricted is; a prohibited instruction always is.
TEST(ListingCheck, RestrictedRegistersAndProhibitedInstructions) {
    Checked c(AppSource({QStringLiteral("    INDF0 = W; // ASM: MOVWF INDF0 0080"),
                         QStringLiteral("    W = INDF0; // ASM: MOVF INDF0 0800"),
                         QStringLiteral("    Carry = 1; // ASM: BSF STATUS,0 1403"),
                         QStringLiteral("    *FSR0++ = W; // ASM: MOVWI FSR0++ 0018"),
                         QStringLiteral("    W = x; // ASM: MOVF 0x20,W 0820")},
                        QString()),
              IndfRules());
    EXPECT_EQ(c.messages.WarningCount, 3);
    // Each warning takes two rows, the C file first and the listing second, so three warnings give
    // six: rows 1 and 2 for INDF0, 3 and 4 for STATUS, 5 and 6 for MOVWI.
    ASSERT_EQ(c.messages.Warnings.DataRows(), 6);
    EXPECT_EQ(c.messages.Warnings.Row(1).Description,
              QStringLiteral("Using of <B><FONT color=\"#D20000\">INDF0</FONT></B> register found in C file: "
                             "<B>INDF0 = W;</B>"));
    EXPECT_EQ(c.messages.Warnings.Row(1).Line, QStringLiteral("5"));
    EXPECT_EQ(c.messages.Warnings.Row(2).Description,
              QStringLiteral(
                  "Using of <B>MOVWF <FONT color=\"#D20000\">INDF0</FONT></B> register found in LST file"));
    EXPECT_EQ(c.messages.Warnings.Row(2).File, c.listing);
    EXPECT_EQ(
        c.messages.Warnings.Row(3).Description,
        QStringLiteral("Using of <B><FONT color=\"#D20000\">STATUS</FONT></B> register found in C file: "
                       "<B>Carry = 1;</B>"));
    EXPECT_EQ(
        c.messages.Warnings.Row(5).Description,
        QStringLiteral("Using of <B><FONT color=\"#D20000\">MOVWI</FONT></B> instruction found in C file: "
                       "<B>*FSR0++ = W;</B>"));
    // The fourth statement, 5 + 3.
    EXPECT_EQ(c.messages.Warnings.Row(5).Line, QStringLiteral("8"));
    EXPECT_TRUE(
        c.log.Lines().contains(QStringLiteral("Using prohibited instruction MOVWI in: *FSR0++ = W;")));
    EXPECT_TRUE(c.log.Lines().contains(QStringLiteral("Using prohibited register INDF0 in: INDF0 = W;")));
}

// An INDF0 reached through one of its bank addresses is judged by the instruction that uses it.
TEST(ListingCheck, IndirectRegisterBankAddresses) {
    Checked c(AppSource({QStringLiteral("    INDF0 = W; // ASM: MOVWF INDF0 0x080 0080"),
                         QStringLiteral("    W = INDF0; // ASM: MOVF INDF0 0x100 0800")}),
              IndfRules());
    // IndfRules lists INDF0 at 0x00, while 0x080 and 0x100 are the same offset in other banks. The
    // write through 0x080 counts, the read through 0x100 does not.
    EXPECT_EQ(c.messages.WarningCount, 1);
}

TEST(ListingCheck, BreakpointsAndTheirTags) {
    // Seven statements give five breakpoints. The two assignments are none themselves, but W = 5
    // supplies the number for the debug() after it. The last debug() has no assignment to W on the
    // line before and stays undefined. Both CALL debug and GOTO _debug count as a breakpoint.
    Checked c(
        AppSource({QStringLiteral("    breakpoint(7);"), QStringLiteral("    x = 1;"),
                   QStringLiteral("    breakpoint(start);"), QStringLiteral("    debugW($1F);"),
                   QStringLiteral("    W = 5;"), QStringLiteral("    debug(); // ASM: CALL  debug 2100"),
                   QStringLiteral("    debug(); // ASM: GOTO  _debug 2800")}));
    // ASSERT, because the lines below index up to 4 and would run past the end of a shorter list.
    ASSERT_EQ(c.result.Breakpoints.size(), 5);
    const TBreakpoint& b0 = c.result.Breakpoints[0];
    EXPECT_EQ(b0.ID, 0);
    EXPECT_EQ(b0.TypeBreakIndex, defined);
    EXPECT_EQ(b0.Number, 7);
    EXPECT_EQ(b0.CLineNum, 5);
    // One word past the start of the application at 0x3A00.
    EXPECT_EQ(b0.Address, 0x3A01);
    EXPECT_TRUE(b0.ReadData);
    EXPECT_TRUE(b0.Enable);
    EXPECT_EQ(b0.Source, c.source);
    // A name in place of a number makes the kind variable, and the name is kept as text in
    // NumberS.
    EXPECT_EQ(c.result.Breakpoints[1].TypeBreakIndex, variable);
    EXPECT_EQ(c.result.Breakpoints[1].NumberS, QStringLiteral("start"));
    EXPECT_EQ(c.result.Breakpoints[1].CLineNum, 7);
    // The $ prefix marks a hexadecimal number, so $1F is 31.
    EXPECT_EQ(c.result.Breakpoints[2].Number, 0x1F);
    EXPECT_EQ(c.result.Breakpoints[3].TypeBreakIndex, defined); // W = 5 on the line before
    EXPECT_EQ(c.result.Breakpoints[3].Number, 5);
    EXPECT_EQ(c.result.Breakpoints[4].TypeBreakIndex, undefined);
    // The listing line of the call.
    const QStringList listing = ReadListingLines(c.listing);
    // LLineNum counts from 1 and the list from 0, hence the - 1.
    EXPECT_TRUE(listing[b0.LLineNum - 1].contains(QLatin1String("CALL  debug")));
}

TEST(ListingCheck, InterruptAreaAndMissingListing) {
    // A single ORG to 0x3F00 in the listing is enough to set the flag.
    Checked used(AppSource({QStringLiteral("    // ASM: ORG 0x3F00 0000")}));
    EXPECT_TRUE(used.result.InterruptFlashUsed);
    // The source holds a breakpoint, yet none is returned, because breakpoints are taken from the
    // listing. A missing listing is told by ListingFound and not by an exception, which would
    // leave the constructor of Checked.
    Checked none(AppSource({QStringLiteral("    breakpoint(1);")}, QStringLiteral("nolisting")));
    EXPECT_FALSE(none.result.ListingFound);
    EXPECT_TRUE(none.result.Breakpoints.isEmpty());
    EXPECT_FALSE(none.result.InterruptFlashUsed);
}

// A listing whose fields do not read as numbers ends the check with the report; what was found
// until then stays.
TEST(ListingCheck, UnreadableListingIsReported) {
    TSourceFolder folder;
    const QString source = folder.WriteSource(AppSource({QStringLiteral("    breakpoint(1);")}));
    QFile lst(folder.File(QStringLiteral("main.lst")));
    ASSERT_TRUE(lst.open(QIODevice::WriteOnly));
    // The first four lines bring the check into APPLICATION at its proper address, the fifth gives
    // the one breakpoint expected below, and ZZZZ in the sixth cannot be read as a hexadecimal
    // address.
    lst.write("header\r\n"
              "                 ; void APPLICATION(void)\r\n"
              "                APPLICATION\r\n"
              "3A00 3001       MOVLW 1\r\n"
              "3A01 2100       CALL  debug\r\n"
              "ZZZZ 2100       CALL  debug\r\n");
    // Closing writes out what QFile still buffers. The check opens the file by its path and could
    // otherwise see only part of it.
    lst.close();
    TLineLog log(100);
    TBuildMessages messages(log);
    TMessageRecorder recorder;
    // LogOut outlives a single test, unlike the local log, so older lines are dropped and the last
    // line read below must come from this check.
    OutputLogs().LogOut.Clear();
    const TListingResult r = CheckListingFile(source, IndfRules(), 0x3A00, messages);
    EXPECT_EQ(r.Breakpoints.size(), 1);
    ASSERT_EQ(recorder.Messages.size(), 1u);
    EXPECT_EQ(recorder.Messages[0].Text, QStringLiteral("Unexpected CC5X.lst output format."));
    EXPECT_TRUE(OutputLogs().LogOut.Lines().last().endsWith(
        QStringLiteral("<FONT color=\"#D20000\">Unexpected CC5X.lst output format</FONT>")));
}

// A listing line that names a listed register with a read-write mnemonic but carries no instruction
// word leaves the mnemonic undecided: the line is passed over, not taken for a broken listing. A bit
// instruction needs no word to be judged.
TEST(ListingCheck, AReadWriteMnemonicWithoutInstructionWordIsPassedOver) {
    const struct {
        const char* Line;
        int Warnings;
    } cases[] = {
        {"                MOVWF INDF0", 0},  // passed over
        {"                MOVF INDF0,W", 0}, // passed over
        {"3A01 0080       MOVWF INDF0", 1},  // writes the register
        {"3A01 0800       MOVF INDF0,W", 0}, // only reads it
        {"                BSF STATUS,0", 1}, // a bit instruction on a register whose bits are kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        TSourceFolder folder;
        const QString source = folder.WriteSource(AppSource({QStringLiteral("    INDF0 = W;")}));
        QFile lst(folder.File(QStringLiteral("main.lst")));
        ASSERT_TRUE(lst.open(QIODevice::WriteOnly));
        lst.write(QByteArray("header\r\n"
                             "                 ; void APPLICATION(void)\r\n"
                             "                APPLICATION\r\n"
                             "3A00 3001       MOVLW 1\r\n") +
                  c.Line + "\r\n");
        lst.close();
        TLineLog log(100);
        // Fresh messages for each case, so WarningCount starts at zero and speaks for one listing
        // line alone.
        TBuildMessages messages(log);
        TMessageRecorder recorder;
        CheckListingFile(source, IndfRules(), 0x3A00, messages);
        // CheckListingFile turns a broken listing into a message, so an empty recorder shows that
        // the line was accepted. The warning count alone could not tell a skipped line from an
        // ended check.
        EXPECT_TRUE(recorder.Messages.empty());
        EXPECT_EQ(messages.WarningCount, c.Warnings);
    }
}

// A listing names the sources it switches to; only regular files of a source's size are read, so a
// device, a pipe or a huge file ends the check as an unreadable listing instead of never ending.
TEST(ListingCheck, SourcesNamedByTheListingAreReadOnlyWhenTheyAreRegularFiles) {
    TSourceFolder folder;
    const QString source = folder.WriteSource(AppSource({QStringLiteral("    x = 1;")}));
    const QString other = folder.WriteSource({QStringLiteral("int y;")}, QStringLiteral("other.c"));
    const QString fifo = folder.File(QStringLiteral("pipe.c"));
    // Opening a pipe for reading normally waits for a writer, and none comes here, so a check that
    // simply opened it would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = folder.File(QStringLiteral("huge.c"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte past 16 MiB: 16 << 20 is 16777216.
        ASSERT_TRUE(f.resize((16 << 20) + 1));
    }
    struct TCase {
        QString Path;
        bool Read;
    };
    for (const TCase& c : {TCase{other, true}, TCase{QStringLiteral("/dev/zero"), false}, TCase{fifo, false},
                           TCase{folder.Dir(), false}, TCase{huge, false}}) {
        // WriteOnly empties an existing file, so main.lst is written anew for each path.
        QFile lst(folder.File(QStringLiteral("main.lst")));
        ASSERT_TRUE(lst.open(QIODevice::WriteOnly));
        const QByteArray file = "                  ; FILE " + QFile::encodeName(c.Path) + "\r\n";
        // The listing switches to the file and back again, as listings of several sources do.
        lst.write("header\r\n"
                  "                 ; void APPLICATION(void)\r\n"
                  "                APPLICATION\r\n"
                  "3A00 3001       MOVLW 1\r\n" +
                  file + file + file + "3A01 3001       MOVLW 1\r\n");
        lst.close();
        TLineLog log(100);
        TBuildMessages messages(log);
        TListingResult result;
        // CheckListing is called directly because its exception is the result looked for;
        // CheckListingFile would turn it into a message.
        if (c.Read)
            EXPECT_NO_THROW(CheckListing(source, TRestrictReg(), 0x3A00, messages, result));
        else
            EXPECT_THROW(CheckListing(source, TRestrictReg(), 0x3A00, messages, result), EListingFormat)
                << c.Path.toStdString();
    }
}


// A listing of several sources names each again at every switch to it; each is still read once.
TEST(ListingCheck, ASourceNamedSeveralTimesIsReadOnce) {
    TSourceFolder folder;
    const QString source = folder.WriteSource(AppSource({QStringLiteral("    x = 1;")}));
    const QString other = folder.WriteSource({QStringLiteral("int y;")}, QStringLiteral("other.c"));
    const QByteArray file = "                  ; FILE " + QFile::encodeName(other) + "\r\n";
    QFile lst(folder.File(QStringLiteral("main.lst")));
    ASSERT_TRUE(lst.open(QIODevice::WriteOnly));
    lst.write("header\r\n"
              "                 ; void APPLICATION(void)\r\n"
              "                APPLICATION\r\n"
              "3A00 3001       MOVLW 1\r\n" +
              file + "3A01 3001       MOVLW 1\r\n" + file + "3A02 3001       MOVLW 1\r\n" + file +
              "3A03 3001       MOVLW 1\r\n");
    lst.close();
    TFileEvents events;
    // The watch starts after other.c has been written, so only what the check itself does to the
    // file is recorded.
    ASSERT_TRUE(events.Watch(other, IN_OPEN | IN_CLOSE_NOWRITE));
    TLineLog log(100);
    TBuildMessages messages(log);
    TListingResult result;
    EXPECT_NO_THROW(CheckListing(source, TRestrictReg(), 0x3A00, messages, result));
    // Three FILE lines lead to one open and one close; a second reading would add another pair.
    // CLOSE_NOWRITE tells that the file was not opened for writing.
    EXPECT_EQ(events.Take(), (QStringList{"other.c OPEN", "other.c CLOSE_NOWRITE"}));
}
