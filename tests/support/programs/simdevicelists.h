#pragma once

#include <QStringList>

class TFormMain;
class TSimPeers;

// Puts the local peers that run into the main window's device lists as a user would add them in
// the device manager: the serial kit's pseudo-terminal among the port names and a COM device
// "SIM kit" on it, the loopback gateway "SIM gateway", and the cloud account "SIM cloud". Entries
// of an earlier run under these names are replaced, so the list does not grow run by run.
void ListLocalPeers(TFormMain& form, const TSimPeers& peers);

// The COM, UDP and cloud device lists, a line each: "com|alias|port|ID", "udp|alias|host:port|ID",
// "cloud|alias|server|gateway IDs separated by spaces".
QStringList DeviceListLines(TFormMain& form);
