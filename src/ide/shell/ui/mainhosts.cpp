/*
 * Connects the device side's host interfaces to the status bar, the logs, the open project and the
 * window's callbacks. Log lines and panel texts are shown at once on this object's thread and
 * queued from others, while a device status update is queued whatever the thread. That update ends
 * in ShowDeviceStatus, which gathers facts, lets USBDeviceStatus decide and applies the result.
 * CurrentProject, COM and the callbacks may be unset, and each use tests for that.
 */
#include "ide/shell/ui/mainhosts.h"

#include "common/displaynames.h"
#include "common/instancetable.h"
#include "device/com.h"
#include "ide/programming/ui/formrfprogrammer.h"
#include "ide/shell/devicestatus.h"
#include "ide/shell/ui/mainstatusbar.h"
#include "logs/outputlogs.h"
#include "state/project.h"
#include "state/setupide.h"
#include "tools/servicetool/ui/formupgradeos.h"

#include <QApplication>
#include <QCursor>
#include <QMetaObject>
#include <QProgressBar>
#include <QThread>

TMainHosts::TMainHosts(TMainStatusBar& status, QObject* parent) : QObject(parent), FStatus(status) {}

void TMainHosts::AddLog(const QString& html) {
    // The global function is named with :: because a plain AddLog here would call this method
    // again.
    if (QThread::currentThread() == thread()) {
        ::AddLog(html);
        return;
    }
    // The lambda holds its own copy of the text, as the caller may have gone on by the time it
    // runs. With this as context, Qt drops the call if the host is destroyed first.
    QMetaObject::invokeMethod(
        this, [html] { ::AddLog(html); }, Qt::QueuedConnection);
}

TTerminalMode TMainHosts::TerminalMode() const {
    return CurrentProject ? CurrentProject->Terminal.Mode : mNo;
}

bool TMainHosts::TerminalUseNumbers() const {
    return CurrentProject && CurrentProject->Terminal.UseNumbers;
}

bool TMainHosts::TerminalSPITest() const {
    return TerminalMode() == mSPItest;
}

// With no project open the context keeps its default values.
TModuleStatusContext TMainHosts::StatusContext() const {
    TModuleStatusContext c;
    if (const TProject* p = CurrentProject) {
        c.RFProgramming = p->FRFProgramingStatus;
        c.RAKTAttached = p->FRAKTStatus;
        c.RAKTMode = p->RAKT.Mode;
    }
    return c;
}

void TMainHosts::ShowStatusPanel(int panel, const QString& html) {
    if (QThread::currentThread() == thread()) {
        FStatus.SetText(panel, html);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, panel, html] { FStatus.SetText(panel, html); }, Qt::QueuedConnection);
}

// Reads CurrentProject, so it belongs on the user-interface thread; the device thread sees only
// the atomic result. A project with Check Mode on still gives false while checks are held.
void TMainHosts::FollowProjectCheckMode() {
    CheckModeOn.store(!FChecksHeld && CurrentProject && CurrentProject->FCheckMode);
}

void TMainHosts::HoldChecks(bool hold) {
    // The flag is set before the mode is worked out again, so a release takes the mode of the
    // project open at that moment, not of the one open when the hold began.
    FChecksHeld = hold;
    FollowProjectCheckMode();
}

void TMainHosts::ShowTerminalFill(int position) {
    if (ProgressBarTerm)
        ProgressBarTerm->setValue(position);
}

void TMainHosts::TerminalBufferFull() {
    // The full log switches the project's Check Mode off; the device thread stops polling with it,
    // and the window's command, status panel and terminal follow as for any switch.
    const bool wasOn = CurrentProject && CurrentProject->FCheckMode;
    // The base call may switch Check Mode off, so the old state is taken before it and compared
    // after it. OnCheckModeOff runs only for a change from on to off, not when the mode was
    // already off.
    TDeviceThreadHost::TerminalBufferFull();
    FollowProjectCheckMode();
    if (wasOn && CurrentProject && !CurrentProject->FCheckMode && OnCheckModeOff)
        OnCheckModeOff();
}

// Returns before the panels change, as the status is applied later from the event loop.
void TMainHosts::UpdateDeviceStatus(TStatusUSB status) {
    QMetaObject::invokeMethod(
        this, [this, status] { ShowDeviceStatus(true, status); }, Qt::QueuedConnection);
}

