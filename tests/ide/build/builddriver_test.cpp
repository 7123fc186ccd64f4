/*
 * Tests a build from the composed compiler command to the log lines, the message grids, the
 * project's HEX entry and the upload. The first tests call the free functions that compose the
 * command, the memory report and the decisions with fixed inputs. The others run TBuildDriver on a
 * source in a scratch folder with a fake compiler, whose behaviour is chosen by a word passed to
 * AppSource. A recording user interface notes the driver's calls, and a message recorder the
 * messages it shows. The project, SetupIDE and the output logs are shared program state, so each
 * fixture test begins with a new project and empty logs.
 */
#include "buildfixture.h"
#include "recordingbuildui.h"

#include "ide/build/builddriver.h"
#include "logs/outputlogs.h"
#include "platform/clock.h"
#include "project/dirwatch.h"
#include "state/project.h"
#include "state/setupide.h"
#include "testsupport.h"

#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Cuts the prefix that ends at the first "</FONT>  ", nine characters with its two blanks, so that
// lines can be compared without it. With the mark at index 20 the text starts at 29. FONT tags
// later in the line stay, and a line without the mark is returned whole.
QStringList Texts(const TLineLog& log) {
    QStringList texts;
    for (const QString& line : log.Lines()) {
        const qsizetype at = line.indexOf(QLatin1String("</FONT>  "));
        texts << (at < 0 ? line : line.mid(at + 9));
    }
    return texts;
}

// For lines whose end the test does not want to pin down, such as the figures after the used and
// free flash.
bool AnyStartsWith(const QStringList& lines, const QString& start) {
    return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(start); });
}

// Gives each test a fresh project and empty logs. The logs are global and would otherwise still
// hold the lines of the test before, which would upset checks by index such as OutputLog()[0].
class BuildDriverTest : public ::testing::Test {
protected:
    TSourceFolder folder;
    TRecordingBuildUi ui;
    // Collects the messages the driver shows, so a test can count them and compare their texts.
    TMessageRecorder recorder;
    // Made by NewBuildProject and released by FreeCurrentProject in TearDown; tests change its
    // fields but must not delete it.
    TProject* project = nullptr;
    QString source;

    void SetUp() override {
        project = NewBuildProject();
        OutputLogs().LogOut.Clear();
        OutputLogs().LogBuild.Clear();
    }
    void TearDown() override { FreeCurrentProject(); }

    // Writes the lines to disk and makes that file the project's source. A test may call it again,
    // either to bring back a deleted source or to play another program that changes the file.
    void UseSource(const QStringList& lines) {
        source = folder.WriteSource(lines);
        UseSourceFile(*project, source);
    }
    QStringList BuildLog() const { return Texts(OutputLogs().LogBuild); }
    QStringList OutputLog() const { return Texts(OutputLogs().LogOut); }
};

} // namespace

// The command exists in two forms. FixedOptions is text for the log, with quotes around the
// folders; Arguments is the list for the process, without quotes and already split, the source
// first, then the user's options, then the fixed ones. CompilePar "16F1938 -DRM21" therefore
// becomes the two arguments -p16F1938 and -DRM21.
TEST(BuildCommand, ComposedByteForByte) {
    TCompilerInputs in;
    in.Compiler = QStringLiteral(R"(C:\CC5X\CC5X.EXE)");
    in.Options = QStringLiteral("-a -bu -Q -Vn -cif -dc");
    in.SourcePath = QStringLiteral(R"(C:\p\main.c)");
    in.CompilePar = QStringLiteral("16F1938 -DRM21");
    in.OSValue = 402;
    in.KRO = true;
    // The define carries the hexadecimal digits: 0x301 gives -DKRO=301, not 769. OSValue above is
    // written in decimal.
    in.KROVersion = 0x301;
    const TCompilerCommand c = ComposeCompilerCommand(in);
    EXPECT_EQ(c.FixedOptions, QStringLiteral(R"(Fixed options: -F -eL -Ln -I"C:\CC5X" -p16F1938 -DRM21 )"
                                             R"(-DORVAOS=402 -DKRO=301 -O"C:\p")"));
    EXPECT_EQ(c.Program, in.Compiler);
    EXPECT_EQ(c.Arguments,
              (QStringList{in.SourcePath, "-a", "-bu", "-Q", "-Vn", "-cif", "-dc", "-F", "-eL", "-Ln",
                           R"(-IC:\CC5X)", "-p16F1938", "-DRM21", "-DORVAOS=402", "-DKRO=301", R"(-OC:\p)"}));

    // Without the protocol there is no KRO define; a folder with blanks stays one argument.
    in.KRO = false;
    in.SourcePath = QStringLiteral("/my project/main.c");
    const TCompilerCommand off = ComposeCompilerCommand(in);
    EXPECT_EQ(off.Arguments,
              (QStringList{in.SourcePath, "-a", "-bu", "-Q", "-Vn", "-cif", "-dc", "-F", "-eL", "-Ln",
                           R"(-IC:\CC5X)", "-p16F1938", "-DRM21", "-DORVAOS=402", "-O/my project"}));
    EXPECT_FALSE(off.FixedOptions.contains(QLatin1String("-DKRO")));
}

