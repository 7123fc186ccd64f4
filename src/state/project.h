#pragma once

#include "state/backupdata.h"
#include "state/breakpoint.h"
#include "state/fileinprj.h"
#include "state/orvnetmap.h"
#include "state/rakt.h"
#include "state/setmacros.h"
#include "state/terminal.h"
#include "state/watchview.h"

#include "common/messagesink.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TProjectTree;
class TProjectFileLists;

// The parts of a code image an upload writes.
struct THEXMask {
    bool Flash = false;
    bool EEPROM = false;
    bool EEEPROM = false;
};

// What an upload writes: the HEX parts (ZHEX for the network upload), plug-ins, TR configuration.
struct TProgMask {
    THEXMask HEX;
    THEXMask ZHEX;
    bool Plugin = false;
    bool Config = false;
};

// What an erase clears.
struct TEraseMask {
    bool Flash = false;
    bool FlashLic = false;
    bool EEPROM = false;
    bool EEEPROM = false;
    bool AppInf = false;
    bool Config = false;
};

// Input-box histories of the main window that the project file keeps, each a list of lines.
struct TProjectHistories {
    QStringList PreUploadH;
    QStringList CompilerH;
    QStringList OptionsH;
    QStringList PreBuildH;
    QStringList PosBuildH;
    QStringList MID; // service-mode MID box
    QStringList SelFRCD;
    QStringList UpFile;
    QStringList UpEAddr;
    QStringList UpELen;
    QStringList UpESum;
    QStringList UpNAddr;
    QStringList UpHWPID;
    QStringList CfgFile;
    QStringList CfgNAddr;
    QStringList CfgHWPID;
};

// The project: file lists, target module, programmer, service-tool, terminal, network, debugger
// and layout settings. One instance lives for the whole run (CurrentProject); projects are loaded
// into it and closed from it. Only the user-interface thread touches it.
class TProject {
public:
    TProject();
    ~TProject();
    TProject(const TProject&) = delete;
    TProject& operator=(const TProject&) = delete;

    // Identity and folders
    QString FName; // empty when no project is open
    QString FProjectDir;
    QString FLogDir;
    QString FCnfgDir;
    QString FCnfgExportDir;
    QString FCnfgGWDir;
    QString FMacroDir;
    QString FExportDir;
    QString FImportDir;
    QString FMapDir;
    QString FFirmwareDir;
    QString FBackupDir;
    QString FArchiveDir;
    QString FFileName;
    int32_t FArchiveData = 0; // bit 0 C, 1 HEX, 2 plug-ins, 3 TR configuration, 4 other files
    int32_t FVersion = 0;

    // Window layouts: indexes into the layout names, entry 0 is "<none>"
    uint16_t FEditLayout = 0;
    uint16_t FDebugLayout = 0;
    uint8_t FEditTypeLayout = 0;  // 0 none, 1 last desktop, 2 the chosen layout desktop
    uint8_t FDebugTypeLayout = 0; // same values
    uint16_t FLastEditLayout = 0;
    uint16_t FLastDebugLayout = 0;

    // Build, debug and state flags
    bool FClearDebugReset = false;
    bool FClearDebugUpload = false;
    bool FModifi = false;
    uint8_t FModuleType = 0; // row of the module-type table, 0 to 12
    uint16_t FModuleOS = 0;  // row of the OS table
    uint16_t FModuleOSMax = 0;
    bool FAutoUpload = false;
    TRFProgrammer RFProgrammer;
    TRAKT RAKT;
    bool FCheckMode = false;
    TProgMask ProgMask;
    TEraseMask EraseMask;
    bool FEraseBefor = false;
    TEraseMask FEraseBeforMask;
    uint8_t FKROValue = 0;
    bool FKRO = false;

    // File lists
    TListFile SourceFile;
    TListFile HexaFile;
    TListFile PluginFile;
    TListFile ConfigFile;
    TListFile ImportFile;
    int32_t FSelectSourceFileIndex = -1;
    int32_t FSelectHexaFileIndex = -1;
    int32_t FSelectConfigFileIndex = -1;
    std::vector<int32_t> FSelectPluginFileIndex;

    // Terminal, macros and network manager
    TViewDataTerm ViewDataTerm;
    TSetMacros Macros;
    TTerminal Terminal;
    TORVNETMap ORVNETMap;
    uint8_t MaxDataLen = 0;

