/*
 * Reads the coordinator's bonded and discovered bitmaps and its external EEPROM tables into the
 * shared MeshKRO, builds the nodes and zone lists from them and has the host redraw its views. The
 * bitmaps come first, because they decide which memory blocks are read at all. ReadNetworkState
 * stops after the bitmaps, while LoadNetworkData goes through the whole sequence. ArrangeZones
 * gives the nodes their columns and the map its size, which ShowLoadedNetwork relies on when it
 * redraws a model already in memory. Failed reads and contradictory data leave as ENetworkError.
 */
#include "network/networkloading.h"

#include "network/addresslist.h"
#include "network/krorequest.h"
#include "network/meshkro.h"
#include "network/networkerror.h"
#include "network/networkhost.h"
#include "network/nodeaddressing.h"
#include "state/project.h"
#include "state/setupide.h"

#include <algorithm>
#include <cmath>

namespace {

// Clears bit 7 of the stored version, so 0x0383 compares as 0x0303.
constexpr uint16_t VersionMask = 0xFF7F;

// Without a project the version is 0, which selects the one-byte block addresses and 16-byte
// reads.
uint16_t ProjectVersion() {
    return CurrentProject ? uint16_t(CurrentProject->Terminal.KROVersion & VersionMask) : 0;
}

// A request to the coordinator's own peripheral (PNUM 0); false when the sender failed.
bool CoordinatorRequest(uint8_t pcmd, const QByteArray& data = QByteArray()) {
    SetCoordinatorRequest(0, pcmd, data);
    return SendKRORequest();
}

void RequestOrFail(uint8_t pcmd, const QByteArray& data = QByteArray()) {
    if (!CoordinatorRequest(pcmd, data))
        throw ENetworkError(NetFail::KROError);
    // The flags a request with ShowErrors clear leaves to its caller.
    if (MeshKRO.State != ERRNO)
        throw ENetworkError(NetFail::KROError);
}

// Bits run least significant first: address 10 is bit 2 of byte 1. The map must hold byte a / 8.
bool Bit(const QByteArray& map, int a) {
    return (uint8_t(map[a / 8]) >> (a % 8)) & 1;
}

// Steps 1 to 6 of reading the flags; unit 0 uses the state refresh's block rule.
void ReadFlags(int unit) {
    RequestOrFail(0x00);
    RequireKROData(1);
    // The coordinator's own count, kept to be checked against the bitmap below.
    const uint8_t reported = uint8_t(KROResponseData()[0]);
    RequestOrFail(0x02);
    RequireKROData(32);
    const QByteArray bonded = KROResponseData().left(32);
    MeshKRO.BlockUsed.fill(false);
    if (unit == 0) {
        for (int i = 0; i < 32; ++i)
            if (bonded[i] != 0)
                MeshKRO.BlockUsed[i / 2] = true;
    } else {
        // An entry covers 2 * unit bitmap bytes, or 16 * unit nodes. With unit 3, byte 7 (nodes 56
        // to 63) marks entry 1, which stands for nodes 48 to 95.
        for (int i = 0; i < 30; ++i)
            if (bonded[i] != 0)
                MeshKRO.BlockUsed[i / (2 * unit)] = true;
    }
    MeshKRO.BondedCount = 0;
    for (int a = 1; a <= MeshMaxNode; ++a) {
        MeshKRO.Bonded[a] = Bit(bonded, a);
        if (MeshKRO.Bonded[a])
            ++MeshKRO.BondedCount;
    }
    // Set after the count, so the coordinator is not part of BondedCount, and before the
    // discovered loop, which masks address 0 with it too.
    MeshKRO.Bonded[0] = true;
    if (reported != MeshKRO.BondedCount)
        throw ENetworkError(NetFail::DataConsistent);
    RequestOrFail(0x01);
    RequireKROData(30);
    const QByteArray discovered = KROResponseData().left(30);
    MeshKRO.DiscoveredCount = 0;
    for (int a = 0; a < MeshAddressCount; ++a) {
        // A discovered bit of an address that is not bonded is dropped and not counted.
        MeshKRO.Discovered[a] = Bit(discovered, a) && MeshKRO.Bonded[a];
        if (MeshKRO.Discovered[a])
            ++MeshKRO.DiscoveredCount;
    }
}

// The number of 16-byte blocks fetched by one memory read: 3 gives 48 bytes, 1 gives 16. ReadFlags
// and the loader must use the same value, or BlockUsed is indexed wrongly.
int BlockUnit() {
    return MeshKRO.CoordinatorRM4x && ProjectVersion() >= 0x224 ? 3 : 1;
}

// One complete load. Own means the loader opens, updates and closes the progress dialog itself; V3
// selects two-byte memory addresses and leaves out the MID table; Position and Maximum count
// memory reads, not bytes.
class TLoader {
public:
    TLoader(bool ownProgress, bool barLabel) : Own(ownProgress), BarLabel(barLabel) {}
    void Run();

private:
    void ReadMemory(const QByteArray& address, uint8_t* destination, int limit);
    void Advance();
    void BuildNodes();
    void AddCoordinator();
    void CheckConsistency();

