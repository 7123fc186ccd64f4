#include "device/transporthost.h"

#include "logs/logterminaltable.h"

void LogTransportPacket(TLogTerminalTable& table, bool rx, const QByteArray& bytes, TTerminalMode mode,
                        bool useNumbers, TTerminalError error) {
    TLogTerminalAppend record(table);
    if (!record)
        return;
    record->RX_TX = rx;
    record->Error = error;
    // Protocol packets are binary, whoever sent them: a "#" or "$" byte in them starts no number.
    record->UseNumbers = useNumbers && mode != mKROTest && mode != mKROSYS;
    record->TerminalMode = mode;
    // The record keeps what its data field holds of a longer packet, and the packet's own length.
    record.SetData(bytes, static_cast<int32_t>(bytes.size()));
}
