/*
 * Plays a whole mesh network: bonded nodes, the links between them and a coordinator that manages
 * them. Bond and Link lay out the network, Discover finds which nodes can be reached, and Answer
 * routes each request to the peripheral handler, the services, the coordinator or a node, then
 * lets the fault hook change the result. FMutex guards the state; CoordinatorAnswer, NodeAnswer
 * and the helpers they use expect it to be held. Answer releases it around Discover, the services'
 * request calls and the fault hook.
 */
#include "sim/simmesh.h"

#include "sim/simmeshservices.h"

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
    // The coordinator answers for itself without a confirmation. Where a node answers, Answer
    // copies just the code and data out of this, so the confirmation and the timing of a default
    // answer stay in place.
    a.Confirm = false;
    a.ResponseMs = -1; // the coordinator's usual time unless the request takes its own
    a.Code = code;
    a.Data = data;
    return a;
}

} // namespace

SimMesh::SimMesh() {
    // 0xFF stands for network memory that no discovery has written. Discover fills addresses 1 to
    // 239, so byte 0 keeps this value.
    FMemVRN.fill(0xFF);
    FMemZone.fill(0xFF);
    FMemParent.fill(0xFF);
}

void SimMesh::AttachTo(SimCoordinator& coordinator) {
    // The header length is handed over once, while Answer looks at NewForm for each request; after
    // a change of form the mesh must be attached again. The script holds a plain pointer to this
    // mesh, which must outlive its use.
    coordinator.SetHeaderLength(GetCoordinator().NewForm ? 6 : 4);
    coordinator.SetScript([this](const QByteArray& request) { return Answer(request); });
}

void SimMesh::SetServices(SimMeshServices* services) {
    std::lock_guard lock(FMutex);
    FServices = services;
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
    // Starting from a fresh Node drops whatever a former node at this address had, such as its
    // versions and discovery state.
    FNodes[address] = Node{};
    FNodes[address].Bonded = true;
    FNodes[address].MID = mid;
}

void SimMesh::Unbond(uint8_t address) {
    std::lock_guard lock(FMutex);
    if (address < FNodes.size())
        FNodes[address] = Node{};
}

void SimMesh::SetNodeKROVersion(uint8_t address, uint16_t version) {
    std::lock_guard lock(FMutex);
    if (address != 0 && address < FNodes.size())
        FNodes[address].KROVersion = version;
}

void SimMesh::BuildChain(int count, int perZone) {
    for (int a = 1; a <= count; ++a) {
        Bond(uint8_t(a), NodeMID(a));
        const int zone = (a - 1) / perZone;
        // Each node hangs on the one at the same place in the zone before. With perZone 3, nodes 1
        // to 3 link to the coordinator, node 5 to node 2 and node 7 to node 4. Bond and Link lock
        // for themselves, so no lock is taken here.
        const int parent = zone == 0 ? 0 : (a - 1) % perZone + 1 + (zone - 1) * perZone;
        Link(uint8_t(parent), uint8_t(a));
    }
}

void SimMesh::OfferModule(uint32_t mid) {
    std::lock_guard lock(FMutex);
    FWaiting.push_back(mid);
}

int SimMesh::BondedCountLocked() const {
    int bonded = 0;
    for (int a = 1; a < 240; ++a)
        bonded += FNodes[a].Bonded ? 1 : 0;
    return bonded;
}

