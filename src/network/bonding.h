#pragma once

#include <QList>

#include <cstdint>

// Bonding and unbonding of nodes, each one network operation; false when it did not run to its end.
// The inputs are the project's network-manager settings (the window's bonding controls write them):
// RemoteBond (the bonding way), Address (the bonding address), AutoAddr, UnbondOnlyC. With
// MeshKRO.SingleNode set (the map's popup), the address is MeshKRO.NodeAddress and Auto address is
// ignored; the operations clear SingleNode when they end.

// "Bond Node": local bonding, or remote bonding of the modules the prebonded lists hold.
bool BondNode();
// "Rebond Node", "Unbond Node" (asks first), "Clear All Bonds" (asks first), "Remove Node Address"
// (of MeshKRO.NodeAddress).
bool RebondNode();
bool UnbondNode();
bool ClearAllBonds();
bool RemoveNodeAddress();

// One module of remote bonding's prebonded list: the device that reported it first, its MID and
// user data, and the address it was authorised to (empty while not authorised, "254" without space).
struct TPrebonded {
    int Device = 0;
    uint32_t MID = 0;
    uint32_t UserData = 0;
    QString Address;
};
