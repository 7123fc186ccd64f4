/*
 * Joins the debugger to the main window in both directions. Attach hands the debugger callbacks
 * for the device, the layouts and the project's files, and wires the commands, builds and editors
 * to it; the debugger's own notifications come back through the methods near the end, which
 * refresh grids, marks, actions, label and caption. The breakpoint and watch windows are made on
 * demand, so notifications test their pointers and a late window catches up from the debugger, the
 * model and a few remembered fields. The constructor has to run first, then Attach, and after that
 * the project can be loaded, closed and debugged.
 */
#include "ide/shell/ui/debuggerlink.h"

#include "common/instancetable.h"
#include "common/systeminfo.h"
#include "common/ui/deleteshortcut.h"
#include "common/ui/pageplace.h"
#include "device/myusbdevice.h"
#include "ide/build/ui/buildcommands.h"
#include "ide/build/ui/sourcedocuments.h"
#include "ide/build/ui/sourceeditor.h"
#include "ide/build/ui/sourcepage.h"
#include "ide/shell/clipboardformats.h"
#include "ide/shell/ui/desktopmenu.h"
#include "ide/shell/ui/dockpanes.h"
#include "ide/shell/ui/editcommands.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/mainactions.h"
#include "ide/shell/ui/mainhosts.h"
#include "ide/shell/ui/mainstatusbar.h"
#include "ide/shell/ui/projectpages.h"
#include "ide/shell/ui/projectpropertiespage.h"
#include "ide/shell/ui/projecttreepane.h"
#include "project/desktoplayouts.h"
#include "project/projectfilelists.h"
#include "project/ui/desktophost.h"
#include "state/project.h"
#include "state/setupide.h"
#include "tools/debugger/breakpointfile.h"
#include "tools/debugger/debugger.h"
#include "tools/debugger/ui/breakpointeditormenu.h"
#include "tools/debugger/ui/breakpointmarks.h"
#include "tools/debugger/ui/breakpointwindow.h"
#include "tools/debugger/ui/bufferpanes.h"
#include "tools/debugger/ui/debuggermodels.h"
#include "tools/debugger/ui/debugoptionspage.h"
#include "tools/debugger/ui/watchwindow.h"

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QTableView>

#include <algorithm>

namespace {

// StoppedAt compares the module's status with this value; with any other status it reports no
// stop.
constexpr uint8_t kStatusAtBreakpoint = 0x82;

} // namespace

// The debugger is built first, with the current project and this object as its host, so
// CurrentProject must exist by then. The form's Docks must exist too, since the panes are placed
// in the body below.
TDebuggerLink::TDebuggerLink(TFormMain& form)
    : QObject(&form), FForm(form), FDebugger(std::make_unique<TDebugger>(*CurrentProject, *this)) {
    TDebugger& d = *FDebugger;
    // The model is made here and not with its window, so that list and row changes have somewhere
    // to go while the window is still unmade.
    BreakpointModel = new TBreakpointGridModel(*CurrentProject, d.Breakpoints, this);
    BufferPanes = new TBufferPanes(*CurrentProject, d.Buffers, this);
    // Edit > Clear on a buffer grid sets it up afresh; the grids are made when first shown.
    BufferPanes->OnPageMade = [this](TBufferPage* page) {
        FForm.Edit->AddView(page->Grid, ecBufferGrid, [page] { page->SetUpAfresh(); });
    };
    // A place is an empty page that calls its function to fill itself. The window pointer stays
    // null until then, and the change methods below rely on that.
    FBreakpointPlace = new TPagePlace([this] { MakeBreakpointWindow(); });
    FBreakpointPlace->setObjectName(QStringLiteral("BreakpointWindowPlace"));
    FWatchPlace = new TPagePlace([this] { MakeWatchWindow(); });
    FWatchPlace->setObjectName(QStringLiteral("WatchWindowPlace"));
    auto place = [this](const char* dock, QWidget* content) {
        // A dock name that the form does not know is skipped without an error.
        if (QDockWidget* w = FForm.Docks->DockByName(QString::fromLatin1(dock)))
            w->setWidget(content);
    };
    place("WinBreakPoints", FBreakpointPlace);
    place("WinWatch", FWatchPlace);
    for (const char* dock :
         {"WinBufINFO", "WinBufCOM", "WinBufRF", "WinBufAUX", "WinRAMusr", "WinEeprom", "WinRam"})
        place(dock, BufferPanes->Content(QString::fromLatin1(dock)));
}

