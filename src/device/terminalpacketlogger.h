#pragma once

#include "device/packetlogger.h"

class TDeviceThreadHost;
class TLogTerminalTable;

// Writes every USB packet of the device thread into the terminal log as one record, in the
// terminal mode the project is in. A reply that never arrived writes no record; the sent packet of
// a failed transfer carries the error.
class TTerminalPacketLogger : public TPacketLogger {
public:
    // table: the program's terminal log when null.
    explicit TTerminalPacketLogger(const TDeviceThreadHost& host, TLogTerminalTable* table = nullptr);
    void LogPacket(bool rx, const QByteArray& bytes, TStatusUSB status) override;

private:
    const TDeviceThreadHost& FHost;
    TLogTerminalTable& FTable;
};
