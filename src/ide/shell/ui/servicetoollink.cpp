/*
 * Connects the tool's panel, its RF programmer and scanner views, and the commands behind them to
 * the main window and the current project. The constructor builds the panel; Attach creates the
 * command object, binds actions and view events to it and finally creates the service-mode link.
 * Commands report back through this object's host methods, which update the panel, the scanner,
 * the status bar and the shared actions. The project holds the state, so views are refreshed from
 * it after a change. ProjectOpened and ProjectClosed reset what belongs to one project, and KSM is
 * tested for null because calls can come before it is made.
 */
#include "ide/shell/ui/servicetoollink.h"

#include "common/displaynames.h"
#include "common/instancetable.h"
#include "common/orvaos.h"
#include "common/sound.h"
#include "common/systeminfo.h"
#include "common/ui/windowfocus.h"
#include "device/moduleidentify.h"
#include "device/myusbdevice.h"
#include "device/rfprogrammerrules.h"
#include "ide/programming/ui/programmingpage.h"
#include "ide/programming/ui/programmingui.h"
#include "ide/shell/dockwindows.h"
#include "ide/shell/ui/connectioncommands.h"
#include "ide/shell/ui/dockpanes.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/mainactions.h"
#include "ide/shell/ui/mainhosts.h"
#include "ide/shell/ui/mainstatusbar.h"
#include "ide/shell/ui/midscanlink.h"
#include "ide/shell/ui/projecttreepane.h"
#include "ide/shell/ui/savefiledialog.h"
#include "ide/shell/ui/servicemodelink.h"
#include "logs/tableexport.h"
#include "network/exportcommands.h"
#include "network/ui/networkmanager.h"
#include "state/project.h"
#include "state/setupide.h"
#include "tools/clonemid/ui/formclonemid.h"
#include "tools/servicetool/rfprogrammersettings.h"
#include "tools/servicetool/ui/formupgradeos.h"
#include "tools/servicetool/ui/ksmpage.h"
#include "tools/servicetool/ui/raktpanel.h"
#include "tools/servicetool/ui/rfprogrammergroup.h"
#include "tools/servicetool/ui/rfscannerpage.h"

#include <QAction>
#include <QCheckBox>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

namespace {

// Gives the position in DockWindows, which is the number ShowDock takes, or -1 for an unknown
// name.
int DockIndex(const char* name) {
    for (int i = 0; i < int(DockWindows.size()); ++i)
        if (qstrcmp(DockWindows[size_t(i)].Name, name) == 0)
            return i;
    return -1;
}

} // namespace

// CurrentProject must be set by now: the RF settings and the scanner page are made from its
// records. The commands do not exist yet, so nothing here may run one.
TServiceToolLink::TServiceToolLink(TFormMain& form) : QObject(&form), FForm(form) {
    Panel = new TRAKTPanel;
    // The pager's context help distinguishes its tabs by where the click fell.
    Panel->RAKTPager->setProperty("HelpContext", 240);
    if (QDockWidget* dock = FForm.Docks->DockByName(QStringLiteral("WinRAKT")))
        dock->setWidget(Panel);
    FRFSettings = std::make_unique<TRFProgrammerSettings>(*CurrentProject);
    // The tool panel's own group of RF programmer parameters. The Programming page gets a second
    // one in Attach, and both use the same FRFSettings.
    BoxRFProgrammerRAKT = new TRFProgrammerGroup(*FRFSettings, QStringLiteral("RAKT"));
    Panel->AddToControlPage(BoxRFProgrammerRAKT);
    // The scanner page gets a function for looking up actions by name, so it needs no knowledge of
    // the main window.
    Scanner = new TRFScannerPage(CurrentProject->RAKT.RFScanner,
                                 [this](const QString& name) { return FForm.Actions->Action(name); });
    Panel->RAKTPageRFScanner->layout()->addWidget(Scanner);
}

TServiceToolLink::~TServiceToolLink() = default;

