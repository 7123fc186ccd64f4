/*
 * Runs the debug state of a module at a breakpoint and keeps the symbols, pickers, buffers and
 * watches in step with the project. The mode flags live in the project, while FSkipEnabled is kept
 * here: DebugWaiting raises it, and leaving or resuming from a stop drops it. State is changed
 * first and the views are called afterwards, because they redraw from what they read back. A
 * change of source goes through LoadBuildSymbols, which refills AppSymbols and its picker before
 * the watches are bound; AddWatch later maps a picker entry back to its register by index.
 */
#include "tools/debugger/debugger.h"

#include "common/messagesink.h"
#include "image/hexreader.h"
#include "logs/outputlogs.h"
#include "state/project.h"
#include "state/setupide.h"
#include "tools/debugger/breakpointfile.h"
#include "tools/debugger/buildsymbols.h"
#include "tools/debugger/debuggerviews.h"

#include <QFileInfo>

TDebugger::TDebugger(TProject& project, TDebuggerViews& views)
    : Breakpoints(project, views), Watches(project.WatchView), P(project), V(views) {
    // The callback captures this, so a copied or moved debugger would leave the list calling the
    // old object.
    Breakpoints.OnStopAutoSkip = [this] { StopAutoSkip(); };
}

// The pointer leads into SetupIDE's own list, so it is fetched again for each use rather than
// stored.
const TTypeModule* TDebugger::ModuleType() const {
    if (P.FModuleType >= SetupIDE.TypeModule.size())
        return nullptr;
    return &SetupIDE.TypeModule[P.FModuleType];
}

bool TDebugger::StopAutoSkipEnabled() const {
    return P.FAutoSkipBreak || P.FAutoSkipOutBreak;
}

// Does nothing while a user operation holds the device. The mark and the skip permission go before
// the command is sent, so the views cannot offer a second skip meanwhile.
void TDebugger::ActionStartDebugExecute() {
    if (DeviceHeld && DeviceHeld())
        return;
    Breakpoints.MarkCurrentBreakpoint(Breakpoints.CurrentBreakpointRow, false);
    FSkipEnabled = false;
    V.DebugActionsChanged();
    // The destructor runs when the method ends, even if SendSkip throws. FDebug therefore stays
    // true for the whole of SendSkip and drops only afterwards, together with a pending stop
    // request.
    struct TAfter {
        TDebugger& D;
        ~TAfter() {
            D.P.FDebug = false;
            D.P.FStopSkipBreakPoint = false;
            D.V.DebugActionsChanged();
        }
    } after{*this};
    if (SendSkip)
        SendSkip();
}

namespace {

// Keeps the two auto-skip modes exclusive. With other on and mode off, a call gives mode on and
// other off; a second call turns mode off and leaves other off, so no mode remains. Only switching
// on is logged.
void ToggleAutoSkip(TProject& p, bool& mode, bool& other, const QString& log) {
    mode = !mode;
    if (mode)
        other = false;
    p.Modifi();
    if (mode)
        AddLog(log);
}

} // namespace

void TDebugger::ActionAutoSkipOutBreakExecute() {
    if (DeviceHeld && DeviceHeld())
        return;
    ToggleAutoSkip(P, P.FAutoSkipOutBreak, P.FAutoSkipBreak,
                   QStringLiteral("Command: Auto Skip BP Without Data Reading"));
    V.DebugActionsChanged();
    // A module already standing at a stop is sent on at once; otherwise the flag just waits for a
    // later stop. Switching the mode off never sends a skip.
    if (P.FAutoSkipOutBreak && P.FDebug)
        ActionStartDebugExecute();
}

void TDebugger::ActionAutoSkipBreakExecute() {
    if (DeviceHeld && DeviceHeld())
        return;
    ToggleAutoSkip(P, P.FAutoSkipBreak, P.FAutoSkipOutBreak, QStringLiteral("Command: Auto Skip BP With Data Reading"));
    V.DebugActionsChanged();
    if (P.FAutoSkipBreak && P.FDebug)
        ActionStartDebugExecute();
}

void TDebugger::ActionAutoSkipStopExecute() {
    if (DeviceHeld && DeviceHeld())
        return;
    StopAutoSkip();
}

// Also reached from the breakpoint list through OnStopAutoSkip. The early return keeps a call with
// nothing to stop from touching the project or the log.
void TDebugger::StopAutoSkip() {
    if (!P.FSkipBreakPoint && !P.FAutoSkipOutBreak && !P.FAutoSkipBreak)
        return;
    P.FSkipBreakPoint = false;
    // This request stays raised until ActionStartDebugExecute finishes or SetupDebugBuffers starts
    // afresh.
    P.FStopSkipBreakPoint = true;
    P.FAutoSkipOutBreak = false;
    P.FAutoSkipBreak = false;
    P.Modifi();
    AddLog(QStringLiteral("Command: Stop Auto Skip"));
    V.DebugActionsChanged();
}

