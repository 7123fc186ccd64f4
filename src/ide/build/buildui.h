#pragma once

#include <QString>

struct TFileInPrj;
class TRunControl;
class TBuildMessages;

// The windows a build touches besides its logs and grids: the project tree, the Build and Upload
// log windows, the project properties, the source editor, the debugger and the upload. The main
// window implements it; every step has a default that does nothing, so the build runs headless.
class TBuildUi {
public:
    virtual ~TBuildUi() = default;

    // The device thread works in manual mode: the build commands do nothing meanwhile.
    virtual bool ManualMode() { return false; }
    // A programmer and its module are ready for an upload (the automatic build uploads only then).
    virtual bool DeviceReady() { return false; }
    // A build or step runs (true) or ended (false): hourglass and the progress window with Cancel;
    // upload: the pre-upload step of an upload runs, not the build.
    virtual void BusyChanged(bool /*busy*/, bool /*upload*/) {}
    // What the progress window's Cancel reaches: a run given it ends when the user cancels.
    virtual TRunControl* RunControl() { return nullptr; }
    // A build ended, whichever way: the Build window shows its final counts and rows.
    virtual void BuildEnded() {}

    // The source's tree node after the build looked for the file (red with its hint when missing,
    // focused and in view either way).
    virtual void SourceChecked(const TFileInPrj& /*source*/, bool /*exists*/) {}
    // The project's file lists changed (a new HEX entry, one marked missing): rebuild the tree.
    virtual void ProjectTreeChanged() {}
    // The outputs of a source were deleted: the tree's "Upload" of HEX files is off and the
    // debugger's breakpoints are cleared.
    virtual void TargetCleaned() {}

    // Build window: show one notebook page (0 Info, 1 Error, 2 Warning, 3 Message), show the
    // window, and show the counters in its header.
    virtual void SelectBuildPage(int /*page*/) {}
    virtual void ShowBuildWindow() {}
    virtual void BuildCountsChanged(int /*errors*/, int /*warnings*/, int /*messages*/) {}
    // Upload log window (after a failed pre-upload step).
    virtual void ShowUploadLogWindow() {}
    // Project properties at a page (3 Build, 5 Programming).
    virtual void ShowProjectProperties(int /*page*/) {}

    // Debugger: the breakpoints were found anew in the listing (re-resolve the list and save it to
    // the variable file), and the build's symbols are to be loaded (hexCreated) or the application
    // selection cleared.
    virtual void BreakpointsRebuilt(const QString& /*sourcePath*/) {}
    virtual void BuildSymbols(const QString& /*sourcePath*/, bool /*hexCreated*/) {}

    // Source editor: reload the shown source after a failed build (never a modified buffer),
    // mark the rows of the grids in it, and hide the listing page when no listing was written.
    virtual void ReloadSourcePage() {}
    virtual void MarkEditor(const TBuildMessages& /*messages*/) {}
    virtual void ListingMissing() {}

    // Unsaved changes of the source in the editor: save them (or ask) before the build. False
    // ends the build without running anything.
    virtual bool SaveSourceChanges(const QString& /*sourcePath*/) { return true; }

    // Build and Upload: the build hands its HEX image to the upload of a module. hexOnly: only the
    // HEX image goes (no plug-ins, no TR configuration); allAreas: every memory area of the image,
    // whatever the project's selection says.
    virtual void StartUpload(bool /*hexOnly*/, bool /*allAreas*/) {}
    // The automatic build shows the Output window when it starts and may want the program in front
    // when it ends.
    virtual void ShowOutputWindow() {}
    virtual void BringToFront() {}
};
