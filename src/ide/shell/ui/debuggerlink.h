#pragma once

#include "tools/debugger/debuggerviews.h"

#include <QObject>
#include <QPointer>

#include <memory>

class TFormMain;
class TMainHosts;
class TDebugger;
class TBreakpointGridModel;
class TBreakpointWindow;
class TBreakpointLineFollower;
class TBufferPanes;
class TWatchWindow;
class TDebugOptionsPage;
class TPagePlace;
class TSourcePage;

// The main window's side of the debugger: the Breakpoints, buffer and Watch windows in their docks,
// the Debug menu's commands, the status bar's breakpoint label, and the debugger's part of the
// project, the build, the uploads and the module reset.
class TDebuggerLink : public QObject, public TDebuggerViews {
    Q_OBJECT
public:
    explicit TDebuggerLink(TFormMain& form);
    ~TDebuggerLink() override;

    // After the device thread and the build exist: wires the commands, hosts and signals.
    void Attach();

    TDebugger& Debugger() { return *FDebugger; }
    // The Breakpoints and Watch windows are made when their docks first show, or here when a command
    // needs them; the made window reads what the debugger holds by then.
    TBreakpointWindow* BreakpointWindow();
    TWatchWindow* WatchWindow();
    bool BreakpointWindowMade() const { return FBreakpointWindow; }
    bool WatchWindowMade() const { return FWatchWindow; }
    // The breakpoint grid's model lives as long as the link: the edits of the C source grey its rows
    // whether the window is made or not.
    TBreakpointGridModel* BreakpointModel = nullptr;
    // The grid's lines and grey rows follow the edits of the C source page.
    TBreakpointLineFollower* SourceLines = nullptr;
    TBufferPanes* BufferPanes = nullptr;
    TDebugOptionsPage* OptionsPage = nullptr;

    // The project was read (debugger state from its sources) or closed.
    void ProjectLoaded();
    void ProjectClosed();
    // A module reset: the debug data are cleared by the project's option.
    void ModuleReset();
    // An operation takes the device (the module leaves its stop), and the debug data after an
    // upload that clears them.
    void ExitDebugState();
    void ClearDebugData();
    // Opens a breakpoint's C source and/or listing (parts: bit 0 C, bit 1 listing).
    void ShowBreakpointSource(int32_t key, bool forceSource, int parts, bool cursor, bool forceListing);
    // Entering (true) or leaving a stop: the desktop left is kept for the way back, and the
    // project's choice for the new mode is applied (1 the last desktop, 2 a named one).
    void SwitchLayout(bool debug);

    // TDebuggerViews
    void ListingReloaded(const QString& sourcePath) override;
    void BreakpointListChanged() override;
    void BreakpointRowChanged(int32_t key) override;
    void CurrentBreakpointShown(const TBreakpoint& b) override;
    void BreakpointMarksChanged() override;
    void TraceChanged(int selectRow) override;
    void SelectBreakpointPage(int page) override;
    void DebugActionsChanged() override;
    void SetDebugLabel(const QString& text, bool active) override;
    void SetMainCaption(int mode) override;
    void UpdateTermSendButton() override;
    void BuffersChanged() override;
    void WatchViewChanged(int view) override;
    void WatchPickersChanged() override;
    void WatchdogChanged() override;

    // The caret moved onto a line of a source or listing page: a breakpoint there is selected in
    // the list, and its line is shown in the other page.
    void FollowCaret(TSourcePage* page, int line);

private:
    void MakeBreakpointWindow();
    void SelectBreakpointRow(int32_t key);
    void MakeWatchWindow();

    TFormMain& FForm;
    TPagePlace* FBreakpointPlace = nullptr;
    TPagePlace* FWatchPlace = nullptr;
    TBreakpointWindow* FBreakpointWindow = nullptr;
    TWatchWindow* FWatchWindow = nullptr;
    // The page (breakpoints 0, trace 1) the debugger chose before the window was made.
    int FBreakpointPage = 0;
    // The breakpoint the caret chose last (-1 none): the list made later selects it.
    int32_t FCaretBreakpoint = -1;
    // The debug state the Check Mode command and panel were last set for.
    bool FDebugShown = false;
    std::unique_ptr<TDebugger> FDebugger;
    // The window's hosts, which point back at the debugger; the link may outlive them (both go
    // with the window, in no fixed order), and it never reads the window as it goes.
    QPointer<TMainHosts> FHosts;
};