// The device, its commands and the programming part must exist before this is called. The command
// object is made first because the handlers below refer to it.
void TServiceToolLink::Attach() {
    TMainActions& actions = *FForm.Actions;
    FCommands = std::make_unique<TServiceToolCommands>(*FForm.USBDevice(), *FForm.DeviceCommands(),
                                                       *FForm.Programming, *this);
    TServiceToolCommands& c = *FCommands;
    // Finds the action by name, marks it live and lets its handler run only while a project is
    // open.
    const auto bind = [&](const char* name, std::function<void()> run) {
        QAction* a = actions.Action(QString::fromLatin1(name));
        actions.SetLive(a->objectName());
        connect(a, &QAction::triggered, this, [run = std::move(run)] {
            if (CurrentProject)
                run();
        });
    };
    bind("ActionRAKTcreate", [&c] { c.ActionRAKTcreateExecute(); });
    // Shows the control page first, so that the user sees the tool's state there while the command
    // runs.
    bind("ActionRAKTCreateRFProgrammer", [this, &c] {
        ShowPage(TRAKTPanel::pgControl);
        c.ActionRAKTcreateExecute();
    });
    bind("ActionRAKTremove", [&c] { c.ActionRAKTremoveExecute(); });
    bind("ActionRFProgrammerCreateLT", [&c] { c.ActionRFProgrammerCreateLTExecute(); });
    bind("ActionRFProgrammerCreateSD", [&c] { c.ActionRFProgrammerCreateSDExecute(); });
    bind("ActionRFProgrammerRemove", [&c] { c.ActionRFProgrammerRemoveExecute(); });
    bind("ActionEndProg", [&c] { c.ActionEndProgExecute(); });
    bind("ActionShowRAKTControl", [this] { ShowPage(TRAKTPanel::pgControl); });
    bind("ActionShowRFScanner", [this] { ShowPage(TRAKTPanel::pgRFScanner); });
    bind("ActionShowUpgradeOS", [this] { ActionShowUpgradeOSExecute(); });
    bind("ActionShowCloneMID", [this] { ActionShowCloneMIDExecute(); });
    QAction* rfProg = actions.Action(QStringLiteral("ActionRFProg"));
    actions.SetLive(rfProg->objectName());
    // Connected apart from bind because the handler needs the checked state. It listens to
    // triggered, which setChecked does not emit, so putting the check mark back below does not run
    // the command again.
    connect(rfProg, &QAction::triggered, this, [this, rfProg](bool checked) {
        if (!CurrentProject)
            return;
        FCommands->ActionRFProgExecute(checked);
        // A command refused while the device is held keeps the project's state.
        rfProg->setChecked(CurrentProject->RFProgrammer.Active);
    });
    // The panel gets the same create and remove actions that were bound above, so its buttons and
    // the menu share one handler and one enabled state.
    Panel->SetDeviceActions(actions.Action(QStringLiteral("ActionRAKTcreate")),
                            actions.Action(QStringLiteral("ActionRAKTremove")));
    // The click has already moved the radio button. If the device is in Manual() state the mode is
    // not sent, and the panel is set back to the mode stored in the project.
    Panel->OnModeClick = [this](uint8_t mode) {
        if (CurrentProject && !FForm.USBDevice()->Manual())
            FCommands->SetRAKTMode(mode, false);
        else if (CurrentProject)
            Panel->ShowMode(CurrentProject->RAKT.Mode);
    };
    Panel->OnCopyInfo = [this] { CopyRAKTInfo(); };

    // The RF programmer parameters: one record, two groups that always show it.
    if (FForm.Programming && FForm.Programming->Page()) {
        // Made only if there is a Programming page to hold it, so the methods that use
        // BoxRFProgrammer test it for null.
        BoxRFProgrammer = new TRFProgrammerGroup(*FRFSettings, QString());
        FForm.Programming->Page()->layout()->addWidget(BoxRFProgrammer);
    }
    FRFSettings->OnChanged = [this] { RenderRFGroups(); };
    if (FForm.ProjectTree)
        FForm.ProjectTree->RFProgrammerPanelShown = [this] {
            // isHidden tells whether the group itself was hidden. It still counts as shown while
            // its page is merely not the current one, which isVisible would report as not visible.
            return BoxRFProgrammer && !BoxRFProgrammer->isHidden();
        };

    // The scanner.
    for (const char* name :
         {"ActionScannerRunStop", "ActionScannerClear", "ActionScannerClearMAX", "ActionScannerClearMIN",
          "ActionScannerExport", "ActionScannerFilter", "ActionScannerFit", "ActionScannerFreeze",
          "ActionScannerScreenshot", "ActionScannerSetChannel", "ActionScannerSound", "ActionScannerZoomIn",
          "ActionScannerZoomOut"})
        actions.SetLive(QString::fromLatin1(name));
    // Enabled here in so many words, since SetLive is called for the whole list without giving a
    // state.
    actions.Action(QStringLiteral("ActionScannerSetChannel"))->setEnabled(true);
    // A click on run or stop is dropped while the device is in Manual() state.
    Scanner->OnRunStop = [this] {
        if (!FForm.USBDevice()->Manual())
            FCommands->ActionScannerRunStopExecute();
    };
    Scanner->OnSetChannel = [this](int min, int max) { FCommands->ActionScannerSetChannelExecute(min, max); };
    Scanner->OnModified = [] {
        if (CurrentProject)
            CurrentProject->Modifi();
    };
    // Without a project the band is given as 0, so the scanner page can ask at any time.
    Scanner->ToolBand = [] { return CurrentProject ? CurrentProject->RAKT.HWBand : uint8_t(0); };
    // The sound is looked up on each request, so a changed sound setting is used without
    // connecting again.
    Scanner->AlarmSource = [] { return WavSource(wFILTEROVERFLOW, SetupIDE.Sound); };
    // The channel range is read from the project at the time of the export and passed on beside
    // the picture with the tool's band. The save dialog is handed over as a callback, so the
    // export decides when to ask for a file.
    Scanner->OnExportGraph = [this](const QImage& chart) {
        const TRFScanner& s = CurrentProject->RAKT.RFScanner;
        ExportRFScannerGraph(chart, CurrentProject->RAKT.HWBand, s.RFChannelMin, s.RFChannelMax,
                             SaveFileDialog(&FForm));
    };
    Scanner->OnExportTable = [this](const QList<QStringList>& cells) {
        // The table export shares its writer with the network table, whose node information row
        // must be folded first.
        if (FForm.Network)
            FForm.Network->CollapseNodeInfoRow();
        TExportTable table;
        table.Cells = cells;
        // The spans follow on from one another: 0 + 3 = 3, 3 + 2 = 5, 5 + 2 = 7. A change in the
        // table's column layout has to be made here too.
        table.Merges = {{0, 0, 3}, {0, 3, 2}, {0, 5, 2}};
        const TRFScanner& s = CurrentProject->RAKT.RFScanner;
        ExportRFScannerTable(table, CurrentProject->RAKT.HWBand, s.RFChannelMin, s.RFChannelMax,
                             SaveFileDialog(&FForm));
    };

    // The project tree's and the Programming page's RF Programming switches: the action follows,
    // and an attached tool becomes the RF programmer.
    const auto rfSwitched = [this] {
        // The views are brought in line first; the tool is then switched to mode 1, and only if it
        // is active. Without a tool the switch changes just the project's setting and its views.
        RFProgrammingChanged();
        if (CurrentProject && CurrentProject->RAKT.Active)
            FCommands->SetRAKTMode(1, false);
    };
    // The tree rebuilds itself from the project; its own change handler must end first.
    if (FForm.ProjectTree)
        FForm.ProjectTree->OnRFProgCheck = [this, rfSwitched](bool) {
            // A delay of 0 runs the function on a later pass of the event loop. With this link as
            // the context object, the call is dropped if the link is destroyed before then.
            QTimer::singleShot(0, this, rfSwitched);
        };
    if (FForm.Programming && FForm.Programming->Page()) {
        TProgrammingPage* page = FForm.Programming->Page();
        // The handler already set on the page is kept and called first, so this connection adds to
        // it instead of replacing it.
        const auto previous = page->RFProgrammingChanged;
        page->RFProgrammingChanged = [previous, rfSwitched] {
            if (previous)
                previous();
            rfSwitched();
        };
    }

    // The hosts object passes on requests from elsewhere in the program; each hook leads to the
    // method or view here that owns the matching part of the window.
    TMainHosts& hosts = *FForm.Hosts;
    hosts.OnUpdateRFProgActions = [this](bool active) { UpdateRFProgActions(active); };
    hosts.OnShowRFProgrammerPanel = [this](bool show) { ShowRFProgrammerPanel(show); };
    hosts.OnViewRFProgrammerProperties = [this](uint8_t state) { SetViewRFProgrammerProperties(state); };
    // Both channel limits may have moved with the stored properties, so the service-mode settings
    // and the RF programmer's highest channel are refreshed together.
    hosts.OnKSMPropertiesStored = [this] {
        SetViewKSMProperties();
        FRFSettings->SetMaxChannelViewRFProgrammerProperties();
    };
    // Each report is accumulated by the device check; the views follow at most 25 times a second.
    hosts.OnRedrawScanner = [this] { Scanner->UpdateScannerData(); };
    // The frozen state is kept in the action's check mark alone, so it is read from there; a
    // missing action counts as not frozen.
    hosts.OnScannerFrozen = [this] {
        QAction* freeze = FForm.Actions->Action(QStringLiteral("ActionScannerFreeze"));
        return freeze && freeze->isChecked();
    };
    FForm.Connection->OnRAKTConnected = [this](bool connected) { ShowConnected(connected); };

    // Made last because it uses this object's panel and passes its commands to the session. Until
    // this line has run, the methods that forward to KSM skip it.
    KSM = new TServiceModeLink(FForm);
    KSM->Attach();
    KSM->SetViewKSMProperties();
}