// Bond (0x04: address or 0 for the first free one, bonding mask), rebond (0x06), remove a bond
// (0x05), clear all bonds (0x03), set a node's MID (0x0D: address, 4 MID bytes from protocol 3.00
// on, else 2). Bonding answers the address and the new bonded count.
SimCoordinator::Answer SimMesh::BondRequest(uint8_t pcmd, const QByteArray& data) {
    // The mask leaves bit 7 of the low byte out of the comparison: 0x0383 counts as 0x0303.
    const bool v3 = (FCoordinator.KROVersion & 0xFF7F) >= 0x300;
    auto bonded = [this](int a) { return QByteArray() + char(a) + char(BondedCountLocked()); };
    switch (pcmd) {
    case 0x03:
        if (!data.isEmpty())
            return Respond(CodePdataLen);
        // This resets the nodes but not the network memory, which keeps the last discovery's bytes
        // until the next one or an erase.
        for (Node& n : FNodes)
            n = Node{};
        return Respond(CodeOk);
    case 0x04: {
        if (data.size() != 2)
            return Respond(CodePdataLen);
        int a = uint8_t(data[0]);
        if (a == 0) {
            // With nodes 1 and 2 bonded this stops at 3. When all 239 addresses are taken it stops
            // at 240, which the next check refuses.
            for (a = 1; a < 240 && FNodes[a].Bonded; ++a) {
            }
        }
        if (a >= 240 || FNodes[a].Bonded)
            return Respond(CodePdata);
        // The queue is looked at after the address, so a refused address leaves the waiting module
        // in line for the next try.
        if (FWaiting.empty())
            return Respond(1); // no module asked for a bond
        FNodes[a] = Node{};
        FNodes[a].Bonded = true;
        FNodes[a].MID = FWaiting.front();
        FWaiting.pop_front();
        return Respond(CodeOk, bonded(a));
    }
    case 0x05:
    case 0x06: {
        if (data.size() != 1)
            return Respond(CodePdataLen);
        const int a = uint8_t(data[0]);
        // One test serves both commands: removing a bond needs a bonded node, rebonding needs an
        // address that is not bonded.
        if (a == 0 || a >= 240 || FNodes[a].Bonded == (pcmd == 0x06))
            return Respond(CodePdata);
        FNodes[a] = Node{};
        FNodes[a].Bonded = pcmd == 0x06;
        return Respond(CodeOk, bonded(a));
    }
    case 0x0D: {
        if (data.size() != (v3 ? 5 : 3))
            return Respond(CodePdataLen);
        const int a = uint8_t(data[0]);
        if (a == 0 || a >= 240 || !FNodes[a].Bonded)
            return Respond(CodePdata);
        uint32_t mid = 0;
        // The low byte comes first, so 34 12 gives 0x1234; in the two-byte form the upper half of
        // the MID becomes 0.
        for (int i = 1; i < data.size(); ++i)
            mid |= uint32_t(uint8_t(data[i])) << (8 * (i - 1));
        FNodes[a].MID = mid;
        return Respond(CodeOk);
    }
    default:
        return Respond(CodePcmd);
    }
}

void SimMesh::Link(uint8_t a, uint8_t b, uint8_t rssi) {
    std::lock_guard lock(FMutex);
    // Storing both directions lets Discover find all neighbours of a node as one run of keys that
    // start with its address.
    FLinks[{a, b}] = rssi;
    FLinks[{b, a}] = rssi;
}

