#pragma once

#include "network/meshkro.h"
#include "network/networkloading.h"

#include <QList>
#include <QPair>

#include <new>

// Networks for the map: MeshKRO built as loading builds it, without a coordinator behind it.
namespace MapModel {

inline void Reset() {
    MeshKRO.~TMeshKRO();
    new (&MeshKRO) TMeshKRO();
}

// Discovered nodes as (address, parent) pairs, parents before children, and bonded nodes that were
// not discovered. Zones follow the parents; VRNs the order of the list.
inline void Build(const QList<QPair<int, int>>& discovered, const QList<int>& undiscovered = {}) {
    Reset();
    MeshKRO.Zones = {QList<uint16_t>()};
    TMeshNode c = NewMeshNode(0);
    c.MID = int32_t(0x81234567);
    c.Column = 1;
    c.Accessible = true;
    c.StateNetwork = c.StateAccessible = c.StateValue = c.StateOS = c.StateEnumeration = vsLast;
    MeshKRO.Nodes.insert(0, c);
    int vrn = 0;
    for (const auto& [address, parent] : discovered) {
        TMeshNode n = NewMeshNode(uint8_t(address));
        const int zone = parent == 0 ? 1 : MeshKRO.Nodes[uint8_t(parent)].Zone + 1;
        n.Row = zone;
        n.Zone = uint8_t(zone);
        n.Parent = uint8_t(parent);
        n.VRN = uint8_t(++vrn);
        n.IsDiscovered = true;
        n.MID = int32_t(0x81000000u + uint32_t(address));
        n.StateNetwork = vsLast;
        while (MeshKRO.Zones.size() <= zone)
            MeshKRO.Zones.append(QList<uint16_t>());
        MeshKRO.Zones[zone].append(uint16_t(address));
        MeshKRO.Nodes.insert(uint8_t(address), n);
        MeshKRO.Bonded[address] = MeshKRO.Discovered[address] = true;
        MeshKRO.MaxZone = std::max<uint8_t>(MeshKRO.MaxZone, uint8_t(zone));
    }
    for (int address : undiscovered) {
        TMeshNode n = NewMeshNode(uint8_t(address));
        n.MID = int32_t(0x81000000u + uint32_t(address));
        n.StateNetwork = vsLast;
        MeshKRO.Zones[0].append(uint16_t(address));
        MeshKRO.Nodes.insert(uint8_t(address), n);
        MeshKRO.Bonded[address] = true;
    }
    MeshKRO.BondedCount = uint8_t(discovered.size() + undiscovered.size());
    MeshKRO.DiscoveredCount = uint8_t(discovered.size());
    ArrangeZones();
    MeshKRO.Loaded = true;
    MeshKRO.Scale = 1;
}

// The coordinator and nothing else.
inline void CoordinatorOnly() {
    Build({});
}

// 239 nodes, each the parent of the next.
inline void Chain() {
    QList<QPair<int, int>> d;
    for (int a = 1; a <= 239; ++a)
        d.append({a, a - 1});
    Build(d);
}

// Eight nodes around the coordinator.
inline void Star() {
    QList<QPair<int, int>> d;
    for (int a = 1; a <= 8; ++a)
        d.append({a, 0});
    Build(d);
}

// Three zones: 1..4 under the coordinator, 5..8 under them, 9 and 10 under 5 and 8; 11 and 12
// bonded but not discovered.
inline void Tree() {
    Build({{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 1}, {6, 2}, {7, 2}, {8, 4}, {9, 5}, {10, 8}}, {11, 12});
}

// Bonded nodes 1..count spread over zones of perZone nodes (each node's parent in the zone above).
inline void Wide(int count, int perZone) {
    QList<QPair<int, int>> d;
    for (int a = 1; a <= count; ++a) {
        const int zone = (a - 1) / perZone;
        d.append({a, zone == 0 ? 0 : a - perZone});
    }
    Build(d);
}

} // namespace MapModel
