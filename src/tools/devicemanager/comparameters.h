#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

struct TCOMDeviceInfo;
struct TSerialSettings;

// The line parameters of a COM device as stored: the serial-port library's enumeration values.
// The pick lists of the COM page are in the same order (the baud list is one lower).
QStringList COMBaudNames();     // "110 Bd" ... "256000 Bd"; stored value = index + 1
QStringList COMStopBitNames();  // "1", "1.5", "2"
QStringList COMDataBitNames();  // "5" ... "8"
QStringList COMParityNames();   // "None", "Odd", "Even", "Mark", "Space"
QStringList COMFlowNames();     // "Hardware", "Xon / Xoff", "None"


// The port settings for the stored values; a value out of range falls back to its default.
TSerialSettings COMSettingsOf(const TCOMDeviceInfo& entry);

// " (57600 Bd, 8 data bits, None parity, 1 stop bits)" as the connection log shows the parameters.
QString COMParameterText(const TCOMDeviceInfo& entry);