// Both arguments count. With 7 as the first, the extended flash limit is 3264 for 8 but 3008 for
// 7, and the custom handler loses 128 when the second goes from 9 to 10.
TEST(BuildReport, AreaLimits) {
    EXPECT_EQ(ExtendedFlashLimit(4, 8), 1984);
    EXPECT_EQ(ExtendedFlashLimit(1, 8), 992);
    EXPECT_EQ(ExtendedFlashLimit(3, 2), 2016);
    EXPECT_EQ(ExtendedFlashLimit(0, 9), 3008);
    EXPECT_EQ(ExtendedFlashLimit(7, 8), 3264);
    EXPECT_EQ(ExtendedFlashLimit(7, 7), 3008);
    EXPECT_EQ(CustomHandlerLimit(0, 9), 512);
    EXPECT_EQ(CustomHandlerLimit(2, 9), 864);
    EXPECT_EQ(CustomHandlerLimit(2, 10), 736);
}

// The counts of code are halved into instructions: 200 gives 100 used, and 1536 - 100 leaves 1436
// free. EEPROM counts stay bytes, so 5 of 192 leave 187.
TEST(BuildReport, MemoryReportForms) {
    const TMemoryCounts m{200, 20, 40, 100, 5, 7};
    const TMemoryLimits l{1536, 192, 2048, 3264, 736};
    EXPECT_EQ(
        MemoryReport(QStringLiteral("a.hex"), m, l, false, false, 8),
        QStringLiteral("<B><FONT color=\"#0000FF\">a.hex, [Used / Free] Flash: </B>100 / 1436 instr,  "
                       "</FONT><FONT color=\"#0000FF\"><B>Extended Flash: </B>50 / 3214 instr,  </FONT>"
                       "<FONT color=\"#0000FF\"><B>Internal EEPROM: </B>5 / 187 B, <B>External EEPROM: </B>"
                       "7 / 2041 B</FONT>"));
    // With both areas shown, their share is taken out of the main flash. Used: 100 - 10 interrupt
    // - 20 custom = 70. Limit: 1536 - 256 - 736 = 544, which leaves 474 free. The last argument 0
    // turns the extended flash part to the colour #293955.
    EXPECT_EQ(
        MemoryReport(QStringLiteral("a.hex"), m, l, true, true, 0),
        QStringLiteral("<B><FONT color=\"#0000FF\">a.hex, [Used / Free] Flash: </B>70 / 474 instr,  "
                       "<B>Interupt Flash: </B>10 / 246 instr,  </FONT><FONT color=\"#293955\"><B>Extended "
                       "Flash: </B>50 / 3214 instr,  </FONT><FONT color=\"#0000FF\"><B>Internal EEPROM: </B>"
                       "5 / 187 B, <B>External EEPROM: </B>7 / 2041 B, <B>Custom KRO Flash: </B>20 / 716 "
                       "instr</FONT>"));
}

// One call yields the line for each log and the sound. Counts of one take the singular, as in "1
// message" beside "0 warnings", and the error form leaves out the memory figures.
TEST(BuildReport, ResultLines) {
    const TMemoryCounts m{200, 0, 0, 100, 5, 7};
    const TBuildResultLines ok = BuildResultLines(true, 0, 0, 1, QStringLiteral("main.c"), m, 8, true, true);
    EXPECT_EQ(ok.BuildLog,
              QStringLiteral("<FONT color=\"#00AA00\"><B>Build completed: </FONT></B> ..... <B><FONT "
                             "color=\"#00AA00\">0 errors, 0 warnings, 1 message</FONT></B>"));
    EXPECT_EQ(ok.OutputLog,
              QStringLiteral("<B><FONT color=\"#00AA00\">Build completed: main.c [Flash: 100 instr,  "
                             "</FONT><FONT color=\"#00AA00\">Extended Flash: 50 instr,  </FONT><FONT "
                             "color=\"#00AA00\">Internal EEPROM: 5 B, External EEPROM: 7 B]</FONT></B>"));
    // No sound belongs to a build without warnings, even with both trailing flags set; -1 stands
    // for none.
    EXPECT_EQ(ok.Sound, -1);
    const TBuildResultLines warn =
        BuildResultLines(true, 0, 1, 0, QStringLiteral("main.c"), m, 0, true, true);
    EXPECT_EQ(warn.BuildLog,
              QStringLiteral(
                  "<B><FONT color=\"#CA6500\">Build completed: 0 errors, 1 warning, 0 messages</FONT></B>"));
    EXPECT_EQ(warn.OutputLog,
              QStringLiteral("<B><FONT color=\"#CA6500\">Build completed: main.c WARNING  [1 warning] "
                             "[Flash: 100 instr,  </FONT><FONT color=\"#293955\">Extended Flash: 50 "
                             "instr,  </FONT><FONT color=\"#CA6500\">Internal EEPROM: 5 B, External "
                             "EEPROM: 7 B]</FONT></B>"));
    EXPECT_EQ(warn.Sound, wBUILDWARNING);
    const TBuildResultLines err =
        BuildResultLines(false, 2, 3, 0, QStringLiteral("main.c"), m, 8, false, false);
    EXPECT_EQ(err.BuildLog,
              QStringLiteral(
                  "<B><FONT color=\"#D20000\">Build error: 2 errors, 3 warnings, 0 messages</B></FONT>"));
    EXPECT_EQ(
        err.OutputLog,
        QStringLiteral("<B><FONT color=\"#D20000\">Build error: main.c [2 errors, 3 warnings]</FONT></B>"));
    EXPECT_EQ(err.Sound, -1);
    // Only the last flag is needed for the error sound: it plays although the flag before it is
    // off, while the call above with both off stays silent.
    EXPECT_EQ(BuildResultLines(false, 1, 0, 0, QString(), m, 8, false, true).Sound, wBUILDERR);
}

