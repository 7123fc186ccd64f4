#include "device/terminalpacketlogger.h"

#include "device/myusbdevice.h"
#include "logs/logterminaltable.h"

namespace {

TTerminalError PacketError(bool rx, TStatusUSB status) {
    if (rx)
        return status == USB_RECEIVELEN_ERROR ? ERRDLEN : ERRNO;
    // A short reply is the reply's error; every other failed transfer marks the packet sent.
    return status == USB_OK || status == USB_RECEIVELEN_ERROR ? ERRNO : ERRSPI;
}

} // namespace

TTerminalPacketLogger::TTerminalPacketLogger(const TDeviceThreadHost& host, TLogTerminalTable* table)
    : FHost(host), FTable(table ? *table : LogTerminal()) {}

void TTerminalPacketLogger::LogPacket(bool rx, const QByteArray& bytes, TStatusUSB status) {
    if (rx && status != USB_OK && status != USB_RECEIVELEN_ERROR)
        return;
    const TTerminalMode mode = FHost.TerminalMode();
    const bool useNumbers = mode != mKROTest && mode != mKROSYS && FHost.TerminalUseNumbers();
    TLogTerminalAppend record(FTable);
    if (!record)
        return; // full: the device cycle tells the user
    record->RX_TX = rx;
    record->Error = PacketError(rx, status);
    record->UseNumbers = useNumbers;
    record->TerminalMode = mode;
    record.SetData(bytes);
}
