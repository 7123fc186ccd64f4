#pragma once

#include "tools/debugger/breakpointlist.h"
#include "tools/debugger/debugbuffers.h"
#include "tools/debugger/watchvalues.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TProject;
class TDebuggerViews;
struct TTypeModule;

// One entry of a register picker: the name and its index in the register list.
struct TPickerItem {
    QString Name;
    int Index = 0;
};

// The debugger: the breakpoint table with its trace, the debug buffers, the build's symbols and the
// watches, and the debug state of a module stopped at a breakpoint. It runs on the user-interface
// thread; the device thread reaches it through its synchronised calls. Windows show its state
// through TDebuggerViews.
class TDebugger {
public:
    TDebugger(TProject& project, TDebuggerViews& views);

    TBreakpointList Breakpoints;
    TDebugBufferViews Buffers;
    TWatchViews Watches;

    // The application's RAM variables of the selected source's last build (at most 255).
    std::vector<TReg> AppSymbols;
    // The watch panel's pickers and watchdog labels (red: changed at the last stop).
    std::vector<TPickerItem> PickerMCU, PickerOS, PickerAPP;
    QString WDTPeriod = QStringLiteral("0"), WDTE = QStringLiteral("Off");
    bool WDTPeriodRed = false, WDTERed = false;

    // The device: a user operation holds it; the skip command through its mailbox (the caller
    // holds the device meanwhile).
    std::function<bool()> DeviceHeld;
    std::function<void()> SendSkip;
    // The debug state ended while the module may still stand at its stop: the device check is to
    // take a stop it sees next as a new one.
    std::function<void()> DebugStateLeft;

    // Debug state control.
    void ActionStartDebugExecute();
    void ActionAutoSkipOutBreakExecute();
    void ActionAutoSkipBreakExecute();
    void ActionAutoSkipStopExecute();
    void StopAutoSkip();
    void ClearAutoSkip();
    // Another operation takes the device while the module may stand at a breakpoint.
    void ExitDebugState();
    // Whether "Stop Auto Skip" is available (an auto-skip mode is on).
    bool StopAutoSkipEnabled() const;

    // What the device check reports around a stop.
    void DebugStopStarted();
    void DebugStopShown(uint8_t debugID);
    void DebugRunOn();
    void DebugWaiting();
    void ReturnFromDebug();
    // The caption back in its edit form (the module runs on).
    void ReturnToEditCaption();
    bool Skipping() const { return FSkipEnabled; }

    // The whole debugger afresh for the project's module: skip flags, pass counts, the trace (reset
    // or a restart row), buffer placement, pickers, grids and watch views.
    void SetupDebugBuffers(bool resetTrace);
    void FillWatchRegisterLists();
    // The buffers just read, shown with their changes, and the watches evaluated.
    void ShowBuffers();
    void ShowWatchdog(uint8_t wdtcon);
    void ShowWatchdogPrescaled(uint8_t option, uint8_t wdtcon);

    // The application's symbols from the build output of source; binds and rebuilds the watches.
    void LoadBuildSymbols(const QString& sourceFile, bool showErrors, bool autoSize);
    void ResolveWatchItems();
    // The C source chosen in the project tree becomes the debugged one: its symbols, and its
    // breakpoint table when the table listed belongs to another source.
    void SwitchDebugSource(const QString& sourceFile);
    // A C source added as the used one: its symbols, and its breakpoint table written and listed
    // again when the kept settings are its own.
    void SourceAdded(const QString& sourceFile);
    // The used source was removed: the one that takes over is debugged; none left, no symbols.
    void UsedSourceRemoved(const QString& sourceFile);
    // The project closes: the breakpoint settings go back into the variable file they came from.
    void SaveProjectBreakpoints();
    // What the closed project opened goes with it: the debug state, the breakpoint table and the
    // settings kept across builds, the application's symbols and their picker.
    void ProjectClosed();
    // Adds the selected entry of picker 0 (MCU), 1 (OS) or 2 (APP) to view.
    void AddWatch(int view, int picker, int entry);

    // The project's module type, or nullptr.
    const TTypeModule* ModuleType() const;

private:
    void SetWatchdogLabels(const QString& period, const QString& state);
    // The "APP Vars:" picker from the symbol list.
    void FillAppPicker();

    TProject& P;
    TDebuggerViews& V;
    bool FSkipEnabled = false;
};
