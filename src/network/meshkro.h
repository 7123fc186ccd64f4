#pragma once

#include "device/kroexchange.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace OrvNetMap {
// One peripheral of a node as its enumeration described it.
struct TPeripheral {
    uint8_t Number = 0;
    uint8_t PerType = 0;
    uint8_t ExtType = 0;
    uint8_t Par1 = 0;
    uint8_t Par2 = 0;
    QByteArray Data;
};
using TPeripherals = QMap<uint8_t, TPeripheral>;
} // namespace OrvNetMap

// One remotely bonded (prebonded) module.
struct TRemoteBondData {
    int32_t MID = 0;
    int32_t UserData = 0;
};

// Which reading of a group of node values is shown: never read, read earlier, read by the last
// operation.
enum TValueState : uint8_t { vsNever = 0, vsEarlier = 1, vsLast = 2 };

// One device of the network: the coordinator or a node.
struct TMeshMapItem {
    uint8_t Address = 0;
    int32_t MID = 0; // negative (bit 31) for a KRM module
    uint8_t Parent = 0;
    uint8_t VRN = 0;
    uint8_t Zone = 0; // raw; shown as Zone - 1
    bool IsDiscovered = false;
    uint8_t Value = 0;
    bool Accessible = false;
    uint8_t OSVersion = 0;
    uint8_t ModuleIndex = 0;
    uint8_t PIC = 0;
    uint16_t OSBuild = 0;
    uint8_t OSFlags = 0;
    uint8_t RSSI = 0; // raw; shown as value - 130 dBm
    uint8_t SupplyVoltage = 0;
    uint8_t StateNetwork = vsNever;
    uint8_t StateAccessible = vsNever;
    uint8_t StateValue = vsNever;
    uint8_t StateOS = vsNever;
    uint8_t StateEnumeration = vsNever;
    uint8_t StatePeripherals = vsNever;
    uint8_t StatePrebond = vsNever;
    uint8_t StateFRC = vsNever;
    uint16_t KROVersion = 0; // bit 7 marks a demo version
    uint8_t UserPeripherals = 0;
    uint8_t StdPeripherals = 0;
    uint16_t HWPID = 0;
    uint16_t HWPIDVersion = 0;
    uint8_t EnumFlags = 0;
    std::array<uint8_t, 64> TRConfig{};
    QList<TRemoteBondData> RemoteBonds;
    bool HandlerMissing = false;
    bool SensorExpected = false;
    bool FRCSelected = false;
    uint8_t FRCValueType = 0;
    uint16_t FRCValue = 0;
    QString FRCText;
    QString FRCQuantity;
    // Absent when the node's peripherals were never read.
    std::optional<OrvNetMap::TPeripherals> Peripherals;
};

// A node as the map and the table place it.
struct TMeshNode : TMeshMapItem {
    int32_t Row = 0;    // the zone as map row; 0 for the coordinator and undiscovered nodes
    int32_t Column = 0; // position within its zone list; 1 for the coordinator
    uint8_t Flag1 = 0;
    uint8_t Flag2 = 0;
};

constexpr int MeshAddressCount = 240; // 0 the coordinator, 1 to 239 nodes
constexpr int MeshMaxNode = 239;
constexpr int MeshBroadcast = 255;
constexpr int MeshBitmapSize = 30;

// The network manager's one request buffer together with the network model.
struct TMeshKRO : TKROExchange {
    bool ShowErrors = false;
    bool CoordinatorCheck = false;
    bool Loaded = false;
    bool Restoring = false;
    bool SingleNode = false;
    bool NetworkRM4x = false;
    bool RequireFRC = false;
    bool Highlighted = false;
    bool ConfigLoaded = false;
    // Map view: scale, zoom limits, the picked and the highlighted node.
    double Scale = 0;
    bool ZoomInLimit = false;
    bool ZoomOutLimit = false;
    bool PickedValid = false;
    TMeshNode PickedNode;
    TMeshNode HighlightNode;
    int32_t NodeAddress = 0;
    // Map drag state: nodes selected on the map, the rubber band between two view points, a press
    // on a node's FRC check box, a drag that moved the view; and a hit on the address grid.
    bool SelectionActive = false;
    bool BandActive = false;
    QPoint BandStart;
    QPoint BandEnd;
    bool PickedCheckBox = false;
    bool DragMoved = false;
    bool GridPicked = false;
    uint8_t BatchMode = 0;
    TMeshMapItem Coordinator;
    QString CoordinatorMID;
    uint8_t DiscoveredCount = 0;
    uint8_t MaxZone = 0;
    uint8_t WidestZone = 0;
    std::array<bool, MeshAddressCount> Bonded{};
    std::array<bool, MeshAddressCount> Discovered{};
    std::array<bool, 16> BlockUsed{};
    std::array<uint8_t, 241> MemVRN{};
    std::array<uint8_t, 241> MemZone{};
    std::array<uint8_t, 241> MemParent{};
    std::array<uint8_t, 961> MemMID{};
    // Zone list 0: bonded nodes not discovered; zone list k: discovered nodes of raw zone k.
    QList<QList<uint16_t>> Zones;
    QMap<uint8_t, TMeshNode> Nodes;
    // Moves on whenever the model is freed. Requests serve the window's events while they wait, so
    // the user may clear or replace the model meanwhile: work that read a record tells by this
    // whether the model it read from is still the one loaded.
    uint32_t ModelSerial = 0;
    QList<uint16_t> Selected; // nodes the user selected for FRC
    // Service mode: the snapshot of the module attached in a session (its identification, the
    // first bytes of its peripheral enumeration and node information, its peripherals), and the
    // flag of a running restore, whose refused block means a different access password.
    std::array<uint8_t, 11> KSMModuleInfo{};
    std::array<uint8_t, 12> KSMEnumeration{};
    std::array<uint8_t, 12> KSMNodeInfo{};
    OrvNetMap::TPeripherals KSMPeripherals;
    bool RestoreRunning = false;
};

extern TMeshKRO MeshKRO;

// Clears the counts and the bonded and discovered flags.
void ClearNodeFlags();
// Drops the nodes and the zone lists, clears Loaded and resets the network views.
void FreeNetworkModel();
// FreeNetworkModel when a model is loaded, then ClearNodeFlags; redraws the address grid.
void ResetNetworkModel();
// Sorts the list ascending and sets bit (a mod 8) of byte (a div 8) for each address a; addresses
// beyond the bitmap are left out.
void AddressListToBitmap(QList<uint16_t>& list, std::array<uint8_t, MeshBitmapSize>& bitmap);
// Writes the zone, bonded and discovered counts into the manager's fields, or empties them.
void ShowNetworkStatistics(bool clear);
// A fresh node record for an address (every field defined, nothing of an earlier node).
TMeshNode NewMeshNode(uint8_t address);