// Brings up the dock before choosing the tab. The tab is set even if the dock is not in the list.
void TServiceToolLink::ShowPage(int page) {
    const int index = DockIndex("WinRAKT");
    if (index >= 0)
        FForm.Docks->ShowDock(index);
    Panel->RAKTPager->setCurrentIndex(page);
}

// Collects the names of the controls that the enabling rules may address. Widgets without a name
// are left out, and a name found twice appears once.
QSet<QString> TServiceToolLink::ControlNames() const {
    QSet<QString> names;
    for (const QWidget* w : Panel->findChildren<QWidget*>())
        if (!w->objectName().isEmpty())
            names.insert(w->objectName());
    // The service-mode page's controls the rules switch are kept by the page until it is made.
    if (KSM)
        for (const QString& name : KSM->Page->Unmade.Names())
            names.insert(name);
    return names;
}

// Counterpart of ControlNames: the states go to the panel's widgets and also to the page's store
// for controls that are not made yet, so that those can start with the right state.
void TServiceToolLink::ApplyStates(const QHash<QString, bool>& enabled) {
    Panel->ApplyStates(enabled);
    if (KSM)
        for (auto it = enabled.cbegin(); it != enabled.cend(); ++it)
            KSM->Page->Unmade.Set(it.key(), it.value());
}

