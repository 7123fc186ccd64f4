#pragma once

#include "sim/simcoordinator.h"

class SimMeshServices;

#include <QByteArray>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

// The network behind a simulated coordinator, as the protocol describes it: the coordinator's own
// peripherals (enumeration, OS read, address information, bonded and discovered maps, network
// memory in the block form before protocol 3.00 and the 16-bit address form from 3.00 on), a bond
// table of up to 239 nodes, a link graph with RSSI and a breadth-first discovery that gives every
// reached node its zone, parent and virtual routing number. Per-request faults and delays edit the
// answer before it goes out. The bond table changes by the coordinator's requests: bond a waiting
// module, rebond, remove a bond, clear all bonds, set a node's MID. The coordinator's parameters (protocol
// parameters, hops, FRC response time) answer their previous value; coordinator and node peripherals hand out
// their backup blocks with the count of blocks still to come; discovered nodes answer their OS read and
// enumeration, also carried in a forward request; FRC commands (2-bit, 1-byte, 2-byte, all nodes or a
// selection) collect the answer of every reachable node that answers in time and keep what does not fit the
// response for the extra result. Install it as the script of a SimCoordinator. Thread-safe.
class SimMesh {
public:
    struct Node {
        bool Bonded = false;
        uint32_t MID = 0;
        bool Discovered = false;
        uint8_t VRN = 0, Zone = 0, Parent = 0;
        // What the node answers for itself.
        uint8_t OSVersion = 0x41, McuType = 0xB4;
        uint16_t OSBuild = 0x08C0;
        uint16_t KROVersion = 0x0302;
        uint8_t Embedded = 0x02; // node peripheral
        int BackupBlocks = 2;    // backup blocks of the node peripheral
    };
    // The coordinator module.
    struct Coordinator {
        uint16_t KROVersion = 0x0302;
        bool NewForm = true;         // requests carry the hardware profile id
        uint8_t RFMode = 1;          // enumeration flags: 1 STD, 2 LP
        uint8_t Peripherals3 = 0x1D; // coordinator, OS, EEPROM, external EEPROM
        uint8_t Peripherals4 = 0x20; // FRC
        uint16_t HWPID = 0x0000, HWPIDVersion = 0x0000;
        uint8_t UserPeripherals = 0;
        uint32_t MID = 0x81234567;
        uint8_t OSVersion = 0x41;
        uint8_t McuType = 0xB4; // module type code in the high nibble, MCU in the low one
        uint16_t OSBuild = 0x08C0;
        uint8_t RSSI = 0x50, SupplyVoltage = 0x20, OSFlags = 0x01;
        bool RM4x = true;
        bool MissingCustomHandler = false;
        int BackupBlocks = 6; // backup blocks of the coordinator peripheral
    };
    // Edits the answer to one request (a fault, a delay); return false to leave it as it is.
    using Fault = std::function<bool(const QByteArray& request, SimCoordinator::Answer& answer)>;

    SimMesh();
    // Answers through this mesh from now on.
    void AttachTo(SimCoordinator& coordinator);

    Coordinator GetCoordinator() const;
    void SetCoordinator(const Coordinator& c);
    // Bonds a node (removing it when mid is empty).
    void Bond(uint8_t address, uint32_t mid);
    void Unbond(uint8_t address);
    // The protocol version a bonded node reports for itself.
    void SetNodeKROVersion(uint8_t address, uint16_t version);
    // A module waiting for a bond (its button pressed); the coordinator's bond request takes the
    // oldest. Without one a bond request fails (response code 1).
    void OfferModule(uint32_t mid);
    // A radio link between two devices (0 the coordinator) with the RSSI each side hears.
    void Link(uint8_t a, uint8_t b, uint8_t rssi = 0x60);
    // Bonds nodes 1..count (each with NodeMID) in chains of perZone nodes per zone: the nodes of zone 1
    // hear the coordinator, each node of a later zone hears one node of the zone before.
    void BuildChain(int count, int perZone);
    static uint32_t NodeMID(int address) { return 0x81000000u + uint32_t(address); }
    // Breadth-first discovery from the coordinator over the links between bonded nodes, at most
    // maxZone zones deep (0 sets no limit: a discovery request's limit of 0 means the whole mesh);
    // writes VRN, zone and parent into the network memory. Returns the number of discovered nodes.
    int Discover(uint8_t maxZone = 0);
    Node GetNode(uint8_t address) const;
    // The network memory erased (0xFF) as after a failed write.
    void EraseNetworkMemory();
    // The coordinator reports this many bonded nodes instead of the true count.
    void ReportBondedCount(std::optional<int> count);
    void SetFault(Fault fault);
    // The time the coordinator takes to answer its own requests.
    void SetResponseMs(int ms);
    int ReadBlockBytes() const;
    // What a reachable node answers to an FRC command (0 means no answer; 2-bit commands use the
    // two low bits). The default: 2-bit 1 (bit 0 of a working node), 1-byte 0x40 + address, 2-byte
    // 0x4000 + address. Nodes that are not discovered never answer.
    using FRCAnswer = std::function<uint16_t(uint8_t address, uint8_t command)>;
    void SetFRCAnswer(FRCAnswer answer);
    // The coordinator's parameters as last written: protocol parameters, hops (TX, RX), FRC.
    QByteArray Parameters() const;

