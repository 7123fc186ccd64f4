/*
 * Runs one build of the selected source file from the trigger to the upload, with helpers that
 * compose its command line, memory report, result lines and window choice. The actions and the
 * directory watch set the upload flags and enter through BuildTarget, which refuses a second build
 * and hands the work to RunBuild. There the order matters: clean, pre-build step, compiler,
 * message sorting, listing check, HEX loading, post-build step, upload. Messages collects what
 * these stages find, and its counts decide the result, the page shown and whether the upload may
 * start.
 */
#include "ide/build/builddriver.h"

#include "common/ansitext.h"
#include "common/displaynames.h"
#include "common/htmltext.h"
#include "common/messagebox.h"
#include "common/sound.h"
#include "ide/build/buildsteps.h"
#include "ide/build/buildui.h"
#include "ide/build/commandmacros.h"
#include "ide/build/listingcheck.h"
#include "image/hexreader.h"
#include "logs/outputlogs.h"
#include "platform/clock.h"
#include "project/dirwatch.h"
#include "project/projectfile.h"
#include "project/projectfilelists.h"
#include "project/projecttree.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Drops the separator before the file name too: with a name that starts at index 5 the first 4
// characters are kept. A bare file name gives an empty folder.
QString FolderOf(const QString& path) {
    const qsizetype at = FileNameStart(path);
    return at > 0 ? path.left(at - 1) : QString();
}
// Cuts only the last extension: "a.b.c" gives "a.b", and a name without a dot comes back whole.
QString BaseName(const QString& path) {
    const QString name = path.mid(FileNameStart(path));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? name.left(dot) : name;
}

// The word comes with its leading space and takes an "s" for every count but 1, so 0 gives "
// errors".
QString Plural(int n, const char* word) {
    return QStringLiteral(" %1").arg(QString::fromLatin1(word)) + (n == 1 ? QString() : QStringLiteral("s"));
}

// Writes the version as at least three upper-case hex digits: 0x42 gives " -DKRO=042". The leading
// space joins it to the logged option text; the argument list trims it off.
QString KroDefine(bool kro, uint16_t version) {
    return kro ? QStringLiteral(" -DKRO=") +
                     QStringLiteral("%1").arg(version, 3, 16, QLatin1Char('0')).toUpper()
               : QString();
}

} // namespace

// FixedOptions is text for the build log, while Arguments is what the process gets, so a change to
// an option has to be made in both. The user's options come right after the source path, ahead of
// the fixed ones.
TCompilerCommand ComposeCompilerCommand(const TCompilerInputs& in) {
    TCompilerCommand c;
    c.Program = in.Compiler;
    const QString compilerDir = FolderOf(in.Compiler);
    const QString sourceDir = FolderOf(in.SourcePath);
    const QString os = QString::number(in.OSValue);
    const QString kro = KroDefine(in.KRO, in.KROVersion);
    const QChar q = QLatin1Char('"');
    c.FixedOptions = QStringLiteral("Fixed options: -F -eL -Ln -I") + q + compilerDir + q + QLatin1Char(' ') +
                     QStringLiteral("-p") + in.CompilePar + QStringLiteral(" -DORVAOS=") + os + kro +
                     QStringLiteral(" -O") + q + sourceDir + q;
    // The same arguments as a list: paths and values stay single arguments whatever they hold.
    c.Arguments << in.SourcePath << SplitCommandLine(in.Options);
    c.Arguments << QStringLiteral("-F") << QStringLiteral("-eL") << QStringLiteral("-Ln")
                << QStringLiteral("-I") + compilerDir;
    // The "-p" is joined on before the split, so it sticks to the first part when CompilePar holds
    // several.
    c.Arguments << SplitCommandLine(QStringLiteral("-p") + in.CompilePar);
    c.Arguments << QStringLiteral("-DORVAOS=") + os;
    if (in.KRO)
        c.Arguments << kro.trimmed();
    c.Arguments << QStringLiteral("-O") + sourceDir;
    return c;
}

