/*
 * Joins the service-mode session to the page, the project and the rest of the main window. The
 * constructor puts the page into the tool's panel; Attach then creates the session, ties the
 * actions and page events to it and hooks in the network manager, the backup reader and the
 * terminal. Control goes from an action or a page event to the session, which calls back through
 * the host methods to update the window. Settings live in the current project's KSM record, while
 * the vendor id and user code of the running session live in the device. Attach has to run before
 * anything that uses the session or the scan link.
 */
#include "ide/shell/ui/servicemodelink.h"

#include "common/protocolconstants.h"
#include "device/moduleidentify.h"
#include "device/myusbdevice.h"
#include "ide/shell/ui/configurationcommand.h"
#include "ide/shell/ui/connectioncommands.h"
#include "ide/shell/ui/editcommands.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/mainactions.h"
#include "ide/shell/ui/mainhosts.h"
#include "ide/shell/ui/mainstatusbar.h"
#include "ide/shell/ui/mainterminal.h"
#include "ide/terminal/terminalsession.h"
#include "ide/shell/ui/midscanlink.h"
#include "ide/shell/ui/servicetoollink.h"
#include "ide/terminal/ui/terminalpane.h"
#include "network/ui/formorvnetinfo.h"
#include "network/ui/networkmanager.h"
#include "project/backupfile.h"
#include "state/project.h"
#include "tools/clonemid/ui/formclonemid.h"
#include "tools/servicetool/ksmdeviceinfo.h"
#include "tools/servicetool/midscan.h"
#include "tools/servicetool/ui/ksminfopanel.h"
#include "tools/servicetool/ui/ksmpage.h"
#include "tools/servicetool/ui/ksmscanpanel.h"
#include "tools/servicetool/ui/raktpanel.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

// FForm.ServiceTool and its panel must exist by now, since the page goes into that panel's layout.
// Session and Scan stay unset until Attach.
TServiceModeLink::TServiceModeLink(TFormMain& form) : QObject(&form), FForm(form) {
    // The page makes its controls and panels when first shown (ActionShowKSM, the tool's pager).
    Page = new TKSMPage;
    FForm.ServiceTool->Panel->RAKTPageKSM->layout()->addWidget(Page);
    ResetSecurityEntries();
    // The lambda runs when the page makes its panels, so InfoPanel stays null until then and the
    // other methods test it before use.
    Page->AddPanel([this] {
        InfoPanel = new TKSMInfoPanel;
        FForm.Edit->AddInfoTree(InfoPanel->TreeDeviceInfo, ecDeviceInfoTree);
        InfoPanel->OnGroupToggled = [](const QString& caption, bool expanded) {
            if (!CurrentProject)
                return;
            // A group whose caption has no flag in the project gives null; its folding is then not
            // remembered and the project is not marked as changed.
            if (bool* flag = KSMExpandFlag(CurrentProject->RAKT.ExpandTreeDevInfo, caption)) {
                *flag = expanded;
                CurrentProject->Modifi();
            }
        };
        // What the session showed before the panel existed.
        if (FInfoShown)
            ShowDeviceInfo();
        // An empty optional means that nobody has asked for a state yet, so the panel keeps the
        // one it was made with. A stored false still folds it.
        if (FInfoExpanded)
            InfoPanel->SetExpanded(*FInfoExpanded);
        return InfoPanel;
    });
}

TServiceModeLink::~TServiceModeLink() = default;