// Quieter than StopAutoSkip: it drops the two modes but writes no log line and leaves
// FSkipBreakPoint and FStopSkipBreakPoint as they are.
void TDebugger::ClearAutoSkip() {
    if (!P.FAutoSkipOutBreak && !P.FAutoSkipBreak)
        return;
    P.FAutoSkipOutBreak = false;
    P.FAutoSkipBreak = false;
    P.Modifi();
    V.DebugActionsChanged();
}

// A second call does nothing, because FDebug is already false. The flag falls before any view is
// called, and DebugStateLeft comes last so that its receiver finds the state fully left.
void TDebugger::ExitDebugState() {
    if (!P.FDebug)
        return;
    P.FDebug = false;
    FSkipEnabled = false;
    Breakpoints.MarkCurrentBreakpoint(Breakpoints.CurrentBreakpointRow, false);
    V.SetDebugLabel(QStringLiteral("BP: "), false);
    V.SetMainCaption(1);
    V.UpdateTermSendButton();
    V.DebugActionsChanged();
    if (DebugStateLeft)
        DebugStateLeft();
}

void TDebugger::DebugStopStarted() {
    FSkipEnabled = false;
    V.DebugActionsChanged();
    // While stops without data reading are skipped automatically, the caption keeps its present
    // form instead of changing at each stop.
    if (!P.FAutoSkipOutBreak)
        V.SetMainCaption(2);
}

void TDebugger::DebugStopShown(uint8_t debugID) {
    V.SetDebugLabel(QStringLiteral("BP: ") + QString::number(debugID), true);
}

void TDebugger::DebugRunOn() {
    Breakpoints.MarkCurrentBreakpoint(Breakpoints.CurrentBreakpointRow, false);
    FSkipEnabled = false;
    V.DebugActionsChanged();
}

// The one place that permits a skip: DebugStopStarted withdraws the permission at the beginning of
// a stop, and it returns here once the module waits.
void TDebugger::DebugWaiting() {
    FSkipEnabled = true;
    V.DebugActionsChanged();
    V.UpdateTermSendButton();
}

// Unlike ExitDebugState, this runs whatever FDebug holds, leaves the breakpoint label alone and
// does not call DebugStateLeft.
void TDebugger::ReturnFromDebug() {
    // The module left its stop (a reset, its power): Check Mode and the terminal's Send read the
    // flag as they follow.
    P.FDebug = false;
    FSkipEnabled = false;
    Breakpoints.MarkCurrentBreakpoint(Breakpoints.CurrentBreakpointRow, false);
    V.SetMainCaption(1);
    V.UpdateTermSendButton();
    V.DebugActionsChanged();
}

void TDebugger::ReturnToEditCaption() {
    V.SetMainCaption(1);
}

void TDebugger::SetupDebugBuffers(bool resetTrace) {
    P.FSkipBreakPoint = false;
    P.FStopSkipBreakPoint = false;
    Breakpoints.ResetPassCounts();
    if (resetTrace)
        Breakpoints.ClearTrace();
    else
        Breakpoints.AddRestartRow();
    // Buffer placement depends on the processor and has to precede the grid loop below, which
    // works from the same DebugView entries. Other processors, or no module type, keep the
    // placement they have.
    if (const TTypeModule* m = ModuleType()) {
        if (m->Procesor.PIC == PIC16F886) {
            Buffers.SetupBufferModel2(P.DebugView);
        } else if (m->Procesor.PIC == PIC16LF1938) {
            Buffers.SetupBufferModel3(P.DebugView);
            SetupIDE.ApplyProjectOS(P.FModuleType, P.FModuleOS);
        }
    }
    FillWatchRegisterLists();
    // Cleared directly because SetWatchdogLabels would compare with the old texts and could colour
    // the labels red. The next non-empty text then differs from the empty one and shows as
    // changed.
    WDTPeriod.clear();
    WDTE.clear();
    WDTPeriodRed = WDTERed = false;
    V.WatchdogChanged();
    // Buffer tags start at 1 while DebugView starts at 0, so tag 1 uses DebugView[0].
    for (int tag = 1; tag <= kBufferCount; ++tag) {
        Buffers.Buffers[tag].Cleared = true;
        Buffers.SetupBufferGrid(tag, P.DebugView[size_t(tag - 1)]);
        Buffers.ShowSelectedBufferCell(tag, P.DebugView[size_t(tag - 1)]);
    }
    V.BuffersChanged();
    ResolveWatchItems();
    for (int view = 1; view <= 4; ++view) {
        Watches.ResetWatchValues(view);
        V.WatchViewChanged(view);
    }
}