// osIndex is the position in the OS list, the same index that picks FSetup.OS in RunBuild, not the
// OS value sent to the compiler. The result counts instructions, as MemoryReport subtracts the
// halved byte size from it. The module type matters only for an index outside 0 to 6.
int ExtendedFlashLimit(int osIndex, int moduleType) {
    switch (osIndex) {
    case 1:
        return 992;
    case 2:
    case 3:
        return 2016;
    case 4:
        return 1984;
    case 0:
    case 5:
    case 6:
        return 3008;
    default:
        return moduleType > 7 ? 3264 : 3008;
    }
}

// Also in instructions. Version id 0 gives 512 whatever the module; with another id only module
// types 8 and 9 get 864, so type 10 gets 736.
int CustomHandlerLimit(int kroVersionId, int moduleType) {
    if (kroVersionId == 0)
        return 512;
    return moduleType == 8 || moduleType == 9 ? 864 : 736;
}

// The flash sizes in m are bytes and are halved into instructions, while the flash limits in l
// already count instructions. The EEPROM figures are bytes on both sides.
QString MemoryReport(const QString& hexName, const TMemoryCounts& m, const TMemoryLimits& l,
                     bool interruptUsed, bool kro, int moduleType) {
    const QString extColour = moduleType <= 1 ? QStringLiteral("</FONT><FONT color=\"#293955\">")
                                              : QStringLiteral("</FONT><FONT color=\"#0000FF\">");
    const int f = m.Flash / 2;
    const int i = m.Interrupt / 2;
    // Without kro both the used size and the reserved size become 0, so the formulas below need no
    // case of their own for it.
    const int k = kro ? m.Custom / 2 : 0;
    const int kl = kro ? l.CustomLimit : 0;
    QString s = QStringLiteral("<B><FONT color=\"#0000FF\">") + hexName +
                QStringLiteral(", [Used / Free] Flash: </B>");
    // The 256 instructions for interrupts are set apart and shown by themselves. With SizeFlash
    // 8000, Flash 4000 bytes, Interrupt 100 bytes and no KRO, f is 2000 and i is 50: 1950 used and
    // 5794 free, plus 50 used and 206 free for interrupts, which adds up to 8000.
    if (interruptUsed) {
        s += QStringLiteral("%1 / %2 instr,  <B>Interupt Flash: </B>%3 / %4 instr,  ")
                 .arg(f - i - k)
                 .arg(l.SizeFlash - f - 256 + i + k - kl)
                 .arg(i)
                 .arg(256 - i);
    } else {
        // With kro the whole custom limit is taken off the free space, and k is added back because
        // that limit already covers it. With SizeFlash 8000, f 2000, k 100 and kl 736 this gives
        // 1900 used and 5364 free; with the 736 reserved the sum is 8000.
        s += QStringLiteral("%1 / %2 instr,  ").arg(f - k).arg(l.SizeFlash - f + k - kl);
    }
    s += extColour +
         QStringLiteral(
             "<B>Extended Flash: </B>%1 / %2 instr,  </FONT><FONT color=\"#0000FF\"><B>Internal EEPROM: "
             "</B>%3 / %4 B, <B>External EEPROM: </B>%5 / %6 B")
             .arg(m.Extended / 2)
             .arg(l.ExtendedLimit - m.Extended / 2)
             .arg(m.Eeprom)
             .arg(l.SizeEeprom - m.Eeprom)
             .arg(m.EEeprom)
             .arg(l.SizeEEeprom - m.EEeprom);
    if (kro)
        s += QStringLiteral(", <B>Custom KRO Flash: </B>%1 / %2 instr")
                 .arg(m.Custom / 2)
                 .arg(l.CustomLimit - m.Custom / 2);
    return s + QStringLiteral("</FONT>");
}