// An upload needs the wish, a HEX file, no failed step and no errors. The permission excuses
// warnings only: the fourth row has it set and is still refused for its one error.
TEST(BuildReport, UploadAndWindowDecisions) {
    // upload wanted, HEX, step failed, errors, warnings, allow warnings -> upload
    const struct {
        bool want, hex, stepFailed;
        int errors, warnings;
        bool allow, upload;
    } uploads[] = {
        {true, true, false, 0, 0, false, true},  {true, true, false, 0, 2, false, false},
        {true, true, false, 0, 2, true, true},   {true, true, false, 1, 0, true, false},
        {true, false, false, 0, 0, true, false}, {true, true, true, 0, 0, true, false},
        {false, true, false, 0, 0, true, false},
    };
    for (const auto& u : uploads)
        EXPECT_EQ(UploadAfterBuildAllowed(u.want, u.hex, u.stepFailed, u.errors, u.warnings, u.allow),
                  u.upload);
    // The first argument is the project's setting for the window: 1 keeps it closed whatever the
    // counts, 2 opens it even without findings, 3 wants errors, and 4 is already satisfied by a
    // warning.
    EXPECT_FALSE(BuildWindowShown(1, 5, 5));
    EXPECT_TRUE(BuildWindowShown(2, 0, 0));
    EXPECT_FALSE(BuildWindowShown(3, 0, 4));
    EXPECT_TRUE(BuildWindowShown(3, 1, 0));
    EXPECT_TRUE(BuildWindowShown(4, 0, 1));
    EXPECT_FALSE(BuildWindowShown(4, 0, 0));
    // Page 1 shows errors and page 2 warnings, with errors going first. Setting 3 ignores
    // warnings, so 0 errors and 3 warnings stay on page 0, and -1 means that no page is chosen
    // because the window stays closed.
    EXPECT_EQ(BuildWindowPage(2, 0, 0), 0);
    EXPECT_EQ(BuildWindowPage(4, 0, 3), 2);
    EXPECT_EQ(BuildWindowPage(3, 0, 3), 0);
    EXPECT_EQ(BuildWindowPage(3, 2, 3), 1);
    EXPECT_EQ(BuildWindowPage(1, 2, 3), -1);
}