    TNetworkHost& Host = NetworkHost();
    const bool Own, BarLabel;
    bool V3 = false;
    int U = 1;
    int Position = 0, Maximum = 0;
};

// Copies at most limit bytes, the room left in the destination table, so a block that is longer
// than the rest cannot run past its end.
void TLoader::ReadMemory(const QByteArray& address, uint8_t* destination, int limit) {
    MeshKRO.ShowStatus = false;
    RequestOrFail(0x0A, address);
    const int v = 16 * U;
    RequireKROData(v);
    const QByteArray d = KROResponseData();
    std::copy_n(d.constData(), std::min(v, limit), destination);
    Advance();
}

void TLoader::Advance() {
    if (Own || BarLabel) {
        ++Position;
        // Read 7 of 30 gives 23%; a Maximum of 0 shows 100 instead of dividing by zero.
        const int percent = Maximum > 0 ? int(std::lround(Position * 100.0 / Maximum)) : 100;
        Host.SetLoadingProgress(Position, Maximum, QStringLiteral("Loading data - %1% complete").arg(percent),
                                BarLabel);
    }
    // Checked after each block, whether or not progress is shown, so an abort takes effect between
    // two reads.
    if (MeshKRO.Abort.load())
        throw ENetworkError(NetFail::KROBreak);
}

void TLoader::BuildNodes() {
    // Zone 0 always exists and collects the bonded nodes that are not discovered.
    MeshKRO.Zones = {QList<uint16_t>()};
    MeshKRO.MaxZone = 0;
    for (int a = 1; a <= MeshMaxNode; ++a) {
        if (!MeshKRO.Bonded[a])
            continue;
        TMeshNode n = NewMeshNode(uint8_t(a));
        // Two bytes per node, low byte first: node 5 uses bytes 10 and 11.
        if (!V3)
            n.MID = MeshKRO.MemMID[2 * a] | MeshKRO.MemMID[2 * a + 1] << 8;
        if (MeshKRO.Discovered[a]) {
            n.Row = MeshKRO.MemZone[a];
            n.Parent = MeshKRO.MemParent[a];
            n.VRN = MeshKRO.MemVRN[a];
            n.Zone = MeshKRO.MemZone[a];
            n.IsDiscovered = true;
            // Zone 0 is kept for undiscovered nodes, so a discovered node claiming it contradicts
            // the bitmap.
            if (n.Zone == 0)
                throw ENetworkError(NetFail::NotConsistent);
        } else {
            // Drops whatever the table held for this node; a leftover 0xFF would raise MaxZone to
            // 255 below.
            MeshKRO.MemZone[a] = 0;
        }
        n.StateNetwork = vsLast;
        n.FRCSelected = MeshKRO.Selected.contains(uint16_t(a));
        MeshKRO.MaxZone = std::max(MeshKRO.MaxZone, MeshKRO.MemZone[a]);
        // Fills the gaps as well, so that the index is the zone number: nodes in zones 1 and 3
        // need four lists.
        while (MeshKRO.Zones.size() < MeshKRO.MaxZone + 1)
            MeshKRO.Zones.append(QList<uint16_t>());
        MeshKRO.Zones[n.Zone].append(uint16_t(a));
        MeshKRO.Nodes.insert(uint8_t(a), n);
        if (MeshKRO.Abort.load())
            throw ENetworkError(NetFail::KROBreak);
    }
}

// The reply only supplies the MID text, shown highest byte first: bytes 78 56 34 12 read 12345678.
// The node's own values come from MeshKRO.Coordinator. It goes into Nodes as address 0 but into no
// zone list.
void TLoader::AddCoordinator() {
    SetCoordinatorRequest(2, 0);
    if (!SendKRORequest() || MeshKRO.State != ERRNO)
        throw ENetworkError(NetFail::KROError);
    RequireKROData(4);
    const QByteArray d = KROResponseData();
    Host.ShowCoordinatorMID(
        QString::asprintf("%.2X%.2X%.2X%.2X", uint8_t(d[3]), uint8_t(d[2]), uint8_t(d[1]), uint8_t(d[0])));
    const TMeshMapItem& c = MeshKRO.Coordinator;
    TMeshNode n = NewMeshNode(0);
    n.MID = c.MID;
    n.Value = c.Value;
    n.OSVersion = c.OSVersion;
    n.ModuleIndex = c.ModuleIndex;
    n.PIC = c.PIC;
    n.OSBuild = c.OSBuild;
    n.KROVersion = c.KROVersion;
    n.RSSI = c.RSSI;
    n.SupplyVoltage = c.SupplyVoltage;
    n.OSFlags = c.OSFlags;
    n.UserPeripherals = c.UserPeripherals;
    n.HWPID = c.HWPID;
    n.HWPIDVersion = c.HWPIDVersion;
    n.EnumFlags = c.EnumFlags;
    n.Column = 1;
    n.Accessible = true;
    n.StateNetwork = n.StateAccessible = n.StateValue = n.StateOS = n.StateEnumeration = vsLast;
    MeshKRO.Nodes.insert(0, n);
}

// Each discovered node's parent must be the coordinator or another discovered node. Address 0 is
// looked up like the others, so AddCoordinator has to run first.
void TLoader::CheckConsistency() {
    for (const TMeshNode& n : std::as_const(MeshKRO.Nodes)) {
        if (!n.IsDiscovered)
            continue;
        const auto parent = MeshKRO.Nodes.constFind(n.Parent);
        if (parent == MeshKRO.Nodes.constEnd() || (n.Parent != 0 && !parent->IsDiscovered))
            throw ENetworkError(NetFail::Error);
    }
}

void TLoader::Run() {
    MeshKRO.LogPackets = SetupIDE.ORVNETNMLog == 1 || SetupIDE.ORVNETNMLog == 2;
    // The old model and tables go before the first request, so a load that fails later does not
    // bring the previous network back.
    FreeNetworkModel();
    MeshKRO.MemVRN.fill(0);
    MeshKRO.MemZone.fill(0);
    MeshKRO.MemParent.fill(0);
    MeshKRO.MemMID.fill(0);
    MeshKRO.BondedCount = MeshKRO.DiscoveredCount = 0;
    MeshKRO.ShowErrors = true;

    V3 = ProjectVersion() >= 0x300;
    U = BlockUnit();
    MeshKRO.ShowStatus = true;
    ReadFlags(U);
    int blocks = 0;
    for (bool used : MeshKRO.BlockUsed)
        blocks += used ? 1 : 0;
    // A used entry costs one read in each of the three node tables, plus two for the MIDs, which
    // take two bytes per node. Four used entries make 20 reads, or 12 from version 0x300 on.
    const int k = V3 ? 3 : 5;
    Maximum = blocks * k;
    Host.SetStatusPanelText(QString());
    Host.SetStatusPanelProgress(0, Maximum);
    if (blocks > 0 && Own)
        Host.ShowLoading(Maximum);

    // Older versions take a block number in one byte, later ones a memory address with its low
    // byte first: 0x5210 is sent as 10 52.
    auto address = [this](int blockByte, uint16_t memory) {
        if (!V3)
            return QByteArray(1, char(blockByte));
        return QByteArray() + char(memory & 0xFF) + char(memory >> 8);
    };
    // Block j holds the MIDs of eight nodes. With U = 3, entry 0 is read as blocks 0 and 3, which
    // together cover nodes 0 to 47.
    if (!V3) {
        for (int j = 0; j <= 30; ++j)
            if (MeshKRO.BlockUsed[j / (2 * U)] && j % U == 0)
                ReadMemory(address(j, 0), MeshKRO.MemMID.data() + 16 * j,
                           int(MeshKRO.MemMID.size()) - 16 * j);
    }
    struct TArea {
        uint8_t BlockBase;
        uint16_t MemoryBase;
        uint8_t* Destination;
    };
    const TArea areas[] = {{0x20, 0x5000, MeshKRO.MemVRN.data()},
                           {0x40, 0x5200, MeshKRO.MemZone.data()},
                           {0x50, 0x5300, MeshKRO.MemParent.data()}};
    // Block g starts at node 16 * g in each table; with U = 3, g = 3 fetches nodes 48 to 95.
    for (int g = 0; g <= 14; ++g) {
        if (!MeshKRO.BlockUsed[g / U] || g % U != 0)
            continue;
        for (const TArea& area : areas)
            ReadMemory(address(area.BlockBase + g, uint16_t(area.MemoryBase + 16 * g)),
                       area.Destination + 16 * g, 241 - 16 * g);
    }

    // When every discovered node reads 0xFF in all three tables, they count as unwritten and the
    // load fails. One other value is enough to pass.
    if (blocks > 0) {
        bool anyWritten = false;
        for (int a = 1; a <= MeshMaxNode && !anyWritten; ++a)
            anyWritten =
                MeshKRO.Bonded[a] && MeshKRO.Discovered[a] &&
                (MeshKRO.MemVRN[a] != 0xFF || MeshKRO.MemZone[a] != 0xFF || MeshKRO.MemParent[a] != 0xFF);
        if (!anyWritten && MeshKRO.DiscoveredCount > 0) {
            // The throw skips the regular close further down, so the dialog is closed here.
            if (Own)
                Host.CloseProgress();
            throw ENetworkError(NetFail::EEPROMError);
        }
    }
    if (Own)
        Host.SetStepState(1, 68, QStringLiteral("Loading data"));

    BuildNodes();
    AddCoordinator();
    ArrangeZones();
    if (Own)
        Host.CloseProgress();
    MeshKRO.NetworkRM4x = MeshKRO.CoordinatorRM4x;
    // Comes before the table and map are drawn, so a node with a missing parent stops the load
    // first.
    CheckConsistency();
    Host.FillTable();
    ShowNetworkStatistics(false);
    // The new nodes carry the selection kept across the reload, less the nodes that are gone; its
    // fields show it again.
    SyncFRCSelection(true);
    ShowFRCSelection();
    Host.DrawNetwork();
    Host.DrawAddressGrid();
    Host.ResetMapView();
    MeshKRO.Loaded = true;
    MeshKRO.ZoomInLimit = MeshKRO.ZoomOutLimit = false;
    Host.UpdateNetworkActions(true);
}

} // namespace