// Picks one of three outcomes: green for an image with no errors or warnings, orange for an image
// with warnings, red for the rest. A build without errors that made no image is therefore red too.
// The message count is shown but does not influence the choice.
TBuildResultLines BuildResultLines(bool hexCreated, int errors, int warnings, int messages,
                                   const QString& fileName, const TMemoryCounts& m, int moduleType,
                                   bool warningBeep, bool errorBeep) {
    TBuildResultLines r;
    const QString counts = QString::number(errors) + Plural(errors, "error") + QStringLiteral(", ") +
                           QString::number(warnings) + Plural(warnings, "warning") + QStringLiteral(", ") +
                           QString::number(messages) + Plural(messages, "message");
    // Colours only the Extended Flash figure; for module types 0 and 1 it is the same whatever the
    // outcome.
    const QString colour = moduleType <= 1 ? QStringLiteral("</FONT><FONT color=\"#293955\">")
                           : warnings > 0  ? QStringLiteral("</FONT><FONT color=\"#CA6500\">")
                                           : QStringLiteral("</FONT><FONT color=\"#00AA00\">");
    // The Extended Flash part closes its own font, so base opens the outcome's colour again for
    // the EEPROM figures.
    auto figures = [&](const QString& base) {
        return QStringLiteral("[Flash: %1 instr,  ").arg(m.Flash / 2) + colour +
               QStringLiteral("Extended Flash: %1 instr,  </FONT>").arg(m.Extended / 2) + base +
               QStringLiteral("Internal EEPROM: %1 B, External EEPROM: %2 B]</FONT></B>")
                   .arg(m.Eeprom)
                   .arg(m.EEeprom);
    };
    if (hexCreated && errors == 0 && warnings == 0) {
        const QString green = QStringLiteral("<FONT color=\"#00AA00\">");
        r.BuildLog = green + QStringLiteral("<B>Build completed: </FONT></B> ..... <B>") + green + counts +
                     QStringLiteral("</FONT></B>");
        r.OutputLog = QStringLiteral("<B>") + green + QStringLiteral("Build completed: ") + fileName +
                      QLatin1Char(' ') + figures(green);
    } else if (hexCreated && errors == 0) {
        const QString orange = QStringLiteral("<FONT color=\"#CA6500\">");
        r.BuildLog = QStringLiteral("<B>") + orange + QStringLiteral("Build completed: ") + counts +
                     QStringLiteral("</FONT></B>");
        r.OutputLog = QStringLiteral("<B>") + orange + QStringLiteral("Build completed: ") + fileName +
                      QStringLiteral(" WARNING  [") + QString::number(warnings) +
                      Plural(warnings, "warning") + QStringLiteral("] ") + figures(orange);
        if (warningBeep)
            r.Sound = wBUILDWARNING;
    } else {
        r.BuildLog = QStringLiteral("<B><FONT color=\"#D20000\">Build error: ") + counts +
                     QStringLiteral("</B></FONT>");
        r.OutputLog = QStringLiteral("<B><FONT color=\"#D20000\">Build error: ") + fileName +
                      QStringLiteral(" [") + QString::number(errors) + Plural(errors, "error") +
                      QStringLiteral(", ") + QString::number(warnings) + Plural(warnings, "warning") +
                      QStringLiteral("]</FONT></B>");
        if (errorBeep)
            r.Sound = wBUILDERR;
    }
    return r;
}

// A failed post-build step, an error or a missing image blocks the upload in every case;
// allowWarnings lifts only the condition on warnings.
bool UploadAfterBuildAllowed(bool uploadAfterBuild, bool hexCreated, bool stepFailed, int errors,
                             int warnings, bool allowWarnings) {
    return uploadAfterBuild && hexCreated && !stepFailed && errors == 0 && (allowWarnings || warnings == 0);
}

// Value 2 shows the window whatever the counts, 3 only with errors, 4 with errors or warnings;
// other values do not show it.
bool BuildWindowShown(int showBuildWindow, int errors, int warnings) {
    return showBuildWindow == 2 || (showBuildWindow == 4 && (errors > 0 || warnings > 0)) ||
           (showBuildWindow == 3 && errors > 0);
}

// Errors (page 1) go before warnings (page 2). With value 3 and warnings alone page 0 is chosen,
// and -1 tells the caller to leave the page as it is.
int BuildWindowPage(int showBuildWindow, int errors, int warnings) {
    if (showBuildWindow == 2 || showBuildWindow == 4)
        return errors > 0 ? 1 : warnings > 0 ? 2 : 0;
    if (showBuildWindow == 3)
        return errors > 0 ? 1 : 0;
    return -1;
}

