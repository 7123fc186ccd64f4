// The main window's hosts of the device check and the service-mode session (see mainhosts.h).
#include "common/displaynames.h"
#include "common/messagesink.h"
#include "ide/shell/ui/mainhosts.h"
#include "ide/shell/ui/mainstatusbar.h"
#include "logs/outputlogs.h"
#include "network/ui/formorvnetinfo.h"
#include "state/setupide.h"

#include <QMetaObject>
#include <QThread>

// KSMActive keeps a reference to the device, so the device must live as long as KSMTerminated can
// be called on this host.
void TMainHosts::AttachDevice(TmyUSBDevice& device) {
    RegisterCheckUSB(device, this);
    RegisterKSMHandlers(device, this);
    KSMActive = [&device] { return device.KSM(); };
}

void TMainHosts::ReadIdentification(TmyUSBDevice& device) {
    // The identification reports its progress and the original-OS check through this window.
    IdentifyModule(device, *this);
}

// Copies from the global ModuleInfo, so the identification must have filled it before this is
// called.
void TMainHosts::AddUploadLogModule() {
    const TModuleInfo& m = ModuleInfo;
    TUploadModule module;
    module.TypeName = GetModuleTypeName(SetupIDE.TypeModule, m.MType, true, m.KRM);
    module.OS_B = m.OS_B;
    module.OS = m.OS;
    module.OS_Build = m.OS_Build;
    module.ID = m.ID;
    OutputLogs().AddUploadLogModule(module);
}

void TMainHosts::SetEndProgEnabled(bool enabled) {
    if (OnEndProgEnabled)
        OnEndProgEnabled(enabled);
}

// The current value is read inside the lambda, when it runs on the user-interface thread. So two
// queued steps of 5 from 40 give 45 and then 50; a sum formed before queuing could give 45 twice.
void TMainHosts::ProgressStep(int step) {
    const auto advance = [this, step] { FStatus.ProgressPosition(FStatus.ProgressValue() + step); };
    if (QThread::currentThread() == thread())
        advance();
    else
        QMetaObject::invokeMethod(this, advance, Qt::QueuedConnection);
}

void TMainHosts::SetStatusImage(int image) {
    FStatus.SetImage(0, image);
}

// The MID is added before the callback, so a view refreshed by it already finds the new entry.
void TMainHosts::KSMLogRowAdded(const QString& mid) {
    TFormORVNETinfo::AddScannedMID(mid, false);
    if (OnKSMLogRowAdded)
        OnKSMLogRowAdded();
}

void TMainHosts::KSMTerminated() {
    // Only a KSMActive that is set and answers false stops the handling; before AttachDevice has
    // set it, the end is still reported.
    if (KSMActive && !KSMActive())
        return;
    // The window puts its actions back before the warning is shown.
    if (OnKSMTerminated)
        OnKSMTerminated();
    // The session was lost, not ended by the user: a warning.
    InfoShow(0, mtWarning, QStringLiteral("KSM mode terminated."), cbOK, 280, 0);
    ::AddLog(QStringLiteral("<FONT color=\"#D20000\">KSM service: Communication terminated</FONT>"));
}