    // Debugger
    bool FDebug = false;
    std::array<TTabDebugView, 21> DebugView{};
    std::array<TWatchView, 5> WatchView{}; // windows 1 to 4; entry 0 is unused
    TTypeView WatchPreTypeView;
    QMap<int32_t, TBreakpoint> Breakpoints;
    TBackBreakpoints BackBreakpoints;
    std::vector<TTraceBreakpoint> TraceBreakpoint;
    int64_t FBreakpointCount = 0;
    QDateTime FBreakpointStart;
    bool FBreakpointLastRecord = false;

    // Network backup and cloning
    std::vector<TBackupData> BackupData;
    std::array<uint8_t, 16> FBackupDataMID{};
    std::array<uint8_t, 24> FCloneDataMID{}; // bytes 20 to 23: the MID, least significant first

    // Upload results, streams, status and build
    bool FCodeMemErr = false;
    bool FCodeMemLicErr = false;
    bool FEEMemErr = false;
    bool FEEMemErrOver = false;
    bool FEEEMemErr = false;
    bool FEEEMemErrOver = false;
    bool FMemLicBug = false;
    bool FMemLicBug2 = false;
    bool FMemLicBug3 = false;
    bool FMemLicBug4 = false;
    TWatchApp AppWatch;
    QByteArray FLayoutEditStream;
    QByteArray FLayoutDebugStream;
    bool FRFProgramingStatus = false;
    bool FViewInfoConnectRFProg = false;
    bool FViewInfoDisConnectRFProg = false;
    bool FRAKTStatus = false;
    bool FViewInfoConnectRAKT = false;
    bool FViewInfoDisConnectRAKT = false;
    QString FCompilerOptions;
    QString FCompiler;
    bool FPreBuild = false;
    bool FPosBuild = false;
    bool FPreUpload = false;
    QString FCommandPreBuild;
    QString FCommandPosBuild;
    QString FCommandPreUpload;
    int32_t FShowBuildWindow = 0; // 1 never, 2 always, 3 only on errors, 4 on warnings or errors
    bool FAutoSkipOutBreak = false;
    bool FAutoSkipBreak = false;
    bool FSkipBreakPoint = false;
    bool FStopSkipBreakPoint = false;
    bool FAutoSkipAlert = false;
    bool FFLASHVerification = false;
    bool FEEPROMVerification = false;
    bool FEEEPROMVerification = false;
    bool FBuildAllowUpload = false;
    bool FProg = false;
    bool FEditModifi = false;
    QString FCfgFileName;
    QString FCfgFilePassword;
    int32_t IndexFile = 0; // scratch index, see GetSelectIndexFile and SearchFileinProject

    // What the project file keeps of the main window: the description, the input-box histories,
    // the desktop layout names, the tree's expanded states, and the debugger view settings as the
    // lines their owner writes.
    QStringList Description;
    TProjectHistories Histories;
    QStringList LayoutItems;
    bool SettingsExpand = true;
    std::array<bool, 5> ListExpand{true, true, true, true, true}; // C, HEX, ORVA, Config, Import
    QByteArray DebugViewLines;

    // Called with true by Modifi and false after a save, so that the main window can enable or
    // disable "Save Project".
    std::function<void(bool)> OnSaveEnabled;
    // Called by SaveUseLayout when the settings save the desktop automatically: the main window
    // stores its current desktop under the name selected in its layout box.
    std::function<void()> OnSaveDesktop;

    // The terminal pane's part of loading and saving: after a project was read it shows the macro
    // sets and the send history of the current mode; before one is written it stores the data
    // field's history and the shown set's tab order and flags into Macros.
    std::function<void()> OnMacrosLoaded;
    std::function<void()> OnMacrosSaving;

    // The project tree without its widget, and the file-list operations that keep it and the five
    // lists in step. The tree dock shows Tree; the build and the project commands change it here.
    std::unique_ptr<TProjectTree> Tree;
    std::unique_ptr<TProjectFileLists> Files;