TBuildDriver::TBuildDriver(TProject& project, TSetupIDE& setup, TOutputLogs& logs, TBuildUi* ui)
    : Messages(logs.LogBuild), FProject(project), FSetup(setup), FLogs(logs), FUi(ui) {
    // The project's HEX images are checked against its module by the image reader.
    if (!FProject.Files->HexPicType)
        FProject.Files->HexPicType = [](const QString& file) { return GetHexPicType(file); };
    // A plain TBuildUi takes the place of a null ui, so the other methods call FUi without a
    // check. Being static, it outlives the driver.
    if (!FUi) {
        static TBuildUi noUi;
        FUi = &noUi;
    }
}

TBuildDriver::~TBuildDriver() = default;

void TBuildDriver::ActionBuildExecute() {
    if (FUi->ManualMode())
        return;
    FUploadAfterBuild = false;
    BuildTarget();
}

void TBuildDriver::ActionBuildUploadExecute() {
    if (FUi->ManualMode())
        return;
    FUploadHexOnly = false;
    FUploadAllAreas = false;
    // RunBuild reads the flag near its end and FinishBuild clears it, so a request lasts for one
    // build.
    FUploadAfterBuild = true;
    BuildTarget();
}

void TBuildDriver::ActionProjectPopupBuildUploadExecute() {
    if (FUi->ManualMode())
        return;
    FUploadHexOnly = true;
    FUploadAllAreas = false;
    FUploadAfterBuild = true;
    BuildTarget();
    // The flags serve only the upload this build hands its image to.
    FUploadHexOnly = false;
    FUploadAllAreas = false;
}

void TBuildDriver::ActionCleanTargetExecute() {
    if (FUi->ManualMode() || FRunning)
        return;
    FProject.UpdateSelectFile();
    const int32_t index = FProject.FSelectSourceFileIndex;
    if (index < 0 || index >= static_cast<int32_t>(FProject.SourceFile.size()))
        return;
    const TFileInPrj source = FProject.SourceFile[index];
    // The same order as at the start of a build: breakpoints are backed up before the cleaning.
    // The second CleanTarget call, with false, tells by its result whether the project tree has to
    // be refreshed.
    FProject.BackupBreakpoints();
    FProject.CleanTarget(source, true);
    FUi->TargetCleaned();
    if (FProject.CleanTarget(source, false))
        FUi->ProjectTreeChanged();
}

// Uses the error-code forms, so a file that vanished or is locked gives false instead of an
// exception. After false the stamp may be half filled and must not be used.
bool TBuildDriver::StampOf(const QString& path, TDiskStamp& stamp) {
    std::error_code error;
    const std::filesystem::path file(QFile::encodeName(path).toStdString());
    stamp.Time = std::filesystem::last_write_time(file, error);
    if (error)
        return false;
    stamp.Size = std::filesystem::file_size(file, error);
    return !error;
}

// Finds the monitored name among the project entries of type cFile that are in use. The result is
// empty when no name is set or nothing matches, and NoteSourceOnDisk then does nothing.
QString TBuildDriver::MonitoredPath() const {
    const QString& name = FSetup.AutoMonitorFile.SourceFile;
    if (name.isEmpty())
        return QString();
    for (const TFileInPrj& e : FProject.SourceFile)
        if (e.FileType == cFile && e.Using && e.Name == name)
            return e.AbsPath;
    return QString();
}

// Stamps are kept under the absolute path, so a relative spelling finds the same entry. A file
// that cannot be read keeps its former stamp.
void TBuildDriver::NoteSourceOnDisk(const QString& path) {
    TDiskStamp stamp;
    if (!path.isEmpty() && StampOf(path, stamp))
        FNotedSources[QFileInfo(path).absoluteFilePath()] = stamp;
}

void TBuildDriver::NoteMonitoredSource() {
    NoteSourceOnDisk(MonitoredPath());
}