void TDebugger::FillWatchRegisterLists() {
    PickerMCU.clear();
    PickerOS.clear();
    if (const TTypeModule* m = ModuleType()) {
        for (int i = 0; i < m->TypeRegister.MCU.size(); ++i)
            PickerMCU.push_back({m->TypeRegister.MCU[i].Name, i});
        // The OS picker may list a selection of rows, so each entry keeps its row in the full
        // list. With rows 0, 2 and 5, entry 1 carries index 2, and AddWatch reads OS[2].
        for (int i : m->TypeRegister.OSListRows())
            PickerOS.push_back({m->TypeRegister.OS[i].Name, i});
    }
    V.WatchPickersChanged();
}

void TDebugger::ShowBuffers() {
    for (int tag = 1; tag <= kBufferCount; ++tag) {
        if (Buffers.Buffers[tag].Hidden)
            continue;
        Buffers.ShowBufferValues(tag, P.DebugView[size_t(tag - 1)], true);
        Buffers.ShowSelectedBufferCell(tag, P.DebugView[size_t(tag - 1)]);
    }
    V.BuffersChanged();
    Watches.UpdateWatchValues();
    for (int view = 1; view <= 4; ++view)
        V.WatchViewChanged(view);
}

void TDebugger::SetWatchdogLabels(const QString& period, const QString& state) {
    // Both comparisons must come before the assignments, or the new text would be compared with
    // itself and never turn red.
    WDTPeriodRed = period != WDTPeriod;
    WDTERed = state != WDTE;
    WDTPeriod = period;
    WDTE = state;
    V.WatchdogChanged();
}

void TDebugger::ShowWatchdog(uint8_t wdtcon) {
    SetWatchdogLabels(WatchdogPeriod(wdtcon), WatchdogState(wdtcon));
}

void TDebugger::ShowWatchdogPrescaled(uint8_t option, uint8_t wdtcon) {
    SetWatchdogLabels(WatchdogPrescaledPeriod(option, wdtcon), WatchdogState(wdtcon));
}

// Without a module type a default register set is passed, so the call still runs on the
// application symbols. The leading :: picks the free function; the plain name would find this
// method again.
void TDebugger::ResolveWatchItems() {
    const TTypeModule* m = ModuleType();
    ::ResolveWatchItems(P.WatchView, m ? m->TypeRegister : TTypeRegister(), AppSymbols);
}

// Both the .hex and the .var file must exist beside the source. If either is missing, or the name
// is empty, the symbol list stays empty without a message and the watches are resolved against
// that empty list.
void TDebugger::LoadBuildSymbols(const QString& sourceFile, bool showErrors, bool autoSize) {
    AppSymbols.clear();
    const QString hex = ChangeFileExt(sourceFile, QStringLiteral(".hex"));
    const QString var = ChangeFileExt(sourceFile, QStringLiteral(".var"));
    if (!sourceFile.isEmpty() && QFileInfo(hex).isFile() && QFileInfo(var).isFile()) {
        // Only the image's MCU is needed: the program's loaded image stays as the upload left it.
        const TPICType mcu = GetHexPicType(
            hex, std::span<const TMcuType>(SetupIDE.TypeMCU.constData(), size_t(SetupIDE.TypeMCU.size())), false);
        QList<QByteArray> lines;
        TSymbolRead read;
        // Ok first reports the file read and is then replaced with the rest of the parser's
        // result, so the failure branch below serves both steps.
        read.Ok = ReadFileLines(var, lines);
        if (read.Ok) {
            const TTypeModule* m = ModuleType();
            QStringList osNames;
            if (m)
                for (const TReg& r : m->TypeRegister.OS)
                    osNames << r.Name;
            read = ParseBuildSymbols(lines, mcu, osNames);
        }
        AppSymbols = read.Symbols;
        const QString name = QFileInfo(var).fileName();
        if (read.TooMany) {
            // The picker holds at most 255 variables: a longer list is refused rather than cut.
            AppSymbols.clear();
            if (showErrors) {
                AddLog(QStringLiteral("<FONT color=\"#D20000\">The file ") + name +
                       QStringLiteral(" holds more than 255 variables.</FONT>"));
                InfoShow(0, mtWarning,
                         QStringLiteral("The file ") + name + QStringLiteral("\r\n holds more than 255 variables."),
                         cbOK, 400, 0);
            }
        } else if (!read.Ok) {
            if (showErrors) {
                AddLog(QStringLiteral("<FONT color=\"#D20000\">The file ") + name +
                       QStringLiteral(" has not been found.</FONT>"));
                InfoShow(0, mtWarning, QStringLiteral("The file ") + name + QStringLiteral("\r\n has not been found."),
                         cbOK, 400, 0);
            }
            // The watches keep their bindings, but the picker lists only what was read: its old
            // entries would name symbols the list no longer holds.
            FillAppPicker();
            return;
        }
    }
    FillAppPicker();
    ResolveWatchItems();
    // Trees are built after the binding, and values are reset once all four trees stand.
    for (int view = 1; view <= 4; ++view)
        Watches.BuildWatchTree(view, autoSize);
    for (int view = 1; view <= 4; ++view) {
        Watches.ResetWatchValues(view);
        V.WatchViewChanged(view);
    }
}