// Makes the window if need be, for callers that must have one. Methods that merely report a change
// test FBreakpointWindow instead, so that they do not build a window nobody has opened.
TBreakpointWindow* TDebuggerLink::BreakpointWindow() {
    FBreakpointPlace->Make();
    return FBreakpointWindow;
}

TWatchWindow* TDebuggerLink::WatchWindow() {
    FWatchPlace->Make();
    return FWatchWindow;
}

// Runs from the place's Make. The pointer is set before the state is restored, because
// SelectBreakpointRow at the end returns early while it is null.
void TDebuggerLink::MakeBreakpointWindow() {
    TDebugger& d = *FDebugger;
    FBreakpointWindow =
        new TBreakpointWindow(*CurrentProject, d.Breakpoints, BreakpointModel, FBreakpointPlace);
    FBreakpointPlace->layout()->addWidget(FBreakpointWindow);
    FBreakpointWindow->OnShowSource = [this](int32_t key, bool forceSource, int parts, bool cursor,
                                             bool forceListing) {
        ShowBreakpointSource(key, forceSource, parts, cursor, forceListing);
    };
    // The setting is read at each call, so a change of editor in the setup counts without making
    // the window again.
    FBreakpointWindow->InternalEditor = [] { return SetupIDE.Editor == 1; };
    // What an early-made window would show: the list (its model is up to date), the trace and the
    // page the debugger chose.
    FBreakpointWindow->TraceChanged(0);
    FBreakpointWindow->SelectBreakpointPage(FBreakpointPage);
    FBreakpointWindow->SelectCurrent();
    // The row under the editor's caret is taken up last, and just when the debugger has no current
    // row above 0; otherwise it would replace the selection made by SelectCurrent.
    if (FCaretBreakpoint >= 0 && FDebugger->Breakpoints.CurrentBreakpointRow <= 0)
        SelectBreakpointRow(FCaretBreakpoint);
}

// The key is stored before the window is tested, so a window made later can still start on the
// breakpoint the caret last met.
void TDebuggerLink::SelectBreakpointRow(int32_t key) {
    FCaretBreakpoint = key;
    if (!FBreakpointWindow)
        return;
    // Keys identify breakpoints and rows are their places in the grid, so the key is translated
    // first. A negative row means that the model does not show it, and the selection stays where
    // it was.
    const int row = BreakpointModel->RowOfKey(key);
    if (row >= 0)
        FBreakpointWindow->GridBreakPoints->selectRow(row);
}

// Keeps the grid and the twin page in step with the caret. The line is turned into a breakpoint
// key by the rules of the page it is in, listing or source; a line without a breakpoint changes
// nothing, so the last selection stays.
void TDebuggerLink::FollowCaret(TSourcePage* page, int line) {
    TSourceDocuments* docs = FForm.Documents;
    const TBreakpointList& list = FDebugger->Breakpoints;
    if (!docs || !page || !list.HasTable())
        return;
    const bool listing = page == docs->ListingPageIfMade();
    const int32_t key = BreakpointKeyAtLine(*page->Editor, *CurrentProject, listing, page->Path, line);
    const TBreakpoint* b = key >= 0 ? list.Find(key) : nullptr;
    if (!b)
        return;
    SelectBreakpointRow(key);
    // The twin line in the other page, when that page is open; it stays behind the one the user
    // works in, and a source with edits of another file is left alone.
    TSourcePage* other = listing ? docs->SourcePageIfMade() : docs->ListingPageIfMade();
    // The other page may not be made yet and is then null, so PageVisible has to answer false for
    // null: the page is dereferenced further down.
    if (!docs->PageVisible(other))
        return;
    TFileInPrj file;
    // From the listing the way leads to the breakpoint's own source; from the source it leads to
    // the listing of the listed source file, for example "main.c" gives "main.lst".
    file.AbsPath = listing ? b->Source : ChangeFileExt(list.ListedSourceFile, QStringLiteral(".lst"));
    file.Name = QFileInfo(file.AbsPath).fileName();
    if (listing && other->Path != file.AbsPath && docs->SourceModified())
        return;
    docs->OpenInEditor(file, listing ? b->CLineNum : b->LLineNum, 0, false, false);
}

