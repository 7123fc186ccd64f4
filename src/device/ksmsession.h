#pragma once

#include <QString>

#include <cstdint>

class TmyUSBDevice;
struct TModuleInfo;

// What the service-mode handlers need of the main window (user-interface thread).
class TKSMHost {
public:
    virtual ~TKSMHost() = default;
    // A module's announcement became a row of the service-mode log.
    virtual void KSMLogRowAdded(const QString& /*mid*/) {}
    // The session ended on the user interface ("KSM mode terminated.").
    virtual void KSMTerminated() {}
};

// The service tool's mode and parameter frames.
void HandleSetRAKTmode(TmyUSBDevice& d);
void HandleRemoveRAKT(TmyUSBDevice& d);
void HandleSetRFProg(TmyUSBDevice& d);
void HandleSetRFKSM(TmyUSBDevice& d);
void HandleSetScanner(TmyUSBDevice& d);
void SetRAKTModeNone(TmyUSBDevice& d);

// The session: listening for a module, its start, one request, the scan of announcing modules, and
// the two steps of the thread's service-mode poll.
void HandleKSMListening(TmyUSBDevice& d);
void HandleKSMStart(TmyUSBDevice& d, TKSMHost& host);
void HandleKSMCommand(TmyUSBDevice& d);
void HandleKSMScanning(TmyUSBDevice& d, TKSMHost& host);
void KSMKeepAlive(TmyUSBDevice& d, TKSMHost& host);
void KSMPollStep(TmyUSBDevice& d, TKSMHost& host);

// Appends an announcement (12 bytes) to the project's service-mode log.
void AddKSMLogRow(const uint8_t* announcement, TKSMHost& host);

// Installs the handlers and the poll steps; host (the default one when null) must outlive the
// device thread.
void RegisterKSMHandlers(TmyUSBDevice& d, TKSMHost* host = nullptr);
