/*
 * Runs network operations one at a time inside a common frame. RunNetworkOperation claims the
 * Running flag, prepares the host window, holds the device, checks the coordinator and reads the
 * network state as the options ask, and then calls the body. A TFrameEnd on its stack undoes all
 * this on the way out, whichever way that is. An ENetworkError from the checks or the body ends in
 * ReportFailure, so the caller gets only false for it. The finishing functions turn the progress
 * dialog into a closing message and wait for the user.
 */
#include "network/networkoperation.h"

#include "common/messagesink.h"
#include "network/coordinatorcheck.h"
#include "network/meshkro.h"
#include "network/networkdevice.h"
#include "network/networkerror.h"
#include "network/networkhost.h"
#include "network/networkloading.h"
#include "platform/clock.h"
#include "state/project.h"
#include "state/setupide.h"

#include <algorithm>

namespace {

// Set by RunNetworkOperation and cleared by TFrameEnd. It is a plain bool, so operations have to
// start on one thread; what it stops is a second start from an event served while the first still
// runs.
bool Running = false;

void Inform(const QString& text, int width) {
    InfoShow(0, mtInformation, text, cbOK, width, 3);
}

// Failures are told apart by their text. KROError and KROBreak end here without a box, and an
// unknown text shows one only when the operation gave a runtime error number above 0.
void ReportFailure(const QString& failure, int runtimeError) {
    if (failure == QLatin1String(NetFail::KROError) || failure == QLatin1String(NetFail::KROBreak))
        return;
    if (failure == QLatin1String(NetFail::EEPROMError))
        Inform(QStringLiteral(
                   "External EEPROM of Coordinator corrupted. Try new discovery.\rIf the error persists, "
                   "please, contact ORVA support."),
               380);
    else if (failure == QLatin1String(NetFail::DataConsistent))
        Inform(QStringLiteral("Inconsistent data read from Coordinator.\rRun Clear All Bonds and (re)bond "
                              "Nodes.\rThen run Discovery."),
               380);
    else if (failure == QLatin1String(NetFail::NotConsistent))
        Inform(QStringLiteral("Incorrect network data.\rTry to run new Discovery."), 280);
    else if (runtimeError > 0)
        Inform(QStringLiteral("Runtime error %1.\rPlease try again.").arg(runtimeError), 380);
}

// The end of every operation, also after a failure or an exception that passes on.
class TFrameEnd {
public:
    explicit TFrameEnd(const TNetworkOperation& op) : FOp(op) {}
    ~TFrameEnd() {
        TNetworkHost& host = NetworkHost();
        if (FOp.OwnsProgress)
            host.CloseProgress();
        host.SetBusy(false);
        // A USB device that went away meanwhile has said so in the panel; that stays, but the
        // operation's progress bar goes either way.
        if (!FOp.KeepStatusAtEnd && !NetworkDevice().DeviceLost())
            host.SetStatusPanelText(QString());
        else if (!FOp.KeepStatusAtEnd)
            host.EndStatusPanelProgress();
        // An operation can run without a project, so the project's flags are reset only when there
        // is one.
        if (CurrentProject) {
            CurrentProject->FProg = false;
            CurrentProject->ForgetConnectAnnouncements();
        }
        if (!FOp.Action.isEmpty())
            host.SetActionEnabled(FOp.Action, FOp.ActionFollowsServiceMode ? NetworkDevice().ServiceModeActive()
                                                                           : host.ConnectionUp());
        NetworkDevice().Hold(false);
        // Cleared last, so that a command triggered by the host calls above still finds an
        // operation running and is refused.
        Running = false;
    }

private:
    // A reference, not a copy: the options have to outlive the frame, because the destructor reads
    // them.
    const TNetworkOperation& FOp;
};

} // namespace

bool NetworkOperationRunning() {
    return Running;
}

bool RunNetworkOperation(const TNetworkOperation& op, const std::function<void()>& body) {
    // Refused before the frame object exists; otherwise its destructor would release the device
    // and the window state of the operation already running.
    if (Running)
        return false;
    Running = true;
    TNetworkHost& host = NetworkHost();
    if (op.FocusPager)
        host.FocusNetworkPager();
    if (!op.KeepStatusPanel)
        host.SetStatusPanelText(QString());
    if (!op.Action.isEmpty())
        host.SetActionEnabled(op.Action, false);
    host.SetBusy(true);
    // From here on every return and every exception restores the window and the device.
    TFrameEnd end(op);
    if (!op.KeepTermRepeat)
        host.StopTermRepeat();
    NetworkDevice().Hold(true);
    // This runs outside the try block: an ENetworkError thrown here passes on to the caller, with
    // the frame still cleaned up.
    if (op.BeforeCheck && !op.BeforeCheck())
        return false;
    MeshKRO.RequireFRC = op.RequireFRC;
    try {
        // SkipCheck wins over the other choices. With OnlyAtCoordinator and an address other than
        // "0" neither branch below applies, so the body starts without a check or a read.
        if (op.SkipCheck) {
        } else if (!op.OnlyAtCoordinator) {
            if (!CheckCoordinator())
                return false;
            if (op.ReloadState)
                ReadNetworkState(SetupIDE.ORVNETNMLog == 2);
        } else if (host.CoordinatorAddressText() == QLatin1String("0")) {
            if (!CheckCoordinator())
                return false;
            if (op.RefreshState)
                ReadNetworkState(SetupIDE.ORVNETNMLog == 2);
        }
        // Set after the check and the read, so the body starts from these values whatever those
        // steps left behind; a body may change them again.
        MeshKRO.ShowErrors = true;
        MeshKRO.ShowStatus = false;
        MeshKRO.LogPackets = SetupIDE.ORVNETNMLog == 1 || SetupIDE.ORVNETNMLog == 2;
        body();
        return true;
    } catch (const ENetworkError& e) {
        if (op.AbortReset && e.Text() == QLatin1String(NetFail::KROError) && MeshKRO.Abort.load() &&
            host.CoordinatorAddressText().trimmed().toInt() == 0)
            NetworkDevice().ResetModule();
        // The message box appears while the frame is still up, so no other operation can start
        // behind it.
        ReportFailure(e.Text(), op.RuntimeError);
        return false;
    }
}

namespace {

// Busy is cleared before the wait for the user; the Running flag is not, so an operation that
// finishes this way blocks others until its dialog is closed.
void ShowFinished(int maximum) {
    TNetworkHost& host = NetworkHost();
    host.SetBusy(false);
    host.SetProgressButton(QStringLiteral("OK"));
    host.SetProgressText(TNetworkHost::ptBargraf, QString());
    host.SetProgressPosition(0, 0, maximum);
    host.SetStatusPanelText(QString());
}

} // namespace

void FinishInDialog() {
    ShowFinished(0);
    NetworkHost().WaitProgressClosed();
}

void FinishInDialogPolled() {
    ShowFinished(100);
    TNetworkHost& host = NetworkHost();
    while (host.ProgressVisible()) {
        host.ProcessEvents();
        Clock().SleepMs(1);
    }
}

// The time is read once per round, so the sleep is never negative. With 25 ms and no time spent on
// events it sleeps 10, 10 and 5 ms; with 0 or less it returns without serving events.
void PauseServingEvents(int64_t ms) {
    TNetworkHost& host = NetworkHost();
    const int64_t end = Clock().NowMs() + ms;
    for (int64_t now = Clock().NowMs(); now < end; now = Clock().NowMs()) {
        host.ProcessEvents();
        Clock().SleepMs(std::min<int64_t>(10, end - now));
    }
}