// A clean build: the logs, the new HEX image in the project and the hand-over to the upload.
TEST_F(BuildDriverTest, CleanBuildAddsTheImageAndUploads) {
    UseSource(AppSource({QStringLiteral("    x = 1; // MESSAGE: bank switching optimised")}));
    TBuildDriver driver(*project, SetupIDE, OutputLogs(), &ui);
    driver.ActionBuildUploadExecute();

    EXPECT_EQ(ui.Uploads, 1) << ::testing::PrintToString(BuildLog()) << ::testing::PrintToString(OutputLog());
    EXPECT_FALSE(driver.FUploadAfterBuild);
    // The image takes the base name of the source and lies in the same folder: main.c gives
    // main.hex.
    const QString hex = folder.File(QStringLiteral("main.hex"));
    ASSERT_EQ(project->HexaFile.size(), 1u);
    EXPECT_EQ(project->HexaFile[0].AbsPath, hex);
    EXPECT_TRUE(project->HexaFile[0].Using);
    EXPECT_EQ(project->HexaFile[0].ProcType, PIC16LF1938);
    EXPECT_EQ(project->FSelectHexaFileIndex, 0);
    EXPECT_FALSE(QFileInfo::exists(folder.File(QStringLiteral("main.err")))); // empty, removed

    // The compiler got exactly the composed arguments; with the protocol off, no KRO define.
    ASSERT_FALSE(project->FKRO);
    // Rebuilds the command from the project's own fields, so the check follows the composing
    // function instead of a second copy of the options. KRO is left at its default, which is why
    // the protocol has to be off.
    TCompilerInputs in;
    in.Compiler = project->FCompiler;
    in.Options = project->FCompilerOptions;
    in.SourcePath = source;
    in.CompilePar = SetupIDE.TypeModule[8].CompilePar;
    in.OSValue = SetupIDE.OS[12].Value;
    const TCompilerCommand command = ComposeCompilerCommand(in);
    // The arguments file holds one argument per line with a line end after the last one, so a
    // wrongly split or joined argument shows up here.
    EXPECT_EQ(folder.ReadText(QStringLiteral("main.args")), command.Arguments.join(QLatin1Char('\n')) + "\n");
    EXPECT_FALSE(folder.ReadText(QStringLiteral("main.args")).contains(QLatin1String("-DKRO")));

    const QStringList build = BuildLog();
    // The first six lines are compared as a block because their order matters: cleaning comes
    // before the command, and the command before the start. The fixed options are HTML-escaped,
    // since the log is HTML and they contain quotes.
    EXPECT_EQ(
        build.mid(0, 6),
        (QStringList{
            QStringLiteral("Cleaning output files."), QStringLiteral("Executing: ") + project->FCompiler,
            QStringLiteral("Build file: ") + source,
            command.FixedOptions.toHtmlEscaped().replace(QLatin1String("&quot;"), QLatin1String("&quot;")),
            QStringLiteral("User options: -a -bu -Q -Vn -cif -dc"), QStringLiteral("Build started")}));
    EXPECT_TRUE(build.contains(
        QStringLiteral("<FONT color=\"#0000FF\"><B>Fake CC5X compiler for tests, version 1.0</B></FONT>")));
    // The rest of the line is left open. Two instructions are used, and 1536 - 2 leaves 1534.
    EXPECT_TRUE(AnyStartsWith(
        build,
        QStringLiteral("<B><FONT color=\"#0000FF\">main.hex, [Used / Free] Flash: </B>2 / 1534 instr")));
    EXPECT_EQ(build.last(),
              QStringLiteral("<FONT color=\"#00AA00\"><B>Build completed: </FONT></B> ..... <B><FONT "
                             "color=\"#00AA00\">0 errors, 0 warnings, 1 message</FONT></B>"));
    // The grid's entries are read from row 1 on, and the text before the colon is not part of the
    // description.
    EXPECT_EQ(driver.Messages.Messages.Row(1).Description, QStringLiteral("bank switching optimised"));

    const QStringList out = OutputLog();
    EXPECT_EQ(out[0], QStringLiteral("Target cleaned: <B>main.*</B>"));
    // Only the start is compared, because the time of the last change follows it.
    EXPECT_TRUE(out[1].startsWith(QStringLiteral("Build started: <B>main.c</B> ..... Last modified:  ")));
    EXPECT_EQ(out[2], QStringLiteral("File created: <B>") + hex + QStringLiteral("</B>"));
    EXPECT_TRUE(out[3].startsWith(
        QStringLiteral("<B><FONT color=\"#00AA00\">Build completed: main.c [Flash: 2 instr")));
    // The driver remembers where the result line stands; here it is the last line of the output
    // log.
    EXPECT_EQ(driver.FBuildResultRow, OutputLogs().LogOut.Lines().size() - 1);
    EXPECT_TRUE(ui.Calls.contains(QStringLiteral("load symbols")));
    EXPECT_TRUE(recorder.Messages.empty());

    // A second build selects the same entry again instead of adding it twice.
    driver.ActionBuildExecute();
    EXPECT_EQ(project->HexaFile.size(), 1u);
    EXPECT_EQ(ui.Uploads, 1);
}

// Build Target + Upload uploads by the project's whole selection; the project tree's Build + Upload
// hands over the built image alone. The flags serve that one upload.
TEST_F(BuildDriverTest, BuildAndUploadHandsOverWhatToUpload) {
    UseSource(AppSource({QStringLiteral("    x = 1; // MESSAGE: bank switching optimised")}));
    TBuildDriver driver(*project, SetupIDE, OutputLogs(), &ui);
    driver.ActionProjectPopupBuildUploadExecute();
    ASSERT_EQ(ui.Uploads, 1) << ::testing::PrintToString(BuildLog());
    // The user interface keeps what it was handed at the upload, while the driver's own flags
    // below are already cleared when the action returns.
    EXPECT_TRUE(ui.UploadHexOnly);
    EXPECT_FALSE(ui.UploadAllAreas);
    EXPECT_FALSE(driver.FUploadHexOnly);
    EXPECT_FALSE(driver.FUploadAfterBuild);

    driver.ActionBuildUploadExecute();
    ASSERT_EQ(ui.Uploads, 2);
    EXPECT_FALSE(ui.UploadHexOnly);

    // A build that starts no upload drops the flags as well.
    QFile::remove(source);
    driver.ActionProjectPopupBuildUploadExecute();
    EXPECT_EQ(ui.Uploads, 2);
    EXPECT_FALSE(driver.FUploadHexOnly);
    EXPECT_FALSE(driver.FUploadAfterBuild);
}

