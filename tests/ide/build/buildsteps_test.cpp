#include "fakecompiler.h"
#include "recordingbuildui.h"

#include "ide/build/buildsteps.h"
#include "logs/outputlogs.h"
#include "state/project.h"
#include "state/setupide.h"
#include "testsupport.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The recorder is not passed to RunBuildStep, yet the step's message boxes land in it, so it has
// to exist before Run is called.
struct StepRun {
    TProject project;
    TSetupIDE setup;
    TOutputLogs logs;
    TRecordingBuildUi ui;
    TMessageRecorder recorder;
    bool error = false;

    // The three branches are members of the same type, so the conditional names the field itself
    // and the assignment writes into the project. A kind other than bsPreBuild and bsPostBuild
    // goes to the pre-upload field.
    bool Run(TBuildStepKind kind, const QString& command) {
        (kind == bsPreBuild    ? project.FCommandPreBuild
         : kind == bsPostBuild ? project.FCommandPosBuild
                               : project.FCommandPreUpload) = command;
        // True means the step failed, so the success cases expect false.
        error = RunBuildStep(kind, project, setup, logs, &ui);
        return error;
    }
};

// Only the program path is quoted: a path with blanks stays one word, while the options after it
// are still split.
QString Tool(const QString& options) {
    return QStringLiteral("\"") + FakeCompilerPath() + QStringLiteral("\" --tool ") + options;
}

// The lines of a log without their time stamps.
QStringList Texts(const TLineLog& log) {
    QStringList texts;
    // The searched text is 9 characters long, hence the offset. Only its first occurrence counts,
    // so colour tags later in the row survive. The row must carry a time stamp; program output has
    // none and is compared through Lines() instead.
    for (const QString& line : log.Lines())
        texts << line.mid(line.indexOf(QLatin1String("</FONT>  ")) + 9);
    return texts;
}

} // namespace

TEST(BuildSteps, OutputOnlySucceedsAndIsShownGreen) {
    StepRun s;
    EXPECT_FALSE(s.Run(bsPreBuild, Tool(QStringLiteral("bytes=6f6b0a"))));
    EXPECT_EQ(Texts(s.logs.LogBuild).first(), QStringLiteral("Pre-build step started"));
    // The command is logged as HTML, so the quote that Tool puts first shows up as an entity.
    EXPECT_TRUE(Texts(s.logs.LogBuild)[1].startsWith(QStringLiteral("Command: &quot;")));
    // Skips the heading and command rows. Program output follows without time stamps, between two
    // empty rows.
    EXPECT_EQ(s.logs.LogBuild.Lines().mid(2),
              (QStringList{QString(), QStringLiteral("<FONT color=\"#00AA00\">ok</FONT>"), QString()}));
    EXPECT_TRUE(s.recorder.Messages.empty());
    EXPECT_TRUE(s.logs.LogOut.Lines().isEmpty());
}

// Anything on standard error fails the step whatever its exit code; the rows are red.
TEST(BuildSteps, ErrorOutputFails) {
    StepRun s;
    EXPECT_TRUE(s.Run(bsPostBuild, Tool(QStringLiteral("err=3"))));
    EXPECT_TRUE(s.logs.LogBuild.Lines().contains(QStringLiteral("<FONT color=\"#D20000\">xxx</FONT>")));
    ASSERT_EQ(s.recorder.Messages.size(), 1u);
    const TMessageRequest& m = s.recorder.Messages[0];
    EXPECT_EQ(m.Title, QStringLiteral("Post-build Step Error"));
    EXPECT_EQ(m.Text,
              QStringLiteral("An error occurred during launching Post-build step command.\r\n"
                             "The command may not be accessible or its parameters are not correct.\r\n"
                             "Please inspect the command and fix it."));
    EXPECT_EQ(m.TitleMsg, mtError);
    EXPECT_EQ(m.Button, cbClose);
    EXPECT_EQ(m.NWidth, 320);
    // The whole Output log is compared: a failed post-build step adds just these two rows there,
    // while its heading and output stay in the Build log.
    EXPECT_EQ(Texts(s.logs.LogOut),
              (QStringList{QStringLiteral("<FONT color=\"#D20000\"><B>Post-build step error<B></FONT>"),
                           QStringLiteral("<FONT color=\"#D20000\">Build aborted</FONT>")}));
    EXPECT_EQ(Texts(s.logs.LogBuild).last(),
              QStringLiteral("<B><FONT color=\"#D20000\">Build aborted</FONT></B>"));
    // Without a reported exit code the properties are opened but the build window is not.
    EXPECT_EQ(s.ui.Calls, QStringList{QStringLiteral("properties 3")});
}