// Runs from the place's Make. Watch changes reported before this were dropped by the null tests in
// the change methods, which is why the end of this method loads everything afresh.
void TDebuggerLink::MakeWatchWindow() {
    TDebugger& d = *FDebugger;
    FWatchWindow = new TWatchWindow(*CurrentProject, d, FWatchPlace);
    FWatchPlace->layout()->addWidget(FWatchWindow);
    TWatchWindow* watch = FWatchWindow;
    watch->ClipboardSeparator = [] { return SetupIDE.ClipBoardSeparator; };
    watch->HelpContextAction = FForm.Actions->Action(QStringLiteral("ActionHelpContext"));
    // The text fields take Del from the watch list's Remove as from the project tree's; a comment
    // being edited takes it from both.
    RegisterDeleteShortcutOwner(watch->Action(QStringLiteral("ActionPopupWatchRemove")));
    watch->OnDeleteShortcut = [](bool on) { on ? RestoreDeleteShortcut() : TakeDeleteShortcut(); };
    // Edit > Clear on a watch grid forgets its values.
    // Edit > Copy on a grid copies its selected row.
    for (int view = 1; view <= 4; ++view)
        FForm.Edit->AddView(
            watch->Grids[size_t(view)], ecWatchGrid,
            [this, view] {
                // The values are reset in the debugger first and the view is reloaded from them
                // afterwards; the other order would leave the old values on the screen.
                FDebugger->Watches.ResetWatchValues(view);
                FWatchWindow->ReloadView(view);
            },
            [this, view](const QString& separator) {
                const auto& rows = FDebugger->Watches.Grids[size_t(view)].Rows;
                const int row = FWatchWindow->SelectedGridRow(view);
                // The selected row comes from the grid and the data from the debugger, so both
                // ends are checked: with three rows 0 to 2 pass, while -1 (no selection) and 3
                // copy nothing.
                if (row < 0 || size_t(row) >= rows.size())
                    return QStringList();
                const auto& cells = rows[size_t(row)].Cells;
                const QString text = CopyWatchRow(QStringList(cells.begin(), cells.end()), separator);
                // A row without text gives an empty list, not a list holding one empty string, so
                // the caller can tell that there is nothing to copy.
                return text.isEmpty() ? QStringList() : QStringList{text};
            });
    // What the debugger holds by now: the open project's columns and captions, the pickers, the
    // watchdog and the four views.
    if (CurrentProject && !CurrentProject->FName.isEmpty())
        watch->LoadWatchLayout();
    watch->ReloadPickers();
    watch->ReloadWatchdog();
    for (int view = 1; view <= 4; ++view)
        watch->ReloadView(view);
}

// The hosts and the project's file lists can outlive this object, and they hold a pointer to the
// debugger or functions that capture this. FHosts is null when Attach was not called, and
// CurrentProject may already be gone.
TDebuggerLink::~TDebuggerLink() {
    if (FHosts)
        FHosts->Debugger = nullptr;
    if (CurrentProject) {
        CurrentProject->Files->OnProjectClosing = nullptr;
        CurrentProject->Files->OnSourceAdded = nullptr;
        CurrentProject->Files->OnUsedSourceRemoved = nullptr;
    }
}