// Warnings: the upload follows the project's permission; the message file fills the grid.
TEST_F(BuildDriverTest, WarningsAndTheUploadPermission) {
    UseSource(AppSource({QStringLiteral("    x = 1; // WARNING: unused variable y")}));
    // Setting 4 opens the build window for warnings too, which the last two checks of the loop
    // rely on.
    project->FShowBuildWindow = 4;
    for (bool allow : {false, true}) {
        SCOPED_TRACE(allow);
        ui.Uploads = 0;
        ui.Calls.clear();
        project->FBuildAllowUpload = allow;
        // A new driver for each pass, so the message counts of the first build cannot reach the
        // second.
        TBuildDriver driver(*project, SetupIDE, OutputLogs(), &ui);
        driver.ActionBuildUploadExecute();
        EXPECT_EQ(ui.Uploads, allow ? 1 : 0);
        EXPECT_EQ(driver.Messages.WarningCount, 1);
        const TBuildRow& row = driver.Messages.Warnings.Row(1);
        EXPECT_EQ(row.Origin, QStringLiteral("C"));
        // The line number is that of the written file, where AppSource puts the given line behind
        // its own opening lines.
        EXPECT_EQ(row.Line, QStringLiteral("5"));
        EXPECT_EQ(row.File, source);
        EXPECT_EQ(row.Description, QStringLiteral("<FONT color=\"#000000\">unused variable y</FONT>"));
        EXPECT_TRUE(ui.Calls.contains(QStringLiteral("page 2")));
        // The window is shown last, once its grid and page are set.
        EXPECT_EQ(ui.Calls.last(), QStringLiteral("build window"));
    }
}

TEST_F(BuildDriverTest, ErrorsBlockTheImageAndTheUpload) {
    UseSource(AppSource({QStringLiteral("    x = q; // ERROR: Undefined symbol 'q'")}));
    // Stands for the image of an earlier build. After the failed build the entry stays in the
    // project but is marked as not existing, so the old image does not pass for the new one.
    TFileInPrj old;
    old.Name = QStringLiteral("main.hex");
    old.AbsPath = folder.File(QStringLiteral("main.hex"));
    old.FileType = ihexFile;
    old.Exists = true;
    project->HexaFile = {old};
    project->FShowBuildWindow = 3;
    TBuildDriver driver(*project, SetupIDE, OutputLogs(), &ui);
    // Set directly instead of through the action, to show that BuildTarget itself holds the upload
    // back.
    driver.FUploadAfterBuild = true;
    EXPECT_FALSE(driver.BuildTarget());
    EXPECT_EQ(ui.Uploads, 0);
    EXPECT_FALSE(project->HexaFile[0].Exists);
    EXPECT_EQ(driver.Messages.ErrorCount, 1);
    EXPECT_EQ(driver.Messages.Errors.DataRows(), 1);
    EXPECT_EQ(driver.Messages.Errors.Row(1).Origin, QStringLiteral("C"));
    EXPECT_EQ(
        OutputLog().last(),
        QStringLiteral("<B><FONT color=\"#D20000\">Build error: main.c [1 error, 0 warnings]</FONT></B>"));
    EXPECT_TRUE(BuildLog().contains(QStringLiteral("fake cc5x: 1 errors"))); // standard error, as it came
    EXPECT_TRUE(ui.Calls.contains(QStringLiteral("clear symbols")));
    EXPECT_TRUE(ui.Calls.contains(QStringLiteral("page 1")));
    EXPECT_TRUE(ui.Calls.contains(QStringLiteral("tree")));
}

// A compiler past the 15 s limit is killed; what it wrote is still sorted and the build fails.
TEST_F(BuildDriverTest, CompilerTimeOut) {
    // The time-out is measured on this clock, so the test passes the limit by advancing it and
    // need not wait 15 seconds.
    TVirtualClock clock;
    TScopedClock scoped(clock);
    UseSource(AppSource({QStringLiteral("    x = 1;")}, QStringLiteral("sleep")));
    TBuildDriver driver(*project, SetupIDE, OutputLogs(), &ui);
    // The compiler has written its banner and hangs; only then does the clock pass the time-out.
    const QFileInfo info(source);
    const QString sleeping =
        info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".sleeping");
    // The timer can only fire if BuildTarget handles events while it waits for the compiler. If it
    // blocked the event loop, the clock would stand still and the time-out would never come.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QFileInfo::exists(sleeping)) {
            watch.stop();
            // One millisecond past the limit, so the check does not hang on whether the limit
            // itself still counts.
            clock.AdvanceMs(kCompilerTimeoutMs + 1);
        }
    });
    watch.start(5);
    driver.BuildTarget();
    ASSERT_FALSE(recorder.Messages.empty());
    EXPECT_EQ(recorder.Messages[0].Text, QStringLiteral("Build error, compiler does not respond."));
    EXPECT_TRUE(OutputLog().contains(
        QStringLiteral("<FONT color=\"#D20000\">Build error, compiler does not respond.</FONT>")));
    EXPECT_TRUE(BuildLog().contains(
        QStringLiteral("<FONT color=\"#0000FF\"><B>Fake CC5X compiler for tests, version 1.0</B></FONT>")));
    // The killed compiler left no HEX file, and it is this missing output that fills the error
    // grid; the time-out is told by the message and the log line.
    EXPECT_EQ(driver.Messages.ErrorCount, 1);
    EXPECT_EQ(driver.Messages.Errors.Row(1).Description,
              QStringLiteral(
                  "<FONT color=\"#000000\">Output .hex file cannot be created. Check source .c file name "
                  "and extension.</FONT>"));
}

