#pragma once

#include "common/deviceinterface.h"
#include "logs/terminaldata.h"

#include <QString>

#include <cstdint>

class TLogTerminalTable;

// What the COM, UDP and cloud transports need of the open project and the main window. Queries come
// on the transports' own threads (an implementation answers from atomics or constants); the
// notifications are queued to the user-interface thread and run there.
class TTransportHost {
public:
    virtual ~TTransportHost() = default;
    virtual TTerminalMode TerminalMode() const { return mNo; }
    virtual bool TerminalUseNumbers() const { return false; }
    // The project's protocol version word (the wait formulas of protocol requests).
    virtual uint16_t KROVersion() const { return 0; }
    // The device manager's dialog exists (identification replies are then taken in any protocol).
    virtual bool DeviceManagerShown() const { return false; }
    // The terminal's auto-repeat runs (the device checks of the transports pause meanwhile).
    virtual bool TerminalAutoRepeat() const { return false; }

    // User-interface thread. A transport's status changed: the activity LED flashes (image 2, 2
    // ticks) when flash is set and the status bar shows text.
    virtual void TransportStatus(TDeviceInterface /*iface*/, const QString& /*text*/, bool /*flash*/) {}
    // A record was appended to the terminal log: the occupancy bar follows; a full log is reported
    // and Check Mode switched off.
    virtual void TerminalLogged() {}
    // User-interface thread. The module identification (ModuleInfo) was read anew: the status
    // bar shows it.
    virtual void ShowModuleInfoSync() {}
    // Any thread. Holds the terminal log view's steps (on) while a logged gateway request still
    // waits for its error, and lets them go again (off).
    virtual void HoldTerminalLogView(bool /*on*/) {}
};

// Appends one packet of a transport to the terminal log (nothing when it is full): received (rx) or
// sent, in the given terminal mode; the numbers flag only for the plain terminal modes. Length is
// the packet's length, Data its first bytes.
void LogTransportPacket(TLogTerminalTable& table, bool rx, const QByteArray& bytes, TTerminalMode mode,
                        bool useNumbers, TTerminalError error);
