#include "simpeers.h"

#include "device/udp.h"

#include "sim/simbus.h"
#include "sim/simcloudservice.h"
#include "sim/simcoordinator.h"
#include "sim/simfaultplan.h"
#include "sim/simhttpsserver.h"
#include "sim/simkroresponder.h"
#include "sim/simmesh.h"
#include "sim/simmeshservices.h"
#include "sim/simmeshupload.h"
#include "sim/simmodule.h"
#include "sim/simserialkit.h"
#include "sim/simservicetool.h"
#include "sim/simudpgateway.h"

#include <QHostAddress>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

#include <cstdio>
#include <optional>

#ifndef ORVA_SIM_TLS_DIR
#define ORVA_SIM_TLS_DIR ""
#endif

namespace {

QString Env(const char* name) {
    return QString::fromLocal8Bit(qgetenv(name)).trimmed();
}

// A number as the variables write it: hexadecimal with "0x", else decimal.
std::optional<int> Number(const QString& text) {
    bool ok = false;
    const int v = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toInt(&ok, 16)
                                                                            : text.toInt(&ok, 10);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// A value the launcher cannot use is reported on the standard error and left out: the program
// still starts, so the mistake is seen at once.
void Complain(const char* variable, const QString& text) {
    std::fprintf(stderr, "ORVA_IDE_Sim: %s: %s\n", variable, qPrintable(text));
}

template <typename E>
std::optional<E> Pick(const QString& name, std::initializer_list<std::pair<const char*, E>> table) {
    for (const auto& [text, value] : table)
        if (name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

// The USB gateway families, each as one of its models.
struct TGatewayFamily {
    const char* Name;
    uint8_t DType;
    uint16_t Version;
};
constexpr TGatewayFamily kGatewayFamilies[] = {
    {"usb", 9, 0x0106},       // NG-U5
    {"ethernet", 18, 0x0312}, // NG-E2A
    {"wifi", 16, 0x0100},     // NG-W1
    {"gsm", 17, 0x0300},      // NG-M2A
};

// One fault of a mesh answer: "silent" (no response), "noconfirm", "wrongheader", "code:N",
// "delay:ms" (the response that much later), "hops:N" (the confirmation names N hops each way in
// timeslot 20, the slowest route a confirmation can announce); to the requests of one command alone
// with "address/pnum.pcmd" (hexadecimal: "0/00.07" the coordinator's discovery).
std::optional<SimMesh::Fault> MeshFault(const QString& entry) {
    const int eq = entry.indexOf(u'=');
    if (eq <= 0)
        return std::nullopt;
    QString who = entry.left(eq).trimmed();
    int pnum = -1, pcmd = -1;
    if (const int slash = who.indexOf(u'/'); slash > 0) {
        const QStringList command = who.mid(slash + 1).split(u'.');
        bool ok = command.size() == 2, ok2 = false;
        if (ok) {
            pnum = command[0].toInt(&ok, 16);
            pcmd = command[1].toInt(&ok2, 16);
        }
        if (!ok || !ok2)
            return std::nullopt;
        who = who.left(slash);
    }
    const QStringList kind = entry.mid(eq + 1).trimmed().split(u':');
    const std::optional<int> address = who == QLatin1String("*") ? std::optional<int>(-1) : Number(who);
    const std::optional<int> arg = kind.size() > 1 ? Number(kind[1]) : std::optional<int>(0);
    if (!address || !arg)
        return std::nullopt;
    const QString k = kind[0].toLower();
    if (k != QLatin1String("silent") && k != QLatin1String("noconfirm") &&
        k != QLatin1String("wrongheader") && k != QLatin1String("code") && k != QLatin1String("delay") &&
        k != QLatin1String("hops"))
        return std::nullopt;
    return [a = *address, k, v = *arg, pnum, pcmd](const QByteArray& request,
                                                   SimCoordinator::Answer& answer) {
        const int target = request.isEmpty() ? -1 : uint8_t(request[0]);
        if (a >= 0 ? target != a : (target == 0 || target > 0xEF))
            return false;
        if (pnum >= 0 && (request.size() < 4 || uint8_t(request[2]) != pnum || uint8_t(request[3]) != pcmd))
            return false;
        if (k == QLatin1String("silent"))
            answer.Respond = false;
        else if (k == QLatin1String("noconfirm"))
            answer.Confirm = false;
        else if (k == QLatin1String("wrongheader"))
            answer.WrongHeader = true;
        else if (k == QLatin1String("code"))
            answer.Code = uint8_t(v);
        else if (k == QLatin1String("hops")) {
            answer.Hops = answer.HopsResponse = uint8_t(v);
            answer.Timeslot = 20;
        } else
            answer.ResponseMs = std::max(answer.ResponseMs, 0) + v;
        return true;
    };
}

QString Hex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex(' '));
}

} // namespace

QString ParseProgrammerFaults(const QString& text, SimFaultPlan& plan) {
    for (const QString& raw : text.split(u',', Qt::SkipEmptyParts)) {
        const QString entry = raw.trimmed();
        const int eq = entry.indexOf(u'=');
        if (eq <= 0)
            return QStringLiteral("\"%1\" has no \"=\"").arg(entry);
        QString what = entry.mid(eq + 1);
        int times = 1;
        if (const int star = what.indexOf(u'*'); star > 0) {
            const std::optional<int> t = Number(what.mid(star + 1));
            if (!t)
                return QStringLiteral("\"%1\" has no count after \"*\"").arg(entry);
            times = *t;
            what = what.left(star);
        }
        const QStringList kind = what.split(u':');
        const auto type = Pick<SimFault::Kind>(kind[0], {{"noreply", SimFault::NoReply},
                                                         {"short", SimFault::ShortReply},
                                                         {"delay", SimFault::Delay},
                                                         {"badcheck", SimFault::BadCheckByte},
                                                         {"busy", SimFault::BusyPolls},
                                                         {"disconnect", SimFault::Disconnect},
                                                         {"readback", SimFault::ReadBackMismatch}});
        const std::optional<int> arg = kind.size() > 1 ? Number(kind[1]) : std::optional<int>(0);
        if (!type || !arg)
            return QStringLiteral("\"%1\" names no fault").arg(entry);
        const SimFault fault{*type, *arg};
        const QString where = entry.left(eq).trimmed();
        // "^hex+n": n transfers after the first packet that starts with those bytes.
        if (where.startsWith(u'^')) {
            const QString prefix = where.mid(1).section(u'+', 0, 0);
            const std::optional<int> offset =
                where.contains(u'+') ? Number(where.section(u'+', 1)) : std::optional<int>(0);
            const QByteArray bytes = QByteArray::fromHex(prefix.toLatin1());
            if (bytes.isEmpty() || bytes.size() * 2 != prefix.size() || !offset)
                return QStringLiteral("\"%1\" has no packet or count").arg(entry);
            plan.AfterPacket(bytes, *offset, fault);
            continue;
        }
        if (where.startsWith(u'@')) {
            const std::optional<int> index = Number(where.mid(1));
            if (!index)
                return QStringLiteral("\"%1\" has no transfer number").arg(entry);
            plan.AtTransfer(*index, fault);
            continue;
        }
        const QStringList cmds = where.split(u'/');
        const std::optional<int> usb = Number(cmds[0]);
        const std::optional<int> spi = cmds.size() > 1 ? Number(cmds[1]) : std::optional<int>(-1);
        if (!usb || !spi)
            return QStringLiteral("\"%1\" has no command").arg(entry);
        plan.OnCommand(uint8_t(*usb), *spi, fault, times);
    }
    return QString();
}

struct TSimPeers::TPeers {
    // Behind the programmers.
    std::unique_ptr<SimCoordinator> Coordinator;
    SimMesh Mesh;
    SimMeshServices Services{Mesh};
    // Every device's external EEPROM, code loading and OS change handler: the three steps of an
    // upload over the air.
    SimMeshUpload Modules{Mesh};
    std::unique_ptr<SimServiceTool> ServiceTool;
    // The local peers and the module and network behind them.
    SimKROResponder Network{2};
    SimModule KitModule;
    std::unique_ptr<SimSerialKit> Kit;
    std::unique_ptr<SimUDPGateway> UDPGateway;
    std::unique_ptr<SimCloudService> CloudService;
    std::unique_ptr<SimHttpsServer> Cloud;
    SimCloudService::Fault CloudFault;
    QString KitPort, CloudServer;
    bool KitFramed = false;
    quint16 UDPPort = 0;
    QString UDPHost = QStringLiteral("127.0.0.1");
    // The traces of the local peers once they have ended.
    QStringList LocalTrace;

