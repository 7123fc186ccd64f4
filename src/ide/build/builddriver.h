#pragma once

#include "ide/build/compilermessages.h"
#include "ide/build/processrunner.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <map>

class TBuildUi;
class TProject;
class TOutputLogs;
struct TSetupIDE;
struct TFileInPrj;

// The compiler may take this long before it is killed.
inline constexpr int kCompilerTimeoutMs = 15000;

// The compiler's command of one build: the program and argument list it is started with, and the
// Build log's line of the options the program adds.
struct TCompilerCommand {
    QString Program;       // the project's compiler path
    QStringList Arguments; // one entry per argument; the paths stay whole whatever they hold
    QString FixedOptions;  // the "Fixed options: " line of the Build log
};

// Everything the command line is made of.
struct TCompilerInputs {
    QString Compiler;   // full path of the compiler
    QString Options;    // the user's options as typed
    QString SourcePath; // full path of the C source
    QString CompilePar; // the module's chip and define, "16F1938 -DRM21"
    int OSValue = 0;    // decimal OS value, 402
    bool KRO = false;
    uint16_t KROVersion = 0; // VerI of the project's protocol version
};
TCompilerCommand ComposeCompilerCommand(const TCompilerInputs& in);

// The memory counters the HEX reader leaves for the report, in bytes.
struct TMemoryCounts {
    int Flash = 0;     // F: main Flash
    int Interrupt = 0; // I: the interrupt area
    int Custom = 0;    // K: the custom KRO handler area
    int Extended = 0;  // X: extended Flash
    int Eeprom = 0;    // E: internal EEPROM data
    int EEeprom = 0;   // EE: external EEPROM data
};

// Sizes of the areas the report measures against.
struct TMemoryLimits {
    int SizeFlash = 0; // instructions
    int SizeEeprom = 0;
    int SizeEEeprom = 0;
    int ExtendedLimit = 0; // XL
    int CustomLimit = 0;   // KL
};

// The extended Flash an application may use, by OS index and module type, in instructions.
int ExtendedFlashLimit(int osIndex, int moduleType);
// The custom KRO handler area, by protocol version index and module type, in instructions.
int CustomHandlerLimit(int kroVersionId, int moduleType);

// The Build log's memory line of a created HEX image.
QString MemoryReport(const QString& hexName, const TMemoryCounts& m, const TMemoryLimits& l,
                     bool interruptUsed, bool kro, int moduleType);

// The result lines of a build: Build log, Output log, and the sound to play (-1 none).
struct TBuildResultLines {
    QString BuildLog;
    QString OutputLog;
    int Sound = -1;
};
TBuildResultLines BuildResultLines(bool hexCreated, int errors, int warnings, int messages,
                                   const QString& fileName, const TMemoryCounts& m, int moduleType,
                                   bool warningBeep, bool errorBeep);

// Build and Upload goes on to the upload only after a clean build: a HEX image, no failed step,
// no error, and warnings only when the project allows uploading despite them.
bool UploadAfterBuildAllowed(bool uploadAfterBuild, bool hexCreated, bool stepFailed, int errors,
                             int warnings, bool allowWarnings);

// Whether a finished build opens the Build window (1 never, 2 always, 3 on errors, 4 on warnings
// or errors), and the page it opens.
bool BuildWindowShown(int showBuildWindow, int errors, int warnings);
int BuildWindowPage(int showBuildWindow, int errors, int warnings);

// The build of the open project's selected C source with the external compiler: steps, compiler
// run, messages, listing check, the new HEX image in the project, reports and the hand-over to
// the upload. Runs on the user-interface thread; the compiler and the steps run as processes
// while a local event loop keeps the window responsive, and Cancel ends them.
class TBuildDriver {
public:
    TBuildDriver(TProject& project, TSetupIDE& setup, TOutputLogs& logs, TBuildUi* ui = nullptr);
    ~TBuildDriver();
    TBuildDriver(const TBuildDriver&) = delete;
    TBuildDriver& operator=(const TBuildDriver&) = delete;

    TBuildMessages Messages;
    TRunControl Control; // the progress window's Cancel

    // State the main window shares with the build and the upload.
    bool FUploadAfterBuild = false;
    bool FUploadHexOnly = false;
    bool FUploadAllAreas = false;
    bool FInterruptFlashUsed = false;
    int FBuildResultRow = -1; // Output-log row of the last result; its double click shows the Build window

    // Builds the selected C source. True when the build ran to its end without opening the Build
    // window; false when the source is missing, a pre-build step failed, the build opened the Build
    // window, or a build is already running.
    bool BuildTarget();
    bool Running() const { return FRunning; }
    void Cancel() { Control.Cancel(); }

    // The commands: Build Target, Build Target + Upload, Clean Target. They do nothing while the
    // device thread works in manual mode.
    void ActionBuildExecute();
    void ActionBuildUploadExecute();
    // The project tree's Build + Upload: the built image alone goes into the module, by the
    // project's memory selection.
    void ActionProjectPopupBuildUploadExecute();
    void ActionCleanTargetExecute();

    // The folder watcher's report: the monitored source changed, build it (and upload, when the
    // settings say so and a device is ready). Changes within 1000 ms of the last automatic build
    // and changes during one are dropped.
    void DirWatchNotify(int action, const QString& fileName);
    // The folder watcher's failure, shown to the user.
    static void DirWatchError(int errorCode, const QString& errorMessage);
    // The program itself wrote this source (or the watcher began to watch the monitored one): the
    // file as it is now is no change of the monitored source. Reading a file (opening it, reloading
    // it, compiling it) changes nothing on disk, so a report that finds the file as noted here is
    // dropped.
    void NoteSourceOnDisk(const QString& path);
    void NoteMonitoredSource();

private:
    // What a file was on disk when last noted: its last write and its size.
    struct TDiskStamp {
        std::filesystem::file_time_type Time{};
        std::uintmax_t Size = 0;
        bool operator==(const TDiskStamp&) const = default;
    };
    static bool StampOf(const QString& path, TDiskStamp& stamp);
    // The project's used C source that the watcher monitors (empty when none is).
    QString MonitoredPath() const;

    bool RunBuild(TFileInPrj& source);
    void FinishBuild();

    TProject& FProject;
    TSetupIDE& FSetup;
    TOutputLogs& FLogs;
    TBuildUi* FUi;
    bool FRunning = false;
    bool FAutoBuildRunning = false;
    int64_t FLastAutoBuildEndMs = 0;
    bool FAutoBuildDone = false;
    std::map<QString, TDiskStamp> FNotedSources;
};