// Refreshes only the bitmaps, the counts and BlockUsed; the node records and EEPROM tables are not
// read again.
void ReadNetworkState(bool logPackets) {
    MeshKRO.LogPackets = logPackets;
    ClearNodeFlags();
    MeshKRO.ShowErrors = true;
    MeshKRO.ShowStatus = true;
    ReadFlags(0);
    NetworkHost().DrawAddressGrid();
    NetworkHost().UpdateNetworkActions(true);
}

void LoadNetworkData(bool ownProgress, bool barLabel) {
    TLoader(ownProgress, barLabel).Run();
}

// Zones and columns take 50 units each. A widest zone of 4 and three zone lists, with undiscovered
// nodes in zone 0, give 240 by 200. WidestZone must be current.
TMapSize NetworkMapSize() {
    TMapSize s;
    s.Width = MeshKRO.WidestZone * 50 + (MeshKRO.BondedCount > 0 ? 40 : 0);
    const bool undiscovered = !MeshKRO.Zones.isEmpty() && !MeshKRO.Zones[0].isEmpty();
    s.Height = int(MeshKRO.Zones.size()) * 50 + (undiscovered ? 50 : 0);
    return s;
}

void ShowLoadedNetwork() {
    TNetworkHost& host = NetworkHost();
    const TMapSize size = NetworkMapSize();
    host.SetMapSize(size.Width, size.Height);
    // The ticks follow the selection, which keeps only nodes of the network now shown.
    SyncFRCSelection(true);
    host.FillTable();
    ShowNetworkStatistics(false);
    ShowFRCSelection();
    host.DrawNetwork();
    host.DrawAddressGrid();
    MeshKRO.Loaded = true;
    MeshKRO.ZoomInLimit = MeshKRO.ZoomOutLimit = false;
    host.ResetMapView();
}