void TMainHosts::ShowDeviceStatus(bool check, TStatusUSB status) {
    if (OnCheckRAKTConnection)
        OnCheckRAKTConnection();
    // All facts are collected before anything is changed, panel texts 6 and 9 included, since the
    // decision depends on what they show now.
    TUSBStatusFacts f;
    f.Check = check;
    f.Status = status;
    f.PanelText = FStatus.Text(6);
    f.ServiceToolActive = CurrentProject && CurrentProject->RAKT.Active;
    f.OSPanelText = FStatus.Text(9);
    f.OSOfficial = ModuleInfo.OS_Official;
    // Without a device, the fields set here keep the defaults of TUSBStatusFacts.
    if (const TUSBDeviceInfo* d = InstanceDevice) {
        f.Connect = d->Connect != 0;
        // A device counts as present when connected, or when the status is anything but
        // USB_DEVICE_NOTFOUND.
        f.Present = f.Connect || status != USB_DEVICE_NOTFOUND;
        f.ModuleStatus = d->ModuleStatus;
        f.ModuleStatusText = d->ModuleStatusText();
        f.ID = uint32_t(d->ID);
        f.DType = uint8_t(d->DType);
        f.VerI = uint16_t(d->Ver_I);
        f.Instance = uint8_t(d->Instance);
        f.Lock = d->Lock != 0;
        if (f.ID != 0)
            f.Alias = SetupIDE.DevicesInfo.value(int32_t(f.ID)).Alias.Text();
    }
    const TUSBStatusView v = USBDeviceStatus(f);
    if (v.RearmAnnouncements && CurrentProject) {
        CurrentProject->FViewInfoConnectRFProg = true;
        CurrentProject->FViewInfoConnectRAKT = true;
    }
    // The view was worked out from the old module text, so clearing it here takes effect from the
    // next refresh.
    if (v.ClearModuleText && InstanceDevice)
        InstanceDevice->SetModuleStatusText(QString());
    FStatus.SetPanelEnabled(7, v.ModulePanelsEnabled);
    FStatus.SetPanelEnabled(8, v.ModulePanelsEnabled);
    FStatus.SetPanelEnabled(9, v.OSPanelEnabled);
    LEDState = v.LED;
    // While the progress bar is shown, the status bar holds this text back and shows it when
    // ProgressDone is called.
    FStatus.SetDeviceStatus(v.Text, v.Dark);
    if (v.SetPanel0) {
        FStatus.SetText(0, v.Panel0Text);
        if (f.ID != 0)
            FStatus.SetHintTitle(0, v.Panel0Hint);
        // A device no instance took shows no LED either.
        if (!v.Panel0Image)
            FStatus.SetImage(0, -1);
    }
    // Runs last, so the window finds LEDState and the panels already up to date.
    if (OnDeviceStatus)
        OnDeviceStatus(v);
}

void TMainHosts::ProgressStart() {
    FStatus.ProgressStart(100);
}

void TMainHosts::ProgressPosition(int position) {
    FStatus.ProgressPosition(position);
}

void TMainHosts::ProgressDone() {
    FStatus.ProgressDone();
}

// Each load handler of an upload shows the bar again: it goes on from where the previous part left
// it, so one bar runs across the whole upload the caller sized.
void TMainHosts::ProgressShow() {
    FStatus.ProgressShow();
}

void TMainHosts::ProgressRange(int position, int maximum) {
    // ProgressStart sets the value to 0, so the position must follow it: 30 of 200 would otherwise
    // start again at 0.
    FStatus.ProgressStart(maximum);
    FStatus.ProgressPosition(position);
}

void TMainHosts::ProgressStep() {
    FStatus.ProgressStep();
}

void TMainHosts::UpgradeOSProgressStep() {
    if (FormUpgradeOS)
        FormUpgradeOS->ProgressStep();
}

void TMainHosts::ProcessMessages() {
    // Handlers of pending events run inside this call, so a caller must expect the project or
    // device state to have changed when it returns.
    QCoreApplication::processEvents();
}

bool TMainHosts::IsOriginalOS(const QString& build) const {
    return SetupIDE.OriginalOS.contains(build);
}

