#pragma once

#include "ide/build/builddriver.h"
#include "ide/build/buildui.h"

#include <QObject>
#include <QString>

#include <functional>

class QWidget;
class TBuildWindow;
class TSourceEditor;
class TBuildProgress;

// The build as the main window uses it: the driver with its Build window and progress window,
// the three commands, and signals for what the other panes do (tree, editor, debugger, upload,
// docks). The main window puts Window into its Build dock and connects the signals it serves.
class TBuildCommands : public QObject, public TBuildUi {
    Q_OBJECT
public:
    TBuildCommands(TProject& project, TSetupIDE& setup, TOutputLogs& logs, QWidget* windowParent);
    ~TBuildCommands() override;

    TBuildDriver Driver;
    TBuildWindow* Window;
    TBuildProgress* Progress;

    // The device thread works in manual mode (the build commands then do nothing).
    std::function<bool()> IsManualMode;
    // A programmer and its module are ready for an upload.
    std::function<bool()> IsDeviceReady;
    // Saves or asks about the source's unsaved editor changes; false ends the build.
    std::function<bool(const QString&)> SaveSource;

    // The source editor that shows the build's error and warning marks: the grids' line cells
    // follow the marks as the text is edited, and an edit of a marked line greys its rows.
    void AttachEditor(TSourceEditor* editor);

public slots:
    void ActionBuildExecute() { Driver.ActionBuildExecute(); }
    void ActionBuildUploadExecute() { Driver.ActionBuildUploadExecute(); }
    void ActionProjectPopupBuildUploadExecute() { Driver.ActionProjectPopupBuildUploadExecute(); }
    void ActionCleanTargetExecute() { Driver.ActionCleanTargetExecute(); }

signals:
    void ShowBuildWindowRequested();
    void ShowUploadLogWindowRequested();
    void ShowOutputWindowRequested();
    void ShowProjectPropertiesRequested(int page);
    void BringToFrontRequested();
    void SourceCheckedChanged(const QString& sourcePath, bool exists);
    void TreeChanged();
    void OutputsCleaned();
    void BreakpointsFound(const QString& sourcePath);
    void BuildSymbolsChanged(const QString& sourcePath, bool hexCreated);
    void ReloadSourcePageRequested();
    void NoListing();
    void UploadRequested(bool hexOnly, bool allAreas);

private:
    bool ManualMode() override { return IsManualMode && IsManualMode(); }
    bool DeviceReady() override { return IsDeviceReady && IsDeviceReady(); }
    void BusyChanged(bool busy, bool upload) override;
    TRunControl* RunControl() override { return &Driver.Control; }
    void BuildEnded() override;
    void SourceChecked(const TFileInPrj& source, bool exists) override;
    void ProjectTreeChanged() override { emit TreeChanged(); }
    void TargetCleaned() override { emit OutputsCleaned(); }
    void SelectBuildPage(int page) override;
    void ShowBuildWindow() override { emit ShowBuildWindowRequested(); }
    void BuildCountsChanged(int errors, int warnings, int messages) override;
    void ShowUploadLogWindow() override { emit ShowUploadLogWindowRequested(); }
    void ShowProjectProperties(int page) override { emit ShowProjectPropertiesRequested(page); }
    void BreakpointsRebuilt(const QString& path) override { emit BreakpointsFound(path); }
    void BuildSymbols(const QString& path, bool hexCreated) override {
        emit BuildSymbolsChanged(path, hexCreated);
    }
    void ReloadSourcePage() override { emit ReloadSourcePageRequested(); }
    void MarkEditor(const TBuildMessages& messages) override;
    void ListingMissing() override { emit NoListing(); }
    bool SaveSourceChanges(const QString& path) override { return !SaveSource || SaveSource(path); }
    void StartUpload(bool hexOnly, bool allAreas) override { emit UploadRequested(hexOnly, allAreas); }
    void ShowOutputWindow() override { emit ShowOutputWindowRequested(); }
    void BringToFront() override { emit BringToFrontRequested(); }

    TSourceEditor* FEditor = nullptr;
};