// Brings the panel in line with a tool that came or went: first its texts and mode buttons, then
// the scanner and RF groups, then the service-mode page, and the selected mode last. The version
// and band are read from the project, so they must be stored there before this is called.
void TServiceToolLink::ShowConnected(bool connected) {
    const TProject* p = CurrentProject;
    if (!p)
        return;
    Panel->ShowConnected(connected, RFBandToStr(p->RAKT.HWBand, true), ByteVersionToStr(p->RAKT.Version),
                         RAKTSupportedOS(p->RAKT.Version));
    // The scanner mode needs a tool of version 20 or later: with 19 the two other mode buttons are
    // enabled and this one is not.
    const bool scanner = connected && p->RAKT.Version >= 20;
    Panel->ApplyStates({{QStringLiteral("ButtonRAKTinfo"), connected},
                        {QStringLiteral("GroupBoxRAKTMode"), connected},
                        {QStringLiteral("RadioButtonRAKTmodeRFP"), connected},
                        {QStringLiteral("RadioButtonRAKTmodeKSM"), connected},
                        {QStringLiteral("RadioButtonRAKTmodeRFS"), scanner}});
    if (!connected) {
        // The Programming page's group is shown again, since without a tool its parameters are no
        // longer covered by the tool's panel.
        ShowRFProgrammerPanel(true);
        // A tool that went away stops its measurement (the project's flag is already cleared).
        if (Scanner->AlarmPlaying() ||
            FForm.Actions->Action(QStringLiteral("ActionScannerRunStop"))->isChecked())
            ScannerStopped();
        // While the RF programmer settings are blocked, the band lists keep their present state.
        if (!p->RFProgrammer.Block)
            SetBandListsEnabled(true);
    } else {
        // With a tool attached, the scanner is drawn for that tool's band and the RF settings show
        // what the tool reports.
        SetViewScannerProperties();
        FRFSettings->ShowToolSilentLP();
    }
    if (KSM)
        KSM->ShowConnected(connected);
    Panel->ShowMode(p->RAKT.Mode);
}

