#pragma once

#include "common/typemcu.h"

#include <QString>

#include <array>
#include <cstdint>

class TmyUSBDevice;

// The debugger's images of a module stopped at a breakpoint, as the debug reports fill them. Byte k
// of RAM[b] is RAM address b x 0x80 + k of the module's MCU (banks 0 to 3 on the older series, 0
// to 12 on the newer).
struct TDebugBuffers {
    std::array<uint8_t, 64> INFO{};
    std::array<uint8_t, 64> COM{};
    std::array<uint8_t, 128> RF{};
    std::array<uint8_t, 64> AUX{};
    std::array<uint8_t, 0xA0> EEP{};
    std::array<uint8_t, 0x20> EEPAPP{};
    std::array<uint8_t, 0x40> EEPOS{};
    std::array<uint8_t, 96> RAMUser{};
    std::array<std::array<uint8_t, 0x80>, 13> RAM{};
};
// The program's debug buffers.
TDebugBuffers& DebugBuffers();

// What the reports and the skip need of the debugger and the main window; all calls come on the
// user-interface thread. The defaults keep the project's flags and do nothing on screen.
class TDebugHost {
public:
    virtual ~TDebugHost() = default;
    // Status-bar panel 6 as a progress bar from 0 to 100 (its text cleared) while a stop is read,
    // advanced by each debug frame, and back to its text look.
    virtual void ProgressStart() {}
    virtual void ProgressStep(int /*step*/) {}
    virtual void ProgressDone() {}
    // The hourglass while a report reads, and the default cursor again; status panel 0's image.
    virtual void SetBusyCursor(bool /*busy*/) {}
    virtual void SetStatusImage(int /*image*/) {}
    virtual void ShowModuleInfo() {}
    // The breakpoint list: false when no breakpoint lies at the address; stop tells whether the
    // debugger stops there.
    virtual bool BreakpointHit(uint16_t /*address*/, bool& stop) {
        stop = true;
        return true;
    }
    virtual bool HasBreakpointTable() const { return false; }
    // Both automatic skipping modes off (the project is marked modified).
    virtual void ClearAutoSkip();
    // Every buffer shown in its grid with its selected cell, the watches evaluated.
    virtual void ShowBuffers() {}
    virtual void ShowWatchdog(uint8_t /*wdt*/) {}
    virtual void ShowWatchdogPrescaled(uint8_t /*option*/, uint8_t /*wdt*/) {}
    // The dock layout and caption between the edit and the debug mode.
    virtual void SwitchLayoutToDebug() {}
    virtual void SwitchLayoutToEdit() {}
    virtual void SetMainCaptionEdit() {}
    // The terminal's Send button by its send box and mode.
    virtual void UpdateTermSendButton() {}
    virtual void AddLog(const QString& /*html*/) {}
    // The buffers, grids and views set up afresh for the project's module (after a failed frame).
    virtual void SetupDebugBuffers() {}
};

// One debug frame: command, DLEN data bytes from TxDATA, CRCM, read whole (W/R 64/63). The reply
// must show the status the previous reply announced; a failed frame sets DataError and reads the
// status once more (64 bytes) to get back in step. rxDLEN takes the count announced next.
bool DebugExchange(TmyUSBDevice& d, TDebugHost& host, uint8_t command, bool read);
// The same for a 64-byte frame in two packets (command 0xF7).
bool DebugExchange64(TmyUSBDevice& d, TDebugHost& host, uint8_t command, bool read);
void ReadStatus64(TmyUSBDevice& d);
void ReadStatus33(TmyUSBDevice& d);

// The debug reports of a module stopped at a breakpoint (older series PIC16F886, newer
// PIC16LF1938) and their short forms used while breakpoints are skipped automatically. False when
// a frame failed or a check stopped the report.
bool ReadDebugReportRM2x(TmyUSBDevice& d, TDebugHost& host);
bool ReadDebugReportRM4x(TmyUSBDevice& d, TDebugHost& host);
bool ReadBreakInfoRM2x(TmyUSBDevice& d, TDebugHost& host);
bool ReadBreakInfoRM4x(TmyUSBDevice& d, TDebugHost& host);

// The report at a breakpoint under the hourglass (status panel 0 image 3): layout to debug, the
// report for the project's module, the CRCS error message when a frame failed. False when the
// programmer went away during the report (told so): no stop was read.
bool DebugStop(TmyUSBDevice& d, TDebugHost& host);

// Lets the module run on from a breakpoint: the INFO and COM buffers go back to it (mailbox code
// CmdSkip, user-interface thread).
void HandleSkip(TmyUSBDevice& d, TDebugHost& host);

// Installs the skip handler; host (the default one when null) must outlive the device thread.
void RegisterDebugHandlers(TmyUSBDevice& d, TDebugHost* host = nullptr);

// The MCU of the project's module type.
TPICType ProjectMCU();
