#include "sim/simmesh.h"

#include <algorithm>
#include <deque>

namespace {

constexpr uint8_t CodeOk = 0, CodePcmd = 2, CodePnum = 3, CodePdataLen = 5, CodePdata = 6, CodeNadr = 8,
                  CodeMissingHandler = 10;

void Append16(QByteArray& d, uint16_t v) {
    d.append(char(v & 0xFF));
    d.append(char(v >> 8));
}

SimCoordinator::Answer Respond(uint8_t code, const QByteArray& data = QByteArray()) {
    SimCoordinator::Answer a;
    a.Confirm = false;
    a.Code = code;
    a.Data = data;
    return a;
}

} // namespace

SimMesh::SimMesh() {
    FMemVRN.fill(0xFF);
    FMemZone.fill(0xFF);
    FMemParent.fill(0xFF);
}

void SimMesh::AttachTo(SimCoordinator& coordinator) {
    coordinator.SetHeaderLength(GetCoordinator().NewForm ? 6 : 4);
    coordinator.SetScript([this](const QByteArray& request) { return Answer(request); });
}

SimMesh::Coordinator SimMesh::GetCoordinator() const {
    std::lock_guard lock(FMutex);
    return FCoordinator;
}

void SimMesh::SetCoordinator(const Coordinator& c) {
    std::lock_guard lock(FMutex);
    FCoordinator = c;
}

void SimMesh::Bond(uint8_t address, uint32_t mid) {
    std::lock_guard lock(FMutex);
    if (address == 0 || address >= FNodes.size())
        return;
    FNodes[address] = Node{};
    FNodes[address].Bonded = true;
    FNodes[address].MID = mid;
}

void SimMesh::Unbond(uint8_t address) {
    std::lock_guard lock(FMutex);
    if (address < FNodes.size())
        FNodes[address] = Node{};
}

void SimMesh::Link(uint8_t a, uint8_t b, uint8_t rssi) {
    std::lock_guard lock(FMutex);
    FLinks[{a, b}] = rssi;
    FLinks[{b, a}] = rssi;
}

int SimMesh::Discover(uint8_t maxZone) {
    std::lock_guard lock(FMutex);
    for (Node& n : FNodes)
        n.Discovered = false, n.VRN = n.Zone = n.Parent = 0;
    std::array<bool, 240> seen{};
    seen[0] = true;
    std::deque<int> queue{0};
    std::array<int, 240> zone{};
    int vrn = 0;
    while (!queue.empty()) {
        const int u = queue.front();
        queue.pop_front();
        if (zone[u] >= maxZone)
            continue;
        for (auto it = FLinks.lower_bound({u, 0}); it != FLinks.end() && it->first.first == u; ++it) {
            const int v = it->first.second;
            if (v <= 0 || v >= 240 || seen[v] || !FNodes[v].Bonded)
                continue;
            seen[v] = true;
            zone[v] = zone[u] + 1;
            Node& n = FNodes[v];
            n.Discovered = true;
            n.Zone = uint8_t(zone[v]);
            n.Parent = uint8_t(u);
            n.VRN = uint8_t(++vrn);
            queue.push_back(v);
        }
    }
    for (int a = 1; a < 240; ++a) {
        const Node& n = FNodes[a];
        FMemVRN[a] = n.Discovered ? n.VRN : 0;
        FMemZone[a] = n.Discovered ? n.Zone : 0;
        FMemParent[a] = n.Discovered ? n.Parent : 0;
    }
    return vrn;
}

SimMesh::Node SimMesh::GetNode(uint8_t address) const {
    std::lock_guard lock(FMutex);
    return address < FNodes.size() ? FNodes[address] : Node{};
}

void SimMesh::EraseNetworkMemory() {
    std::lock_guard lock(FMutex);
    FMemVRN.fill(0xFF);
    FMemZone.fill(0xFF);
    FMemParent.fill(0xFF);
}

void SimMesh::ReportBondedCount(std::optional<int> count) {
    std::lock_guard lock(FMutex);
    FReportedBonded = count;
}

void SimMesh::SetFault(Fault fault) {
    std::lock_guard lock(FMutex);
    FFault = std::move(fault);
}

void SimMesh::SetResponseMs(int ms) {
    std::lock_guard lock(FMutex);
    FResponseMs = ms;
}

int SimMesh::ReadBlockBytes() const {
    std::lock_guard lock(FMutex);
    return FCoordinator.RM4x && (FCoordinator.KROVersion & 0xFF7F) >= 0x224 ? 48 : 16;
}

QByteArray SimMesh::Enumeration() const {
    const Coordinator& c = FCoordinator;
    QByteArray d;
    Append16(d, c.KROVersion);
    d.append(char(c.UserPeripherals));
    d.append(char(c.Peripherals3));
    d.append(char(c.Peripherals4));
    d.append('\0');
    d.append('\0');
    Append16(d, c.HWPID);
    Append16(d, c.HWPIDVersion);
    d.append(char(c.RFMode));
    return d;
}