// Separate from the constructor because it reaches into other parts of the form. Hosts and Actions
// must exist by now; Build, Pages, ProjectTree and Documents may be absent, and their connections
// are then left out.
void TDebuggerLink::Attach() {
    TDebugger& d = *FDebugger;
    // The functions below capture this pointer by value, so the device has to be set on the form
    // before Attach: one set later would not be seen by them.
    TmyUSBDevice* device = FForm.USBDevice();
    FForm.Hosts->Debugger = &d;
    FHosts = FForm.Hosts;
    FForm.Hosts->OnSwitchLayout = [this](bool debug) { SwitchLayout(debug); };
    d.DeviceHeld = [device] { return device && device->Manual(); };
    d.SendSkip = [device] {
        if (!device)
            return;
        // The hold comes before the wait: taken the other way round, a new check could start
        // between the two and run into the skip command. PostAndWait returns before the hold is
        // given back, so the command has the device to itself.
        device->SetManual(true);
        device->WaitCheckInactive();
        device->PostAndWait(CmdSkip);
        device->SetManual(false);
    };
    d.DebugStateLeft = [device] {
        if (device)
            device->DebugSeen = false;
    };
    // The optional result keeps "not stopped" apart from a stop at address 0, which is a valid
    // value of the address type.
    d.Breakpoints.StoppedAt = [device]() -> std::optional<uint16_t> {
        if (device && device->ModuleStatus() == kStatusAtBreakpoint)
            return device->DebugAddr;
        return std::nullopt;
    };
    d.Breakpoints.BuildWithUpload = [this] { return FForm.Build && FForm.Build->Driver.FUploadAfterBuild; };

    TMainActions& actions = *FForm.Actions;
    auto connectAction = [&](const char* name, void (TDebugger::*run)()) {
        QAction* a = actions.Action(QString::fromLatin1(name));
        actions.SetLive(QString::fromLatin1(name));
        // With this object as the connection's context, Qt drops the connection when the object is
        // destroyed, so a later click cannot reach a deleted debugger.
        connect(a, &QAction::triggered, this, [this, run] { (FDebugger.get()->*run)(); });
    };
    connectAction("ActionStartDebug", &TDebugger::ActionStartDebugExecute);
    connectAction("ActionAutoSkipOutBreak", &TDebugger::ActionAutoSkipOutBreakExecute);
    connectAction("ActionAutoSkipBreak", &TDebugger::ActionAutoSkipBreakExecute);
    connectAction("ActionAutoSkipStop", &TDebugger::ActionAutoSkipStopExecute);

    if (FForm.Build) {
        connect(FForm.Build, &TBuildCommands::BreakpointsFound, this, [this](const QString& path) {
            // The user's settings go back on the new breakpoints before the table is written, so
            // that the variable file holds them from now on, not only once the project closes.
            FDebugger->Breakpoints.TableBuilt();
            // The list is refreshed after the settings are back on the breakpoints and before the
            // save, so that the grid and the variable file start from the same state.
            FDebugger->Breakpoints.UpdateBreakpointList(path);
            if (!CurrentProject->Breakpoints.isEmpty())
                FDebugger->Breakpoints.SaveBreakpoints(path, true);
        });
        connect(FForm.Build, &TBuildCommands::BuildSymbolsChanged, this,
                [this](const QString& path, bool hexCreated) {
                    if (hexCreated) {
                        FDebugger->LoadBuildSymbols(path, true, true);
                    } else {
                        // Without a new hex file no symbols are loaded. The picker's list is
                        // emptied directly here, so the window has to be told by hand.
                        FDebugger->PickerAPP.clear();
                        WatchPickersChanged();
                    }
                });
        connect(FForm.Build, &TBuildCommands::OutputsCleaned, this,
                [this] { FDebugger->Breakpoints.ClearBreakpoints(); });
    }
    if (FForm.Pages && FForm.Pages->Properties && FForm.Pages->Properties->DebugHost) {
        // The page is made without a parent; adding it to the host's layout gives it one, and the
        // host then owns it. Without a host OptionsPage is not set here, which DebugActionsChanged
        // tests for.
        OptionsPage = new TDebugOptionsPage(*CurrentProject, d);
        FForm.Pages->Properties->DebugHost->layout()->addWidget(OptionsPage);
        OptionsPage->LayoutNames = [this] { return FForm.Desktop.Names; };
        OptionsPage->ToggleAutoSkipOut = [this] { FDebugger->ActionAutoSkipOutBreakExecute(); };
        OptionsPage->ToggleAutoSkip = [this] { FDebugger->ActionAutoSkipBreakExecute(); };
        OptionsPage->Reload();
    }
    if (FForm.ProjectTree)
        FForm.ProjectTree->OnDebugSourceSwitch = [this](const QString& path) {
            FDebugger->SwitchDebugSource(path);
        };
    // Every road that closes the project (Close, New, Open, a recent project, the program's end)
    // goes through the project's close.
    CurrentProject->Files->OnProjectClosing = [this] { FDebugger->SaveProjectBreakpoints(); };
    CurrentProject->Files->OnSourceAdded = [this](const QString& path) { FDebugger->SourceAdded(path); };
    CurrentProject->Files->OnUsedSourceRemoved = [this](const QString& path) {
        FDebugger->UsedSourceRemoved(path);
    };
    if (FForm.Documents) {
        TSourceDocuments* docs = FForm.Documents;
        // The editors are made when a file is first shown: the breakpoint marks and the line
        // follower join them then.
        const auto editorsMade = [this, docs] {
            // Both pages are dereferenced without a test, so this may run only once the editors
            // exist: at once when they are made already, otherwise on EditorsMade.
            TDebugger& d = *FDebugger;
            for (TSourcePage* page : {docs->SourcePageIfMade(), docs->ListingPageIfMade()})
                DefineBreakpointMarkers(*page->Editor);
            // Only the source page gets a line follower; the listing is marked directly in
            // BreakpointMarksChanged.
            SourceLines = new TBreakpointLineFollower(*docs->SourcePageIfMade()->Editor, *CurrentProject,
                                                      d.Breakpoints, *BreakpointModel);
        };
        if (docs->PagesMade())
            editorsMade();
        else
            connect(docs, &TSourceDocuments::EditorsMade, this, editorsMade);
        // Marks belong to the text that was loaded before, so they are set again for the file now
        // in the page.
        docs->OnPageLoaded = [this](TSourcePage*) { BreakpointMarksChanged(); };
        auto* submenu = new TBreakpointEditorMenu(*CurrentProject, d.Breakpoints, docs->SourcePopupMenu);
        docs->SourcePopupMenu->addSeparator();
        docs->SourcePopupMenu->addMenu(submenu);
        // The hit count command lives in the breakpoint window, so this goes through the accessor
        // that makes the window when it has not been opened yet.
        submenu->OnHitCount = [this] { BreakpointWindow()->ActionHitCountExecute(); };
        submenu->OnChanged = [this](int32_t key) { BreakpointRowChanged(key); };
        docs->BreakpointsPopup = submenu->menuAction();
        docs->OnCaretLine = [this](TSourcePage* page, int line) { FollowCaret(page, line); };
        // The submenu is prepared at each opening, because its entries depend on the page, its
        // file and the line the user is on.
        docs->OnSourcePopup = [docs, submenu](TSourcePage* page) {
            submenu->Prepare(*page->Editor, page == docs->ListingPageIfMade(), page->Path, SetupIDE.Editor == 1);
        };
    }
    // The actions have been connected so far but not set; this gives them their enabled and
    // checked states from the project.
    DebugActionsChanged();
}