    // The window's part of closing a project (caption, Desktop menu, project commands, the network
    // and terminal panes); Open is true when another project is opened right after.
    std::function<void(bool Open)> OnClosed;
    // The source editor's edits before the project closes: saved, or asked about with these
    // buttons; false (cancelled, or a save that failed) keeps the project open.
    std::function<bool(TButtonType Button)> OnCloseEditFiles;
    // The window's source and listing pages: hidden, and the home page shown.
    std::function<void()> OnCloseSourceLST;
    // The internal editor's part of OpenSource: the source page for ".c" files, else the listing.
    std::function<void(const TFileInPrj& SourceFile, int Line, uint8_t Cursor, bool Show, bool Focus)>
        OnOpenInEditor;

    // Marks the project as differing from its file.
    void Modifi();
    // After a command the active RF programmer and service tool announce their connection again.
    void ForgetConnectAnnouncements();
    // Index of the first selected HEX (ihexFile) or TR configuration (cnfgFile) entry, -1 for none
    // or any other type. Leaves the list's length in IndexFile.
    int32_t GetSelectIndexFile(TFileType FileT);
    // Recomputes the four selection fields from the lists.
    void UpdateSelectFile();
    // Finds a file by its exact absolute path in the list of its type; the last match wins.
    bool SearchFileinProject(const QString& FileName, TFileType TypeF, int32_t& Index);

    // Reads a project file into this project; on any failure the project is closed and the
    // failure reported. True when the project is open.
    bool LoadFilePrj(const QString& FileName);
    // Writes the project to FileName. Rewrite false asks before replacing a file and drops its
    // [UserLayout]; Archive writes the project file of an archive copy. True when written.
    bool SaveFilePrj(const QString& FileName, bool Rewrite, bool Archive);
    // Writes only the last-used desktop layouts into the project file and, when the settings ask for
    // it, the current desktop.
    void SaveUseLayout();

    // Writes BackupData to a backup file (BackupMID: the Clone MID form) and empties BackupData.
    bool SaveBackup(const QString& FileName, bool BackupMID);
    // Reads the entry for the connected module from a backup file into BackupData and
    // FBackupDataMID. KRO is true for network restores, false for the Clone MID wizard.
    bool LoadBackup(bool KRO, const QString& FileName);
    // Reads a MID file into FCloneDataMID and checks that it belongs to the connected module.
    bool LoadMID(const QString& FileName);
    // Progress name of a network upload kind; empty for the kinds without one.
    static QString UpTypeToString(TKROUpload UpType);

    // Keeps the breakpoints' names, skip settings and hit counts in BackBreakpoints before a build.
    void BackupBreakpoints();
    // ClearFile true deletes the build outputs of a source (.occ, .fcs, .var, .asm, .err, .hex,
    // .lst; read-only or not, failures ignored) and logs it; false marks the project's HEX image
    // built from the source as missing. True when something in the project changed.
    bool CleanTarget(const TFileInPrj& SourceFile, bool ClearFile);
    // Adds a HEX image to HexaFile and the tree after checking it is meant for the project's
    // module; a file already in the project becomes the used one again.
    bool AddHexaFile(const QString& FileName, bool NameInfo, bool MessageView, bool Select, bool Focused);
    // Shows a file at a 1-based line in the editor the settings choose; Mode 1 forces the internal
    // one. Cursor 0 puts the caret on the line, 1 and 2 mark it.
    void OpenSource(const TFileInPrj& SourceFile, int Line, uint8_t Cursor, uint8_t Mode, bool Show,
                    bool Focus);
    // Hides the source and listing pages and shows the home page.
    void CloseSourceLST();
    // Closes the project. Cancel on the save question returns false with nothing closed; so does a
    // save that failed, so that no change is lost.
    bool CloseProject(bool Open, TButtonType Button);

    // The list that holds files of a type, or nullptr for prjFile, fFolder and cnfgZipFile.
    PListFile ListForType(TFileType FileT);
    // The five lists in project-file order: C, HEX, ORVA, Config, Import.
    std::array<PListFile, 5> Lists();

private:
    void Log(const QString& line);
    void ReadProjectFile(const QString& FileName);
    void WriteProjectFile(const QString& FileName, bool Rewrite, bool Archive);
    void ClearAfterFailedLoad();
};

// The one project of the run; created with the settings at start, freed with the main window.
extern TProject* CurrentProject;
TProject* CreateCurrentProject();
void FreeCurrentProject();
