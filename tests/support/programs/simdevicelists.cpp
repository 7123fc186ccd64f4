/*
 * Fills the main window's COM, UDP and cloud lists from the simulated peers that are present, and
 * renders the same lists as text. Both functions reach the lists through the form's Connection,
 * which must already exist. Each peer is handled on its own: an empty port name, a zero port or an
 * empty server name leaves its list untouched.
 */
#include "simdevicelists.h"

#include "device/cloud.h"
#include "device/com.h"
#include "device/udp.h"
#include "ide/shell/ui/connectioncommands.h"
#include "ide/shell/ui/formmain.h"
#include "simpeers.h"

#include <QUdpSocket>

namespace {

// The aliases are also the keys for replacement: an entry renamed since an earlier run no longer
// matches and stays.
const QString KitAlias = QStringLiteral("SIM kit");
const QString GatewayAlias = QStringLiteral("SIM gateway");
const QString CloudAlias = QStringLiteral("SIM cloud");

template <typename T, typename Alias> void RemoveNamed(QMap<int32_t, T>& table, const QString& alias, Alias of) {
    // Erasing invalidates the iterator, so the loop header has no increment and the body takes the
    // next position from erase() or std::next().
    for (auto it = table.begin(); it != table.end();)
        it = of(*it) == alias ? table.erase(it) : std::next(it);
}

// A local port nobody holds now.
int FreeUdpPort() {
    QUdpSocket probe;
    // Port 0 lets the system choose; the socket closes on return, so the number can be bound
    // again.
    probe.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    return probe.localPort();
}

} // namespace

void ListLocalPeers(TFormMain& form, const TSimPeers& peers) {
    TConnectionCommands& c = *form.Connection;
    if (const QString port = peers.KitPort(); !port.isEmpty()) {
        TCOM& com = c.COM();
        com.SetExtraPorts({port});
        RemoveNamed(com.COMInfo(), KitAlias, [](const TCOMDeviceInfo& e) { return e.Alias; });
        com.Add();
        // QMap sorts by key, so this finds the new entry as long as Add() hands out the highest
        // key.
        const int32_t key = com.COMInfo().lastKey();
        TCOMDeviceInfo& entry = com.COMInfo()[key];
        entry.Alias = KitAlias;
        entry.Port = port;
        // A kit of text commands identifies itself; one that speaks frames has no such command.
        entry.Protocol = peers.KitFramed() ? pKRO : pCDC_ORVA;
        entry.CDCDevice = !peers.KitFramed();
        if (!peers.KitFramed())
            com.Update(key);
    }
    if (const quint16 port = peers.UDPGatewayPort(); port != 0) {
        TUDP& udp = c.UDP();
        // A search finds the gateway on the loopback address it listens on, never on the network.
        const QString host = peers.UDPGatewayHost();
        udp.SetSearchAddress(host);
        RemoveNamed(udp.UDPInfo(), GatewayAlias, [](const TUDPGWInfo& e) { return e.Alias; });
        // The program listens on the loopback interface.
        const QString loopback = QStringLiteral("127.0.0.1");
        const int index = int(TUDP::GetLocalIP().indexOf(loopback));
        // The alias is set only after a successful Add(); otherwise lastKey() would name an older
        // entry, or none in an empty map.
        if (udp.Add(host, loopback, index, port, FreeUdpPort(), 0, false, false, false, QString()))
            udp.UDPInfo()[udp.UDPInfo().lastKey()].Alias = GatewayAlias;
    }
    if (const QString server = peers.CloudServer(); !server.isEmpty()) {
        TCloud& cloud = c.Cloud();
        RemoveNamed(cloud.CloudsInfo(), CloudAlias, [](const TCloudInfo& e) { return e.Alias; });
        cloud.Add(server, peers.CloudUser(), peers.CloudPassword(), CloudAlias);
    }
}

QStringList DeviceListLines(TFormMain& form) {
    TConnectionCommands& c = *form.Connection;
    QStringList lines;
    for (const TCOMDeviceInfo& e : std::as_const(c.COM().COMInfo()))
        lines << QStringLiteral("com|%1|%2|%3").arg(e.Alias, e.Port, e.IDText);
    for (const TUDPGWInfo& e : std::as_const(c.UDP().UDPInfo()))
        lines << QStringLiteral("udp|%1|%2:%3|%4").arg(e.Alias, e.RemoteHost).arg(e.RemotePort).arg(e.IDText);
    for (const TCloudInfo& e : std::as_const(c.Cloud().CloudsInfo())) {
        QStringList ids;
        for (const TGWInfo& g : e.Gateways)
            ids << g.IDText;
        // An account without gateways still gets its line, with an empty last field.
        lines << QStringLiteral("cloud|%1|%2|%3").arg(e.Alias, e.Server, ids.join(u' '));
    }
    return lines;
}