// Order matters: the session comes first because the scan link and the handlers below refer to it,
// and the connect and disconnect actions are bound before they are handed to the page.
void TServiceModeLink::Attach() {
    TmyUSBDevice& device = *FForm.USBDevice();
    // The session gets this object as its host, so its questions about entries and its changes to
    // the window arrive at the overrides further down.
    FSession = std::make_unique<TServiceMode>(device, *FForm.DeviceCommands(), &FForm.ServiceTool->Commands(),
                                              *this);
    TMainActions& actions = *FForm.Actions;
    // Finds the action by name, marks it live and runs the handler when it is triggered, provided
    // a project is open. The action is returned so that the page can use it too.
    const auto bind = [&](const char* name, std::function<void()> run) {
        QAction* a = actions.Action(QString::fromLatin1(name));
        actions.SetLive(a->objectName());
        connect(a, &QAction::triggered, this, [run = std::move(run)] {
            if (CurrentProject)
                run();
        });
        return a;
    };
    QAction* connectAction = bind("ActionKSMConnect", [this] { FSession->ActionKSMConnectExecute(); });
    QAction* disconnect = bind("ActionKSMDisconnect", [this] { FSession->ActionKSMDisconnectExecute(); });
    bind("ActionShowKSM", [this] { FForm.ServiceTool->ShowPage(TRAKTPanel::pgKSM); });
    // Takes references to the page and the session, so both have to exist here. ShowConnected,
    // ShowScanPanel and CommitMIDEntry use Scan without a null test.
    Scan = new TMIDScanLink(FForm, *Page, *FSession, *this);
    Page->SetSessionActions(connectAction, disconnect, actions.Action(QStringLiteral("ActionKSMScanner")));
    TServiceMode* session = FSession.get();
    // One table keeps an action's name beside the session method it runs; the loop below binds the
    // rows and adds their actions to the page in this order.
    const std::pair<const char*, void (TServiceMode::*)()> operations[] = {
        {"ActionKSMBackup", &TServiceMode::ActionKSMBackupExecute},
        {"ActionKSMRestore", &TServiceMode::ActionKSMRestoreExecute},
        {"ActionKSMBond", &TServiceMode::ActionKSMBondExecute},
        {"ActionKSMUnbond", &TServiceMode::ActionKSMUnbondExecute},
        {"ActionKSMRemoveAdr", &TServiceMode::ActionKSMRemoveAdrExecute},
        {"ActionKSMReset", &TServiceMode::ActionKSMResetExecute},
        {"ActionKSMRFPGM", &TServiceMode::ActionKSMRFPGMExecute},
        {"ActionKSMCnfg", &TServiceMode::ActionKSMCnfgExecute},
        {"ActionKSMIndicate", &TServiceMode::ActionKSMIndicateExecute},
        {"ActionKSMSetMID", &TServiceMode::ActionKSMSetMIDExecute}};
    for (const auto& [name, run] : operations) {
        QAction* a = bind(name, [this, session, run = run] {
            // Manual() is read at the moment of the click, not when binding, so an operation does
            // nothing while the device is in that state even if its action is still enabled.
            if (!FForm.USBDevice()->Manual())
                (session->*run)();
        });
        Page->AddOperation(a, qstrcmp(name, "ActionKSMSetMID") == 0 ? QStringLiteral("Clone") : QString());
    }

    // The session's settings: each control writes its value into the project.
    const auto changed = [](auto apply) {
        // Wraps a one-field setter into a page handler: a power change to 5 looks up the current
        // project, runs k.Power = 5 and marks the project as changed. The project is looked up on
        // each call, so the handler follows a change of project.
        return [apply](uint8_t v) {
            if (!CurrentProject)
                return;
            apply(CurrentProject->RAKT.KSM, v);
            CurrentProject->Modifi();
        };
    };
    Page->OnSensitivityChanged = changed([](TKSM& k, uint8_t v) { k.Sensitivity = v; });
    Page->OnPowerChanged = changed([](TKSM& k, uint8_t v) { k.Power = v; });
    Page->OnChannelChanged = changed([](TKSM& k, uint8_t v) { k.Channel = v; });
    Page->OnSetRFDefault = [this] {
        if (!CurrentProject)
            return;
        // The defaults go into the record first; SetViewKSMProperties then shows them and lowers
        // the channel if it is above the present limit.
        TServiceMode::SetRFDefault(CurrentProject->RAKT.KSM);
        CurrentProject->Modifi();
        SetViewKSMProperties();
    };
    Page->OnUserSecSet = [this] {
        if (CurrentProject && !FForm.USBDevice()->Manual())
            FSession->EditUserSecButtonClick();
    };
    // Unlike the settings above, the vendor id goes straight into the device's session data and
    // does not mark the project as changed.
    Page->OnVIDChanged = [&device](uint16_t vid) { device.FKSM.VID = vid; };
    // A new password format or a left password entry: the session takes the password at once.
    Page->OnPasswordChanged = [this, &device] { StoreKSMAccessPassword(device, *this); };
    // These read the device at the time of the call, so the page gets the session's present values
    // instead of copies from Attach.
    Page->SessionUserSec = [&device] { return device.FKSM.USEC; };
    Page->SessionVID = [&device] { return device.FKSM.VID; };

    // The service-mode requests of the network manager and the configuration upload, and the
    // terminal's sends while a session runs.
    // A backup file of several entries: the user picks the entry in the progress dialog, whose
    // Restore confirms the restore as well.
    BackupEnvironment().ChooseBackup = [](const QList<TBackupChoice>& rows, const QString& selected) {
        QList<QPair<QString, QString>> cells;
        for (const TBackupChoice& r : rows)
            cells.append({r.Address, r.MID});
        // Filled in by ChooseBackupEntry. RestoreConfirmed is overwritten after each choice, so a
        // confirmation given for an earlier file does not carry over to the next one.
        bool confirmed = false;
        const QString chosen = TFormORVNETinfo::ChooseBackupEntry(cells, selected, confirmed);
        BackupEnvironment().RestoreConfirmed = confirmed;
        return chosen;
    };
    // Reading a backup file ends with the progress dialog closed, whatever the reading found.
    BackupEnvironment().CloseProgress = [] { TFormORVNETinfo::CloseProgress(); };
    // The network manager and the terminal are both optional here; without one of them its hooks
    // are left out and the rest of the service mode still works.
    if (FForm.Network) {
        FForm.Network->OnSendKSMRequest = [this] { return FSession->SendKSMRequest(); };
        FForm.Network->OnServiceSecurityReset = [this] { ResetSecurityEntries(); };
    }
    if (TMainTerminal* terminal = TMainTerminal::Of(&FForm))
        terminal->Session->Host.OnSendKSM = [this](const QString& text) {
            FSession->SendTerminalKSMRequest(text);
        };
}