// The wizard needs the OS definition, so nothing is opened when loading it fails.
void TServiceToolLink::ActionShowUpgradeOSExecute() {
    if (!LoadOSDefinition(SetupIDE.ORVAOS, SetupIDE.PathConfiguration))
        return;
    // The command can be triggered while another program has the focus; the window is then brought
    // forward so that the dialog does not open behind it.
    if (QGuiApplication::applicationState() != Qt::ApplicationActive)
        BringWindowToFront(&FForm);
    {
        // The wizard's progress bar follows the records through FormUpgradeOS while it exists.
        TFormUpgradeOS wizard(SetupIDE.ORVAOS, *CurrentProject,
                              ProgrammingUpgradeOSHost(*FForm.USBDevice(), *FForm.DeviceCommands(),
                                                       FForm.Programming->Commands(), *FForm.Programming,
                                                       QCoreApplication::applicationDirPath()),
                              &FForm);
        // exec returns when the dialog is closed. The inner block destroys the wizard before the
        // device status is updated below.
        wizard.exec();
    }
    FForm.Connection->UpdateDeviceStatus(true, NO);
}

void TServiceToolLink::ActionShowCloneMIDExecute() {
    if (QGuiApplication::applicationState() != Qt::ApplicationActive)
        BringWindowToFront(&FForm);
    {
        // The host is set before exec, because the wizard reaches the device and the programming
        // commands through it. As with the upgrade, the block ends the wizard's life before the
        // status update.
        TFormCloneMID wizard(&FForm);
        wizard.Host = ProgrammingCloneMIDHost(*FForm.USBDevice(), *FForm.DeviceCommands(),
                                              FForm.Programming->Commands(), *FForm.Programming,
                                              QCoreApplication::applicationDirPath());
        wizard.Notebook->setCurrentIndex(0);
        wizard.exec();
    }
    FForm.Connection->UpdateDeviceStatus(true, NO);
}

// The service-mode page is reset before the new project's settings are written into it.
// FRFSettings is called directly, because this class's own method of that name would show those
// settings before the reset.
void TServiceToolLink::ProjectOpened() {
    FRFSettings->SetViewRFProgrammerProperties(1);
    if (KSM) {
        KSM->ResetForProject();
        KSM->SetViewKSMProperties();
        KSM->Scan->ShowProject();
    }
    // The scanner first takes its settings from the project, then draws its view for the tool's
    // band.
    Scanner->SetRFScannerProperties();
    Scanner->SetViewScannerProperties(CurrentProject->RAKT.HWBand);
}

// Has to run while CurrentProject is still the project being closed, since stopping the scanner
// and ending the session both work on it.
void TServiceToolLink::ProjectClosed() {
    // The same command starts and stops the scanner, so it is called only for a running one;
    // otherwise it would start a measurement.
    if (CurrentProject && CurrentProject->RAKT.RFScanner.Run)
        FCommands->ActionScannerRunStopExecute();
    // The session's settings, its module's protocol version and its views are the project's: the
    // session ends with it as Disconnect ends it, so the module does not stay in service mode and
    // the next project starts in USB mode.
    if (KSM && KSM->Session().Active())
        KSM->Session().ActionKSMDisconnectExecute();
    // Comes after the disconnect, so that anything the ending session still put on the page is
    // cleared as well.
    if (KSM) {
        KSM->ResetForProject();
        KSM->Scan->ShowProject();
    }
}

// Both groups are drawn from the same view data, so a change made in one appears in the other. A
// group that was not made is skipped.
void TServiceToolLink::RenderRFGroups() {
    for (TRFProgrammerGroup* g : {BoxRFProgrammer, BoxRFProgrammerRAKT})
        if (g)
            g->Render(FRFSettings->View());
}

// Affects the Programming page's group; the one in the tool's panel stays as it is.
void TServiceToolLink::ShowRFProgrammerPanel(bool show) {
    if (BoxRFProgrammer)
        BoxRFProgrammer->setVisible(show);
}

void TServiceToolLink::SetBandListsEnabled(bool enabled) {
    for (TRFProgrammerGroup* g : {BoxRFProgrammer, BoxRFProgrammerRAKT})
        if (g)
            g->ComboBoxBand->setEnabled(enabled);
}

// Takes the graph back to its start and silences the alarm, which could otherwise go on sounding
// after the measurement.
void TServiceToolLink::ScannerStopped() {
    Scanner->ShowRunning(false);
    Scanner->ResetScannerGraph();
    Scanner->StopAlarm();
}

// Leaves the graph alone, unlike ScannerStopped, but also ends an alarm left from before.
void TServiceToolLink::ScannerStarted() {
    Scanner->ShowRunning(true);
    Scanner->StopAlarm();
}

