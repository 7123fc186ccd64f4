#pragma once

#include "common/moduleinfo.h"

#include <QString>

#include <cstdint>
#include <functional>

class TmyUSBDevice;

// The connected module's identification, filled by the identification exchange.
extern TModuleInfo ModuleInfo;

// No module: type 255, no MID, no OS text, not IL, unknown MCU.
void ClearModuleInfo();

// Turns the module's 10-byte identification block into ModuleInfo. isOriginalOS tells whether a
// build (4 hexadecimal digits) is one of the original OS builds; it decides OS_Official for builds
// from 0x870 on.
void DecodeModuleInfo(const uint8_t* block, const std::function<bool(const QString&)>& isOriginalOS);
// Whether a build (4 hexadecimal digits) is one of the original OS builds the settings list.
bool IsOriginalOSBuild(const QString& build);

// What entering programming mode and the identification need of the main window beyond the project
// and the settings. The calls come on the user-interface thread.
class TProgModeHost {
public:
    virtual ~TProgModeHost() = default;
    // Status-bar panel 6: progress style from 0 to 100, a position, back to text style.
    virtual void ProgressStart() {}
    virtual void ProgressPosition(int /*position*/) {}
    virtual void ProgressDone() {}
    // Uploads: panel 6 shows its progress bar (text cleared) at the position and maximum set last;
    // a new range; one step forward and a repaint.
    virtual void ProgressShow() {}
    virtual void ProgressRange(int /*position*/, int /*maximum*/) {}
    virtual void ProgressStep() {}
    // Serves the user-interface events between packets (the Break action among them).
    virtual void ProcessMessages() {}
    // The OS-change wizard's progress bar advances by one when the wizard is open.
    virtual void UpgradeOSProgressStep() {}
    virtual void AddLog(const QString& /*html*/) {}
    virtual bool IsOriginalOS(const QString& build) const { return IsOriginalOSBuild(build); }
    // The main form's FDeviceReady.
    virtual bool DeviceReady() const { return true; }
    // The RF programmer dialog and the panels of the service tool.
    virtual void ShowInfoRFScanner(uint8_t /*band*/) {}
    virtual void ShowInfoKROService(uint8_t /*band*/) {}
    virtual void ShowRFProgrammerSetup(uint8_t /*band*/, bool /*changed*/) {}
    virtual void SetViewRFProgrammerProperties(uint8_t /*state*/) {}
    virtual void ShowRFProgrammerPanel(bool /*show*/) {}
    // Plays the RF-connect sound when the settings ask for it.
    virtual void PlayRFConnect();
    // Main-form state of the tools.
    virtual void SetRAKTConnected(bool /*connected*/) {}
    virtual void SetRFProgActive(bool /*active*/) {}
    virtual void UpdateRFProgActions(bool /*enabled*/) {}
    // The service tool's mode commands: all modes off; the mode the project holds.
    virtual void SetRAKTModeNone(TmyUSBDevice& /*device*/) {}
    virtual void SetRAKTMode(TmyUSBDevice& /*device*/) {}
};

// The identification exchange in programming mode (plain module, standard RF programmer, service
// tool), followed by the IL read. rfDetect is the quiet form that also reports an attached RF
// programmer in ResultRFdetect.
void IdentifyModule(TmyUSBDevice& device, TProgModeHost& host);
void IdentifyModuleRFDetect(TmyUSBDevice& device, TProgModeHost& host);

// The mailbox handlers of this part.
void HandleGotoCDC(TmyUSBDevice& device);
void HandleProgMode(TmyUSBDevice& device, TProgModeHost& host);
void HandleProgMode2(TmyUSBDevice& device, TProgModeHost& host);
void HandleModuleInf(TmyUSBDevice& device, TProgModeHost& host);
void HandleEndProg(TmyUSBDevice& device);

// Installs the handlers for the USB interface: the CDC switch on the device thread, the others on
// the user-interface thread. host must outlive the device thread.
void RegisterProgModeHandlers(TmyUSBDevice& device, TProgModeHost& host);