TEST(BuildSteps, ExitCodeFailsAndShowsTheWindow) {
    StepRun s;
    EXPECT_TRUE(s.Run(bsPreBuild, Tool(QStringLiteral("exit=3"))));
    EXPECT_TRUE(Texts(s.logs.LogBuild).contains(QStringLiteral("<B>Process exit code: 3<B>")));
    EXPECT_TRUE(Texts(s.logs.LogOut).contains(QStringLiteral("<B>Process exit code: 3<B>")));
    ASSERT_EQ(s.recorder.Messages.size(), 1u);
    EXPECT_TRUE(s.recorder.Messages[0].Text.contains(
        QStringLiteral("The command exited with process exit code 3.\r\n")));
    // The list is compared in order: properties first, then the build window.
    EXPECT_EQ(s.ui.Calls, (QStringList{QStringLiteral("properties 3"), QStringLiteral("build window")}));
}

// The pre-upload step reports in the Output log and the Upload log list.
TEST(BuildSteps, PreUploadUsesTheUploadLogs) {
    StepRun s;
    EXPECT_TRUE(s.Run(bsPreUpload, QStringLiteral("/nonexistent/tool %HEX%")));
    EXPECT_TRUE(s.logs.LogBuild.Lines().isEmpty());
    const QStringList out = Texts(s.logs.LogOut);
    EXPECT_EQ(out.first(), QStringLiteral("Pre-upload step started"));
    // %HEX% has no value in this project and expands to nothing, which leaves the blank before it
    // at the end of the row.
    EXPECT_EQ(out[1], QStringLiteral("Command: /nonexistent/tool "));
    EXPECT_EQ(out.last(), QStringLiteral("<FONT color=\"#D20000\">Uploading aborted</FONT>"));
    ASSERT_EQ(s.recorder.Messages.size(), 1u);
    EXPECT_EQ(s.recorder.Messages[0].Title, QStringLiteral("Pre-upload Step Error"));
    // A program that never started has no exit code to report.
    EXPECT_FALSE(s.recorder.Messages[0].Text.contains(QStringLiteral("exit code")));
    EXPECT_EQ(s.ui.Calls, QStringList{QStringLiteral("properties 5")});

    StepRun ok;
    EXPECT_FALSE(ok.Run(bsPreUpload, Tool(QStringLiteral("bytes=61"))));
    EXPECT_EQ(ok.logs.LogUpload.Lines(),
              (QStringList{QString(), QStringLiteral("<FONT color=\"#00AA00\">a</FONT>"), QString()}));

    // A non-zero exit code shows beside the program's output and in the Output log.
    StepRun code;
    EXPECT_TRUE(code.Run(bsPreUpload, Tool(QStringLiteral("exit=3"))));
    EXPECT_TRUE(code.logs.LogUpload.Lines().contains(QStringLiteral("<B>Process exit code: 3<B>")));
    EXPECT_TRUE(Texts(code.logs.LogOut).contains(QStringLiteral("<B>Process exit code: 3<B>")));
}

// An empty command skips the step without failing it.
TEST(BuildSteps, EmptyCommandIsSkipped) {
    StepRun s;
    // A command of blanks alone counts as empty. The result is false and no message box appears,
    // but the properties are still opened.
    EXPECT_FALSE(s.Run(bsPreBuild, QStringLiteral("  ")));
    EXPECT_EQ(Texts(s.logs.LogBuild),
              (QStringList{QStringLiteral("Pre-build step started"),
                           QStringLiteral("<FONT color=\"#D20000\">Command: undefined</FONT>"),
                           QStringLiteral("<B><FONT color=\"#D20000\">Pre-build step aborted</B></FONT>")}));
    EXPECT_TRUE(s.recorder.Messages.empty());
    EXPECT_EQ(s.ui.Calls, QStringList{QStringLiteral("properties 3")});
}

// Every step runs in the selected C source's folder: a relative path of the command lands there,
// whatever folder the IDE was started from.
TEST(BuildSteps, StepsRunInTheSourcesFolder) {
    for (const TBuildStepKind kind : {bsPreBuild, bsPostBuild, bsPreUpload}) {
        QTemporaryDir folder;
        QFile source(folder.filePath(QStringLiteral("main.c")));
        ASSERT_TRUE(source.open(QIODevice::WriteOnly));
        // The source only has to exist; its content plays no part in these steps.
        source.close();
        StepRun s;
        TFileInPrj e;
        e.Name = QStringLiteral("main.c");
        e.AbsPath = source.fileName();
        e.FileType = cFile;
        e.Using = e.Exists = true;
        s.project.SourceFile = {e};
        // Has to follow the assignment, since a selection made earlier could not refer to this
        // entry.
        s.project.UpdateSelectFile();
        // step.mark is a relative name, so the file appears in the folder the process runs in;
        // finding it beside main.c proves which folder that was.
        EXPECT_FALSE(s.Run(kind, Tool(QStringLiteral("ready=step.mark")))) << kind;
        EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("step.mark")))) << kind;
    }
}
