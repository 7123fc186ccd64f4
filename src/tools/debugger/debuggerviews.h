#pragma once

#include <QString>

#include <cstdint>

struct TBreakpoint;

// What the debugger's services tell the windows that show them; every call comes on the
// user-interface thread. The services keep all state themselves, so a view only redraws from it;
// the defaults do nothing, which is what runs before the windows exist.
class TDebuggerViews {
public:
    virtual ~TDebuggerViews() = default;

    // The table of sourcePath is listed anew (loaded or built): a listing page shown reads the
    // listing file again, so that the marks land on its new lines.
    virtual void ListingReloaded(const QString& /*sourcePath*/) {}
    // The breakpoint grid refilled from the table (rows, header count).
    virtual void BreakpointListChanged() {}
    // One breakpoint's row and its gutter icons.
    virtual void BreakpointRowChanged(int32_t /*key*/) {}
    // The module stands at this breakpoint: the editors show its lines highlighted, the grid row
    // is selected.
    virtual void CurrentBreakpointShown(const TBreakpoint& /*b*/) {}
    // The marks of the C and listing gutters are redrawn from the table (all cleared when it is
    // absent).
    virtual void BreakpointMarksChanged() {}
    // The trace grid and its header; selectRow > 0 selects that trace row.
    virtual void TraceChanged(int /*selectRow*/) {}
    // The breakpoint window shows page 0 (breakpoints) or 1 (trace).
    virtual void SelectBreakpointPage(int /*page*/) {}

    // The commands of the debug state (Skip Breakpoint, the auto-skip modes and their stop, Check
    // Mode) follow the project's flags.
    virtual void DebugActionsChanged() {}
    // The status bar's breakpoint label: its text and whether it is shown active.
    virtual void SetDebugLabel(const QString& /*text*/, bool /*active*/) {}
    // The main caption in its edit (1) or debug (2) form.
    virtual void SetMainCaption(int /*mode*/) {}
    // The terminal's Send button by its input text and mode.
    virtual void UpdateTermSendButton() {}

    // The buffer grids were set up afresh or refilled.
    virtual void BuffersChanged() {}
    // Watch view 1 to 4 was rebuilt or refilled.
    virtual void WatchViewChanged(int /*view*/) {}
    // The register pickers and the application symbol picker were refilled.
    virtual void WatchPickersChanged() {}
    // The watchdog labels changed.
    virtual void WatchdogChanged() {}
};