    QStringList LocalTraceNow() const {
        QStringList t;
        if (Kit)
            for (const QByteArray& r : Kit->Requests())
                t << QStringLiteral("kit ") + QString::fromLatin1(r.toPercentEncoding(" <>:#,;=?"));
        if (UDPGateway)
            for (const QByteArray& d : UDPGateway->Received())
                t << QStringLiteral("udp ") + Hex(d);
        if (Cloud) {
            for (const SimHttpsServer::Request& r : Cloud->Requests()) {
                // The passwords stay out of the trace.
                QUrlQuery q;
                for (const auto& [key, value] : r.Query)
                    q.addQueryItem(key, key == QLatin1String("upw") || key == QLatin1String("gpw")
                                            ? QStringLiteral("***")
                                            : value);
                t << QStringLiteral("cloud ") + r.Path + u'?' + q.toString(QUrl::FullyDecoded);
            }
        }
        return t;
    }
};

TSimPeers::TSimPeers() : P(std::make_unique<TPeers>()) {}

TSimPeers::~TSimPeers() = default;

void TSimPeers::SetUpOnBus(SimBus& bus, uint32_t coordinatorMID) {
    std::vector<SimProgrammer*> programmers = bus.Programmers();

    // A coordinator with N nodes bonded and discovered (perZone to a zone), k more bonded out of reach.
    const QString mesh = Env("ORVA_SIM_MESH");
    if (!mesh.isEmpty() && !programmers.empty()) {
        const QStringList parts = mesh.split(u':');
        const int count = std::clamp(Number(parts[0]).value_or(0), 0, 239);
        const int perZone = std::max(1, parts.size() > 1 ? Number(parts[1]).value_or(8) : 8);
        const int unreached = std::clamp(Number(Env("ORVA_SIM_MESH_UNREACHED")).value_or(0), 0, 239 - count);
        SimModule& module = programmers.front()->Module();
        SimMesh::Coordinator c = P->Mesh.GetCoordinator();
        c.MID = coordinatorMID;
        P->Mesh.SetCoordinator(c);
        P->Mesh.BuildChain(count, perZone);
        for (int a = count + 1; a <= count + unreached; ++a)
            P->Mesh.Bond(uint8_t(a), SimMesh::NodeMID(a));
        P->Mesh.Discover();
        // Every node with a user peripheral and standard ones, and its TR configuration.
        for (int a = 1; a <= count + unreached; ++a) {
            QList<SimMeshServices::Peripheral> list{{0x20, 0, 1, 0, 0}};
            if (a % 2 == 0)
                list << SimMeshServices::Peripheral{0x4B, 0, 1, 0, 0}
                     << SimMeshServices::Peripheral{0x5E, 0, 1, 0, 0};
            else
                list << SimMeshServices::Peripheral{0x71, 0, 1, 0, 0};
            P->Services.SetPeripherals(uint8_t(a), list);
            QByteArray config(32, '\0');
            config[5] = char(0x21);
            P->Services.SetConfiguration(uint8_t(a), config, 0xC3, 0x02);
        }
        P->Mesh.SetServices(&P->Services);
        module.SetMode(SimModule::Mode::Communication);
        P->Coordinator = std::make_unique<SimCoordinator>(module);
        P->Mesh.AttachTo(*P->Coordinator);
        if (const QString faults = Env("ORVA_SIM_MESH_FAULT"); !faults.isEmpty()) {
            std::vector<SimMesh::Fault> list;
            for (const QString& entry : faults.split(u',', Qt::SkipEmptyParts)) {
                if (auto f = MeshFault(entry.trimmed()))
                    list.push_back(*f);
                else
                    Complain("ORVA_SIM_MESH_FAULT", QStringLiteral("\"%1\" names no fault").arg(entry));
            }
            const SimMesh::Fault plan = [list](const QByteArray& request, SimCoordinator::Answer& answer) {
                bool changed = false;
                for (const SimMesh::Fault& f : list)
                    changed = f(request, answer) || changed;
                return changed;
            };
            // A faulty node is faulty in an FRC too: its own part of the collected answer.
            P->Mesh.SetFault(plan);
            P->Mesh.SetFRCFault(plan);
        }
    }

    // The service tool in programming mode with a module in service mode on the air: the second
    // programmer when the first one carries the mesh.
    const QString tool = Env("ORVA_SIM_SERVICE_TOOL").toLower();
    if (!tool.isEmpty() && !programmers.empty()) {
        SimProgrammer* p = P->Coordinator && programmers.size() > 1 ? programmers[1] : programmers.front();
        p->Module().SetMode(SimModule::Mode::Programming);
        P->ServiceTool = std::make_unique<SimServiceTool>(p->Module());
        SimServiceTool& t = *P->ServiceTool;
        t.OldTool = tool == QLatin1String("old");
        if (const QString mid = Env("ORVA_SIM_SERVICE_MID"); !mid.isEmpty()) {
            bool ok = false;
            const uint32_t v = mid.toUInt(&ok, 16);
            if (ok)
                t.MID = v;
            else
                Complain("ORVA_SIM_SERVICE_MID", mid);
        }
        // The OS the module in service runs: its version byte and, after a colon, its build (both in
        // hexadecimal, "38:0887" for 3.08D), as its announcement, its answer in a scan and its
        // identification at the session's start give them.
        uint16_t scanBuild = 0x08B8;
        if (const QString os = Env("ORVA_SIM_SERVICE_OS"); !os.isEmpty()) {
            bool okOS = false, okBuild = true;
            const uint v = os.section(u':', 0, 0).toUInt(&okOS, 16);
            const QString b = os.section(u':', 1);
            const uint w = b.isEmpty() ? 0 : b.toUInt(&okBuild, 16);
            if (okOS && okBuild && v <= 0xFF && w <= 0xFFFF && os.count(u':') <= 1) {
                t.OSVersion = uint8_t(v);
                t.OSInfo[4] = char(v);
                if (!b.isEmpty()) {
                    scanBuild = uint16_t(w);
                    t.OSInfo[6] = char(w & 0xFF);
                    t.OSInfo[7] = char(w >> 8);
                }
            } else {
                Complain("ORVA_SIM_SERVICE_OS", os);
            }
        }
        // The identification at the session's start names the module the tool reaches.
        for (int i = 0; i < 4; ++i)
            t.OSInfo[i] = char(t.MID >> (8 * i));
        // The module under the programmer runs the tool, in service mode; a scan hears the module in
        // service and two more modules announce themselves, one every quarter of a second.
        t.IdentifyAsTool(p->Module(), 2);
        // The module in service is node 7 of a network, bonded and discovered, with the networking
        // data a backup reads.
        t.Module.NodeInfo = {7, 3, 2, 0x11, 1, 0, 0, 0x34, 0x12, 0, 0, 0x01};
        for (int i = 0; i < 4; ++i)
            t.Module.CoordinatorBlocks.push_back(QByteArray(48, char(0x10 + i)));
        for (int i = 0; i < 3; ++i)
            t.Module.NodeBlocks.push_back(QByteArray(48, char(0x20 + i)));
        t.ScanModules = {{t.MID, t.OSVersion, t.MCU, scanBuild, true},
                         {0x8100A001, 0x42, 0x24, 0x08D7, true},
                         {0x8100A002, 0x40, 0x24, 0x08C0, true}};
        t.ScanIntervalMs = 250;
        t.ScanCount = 4 * 60 * 30; // half an hour of announcements
        // "kind[:arg][@hex][*n]": from the first request that starts with those bytes on (from the
        // first request without "@hex"), for n requests (for good without "*n").
        const QString plan = Env("ORVA_SIM_SERVICE_FAULT");
        const QString head = plan.section(u'*', 0, 0);
        bool times = true;
        t.FaultAt = QByteArray::fromHex(head.section(u'@', 1).toLatin1());
        t.FaultCount = plan.contains(u'*') ? plan.section(u'*', 1).toInt(&times) : 0;
        const QStringList fault = head.section(u'@', 0, 0).split(u':');
        if (!times || t.FaultCount < 0 || (head.contains(u'@') && t.FaultAt.isEmpty()))
            Complain("ORVA_SIM_SERVICE_FAULT", plan);
        else if (fault[0] == QLatin1String("away"))
            t.InReach = false;
        else if (fault[0] == QLatin1String("error"))
            t.ErrorResponse = QByteArray::fromHex(fault.value(1).toLatin1());
        else if (fault[0] == QLatin1String("unplug"))
            t.Unplug = [p] { p->Unplug(); };
        else if (!fault[0].isEmpty())
            Complain("ORVA_SIM_SERVICE_FAULT", fault[0]);
    }

    // USB gateways: one per family named ("all" for every family).
    const QString gateways = Env("ORVA_SIM_GATEWAYS").toLower();
    for (const TGatewayFamily& family : kGatewayFamilies) {
        if (gateways != QLatin1String("all") && !gateways.split(u',').contains(QLatin1String(family.Name)))
            continue;
        SimProgrammer::Identity id;
        id.DType = family.DType;
        id.Version = family.Version;
        id.Serial = 0x00B10000 + family.DType;
        id.ProductName = QStringLiteral("ORVA USB gateway");
        SimProgrammer& g = bus.AddProgrammer(id);
        g.Module().SetMode(SimModule::Mode::Absent);
        g.Gateway().FillAsShipped(family.DType);
    }
    for (const QString& name : gateways.split(u',', Qt::SkipEmptyParts))
        if (name != QLatin1String("all") &&
            std::none_of(std::begin(kGatewayFamilies), std::end(kGatewayFamilies),
                         [&](const TGatewayFamily& f) { return name == QLatin1String(f.Name); }))
            Complain("ORVA_SIM_GATEWAYS", QStringLiteral("no family \"%1\"").arg(name));

    // The first device on the bus keeps the fault plan: a USB gateway when no programmer is plugged in.
    programmers = bus.Programmers();
    if (const QString faults = Env("ORVA_SIM_FAULTS"); !faults.isEmpty() && !programmers.empty()) {
        if (const QString error = ParseProgrammerFaults(faults, programmers.front()->Faults());
            !error.isEmpty())
            Complain("ORVA_SIM_FAULTS", error);
    }
}

void TSimPeers::StartLocal() {
    using KF = SimKROResponder::Fault;
    if (const QString f = Env("ORVA_SIM_NETWORK_FAULT"); !f.isEmpty()) {
        if (const auto fault = Pick<KF>(f, {{"silent", KF::Silent},
                                            {"wrongaddress", KF::WrongAddress},
                                            {"noconfirmation", KF::NoConfirmation}}))
            P->Network.SetFault(*fault);
        else
            Complain("ORVA_SIM_NETWORK_FAULT", f);
    }
    // With a mesh the network behind the kit, the gateway and the cloud is that mesh: its coordinator
    // answers them as it answers behind the first programmer, with the mesh's faults and delays.
    if (P->Coordinator) {
        SimMesh* mesh = &P->Mesh;
        const int header = mesh->GetCoordinator().NewForm ? 6 : 4;
        P->Network.SetScript([mesh, header](const QByteArray& request) {
            std::vector<SimKROResponder::Packet> out;
            for (const SimCoordinator::Packet& p :
                 SimCoordinator::Packets(request, mesh->Answer(request), header))
                out.push_back({p.DelayMs, p.Bytes});
            return out;
        });
    }

    if (const QString kit = Env("ORVA_SIM_SERIAL_KIT").toLower(); !kit.isEmpty()) {
        P->KitModule.SetMode(SimModule::Mode::Communication);
        P->Kit = std::make_unique<SimSerialKit>(P->KitModule, P->Network);
        P->Kit->SetMode(kit == QLatin1String("hdlc") ? SimSerialKit::Mode::Hdlc : SimSerialKit::Mode::Text);
        // A PK-U2A kit with firmware 1.14, or the device ORVA_SIM_SERIAL_KIT_ID names (its type in
        // the top byte: 14C0FFEE is an NG-U6, a kit that programs its module).
        // Such a kit holds the programmers' own default module (an RM-4x with OS 4.02D, build 08D7),
        // which takes the demo project's image and a configuration of version 3.
        const QString id = Env("ORVA_SIM_SERIAL_KIT_ID");
        P->Kit->SetIdentity("ORVA-CDC#1.14#" + (id.isEmpty() ? QByteArray("0EC0FFEE") : id.toLatin1()) +
                            '\r');
        if (!id.isEmpty())
            P->Kit->SetModuleInfo(QByteArray::fromHex("81023A5C4224D7087E03D70800000001"));
        P->KitPort = P->Kit->PortName();
        P->KitFramed = kit == QLatin1String("hdlc");
        using F = SimSerialKit::Fault;
        // kind[:ms][*times]: "pmerror*2" refuses the first two programming packets, "pmslow:100"
        // answers each of them 100 ms late.
        if (const QString plan = Env("ORVA_SIM_SERIAL_KIT_FAULT"); !plan.isEmpty()) {
            const QString f = plan.section(u'*', 0, 0).section(u':', 0, 0);
            P->Kit->SetPmDelayMs(plan.section(u'*', 0, 0).section(u':', 1).toInt());
            const int times = plan.contains(u'*') ? plan.section(u'*', 1).toInt() : -1;
            if (const auto fault = Pick<F>(f, {{"silent", F::Silent},
                                               {"pmerror", F::PmError},
                                               {"pmsilentonce", F::PmSilentOnce},
                                               {"pmslow", F::PmSlow},
                                               {"dsbusy", F::DsBusy},
                                               {"badframecrc", F::BadFrameCrc}}))
                P->Kit->SetFault(*fault, times);
            else
                Complain("ORVA_SIM_SERIAL_KIT_FAULT", plan);
        }
    }

    if (const QString udp = Env("ORVA_SIM_UDP_GATEWAY"); !udp.isEmpty()) {
        // "1" puts the gateway where a gateway search asks by default; "free" on any free port (for
        // runs side by side, which then add it by that port).
        const int port = udp == QLatin1String("1")      ? UDPDefaultRemotePort
                         : udp == QLatin1String("free") ? 0
                                                        : Number(udp).value_or(0);
        // A loopback address of its own lets a run keep its gateway on a fixed port (the default
        // one too) beside another program's gateway there: the tests' runs, beside a simulator
        // started by hand.
        if (const QString host = Env("ORVA_SIM_UDP_GATEWAY_HOST"); !host.isEmpty()) {
            const QHostAddress address(host);
            if (address.protocol() == QAbstractSocket::IPv4Protocol && address.isLoopback())
                P->UDPHost = address.toString();
            else
                Complain("ORVA_SIM_UDP_GATEWAY_HOST",
                         QStringLiteral("%1 is no IPv4 loopback address").arg(host));
        }
        P->UDPGateway = std::make_unique<SimUDPGateway>(P->Network, quint16(port), QHostAddress(P->UDPHost));
        SimUDPGateway::Identity identity;
        identity.Model = QStringLiteral("NG-E2A");
        identity.IP = P->UDPHost;
        P->UDPGateway->SetIdentity(identity);
        P->UDPPort = P->UDPGateway->Port();
        if (P->UDPPort == 0)
            Complain("ORVA_SIM_UDP_GATEWAY",
                     QStringLiteral("port %1 is taken on %2").arg(port).arg(P->UDPHost));
        using F = SimUDPGateway::Fault;
        const QStringList f = Env("ORVA_SIM_UDP_GATEWAY_FAULT").split(u':');
        if (!f[0].isEmpty()) {
            if (const auto fault = Pick<F>(f[0], {{"silent", F::Silent},
                                                  {"badcrc", F::BadCrc},
                                                  {"othersender", F::OtherSender},
                                                  {"refuse", F::Refuse},
                                                  {"erroranswer", F::ErrorAnswer},
                                                  {"shortlength", F::ShortLength},
                                                  {"noiseafteraccept", F::NoiseAfterAccept},
                                                  {"flood", F::Flood}})) {
                P->UDPGateway->SetFault(*fault);
                if (f.size() > 1)
                    P->UDPGateway->SetRefuseCode(uint8_t(Number(f[1]).value_or(0x61)));
            } else {
                Complain("ORVA_SIM_UDP_GATEWAY_FAULT", f[0]);
            }
        }
    }

    if (!Env("ORVA_SIM_CLOUD").isEmpty()) {
        const QString tls = QStringLiteral(ORVA_SIM_TLS_DIR);
        P->CloudService = std::make_unique<SimCloudService>(&P->Network);
        P->CloudService->Gateways = {
            {QStringLiteral("12A1B2C4"), QStringLiteral("Garage"), QStringLiteral("gw1")},
            {QStringLiteral("10A1B2C5"), QStringLiteral("Attic"), QStringLiteral("gw2")}};
        // kind[:command][*times]: "denied", "stall:uplc*1".
        const QString fault = Env("ORVA_SIM_CLOUD_FAULT");
        if (!fault.isEmpty()) {
            using F = SimCloudService::Fault;
            const QString kind = fault.section(u'*', 0, 0);
            F plan;
            plan.Command = kind.section(u':', 1);
            if (fault.contains(u'*'))
                plan.Times = fault.section(u'*', 1).toInt();
            if (const auto what =
                    Pick<F::Kind>(kind.section(u':', 0, 0), {{"denied", F::Denied}, {"stall", F::Stall}}))
                plan.What = *what;
            else
                Complain("ORVA_SIM_CLOUD_FAULT", fault);
            // A revoked account or a dead service meets the start's listing too; a fault of one
            // command is armed once the launcher has listed the account, so that it meets the
            // user's road (the Connect's "list" and "info", say).
            if (plan.Command.isEmpty())
                P->CloudService->SetFault(plan);
            else
                P->CloudFault = plan;
        }
        SimCloudService* service = P->CloudService.get();
        P->Cloud = std::make_unique<SimHttpsServer>(
            tls + QStringLiteral("/trusted.crt"), tls + QStringLiteral("/trusted.key"),
            [service](const SimHttpsServer::Request& r) { return service->Answer(r); });
        P->CloudServer = P->Cloud->HostPort();
    }
}

void TSimPeers::ArmLocalFaults() {
    if (P->CloudService && P->CloudFault.What != SimCloudService::Fault::None)
        P->CloudService->SetFault(P->CloudFault);
}

void TSimPeers::StopLocal() {
    P->LocalTrace += P->LocalTraceNow();
    P->Cloud.reset();
    P->UDPGateway.reset();
    P->Kit.reset();
}

QString TSimPeers::KitPort() const {
    return P->KitPort;
}

int TSimPeers::NetworkRequests() const {
    return P->Network.Requests();
}

QStringList TSimPeers::NetworkTail() const {
    QStringList tail;
    for (const QByteArray& r : P->Network.LastRequests())
        tail << QString::fromLatin1(r.toHex('.')).toUpper();
    return tail;
}

QByteArray TSimPeers::MeshParameters() const {
    return P->Coordinator ? P->Mesh.Parameters() : QByteArray();
}

bool TSimPeers::KitFramed() const {
    return P->KitFramed;
}

quint16 TSimPeers::UDPGatewayPort() const {
    return P->UDPPort;
}

QString TSimPeers::UDPGatewayHost() const {
    return P->UDPHost;
}

QString TSimPeers::CloudServer() const {
    return P->CloudServer;
}

QString TSimPeers::CloudUser() const {
    return P->CloudService ? P->CloudService->User : QString();
}

QString TSimPeers::CloudPassword() const {
    return P->CloudService ? P->CloudService->Password : QString();
}

QStringList TSimPeers::TraceLines() const {
    QStringList t;
    if (P->Coordinator)
        for (const QByteArray& r : P->Coordinator->Requests())
            t << QStringLiteral("coordinator ") + Hex(r);
    if (P->ServiceTool) {
        for (const QByteArray& s : P->ServiceTool->Settings())
            t << QStringLiteral("service-settings ") + Hex(s);
        for (const QByteArray& r : P->ServiceTool->Requests())
            t << QStringLiteral("service ") + Hex(r);
    }
    return t + P->LocalTrace + P->LocalTraceNow();
}