// Rebuilds the debugger's data for the project just opened. The old stop, buffers and breakpoints
// go first, then the used sources add theirs one by one, and the watch views come last, when the
// symbols are loaded.
void TDebuggerLink::ProjectLoaded() {
    TDebugger& d = *FDebugger;
    TProject& p = *CurrentProject;
    // A stop taken up before the project's breakpoint table was read ends here: the device check
    // takes it up again with the table, which counts it and decides its skip.
    d.ExitDebugState();
    d.SetupDebugBuffers(true);
    d.Breakpoints.ClearBreakpoints();
    // A source that is not in use, or whose file is gone from the disk, adds neither symbols nor
    // breakpoints.
    for (const TFileInPrj& f : p.SourceFile) {
        if (!f.Using || !QFileInfo(f.AbsPath).isFile())
            continue;
        d.LoadBuildSymbols(f.AbsPath, false, false);
        d.Breakpoints.LoadBreakpoints(f.AbsPath, false);
        d.Breakpoints.UpdateBreakpointList(f.AbsPath);
    }
    if (FWatchWindow)
        FWatchWindow->LoadWatchLayout();
    for (int view = 1; view <= 4; ++view) {
        // The tree is built before its values are reset, and the view is told last, so that it
        // reads a finished tree.
        d.Watches.BuildWatchTree(view, false);
        d.Watches.ResetWatchValues(view);
        WatchViewChanged(view);
    }
    DebugActionsChanged();
}

