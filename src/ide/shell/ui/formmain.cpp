#include "ide/shell/ui/formmain.h"

#include "common/instancetable.h"
#include "common/messagesink.h"
#include "common/namedlookup.h"
#include "common/orvaos.h"
#include "common/systeminfo.h"
#include "common/ui/deleteshortcut.h"
#include "common/ui/forminfo.h"
#include "common/ui/mainwindowowner.h"
#include "common/ui/pickonlycombo.h"
#include "common/ui/windowfocus.h"
#include "device/com.h"
#include "device/libusblink.h"
#include "device/moduleconfig.h"
#include "device/moduleidentify.h"
#include "device/moduleupload.h"
#include "device/myusbdevice.h"
#include "device/udp.h"
#include "ide/build/orvaeditor.h"
#include "ide/build/ui/buildcommands.h"
#include "ide/build/ui/buildwindow.h"
#include "ide/build/ui/sourcedocuments.h"
#include "ide/build/ui/sourceeditor.h"
#include "ide/build/ui/sourcepage.h"
#include "device/devicecommands.h"
#include "device/programmingcommands.h"
#include "ide/programming/ui/formrfprogrammer.h"
#include "ide/programming/ui/programmingpage.h"
#include "ide/programming/ui/programmingui.h"
#include "ide/shell/commandline.h"
#include "ide/shell/deviceactions.h"
#include "ide/shell/devicestatus.h"
#include "ide/shell/dockwindows.h"
#include "ide/shell/infodevice.h"
#include "ide/shell/instanceleave.h"
#include "ide/shell/projectfilecommands.h"
#include "ide/shell/projectproperties.h"
#include "ide/shell/ui/archivecommand.h"
#include "ide/shell/ui/configtransferlink.h"
#include "ide/shell/ui/configurationcommand.h"
#include "ide/shell/ui/connectioncommands.h"
#include "ide/shell/ui/contexthelp.h"
#include "ide/shell/ui/debuggerlink.h"
#include "tools/debugger/ui/watchwindow.h"
#include "tools/servicetool/ui/ksmpage.h"
#include "ide/shell/ui/desktopmenu.h"
#include "ide/shell/ui/devicemanagerlink.h"
#include "ide/shell/ui/dockpanes.h"
#include "ide/shell/ui/editcommands.h"
#include "ide/shell/ui/formmessage.h"
#include "ide/shell/ui/gwtoollink.h"
#include "ide/shell/ui/helpcommands.h"
#include "ide/shell/ui/homepage.h"
#include "ide/shell/ui/logpanes.h"
#include "ide/shell/ui/mainactions.h"
#include "ide/shell/ui/mainhosts.h"
#include "ide/shell/ui/mainkeys.h"
#include "ide/shell/ui/mainstatusbar.h"
#include "ide/shell/ui/mainterminal.h"
#include "ide/shell/ui/maintoolbars.h"
#include "ide/shell/ui/questionturns.h"
#include "ide/shell/ui/networkmapkeys.h"
#include "ide/shell/ui/projectdropcommand.h"
#include "ide/shell/ui/projectpages.h"
#include "ide/shell/ui/projectpropertiespage.h"
#include "ide/shell/ui/projecttreepane.h"
#include "ide/shell/ui/servicemodelink.h"
#include "ide/shell/ui/servicetoollink.h"
#include "ide/shell/ui/sourcecommands.h"
#include "ide/shell/updatecheck.h"
#include "ide/shell/usbstartup.h"
#include "ide/shell/windowplacement.h"
#include "ide/terminal/ui/terminalpane.h"
#include "logs/logterminal.h"
#include "logs/logterminaltable.h"
#include "logs/outputlogs.h"
#include "network/configuploadrows.h"
#include "network/meshkro.h"
#include "network/midscanlist.h"
#include "network/networksettings.h"
#include "network/ui/formorvnetinfo.h"
#include "network/ui/networkmanager.h"
#include "network/ui/networktableview.h"
#include "network/ui/nodeinfotreeview.h"
#include "platform/instancebus.h"
#include "platform/internetconnection.h"
#include "platform/shellhelpers.h"
#include "project/dirwatch.h"
#include "project/newproject.h"
#include "project/projectfilelists.h"
#include "project/setupidefile.h"
#include "project/ui/formfileinfo.h"
#include "project/ui/formnewproject.h"
#include "project/ui/formsetupide.h"
#include "state/project.h"
#include "state/setupide.h"
#include "tools/clonemid/ui/formclonemid.h"
#include "tools/debugger/ui/debugoptionspage.h"
#include "tools/devicemanager/ui/formdevice.h"
#include "tools/trconfig/ui/formconfiguration.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRubberBand>
#include <QScopeGuard>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

TFormMain* FormMain = nullptr;

namespace {

QString ProgramFolder() {
    return QCoreApplication::applicationDirPath();
}

} // namespace

TFormMain::TFormMain(const QStringList& args, QWidget* parent) : QMainWindow(parent), FArgs(args) {
    FormMain = this;
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("ORVA IDE"));
    setDockNestingEnabled(true);
    SetMainWindowOwner(this);
    // The menus stay in the window's own menu bar: a desktop's global menu would take them out of
    // the window, and asking the session bus for one holds up the start.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    // The program's pick-only lists (module type, desktop, breakpoint mode ...) take no typing.
    DropTypingIntoPickOnlyLists();

    Questions = new TQuestionTurns(this);
    Actions = new TMainActions(*this);
    LogTerminalView = new TLogTerminal(LogTerminal(), this);
    Logs = new TLogPanes(*LogTerminalView, this);
    Docks = new TDockPanes(*this, *Logs);
    Status = new TMainStatusBar(*statusBar());
    // Until a project says otherwise, uploads are not verified.
    Status->SetHintTitle(11, QStringLiteral("Upload Verification Disabled"));
    Hosts = new TMainHosts(*Status, this);
    // The terminal log's occupancy bar is on its pane, made when the log window first shows.
    connect(Logs, &TLogPanes::TerminalLogMade, Hosts, [this] { Hosts->ProgressBarTerm = Logs->ProgressBarTerm; });
    Hosts->OnDeviceStatus = [this](const TUSBStatusView& v) {
        Actions->ApplyAvailability({{QStringLiteral("ActionShowGWTool"), v.GatewayTool},
                                    {QStringLiteral("ActionCDCORVA"), v.CDCORVA},
                                    {QStringLiteral("ActionCDCSPI"), v.CDCSPI},
                                    {QStringLiteral("ActionCDCUART"), v.CDCUART},
                                    {QStringLiteral("ActionRFProgrammerRemove"),
                                     CurrentProject && CurrentProject->FRFProgramingStatus}});
    };
    Desktop.Window = this;
    DesktopMenu = new TDesktopMenu(*Actions, Desktop, this);
    DesktopMenu->Manual = [this] { return FUSBDevice && FUSBDevice->Manual(); };
    DesktopMenu->BringToFront = [this] { BringToFront(); };
    ToolBars = new TMainToolBars(*this, *Actions, DesktopMenu->ComboBoxLayout);
    Edit = new TEditCommands(
        *Actions, *Logs, *LogTerminalView, [this] { return FUSBDevice && FUSBDevice->Manual(); }, this);
    FormCreate();
}

TFormMain::~TFormMain() {
    FormDestroy();
    if (FormMain == this)
        FormMain = nullptr;
    SetMainWindowOwner(nullptr);
}