// A compiler path that names no file (empty or wrong) is reported once: the run that cannot start
// is no compiler that does not respond.
TEST_F(BuildDriverTest, AMissingCompilerIsReportedOnce) {
    for (const QString& compiler : {QString(), QStringLiteral("/nonexistent/cc5x")}) {
        SCOPED_TRACE(compiler.toStdString());
        UseSource(AppSource({QStringLiteral("    x = 1;")}));
        project->FCompiler = compiler;
        // The recorder lives for the whole test, so without this the second pass would also see
        // the message of the first.
        recorder.Messages.clear();
        TBuildDriver driver(*project, SetupIDE, OutputLogs(), &ui);
        driver.BuildTarget();
        QStringList texts;
        for (const TMessageRequest& m : recorder.Messages)
            texts << m.Text;
        // Comparing the whole list, and not just its first entry, is what catches a second message
        // for the same cause.
        EXPECT_EQ(texts, QStringList{QStringLiteral("Incorrect path to compiler.")});
        EXPECT_FALSE(OutputLog().join(QLatin1Char('\n')).contains(QStringLiteral("compiler does not respond")));
    }
}

// A process that writes to a full pipe stops until somebody reads it. Standard output and standard
// error must therefore both be emptied while the compiler runs; reading one to its end first would
// leave both sides waiting. The late lines checked here show that nothing was cut off.
TEST_F(BuildDriverTest, BothStreamsBeyondAPipeReachTheLog) {
    UseSource(AppSource({QStringLiteral("    x = 1;")}, QStringLiteral("flood")));
    TBuildDriver driver(*project, SetupIDE, OutputLogs(), &ui);
    EXPECT_TRUE(driver.BuildTarget());
    const QStringList build = BuildLog();
    EXPECT_TRUE(build.contains(QStringLiteral("Optimizing done")));
    EXPECT_TRUE(build.contains(QStringLiteral("trace done")));
    EXPECT_TRUE(build.contains(QStringLiteral("trace 3999 of the code generator")));
}

// The driver adds its own findings from the memory figures. Extended flash beyond its range is an
// error and blocks the upload, while too much internal EEPROM data is only a warning.
TEST_F(BuildDriverTest, MemoryRangeFindings) {
    UseSource(AppSource({QStringLiteral("    x = 1;")}, QStringLiteral("overflow")));
    TBuildDriver driver(*project, SetupIDE, OutputLogs(), &ui);
    driver.FUploadAfterBuild = true;
    driver.BuildTarget();
    EXPECT_EQ(driver.Messages.ErrorCount, 1);
    EXPECT_EQ(
        driver.Messages.Errors.Row(1).Description,
        QStringLiteral("<FONT color=\"#000000\">Code memory (Extended Flash) out of valid range.</FONT>"));
    EXPECT_EQ(ui.Uploads, 0);

    // The same source file is written anew for the second case, and a second driver starts with
    // empty counts.
    UseSource(AppSource({QStringLiteral("    x = 1;")}, QStringLiteral("eepromwarn")));
    TBuildDriver again(*project, SetupIDE, OutputLogs(), &ui);
    again.BuildTarget();
    EXPECT_EQ(again.Messages.ErrorCount, 0);
    EXPECT_EQ(again.Messages.WarningCount, 1);
    EXPECT_EQ(again.Messages.Warnings.Row(1).Description,
              QStringLiteral("<FONT color=\"#000000\">Internal EEPROM data space exceeded.</FONT>"));
    // Findings of the driver also go to the build log, numbered within their kind, here as the
    // first warning.
    EXPECT_TRUE(BuildLog().contains(QStringLiteral(
        "<B><FONT color=\"#CA6500\">Warning[1] Internal EEPROM data space exceeded.</B></FONT>")));
}

