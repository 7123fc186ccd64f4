// The main window's hosts as the breakpoint stops reach the debugger (see mainhosts.h).
#include "ide/shell/ui/mainhosts.h"
#include "tools/debugger/debugger.h"

// With no debugger made yet, the base class fills in stop and the result; otherwise the breakpoint
// table's answer is returned unchanged.
bool TMainHosts::BreakpointHit(uint16_t address, bool& stop) {
    if (!Debugger)
        return TCheckHost::BreakpointHit(address, stop);
    // The report goes on reading the buffers when the breakpoint reads data.
    return Debugger->Breakpoints.BreakpointHit(address, stop);
}

// The null test runs first, so without a debugger this is false and Breakpoints is not touched.
bool TMainHosts::HasBreakpointTable() const {
    return Debugger && Debugger->Breakpoints.HasTable();
}

// Falls back to the base class as BreakpointHit does; the reporting steps below have no such
// fallback and do nothing while Debugger is null.
void TMainHosts::ClearAutoSkip() {
    Debugger ? Debugger->ClearAutoSkip() : TCheckHost::ClearAutoSkip();
}

void TMainHosts::ShowBuffers() {
    if (Debugger)
        Debugger->ShowBuffers();
}

void TMainHosts::ShowWatchdog(uint8_t wdt) {
    if (Debugger)
        Debugger->ShowWatchdog(wdt);
}

void TMainHosts::ShowWatchdogPrescaled(uint8_t option, uint8_t wdt) {
    if (Debugger)
        Debugger->ShowWatchdogPrescaled(option, wdt);
}

void TMainHosts::SetMainCaptionEdit() {
    if (Debugger)
        Debugger->ReturnToEditCaption();
}

// One callback serves both directions: true here, false in SwitchLayoutToEdit. It does not depend
// on Debugger, and the layout stays as it is while the callback is unset.
void TMainHosts::SwitchLayoutToDebug() {
    if (OnSwitchLayout)
        OnSwitchLayout(true);
}

void TMainHosts::SwitchLayoutToEdit() {
    if (OnSwitchLayout)
        OnSwitchLayout(false);
}

void TMainHosts::SetupDebugBuffers() {
    if (Debugger)
        Debugger->SetupDebugBuffers(true);
}

void TMainHosts::DebugStopStarted() {
    if (Debugger)
        Debugger->DebugStopStarted();
}

void TMainHosts::DebugStopShown(uint8_t debugID) {
    if (Debugger)
        Debugger->DebugStopShown(debugID);
}

void TMainHosts::DebugRunOn() {
    if (Debugger)
        Debugger->DebugRunOn();
}

void TMainHosts::DebugWaiting() {
    if (Debugger)
        Debugger->DebugWaiting();
}

void TMainHosts::ReturnFromDebug() {
    if (Debugger)
        Debugger->ReturnFromDebug();
}

// The row passed in is ignored: the mark goes by CurrentBreakpointRow, which the breakpoints
// object keeps itself.
void TMainHosts::MarkCurrentBreakpoint(int) {
    if (Debugger)
        Debugger->Breakpoints.MarkCurrentBreakpoint(Debugger->Breakpoints.CurrentBreakpointRow, false);
}