// Sorts each zone by address, then moves children forward in the column order of their parents, to
// keep them in the same sequence. With zone 1 holding 3 and 7, and zone 2 holding 10 (parent 7)
// and 12 (parent 3), zone 2 becomes 12, 10. Zones go upwards because each needs the final order of
// the one before.
void ArrangeZones() {
    auto& zones = MeshKRO.Zones;
    int widest = 0;
    if (zones.size() <= 1) {
        widest = std::max<int>(1, zones.isEmpty() ? 0 : int(zones[0].size()));
    } else {
        for (int z = 1; z < zones.size(); ++z) {
            QList<uint16_t>& list = zones[z];
            std::sort(list.begin(), list.end());
            widest = std::max<int>(widest, int(list.size()));
            if (z >= 2) {
                int p = 0;
                for (uint16_t q : std::as_const(zones[z - 1])) {
                    for (int i = p; i < list.size(); ++i) {
                        const auto node = MeshKRO.Nodes.constFind(uint8_t(list[i]));
                        if (node != MeshKRO.Nodes.constEnd() && node->Parent == q) {
                            // Positions before p are settled; a match is swapped to p, and nodes
                            // without a parent in the previous zone end up behind.
                            std::swap(list[p], list[i]);
                            ++p;
                        }
                    }
                }
            }
            for (int k = 0; k < list.size(); ++k) {
                auto node = MeshKRO.Nodes.find(uint8_t(list[k]));
                if (node != MeshKRO.Nodes.end())
                    node->Column = k;
            }
        }
    }
    // Undiscovered nodes have no parent to follow, so address order alone sets their columns.
    if (!zones.isEmpty()) {
        QList<uint16_t>& list = zones[0];
        std::sort(list.begin(), list.end());
        widest = std::max<int>(widest, int(list.size()));
        for (int k = 0; k < list.size(); ++k) {
            auto node = MeshKRO.Nodes.find(uint8_t(list[k]));
            if (node != MeshKRO.Nodes.end())
                node->Column = k;
        }
    }
    // The field holds one byte, so larger widths are capped instead of wrapping. It is stored
    // first because NetworkMapSize reads it.
    MeshKRO.WidestZone = uint8_t(std::min(widest, 255));
    const TMapSize size = NetworkMapSize();
    NetworkHost().SetMapSize(size.Width, size.Height);
}
