#pragma once

#include "device/debugreport.h"

#include <QString>

class TmyUSBDevice;

// What the device check needs of the main window beyond the debugger; calls come on the
// user-interface thread unless noted.
class TCheckHost : public TDebugHost {
public:
    // The module's identification (the programming-mode routine) and what shows it.
    virtual void ReadIdentification(TmyUSBDevice& device);
    virtual void AddUploadLogModule() {}
    // The main form's deferred automatic upload is pending (device thread).
    virtual bool AutoUploadPending() const { return false; }
    virtual void SetEndProgEnabled(bool /*enabled*/) {}
    // The terminal's send box text, and a text sent by the auto-reply.
    virtual QString TermSendBoxText() const { return QString(); }
    virtual void SendTerminalText(TmyUSBDevice& device, const QString& text);
    // The main window around a breakpoint stop: the stop seen (actions, labels and panels for the
    // report), the report shown (breakpoint number), the module let run on again at once, the
    // module waiting for the user, and the return from debugging.
    virtual void DebugStopStarted() {}
    virtual void DebugStopShown(uint8_t /*debugID*/) {}
    virtual void PlayDebugSound();
    virtual void DebugRunOn() {}
    virtual void DebugWaiting() {}
    virtual void ReturnFromDebug() {}
    virtual void MarkCurrentBreakpoint(int /*row*/) {}
    // The scanner view after new measurements, unless frozen.
    virtual bool ScannerFrozen() const { return false; }
    virtual void RedrawScanner() {}
};

// One check of the device (device thread, CheckActive set): status, announced data into the
// terminal log or the scanner, the steady status text, the identification when the module gets
// ready, and the breakpoint stop.
void CheckUSB(TmyUSBDevice& device, TCheckHost& host);

// Merges the scanner's new values of the channels first to last that a report carried (within the
// project scanner's range) into its statistics.
void UpdateRFScanner(int first, int last);

// Installs CheckUSB as the USB check routine; host (the default one when null) must outlive the
// device thread.
void RegisterCheckUSB(TmyUSBDevice& device, TCheckHost* host = nullptr);
