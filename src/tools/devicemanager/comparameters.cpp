/*
 * Turns the stored line parameters of a COM device into port settings and display text. The name
 * lists, the Bauds table and COMSettingsOf rely on the same stored order, so a change to one must
 * be made in the others.
 */
#include "tools/devicemanager/comparameters.h"

#include "device/serialport.h"
#include "state/transportlists.h"

namespace {

const int Bauds[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};

// An index outside the list takes the fallback; a stored baud of 0 arrives here as -1.
QString Pick(const QStringList& list, int index, int fallback) {
    return list.value(index >= 0 && index < list.size() ? index : fallback);
}

} // namespace

QStringList COMBaudNames() {
    QStringList names;
    for (int b : Bauds)
        names << QStringLiteral("%1 Bd").arg(b);
    return names;
}

QStringList COMStopBitNames() {
    return {QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")};
}

QStringList COMDataBitNames() {
    return {QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")};
}

QStringList COMParityNames() {
    return {QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even"), QStringLiteral("Mark"),
            QStringLiteral("Space")};
}

QStringList COMFlowNames() {
    return {QStringLiteral("Hardware"), QStringLiteral("Xon / Xoff"), QStringLiteral("None")};
}

TSerialSettings COMSettingsOf(const TCOMDeviceInfo& entry) {
    TSerialSettings s;
    s.Port = entry.Port;
    // Stored 7 reads Bauds[6], 9600; 0 or 16 gives 57600, the entry that COMParameterText reaches
    // with fallback 11.
    s.BaudRate = entry.BaudRate >= 1 && entry.BaudRate <= 15 ? Bauds[entry.BaudRate - 1] : 57600;
    s.DataBits = entry.DataBits <= 3 ? 5 + entry.DataBits : 8;
    s.Parity = entry.Parity <= 4 ? entry.Parity : 0;
    s.StopBits = entry.StopBits <= 2 ? entry.StopBits : 0;
    // Stored: 0 hardware, 1 Xon/Xoff, 2 none; the port: 0 none, 1 hardware, 2 software.
    s.FlowControl = entry.FlowControl == 0 ? 1 : entry.FlowControl == 1 ? 2 : 0;
    return s;
}

QString COMParameterText(const TCOMDeviceInfo& entry) {
    QString baud = Pick(COMBaudNames(), entry.BaudRate - 1, 11);
    // Cuts the three characters " Bd", which the text below adds again: "57600 Bd" becomes
    // "57600".
    baud.chop(3);
    return QStringLiteral(" (") + baud + QStringLiteral(" Bd, ") + Pick(COMDataBitNames(), entry.DataBits, 3) +
           QStringLiteral(" data bits, ") + Pick(COMParityNames(), entry.Parity, 0) + QStringLiteral(" parity, ") +
           Pick(COMStopBitNames(), entry.StopBits, 0) + QStringLiteral(" stop bits)");
}