void TBuildDriver::DirWatchNotify(int action, const QString& fileName) {
    const TAutoMonitorFile& monitor = FSetup.AutoMonitorFile;
    // A rename counts by its new name, which covers editors that save to a temporary file and
    // rename it to the source.
    if (fileName != monitor.SourceFile || !monitor.Active || (action != waModified && action != waRenamedNew))
        return;
    // Events during a build are dropped, and so are those less than 1000 ms after the last
    // automatic build ended: one at 400 ms is ignored, one at 1000 ms goes on. FAutoBuildDone
    // keeps the end time out of the test until there has been such a build.
    if (FAutoBuildRunning || FRunning || (FAutoBuildDone && Clock().NowMs() - FLastAutoBuildEndMs < 1000))
        return;
    // The watcher reports reads and attribute changes too, and the program's own writes: only a
    // file that differs from what the program last noted of it was changed by someone else.
    if (const QString path = MonitoredPath(); !path.isEmpty()) {
        const auto noted = FNotedSources.find(QFileInfo(path).absoluteFilePath());
        TDiskStamp now;
        // A file with no stamp noted yet, or one that cannot be read now, counts as changed and
        // goes on to the build.
        if (StampOf(path, now) && noted != FNotedSources.end() && noted->second == now)
            return;
        NoteSourceOnDisk(path);
    }
    FAutoBuildRunning = true;
    FUi->ShowOutputWindow();
    FLogs.AddLog(QStringLiteral("Source file <B>") + TextToHTML(monitor.SourceFile) +
                 QStringLiteral("</B> ..... modified"));
    // The monitor's upload setting is taken over only when a device is ready; otherwise the build
    // runs without this request.
    if (FUi->DeviceReady())
        FUploadAfterBuild = monitor.BuildUpload;
    const bool ok = BuildTarget();
    // ok is also false after a build without errors whose window was shown, so it does not tell
    // errors apart. With FShowBuildWindow at 1 only monitor.Show brings the program to the front.
    if (monitor.Show || (!ok && FProject.FShowBuildWindow != 1))
        FUi->BringToFront();
    FLastAutoBuildEndMs = Clock().NowMs();
    FAutoBuildDone = true;
    FAutoBuildRunning = false;
}

void TBuildDriver::DirWatchError(int errorCode, const QString& errorMessage) {
    InfoShow(0, mtInformation,
             QStringLiteral("Error with code %1 and description: %2").arg(errorCode).arg(errorMessage), cbOK,
             350, 3);
}

// FRunning is raised for the whole of RunBuild, so an event handled while it shows a dialog or
// waits for a process cannot start a second build. BuildEnded comes after FinishBuild has dropped
// the flag, so a build started from there is not refused.
bool TBuildDriver::BuildTarget() {
    if (FRunning)
        return false;
    FProject.UpdateSelectFile();
    const int32_t index = FProject.FSelectSourceFileIndex;
    if (index < 0 || index >= static_cast<int32_t>(FProject.SourceFile.size())) {
        FUploadAfterBuild = false;
        return false;
    }
    FRunning = true;
    const bool result = RunBuild(FProject.SourceFile[index]);
    FinishBuild();
    FUi->BuildEnded();
    return result;
}

void TBuildDriver::FinishBuild() {
    FUploadAfterBuild = false;
    FRunning = false;
}