    // Further peripherals of the devices (0 the coordinator, else a reachable node): the whole
    // request goes to the handler before the built-in answers; nullopt leaves it to them. A
    // broadcast reaches every discovered node through it (no answer goes back). Called with the
    // mesh locked: the handler keeps its own state.
    using Peripheral =
        std::function<std::optional<SimCoordinator::Answer>(uint8_t address, const QByteArray& request)>;
    void SetPeripheralHandler(Peripheral handler);
    // FRC commands of a richer kind (embedded requests, memory reads): a reachable node's answer
    // from the command and its data after the selection bitmap; nullopt falls back to SetFRCAnswer.
    using FRCNode =
        std::function<std::optional<uint16_t>(uint8_t address, uint8_t command, const QByteArray& data)>;
    void SetFRCNodeHandler(FRCNode handler);
    // The faults of the nodes themselves as an FRC meets them. A node takes part in an FRC by running
    // a request of its own: the embedded request of an acknowledged broadcast (0x02, 0x81), else the
    // FRC command (PNUM 0x0D, the command as PCMD, HWPID 0xFFFF, the user data). That request, addressed
    // to the node, goes to the fault with an answer due at once (ResponseMs 0): a node whose answer it
    // withholds gives nothing (0, as a node out of reach), one it delays past the FRC response time
    // misses its timeslot and gives nothing either, and in an acknowledged broadcast - bits one whose
    // request it fails with an error code gives the second bit alone. Confirmations and response
    // headers pass between the coordinator and its host only and play no part. Called with the mesh
    // locked: the fault keeps its own state.
    void SetFRCFault(Fault fault);
    // An FRC takes a slot per bonded node plus, for commands that run a request in the nodes, the
    // response time the FRC parameter sets.
    static int FRCDurationMs(int bonded, uint8_t command, uint8_t parameter);
    // The time the nodes have to make their answers, by the FRC parameter's bits 4 to 6.
    static int FRCResponseMs(uint8_t parameter);

    SimCoordinator::Answer Answer(const QByteArray& request);
    // Prebonding, batches, restore and the devices' other services (nullptr: the core alone).
    void SetServices(SimMeshServices* services);

private:
    QByteArray Enumeration() const;
    QByteArray OSRead() const;
    QByteArray BackupBlock(int index, int count, uint8_t seed) const;
    SimCoordinator::Answer NodeAnswer(uint8_t address, uint8_t pnum, uint8_t pcmd,
                                      const QByteArray& data) const;
    SimCoordinator::Answer Parameter(QByteArray& value, const QByteArray& data);
    SimCoordinator::Answer FRC(bool selective, const QByteArray& data);
    SimCoordinator::Answer BondRequest(uint8_t pcmd, const QByteArray& data);
    int BondedCountLocked() const;
    QByteArray Bitmap(bool discovered) const;
    std::optional<QByteArray> MemoryRead(const QByteArray& data) const;
    SimCoordinator::Answer CoordinatorAnswer(uint8_t pnum, uint8_t pcmd, const QByteArray& data);

    mutable std::mutex FMutex;
    Coordinator FCoordinator;
    std::array<Node, 240> FNodes{};
    std::map<std::pair<int, int>, uint8_t> FLinks;
    // Network memory: VRN, zone and parent per address, and the 16-bit values of the older form.
    std::array<uint8_t, 256> FMemVRN{}, FMemZone{}, FMemParent{};
    std::optional<int> FReportedBonded;
    QByteArray FKROParams = QByteArray(1, '\0'), FHops = QByteArray(2, '\xFF'),
               FFRCParams = QByteArray(1, '\0');
    Fault FFault;
    FRCAnswer FFRCAnswer;
    Peripheral FPeripheral;
    FRCNode FFRCNode;
    Fault FFRCFault;
    std::deque<uint32_t> FWaiting;
    QByteArray FFRCExtra; // the part of the last FRC result that did not fit its response
    int FResponseMs = 30;
    SimMeshServices* FServices = nullptr;
};