// The run state is set before the graph is fitted to the new channel range.
void TServiceToolLink::ScannerChannelsSet(bool running) {
    Scanner->SetScannerRun(running);
    Scanner->ActionScannerFitExecute();
}

// States other than 1 and 2, or blocked RF settings, refresh the RF groups alone.
void TServiceToolLink::SetViewRFProgrammerProperties(uint8_t state) {
    FRFSettings->SetViewRFProgrammerProperties(state);
    // The service-mode box shows its settings with them: its channel limit follows whether the
    // tool is still attached.
    if ((state == 1 || state == 2) && CurrentProject && !CurrentProject->RFProgrammer.Block)
        SetViewKSMProperties();
}

void TServiceToolLink::SetViewScannerProperties() {
    if (CurrentProject)
        Scanner->SetViewScannerProperties(CurrentProject->RAKT.HWBand);
}

void TServiceToolLink::SetViewKSMProperties() {
    if (KSM)
        KSM->SetViewKSMProperties();
}

// Gathers the program, tool, device and module facts into one record, which is turned into text
// and put on the clipboard.
void TServiceToolLink::CopyRAKTInfo() {
    const TProject* p = CurrentProject;
    if (!p)
        return;
    TRAKTInfoFacts f;
    f.Version = FForm.ProgramVersion();
    f.RAKTVersion = ByteVersionToStr(p->RAKT.Version);
    f.RFBand = RFBandToStr(p->RAKT.HWBand, true);
    // Without a device instance these fields keep their initial values, while the tool and module
    // parts are still filled in.
    if (InstanceDevice) {
        f.Device.Present = true;
        f.Device.Model = DeviceTypeToStr(uint8_t(InstanceDevice->DType));
        f.Device.ID = InstanceDevice->SN.Text();
        f.Device.Version = InstanceDevice->Ver_S.Text();
    }
    const TModuleInfo& m = ModuleInfo;
    f.Module.ID = m.ID;
    f.Module.OS_B = m.OS_B;
    f.Module.TypeName = GetModuleTypeName(SetupIDE.TypeModule, m.MType, true, m.KRM);
    f.Module.OS = m.OS;
    f.Module.OS_Build = m.OS_Build;
    f.Module.MCUName = PICTypeToStr(m.MCU);
    CopyToClipboard(RAKTInfoText(f));
}

// Copies the project's RF programming flag to the action, the Programming page's check box and the
// tree. The tree is rebuilt here, which is why a change coming from the tree reaches this method
// through a timer.
void TServiceToolLink::RFProgrammingChanged() {
    const TProject* p = CurrentProject;
    if (!p)
        return;
    // setChecked does not emit triggered, so following the project here does not run the RF
    // programming command.
    if (QAction* rf = FForm.Actions->Action(QStringLiteral("ActionRFProg")))
        rf->setChecked(p->RFProgrammer.Active);
    if (FForm.Programming && FForm.Programming->Page())
        FForm.Programming->Page()->CheckDeviceRFProg->setChecked(p->RFProgrammer.Active);
    if (FForm.ProjectTree)
        FForm.ProjectTree->ReloadFromProject();
}

void TServiceToolLink::SetCheckModePanelEnabled(bool enabled) {
    FForm.Status->SetPanelEnabled(10, enabled);
}

void TServiceToolLink::ShowRFProgrammerSetup(uint8_t band) {
    FForm.Hosts->ShowRFProgrammerSetup(band, true);
}

void TServiceToolLink::SetRAKTConnected(bool connected) {
    FForm.Connection->SetRAKTConnected(connected);
}

void TServiceToolLink::UpdateRFProgActions(bool active) {
    FForm.UpdateRFProgActions(active);
}

void TServiceToolLink::UpdateDeviceActions(bool ready, bool keepToolPanel) {
    FForm.UpdateDeviceActions(ready, keepToolPanel);
}

void TServiceToolLink::SetKSMActive(bool active) {
    FForm.Connection->SetKSMActive(active);
}

// Changes what the panel shows; the tool itself is switched through the commands' SetRAKTMode.
void TServiceToolLink::ShowRAKTMode(uint8_t mode) {
    Panel->ShowMode(mode);
}

void TServiceToolLink::FocusStatusBar() {
    FForm.statusBar()->setFocus();
}

// An instance can exist while its Connect flag is false, so both are needed; the null test has to
// come first.
bool TServiceToolLink::USBDeviceConnected() const {
    return InstanceDevice && InstanceDevice->Connect;
}