void TMainHosts::ClearModuleID() {
    // The panels are filled from ModuleInfo, so it is cleared before they are shown again.
    ClearModuleInfo();
    ShowModuleInfo();
}

// Sets no text itself: ending the progress lets the status bar put a waiting device status back
// into panel 6.
void TMainHosts::SetStatusPanelText() {
    FStatus.ProgressDone();
}

// Qt stacks override cursors, so each call with true needs one with false.
void TMainHosts::SetBusyCursor(bool busy) {
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TMainHosts::ShowModuleInfo() {
    ShowModulePanels(true);
}

bool TMainHosts::ShowModulePanels(bool show) {
    const TModuleInfo& m = ModuleInfo;
    const TModulePanels v =
        ModulePanelsOf(show, m.ID, GetModuleTypeName(SetupIDE.TypeModule, m.MType, true, m.KRM), m.OS_B, m.IL,
                       m.OS, m.OS_Build, m.OS_Official);
    FStatus.SetText(7, v.Type);
    FStatus.SetText(8, v.MID);
    FStatus.SetText(9, v.OS);
    FStatus.SetPanelDark(9, v.OSDark);
    FStatus.SetHintTitle(9, v.OSHint);
    return v.Present;
}

bool TMainHosts::ComCdcUpload() const {
    return COM && COM->Protocol == pCDC_ORVA && COM->Upload.load();
}

bool TMainHosts::ComResult() const {
    return COM && COM->Result();
}

// Without a serial link the load counts as LOAD_OK, although ComResult is then false.
TStatusLoad TMainHosts::ComResultLoad() const {
    return COM ? COM->ResultLoad() : LOAD_OK;
}

bool TMainHosts::RFProgrammerActive() const {
    return CurrentProject && CurrentProject->RFProgrammer.Active;
}

// Counts as ready until the window sets its callback.
bool TMainHosts::DeviceReady() const {
    return OnDeviceReady ? OnDeviceReady() : true;
}

namespace {

// The dialog exists while it is shown; the global tells the rest of the program so.
template <typename Show> void RunRFProgrammerDialog(TMainHosts* owner, Show show) {
    if (!CurrentProject)
        return;
    // The host is no widget itself, so the nearest widget among its parents becomes the dialog's
    // parent; with none found the dialog has no parent.
    QWidget* window = nullptr;
    for (QObject* o = owner; o && !window; o = o->parent())
        window = qobject_cast<QWidget*>(o);
    TFormRFProgrammer dialog(*CurrentProject, window);
    // OK stores into the project; the main window's fields show what was stored.
    dialog.OnStored = [owner](bool serviceMode) {
        if (!serviceMode)
            owner->SetViewRFProgrammerProperties(2);
        else if (owner->OnKSMPropertiesStored)
            owner->OnKSMPropertiesStored();
    };
    // The dialog lives on the stack, so show must not return before the dialog is finished with.
    // The global is reset before the dialog is destroyed at the end of the function.
    FormRFProgrammer = &dialog;
    show(dialog);
    FormRFProgrammer = nullptr;
}

} // namespace

void TMainHosts::ShowInfoRFScanner(uint8_t band) {
    RunRFProgrammerDialog(this, [band](TFormRFProgrammer& d) { d.ShowInfoRFScanner(band); });
}

void TMainHosts::ShowInfoKROService(uint8_t band) {
    RunRFProgrammerDialog(this, [band](TFormRFProgrammer& d) { d.ShowInfoKROService(band); });
}

void TMainHosts::ShowRFProgrammerSetup(uint8_t band, bool changed) {
    RunRFProgrammerDialog(this, [band, changed](TFormRFProgrammer& d) { d.ShowSetup(band, changed); });
}

void TMainHosts::SetRAKTConnected(bool connected) {
    if (OnRAKTConnected)
        OnRAKTConnected(connected);
}

void TMainHosts::SetRAKTMode(TmyUSBDevice& device) {
    HandleSetRAKTmode(device);
}

void TMainHosts::SetRAKTModeNone(TmyUSBDevice& device) {
    ::SetRAKTModeNone(device);
}

void TMainHosts::SetRFProgActive(bool active) {
    if (OnRFProgActive)
        OnRFProgActive(active);
}