// The compiler's option error alone does not read the message file.
TEST_F(BuildDriverTest, OptionErrorAlone) {
    UseSource(AppSource({QStringLiteral("    x = 1;")}, QStringLiteral("optionerror")));
    TBuildDriver driver(*project, SetupIDE, OutputLogs(), &ui);
    driver.BuildTarget();
    EXPECT_TRUE(driver.Messages.OptionError);
    // The option error is the only row: the missing image does not add a second one for the same
    // cause.
    EXPECT_EQ(driver.Messages.ErrorCount, 1);
    EXPECT_EQ(driver.Messages.Errors.Row(1).Description,
              QStringLiteral("<FONT color=\"#000000\">Compiler option error. See Info tab.</FONT>"));
    // The row sends the user to the Info tab, so the driver does not switch to the error page.
    EXPECT_FALSE(ui.Calls.contains(QStringLiteral("page 1")));
}

// Three reasons why a build does not start, tried in turn on one driver. In each case the compiler
// must not run.
TEST_F(BuildDriverTest, MissingSourceManualModeAndUnsavedEdits) {
    UseSource(AppSource({}));
    QFile::remove(source);
    TBuildDriver driver(*project, SetupIDE, OutputLogs(), &ui);
    driver.FUploadAfterBuild = true;
    EXPECT_FALSE(driver.BuildTarget());
    EXPECT_FALSE(driver.FUploadAfterBuild);
    EXPECT_FALSE(project->SourceFile[0].Exists);
    ASSERT_EQ(recorder.Messages.size(), 1u);
    // The message names the file without its folder, and the project's entry is marked as missing
    // at the same time.
    EXPECT_EQ(recorder.Messages[0].Text, QStringLiteral("Source file main.c\r\ndoes not exist."));
    EXPECT_EQ(ui.Calls, QStringList{QStringLiteral("source missing")});

    // Puts the deleted source back, so that only the manual mode can stop the next two actions.
    UseSource(AppSource({}));
    ui.Calls.clear();
    ui.Manual = true;
    driver.ActionBuildExecute();
    driver.ActionCleanTargetExecute();
    EXPECT_TRUE(ui.Calls.isEmpty());
    ui.SaveAnswer = false; // the user cancelled saving the source: nothing runs, and the log says why
    OutputLogs().LogOut.Clear();
    // Manual is still set, but BuildTarget is called directly here and gets as far as the question
    // about saving. The manual mode is thus a matter of the actions, and a caller of BuildTarget
    // has to look after it itself.
    EXPECT_FALSE(driver.BuildTarget());
    // The arguments file appears only when the compiler is run, so its absence shows that nothing
    // was started.
    EXPECT_FALSE(QFileInfo::exists(folder.File(QStringLiteral("main.args"))));
    EXPECT_EQ(OutputLog(),
              QStringList{QStringLiteral(
                  "<FONT color=\"#D20000\">Build not started: the editor's changes of <B>main.c</B> "
                  "are not saved</FONT>")});
}

TEST_F(BuildDriverTest, FailedPreBuildStepEndsTheBuild) {
    UseSource(AppSource({QStringLiteral("    x = 1;")}));
    // The fake compiler serves as the tool here and ends with exit code 2. Its path is quoted
    // because it may contain blanks.
    project->FPreBuild = true;
    project->FCommandPreBuild =
        QStringLiteral("\"") + FakeCompilerPath() + QStringLiteral("\" --tool exit=2");
    TBuildDriver driver(*project, SetupIDE, OutputLogs(), &ui);
    driver.FUploadAfterBuild = true;
    EXPECT_FALSE(driver.BuildTarget());
    EXPECT_FALSE(driver.FUploadAfterBuild);
    // The step comes before the compiler, so its failure leaves no arguments file behind.
    EXPECT_FALSE(QFileInfo::exists(folder.File(QStringLiteral("main.args"))));
    EXPECT_EQ(BuildLog().last(), QStringLiteral("<B><FONT color=\"#D20000\">Build aborted</FONT></B>"));

    // A post-build step that fails blocks the upload of a clean build.
    project->FPreBuild = false;
    project->FPosBuild = true;
    project->FCommandPosBuild = project->FCommandPreBuild;
    driver.ActionBuildUploadExecute();
    EXPECT_EQ(ui.Uploads, 0);
    // The image is there although nothing was uploaded: a failed post-build step stops the
    // hand-over but does not undo the compilation.
    EXPECT_TRUE(QFileInfo::exists(folder.File(QStringLiteral("main.hex"))));
}

TEST_F(BuildDriverTest, CleanTargetDeletesOutputsAndMarksTheImage) {
    UseSource(AppSource({QStringLiteral("    x = 1;")}));
    TBuildDriver driver(*project, SetupIDE, OutputLogs(), &ui);
    // The build must succeed first, or there would be no files to delete and no image entry to
    // mark.
    ASSERT_TRUE(driver.BuildTarget());
    // A read-only output must be deleted like the others.
    QFile(folder.File(QStringLiteral("main.lst"))).setPermissions(QFileDevice::ReadOwner);
    driver.ActionCleanTargetExecute();
    for (const char* name : {"main.hex", "main.lst", "main.err"})
        EXPECT_FALSE(QFileInfo::exists(folder.File(QString::fromLatin1(name)))) << name;
    EXPECT_TRUE(QFileInfo::exists(source));
    // Cleaning keeps the entry in the project and only marks it, so the next build can select it
    // again.
    EXPECT_FALSE(project->HexaFile[0].Exists);
    EXPECT_EQ(OutputLog().last(), QStringLiteral("Target cleaned: <B>main.*</B>"));
}