void TFormMain::FormCreate() {
    // Other instances reach this one over the local message bus; a refused fourth instance asks
    // it to come to the front.
    connect(&InstanceBus(), &TInstanceBus::BringToFrontRequested, this, &TFormMain::BringToFront);
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            ApplicationDeactivated();
    });

    SetupIDE.PathConfiguration = QDir(ProgramFolder()).filePath(QStringLiteral("Configuration"));
    SetupIDE.PathFirmware = QDir(ProgramFolder()).filePath(QStringLiteral("Firmware"));
    // Both USB driver kinds of the devices are served by the one USB library here: the About box,
    // the copied system information and the archive name its version for each.
    SetupIDE.UsbDLLversion = GetUsbLibraryVersion();
    SetupIDE.WinUsbDLLversion = SetupIDE.UsbDLLversion;
    // The COM, UDP and cloud links exist before the settings fill their device lists.
    Connection = new TConnectionCommands(*this, FTransportLists);

    TSetupIDEFile::LoadIDEsetup(FTransportLists);
    TSetupIDEFile::LoadDevices(FTransportLists);
    TSetupIDEFile::LoadGWUserName();
    LoadOriginalOS(SetupIDE.OriginalOS, SetupIDE.ORVAOS, SetupIDE.PathConfiguration);
    // Closing the project saves this window's desktop when the automatic desktop save is on.
    Desktop.Attach(CurrentProject);
    CreateBuild();
    CurrentProject->OnSaveEnabled = [this](bool enabled) {
        SetSaveEnabled(enabled);
        // A save wrote the file anew: the " File" page shows its new time and size.
        if (!enabled && Pages)
            Pages->Properties->RefreshFileFacts();
    };
    TSetupIDEFile::OnProjectRecentChanged = [this] { RebuildRecentMenu(); };
    CurrentProject->OnClosed = [this](bool open) { ProjectClosed(open); };

    // The project tree in the "Project" dock; its build commands start the build.
    ProjectTree = new TProjectTreePane(*CurrentProject, this);
    Docks->DockByName(QStringLiteral("WinProject"))->setWidget(ProjectTree);
    connect(Build, &TBuildCommands::TreeChanged, ProjectTree, &TProjectTreePane::ReloadFromProject);
    ProjectTree->OnOpenSource = [this](const TFileInPrj& e, bool show) {
        CurrentProject->OpenSource(e, 1, 0, 0, show, false);
        // The source page (also beside another editor) and the listing page beside it.
        Documents->OpenSourceFiles(e.AbsPath);
    };
    TMainKeys::THooks keys;
    keys.DeviceTree = [this](bool expand) {
        TFormDevice* window = DeviceManager ? DeviceManager->Window() : nullptr;
        if (!window)
            return false;
        window->Action(expand ? QStringLiteral("ActionDeviceExpandAll") : QStringLiteral("ActionDeviceColapseAll"))
            ->trigger();
        return true;
    };
    keys.WindowKey = [this](const QWidget* editor, const QKeySequence& key) {
        if (editor->window() != this)
            return false;
        // The clipboard commands of the editor are its own, Shift+Del (Cut in every text field) too.
        static const QStringList editorOwn{"ActionPopupCut", "ActionPopupCopy", "ActionPopupPaste",
                                           "ActionPopupSelectAll", "ActionProjectRemoveMissing"};
        for (const QAction* a : findChildren<QAction*>(Qt::FindDirectChildrenOnly))
            if (a->shortcuts().contains(key))
                return !editorOwn.contains(a->objectName());
        return false;
    };
    new TMainKeys(*ProjectTree, std::move(keys), this);
    // Text fields take the Delete key away from the tree's Remove while they have the focus.
    RegisterDeleteShortcutOwner(ProjectTree->ActionProjectPopupRemove);
    ProjectTree->OnDropFiles = [this](const QStringList& paths, TTreeNode* target) {
        DropOnProjectTree(*ProjectTree, paths, target);
    };
    // The source and listing pages of the Documents window, with the syntax file's words.
    Documents = new TSourceDocuments(*Docks->WinDocument, *CurrentProject, this);
    Documents->OnShowDocuments = [this] { Docks->WinDocument->show(); };
    // The syntax file's words are read when the first file is shown.
    CurrentProject->OnOpenInEditor = [this, wordsRead = false](const TFileInPrj& e, int line, uint8_t cursor,
                                                               bool show, bool focus) mutable {
        if (!wordsRead) {
            wordsRead = true;
            if (TOrvaEditor words; words.Setup(SetupIDE.PathConfiguration))
                Documents->SetupMemo(words);
        }
        Documents->OpenInEditor(e, line, cursor, show, focus);
    };
    CurrentProject->OnCloseSourceLST = [this] { Documents->CloseSourceLST(); };
    // Sources removed from the project take their editor page with them: its edits are asked about.
    CurrentProject->Files->OnSourcesLeaving = [this](const QStringList& paths) {
        return Documents->SourcesLeaving(paths);
    };
    new TSourceCommands(
        *Actions, *Documents, *ProjectTree, [this] { return FUSBDevice && FUSBDevice->Manual(); }, this);
    // A source's edits are settled before its project goes, and written before a build of it.
    CurrentProject->OnCloseEditFiles = [this](TButtonType buttons) {
        // A folder name or a watch comment still being typed in place is an edit too: it is taken as
        // leaving its editor takes it, before the project asks about its changes. A refused name
        // keeps the project open with the editor back for its correction.
        if (!ProjectTree->SettleEdit())
            return false;
        if (Debugger && Debugger->WatchWindowMade())
            Debugger->WatchWindow()->FinishComment();
        return Documents->CloseSourceQuery(buttons);
    };
    Build->SaveSource = [this](const QString& path) { return Documents->SaveBeforeBuild(path); };
    connect(Build, &TBuildCommands::ReloadSourcePageRequested, Documents, &TSourceDocuments::ReloadSource);
    connect(Build, &TBuildCommands::NoListing, Documents, &TSourceDocuments::ListingMissing);
    // The build marks its messages' lines in the source editor once the editor is made.
    connect(Documents, &TSourceDocuments::EditorsMade, Build,
            [this] { Build->AttachEditor(Documents->SourcePageIfMade()->Editor); });
    connect(Build, &TBuildCommands::SourceCheckedChanged, ProjectTree, &TProjectTreePane::ShowBuildSource);
    Documents->OnFileProperties = [this](const QString& name, const QString& path) {
        TFileInPrj e;
        e.Name = name;
        e.AbsPath = path;
        TFormFileInfo form(this);
        form.ShowSourceFile(e);
    };
    // The folder watcher of the automatically built source: a change made by another program
    // rebuilds it; the tree points it at the used source.
    auto* watch = new TDirWatch(this);
    watch->SetWatchSubTree(false);
    watch->OnNotify = [this](TDirWatch*, TWatchAction action, const QString& name) {
        if (Build)
            Build->Driver.DirWatchNotify(int(action), name);
    };
    watch->OnError = [](TDirWatch*, int code, const QString& text) {
        TBuildDriver::DirWatchError(code, text);
    };
    // What the monitored source is when the watch begins, and what the program itself writes to a
    // source, are no changes: only another program's write builds.
    watch->OnChange = [this](TDirWatch* sender) {
        if (Build && sender->Running())
            Build->Driver.NoteMonitoredSource();
    };
    connect(Documents, &TSourceDocuments::SourceWritten, this,
            [this](const QString& path) { Build->Driver.NoteSourceOnDisk(path); });
    CurrentProject->Files->DirWatch = watch;
    // A message of the Build window opens its source at the line, marked as the message's kind.
    connect(Build->Window, &TBuildWindow::OpenSourceLine, this, [](const QString& file, int line, int mark) {
        TFileInPrj e;
        e.AbsPath = file;
        e.Name = QFileInfo(file).fileName();
        // The line is shown and marked where the user's editor is; the Build window keeps the focus.
        CurrentProject->OpenSource(e, line, uint8_t(std::clamp(mark, 0, 2)), 0, false, false);
    });
    ProjectTree->OnBuild = [this] { Actions->Action(QStringLiteral("ActionBuildTarget"))->trigger(); };
    ProjectTree->OnBuildUpload = [this] { Build->ActionProjectPopupBuildUploadExecute(); };
    ProjectTree->BuildUploadEnabled = [this] {
        return Actions->Action(QStringLiteral("ActionBuildUpload"))->isEnabled();
    };
    // The Project menu's twins of the tree's popup commands, refused while a device operation runs.
    const auto treeCommand = [this](const char* name, bool (TProjectTreePane::*run)()) {
        Actions->SetLive(QString::fromLatin1(name));
        connect(Actions->Action(QString::fromLatin1(name)), &QAction::triggered, this, [this, run] {
            if (FUSBDevice->Manual())
                return;
            // Called through a named tree: GCC's null check of a member-function-pointer call on a
            // member of this window tests a register it never set (a false report under UBSan).
            TProjectTreePane& tree = *ProjectTree;
            if ((tree.*run)() && Pages)
                Pages->UpdateBuildActions();
        });
    };
    treeCommand("ActionRemoveItem", &TProjectTreePane::ActionRemoveItemExecute);
    treeCommand("ActionFileInfo", &TProjectTreePane::ActionFileInfoExecute);
    treeCommand("ActionProjectRemoveMissing", &TProjectTreePane::ActionProjectRemoveMissingExecute);
    // The menu's Remove Missing Files removes the missing files of the whole project: it is offered
    // whenever some list holds one, whichever node of the tree is selected.
    connect(ProjectTree, &TProjectTreePane::TreeActionsChanged, this, [this] {
        const bool open = CurrentProject && !CurrentProject->FName.isEmpty();
        const bool focused = open && ProjectTree->hasFocus();
        Actions->ApplyAvailability(
            {{QStringLiteral("ActionRemoveItem"), focused && ProjectTree->SelectedInSection()},
             {QStringLiteral("ActionFileInfo"), focused && ProjectTree->SelectedIsFile()},
             {QStringLiteral("ActionProjectRemoveMissing"), open && ProjectTree->AnyMissing()}});
    });
    connect(Actions->Action(QStringLiteral("ActionAddExistingItem")), &QAction::triggered, this, [this] {
        if (!FUSBDevice->Manual())
            ProjectTree->ActionExistingItemExecute();
    });
    ProjectTree->OnArchive = [this] {
        if (QAction* a = Actions->Action(QStringLiteral("ActionArchive")); a && a->isEnabled())
            a->trigger();
    };
    ProjectTree->Lists.OnBuildActionsChanged = [this] {
        if (Pages)
            Pages->UpdateBuildActions();
    };
    TFormSetupIDE::OnApplied = [this] { ApplyOptions(); };
    // The home page's commands, recent projects and web links.
    Docks->Home->OnCommand = [this](int tag) {
        static const char* const actions[] = {"ActionProjectNew", "ActionProjectOpen", "ActionProjectClose",
                                              "ActionWebHome",    "ActionWebSupport",  "ActionWebNews",
                                              "ActionWebFAQ"};
        if (QAction* a = Actions->Action(QString::fromLatin1(actions[tag - 11])); a && a->isEnabled())
            a->trigger();
    };
    Docks->Home->OnOpenRecent = [this](const QString& file) {
        if (!FUSBDevice->Manual() && CurrentProject->CloseProject(true, cbCancelNoYes))
            OpenProject(file);
    };
    Docks->Home->OnShowRecentLocation = [](const QString& file) { ShowInExplorer(file); };
    Docks->Home->OnRemoveRecent = [](int index) {
        if (InfoShow(0, mtConfirmation, QStringLiteral("Remove project from history?"), cbYesNo, 280, 1) == 1)
            TSetupIDEFile::RemoveProjectRecent(index);
    };
    Desktop.ApplyFactoryLayout = [this](const QString&) { Docks->ApplyDesignLayout(); };
    // A desktop stored without the service tools' window leaves it nowhere: it docks beside the
    // Documents window.
    Desktop.MayBeLeftOut = Docks->DockByName(QStringLiteral("WinRAKT"));
    Desktop.PlaceLeftOut = [this](QDockWidget* dock) { Docks->DockBesideDocuments(dock); };
    Desktop.ApplyGeometry = [this](const QByteArray& geometry) {
        // Every desktop has the Documents window open; the window state holds only the docks.
        Docks->WinDocument->show();
        // The window state always follows the desktop; its place only while a desktop may move it.
        const QRect keep = this->geometry();
        restoreGeometry(geometry);
        if (isMaximized())
            return;
        if (!FRestoreWindowPlacement) {
            setGeometry(keep);
            return;
        }
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            setGeometry(
                DesktopWindowPlacement(this->geometry(), screen->availableSize(), SetupIDE.CenterWindow));
    };

    CreateNetworkManager();

    // The device thread and its command handlers; the programming handlers report through the
    // main window's hosts.
    FUSBDevice = std::make_unique<TmyUSBDevice>(Hosts);
    // A loaded project has the connected module identified again by this thread.
    SetMainDeviceThread(FUSBDevice.get());
    RegisterProgModeHandlers(*FUSBDevice, *Hosts);
    RegisterUploadHandlers(*FUSBDevice, *Hosts);
    RegisterConfigHandlers(*FUSBDevice, *Hosts);
    Hosts->AttachDevice(*FUSBDevice);
    Hosts->OnEndProgEnabled = [this](bool on) {
        Actions->ApplyAvailability({{QStringLiteral("ActionEndProg"), on}});
    };
    Hosts->OnKSMTerminated = [this] {
        UpdateDeviceActions(true, false);
        UpdateRFProgActions(false);
        Connection->SetKSMActive(false);
        if (ServiceTool && ServiceTool->KSM)
            ServiceTool->KSM->SessionTerminated();
        // An editor open on the module that left the service mode can no longer reach it; its
        // changes are dropped without the question to save them.
        if (TFormConfiguration* editor = TFormConfiguration::Instance(); editor && editor->isVisible()) {
            editor->ClearModified();
            editor->reject();
        }
    };
    FDeviceCommands = std::make_unique<TDeviceCommands>(*FUSBDevice, *Hosts);
    Connection->AttachDevice(*FUSBDevice);
    new TMainTerminal(*this);
    DeviceManager = new TDeviceManagerLink(*this, FTransportLists);
    DeviceManager->Attach();
    FUSBDevice->start(QThread::HighPriority);
    // The Project Properties page and the commands around it; a build that stops on its settings
    // shows them. The programming options are one of its pages.
    Pages = new TProjectPages(*this);
    connect(Build, &TBuildCommands::ShowProjectPropertiesRequested, Pages,
            [this](int page) { Pages->ShowProjectProperties(page, false); });
    CreateProgramming();
    // The "TR Configuration" command and the configuration editor's links.
    new TConfigurationCommand(*this);
    Debugger = new TDebuggerLink(*this);
    Debugger->Attach();
    Edit->ClearDebugData = [this] {
        if (Debugger)
            Debugger->ClearDebugData();
    };
    // The tool's panel works on the project the settings created.
    ServiceTool = new TServiceToolLink(*this);
    ServiceTool->Attach();
    GWTool = new TGWToolLink(*this);
    GWTool->Attach();
    Edit->ToolCopy = [this](QWidget* focus, const QString& separator, QStringList& lines) {
        return GWTool->Copy(focus, separator, lines);
    };

    LogTerminalView->Start();

    THelpCommands::THost help;
    help.Window = this;
    help.Manual = [this] { return FUSBDevice && FUSBDevice->Manual(); };
    help.SaveSettings = [this] { return TSetupIDEFile::SaveIDEsetup(FTransportLists); };
    help.ProgramDir = ProgramFolder();
    help.ProgramVersion = [this] { return FProgramVersion; };
    help.OSLanguage = [this] { return FOSLanguage; };
    help.DeviceFacts = [this](TSystemInfoFacts& facts) {
        facts.Interface = FUSBDevice ? FUSBDevice->DeviceInterface() : iNone;
        facts.Device = CurrentInfoDevice(facts.Interface, FTransportLists);
    };
    // The Copy of a message box about a USB device that needs the maker's help.
    TFormMessage::OnCopyDeviceInfo = [this] {
        return CurrentUSBDeviceInfo(FUSBDevice ? FUSBDevice->DeviceInterface() : iNone, FTransportLists,
                                    false, QStringLiteral("Note: bootloader missing"));
    };
    // Over a floating network map the progress dialog stays in front of the main window, so a box
    // asked for while it shows belongs to it.
    TFormMessage::OnFrontOwner = [this]() -> QWidget* {
        const QDockWidget* map = Docks->DockByName(QStringLiteral("WinNetworkMap"));
        return map && map->isFloating() && FormORVNETinfo && FormORVNETinfo->isVisible() ? FormORVNETinfo
                                                                                         : nullptr;
    };
    Help = new THelpCommands(*Actions, help, this);
    // The "What is this" pick of this window and of the network manager's progress dialog.
    new TContextHelp([this](int topic) { Help->ShowTopic(topic); }, this);
    TFormORVNETinfo::OnHelpTopic = [this](int topic) { Help->ShowTopic(topic); };

    connect(Actions->Action(QStringLiteral("ActionExit")), &QAction::triggered, this, &QWidget::close);
    connect(Actions->Action(QStringLiteral("ActionCheckUpdate")), &QAction::triggered, this,
            &TFormMain::CheckUpdate);
    // The project's file commands wait while a device operation runs.
    connect(Actions->Action(QStringLiteral("ActionProjectSave")), &QAction::triggered, this, [this] {
        if (!FUSBDevice->Manual() && CurrentProject && !CurrentProject->FName.isEmpty())
            CurrentProject->SaveFilePrj(CurrentProject->FFileName, true, false);
    });
    connect(Actions->Action(QStringLiteral("ActionArchive")), &QAction::triggered, this, [this] {
        RunArchiveCommand(this, FTransportLists, FProgramVersion, FOSLanguage, nullptr,
                          FUSBDevice ? FUSBDevice->DeviceInterface() : iNone);
    });
    connect(Actions->Action(QStringLiteral("ActionProjectOpen")), &QAction::triggered, this, [this] {
        if (FUSBDevice->Manual())
            return;
        const QString file =
            QFileDialog::getOpenFileName(this, QStringLiteral("Open project file"), SetupIDE.OpenProjektDir,
                                         QStringLiteral("Project IDE ORVA file (*.orvaprj)"));
        if (file.isEmpty())
            return;
        SetupIDE.OpenProjektDir = QFileInfo(file).absolutePath() + QLatin1Char('/');
        if (CurrentProject->CloseProject(true, cbCancelNoYes))
            OpenProject(file);
    });
    connect(Actions->Action(QStringLiteral("ActionProjectSaveAs")), &QAction::triggered, this, [this] {
        if (FUSBDevice->Manual() || CurrentProject->FName.isEmpty())
            return;
        // The save asks itself before it replaces a file.
        const QString file = QFileDialog::getSaveFileName(
            this, QStringLiteral("Save project to file"), SetupIDE.SaveProjektDir,
            QStringLiteral("Project IDE ORVA file (*.orvaprj)"), nullptr, QFileDialog::DontConfirmOverwrite);
        if (file.isEmpty())
            return;
        SetupIDE.SaveProjektDir = QFileInfo(file).absolutePath() + QLatin1Char('/');
        TSaveProjectAs saveAs;
        saveAs.Reopen = [this](const QString& name) { return OpenProject(name); };
        saveAs.Run(file, Desktop.Names);
    });
    // New Project: the dialog closes the open project, makes the new one and opens it here.
    TFormNewProject::OnCloseProject = [] { return CurrentProject->CloseProject(true, cbNoYes); };
    TFormNewProject::OnProjectCreated = [this](const QStringList& layoutNames) {
        // A new project's desktops arrange the docks but leave the window where the user has it.
        FRestoreWindowPlacement = false;
        Desktop.Names = layoutNames.isEmpty() ? QStringList{QStringLiteral("<none>")} : layoutNames;
        Desktop.Current = 0;
        DesktopMenu->Refill();
        // The Communication log lives in the window: the project before takes its lines along.
        Logs->SPILog->Clear();
        setWindowTitle(MainCaptionText(1, CurrentProject->FName, FProgramVersion));
        SetProjectOpened(true);
        ProjectTree->ReloadFromProject();
        ProjectTree->setCurrentItem(ProjectTree->topLevelItem(TProjectTree::ProjectNode));
        SelectProjectDesktop();
        Programming->AutoUploadChanged();
        Programming->ShowVerificationPanel();
        // Its breakpoints, watch views and their names replace the closed project's, as on opening.
        Debugger->ProjectLoaded();
        // The new project opens on its properties, first page, at the top.
        Pages->Properties->SetViewProjectProperties();
        Pages->ShowProjectProperties(ppFile, true);
    };
    TFormNewProject::OnCreateFailed = [this] {
        Actions->Action(QStringLiteral("ActionProjectClose"))->trigger();
    };
    // A new project starts with the network manager's default columns, hops and flags.
    TNewProject::OnDefaults = [](TProject& p) { SetDefaultMapSettings(p.ORVNETMap); };
    connect(Actions->Action(QStringLiteral("ActionProjectNew")), &QAction::triggered, this, [this] {
        if (FUSBDevice->Manual())
            return;
        BringToFront();
        TFormNewProject form(this);
        form.exec();
    });
    connect(Actions->Action(QStringLiteral("ActionProjectClose")), &QAction::triggered, this, [this] {
        if (!FUSBDevice->Manual())
            CurrentProject->CloseProject(false, cbCancelNoYes);
    });
    for (const char* name : {"ActionCloseWindow", "ActionCloseAll"}) {
        connect(Actions->Action(QString::fromLatin1(name)), &QAction::triggered, this, [this, name] {
            if (FUSBDevice->Manual())
                return;
            const bool all = qstrcmp(name, "ActionCloseAll") == 0;
            // The window the keyboard is in when the command comes: a closed window hands the
            // keyboard on, and the window that then has it stays open.
            QWidget* focus = QApplication::focusWidget();
            for (size_t i = 0; i < DockWindows.size(); ++i)
                if (QDockWidget* d = Docks->Dock(int(i)); d && (all || d->isAncestorOf(focus)))
                    d->hide();
            // The Documents window is the central area here, but it closes like the other windows:
            // View > Documents, a source or the properties opening, or a desktop bring it back.
            if (all || Docks->WinDocument->isAncestorOf(focus))
                Docks->WinDocument->hide();
        });
    }
    for (size_t i = 0; i < DockWindows.size(); ++i) {
        const TDockWindowInfo& info = DockWindows[i];
        if (info.ViewTag > 0)
            connect(Actions->Action(QStringLiteral("ActionView") + QString::fromLatin1(info.Name).mid(3)),
                    &QAction::triggered, this, [this, tag = info.ViewTag] { ShowWindow(tag); });
        // The header menu of each dock window: Close. Only its title bar opens it; a right click
        // inside the window belongs to the window's own popup.
        if (QDockWidget* d = Docks->Dock(int(i))) {
            d->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(d, &QWidget::customContextMenuRequested, this,
                    [this, d, code = info.HeaderCode](QPoint pos) {
                        if (!d->widget() || !d->widget()->geometry().contains(pos))
                            HeaderMenu(code);
                    });
        }
    }
    connect(Actions->Action(QStringLiteral("ActionWinClose")), &QAction::triggered, this, [this] {
        if (FUSBDevice->Manual())
            return;
        const int dock = DockByHeaderCode(FHeaderWindow);
        if (QDockWidget* d = dock >= 0 ? Docks->Dock(dock) : nullptr)
            d->hide();
    });
    // The Alt+X break of a running upload or long command.
    auto* breakAction = new QAction(this);
    breakAction->setShortcut(QKeySequence(QStringLiteral("Alt+X")));
    connect(breakAction, &QAction::triggered, this, [this] { FUSBDevice->BreakUpload(); });
    addAction(breakAction);
}

