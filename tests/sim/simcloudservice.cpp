/*
 * Answers the cloud API's HTTP requests from a list of gateways held in memory. A request passes
 * the path check, then the injected fault, the account check and, for commands on a gateway, the
 * gateway's password, before its command runs. Data sent with "uplc" go to the simulated network,
 * whose answers pile up in FRecords until "dnld" returns them.
 */
#include "sim/simcloudservice.h"

#include "sim/simkroresponder.h"

#include <algorithm>

namespace {

// API errors go out through here too, so they carry status 200 and differ only in the body.
SimHttpsServer::Response Text(const QString& body) {
    return {200, body.toUtf8(), {}};
}

} // namespace

SimCloudService::SimCloudService(SimKROResponder* network) : FNetwork(network) {}

const SimCloudService::Gateway* SimCloudService::FindGateway(const QString& id) const {
    for (const Gateway& g : Gateways)
        if (g.ID.compare(id, Qt::CaseInsensitive) == 0)
            return &g;
    return nullptr;
}

SimHttpsServer::Response SimCloudService::Answer(const SimHttpsServer::Request& r) {
    std::lock_guard lock(FMutex);
    const auto v = [&](const char* key) { return SimHttpsServer::Value(r, QString::fromLatin1(key)); };
    if (r.Path != QLatin1String("/api/api.php"))
        return {404, "not found", {}};
    const QString denied = QStringLiteral("ERROR 4;Data access denied.;");
    const QString cmd = v("cmd");
    // Faults come before the account check, so they also hit requests with wrong credentials.
    // Times counts down to 0, which ends the fault; a negative value is left as it is.
    if (FFault.What != Fault::None && FFault.Times != 0 &&
        (FFault.Command.isEmpty() || FFault.Command == cmd)) {
        if (FFault.Times > 0)
            --FFault.Times;
        if (FFault.What == Fault::Stall)
            return {200, {}, {}, true};
        return Text(denied);
    }
    if (v("uid") != User || v("upw") != Password)
        return Text(denied);
    const QString gid = v("gid");
    if (cmd == QLatin1String("list")) {
        QString body;
        for (const Gateway& g : Gateways)
            body += g.ID + u';' + g.Name + QStringLiteral(";\r\n");
        return Text(body);
    }
    if (cmd == QLatin1String("info") && gid.isEmpty())
        return Text(Version + u';');
    // An unknown gateway and a wrong gateway password get the same answer.
    const Gateway* g = FindGateway(gid);
    if (!g || v("gpw") != g->Password)
        return Text(denied);
    if (cmd == QLatin1String("info"))
        return Text(QStringLiteral("2026-01-01;2026-01-02;2026-01-03;") + g->Users + u';' + g->IP +
                    QStringLiteral(";0;"));
    if (cmd == QLatin1String("edit")) {
        QString alias = v("alias");
        // One pair of enclosing quotes is removed; the size check keeps a lone quote from counting
        // as both ends.
        if (alias.size() >= 2 && alias.startsWith(u'"') && alias.endsWith(u'"'))
            alias = alias.mid(1, alias.size() - 2);
        // FindGateway gives a const pointer, so the entry to rename is found again by its address.
        for (Gateway& e : Gateways)
            if (&e == g)
                e.Name = alias;
        return Text(QStringLiteral("OK;"));
    }
    if (cmd == QLatin1String("uplc")) {
        const QByteArray data = QByteArray::fromHex(v("data").toLatin1());
        if (FNetwork)
            for (const SimKROResponder::Packet& p : FNetwork->Answer(data))
                FRecords.append(p.Bytes.toHex().toUpper());
        return Text(QStringLiteral("OK;"));
    }
    if (cmd == QLatin1String("dnld")) {
        int from = FRead;
        // Without "new" the last Count records are returned, at least one: with 5 records and
        // Count=2, from is 3 and the lines are numbered 4 and 5.
        if (v("new") != QLatin1String("1"))
            from = std::max<int>(0, int(FRecords.size()) - std::max(1, v("Count").toInt()));
        QString body;
        for (int i = from; i < FRecords.size(); ++i)
            body += QStringLiteral("%1;2026-01-01 00:00:00;").arg(i + 1) + QString::fromLatin1(FRecords[i]) +
                    QStringLiteral(";\r\n");
        FRead = int(FRecords.size());
        return Text(body);
    }
    return Text(QStringLiteral("ERROR 9;Unknown command.;"));
}