// Also corrects the project: a stored channel above the limit is lowered in the record before it
// is shown. With a limit of 45, a stored 52 becomes 45 and a stored 30 stays. The project is not
// marked as changed for this.
void TServiceModeLink::SetViewKSMProperties() {
    const TProject* p = CurrentProject;
    if (!p)
        return;
    // The limit depends on the tool's state and band and on the module's type and OS, so this has
    // to run again when any of them changes.
    const int limit =
        TServiceMode::ChannelLimit(p->RAKT.Active, p->RAKT.HWBand, ModuleInfo.MType, ModuleInfo.OS_B);
    TKSM& k = CurrentProject->RAKT.KSM;
    k.Channel = uint8_t(std::min<int>(k.Channel, limit));
    Page->ShowSettings(k.Sensitivity, k.Power, k.Channel, limit);
}

// Two versions count here: RAKT.Version decides on the security entries (shown for a connected
// tool below 20), KSM.Version on the channel and the scan panel. On disconnect the entries are
// hidden and the rest is left as it was.
void TServiceModeLink::ShowConnected(bool connected) {
    Page->ShowSecurityEntries(connected && CurrentProject && CurrentProject->RAKT.Version < 20);
    if (!connected || !CurrentProject)
        return;
    // What the attached tool's service mode can do: a channel from version 19 on (before it the
    // session runs on channel 0), the MID entry and the MID scan from version 18 on.
    TKSM& k = CurrentProject->RAKT.KSM;
    // Testing for a channel other than 0 keeps the project unmodified when there is nothing to
    // correct. This comes before SetViewKSMProperties so that the page shows the corrected
    // channel.
    if (k.Version < 19 && k.Channel != 0) {
        k.Channel = 0;
        CurrentProject->Modifi();
    }
    SetViewKSMProperties();
    Page->ShowToolVersion(k.Version);
    Scan->SetPanelVisible(k.Version >= 18);
}

