#pragma once

#include "device/moduleidentify.h"
#include "device/myusbdevice.h"
#include "ide/programming/devicecommands.h"

#include <QObject>

#include <atomic>

class TMainStatusBar;

// The main window as the device thread, the programming-mode handlers and the device command
// helpers see it: log lines go to the Output log, progress to status panel 6, the module's
// identification to the status panels. Calls from the device thread are queued to the
// user-interface thread.
class TMainHosts : public QObject,
                   public TDeviceThreadHost,
                   public TProgModeHost,
                   public TDeviceCommandsHost {
    Q_OBJECT
public:
    explicit TMainHosts(TMainStatusBar& status, QObject* parent = nullptr);

    // The device thread's view of the project's Check Mode (the project lives on the
    // user-interface thread).
    std::atomic<bool> CheckModeOn{false};

    // TDeviceThreadHost
    bool CheckMode() const override { return CheckModeOn.load(); }
    void AddLog(const QString& html) override;
    void UpdateDeviceStatus(TStatusUSB status) override;

    // TProgModeHost
    void ProgressStart() override;
    void ProgressPosition(int position) override;
    void ProgressDone() override;
    void ProgressShow() override;
    void ProgressRange(int position, int maximum) override;
    void ProgressStep() override;
    void ProcessMessages() override;
    bool IsOriginalOS(const QString& build) const override;

    // TDeviceCommandsHost
    void ClearModuleID() override;
    void SetStatusPanelText() override;
    void SetBusyCursor(bool busy) override;

    // Shows the connected module's identification in the status panels.
    void ShowModuleInfo();

private:
    TMainStatusBar& FStatus;
    int FRangeMax = 100;
    int FRangePos = 0;
};
