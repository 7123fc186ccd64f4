#pragma once

#include "device/checkusb.h"
#include "device/ksmsession.h"
#include "device/moduleidentify.h"
#include "device/myusbdevice.h"
#include "device/devicecommands.h"

#include <QObject>

#include <atomic>
#include <functional>

struct TUSBStatusView;

class QProgressBar;
class TCOM;
class TDebugger;
class TMainStatusBar;

// The main window as the device thread, the programming-mode handlers, the device check and the
// service-mode session, and the device command helpers see it: log lines go to the Output log,
// progress to status panel 6, the module's identification to the status panels and the Upload log.
// Calls from the device thread are queued to the user-interface thread.
class TMainHosts : public QObject,
                   public TDeviceThreadHost,
                   public TProgModeHost,
                   public TDeviceCommandsHost,
                   public TCheckHost,
                   public TKSMHost {
    Q_OBJECT
public:
    explicit TMainHosts(TMainStatusBar& status, QObject* parent = nullptr);

    // The device thread's view of the project's Check Mode (the project lives on the
    // user-interface thread).
    std::atomic<bool> CheckModeOn{false};
    // Takes over the project's Check Mode after it changed on the user-interface thread.
    void FollowProjectCheckMode();
    // While a project opens, the device thread does not check the module: a module standing at a
    // breakpoint is taken up once the project's debugger has read its breakpoint table. The
    // release takes over the opened project's Check Mode.
    void HoldChecks(bool hold);

    // The terminal log's occupancy bar (0 to 100).
    QProgressBar* ProgressBarTerm = nullptr;

    // The serial link, whose own results count while it uploads in the CDC text protocol.
    TCOM* COM = nullptr;
    // The one-off LED image for a number of 100 ms ticks (any thread; the LED timer counts down).
    std::atomic<int> LEDFlashCount{0};
    std::atomic<int> LEDFlashImage{0};

    // The project's automatic upload as the device thread sees it (the LED timer keeps it current),
    // and the main window's arming of the deferred upload.
    std::atomic<bool> AutoUploadOn{false};
    std::function<bool()> OnArmAutoUpload;
    // An armed automatic upload that has not run yet (the device check leaves the module alone).
    std::atomic<bool> AutoUploadArmed{false};

    // TDeviceThreadHost
    bool CheckMode() const override { return CheckModeOn.load(); }
    // The open project's terminal mode and numbers flag, as ProjectView reads them: the packets
    // the device thread and the transports log carry them, and SPI test takes short replies.
    TTerminalMode TerminalMode() const override;
    bool TerminalUseNumbers() const override;
    bool TerminalSPITest() const override;
    // The project's RF programming and service tool state name the programming-mode status.
    TModuleStatusContext StatusContext() const override;
    // A status-bar panel's text (from any thread).
    void ShowStatusPanel(int panel, const QString& html) override;
    bool AutoUpload() const override { return AutoUploadOn.load(); }
    bool ArmAutoUpload() override { return OnArmAutoUpload && OnArmAutoUpload(); }
    void FlashLED(uint8_t image, int ticks) override {
        LEDFlashImage.store(image);
        LEDFlashCount.store(ticks);
    }
    void AddLog(const QString& html) override;
    void UpdateDeviceStatus(TStatusUSB status) override;
    void ShowTerminalFill(int position) override;
    void TerminalBufferFull() override;
    // Check Mode was switched off here (the terminal log is full): the window's switch shows it.
    std::function<void()> OnCheckModeOff;

    // TProgModeHost
    void ProgressStart() override;
    void ProgressPosition(int position) override;
    void ProgressDone() override;
    void ProgressShow() override;
    void ProgressRange(int position, int maximum) override;
    void ProgressStep() override;
    void ProcessMessages() override;
    void UpgradeOSProgressStep() override;
    bool IsOriginalOS(const QString& build) const override;
    bool DeviceReady() const override;
    // The RF programmer dialog on the page of the connected tool.
    void ShowInfoRFScanner(uint8_t band) override;
    void ShowInfoKROService(uint8_t band) override;
    void ShowRFProgrammerSetup(uint8_t band, bool changed) override;
    void SetRAKTConnected(bool connected) override;
    void SetRFProgActive(bool active) override;
    void UpdateRFProgActions(bool active) override {
        if (OnUpdateRFProgActions)
            OnUpdateRFProgActions(active);
    }
    void ShowRFProgrammerPanel(bool show) override {
        if (OnShowRFProgrammerPanel)
            OnShowRFProgrammerPanel(show);
    }
    void SetViewRFProgrammerProperties(uint8_t state) override {
        if (OnViewRFProgrammerProperties)
            OnViewRFProgrammerProperties(state);
    }
    // The tool's mode frames go out from the identification (the mode the project holds, or all
    // modes off for a refused tool version).
    void SetRAKTMode(TmyUSBDevice& device) override;
    void SetRAKTModeNone(TmyUSBDevice& device) override;
    std::function<void(bool)> OnUpdateRFProgActions;
    std::function<void(bool)> OnShowRFProgrammerPanel;
    std::function<void(uint8_t)> OnViewRFProgrammerProperties;
    // The service mode's parameters were stored by the RF programmer dialog: the service tool's
    // panel shows them and the RF programmer fields take the channel limits again.
    std::function<void()> OnKSMPropertiesStored;
    // The main window's RF programming and service-tool state.
    std::function<void(bool)> OnRAKTConnected;
    std::function<void(bool)> OnRFProgActive;
    std::function<bool()> OnDeviceReady;
    // Runs first at each USB status refresh.
    std::function<void()> OnCheckRAKTConnection;

    // TDeviceCommandsHost
    bool ComCdcUpload() const override;
    bool ComResult() const override;
    TStatusLoad ComResultLoad() const override;
    bool RFProgrammerActive() const override;
    void ClearModuleID() override;
    void SetStatusPanelText() override;
    void SetBusyCursor(bool busy) override;

    // Refreshes the LED state, panel 6 and panel 0 from this instance's USB device; check False
    // shows the device as not connected whatever the status.
    void ShowDeviceStatus(bool check, TStatusUSB status);
    // LED state 0 to 5 for the LED timer.
    int LEDState = 0;
    // The window applies the device-type dependent commands of each refresh.
    std::function<void(const TUSBStatusView&)> OnDeviceStatus;

    // Shows the connected module's identification in the status panels.
    void ShowModuleInfo() override;
    // Fills panels 7 to 9 (show) or clears them; true when a module ID is present.
    bool ShowModulePanels(bool show);

    // Makes this host the device thread's host of the device check, the debug reports and the
    // service-mode session.
    void AttachDevice(TmyUSBDevice& device);

    // The debugger the breakpoint stops report to (none before the window made it).
    TDebugger* Debugger = nullptr;
    // TDebugHost and the stop steps of TCheckHost, handed to the debugger (maindebughosts.cpp).
    bool BreakpointHit(uint16_t address, bool& stop) override;
    bool HasBreakpointTable() const override;
    void ClearAutoSkip() override;
    void ShowBuffers() override;
    void ShowWatchdog(uint8_t wdt) override;
    void ShowWatchdogPrescaled(uint8_t option, uint8_t wdt) override;
    void SetMainCaptionEdit() override;
    void SwitchLayoutToDebug() override;
    void SwitchLayoutToEdit() override;
    // The desktop switch between the edit and the debug mode (true: into the debug mode).
    std::function<void(bool debug)> OnSwitchLayout;
    void SetupDebugBuffers() override;
    void DebugStopStarted() override;
    void DebugStopShown(uint8_t debugID) override;
    void DebugRunOn() override;
    void DebugWaiting() override;
    void ReturnFromDebug() override;
    void MarkCurrentBreakpoint(int row) override;

    // TCheckHost
    bool ScannerFrozen() const override { return OnScannerFrozen && OnScannerFrozen(); }
    void RedrawScanner() override {
        if (OnRedrawScanner)
            OnRedrawScanner();
    }
    std::function<bool()> OnScannerFrozen;
    std::function<void()> OnRedrawScanner;
    void ReadIdentification(TmyUSBDevice& device) override;
    void AddUploadLogModule() override;
    void SetEndProgEnabled(bool enabled) override;
    void ProgressStep(int step) override;
    // Status panel 0's image while a breakpoint report reads (the LED timer sets it again after).
    void SetStatusImage(int image) override;
    bool AutoUploadPending() const override { return AutoUploadArmed.load(); }
    // The command availability is the window's: it enables End Programming.
    std::function<void(bool)> OnEndProgEnabled;
    // The terminal's data field (the auto-reply's "Data to send entry field") and its Send button
    // after the debugging state changed.
    QString TermSendBoxText() const override { return OnTermSendBoxText ? OnTermSendBoxText() : QString(); }
    void UpdateTermSendButton() override {
        if (OnUpdateTermSendButton)
            OnUpdateTermSendButton();
    }
    std::function<QString()> OnTermSendBoxText;
    std::function<void()> OnUpdateTermSendButton;
    // An auto-reply becomes the terminal's last sent text (what Get Data takes) before it is sent;
    // the device thread asks for it through its synchronised call, so this runs on the
    // user-interface thread.
    void SendTerminalText(TmyUSBDevice& device, const QString& text) override {
        if (OnTermSendText)
            OnTermSendText(text);
        TCheckHost::SendTerminalText(device, text);
    }
    std::function<void(const QString&)> OnTermSendText;

    // TKSMHost: the session's end acts only while the device thread is in service mode; the
    // window then puts its device actions back for the ready module.
    void KSMTerminated() override;
    // A heard module is added to the service mode's MID list.
    void KSMLogRowAdded(const QString& mid) override;
    std::function<bool()> KSMActive;
    std::function<void()> OnKSMTerminated;
    // A record was appended to the service-mode log (the MID scan's log view follows it).
    std::function<void()> OnKSMLogRowAdded;

private:
    bool FChecksHeld = false;
    TMainStatusBar& FStatus;
};