void TFormMain::CreateNetworkManager() {
    // The network manager takes its dock and reports the network operations: it is their host.
    Network = new TNetworkManager;
    QDockWidget* dock = Docks->DockByName(QStringLiteral("WinNetworkMap"));
    delete dock->widget();
    dock->setWidget(Network);
    SetNetworkHost(Network);
    SetConfigUploadPage(Network);
    TFormORVNETinfo::SetWindows(dock, this);
    MIDScanTree = new TMIDScanList(this);
    TFormORVNETinfo::SetMIDScanTree(MIDScanTree);
    TFormORVNETinfo::ServiceModeMID = [this] { return FUSBDevice ? FUSBDevice->FKSM.MID : 0u; };
    TFormORVNETinfo::OnTransportAbort = [this](bool abort) {
        Connection->COM().Abort().store(abort);
        Connection->UDP().Abort().store(abort);
    };
    TFormORVNETinfo::OnFrameEnabled = [this](bool enabled) {
        for (QDockWidget* d : findChildren<QDockWidget*>())
            d->setEnabled(enabled || d->widget() == Network);
        statusBar()->setEnabled(enabled);
        for (QToolBar* t : findChildren<QToolBar*>())
            if (t != Network->ToolBarNetworkManager)
                t->setEnabled(enabled);
    };
    new TNetworkMapKeys(*dock, *Network, this);
    // The node tree of the table view is one of the edit commands' views.
    Edit->AddInfoTree(static_cast<TNetworkTableView*>(Network->GridMeshMap)->TreeTableView, ecTableViewTree);
    Network->TerminalFields = &TerminalFields;
    Network->KROPacketText = &FKROPacketText;
    // The project tree's walks and removals reach the upload pages' sources.
    CurrentProject->Files->OnSectionWalked = [this](int section) { Network->ProjectSectionWalked(section); };
    CurrentProject->Files->OnFilesRemoved = [this] { Network->ProjectFilesRemoved(); };
    // Panel 6 counts a network operation's steps as a progress bar; a text puts it back to text.
    // Emptying it leaves what the device said there (gone, in error), also what it said meanwhile.
    Network->OnStatusText = [this](const QString& html) {
        if (Status->ProgressDone() && html.isEmpty())
            return;
        if (html.isEmpty() && Status->PanelDark(6))
            return;
        Status->SetText(6, html);
    };
    Network->OnStatusProgressEnd = [this] { Status->ProgressDone(); };
    Network->OnStatusProgress = [this](int position, int maximum) {
        if (!Status->ProgressShown() || Status->ProgressMaximum() != maximum)
            Status->ProgressStart(maximum);
        Status->ProgressPosition(position);
    };
    Network->OnStartKROClone = [this](const QString& mid) { RunNetworkKROClone(this, mid); };
    Network->OnAskArchivePassword = &TProgrammingUi::AskArchivePassword;
    Network->OnModuleMIDChanged = [this](const QString& mid) {
        if (Status->Text(8).startsWith(QLatin1String("MID: ")))
            Status->SetText(8, QStringLiteral("MID: ") + mid);
    };
    Network->OnConnectionUp = [this] { return Connection && Connection->ModuleAccess(); };
    Network->OnShowModuleInfo = [this](bool show) {
        if (Programming)
            Programming->ShowModuleInfo(show);
    };
    Network->OnCheckFastSPIModeKRO = [this](bool newerCoordinator) {
        return Connection->CheckFastSPIModeKRO(newerCoordinator);
    };
    Network->OnMainAction = [this](const QString& name) { return Actions->Action(name); };
    Network->OnDeviceIdle = [this] { return !(FUSBDevice && FUSBDevice->Manual()); };
    Network->OnModuleAccess = [this] { return Connection && Connection->ModuleAccess(); };
    Network->OnDeviceReady = [this] {
        return FDeviceReady || !FUSBDevice || FUSBDevice->DeviceInterface() != iUSB;
    };
    const auto kroItem = [this]() -> TTreeNode* {
        TTreeNode* module = ProjectTree ? ProjectTree->Model.Top(TProjectTree::ModuleNode) : nullptr;
        return module && int(module->Children.size()) > TProjectTree::KroItem
                   ? module->Child(TProjectTree::KroItem)
                   : nullptr;
    };
    Network->OnCheckKROTreeItem = [this, kroItem] {
        TTreeNode* item = kroItem();
        if (!item || item->Checked)
            return false;
        item->Checked = true;
        ProjectTree->Redraw();
        // The properties page's protocol switch follows the item, with its "Get".
        if (Pages && Pages->Properties)
            Pages->Properties->ShowKROChecked(true);
        return true;
    };
    Network->OnKROVersionSwitched = [this](int index) {
        if (Pages && Pages->Properties)
            Pages->Properties->ShowKROVersion(index);
        Connection->SetTerminalMode(mKROTest);
    };
    Network->OnKROTreeItemText = [this, kroItem](const QString& html) {
        if (TTreeNode* item = kroItem()) {
            item->Caption = html;
            ProjectTree->Redraw();
        }
    };
    connect(dock, &QDockWidget::dockLocationChanged, Network, [this] {
        if (QAction* fit = Network->Action(QStringLiteral("ActionNetworkFit")); fit && fit->isEnabled())
            fit->trigger();
    });
}

