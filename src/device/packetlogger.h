#pragma once

#include "device/devicetypes.h"

#include <QByteArray>

// Receives every USB packet the device thread writes or reads, for the terminal log. Called on the
// thread that made the transfer.
class TPacketLogger {
public:
    virtual ~TPacketLogger() = default;
    // rx: true for a reply read from the device; status: the transfer's outcome (the write of a
    // failed transfer is still logged).
    virtual void LogPacket(bool rx, const QByteArray& bytes, TStatusUSB status) = 0;
};