QByteArray SimMesh::OSRead() const {
    const Coordinator& c = FCoordinator;
    QByteArray d;
    for (int i = 0; i < 4; ++i)
        d.append(char((c.MID >> (8 * i)) & 0xFF));
    d.append(char(c.OSVersion));
    d.append(char(c.McuType));
    Append16(d, c.OSBuild);
    d.append(char(c.RSSI));
    d.append(char(c.SupplyVoltage));
    d.append(char(c.OSFlags));
    return d;
}

QByteArray SimMesh::Bitmap(bool discovered) const {
    QByteArray map(32, '\0');
    for (int a = 1; a < 240; ++a) {
        const Node& n = FNodes[a];
        if (discovered ? n.Discovered : n.Bonded)
            map[a / 8] = char(uint8_t(map[a / 8]) | 1 << (a % 8));
    }
    return map;
}

std::optional<QByteArray> SimMesh::MemoryRead(const QByteArray& data) const {
    const bool v3 = (FCoordinator.KROVersion & 0xFF7F) >= 0x300;
    const int length = FCoordinator.RM4x && (FCoordinator.KROVersion & 0xFF7F) >= 0x224 ? 48 : 16;
    auto slice = [length](const std::array<uint8_t, 256>& area, int from) {
        QByteArray out;
        for (int i = 0; i < length; ++i)
            out.append(char(from + i < 240 ? area[from + i] : 0xFF));
        return out;
    };
    if (v3) {
        if (data.size() != 2)
            return std::nullopt;
        const int address = uint8_t(data[0]) | uint8_t(data[1]) << 8;
        if (address >= 0x5000 && address < 0x5100)
            return slice(FMemVRN, address - 0x5000);
        if (address >= 0x5200 && address < 0x5300)
            return slice(FMemZone, address - 0x5200);
        if (address >= 0x5300 && address < 0x5400)
            return slice(FMemParent, address - 0x5300);
        return QByteArray();
    }
    if (data.size() != 1)
        return std::nullopt;
    const int block = uint8_t(data[0]);
    if (block <= 30) {
        // Two bytes per address: the low 16 bits of its MID.
        QByteArray out;
        for (int i = 0; i < length; ++i) {
            const int byte = 16 * block + i, a = byte / 2;
            const uint32_t mid = a < 240 && FNodes[a].Bonded ? FNodes[a].MID : 0xFFFF;
            out.append(char((byte % 2 ? mid >> 8 : mid) & 0xFF));
        }
        return out;
    }
    if (block >= 0x20 && block <= 0x2F)
        return slice(FMemVRN, 16 * (block - 0x20));
    if (block >= 0x40 && block <= 0x4F)
        return slice(FMemZone, 16 * (block - 0x40));
    if (block >= 0x50 && block <= 0x5F)
        return slice(FMemParent, 16 * (block - 0x50));
    return QByteArray();
}

QByteArray SimMesh::Parameters() const {
    std::lock_guard lock(FMutex);
    return FKROParams + FHops + FFRCParams;
}

// Backup blocks: 49 bytes from protocol 3.00 on (the count of blocks still to come after them),
// 19 bytes before (the count in their first byte).
QByteArray SimMesh::BackupBlock(int index, int count, uint8_t seed) const {
    const bool v3 = (FCoordinator.KROVersion & 0xFF7F) >= 0x300;
    QByteArray block(v3 ? 49 : 19, '\0');
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(seed + index * 7 + i);
    const int remaining = std::max(0, count - 1 - index);
    if (v3)
        block.append(char(remaining));
    else
        block[0] = char(remaining);
    return block;
}

SimCoordinator::Answer SimMesh::Parameter(QByteArray& value, const QByteArray& data) {
    if (data.size() != value.size())
        return Respond(CodePdataLen);
    const QByteArray previous = value;
    value = data;
    return Respond(CodeOk, previous);
}

SimCoordinator::Answer SimMesh::NodeAnswer(uint8_t address, uint8_t pnum, uint8_t pcmd,
                                           const QByteArray& data) const {
    const Node& n = FNodes[address];
    if (pnum == 0x02 && pcmd == 0x00) {
        QByteArray d;
        for (int i = 0; i < 4; ++i)
            d.append(char((n.MID >> (8 * i)) & 0xFF));
        d.append(char(n.OSVersion));
        d.append(char(n.McuType));
        Append16(d, n.OSBuild);
        d.append(char(0x40 + address % 64)); // RSSI
        d.append(char(0x20));                // supply voltage
        d.append(char(0x01));                // flags
        return Respond(CodeOk, d);
    }
    if (pnum == 0xFF && pcmd == 0x3F) {
        QByteArray d;
        Append16(d, n.KROVersion);
        d.append('\0');
        d.append(char(n.Embedded));
        d.append(QByteArray(8, '\0'));
        return Respond(CodeOk, d);
    }
    if (pnum == 0x01 && pcmd == 0x06) {
        if (data.size() != 1)
            return Respond(CodePdataLen);
        if (uint8_t(data[0]) >= n.BackupBlocks)
            return Respond(CodePdata);
        return Respond(CodeOk, BackupBlock(uint8_t(data[0]), n.BackupBlocks, uint8_t(address)));
    }
    return Respond(CodeOk);
}