// The automatic build: only the monitored file, only its changes, never within a second of the
// last one, and never for what the program itself did to the file.
TEST_F(BuildDriverTest, AutomaticBuildOnSourceChange) {
    TVirtualClock clock;
    TScopedClock scoped(clock);
    UseSource(AppSource({QStringLiteral("    x = 1;")}));
    SetupIDE.AutoMonitorFile.Active = true;
    // Given as a bare file name, in the same form as the names the watcher reports.
    SetupIDE.AutoMonitorFile.SourceFile = QStringLiteral("main.c");
    SetupIDE.AutoMonitorFile.BuildUpload = true;
    SetupIDE.AutoMonitorFile.Show = false;
    TBuildDriver driver(*project, SetupIDE, OutputLogs(), &ui);
    ui.Ready = true;
    // Counts the start lines in the output log, which stands for the number of builds because the
    // log is not cleared during this test.
    auto builds = [&] { return OutputLog().filter(QStringLiteral("Build started")).size(); };

    // Neither the adding of the monitored file nor a change of another file starts a build.
    driver.DirWatchNotify(waAdded, QStringLiteral("main.c"));
    driver.DirWatchNotify(waModified, QStringLiteral("other.c"));
    EXPECT_EQ(builds(), 0);
    driver.DirWatchNotify(waModified, QStringLiteral("main.c"));
    EXPECT_EQ(builds(), 1);
    EXPECT_TRUE(OutputLog().contains(QStringLiteral("Source file <B>main.c</B> ..... modified")));
    EXPECT_EQ(ui.Uploads, 1);
    EXPECT_FALSE(ui.Calls.contains(QStringLiteral("front")));
    // The file really differs from the one built before, so only the one-second pause can hold
    // back the next report.
    UseSource(AppSource({QStringLiteral("    x = 2;")}));
    clock.AdvanceMs(999);
    driver.DirWatchNotify(waRenamedNew, QStringLiteral("main.c"));
    EXPECT_EQ(builds(), 1);
    // This makes exactly 1000 ms since the last automatic build, which is enough. A file renamed
    // to the monitored name counts as a change, as happens with editors that save through a
    // temporary file.
    clock.AdvanceMs(1);
    // While the user interface is not ready the build runs, but its upload is left out. Show, set
    // below, brings the program to the front.
    ui.Ready = false;
    SetupIDE.AutoMonitorFile.Show = true;
    driver.DirWatchNotify(waRenamedNew, QStringLiteral("main.c"));
    EXPECT_EQ(builds(), 2);
    EXPECT_EQ(ui.Uploads, 1);
    EXPECT_TRUE(ui.Calls.contains(QStringLiteral("front")));

    // The file as the last build read it: a report of its reading or of its attributes is no change.
    ui.Ready = true;
    // Far beyond the pause, so that the build can only be held back because the file has not
    // changed.
    clock.AdvanceMs(5000);
    driver.DirWatchNotify(waModified, QStringLiteral("main.c"));
    EXPECT_EQ(builds(), 2);
    // Neither is what the program wrote itself, nor a user's build (it compiles the file as it is).
    UseSource(AppSource({QStringLiteral("    x = 33;")}));
    // Has to follow the write: it notes the file's present state as known. Called before it, the
    // program's own write would look like a foreign change and start a build.
    driver.NoteSourceOnDisk(source);
    driver.DirWatchNotify(waRenamedNew, QStringLiteral("main.c"));
    UseSource(AppSource({QStringLiteral("    x = 444;")}));
    driver.ActionBuildExecute();
    EXPECT_EQ(builds(), 3);
    driver.DirWatchNotify(waModified, QStringLiteral("main.c"));
    EXPECT_EQ(builds(), 3);
    EXPECT_EQ(ui.Uploads, 1);
    // Another program's write still builds.
    UseSource(AppSource({QStringLiteral("    x = 5555;")}));
    // The clock has not been advanced since the user's build, yet this report builds at once. The
    // pause therefore runs from the last automatic build and not from one the user started.
    driver.DirWatchNotify(waModified, QStringLiteral("main.c"));
    EXPECT_EQ(builds(), 4);
    EXPECT_EQ(ui.Uploads, 2);
}

// The function is called on the class, without a driver or a project, and puts the code and the
// description into a single message.
TEST(BuildDriver, FolderWatcherErrorIsShown) {
    TMessageRecorder recorder;
    TBuildDriver::DirWatchError(5, QStringLiteral("watch limit reached"));
    ASSERT_EQ(recorder.Messages.size(), 1u);
    EXPECT_EQ(recorder.Messages[0].Text,
              QStringLiteral("Error with code 5 and description: watch limit reached"));
}