// The wizard is told only while it is visible; the file dialogs are closed in either case.
void TServiceModeLink::SessionTerminated() {
    if (TFormCloneMID* clone = TFormCloneMID::Instance(); clone && clone->isVisible())
        clone->SessionTerminated();
    CloseOpenFileDialogs();
}

// Rejecting a dialog ends it as Cancel does, so its caller gets no file name. Save dialogs have
// another accept mode and stay open.
void TServiceModeLink::CloseOpenFileDialogs() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w);
            d && d->isVisible() && d->acceptMode() == QFileDialog::AcceptOpen)
            d->reject();
}

// Four hexadecimal digits with leading zeros, so 0x1F shows as 001F. This sets the page's entries;
// the device's copies are not touched.
void TServiceModeLink::ResetSecurityEntries() {
    Page->SetVIDText(QString::asprintf("%.4X", uint(ProtocolConstants::ServiceVendorId)));
    Page->SetUserSecText(QString::asprintf("%.4X", uint(ProtocolConstants::ServiceUserCode)));
}

void TServiceModeLink::ResetForProject() {
    Page->ResetPassword();
    // The session reads the code back from its entry, so the entries start again with the device's
    // copies (the network page resets those).
    ResetSecurityEntries();
    ClearDeviceInfo();
    ShowScanPanel();
    // The scroll box belongs to the controls the page makes when first shown, so it must not be
    // used before Made() is true.
    if (Page->Made())
        Page->ScrollBoxKSM->verticalScrollBar()->setValue(0);
}

QString TServiceModeLink::PasswordText() const {
    return Page->PasswordText();
}

bool TServiceModeLink::PasswordIsHex() const {
    return Page->PasswordIsHex();
}

QString TServiceModeLink::UserSecText() const {
    return Page->UserSecText();
}

// Puts a code chosen by the session back into the entry in the form of ResetSecurityEntries: 0x2A
// shows as 002A.
void TServiceModeLink::ShowUserSec(uint16_t value) {
    Page->SetUserSecText(QString::asprintf("%.4X", uint(value)));
}

void TServiceModeLink::SetStatusPanelText(const QString& html) {
    FForm.Status->SetText(6, html);
}

// Ends the progress display if one is shown and otherwise leaves the status bar alone.
void TServiceModeLink::SetStatusPanelHTML() {
    if (FForm.Status->ProgressShown())
        FForm.Status->ProgressDone();
}

// Calls are not counted: after two calls with true, one call with false ends the busy state.
// Repeats are dropped so that the cursor is switched once per change.
void TServiceModeLink::SetBusy(bool busy) {
    if (busy == FBusy)
        return;
    FBusy = busy;
    FForm.Hosts->SetBusyCursor(busy);
}

void TServiceModeLink::SetActionEnabled(const QString& action, bool enabled) {
    FForm.Actions->ApplyAvailability({{action, enabled}});
}

// Runs the scan link's handler for leaving the MID entry, so that a value still being typed is
// taken over before the session goes on.
void TServiceModeLink::CommitMIDEntry() {
    Scan->EditMIDExit();
}

void TServiceModeLink::MarkConnectedMID() {
    TFormORVNETinfo::MarkConnectedMID();
}

void TServiceModeLink::SetTerminalMode(int mode) {
    FForm.Connection->SetTerminalMode(mode);
}

void TServiceModeLink::UpdateDeviceActions(bool ready, bool flag) {
    FForm.UpdateDeviceActions(ready, flag);
}

void TServiceModeLink::UpdateRFProgActions(bool active) {
    FForm.UpdateRFProgActions(active);
}

