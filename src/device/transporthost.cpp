#include "device/transporthost.h"

#include "logs/logterminaltable.h"

void LogTransportPacket(TLogTerminalTable& table, bool rx, const QByteArray& bytes, TTerminalMode mode,
                        bool useNumbers, TTerminalError error) {
    TLogTerminalAppend record(table);
    if (!record)
        return;
    record->RX_TX = rx;
    record->Error = error;
    record->UseNumbers = useNumbers && mode != mKROTest && mode != mKROSYS;
    record->TerminalMode = mode;
    record.SetData(bytes);
}