// The remembered caret key belongs to the closed project's list. Left in place, it could select an
// unrelated breakpoint in a window made for the next project.
void TDebuggerLink::ProjectClosed() {
    FCaretBreakpoint = -1;
    FDebugger->ProjectClosed();
    for (int view = 1; view <= 4; ++view) {
        FDebugger->Watches.BuildWatchTree(view, false);
        WatchViewChanged(view);
    }
    SetDebugLabel(QStringLiteral("BP:"), false);
}

void TDebuggerLink::ModuleReset() {
    // A module standing at a breakpoint leaves it with the reset: the debug state ends with its
    // commands, caption, label and the terminal's Send.
    FDebugger->ExitDebugState();
    // On a reset the buffers are set up again just when the project asks for it; otherwise this
    // step is left out.
    if (CurrentProject && CurrentProject->FClearDebugReset)
        FDebugger->SetupDebugBuffers(false);
    SetDebugLabel(QStringLiteral("BP:"), false);
}

void TDebuggerLink::ExitDebugState() {
    FDebugger->ExitDebugState();
}

void TDebuggerLink::ClearDebugData() {
    FDebugger->SetupDebugBuffers(true);
}

// Bit 1 of parts stands for the source and bit 2 for the listing. A page not forced is moved only
// if it is visible already: with parts 3, forceSource true and forceListing false, the source is
// opened in any case and the listing just follows when it is on show. An unknown key does nothing.
void TDebuggerLink::ShowBreakpointSource(int32_t key, bool forceSource, int parts, bool cursor,
                                         bool forceListing) {
    const TBreakpoint* b = FDebugger->Breakpoints.Find(key);
    TSourceDocuments* docs = FForm.Documents;
    if (!b || !docs)
        return;
    const uint8_t cursorMode = cursor ? 1 : 0;
    if ((parts & 1) && (forceSource || docs->PageVisible(docs->SourcePageIfMade()))) {
        TFileInPrj file;
        file.AbsPath = b->Source;
        file.Name = QFileInfo(b->Source).fileName();
        CurrentProject->OpenSource(file, b->CLineNum, cursorMode, forceSource ? 1 : 0, true, false);
    }
    if ((parts & 2) && (forceListing || docs->PageVisible(docs->ListingPageIfMade()))) {
        TFileInPrj file;
        // The listing is named after the source the table was listed for, not after the
        // breakpoint's own Source as above.
        file.AbsPath = ChangeFileExt(FDebugger->Breakpoints.ListedSourceFile, QStringLiteral(".lst"));
        file.Name = QFileInfo(file.AbsPath).fileName();
        CurrentProject->OpenSource(file, b->LLineNum, cursorMode, forceListing ? 1 : 0, true, false);
    }
}

void TDebuggerLink::ListingReloaded(const QString& sourcePath) {
    TSourceDocuments* docs = FForm.Documents;
    TSourcePage* page = docs ? docs->ListingPageIfMade() : nullptr;
    if (!page || !docs->PageVisible(page))
        return;
    // The build wrote the listing anew under the same name: the page forgets what it read.
    TFileInPrj file;
    file.AbsPath = ChangeFileExt(sourcePath, QStringLiteral(".lst"));
    file.Name = QFileInfo(file.AbsPath).fileName();
    page->Path.clear();
    docs->OpenInEditor(file, 1, 0, false, false);
}

// With a window the reload goes through it; without one the model is reloaded directly, because
// MakeBreakpointWindow expects the model to be up to date.
void TDebuggerLink::BreakpointListChanged() {
    if (FBreakpointWindow)
        FBreakpointWindow->Reload();
    else
        BreakpointModel->Reload();
}

void TDebuggerLink::BreakpointRowChanged(int32_t key) {
    if (FBreakpointWindow)
        FBreakpointWindow->RowChanged(key);
    else
        BreakpointModel->RowChanged(key);
    BreakpointMarksChanged();
}

