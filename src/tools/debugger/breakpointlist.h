#pragma once

#include "state/breakpoint.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class TProject;
class TDebuggerViews;

// Icon indexes of a breakpoint in the grid and the gutters.
enum TBreakpointIcon : int { biPlain = 8, biCurrent = 12, biHitCount = 14, biAutoSkip = 18 };

// The breakpoint table of the listed source: its file line, hit counting with the skip decision,
// the trace of stops and the settings of each breakpoint. It works on the project and tells the
// views what changed; it needs no window.
class TBreakpointList {
public:
    TBreakpointList(TProject& project, TDebuggerViews& views);

    // Grid row (key + 1) of the breakpoint the module stands at; -1 for none.
    int CurrentBreakpointRow = -1;
    // The selected trace row (1 for the first stop).
    int TraceRow = 0;
    // The key the popup commands, the tool buttons and the hit-count dialog act on.
    int32_t EditedBreakpoint = -1;
    // The C source whose table is listed.
    QString ListedSourceFile;

    // The module's stop address while it stands at a breakpoint (status 130); nullopt otherwise.
    std::function<std::optional<uint16_t>()> StoppedAt;
    // The running build is followed by an upload.
    std::function<bool()> BuildWithUpload;
    // Both auto-skip modes end (an unmatched stop on a module that reports its address).
    std::function<void()> OnStopAutoSkip;

    // The table into the source's ".var" file; nothing when the file or the table is absent.
    void SaveBreakpoints(const QString& sourcePath, bool report);
    // The table from the source's ".var" file (cleared first; absent when the file holds none).
    void LoadBreakpoints(const QString& sourcePath, bool report);
    // The module stopped at address: counts the hit and sets the project's skip decision; false
    // when no breakpoint of the table lies there (addresses from 0x200).
    bool BreakpointHit(uint16_t address, bool& readData);
    // Ends the previous current mark and, with hit, counts a hit on grid row row; returns whether
    // the stop is passed over.
    bool MarkCurrentBreakpoint(int row, bool hit);
    void ResetPassCounts();
    void ClearBreakpoints();
    // Lists the table of sourcePath, restoring the user's settings after a rebuild of the same
    // source; a module standing at a breakpoint gets it marked (without counting it again).
    void UpdateBreakpointList(const QString& sourcePath);

    void AddTraceRow(int32_t key, int32_t dataWatch);
    void AddRestartRow();
    void ClearTrace();
    void SetLastRecord(bool on);

    // Settings of one breakpoint or of all; a key the table lacks is ignored.
    void SetBreakpointEnable(int32_t key, bool value);
    void SetBreakpointReadData(int32_t key, bool value);
    void SetBreakpointAutoSkip(int32_t key, bool value);
    void SetAllReadData(bool value);
    void SetAllAutoSkip(bool value);
    void SetAllBreakAlways();
    // The hit-count dialog's OK: the threshold always, the mode unless mode is negative; a condition
    // ends the breakpoint's auto skip.
    void SetHitCount(int32_t key, int mode, uint32_t hitCount);
    void ResetPassCount(int32_t key);

    // The table exists (a build whose listing holds no debug call makes it exist empty).
    bool HasTable() const { return FExists; }
    // The build replaced the project's table with the listing's.
    void TableBuilt() { FExists = true; }
    const TBreakpoint* Find(int32_t key) const;
    // Counts the times the table was listed anew (loaded, cleared, listed after a build): what the
    // views marked on the old rows does not carry over.
    int TableGeneration() const { return FGeneration; }

private:
    void Report(const QString& file) const;
    void Refresh(int32_t key);
    bool Decide(const TBreakpoint& b) const;
    // The key a stop address counts on; nullopt when none (unmatched: no breakpoint at an address
    // from 0x200).
    std::optional<int32_t> StopKey(uint16_t address, bool& unmatched) const;

    TProject& P;
    TDebuggerViews& V;
    bool FExists = false;
    int FGeneration = 0;
};

// Texts of the breakpoint grid and the trace grid.
QString BreakpointNumberText(const TBreakpoint& b);
QString BreakpointAddressText(int32_t address);
QString BreakpointModeText(const TBreakpoint& b);
int BreakpointIcon(const TBreakpoint& b);
// The eight cells of a trace row (HTML); a restart row gives one text in cell 0 and empty others.
std::array<QString, 8> TraceCells(const TProject& project, int index);
QString BreakpointHeaderText(const TBreakpointList& list, const TProject& project);
QString TraceHeaderText(const TProject& project);