SimCoordinator::Answer SimMesh::CoordinatorAnswer(uint8_t pnum, uint8_t pcmd, const QByteArray& data) {
    Coordinator& c = FCoordinator;
    if (pnum == 0x0D && pcmd == 0x03)
        return Parameter(FFRCParams, data);
    if (pnum == 0xFF && pcmd == 0x3F) {
        if (!data.isEmpty())
            return Respond(CodePdataLen);
        return Respond(c.MissingCustomHandler ? CodeMissingHandler : CodeOk, Enumeration());
    }
    if (pnum == 0x02) {
        switch (pcmd) {
        case 0x00:
            return Respond(CodeOk, OSRead());
        case 0x09: // TR configuration byte write: the Custom KRO Handler switched off
            c.MissingCustomHandler = false;
            return Respond(CodeOk);
        case 0x08: // restart
            return Respond(CodeOk);
        default:
            return Respond(CodePcmd);
        }
    }
    if (pnum != 0x00)
        return Respond(CodePnum);
    switch (pcmd) {
    case 0x00: {
        int bonded = 0;
        for (int a = 1; a < 240; ++a)
            bonded += FNodes[a].Bonded ? 1 : 0;
        QByteArray d;
        d.append(char(FReportedBonded.value_or(bonded)));
        d.append(char(0x2A)); // DID
        return Respond(CodeOk, d);
    }
    case 0x01:
        return Respond(CodeOk, Bitmap(true));
    case 0x02:
        return Respond(CodeOk, Bitmap(false));
    case 0x08:
        return Parameter(FKROParams, data);
    case 0x09:
        return Parameter(FHops, data);
    case 0x0B:
        if (data.size() != 1)
            return Respond(CodePdataLen);
        if (uint8_t(data[0]) >= c.BackupBlocks)
            return Respond(CodePdata);
        return Respond(CodeOk, BackupBlock(uint8_t(data[0]), c.BackupBlocks, 0xC0));
    case 0x0E: {
        // A forward request: the coordinator answers at once, the node behind it later.
        if (data.size() < 6)
            return Respond(CodePdataLen);
        const int x = uint8_t(data[0]) | uint8_t(data[1]) << 8;
        SimCoordinator::Answer a = Respond(CodeOk);
        if (x <= 0 || x >= 240 || !FNodes[x].Bonded) {
            a.Code = CodeNadr;
            return a;
        }
        const SimCoordinator::Answer node =
            NodeAnswer(uint8_t(x), uint8_t(data[2]), uint8_t(data[3]), data.mid(6));
        a.Code = node.Code;
        a.NodeData = node.Data;
        return a;
    }
    case 0x0A: {
        const auto d = MemoryRead(data);
        if (!d)
            return Respond(CodePdataLen);
        return d->isEmpty() ? Respond(CodePdata) : Respond(CodeOk, *d);
    }
    default:
        return Respond(CodePcmd);
    }
}

SimCoordinator::Answer SimMesh::Answer(const QByteArray& request) {
    std::unique_lock lock(FMutex);
    const int header = FCoordinator.NewForm ? 6 : 4;
    SimCoordinator::Answer a;
    if (request.size() < 4) {
        a.Respond = false;
        return a;
    }
    const uint16_t nadr = uint8_t(request[0]) | uint8_t(request[1]) << 8;
    const uint8_t pnum = uint8_t(request[2]), pcmd = uint8_t(request[3]);
    const QByteArray data = request.mid(header);
    if (nadr == 0) {
        if (pnum == 0x00 && pcmd == 0x07) {
            lock.unlock();
            const int discovered = Discover(data.size() >= 2 ? uint8_t(data[1]) : 0xFF);
            lock.lock();
            a = Respond(CodeOk, QByteArray(1, char(discovered)));
        } else {
            a = CoordinatorAnswer(pnum, pcmd, data);
        }
        a.ResponseMs = FResponseMs;
    } else if (nadr == 0xFF) {
        a.Respond = false;
    } else if (nadr >= 240 || !FNodes[nadr].Bonded) {
        a = Respond(CodeNadr);
        a.ResponseMs = FResponseMs;
    } else if (!FNodes[nadr].Discovered) {
        a.Respond = false; // the node is out of reach
    } else {
        const SimCoordinator::Answer node = NodeAnswer(uint8_t(nadr), pnum, pcmd, data);
        a.Code = node.Code;
        a.Data = node.Data;
    }
    Fault fault = FFault;
    lock.unlock();
    if (fault)
        fault(request, a);
    return a;
}