// The source page is switched only when it is visible, shows another file and the breakpoint's
// file exists. The marks are renewed after the switch, so they land on the file now shown.
void TDebuggerLink::CurrentBreakpointShown(const TBreakpoint& b) {
    TSourceDocuments* docs = FForm.Documents;
    if (docs && docs->PageVisible(docs->SourcePageIfMade()) && docs->SourcePageIfMade()->Path != b.Source &&
        QFileInfo(b.Source).isFile()) {
        TFileInPrj file;
        file.AbsPath = b.Source;
        file.Name = QFileInfo(b.Source).fileName();
        docs->OpenInEditor(file, b.CLineNum, 0, false, false);
    }
    BreakpointMarksChanged();
    if (FBreakpointWindow)
        FBreakpointWindow->SelectCurrent();
}

// The arrangement being left is saved before anything is changed, as the new layout overwrites it
// on the screen. It is what layout type 1 brings back on the next switch in the other direction.
void TDebuggerLink::SwitchLayout(bool debug) {
    TProject& p = *CurrentProject;
    TDesktopHost& host = FForm.Desktop;
    TDesktopMenu& menu = *FForm.DesktopMenu;
    const int shown = menu.ComboBoxLayout->currentIndex();
    if (debug) {
        p.FLayoutEditStream = host.LayoutStream();
        // The index is -1 when no entry is chosen. The field is unsigned, so -1 would turn into
        // 65535; it is stored as 0 instead, while entry 3 is stored as 3.
        p.FLastEditLayout = uint16_t(std::max(shown, 0));
    } else {
        p.FLayoutDebugStream = host.LayoutStream();
        p.FLastDebugLayout = uint16_t(std::max(shown, 0));
    }
    host.DebugMode = debug;
    // Type 2 applies a layout chosen by name, type 1 the arrangement last used in the mode being
    // entered, and other values keep the windows as they are.
    switch (debug ? p.FDebugTypeLayout : p.FEditTypeLayout) {
    case 2: {
        const int index = debug ? p.FDebugLayout : p.FEditLayout;
        // Entry 0 does not count as a choice here: with four names 1 to 3 are accepted. The mode
        // has been switched by now even when this returns.
        if (index < 1 || index >= host.Names.size())
            return;
        const QString name = host.Names[index];
        // A built-in layout that cannot be loaded falls back to its factory form. A layout of
        // another name has no such form, and the windows then stay as they are.
        if (!host.LoadLayout(name) && TDesktopLayouts::IsBuiltIn(name) && host.ApplyFactoryLayout)
            host.ApplyFactoryLayout(name);
        host.LoadToolBar(name);
        menu.SelectEntry(index);
        break;
    }
    case 1: {
        const QByteArray& stream = debug ? p.FLayoutDebugStream : p.FLayoutEditStream;
        // The stream is empty when this mode has not been left before in this project; the present
        // arrangement is then kept.
        if (!stream.isEmpty())
            host.ApplyLayout(stream);
        const int last = debug ? p.FLastDebugLayout : p.FLastEditLayout;
        // Unlike in type 2, entry 0 is accepted. The list may have become shorter since the index
        // was stored, hence the upper bound.
        if (last >= 0 && last < host.Names.size()) {
            host.LoadToolBar(host.Names[last]);
            menu.SelectEntry(last);
        }
        break;
    }
    default:
        break;
    }
}

// Marks the pages that are visible and clears the hidden ones, so that no outdated marks wait in a
// page until it is shown again.
void TDebuggerLink::BreakpointMarksChanged() {
    TSourceDocuments* docs = FForm.Documents;
    if (!docs)
        return;
    const TBreakpointList& list = FDebugger->Breakpoints;
    const TProject& p = *CurrentProject;
    for (TSourcePage* page : {docs->SourcePageIfMade(), docs->ListingPageIfMade()}) {
        if (!page)
            continue;
        // False for the listing, and also for the source page until its follower is made; both are
        // then marked directly.
        const bool source = page == docs->SourcePageIfMade() && SourceLines;
        if (!docs->PageVisible(page)) {
            if (source)
                SourceLines->Clear();
            else
                ClearBreakpointMarks(*page->Editor);
            continue;
        }
        if (source)
            SourceLines->Mark(page->Path);
        else
            MarkBreakpoints(*page->Editor, p, list, page == docs->ListingPageIfMade(), page->Path);
    }
}