void TDebugger::FillAppPicker() {
    PickerAPP.clear();
    for (int i = 0; i < int(AppSymbols.size()); ++i)
        PickerAPP.push_back({AppSymbols[size_t(i)].Name, i});
    V.WatchPickersChanged();
}

void TDebugger::SwitchDebugSource(const QString& sourceFile) {
    LoadBuildSymbols(sourceFile, true, true);
    // The settings name a variable file, so its extension is changed for the comparison: dir/a.var
    // matches dir/a.c. Symbols are reloaded even on a match, but the table is then left alone.
    if (ChangeFileExt(P.BackBreakpoints.VarFile, QStringLiteral(".c")) == sourceFile)
        return;
    // The outgoing table is written under its own variable file before the new source's table is
    // loaded.
    Breakpoints.SaveBreakpoints(P.BackBreakpoints.VarFile, true);
    Breakpoints.LoadBreakpoints(sourceFile, false);
    Breakpoints.UpdateBreakpointList(sourceFile);
}

// The test is the reverse of SwitchDebugSource: the table is saved and loaded again only when the
// kept settings belong to this very source.
void TDebugger::SourceAdded(const QString& sourceFile) {
    LoadBuildSymbols(sourceFile, true, true);
    if (P.BackBreakpoints.VarFile.isEmpty() ||
        ChangeFileExt(P.BackBreakpoints.VarFile, QStringLiteral(".c")) != sourceFile)
        return;
    Breakpoints.SaveBreakpoints(P.BackBreakpoints.VarFile, true);
    Breakpoints.LoadBreakpoints(sourceFile, false);
    Breakpoints.UpdateBreakpointList(sourceFile);
}

void TDebugger::UsedSourceRemoved(const QString& sourceFile) {
    if (!sourceFile.isEmpty()) {
        SwitchDebugSource(sourceFile);
        return;
    }
    // No source is left to name variables: the picker empties and application watches unbind.
    LoadBuildSymbols(QString(), false, true);
}

void TDebugger::SaveProjectBreakpoints() {
    Breakpoints.SaveBreakpoints(P.BackBreakpoints.VarFile, true);
}

// The debug state is left first, while the table still holds the breakpoint whose mark is removed.
// Symbols are cleared before the final resolve so that watches cannot bind to the closed project's
// variables.
void TDebugger::ProjectClosed() {
    ExitDebugState();
    Breakpoints.ClearBreakpoints();
    Breakpoints.EditedBreakpoint = -1;
    Breakpoints.ListedSourceFile.clear();
    P.BackBreakpoints = TBackBreakpoints();
    AppSymbols.clear();
    PickerAPP.clear();
    V.WatchPickersChanged();
    ResolveWatchItems();
}

void TDebugger::AddWatch(int view, int picker, int entry) {
    if (view < 1 || view > 4)
        return;
    const TTypeModule* m = ModuleType();
    TReg reg;
    TTypeReg source = MCU;
    if (picker == 2) {
        // Two bounds are checked: the entry within the picker, then its stored index within the
        // symbol list, in case the two are out of step.
        if (entry < 0 || entry >= int(PickerAPP.size()) || PickerAPP[size_t(entry)].Index < 0 ||
            PickerAPP[size_t(entry)].Index >= int(AppSymbols.size()))
            return;
        reg = AppSymbols[size_t(PickerAPP[size_t(entry)].Index)];
        source = APP;
    } else {
        // Any picker other than 0 and 2 is treated as the OS list. Both lists need a module type,
        // which the application symbols do not.
        const std::vector<TPickerItem>& items = picker == 0 ? PickerMCU : PickerOS;
        if (!m || entry < 0 || entry >= int(items.size()))
            return;
        const QList<TReg>& list = picker == 0 ? m->TypeRegister.MCU : m->TypeRegister.OS;
        if (items[size_t(entry)].Index >= list.size())
            return;
        reg = list[items[size_t(entry)].Index];
        reg.Bit = 0;
        source = picker == 0 ? MCU : OS;
    }
    // Reached only after all checks, so a rejected request leaves the project unmodified.
    P.Modifi();
    Watches.AddWatch(view, reg, source, P.WatchPreTypeView);
    V.WatchViewChanged(view);
}
