#pragma once

#include "device/programmingcommands.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class QMainWindow;
class QMenu;
class QToolButton;
class TBuildUi;
class TMainActions;
class TMainHosts;
class TMainStatusBar;
class TProgrammingPage;
class TProjectTreePane;
class QWidget;

// The Programming menu's commands in the main window: connects the actions, the erase and upload
// check items and the Cancel button of the status bar to the headless commands, and serves them
// as their window.
class TProgrammingUi : public QObject, public TProgrammingHost {
    Q_OBJECT
public:
    struct TParts {
        QMainWindow* Window = nullptr;
        TMainActions* Actions = nullptr;
        TMainStatusBar* Status = nullptr;
        TMainHosts* Hosts = nullptr;
        TProjectTreePane* Tree = nullptr;
        TBuildUi* Build = nullptr;
        TmyUSBDevice* Device = nullptr;
        TDeviceCommands* Commands = nullptr;
        std::function<bool()> DeviceReady;
        std::function<void()> UpdateDeviceStatus;
        // The connection pane's fast-SPI check before a programming operation (none: go on).
        std::function<bool()> CheckFastSPIMode;
        // The status bar's and the action's Check Mode follow the project's.
        std::function<void()> CheckModeChanged;
        // The terminal pane's auto-repeat stop and mode switch around the commands.
        std::function<void()> StopTermRepeat;
        std::function<void(int)> SetTerminalMode;
        // The Project Properties tab, which takes the Programming page.
        QWidget* PropertiesHost = nullptr;
        // The debugger: the module leaves its breakpoint before an operation; the debug data
        // after an upload (by the project's option).
        std::function<void()> ExitDebugState;
        std::function<void()> SetupDebugBuffers;
    };
    explicit TProgrammingUi(const TParts& parts, QObject* parent = nullptr);
    ~TProgrammingUi() override;

    TProgrammingCommands& Commands() { return *FCommands; }
    TProgrammingPage* Page() const { return FPage; }
    // The Upload toolbar button's drop-down of the upload selection.
    QMenu* UploadPopup() const { return FUploadPopup; }
    // The Erase toolbar button's drop-down of the erase selection.
    QMenu* ErasePopup() const { return FErasePopup; }
    // The device-dependent rules for the Upload and Erase submenus' items (UploadM1 to UploadM5,
    // EraseM1 to EraseM5 by their tags) and the page's erase-before boxes.
    void ApplyStates(const QHash<QString, bool>& enabled, const QHash<QString, bool>& checked);
    // The names of those items and boxes.
    QSet<QString> ControlNames() const;
    // Status panel 11 after a project load: the verification image and hint by the project's flags.
    void ShowVerificationPanel();

    // TProgrammingHost
    void SetFormEnabled(bool enabled) override;
    void SetBusyCursor(bool busy) override;
    // Panel 0's image while a programming operation runs (the LED's colours).
    void SetStatusImage(int image) override;
    void SetActionEnabled(const QString& name, bool enabled) override;
    bool DeviceReady() const override;
    void ProgressBar(int maximum) override;
    void ProgressText(const QString& html) override;
    void ProgressDone() override;
    void ProcessMessages() override;
    bool ShowModuleInfo(bool show) override;
    bool CheckFastSPIMode() override { return !FParts.CheckFastSPIMode || FParts.CheckFastSPIMode(); }
    void CheckModeChanged() override;
    void StopTermRepeat() override {
        if (FParts.StopTermRepeat)
            FParts.StopTermRepeat();
    }
    void SetTerminalMode(int mode) override {
        if (FParts.SetTerminalMode)
            FParts.SetTerminalMode(mode);
    }
    void UpdateDeviceStatus() override;
    void MarkTreeFile(TFileType list, int index, bool exists) override;
    void ProjectTreeChanged() override;
    void AutoUploadChanged() override;
    // The tree was refreshed from the project: Auto Upload, Enter Programming Mode, End RF
    // Programming Mode and RF Programming in the menu, and the Programming page's boxes, follow the
    // project's automatic upload and RF programmer.
    void UpdateProgrammingItems();
    void ExitDebugState() override {
        if (FParts.ExitDebugState)
            FParts.ExitDebugState();
    }
    void SetupDebugBuffers() override {
        if (FParts.SetupDebugBuffers)
            FParts.SetupDebugBuffers();
    }
    TBuildUi* BuildUi() override { return FParts.Build; }
    bool AskConfigPassword(const QByteArray& archive, QString& password, QByteArray& unpacked) override;
    // The password dialog of a protected TR configuration archive: it unpacks the archive with the
    // typed password (asking again while it does not fit); false when the user cancelled.
    static bool AskArchivePassword(const QByteArray& archive, QString& password, QByteArray& unpacked);

private:
    void Connect(const char* action, std::function<void()> run);
    void AddMaskItems(QMenu* menu, bool erase);
    struct TPopupItem {
        const char* Caption;
        int Tag;
    };
    QMenu* MakeStickyPopup(const QString& name, std::initializer_list<TPopupItem> items,
                           std::function<bool*(TProject&, int)> field,
                           std::function<bool(const TProject&, int)> enabled, bool treeFollows);
    void MakeUploadPopup();
    void MakeErasePopup();

    TParts FParts;
    std::unique_ptr<TProgrammingCommands> FCommands;
    QToolButton* FCancel = nullptr;
    // The widget that had the keyboard when a run greyed the window out: it gets it back after.
    QPointer<QWidget> FFocusBeforeRun;
    TProgrammingPage* FPage = nullptr;
    QMenu* FUploadPopup = nullptr;
    QMenu* FErasePopup = nullptr;
    int FBusy = 0;
};