void TDebuggerLink::TraceChanged(int selectRow) {
    if (FBreakpointWindow)
        FBreakpointWindow->TraceChanged(selectRow);
}

// The page is remembered as well as shown, so that a window made later opens on the page the
// debugger chose.
void TDebuggerLink::SelectBreakpointPage(int page) {
    FBreakpointPage = page;
    if (FBreakpointWindow)
        FBreakpointWindow->SelectBreakpointPage(page);
}

// Brings the commands, the options page and the Check Mode panel in line with the project and the
// debug state. It may be called at any change: the Check Mode part at the end runs just when the
// debug flag differs from the one last shown.
void TDebuggerLink::DebugActionsChanged() {
    const TProject& p = *CurrentProject;
    TMainActions& actions = *FForm.Actions;
    const bool opened = !p.FName.isEmpty();
    actions.Action(QStringLiteral("ActionStartDebug"))
        ->setEnabled(opened && p.FDebug && FDebugger->Skipping());
    QAction* out = actions.Action(QStringLiteral("ActionAutoSkipOutBreak"));
    QAction* with = actions.Action(QStringLiteral("ActionAutoSkipBreak"));
    out->setEnabled(opened);
    with->setEnabled(opened);
    out->setChecked(p.FAutoSkipOutBreak);
    with->setChecked(p.FAutoSkipBreak);
    actions.Action(QStringLiteral("ActionAutoSkipStop"))
        ->setEnabled(opened && FDebugger->StopAutoSkipEnabled());
    if (OptionsPage)
        OptionsPage->Reload();
    // Check Mode stays on while the module stands at a breakpoint. Its command and panel change
    // only as the debug state does: otherwise the connection decides them (a UDP broadcast has no
    // Check Mode at all).
    if (p.FDebug == FDebugShown)
        return;
    FDebugShown = p.FDebug;
    actions.Action(QStringLiteral("ActionCheckMode"))->setEnabled(opened && !p.FDebug);
    FForm.Status->SetPanelEnabled(10, opened && !p.FDebug);
    if (p.FDebug) {
        // The first number is the panel and the second the picture: panel 10 shows picture 12
        // while debugging, and afterwards 11 or 10 for Check Mode on or off.
        FForm.Status->SetImage(10, 12);
        FForm.Status->SetHintTitle(10, QStringLiteral("Check Mode can not be disabled in debugging mode"));
    } else {
        FForm.Status->SetImage(10, p.FCheckMode ? 11 : 10);
        FForm.Status->SetHintTitle(10, p.FCheckMode ? QStringLiteral("Check Mode enabled")
                                                    : QStringLiteral("Check Mode disabled"));
    }
}

void TDebuggerLink::SetDebugLabel(const QString& text, bool active) {
    FForm.Status->DebugLabel()->setText(text);
    FForm.Status->DebugLabel()->setStyleSheet(
        active ? QStringLiteral("color: rgb(210,0,0); font-weight: bold;") : QStringLiteral("color: grey;"));
}

// Without an open project the window's title is left as it is.
void TDebuggerLink::SetMainCaption(int mode) {
    if (CurrentProject && !CurrentProject->FName.isEmpty())
        FForm.setWindowTitle(MainCaptionText(mode, CurrentProject->FName, FForm.ProgramVersion()));
}

void TDebuggerLink::UpdateTermSendButton() {
    // The terminal enables Send by its own data field, mode and the project's debug flag.
    if (FHosts)
        FHosts->UpdateTermSendButton();
}

void TDebuggerLink::BuffersChanged() {
    BufferPanes->Reload();
}

// While the window is unmade nothing has to be noted: MakeWatchWindow reloads the four views, the
// pickers and the watchdog. The two methods below rely on the same.
void TDebuggerLink::WatchViewChanged(int view) {
    if (FWatchWindow)
        FWatchWindow->ReloadView(view);
}

void TDebuggerLink::WatchPickersChanged() {
    if (FWatchWindow)
        FWatchWindow->ReloadPickers();
}

void TDebuggerLink::WatchdogChanged() {
    if (FWatchWindow)
        FWatchWindow->ReloadWatchdog();
}