int SimMesh::Discover(uint8_t maxZone) {
    std::lock_guard lock(FMutex);
    for (Node& n : FNodes)
        n.Discovered = false, n.VRN = n.Zone = n.Parent = 0;
    std::array<bool, 240> seen{};
    seen[0] = true;
    // The search goes breadth first from the coordinator, so a node's zone is the smallest number
    // of hops to it. Neighbours come in address order, which makes the numbering repeatable for
    // the same links.
    std::deque<int> queue{0};
    std::array<int, 240> zone{};
    int vrn = 0;
    while (!queue.empty()) {
        const int u = queue.front();
        queue.pop_front();
        // Nodes in the last allowed zone are found but not searched further: with maxZone 2, zones
        // 1 and 2 are discovered. 0 sets no limit.
        if (maxZone != 0 && zone[u] >= maxZone)
            continue;
        for (auto it = FLinks.lower_bound({u, 0}); it != FLinks.end() && it->first.first == u; ++it) {
            const int v = it->first.second;
            // A node without a bond is skipped altogether, so it does not lead to the nodes behind
            // it either.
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
    // The memory gets 0 for a node that was not found, which differs from the 0xFF of memory never
    // written.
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

// Changes what the coordinator reports in its address information (PCMD 0x00), not the count used
// for bonding answers and FRC times. An empty value brings the real count back.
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
    // MemoryRead works out its length by the same rule; the two must stay alike, or a reader would
    // step by the wrong amount.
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

// No value means that the request data has the wrong length, an empty one that the address is
// unknown; CoordinatorAnswer turns these into different response codes.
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
            // Blocks are counted in 16 bytes even when 48 are returned, so a reader of 48 moves on
            // by 3 blocks. Block 3 starts at byte 48, the low MID byte of address 24.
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
    // The filling follows from the seed and the index, so a test can work out the expected bytes
    // and tell blocks and nodes apart.
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(seed + index * 7 + i);
    // Of 3 blocks, index 0 leaves 2 to come and index 2 leaves none.
    const int remaining = std::max(0, count - 1 - index);
    if (v3)
        block.append(char(remaining));
    else
        block[0] = char(remaining);
    return block;
}

void SimMesh::SetPeripheralHandler(Peripheral handler) {
    std::lock_guard lock(FMutex);
    FPeripheral = std::move(handler);
}

void SimMesh::SetFRCNodeHandler(FRCNode handler) {
    std::lock_guard lock(FMutex);
    FFRCNode = std::move(handler);
}

int SimMesh::FRCDurationMs(int bonded, uint8_t command, uint8_t parameter) {
    const bool runsRequest = command == 0x02 || (command >= 0x40 && command < 0x80) || command == 0x81 ||
                             command == 0x82 || command == 0x83 || (command >= 0xC0 && command < 0xE0) ||
                             command >= 0xF0;
    // With 5 bonded nodes, command 0x02 and parameter 0x10 this is 100 + 100 + 320 = 520 ms;
    // command 0x00 takes 200 ms, as no request is run.
    return 100 + 20 * bonded + (runsRequest ? FRCResponseMs(parameter) : 0);
}

void SimMesh::SetFRCFault(Fault fault) {
    std::lock_guard lock(FMutex);
    FFRCFault = std::move(fault);
}

int SimMesh::FRCResponseMs(uint8_t parameter) {
    static constexpr int responseMs[8] = {40, 320, 640, 1280, 2560, 5120, 10240, 20480};
    // Bits 4 to 6 choose the time: 0x30 gives entry 3, 1280 ms.
    return responseMs[(parameter >> 4) & 7];
}

void SimMesh::SetFRCAnswer(FRCAnswer answer) {
    std::lock_guard lock(FMutex);
    FFRCAnswer = std::move(answer);
}

// FRC response data: a status byte (the number of nodes that answered) and 55 result bytes; the
// extra result holds 9 more. 2-bit results are two bitmaps (bit 0 of every node from byte 1, bit 1
// from byte 33, its addresses from 184 on in the extra result); 1-byte results hold position p at
// byte p + 1, 2-byte results at bytes 2p + 1 and 2p + 2 (low byte first). A position is the address,
// or for a selective FRC the place of the address among the selected ones.
SimCoordinator::Answer SimMesh::FRC(bool selective, const QByteArray& data) {
    // A selective FRC needs its command byte and 30 bytes of node bitmap before the user data, 31
    // in all.
    if (data.isEmpty() || (selective && data.size() < 31))
        return Respond(CodePdataLen);
    const uint8_t command = uint8_t(data[0]);
    // Entry 0 is a filler so that positions start at 1. If nodes 5 and 9 are selected, position 1
    // is 5 and position 2 is 9; without a selection each position equals its address.
    std::vector<int> positions(1, 0); // positions[p] = address
    for (int a = 1; a < 240; ++a) {
        if (!selective || (uint8_t(data[1 + a / 8]) >> (a % 8) & 1))
            positions.push_back(a);
    }
    const QByteArray user = data.mid(selective ? 31 : 1);
    const bool broadcast = command == 0x02 || command == 0x81;
    const int responseMs = FRCResponseMs(uint8_t(FFRCParams[0]));
    // What the fault plan leaves of node a's own answer: nothing, a failed request, or all of it.
    enum class Part { None, Failed, Whole };
    auto part = [&](int a) {
        if (!FFRCFault)
            return Part::Whole;
        QByteArray request;
        request.append(char(a)).append('\0');
        // For the commands that carry a request, the first user byte is its length with itself
        // included: a 5 is followed by 4 request bytes. Those go behind the node's address, so the
        // fault hook sees the request as if it had been sent to that node alone.
        if (broadcast && user.size() >= 5)
            request.append(user.mid(1, uint8_t(user[0]) - 1));
        else
            request.append(char(0x0D))
                .append(char(command))
                .append(char(0xFF))
                .append(char(0xFF))
                .append(user);
        SimCoordinator::Answer a0;
        a0.ResponseMs = 0;
        // A false return means the hook has nothing for this node, and what it may have put into
        // a0 is not looked at.
        if (!FFRCFault(request, a0))
            return Part::Whole;
        // An answer later than the response time the FRC parameters allow is lost: at 40 ms, one
        // that takes 41 counts as none.
        if (!a0.Respond || a0.ResponseMs > responseMs)
            return Part::None;
        return a0.Code != CodeOk ? Part::Failed : Part::Whole;
    };
    auto value = [&](int a) -> uint16_t {
        if (a <= 0 || a >= 240 || !FNodes[a].Bonded || !FNodes[a].Discovered)
            return 0;
        const Part p = part(a);
        if (p == Part::None)
            return 0;
        // The node heard the broadcast (second bit) but its request failed (no first bit).
        if (p == Part::Failed && command == 0x02)
            return 2;
        // The node handler is asked first, then the general FRC answer, and a fixed pattern serves
        // when neither has a value. For node 5 the pattern gives 1, 0x45 or 0x4005 by the size of
        // the result.
        std::optional<uint16_t> answer = FFRCNode ? FFRCNode(uint8_t(a), command, user) : std::nullopt;
        if (!answer && FFRCAnswer)
            answer = FFRCAnswer(uint8_t(a), command);
        if (answer)
            return *answer;
        return command < 0x80 ? 1 : command < 0xE0 ? uint16_t(0x40 + a) : uint16_t(0x4000 + a);
    };
    QByteArray all(1 + 55 + 9, '\0');
    int answered = 0;
    auto set = [&all](int byte, uint8_t v) {
        // Results beyond the 65 bytes are dropped. Position 63 is the last that fits with 1-byte
        // results, position 31 with 2-byte ones.
        if (byte >= 1 && byte < all.size())
            all[byte] = char(v);
    };
    for (size_t p = 1; p < positions.size(); ++p) {
        const uint16_t v = value(positions[p]);
        // Zero stands for no answer, so a handler that returns 0 makes its node count as silent.
        answered += v != 0 ? 1 : 0;
        if (command < 0x80) {
            // Bit results are placed by address even in a selective FRC; the larger results below
            // use the position.
            const int a = positions[p];
            if (v & 1)
                all[1 + a / 8] = char(uint8_t(all[1 + a / 8]) | 1 << (a % 8));
            if (v & 2) {
                // Address 183 falls in byte 55, the last of the response, and 184 in byte 56, the
                // first of the extra result.
                const int byte = a <= 183 ? 33 + a / 8 : 56 + a / 8 - 23;
                all[byte] = char(uint8_t(all[byte]) | 1 << (a % 8));
            }
        } else if (command < 0xE0) {
            set(int(p) + 1, uint8_t(v));
        } else {
            set(2 * int(p) + 1, uint8_t(v & 0xFF));
            set(2 * int(p) + 2, uint8_t(v >> 8));
        }
    }
    all[0] = char(std::min(answered, 0xEF));
    // The nine bytes are kept until the next FRC, for the request that fetches the extra result
    // (PNUM 0x0D, PCMD 0x01).
    FFRCExtra = all.mid(56);
    return Respond(CodeOk, all.left(56));
}

SimCoordinator::Answer SimMesh::Parameter(QByteArray& value, const QByteArray& data) {
    if (data.size() != value.size())
        return Respond(CodePdataLen);
    // The answer to a setting is the value before it, so it is saved first. Data of another size
    // is refused above and changes nothing.
    const QByteArray previous = value;
    value = data;
    return Respond(CodeOk, previous);
}

SimCoordinator::Answer SimMesh::NodeAnswer(uint8_t address, uint8_t pnum, uint8_t pcmd,
                                           const QByteArray& data) const {
    // The address is not checked here; both callers make sure first that it lies in 1 to 239 and
    // is bonded.
    const Node& n = FNodes[address];
    // A node has no coordinator peripheral (a nested network's coordinator answers through the
    // peripheral handler).
    if (pnum == 0x00)
        return Respond(CodePnum);
    if (pnum == 0x02 && pcmd == 0x00) {
        QByteArray d;
        for (int i = 0; i < 4; ++i)
            d.append(char((n.MID >> (8 * i)) & 0xFF));
        d.append(char(n.OSVersion));
        d.append(char(n.McuType));
        Append16(d, n.OSBuild);
        // The reading depends on the address, 0x45 for node 5, so the answers of different nodes
        // can be told apart.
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
    // Any other request is accepted with no data, so a node does not report an unknown peripheral
    // apart from PNUM 0x00.
    return Respond(CodeOk);
}

SimCoordinator::Answer SimMesh::CoordinatorAnswer(uint8_t pnum, uint8_t pcmd, const QByteArray& data) {
    Coordinator& c = FCoordinator;
    if (pnum == 0x0D && pcmd == 0x03)
        return Parameter(FFRCParams, data);
    if (pnum == 0x0D && (pcmd == 0x00 || pcmd == 0x02)) {
        SimCoordinator::Answer a = FRC(pcmd == 0x02, data);
        // The FRC's own duration replaces the -1 from Respond, which would otherwise become the
        // coordinator's usual time. The command is read again here because FRC also returns, with
        // an error, for empty data.
        a.ResponseMs =
            FRCDurationMs(BondedCountLocked(), data.isEmpty() ? 0 : uint8_t(data[0]), uint8_t(FFRCParams[0]));
        return a;
    }
    if (pnum == 0x0D && pcmd == 0x01)
        return Respond(CodeOk, FFRCExtra);
    if (pnum == 0xFF && pcmd == 0x3F) {
        if (!data.isEmpty())
            return Respond(CodePdataLen);
        // The enumeration data goes out even with the error code. The configuration write below
        // (PCMD 0x09) clears the condition.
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
        QByteArray d;
        d.append(char(FReportedBonded.value_or(BondedCountLocked())));
        d.append(char(0x2A)); // DID
        return Respond(CodeOk, d);
    }
    case 0x01:
        return Respond(CodeOk, Bitmap(true));
    case 0x02:
        return Respond(CodeOk, Bitmap(false));
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x0D:
        return BondRequest(pcmd, data);
    case 0x08:
        return Parameter(FKROParams, data);
    case 0x09:
        return Parameter(FHops, data);
    case 0x0B:
        if (data.size() != 1)
            return Respond(CodePdataLen);
        if (uint8_t(data[0]) >= c.BackupBlocks)
            return Respond(CodePdata);
        {
            SimCoordinator::Answer a = Respond(CodeOk, BackupBlock(uint8_t(data[0]), c.BackupBlocks, 0xC0));
            if (FServices)
                FServices->StampBackupBlock(a.Data);
            return a;
        }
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
        // The inner request has a 6-byte header of address, PNUM, PCMD and two more bytes,
        // whatever form the coordinator's own header has.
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
    // A unique_lock is used because the lock is given up and taken again on the way. Node state
    // may change in those gaps, so it is read afresh after each of them.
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
    // A batch runs its sub-requests in the whole device: the further peripherals take theirs, the
    // services the rest.
    const bool batch = pnum == 0x02 && pcmd == 0x05;
    if (nadr == 0xFF) {
        // A broadcast reaches every discovered node, each running it with all of its peripherals;
        // no answer goes back.
        for (int x = 1; x < 240; ++x) {
            if (!FNodes[x].Bonded || !FNodes[x].Discovered)
                continue;
            const auto extra = FPeripheral ? FPeripheral(uint8_t(x), request) : std::nullopt;
            // The pointer is copied while the lock is held, as SetServices may change the member
            // once it is released.
            if (SimMeshServices* services = FServices; services && (!extra || batch)) {
                lock.unlock();
                services->NodeRequest(x, request, header);
                lock.lock();
            }
        }
        // Confirm keeps its default of true, so a broadcast is still confirmed although no
        // response follows.
        a.Respond = false;
        // The hook is copied under the lock and called without it, so it may use the mesh's own
        // methods. It comes last in order to work on the finished answer.
        Fault fault = FFault;
        lock.unlock();
        if (fault)
            fault(request, a);
        return a;
    }
    std::optional<SimCoordinator::Answer> extra;
    // The handler is asked for the coordinator and for nodes that can be reached; for other
    // addresses the branches below decide.
    if (FPeripheral && (nadr == 0 || (nadr < 240 && FNodes[nadr].Bonded && FNodes[nadr].Discovered)))
        extra = FPeripheral(uint8_t(nadr), request);
    // When the handler has answered, the services are passed over, except for a batch: they still
    // run their part of it, but the handler's answer is the one sent.
    if (SimMeshServices* services = extra && !batch ? nullptr : FServices) {
        lock.unlock();
        const auto served = services->Answer(request, header);
        lock.lock();
        if (served && !extra) {
            a = *served;
            if (a.ResponseMs < 0)
                a.ResponseMs = FResponseMs;
            Fault fault = FFault;
            lock.unlock();
            if (fault)
                fault(request, a);
            return a;
        }
    }
    if (extra) {
        a = *extra;
        if (a.ResponseMs < 0)
            a.ResponseMs = FResponseMs;
    } else if (nadr == 0) {
        // Discovery is treated apart from CoordinatorAnswer because Discover takes the lock
        // itself. The zone limit is data byte 1; when it is missing, 0 means no limit.
        if (pnum == 0x00 && pcmd == 0x07) {
            lock.unlock();
            const int discovered = Discover(data.size() >= 2 ? uint8_t(data[1]) : 0);
            lock.lock();
            a = Respond(CodeOk, QByteArray(1, char(discovered)));
        } else {
            a = CoordinatorAnswer(pnum, pcmd, data);
        }
        if (a.ResponseMs < 0)
            a.ResponseMs = FResponseMs;
        if (FServices && FServices->ValueOf(0))
            a.Value = *FServices->ValueOf(0);
    } else if (nadr >= 240 || !FNodes[nadr].Bonded) {
        // An address without a bond is refused by the coordinator, so Respond's answer is taken
        // whole and no confirmation comes first.
        a = Respond(CodeNadr);
        a.ResponseMs = FResponseMs;
    } else if (!FNodes[nadr].Discovered) {
        // The confirmation still comes, since Confirm stays true; after it the caller waits in
        // vain for the node.
        a.Respond = false; // the node is out of reach
    } else {
        const SimCoordinator::Answer node = NodeAnswer(uint8_t(nadr), pnum, pcmd, data);
        // Taking over the whole answer would lose the confirmation and bring in the -1 response
        // time, so the code and data are copied singly.
        a.Code = node.Code;
        a.Data = node.Data;
        if (FServices && FServices->ValueOf(nadr))
            a.Value = *FServices->ValueOf(nadr);
    }
    Fault fault = FFault;
    lock.unlock();
    if (fault)
        fault(request, a);
    return a;
}
