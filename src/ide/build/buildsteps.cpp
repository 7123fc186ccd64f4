/*
 * Runs one user-defined command before or after a build or before an upload, and reports how it
 * went. The command's macros are expanded from the project, the process runs under a time limit
 * and a cancel control, and its output goes as coloured lines into the build or the upload log. On
 * failure the user also gets a message box and the project properties page that belongs to the
 * step.
 */
#include "ide/build/buildsteps.h"

#include "common/htmltext.h"
#include "common/messagesink.h"
#include "ide/build/buildui.h"
#include "ide/build/commandmacros.h"
#include "ide/build/compilermessages.h"
#include "ide/build/processrunner.h"
#include "logs/outputlogs.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QDir>
#include <QFileInfo>

namespace {

struct TStepTexts {
    const char* Name; // "Pre-build", ...
    int PropertiesPage;
};

// Indexed by TBuildStepKind, so the entries must keep that enumeration's order.
const TStepTexts kSteps[] = {{"Pre-build", 3}, {"Post-build", 3}, {"Pre-upload", 5}};

} // namespace

// True means the step failed and the caller has to stop; the texts logged here only announce the
// abort. False covers both a successful run and an undefined command, so it is no proof that
// anything ran.
bool RunBuildStep(TBuildStepKind kind, TProject& project, const TSetupIDE& setup, TOutputLogs& logs,
                  TBuildUi* ui, TRunControl* control, int timeoutMs) {
    // Stands in when no window is given, so the calls below need no null check.
    TBuildUi noUi;
    if (!ui)
        ui = &noUi;
    const QString name = QString::fromLatin1(kSteps[kind].Name);
    const bool upload = kind == bsPreUpload;
    auto progress = [&](const QString& text) {
        if (upload)
            logs.AddLog(text);
        else
            logs.AddBuildLog(text, true);
    };
    TLineLog& list = upload ? logs.LogUpload : logs.LogBuild;
    const QString& command = kind == bsPreBuild    ? project.FCommandPreBuild
                             : kind == bsPostBuild ? project.FCommandPosBuild
                                                   : project.FCommandPreUpload;

    progress(name + QStringLiteral(" step started"));
    if (command.trimmed().isEmpty()) {
        progress(QStringLiteral("<FONT color=\"#D20000\">Command: undefined</FONT>"));
        progress(QStringLiteral("<B><FONT color=\"#D20000\">") + name +
                 QStringLiteral(" step aborted</B></FONT>"));
        ui->ShowProjectProperties(kSteps[kind].PropertiesPage);
        return false;
    }

    // Comes before the macro values are collected, so that they are read from the project after
    // this update.
    if (upload)
        project.UpdateSelectFile();
    const TMacroValues values = ProjectMacroValues(project, setup);
    const TStepCommand step = PrepareStepCommand(command, values);
    progress(QStringLiteral("Command: ") + TextToHTML(step.Text));
    // A step runs in the selected source's folder, where the compiler runs too, so that relative
    // paths of a step mean the same whichever folder the IDE was started from.
    QString folder;
    // Without a source, or when its folder does not exist, folder stays empty.
    if (const QFileInfo source(values.SourcePath); !values.SourcePath.isEmpty() && source.absoluteDir().exists())
        folder = source.absolutePath();

    if (!control)
        control = ui->RunControl();
    ui->BusyChanged(true, upload);
    const TRunResult run = RunProcess(step.Program, step.Arguments, timeoutMs, QByteArray(), folder, control);
    ui->BusyChanged(false, upload);

    // A console program here writes UTF-8, as the terminal it would run in reads it.
    auto addRows = [&](const QByteArray& bytes, const QString& colour) {
        const QString text = QString::fromUtf8(bytes);
        if (text.isEmpty())
            return;
        // Blank rows set the output apart from the lines around it; a silent program adds none.
        list.Append(QString(), false);
        for (const QString& line : SplitTextLines(text))
            list.Append(QStringLiteral("<FONT color=\"") + colour + QStringLiteral("\">") + TextToHTML(line) +
                            QStringLiteral("</FONT>"),
                        false);
        list.Append(QString(), false);
    };

    bool stepError = false;
    // A process that never started has no exit code; 0 keeps the code out of the message and the
    // log window unopened.
    const int exitCode = run.Started ? run.ExitCode : 0;
    // Exit code 0 is not enough: text on the error stream fails the step too. With code 0 and one
    // such line, that line is shown in red, standard output is left out, and the function returns
    // true. With code 2 and a silent error stream, standard output appears in green, followed by
    // the code.
    if (run.Started && run.InTime && run.ErrorOutput.isEmpty()) {
        addRows(run.Output, QStringLiteral("#00AA00"));
        if (exitCode != 0) {
            const QString line = QStringLiteral("<B>Process exit code: %1<B>").arg(exitCode);
            progress(line);
            // The code goes beside the program's output as well as into the Output log.
            if (upload)
                list.Append(line, false);
            else
                logs.AddLog(line);
            stepError = true;
        }
    } else {
        stepError = true;
        addRows(run.ErrorOutput, QStringLiteral("#D20000"));
    }
    if (!stepError)
        return false;

    logs.AddLog(QStringLiteral("<FONT color=\"#D20000\"><B>") + name +
                QStringLiteral(" step error<B></FONT>"));
    QString text =
        QStringLiteral("An error occurred during launching ") + name + QStringLiteral(" step command.\r\n");
    if (exitCode != 0)
        text += QStringLiteral("The command exited with process exit code %1.\r\n").arg(exitCode);
    text += QStringLiteral("The command may not be accessible or its parameters are not correct.\r\n"
                           "Please inspect the command and fix it.");
    InfoShow(0, mtError, text, cbClose, 320, 2, name + QStringLiteral(" Step Error"));
    ui->ShowProjectProperties(kSteps[kind].PropertiesPage);
    if (exitCode != 0) {
        if (upload)
            ui->ShowUploadLogWindow();
        else
            ui->ShowBuildWindow();
    }
    if (upload) {
        logs.AddLog(QStringLiteral("<FONT color=\"#D20000\">Uploading aborted</FONT>"));
    } else {
        logs.AddLog(QStringLiteral("<FONT color=\"#D20000\">Build aborted</FONT>"));
        logs.AddBuildLog(QStringLiteral("<B><FONT color=\"#D20000\">Build aborted</FONT></B>"), true);
    }
    return true;
}