void TFormMain::CreateBuild() {
    // The Build window of the build commands takes the Build dock; its log list is the one the edit
    // commands serve.
    Build = new TBuildCommands(*CurrentProject, SetupIDE, OutputLogs(), this);
    Build->IsManualMode = [this] { return FUSBDevice && FUSBDevice->Manual(); };
    Build->IsDeviceReady = [this] { return FDeviceReady; };
    QDockWidget* dock = Docks->DockByName(QStringLiteral("WinBuild"));
    delete dock->widget();
    dock->setWidget(Build->Window);
    Logs->LogBuildList = Build->Window->LogBuildList;
    Logs->LogBuildList->setContextMenuPolicy(Qt::CustomContextMenu);
    Logs->LogBuildList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Edit->AddLogView(Logs->LogBuildList);
    connect(Actions->Action(QStringLiteral("ActionBuildTarget")), &QAction::triggered, Build,
            &TBuildCommands::ActionBuildExecute);
    connect(Actions->Action(QStringLiteral("ActionBuildUpload")), &QAction::triggered, Build,
            &TBuildCommands::ActionBuildUploadExecute);
    connect(Actions->Action(QStringLiteral("ActionCleanTarget")), &QAction::triggered, Build,
            &TBuildCommands::ActionCleanTargetExecute);
    // Cleaned outputs leave no HEX image to upload until one is built or added again.
    connect(Build, &TBuildCommands::OutputsCleaned, this,
            [this] { Actions->Action(QStringLiteral("ActionProjectPopupUploadHEX"))->setEnabled(false); });
    connect(Build, &TBuildCommands::ShowBuildWindowRequested, this, [this] { ShowWindow(12); });
    connect(Build, &TBuildCommands::ShowOutputWindowRequested, this, [this] { ShowWindow(13); });
    connect(Build, &TBuildCommands::ShowUploadLogWindowRequested, this, [this] { ShowWindow(16); });
    connect(Build, &TBuildCommands::BringToFrontRequested, this, &TFormMain::BringToFront);
    // A double click on the Output log's last build result brings the Build window; on the line
    // that announced the USB device taken over from another instance, the device's information.
    connect(Logs->LogOutList, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.row() == Build->Driver.FBuildResultRow)
            Docks->ShowDock(DockByViewTag(12));
        else if (index.row() == Connection->Messages().OutputLogIndex && InstanceDevice &&
                 InstanceDevice->Instance != 255 && DeviceManager)
            DeviceManager->ActionDeviceInfoExecute();
    });
}

