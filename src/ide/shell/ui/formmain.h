#pragma once

#include "ide/shell/deviceactions.h"
#include "logs/terminalfields.h"
#include "project/ui/desktophost.h"
#include "state/transportlists.h"

#include <QMainWindow>
#include <QStringList>

#include <memory>

class TBuildCommands;
class TConnectionCommands;
class TDeviceCommands;
class TDeviceManagerLink;
class TDebuggerLink;
class TGWToolLink;
class TProgrammingUi;
class TProjectPages;
class TProjectTreePane;
class TQuestionTurns;
class TSourceDocuments;
class TDesktopMenu;
class TDockPanes;
class TEditCommands;
class THelpCommands;
class THttpWeb;
class TLogPanes;
class TLogTerminal;
class TMainActions;
class TMainHosts;
class TMainStatusBar;
class TMainToolBars;
class TmyUSBDevice;
class TMIDScanList;
class TNetworkManager;
class TServiceToolLink;

// The main window: a thin frame that puts the docks, menus, toolbars and status bar together and
// runs the program's start (FormCreate, FormShow) and its orderly end (closeEvent, destructor).
// Each pane and command group is a class of its own.
class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    // args: the command line without the program name.
    explicit TFormMain(const QStringList& args, QWidget* parent = nullptr);
    ~TFormMain() override;

    // The window's show-time set-up (the command line, the device, the window's place), run once: at
    // the first showing, or before it when called.
    void PrepareFirstShow();
    // The project named on the command line (read at the first showing).
    QString CommandLineProject() const { return FCommandLineProject; }
    QString LastProject() const { return FLastProject; }
    QString ProgramVersion() const { return FProgramVersion; }

    // Opens a project file into the current project and shows it.
    bool OpenProject(const QString& fileName);
    // The window's no-project (false) and project (true) states.
    void SetProjectOpened(bool opened);
    // Stops the terminal's auto-repeat: timer off, repeat box off, send box enabled.
    void StopTermRepeat();
    // Enables the device-dependent commands for a device that became ready or unready.
    void UpdateDeviceActions(bool ready, bool keepToolPanel);
    // The device went away: the debug state, the RF programmer's dialog and state and (unless kept)
    // the service tool's panel end with it.
    void DeviceWentAway(bool keepToolPanel);
    // The same rules while RF programming or the service tool takes the device.
    void UpdateRFProgActions(bool active);
    // Applies availability rules to the commands and controls they name.
    void ApplyDeviceRules(const TDeviceActionResult& rules);
    TDeviceActionFacts DeviceFacts() const;
    bool FDeviceReady = false;
    // Shows the dock window of a View action tag (nothing while a manual operation runs).
    void ShowWindow(int tag);
    // Starts the Help menu's Check for Update.
    void CheckUpdate();
    // The number of USB devices attached at the first showing.
    int USBDeviceCount() const { return FUSBDeviceCount; }
    // Whether the last close was refused.
    bool CloseRefused() const { return FCloseRefused; }
    // The program stopped being the foreground application: while the wait window or the network
    // progress dialog is up, the keyboard goes back to this window for when the user returns.
    void ApplicationDeactivated();

    // The questions the program asks of its own accord, one at a time over the shown window.
    TQuestionTurns* Questions = nullptr;
    TMainActions* Actions = nullptr;
    TLogPanes* Logs = nullptr;
    TDockPanes* Docks = nullptr;
    TMainStatusBar* Status = nullptr;
    TMainHosts* Hosts = nullptr;
    TEditCommands* Edit = nullptr;
    THelpCommands* Help = nullptr;
    TDesktopMenu* DesktopMenu = nullptr;
    TMainToolBars* ToolBars = nullptr;
    TBuildCommands* Build = nullptr;
    // The links, the status bar's connection state and the device commands.
    TConnectionCommands* Connection = nullptr;
    TNetworkManager* Network = nullptr;
    // The device manager: connecting and locking, quick access, its windows.
    TDeviceManagerLink* DeviceManager = nullptr;
    // The debugger's windows, commands and hooks.
    TDebuggerLink* Debugger = nullptr;
    // The service tool: its panel, modes, plug-ins and RF programming commands.
    TServiceToolLink* ServiceTool = nullptr;
    // The gateway tool's command, poll and hooks.
    TGWToolLink* GWTool = nullptr;
    // The service mode's MID list, which the device thread's MID scan fills.
    TMIDScanList* MIDScanTree = nullptr;
    TDesktopHost Desktop;
    TLogTerminal* LogTerminalView = nullptr;
    TProjectTreePane* ProjectTree = nullptr;
    // The Project Properties page and its commands.
    TProjectPages* Pages = nullptr;
    // The Programming menu's uploads, erases and programming mode.
    TProgrammingUi* Programming = nullptr;
    TSourceDocuments* Documents = nullptr;
    // Shows a C source in the Documents window's source page (the internal editor, in front).
    void OpenSource(const QString& path, const QString& name);
    // The terminal's entry controls (the terminal pane binds its controls to them) and its protocol
    // test packet as dotted hexadecimal text, written by the terminal's sends and rebuilt by the
    // network batch.
    TTerminalFields TerminalFields;
    QString FKROPacketText;
    TmyUSBDevice* USBDevice() const { return FUSBDevice.get(); }
    TDeviceCommands* DeviceCommands() const { return FDeviceCommands.get(); }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The toolkit's own list of windows and toolbars (a right click on the menu bar) is not
    // offered: windows are shown by the View commands, toolbars by the Toolbar menus.
    QMenu* createPopupMenu() override { return nullptr; }

private:
    void FormCreate();
    void CreateBuild();
    void CreateNetworkManager();
    void CreateProgramming();
    void FormShow();
    bool FormCloseQuery();
    bool FormClose();
    void FormDestroy();
    // Deletes every part of the window that reads the project, a device or this window.
    void DeleteParts();
    // Ends the device thread and closes the USB device it served.
    void EndDeviceThread();
    void StartUpdateCheck(bool explicitCheck);
    void AfterFirstFrame();
    void RebuildRecentMenu();
    void SelectProjectDesktop();
    void SetSaveEnabled(bool enabled);
    // The window's part of closing a project; open: another one follows at once.
    void ProjectClosed(bool open);
    void ApplyOptions();
    void BringToFront();
    void ReadCommandLine();
    void HeaderMenu(int headerCode);

    QStringList FArgs;
    QString FCommandLineProject;
    QString FLastProject;
    QString FProgramVersion;
    QString FOSLanguage;
    bool FShown = false;
    bool FClosed = false;
    bool FCloseRefused = false;
    bool FRestoreWindowPlacement = false;
    int FUpdateChecksRunning = 0;
    // The first showing's steps that wait for the window's first frame (AfterFirstFrame).
    bool FAfterFirstFrame = false;
    // The header code of the dock window whose header menu was opened last.
    int FHeaderWindow = 0;
    int FUSBDeviceCount = 0;
    TTransportLists FTransportLists;
    std::unique_ptr<TmyUSBDevice> FUSBDevice;
    std::unique_ptr<TDeviceCommands> FDeviceCommands;
};

// The one main window; nullptr before it exists and after it is gone.
extern TFormMain* FormMain;