// True means that the build ran to its end and its window was not shown; whether there were errors
// is not part of the result. The early returns need no clean-up of their own, because BuildTarget
// calls FinishBuild after each of them.
bool TBuildDriver::RunBuild(TFileInPrj& source) {
    const QString sourcePath = source.AbsPath;
    if (!QFileInfo(sourcePath).isFile()) {
        // source refers to the project's own entry, so the state is recorded in the file list
        // itself.
        source.Exists = false;
        FUi->SourceChecked(source, false);
        InfoShow(0, mtError,
                 QStringLiteral("Source file ") + source.Name + QStringLiteral("\r\ndoes not exist."), cbOK,
                 400, 2);
        return false;
    }
    source.Exists = true;
    FUi->SourceChecked(source, true);
    // Comes before the stamp is noted, since saving changes the file, and before the cleaning, so
    // a refusal leaves the old output files in place.
    if (!FUi->SaveSourceChanges(sourcePath)) {
        // The user kept the edits out of the file (or it could not take them): no build ran.
        FLogs.AddLog(
            QStringLiteral("<FONT color=\"#D20000\">Build not started: the editor's changes of <B>") +
            TextToHTML(source.Name) + QStringLiteral("</B> are not saved</FONT>"));
        return false;
    }
    // What is compiled now needs no automatic build of its own.
    NoteSourceOnDisk(sourcePath);
    FUi->SelectBuildPage(0);
    FProject.BackupBreakpoints();
    FProject.CleanTarget(source, true);
    FUi->TargetCleaned();

    const int moduleType = FProject.FModuleType;
    const int osIndex = FProject.FModuleOS;
    FSetup.ApplyProjectOS(moduleType, osIndex);
    // An index past the end of the module, OS or KRO table gives a default or zero value instead
    // of a read out of range.
    const TTypeModule module =
        moduleType < FSetup.TypeModule.size() ? FSetup.TypeModule[moduleType] : TTypeModule();
    const int kroId = FProject.Terminal.KROVersionID;
    TCompilerInputs in;
    in.Compiler = FProject.FCompiler;
    in.Options = FProject.FCompilerOptions;
    in.SourcePath = sourcePath;
    in.CompilePar = module.CompilePar;
    in.OSValue = osIndex < FSetup.OS.size() ? FSetup.OS[osIndex].Value : 0;
    in.KRO = FProject.FKRO;
    in.KROVersion = kroId < FSetup.KRO.Version.size() ? FSetup.KRO.Version[kroId].VerI : 0;
    const TCompilerCommand command = ComposeCompilerCommand(in);
    const QString sourceDir = QFileInfo(sourcePath).absolutePath();
    const QString baseName = BaseName(sourcePath);
    const QString hexPath = WithExtension(sourcePath, QStringLiteral(".hex"));
    const QString errPath = WithExtension(sourcePath, QStringLiteral(".err"));
    const QString lstPath = WithExtension(sourcePath, QStringLiteral(".lst"));

    FLogs.LogBuild.Clear();
    // The counts that decide the outcome are read from Messages, so nothing of the previous build
    // may remain in it.
    Messages.Clear();
    FLogs.AddBuildLog(QStringLiteral("Cleaning output files."), true);
    FLogs.AddBuildLog(QStringLiteral("Executing: ") + TextToHTML(FProject.FCompiler), true);
    FLogs.AddBuildLog(QStringLiteral("Build file: ") + TextToHTML(sourcePath), true);
    FLogs.AddBuildLog(TextToHTML(command.FixedOptions), true);
    FLogs.AddBuildLog(QStringLiteral("User options: ") + TextToHTML(FProject.FCompilerOptions), true);

    // RunBuildStep gives true on failure. The compiler is then not started, though the output
    // files have already been cleaned.
    if (FProject.FPreBuild && RunBuildStep(bsPreBuild, FProject, FSetup, FLogs, FUi, &Control))
        return false;

    FLogs.AddBuildLog(QStringLiteral("Build started"), true);
    Messages.LogRow(QString());
    FLogs.AddLog(QStringLiteral("Build started: <B>") + TextToHTML(source.Name) +
                 QStringLiteral("</B> ..... Last modified: ") +
                 QFileInfo(sourcePath).lastModified().toString(QStringLiteral(" dd.MM.yy hh:mm:ss")));

    // A missing compiler is reported but does not end the build here: the counts, the result lines
    // and the window still follow by the usual path.
    const bool compilerMissing = !QFileInfo(FProject.FCompiler).isFile();
    if (compilerMissing) {
        FLogs.AddLog(QStringLiteral("<FONT color=\"#D20000\">Incorrect path to compiler</FONT>"));
        InfoShow(0, mtWarning, QStringLiteral("Incorrect path to compiler."), cbOK, 330, 0);
    }

    FUi->BusyChanged(true, false);
    const TRunResult run =
        RunProcess(command.Program, command.Arguments, kCompilerTimeoutMs, QByteArray(), sourceDir, &Control);
    FUi->BusyChanged(false, false);
    // A compiler that is not there cannot have been slow: its path was reported just before.
    if (!run.InTime && !(compilerMissing && !run.Started)) {
        FLogs.AddLog(
            QStringLiteral("<FONT color=\"#D20000\">Build error, compiler does not respond.</FONT>"));
        InfoShow(0, mtWarning, QStringLiteral("Build error, compiler does not respond."), cbOK, 330, 0);
    }

    // Only the standard output is sorted by message kind; the error stream goes to the log line by
    // line, escaped for HTML.
    Messages.SortCompilerOutput(AnsiToString(run.Output), baseName);
    for (const QString& line : SplitTextLines(AnsiToString(run.ErrorOutput)))
        Messages.LogRow(TextToHTML(line));

    // Has to run before hexCreated is worked out: it is given Messages too, and an error it adds
    // must count against the image.
    const TListingResult listing =
        CheckListingFile(sourcePath, module.RestrickReg, module.Procesor.FlashStart, Messages);
    FProject.Breakpoints = listing.Breakpoints;
    FInterruptFlashUsed = listing.InterruptFlashUsed;

    // A HEX file on disk is not enough: with an error counted so far the image is taken as not
    // created.
    bool hexCreated = Messages.ErrorCount == 0 && QFileInfo(hexPath).isFile();
    Messages.LogRow(QString());

    TMemoryCounts counts;
    if (hexCreated) {
        FProject.Tree->FTreeItem = nullptr;
        FProject.Tree->FTreeRoot = nullptr;
        FProject.AddHexaFile(hexPath, false, false, true, false);
        FUi->ProjectTreeChanged();
        FLogs.AddLog(QStringLiteral("File created: <B>") + TextToHTML(hexPath) + QStringLiteral("</B>"));
        FUi->BreakpointsRebuilt(sourcePath);
        if (!FProject.Breakpoints.isEmpty()) {
            FProject.BackBreakpoints.SourceFile = sourcePath;
            FProject.BackBreakpoints.VarFile = sourcePath;
        } else {
            FProject.BackBreakpoints.SourceFile.clear();
        }
        const bool loaded = LoadHexFile(hexPath, false, false, moduleType > 7);
        // The values are positional, so they must keep the field order of TMemoryCounts.
        counts = TMemoryCounts{HexData.appSize,    HexData.intSize,    HexData.customSize,
                               HexData.appSizeLic, HexData.eepromSize, HexData.eeepromSize};
        // FMemLicBug3 rejects an image that did load only for OS indexes below 5. The flags tested
        // inside choose the error rows, and several of them can apply at once.
        if (!loaded || (FProject.FMemLicBug3 && osIndex < 5)) {
            if (FProject.FCodeMemErr || FProject.FMemLicBug3)
                Messages.AddIdeError(QStringLiteral("Code memory (Extended Flash) out of valid range."),
                                     sourcePath);
            if (FProject.FCodeMemLicErr)
                Messages.AddIdeError(
                    QStringLiteral("Code address out of valid range for selected TR module."), sourcePath);
            if (FProject.FEEMemErrOver)
                Messages.AddIdeError(QStringLiteral("Overlapping internal EEPROM data (cdata[ ])."),
                                     sourcePath);
            // The file exists but is unusable, so the block below cleans the target and the result
            // reads as an error.
            hexCreated = false;
        } else {
            TMemoryLimits limits;
            limits.SizeFlash = module.Procesor.SizeFlash;
            limits.SizeEeprom = module.Procesor.SizeEeprom;
            limits.SizeEEeprom = module.Procesor.SizeEEeprom;
            limits.ExtendedLimit = ExtendedFlashLimit(osIndex, moduleType);
            limits.CustomLimit = CustomHandlerLimit(kroId, moduleType);
            FLogs.AddBuildLog(MemoryReport(TextToHTML(hexPath.mid(FileNameStart(hexPath))), counts, limits,
                                           FInterruptFlashUsed, FProject.FKRO, moduleType),
                              false);
            // An exceeded data space is only a warning: the image stays, but the upload then
            // depends on FBuildAllowUpload.
            if (FProject.FEEMemErr)
                Messages.AddIdeWarning(QStringLiteral("Internal EEPROM data space exceeded."), sourcePath);
            if (FProject.FEEEMemErr)
                Messages.AddIdeWarning(QStringLiteral("External EEPROM data space exceeded."), sourcePath);
        }
    }
    if (!hexCreated) {
        if (FProject.CleanTarget(source, false))
            FUi->ProjectTreeChanged();
        FUi->ReloadSourcePage();
        // Without an earlier error nothing would tell the user why there is no image; this row
        // gives the reason.
        if (Messages.ErrorCount == 0)
            Messages.AddIdeError(
                QStringLiteral(
                    "Output .hex file cannot be created. Check source .c file name and extension."),
                sourcePath);
        // An empty file stands in when the compiler left none, so that ReadErrFile below has a
        // file to open. It is removed near the end if it is still empty.
        if (!QFileInfo::exists(errPath)) {
            QFile empty(errPath);
            if (empty.open(QIODevice::WriteOnly))
                empty.close();
        }
    }

    // Taken once, so the result lines, the window choice and the upload judge by the same numbers.
    // A failing post-build step is kept apart in stepFailed.
    const int errors = Messages.ErrorCount;
    const int warnings = Messages.WarningCount;
    const TBuildResultLines lines =
        BuildResultLines(hexCreated, errors, warnings, Messages.MessageCount, TextToHTML(source.Name), counts,
                         moduleType, FSetup.Sound.BuildWarningBeep, FSetup.Sound.BuildErrorBeep);
    FLogs.AddBuildLog(lines.BuildLog, false);
    FLogs.AddLog(lines.OutputLog);
    // The index of the row just added: with 12 rows in the log it is 11.
    FBuildResultRow = static_cast<int>(FLogs.LogOut.Lines().size()) - 1;
    if (lines.Sound >= 0)
        PlayWav(lines.Sound, FSetup.Sound);
    FUi->BuildCountsChanged(errors, warnings, Messages.MessageCount);

    // When the only error is an option error, the error file is not read and the page stays as it
    // is.
    if ((errors > 0 || warnings > 0) && !(Messages.OptionError && errors == 1)) {
        if (!Messages.ReadErrFile(errPath, sourceDir)) {
            const QString line = QStringLiteral("<B><FONT color=\"#D20000\">Opening file error: ") +
                                 TextToHTML(errPath.mid(FileNameStart(errPath))) +
                                 QStringLiteral("</FONT></B>");
            FLogs.AddBuildLog(line, true);
            FLogs.AddLog(line);
        }
        const int page = BuildWindowPage(FProject.FShowBuildWindow, errors, warnings);
        if (page >= 0)
            FUi->SelectBuildPage(page);
    }

    bool stepFailed = false;
    // Warnings do not hold this step back, errors do. Its failure blocks the upload but leaves the
    // result lines logged above unchanged.
    if (FProject.FPosBuild && errors == 0)
        stepFailed = RunBuildStep(bsPostBuild, FProject, FSetup, FLogs, FUi, &Control);
    // The result rows came in unselected: the log ends on its last row for the user to read.
    FLogs.LogBuild.SelectLast();

    const QFileInfo err(errPath);
    if (err.exists() && err.size() == 0)
        QFile::remove(errPath);
    FUi->BuildSymbols(sourcePath, hexCreated && errors == 0);
    if (FSetup.Editor == 1)
        FUi->MarkEditor(Messages);
    // Placed after the post-build step, which can therefore still work on the HEX file before it
    // is sent.
    if (UploadAfterBuildAllowed(FUploadAfterBuild, hexCreated, stepFailed, errors, warnings,
                                FProject.FBuildAllowUpload))
        FUi->StartUpload(FUploadHexOnly, FUploadAllAreas);
    if (!QFileInfo::exists(lstPath))
        FUi->ListingMissing();
    // With value 2 even a build without errors returns false here, and DirWatchNotify then brings
    // the program to the front.
    if (BuildWindowShown(FProject.FShowBuildWindow, errors, warnings)) {
        FUi->ShowBuildWindow();
        return false;
    }
    return true;
}