void TFormMain::CreateProgramming() {
    TProgrammingUi::TParts parts;
    parts.Window = this;
    parts.Actions = Actions;
    parts.Status = Status;
    parts.Hosts = Hosts;
    parts.Tree = ProjectTree;
    parts.Build = Build;
    parts.Device = FUSBDevice.get();
    parts.Commands = FDeviceCommands.get();
    parts.DeviceReady = [this] { return FDeviceReady; };
    parts.UpdateDeviceStatus = [this] { Connection->UpdateDeviceStatus(true, NO); };
    parts.CheckFastSPIMode = [this] { return Connection->CheckFastSPIMode(); };
    parts.CheckModeChanged = [this] {
        Connection->SetCheckMode(CurrentProject && CurrentProject->FCheckMode);
    };
    parts.StopTermRepeat = [this] { StopTermRepeat(); };
    parts.SetTerminalMode = [this](int mode) { Connection->SetTerminalMode(mode); };
    parts.PropertiesHost = Pages->Properties->ProgrammingHost;
    parts.ExitDebugState = [this] {
        if (Debugger)
            Debugger->ExitDebugState();
    };
    parts.SetupDebugBuffers = [this] {
        if (Debugger)
            Debugger->ClearDebugData();
    };
    Programming = new TProgrammingUi(parts, this);
    if (TProgrammingPage* page = Programming->Page())
        Pages->Properties->TakePreUploadGroup(page->BoxPreUpload);
    // A module that enters programming mode by itself while the automatic upload is on is uploaded
    // once, from the event loop, after the device thread's check.
    Hosts->OnArmAutoUpload = [this] {
        TProgrammingCommands& commands = Programming->Commands();
        if (commands.AutoUploadRunning)
            return false;
        commands.AutoUploadRunning = true;
        Hosts->AutoUploadArmed.store(true);
        QTimer::singleShot(1, this, [this] {
            Programming->Commands().ActionUploadExecute();
            Programming->Commands().AutoUploadRunning = false;
            Hosts->AutoUploadArmed.store(false);
        });
        return true;
    };
    // A module left half-upgraded is recovered with a plug-in from the module information command.
    Connection->UploadPluginFile = [this](const QString& file) {
        return Programming->Commands().UploadPluginFile(file, false);
    };
    // The Upload and Erase buttons drop down the upload and erase selections.
    for (const auto& [button, menu] : {std::pair{"ProgramToolButton1", Programming->UploadPopup()},
                                       {"ProgramToolButton10", Programming->ErasePopup()}}) {
        QAction* a = ToolBars->Item(QString::fromLatin1(button));
        if (!a)
            continue;
        a->setMenu(menu);
        for (QToolBar* bar : findChildren<QToolBar*>())
            if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a)))
                b->setPopupMode(QToolButton::MenuButtonPopup);
    }
    // The configuration editor's transfers (the editor itself takes F5 while it is open).
    new TConfigTransferLink(*this);
    // Build Target + Upload hands its image over to the upload.
    connect(Build, &TBuildCommands::UploadRequested, this, [this](bool hexOnly, bool allAreas) {
        TProgrammingCommands& commands = Programming->Commands();
        commands.UploadHexOnly = hexOnly;
        commands.UploadWholeHex = allAreas;
        commands.ActionUploadExecute();
    });
}

void TFormMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    PrepareFirstShow();
}

void TFormMain::PrepareFirstShow() {
    if (!FShown)
        FormShow();
}

void TFormMain::FormShow() {
    FShown = true;
    // Set up before the window shows (the start opens its project first): what the start asks (the
    // project's compiler, a newer firmware) comes over the window once it is on the screen.
    if (!isVisible())
        Questions->Hold();
    FCommandLineProject.clear();
    // The program's hints show on sky blue, in dark text whatever the desktop's hints are.
    QPalette hints = QToolTip::palette();
    hints.setColor(QPalette::ToolTipBase, QColor(0xA6, 0xCA, 0xF0));
    hints.setColor(QPalette::ToolTipText, Qt::black);
    QToolTip::setPalette(hints);
    TSetupIDEFile::UpdateProjectRecent();
    FProgramVersion = GetProgramVersion(QCoreApplication::applicationFilePath());
    if (FProgramVersion.isEmpty())
        FProgramVersion = QString::asprintf("%d.%.2d", 4, 50);
    FOSLanguage = QLocale::system().nativeLanguageName().left(100);
    // A system without a language of its own (the "C" locale) is named as such.
    if (FOSLanguage.isEmpty())
        FOSLanguage = QLocale::languageToString(QLocale::system().language());
    setWindowTitle(MainCaptionText(0, QString(), FProgramVersion));
    FLastProject = SetupIDE.ProjectRecentFile;

    SetProjectOpened(false);
    Edit->ClearAll();
    // The network manager opens on its map.
    Network->NetworkManagerPager->setCurrentWidget(Network->NetworkManagerPageMap);
    OutputLogs().DeleteUploadLog = true;

    resize(1060, 700);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        move(s.left() + (s.width() - 1060) / 2, s.top() + (s.height() - 700) / 2);
    }
    FUSBDevice->SetDeviceInterface(iUSB);
    // The interface panel names the interface the window starts on.
    Status->SetText(2, QStringLiteral("USB"));
    FRestoreWindowPlacement = true;

    ReadCommandLine();
    if (InstanceTable && InstanceDevice)
        FUSBDeviceCount = FirstShowUSB(*InstanceTable, InstanceSlot, *InstanceDevice, &SetupIDE.Firmware,
                                       [this] { FUSBDevice->SetDeviceInterface(iUSB); });
    // Later device changes compare with the count of the first showing.
    Connection->Messages().USBDeviceCount = FUSBDeviceCount;
    // Panel 1 shows from the start how this instance picks its USB device: locked to the one the
    // settings or the command line name, or by automatic selection.
    if (InstanceDevice && InstanceDevice->Lock) {
        Status->SetImage(1, 8);
        Status->SetHintTitle(1, QStringLiteral("Locked to specific USB device"));
        Actions->Action(QStringLiteral("ActionReleaseUSB"))->setEnabled(false);
    } else {
        Status->SetImage(1, 7);
        Status->SetHintTitle(1, QStringLiteral("Automatic selection of USB device"));
    }

    // The code-list message to the instances (this one too) makes each enumerate its serial ports,
    // and the update check loads the network's status and TLS libraries: both wait for the window's
    // first frame, so that the user sees the window first (or for a second, should nothing be drawn).
    FAfterFirstFrame = true;
    QTimer::singleShot(1000, this, &TFormMain::AfterFirstFrame);
    Connection->Start();
    Build->Window->SelectBuildNotebookPage(1);

    if (IsVirtualMachine()) {
        Status->SetText(12, QStringLiteral("<> Virtual machine"));
        QTimer::singleShot(0, this, [this] {
            Questions->Ask([] {
                InfoShow(0, mtWarning,
                         QStringLiteral("Virtual machine detected.\rRunning of ORVA IDE on a virtual machine is "
                                        "not supported."),
                         cbOK, 400, 0);
            });
        });
    }
}

void TFormMain::ReadCommandLine() {
    const TIDECommandLine cl = ParseIDECommandLine(FArgs);
    if (cl.HasConfig) {
        if (cl.ConfigExists)
            SetupIDE.PathConfiguration = cl.ConfigFolder;
        else
            InfoShow(0, mtError, InvalidConfigMessage(cl.ConfigFolder), cbClose, 300, 2);
    }
    if (cl.UsbLocked && InstanceDevice) {
        InstanceDevice->ID = int32_t(cl.UsbID);
        InstanceDevice->DType = uint16_t(cl.UsbID >> 24);
        InstanceDevice->Used = 1;
        InstanceDevice->Lock = 1;
        Actions->Action(QStringLiteral("ActionReleaseUSB"))->setEnabled(false);
        Status->SetHintTitle(1, QStringLiteral("Locked to specific USB device"));
    }
    FCommandLineProject = cl.Project;
}

bool TFormMain::OpenProject(const QString& fileName) {
    // Reading a large project takes a while; the wait cursor shows it until the window is done.
    const TWaitCursor wait;
    // The module is checked again once the window and the debugger hold the opened project.
    Hosts->HoldChecks(true);
    const auto release = qScopeGuard([this] { Hosts->HoldChecks(false); });
    const bool loaded = CurrentProject && CurrentProject->LoadFilePrj(fileName);
    // Loading switches the project's Check Mode on, a failed load off.
    Hosts->FollowProjectCheckMode();
    if (!loaded) {
        // The project closed before the load stays closed in the window too.
        SetProjectOpened(false);
        return false;
    }
    // A project the user opens may put the window where its desktop keeps it again.
    FRestoreWindowPlacement = true;
    // The load empties the Build and Upload logs itself; the Communication log lives in the window.
    Logs->SPILog->Clear();
    // The project's desktops come back into the Desktop menu and the layout box.
    if (!CurrentProject->LayoutItems.isEmpty() && Desktop.Names.size() <= 1) {
        Desktop.Names = CurrentProject->LayoutItems;
        Desktop.Current = 0;
        DesktopMenu->Refill();
    }
    setWindowTitle(MainCaptionText(1, CurrentProject->FName, FProgramVersion));
    SetProjectOpened(true);
    SelectProjectDesktop();
    ProjectTree->ReloadFromProject();
    // The project opens with its own node selected, its commands offered.
    ProjectTree->setCurrentItem(ProjectTree->topLevelItem(TProjectTree::ProjectNode));
    Pages->Properties->SetViewProjectProperties();
    Programming->AutoUploadChanged();
    Programming->ShowVerificationPanel();
    Debugger->ProjectLoaded();
    return true;
}