void TServiceModeLink::SetKSMActive(bool active) {
    FForm.Connection->SetKSMActive(active);
}

// The flag is cleared even without a panel; otherwise a panel made later would show the
// information of a module that is gone.
void TServiceModeLink::ClearDeviceInfo() {
    FInfoShown = false;
    if (InfoPanel)
        InfoPanel->Clear();
}

// InfoPanel must not be null: the callers either test it or have just made it.
void TServiceModeLink::ShowDeviceInfo() {
    if (CurrentProject)
        InfoPanel->Show(KSMDeviceInfoRows(CurrentProject->RAKT.ExpandTreeDevInfo), KSMNodeStatus());
}

void TServiceModeLink::UpdateKSMDeviceInfo() {
    if (!CurrentProject)
        return;
    // The panel not made yet shows the module's information when it is made.
    FInfoShown = true;
    if (InfoPanel)
        ShowDeviceInfo();
    // Which operations apply follows the module's peripherals and bonding.
    if (FSession->Active())
        FForm.Connection->SetKSMActive(true);
}

// Folds the device information and opens the scan panel. The wish is stored as well, so a panel
// made later starts folded.
void TServiceModeLink::ShowScanPanel() {
    FInfoExpanded = false;
    if (InfoPanel)
        InfoPanel->SetExpanded(false);
    Scan->SetPanelExpanded(true);
}

// Counterpart of ShowScanPanel for the information panel; the scan panel keeps its state.
void TServiceModeLink::ExpandDeviceInfo() {
    FInfoExpanded = true;
    if (InfoPanel)
        InfoPanel->SetExpanded(true);
}

void TServiceModeLink::SetViewRFProgrammerProperties(uint8_t state) {
    FForm.ServiceTool->SetViewRFProgrammerProperties(state);
}

void TServiceModeLink::RunKSMConfiguration() {
    // The command is looked up among the form's children; if there is none, the request does
    // nothing.
    if (auto* command = FForm.findChild<TConfigurationCommand*>())
        command->RunForServiceMode();
}

// The wizard lives on the stack and is gone when this returns, so its texts, mode and session-end
// handler are set before StartKROClone.
void TServiceModeLink::RunKROClone(const QString& mid) {
    TFormCloneMID wizard(&FForm);
    wizard.setWindowTitle(QStringLiteral("Clone Wizard"));
    wizard.LabelFinal->setText(QStringLiteral(
        "Do you really want to change the MID? If you want to be able to return MID to its original value, "
        "perform a backup first. KSM will be automatically terminated after the new MID is set."));
    wizard.ServiceMode = true;
    wizard.OnSessionEnded = [this] {
        // When the wizard ends the session, the device actions are updated and the service mode is
        // marked inactive in the window.
        UpdateDeviceActions(true, false);
        SetKSMActive(false);
    };
    wizard.StartKROClone(mid);
}

// The backup files of the service mode are those of the network manager: its dialogs (which leave
// the question about replacing a file to the backup's writer).
QString TServiceModeLink::AskSaveFileName(const QString& folder, const QString& proposed,
                                          const QString& filter, const QString& title) {
    // Without a network manager Qt's own dialog is used. Folder and name are simply joined, so the
    // folder must end with a separator: "backup/" + "a.txt" gives "backup/a.txt". Of the filter,
    // the part before the first bar is used.
    if (FForm.Network)
        return FForm.Network->AskSaveFileName(folder, proposed, filter, title);
    return QFileDialog::getSaveFileName(&FForm, title, folder + proposed, filter.section(u'|', 0, 0), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString TServiceModeLink::AskOpenFileName(const QString& folder, const QString& filter,
                                          const QString& title) {
    if (FForm.Network)
        return FForm.Network->AskOpenFileName(folder, filter, title);
    // The fallback passes on the first filter name alone, as for saving; a cancelled dialog gives
    // an empty name.
    return QFileDialog::getOpenFileName(&FForm, title, folder, filter.section(u'|', 0, 0));
}