void TFormMain::SelectProjectDesktop() {
    // The desktop the project was last edited with is selected and arranges the window.
    const int last = CurrentProject ? CurrentProject->FLastEditLayout : 0;
    if (last <= 0 || last >= Desktop.Names.size())
        return;
    Desktop.Current = last;
    DesktopMenu->Refill();
    DesktopMenu->ComboBoxLayoutChange(last);
}

void TFormMain::SetProjectOpened(bool opened) {
    const bool locked = InstanceDevice && InstanceDevice->Lock;
    if (opened && ServiceTool)
        ServiceTool->ProjectOpened();
    // An opened project has Check Mode on and a closed one off; the switch runs only when its command
    // shows the other state, so a project opened over one in Check Mode neither announces the device
    // search again nor refreshes what is already shown.
    const bool checkMode = CurrentProject && CurrentProject->FCheckMode;
    if (Actions->Action(QStringLiteral("ActionCheckMode"))->isChecked() != checkMode)
        Connection->SetCheckMode(checkMode);
    setUpdatesEnabled(false);
    Actions->SetProjectOpened(opened, locked, CurrentProject && CurrentProject->FDebug);
    if (opened)
        Network->ProjectChanged();
    // A COM device is ready while its port is open, any other while this instance's USB entry is
    // connected. What the device's state does to the project is no edit of the user's: Save
    // Project stays as the project was.
    const bool com = FUSBDevice && FUSBDevice->DeviceInterface() == iCOM;
    const bool ready = opened && (com ? Connection->COM().Connected() : InstanceDevice && InstanceDevice->Connect);
    const bool modified = CurrentProject && CurrentProject->FModifi;
    UpdateDeviceActions(ready, false);
    if (opened && FUSBDevice && FUSBDevice->DeviceInterface() == iUSB && InstanceDevice &&
        !InstanceDevice->Connect) {
        // The status bar tells of the USB device this instance waits for: the locked one that is
        // away, or, with none chosen yet, the search for a free one. A gateway or serial device in
        // use has its own status.
        if (InstanceDevice->Lock)
            Connection->UpdateDeviceStatus(false, USB_DEVICE_NOTFOUND);
        if (InstanceDevice->Used && InstanceDevice->ID == 0) {
            AddLog(QStringLiteral("Searching for free USB devices"));
            Connection->UpdateDeviceStatus(false, USB_DEVICE_NOTFOUND);
        }
    }
    if (opened && CurrentProject) {
        CurrentProject->FModifi = modified;
        SetSaveEnabled(modified);
    }
    DesktopMenu->ComboBoxLayout->setEnabled(opened);
    Docks->Home->SetProjectOpened(opened);
    Status->SetPanelEnabled(10, opened && !(CurrentProject && CurrentProject->FDebug));
    if (!opened) {
        // The verification picture belongs to the closed project's settings; without a project the
        // panel reads as at the start.
        Status->SetImage(11, -1);
        Status->SetHintTitle(11, QStringLiteral("Upload Verification Disabled"));
    }
    for (const char* name : {"ActionBuildTarget", "ActionBuildUpload", "ActionCleanTarget"})
        Actions->Action(QString::fromLatin1(name))->setEnabled(opened);
    if (opened && Pages)
        Pages->UpdateBuildActions();
    ToolBars->SetShown(opened);
    if (opened) {
        Docks->ApplyDesignLayout();
        Docks->WinDocument->setTabVisible(Docks->WinDocument->indexOf(Pages->Properties), true);
    } else {
        Docks->HideAll();
        // Without a project the Documents window shows its Home page, also after Close All.
        Docks->WinDocument->show();
        ProjectTree->Model.FTreeItem = nullptr;
        Documents->CloseSourceLST();
        for (int section = TProjectTree::SourceRoot; section <= TProjectTree::ImportRoot; ++section)
            ProjectTree->Model.ClearSection(section);
        ProjectTree->Redraw();
        Docks->WinDocument->setTabVisible(Docks->WinDocument->indexOf(Pages->Properties), false);
        Docks->WinDocument->setCurrentWidget(Docks->Home);
        Status->DebugLabel()->setText(QStringLiteral("BP:"));
    }
    setUpdatesEnabled(true);
}

TDeviceActionFacts TFormMain::DeviceFacts() const {
    TDeviceActionFacts f;
    f.Interface = FUSBDevice ? FUSBDevice->DeviceInterface() : iNone;
    if (const TProject* p = CurrentProject) {
        f.ProjectOpen = !p->FName.isEmpty();
        f.ModuleType = p->FModuleType;
        f.ModuleOS = p->FModuleOS;
        f.KRO = p->FKRO;
        f.EraseBefore = p->FEraseBefor;
        f.RFProgrammerActive = p->RFProgrammer.Active;
        f.ServiceToolActive = p->RAKT.Active;
        f.ServiceToolMode = p->RAKT.Mode;
        f.HasCSource = !p->SourceFile.empty();
        auto onDisk = [](const TListFile& list, int32_t i) {
            return i >= 0 && size_t(i) < list.size() && QFileInfo(list[size_t(i)].AbsPath).isFile();
        };
        f.SelectedHexExists = onDisk(p->HexaFile, CurrentProject->GetSelectIndexFile(ihexFile));
        f.SelectedConfigExists = onDisk(p->ConfigFile, CurrentProject->GetSelectIndexFile(cnfgFile));
        f.RemoteBond = p->ORVNETMap.RemoteBond;
        f.KROVersionIDSet = p->Terminal.KROVersionID != 0;
        f.KROVersion = p->Terminal.KROVersion;
    }
    f.NetworkLoaded = MeshKRO.Loaded;
    if (Network)
        f.MapNodeAddress = Network->MapNAdrText();
    if (InstanceDevice)
        f.ModuleStatus = InstanceDevice->ModuleStatus;
    f.GatewayToolOpen = GWTool && GWTool->ToolOpen();
    if (const TFormConfiguration* editor = TFormConfiguration::Instance()) {
        f.ConfigEditorOpen = true;
        f.ConfigAll = SetupIDE.Config.All;
        f.ConfigSelective = SetupIDE.Config.Selective;
        f.ConfigRuleWarning = editor->FRuleError;
        f.ConfigDiscardEnabled = editor->HWPToolButtonDiscard->isEnabled();
    }
    return f;
}

void TFormMain::UpdateDeviceActions(bool ready, bool keepToolPanel) {
    // The repeated send belonged to the device as it was: it must not go on into another one.
    StopTermRepeat();
    FDeviceReady = ready;
    const TDeviceActionResult r = DeviceActions(ready, DeviceFacts());
    if (r.Unready)
        DeviceWentAway(keepToolPanel);
    ApplyDeviceRules(r);
    if (const auto c = r.Checked.constFind(QStringLiteral("ActionRFProg")); c != r.Checked.cend())
        Actions->Action(QStringLiteral("ActionRFProg"))->setChecked(*c);
    if (const auto c = r.Checked.constFind(QStringLiteral("RFProgrammerCheck"));
        c != r.Checked.cend() && Programming && Programming->Page())
        Programming->Page()->CheckDeviceRFProg->setChecked(*c);
}

void TFormMain::DeviceWentAway(bool keepToolPanel) {
    // A stop at a breakpoint cannot go on without the module.
    if (Debugger)
        Debugger->ExitDebugState();
    TProject* p = CurrentProject;
    if (!p)
        return;
    if (FormRFProgrammer) {
        // The tool that showed the dialog has gone with the device: closed without storing.
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
        FormRFProgrammer->done(QDialog::Rejected);
        AddLog(QStringLiteral("<FONT color=\"#D20000\">RAKT disconnected</FONT>"));
        p->FViewInfoDisConnectRAKT = false;
        p->FViewInfoConnectRAKT = true;
    }
    // Only a tool or RF programming that was on changes the project; a project opened without a
    // device stays unmodified.
    const bool wasOn = p->RFProgrammer.Active || p->RAKT.Active || p->FRAKTStatus || p->FRFProgramingStatus;
    if (!keepToolPanel) {
        // The service tool sat in the module on that programmer: it is gone with it, and so is a
        // session it carried. The next tool is announced when a device brings one.
        p->RAKT.Active = false;
        if (FUSBDevice && FUSBDevice->KSM()) {
            Connection->SetKSMActive(false);
            AddLog(QStringLiteral("KRO Service Mode: KSM disconnect"));
        }
    }
    if (!keepToolPanel && wasOn)
        Connection->SetRAKTConnected(false);
    p->RFProgrammer.Active = false;
    Hosts->ShowRFProgrammerPanel(true);
    p->FViewInfoConnectRFProg = true;
    p->FViewInfoConnectRAKT = true;
    if (wasOn) {
        if (ProjectTree)
            ProjectTree->ReloadFromProject();
        p->Modifi();
    }
}

void TFormMain::UpdateRFProgActions(bool active) {
    // Without RF programming, or with the service tool holding the device, the module a stop at a
    // breakpoint belonged to is no longer the one attached.
    if (Debugger && (!active || (CurrentProject && CurrentProject->RAKT.Active)))
        Debugger->ExitDebugState();
    ApplyDeviceRules(RFProgActions(active, DeviceFacts()));
}

void TFormMain::ApplyDeviceRules(const TDeviceActionResult& r) {
    // The rules name commands of this window, of the network manager, controls of the service
    // tool's panel, the project tree's RF Programming item and the open gateway tool's and TR
    // configuration editor's buttons; a name none of them holds is a fault.
    static const QStringList gatewayButtons{"GWDownload", "GWUpload", "GWRestart",
                                            "GWSleep",    "GWUpdate", "GWClearLog"};
    const bool gatewayTool = GWTool && GWTool->ToolOpen();
    QHash<QString, bool> own;
    QHash<QString, bool> panel;
    QHash<QString, bool> gateway;
    const QString treeItem = QStringLiteral("ProjectTreeRFProgramming");
    // The service tool's panel and the programming page are walked once each for their names.
    const QSet<QString> panelNames = ServiceTool ? ServiceTool->ControlNames() : QSet<QString>();
    const QSet<QString> programmingNames = Programming ? Programming->ControlNames() : QSet<QString>();
    for (auto it = r.Enabled.cbegin(); it != r.Enabled.cend(); ++it) {
        if (Actions->Has(it.key()))
            own.insert(it.key(), it.value());
        else if (panelNames.contains(it.key()))
            panel.insert(it.key(), it.value());
        else if (it.key() == treeItem) {
            if (ProjectTree) {
                TTreeNode* item =
                    ProjectTree->Model.Top(TProjectTree::ModuleNode)->Child(TProjectTree::RFProgItem);
                item->Enabled = it.value();
                if (!r.RFProgCaption.isEmpty())
                    item->Caption = r.RFProgCaption;
                ProjectTree->Redraw();
            }
        } else if (gatewayTool && gatewayButtons.contains(it.key())) {
            gateway.insert(it.key(), it.value());
        } else if (programmingNames.contains(it.key())) {
            // The Upload and Erase selections' items and the erase-before boxes: ApplyStates below.
        } else if (it.key() == QLatin1String("ProjectTreeUploadItems") ||
                   it.key() == QLatin1String("ActionProjectPopupBuildUpload")) {
            // The tree's popup builds these items as it opens: its Upload items from the Upload
            // commands, Build + Upload from the build rules applied below.
        } else if (TFormConfiguration* editor = TFormConfiguration::Instance();
                   editor && (it.key() == QLatin1String("ConfigDownload") ||
                              it.key() == QLatin1String("ConfigUpload"))) {
            // The open TR configuration editor's transfers follow the device.
            (it.key() == QLatin1String("ConfigDownload") ? editor->ButtonDownload : editor->ButtonUpload)
                ->setEnabled(it.value());
        } else if (!(Network && Network->HasCommand(it.key())))
            ReportUnknownName("Device command", it.key());
    }
    if (gatewayTool)
        GWTool->ApplyStates(gateway, r.GatewayRelogin);
    Actions->ApplyAvailability(own);
    if (ServiceTool)
        ServiceTool->ApplyStates(panel);
    if (Network)
        Network->ApplyDeviceActionStates(r.Enabled, r.NetworkUpload, r.ClearSourceGroups,
                                         r.ClearSourceCfgCheck, r.CheckCfgC);
    if (CurrentProject && r.ClearExternalEeprom) {
        CurrentProject->ProgMask.HEX.EEEPROM = false;
        CurrentProject->EraseMask.EEEPROM = false;
    }
    if (CurrentProject && r.ClearCompressedExternalEeprom)
        CurrentProject->ProgMask.ZHEX.EEEPROM = false;
    if (CurrentProject && r.ClearExtendedFlash) {
        CurrentProject->EraseMask.FlashLic = false;
        CurrentProject->FEraseBeforMask.FlashLic = false;
    }
    if (Programming)
        Programming->ApplyStates(r.Enabled, r.Checked);
    // A module without TR configuration uploads none: the tree's section loses its check mark.
    if (CurrentProject && r.ClearProgConfig && CurrentProject->ProgMask.Config) {
        CurrentProject->ProgMask.Config = false;
        if (ProjectTree)
            ProjectTree->ReloadFromProject();
    }
    if (ProjectTree && r.ConfigSectionEnabled) {
        TTreeNode* section = ProjectTree->Model.Top(TProjectTree::ConfigRoot);
        const bool enabled = *r.ConfigSectionEnabled;
        section->Enabled = enabled;
        section->Caption = enabled ? QStringLiteral("TR Configuration")
                                   : QStringLiteral("<html><FONT color=\"#808080\">TR Configuration");
        if (!enabled)
            section->Checked = false;
        ProjectTree->Redraw();
    }
    if (Pages)
        Pages->UpdateBuildActions();
}

void TFormMain::ShowWindow(int tag) {
    if (FUSBDevice->Manual())
        return;
    const int index = DockByViewTag(tag);
    Docks->ShowDock(index);
    // The network manager's keys (Update, Fit, ...) work in it: it opens with the keyboard.
    if (QDockWidget* d = index >= 0 ? Docks->Dock(index) : nullptr;
        d && d->widget() == Network && d->isVisible()) {
        if (d->isFloating())
            d->activateWindow();
        Network->NetworkManagerPager->setFocus(Qt::OtherFocusReason);
    }
}

void TFormMain::HeaderMenu(int headerCode) {
    // The menu's Close acts on the window whose header it was opened on.
    FHeaderWindow = headerCode;
    QMenu menu;
    menu.setObjectName(QStringLiteral("WinPopupMenu"));
    menu.addAction(Actions->Action(QStringLiteral("ActionWinClose")));
    menu.exec(QCursor::pos());
}

void TFormMain::OpenSource(const QString& path, const QString& name) {
    TFileInPrj e;
    e.AbsPath = path;
    e.Name = name;
    CurrentProject->OpenSource(e, 1, 0, 1, true, false);
}

void TFormMain::StopTermRepeat() {
    if (TMainTerminal* terminal = TMainTerminal::Of(this); terminal && terminal->Session)
        terminal->StopTermRepeat();
    else if (CurrentProject)
        CurrentProject->Terminal.AutoRepeat = false;
}

void TFormMain::ProjectClosed(bool open) {
    // The closed project's data must not go on being sent, and its module is no longer checked.
    StopTermRepeat();
    Hosts->FollowProjectCheckMode();
    setWindowTitle(MainCaptionText(0, QString(), FProgramVersion));
    if (ServiceTool)
        ServiceTool->ProjectClosed();
    // The network shown belonged to the closed project.
    if (Network)
        Network->ProjectClosed();
    // The project's desktops leave the Desktop menu and the layout box.
    Desktop.Names = QStringList{QStringLiteral("<none>")};
    Desktop.Current = 0;
    DesktopMenu->Refill();
    if (Debugger)
        Debugger->ProjectClosed();
    if (TMainTerminal* terminal = TMainTerminal::Of(this))
        terminal->ProjectClosed();
    // The closed project's source and listing leave the editor also when another project follows.
    if (Documents)
        Documents->CloseSourceLST();
    if (!open)
        SetProjectOpened(false);
}

void TFormMain::SetSaveEnabled(bool enabled) {
    Actions->Action(QStringLiteral("ActionProjectSave"))->setEnabled(enabled);
}

void TFormMain::RebuildRecentMenu() {
    Docks->Home->UpdateProjectRecent(SetupIDE.ProjectRecent);
    QMenu* menu = Actions->Menu(QStringLiteral("MRecent"));
    menu->clear();
    int index = 0;
    for (const TFileRecent& r : SetupIDE.ProjectRecent) {
        if (r.FileName.isEmpty())
            continue;
        QAction* a = menu->addAction(QString::number(++index) + QLatin1Char(' ') +
                                     QDir::toNativeSeparators(r.FileName));
        a->setEnabled(r.Available);
        connect(a, &QAction::triggered, this, [this, file = r.FileName] {
            if (CurrentProject->CloseProject(true, cbCancelNoYes))
                OpenProject(file);
        });
    }
    menu->addSeparator();
    QAction* clear = menu->addAction(QStringLiteral("Clear Recent History"));
    clear->setObjectName(QStringLiteral("ActionRecentClear"));
    // Only this program's list is cleared; the desktop's recently-used documents are left alone.
    connect(clear, &QAction::triggered, this, [] {
        if (InfoShow(0, mtWarning, QStringLiteral("Are you sure?"), cbYesNo, 280, 0) == 1)
            TSetupIDEFile::ClearProjectRecent();
    });
    menu->setEnabled(true);
}

void TFormMain::ApplyOptions() {
    // Hints follow the ShowHint setting as they are about to show (eventFilter); the recent list
    // may name other files now.
    RebuildRecentMenu();
    // Monitoring switched off stops the folder watcher; switched on, the tree points it at the
    // used source.
    if (CurrentProject && CurrentProject->Files->DirWatch && !SetupIDE.AutoMonitorFile.Active)
        CurrentProject->Files->DirWatch->Stop();
    else if (CurrentProject && !CurrentProject->FName.isEmpty())
        CurrentProject->Files->UpdateProjetTree();
    if (Pages)
        Pages->SetShowHints(SetupIDE.ShowHint);
    // Without the breakpoint beep there is no alert to skip: the project's automatic alert skip is
    // cleared and its box waits, unticked, for the beep to come back.
    if (!SetupIDE.Sound.DebugBeep && CurrentProject)
        CurrentProject->FAutoSkipAlert = false;
    if (Debugger && Debugger->OptionsPage) {
        Debugger->OptionsPage->Reload();
        Debugger->OptionsPage->CheckSoundAlert->setEnabled(SetupIDE.Sound.DebugBeep);
    }
    // The breakpoint list's editing buttons work only with the internal editor.
    if (Debugger)
        Debugger->SelectBreakpointPage(0);
}

bool TFormMain::eventFilter(QObject* watched, QEvent* e) {
    // Hints of every control follow the ShowHint setting.
    if (e->type() == QEvent::ToolTip && !SetupIDE.ShowHint)
        return true;
    // While the wait window is up a long operation runs: this window's menus close as they open.
    if (e->type() == QEvent::Show && FormInfo)
        if (auto* menu = qobject_cast<QMenu*>(watched);
            menu && (!menu->parentWidget() || menu->parentWidget()->window() == this))
            QMetaObject::invokeMethod(
                menu, [menu] { menu->close(); }, Qt::QueuedConnection);
    return QMainWindow::eventFilter(watched, e);
}

void TFormMain::ApplicationDeactivated() {
    if (FormInfo || FormORVNETinfo)
        setFocus(Qt::ActiveWindowFocusReason);
}

void TFormMain::BringToFront() {
    BringWindowToFront(this);
}

void TFormMain::CheckUpdate() {
    StartUpdateCheck(true);
}

void TFormMain::paintEvent(QPaintEvent* event) {
    QMainWindow::paintEvent(event);
    // Queued: the frame being drawn goes to the screen before the start's last steps run.
    if (FAfterFirstFrame)
        QTimer::singleShot(0, this, &TFormMain::AfterFirstFrame);
}

void TFormMain::AfterFirstFrame() {
    if (!FAfterFirstFrame || FClosed)
        return;
    FAfterFirstFrame = false;
    BroadcastUSBChange(2, 0);
    if (SetupIDE.IDEUpdate || SetupIDE.ORVANews)
        StartUpdateCheck(false);
    Questions->Release();
}

void TFormMain::StartUpdateCheck(bool explicitCheck) {
    TUpdateCheckHost host;
    host.ProgramVersion = FProgramVersion;
    host.InternetConnected = [] { return IsInternetConnected(); };
    host.AddLog = [](const QString& html) { AddLog(html); };
    host.SaveSettings = [this] { return TSetupIDEFile::SaveIDEsetup(FTransportLists); };
    host.OpenPage = [](const QUrl& page) { ShellOpen(page.toString()); };
    auto* check = new THttpWeb(explicitCheck, host, this);
    // Every running check is counted, so closing waits for all of them, not only the newest.
    ++FUpdateChecksRunning;
    connect(check, &THttpWeb::Finished, this, [this, check] {
        --FUpdateChecksRunning;
        check->deleteLater();
    });
    check->Start();
}

void TFormMain::closeEvent(QCloseEvent* event) {
    FCloseRefused = !FormCloseQuery() || !FormClose();
    if (FCloseRefused)
        event->ignore();
    else
        event->accept();
}

bool TFormMain::FormCloseQuery() {
    // Not while a wait window or a network operation's progress dialog is up.
    return FormInfo == nullptr && FormORVNETinfo == nullptr;
}

bool TFormMain::FormClose() {
    if (FClosed)
        return true;
    // The terminal stops repeating before the project goes, and stays stopped (its box unticked)
    // when the close is cancelled.
    StopTermRepeat();
    if (CurrentProject && !CurrentProject->CloseProject(true, cbCancelNoYes))
        return false;
    FClosed = true;
    Connection->Stop();
    // Each background task ends before anything it uses goes: the update checks, then the
    // device thread (which closes the USB device), then the terminal-log steps.
    while (FUpdateChecksRunning > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    EndDeviceThread();
    LogTerminalView->Stop();
    TSetupIDEFile::SaveIDEsetup(FTransportLists);
    if (LeaveInstanceTable())
        QCoreApplication::processEvents();
    return true;
}

void TFormMain::EndDeviceThread() {
    // The thread's end closes the USB device, so that the settings and the instance table are left
    // with no device held by this instance.
    if (FUSBDevice) {
        FUSBDevice->Terminate();
        FUSBDevice->Close();
    }
    // The terminal's repeat sends nothing once the thread is gone.
    if (TMainTerminal* terminal = TMainTerminal::Of(this); terminal && terminal->Session)
        terminal->Session->Control.FDeviceThreadActive = false;
}

void TFormMain::DeleteParts() {
    // The panes, views, models, dialogs and command groups read the project, the device and this
    // window's own fields, all of which go before the window's children would: they go now, in
    // the order the window made them (docks in a floating group first, as the group is the frame's).
    // The links' devices go after every window that reads them. The frame's own parts (its layout,
    // menu bar, status bar, the tab bars and groups of its docks) read nothing of ours: they stay
    // for the frame's end.
    // The keys leave the window while every part is still there, and the focus changes of the
    // parts' going reach no part: each would read parts already gone.
    for (QObject* child : children())
        QObject::disconnect(qApp, nullptr, child, nullptr);
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    QList<QPointer<QDockWidget>> grouped;
    for (QDockWidget* dock : findChildren<QDockWidget*>())
        if (dock->parent() != this)
            grouped.append(dock);
    for (const QPointer<QDockWidget>& dock : grouped)
        delete dock.data();
    const auto frame = [this](QObject* child) {
        return child == layout() || qobject_cast<QMenuBar*>(child) || qobject_cast<QStatusBar*>(child) ||
               qobject_cast<QTabBar*>(child) || qobject_cast<QRubberBand*>(child) ||
               child->inherits("QDockWidgetGroupWindow");
    };
    QList<QPointer<QObject>> parts;
    for (QObject* child : children())
        if (!frame(child) && child != Connection)
            parts.append(child);
    for (const QPointer<QObject>& part : parts)
        delete part.data();
    delete Connection;
    Connection = nullptr;
}

void TFormMain::FormDestroy() {
    // The status bar panels are hidden after this window's own part is gone, and their watchers
    // read this window: they stop watching first.
    for (int panel = 0; panel < TMainStatusBar::PanelCount; ++panel) {
        Status->Panel(panel)->removeEventFilter(Connection);
        Status->Panel(panel)->removeEventFilter(DeviceManager);
    }
    // A window destroyed while shown loses its focus after its own part is gone: the MID entry's
    // check on leaving reads this window.
    if (ServiceTool && ServiceTool->KSM)
        ServiceTool->KSM->Page->OnMIDLeft = nullptr;
    // The source commands follow the focus through the editor and the window's actions, which go
    // down with this window: the focus changes of its going reach them no more.
    if (auto* source = findChild<TSourceCommands*>(QString(), Qt::FindDirectChildrenOnly))
        QObject::disconnect(qApp, nullptr, source, nullptr);
    Connection->Stop();
    // The gateway's listener hears datagrams on a thread of its own: a late answer must not reach
    // the hosts of this window while they go down with it.
    Connection->UDP().Close();
    if (!FClosed) {
        // Destroyed without a close (a test, an error path): still end the threads first.
        while (FUpdateChecksRunning > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        EndDeviceThread();
        if (LogTerminalView)
            LogTerminalView->Stop();
    }
    // The configuration transfers use the device commands: nobody reaches them from here on.
    SetConfigTransfer(nullptr);
    FDeviceCommands.reset();
    if (&NetworkHost() == Network)
        SetNetworkHost(nullptr);
    if (&ConfigUploadPage() == Network)
        SetConfigUploadPage(nullptr);
    TFormORVNETinfo::OnFrameEnabled = nullptr;
    TFormORVNETinfo::OnHelpTopic = nullptr;
    TFormMessage::OnCopyDeviceInfo = nullptr;
    TFormMessage::OnFrontOwner = nullptr;
    TFormORVNETinfo::OnTransportAbort = nullptr;
    TFormORVNETinfo::ServiceModeMID = nullptr;
    TFormORVNETinfo::SetMIDScanTree(nullptr);
    TFormORVNETinfo::SetWindows(nullptr, nullptr);
    SetMainDeviceThread(nullptr);
    if (CurrentProject) {
        if (CurrentProject->Files->DirWatch)
            CurrentProject->Files->DirWatch->Stop();
        CurrentProject->Files->DirWatch = nullptr;
        CurrentProject->Files->OnSectionWalked = nullptr;
        CurrentProject->Files->OnFilesRemoved = nullptr;
        CurrentProject->OnClosed = nullptr;
        CurrentProject->OnOpenInEditor = nullptr;
        CurrentProject->OnCloseSourceLST = nullptr;
        CurrentProject->Files->OnSourcesLeaving = nullptr;
        CurrentProject->OnCloseEditFiles = nullptr;
    }
    // The build's windows read its driver: they go before it, and it goes before the project.
    if (Build) {
        delete Build->Window;
        delete Build->Progress;
        delete Build;
        Build = nullptr;
    }
    TSetupIDEFile::OnProjectRecentChanged = nullptr;
    Desktop.Attach(nullptr);
    // The tree dock shows the project's tree model: it goes before the project.
    delete ProjectTree;
    ProjectTree = nullptr;
    // A watch comment still being edited would be stored into the project when the window's focus
    // goes, after the project has gone.
    if (Debugger && Debugger->WatchWindowMade())
        Debugger->WatchWindow()->DropComment();
    // The terminal keeps hooks in the project: its pane and state go before the project.
    if (TMainTerminal* terminal = TMainTerminal::Of(this))
        terminal->DropPane();
    DeleteParts();
    FUSBDevice.reset();
    FreeCurrentProject();
    TFormSetupIDE::OnApplied = nullptr;
    TFormNewProject::OnCloseProject = nullptr;
    TFormNewProject::OnProjectCreated = nullptr;
    TFormNewProject::OnCreateFailed = nullptr;
    TNewProject::OnDefaults = nullptr;
}
