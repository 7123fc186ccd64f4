/*
 * Holds the one global network model and the operations that empty it, and passes calls for the
 * window to a replaceable host. Freeing drops the nodes and zones first and tells the host
 * afterwards, so views that redraw on the call find an empty model.
 */
#include "network/meshkro.h"

#include "network/networkhost.h"
#include "state/project.h"

#include <algorithm>

TMeshKRO MeshKRO;

namespace {
TNetworkHost DefaultHost;
TNetworkHost* InstalledHost = nullptr;
} // namespace

TNetworkHost& NetworkHost() {
    return InstalledHost ? *InstalledHost : DefaultHost;
}

// Null returns to the default host. The pointer is not owned, so a host must stay alive while it
// is installed.
void SetNetworkHost(TNetworkHost* host) {
    InstalledHost = host;
}

void ClearNodeFlags() {
    MeshKRO.BondedCount = 0;
    MeshKRO.DiscoveredCount = 0;
    MeshKRO.Bonded.fill(false);
    MeshKRO.Discovered.fill(false);
}

void FreeNetworkModel() {
    MeshKRO.Nodes.clear();
    ++MeshKRO.ModelSerial;
    MeshKRO.Zones.clear();
    MeshKRO.Loaded = false;
    MeshKRO.Highlighted = false;
    MeshKRO.SelectionActive = false;
    TNetworkHost& host = NetworkHost();
    host.ShowCoordinatorMID(QString());
    host.UpdateNetworkActions(true);
    ShowNetworkStatistics(true);
    host.NetworkModelFreed();
    if (CurrentProject)
        CurrentProject->ORVNETMap.ExpandTreeTableView.SelectPosition = 0;
}

void ResetNetworkModel() {
    if (MeshKRO.Loaded)
        FreeNetworkModel();
    ClearNodeFlags();
    NetworkHost().DrawAddressGrid();
}

void AddressListToBitmap(QList<uint16_t>& list, std::array<uint8_t, MeshBitmapSize>& bitmap) {
    std::sort(list.begin(), list.end());
    bitmap.fill(0);
    for (uint16_t a : list) {
        // Address 10 sets bit 2 of byte 1; 240 would need byte 30 and is skipped.
        if (a / 8 < MeshBitmapSize)
            bitmap[a / 8] |= uint8_t(1 << (a % 8));
    }
}

void ShowNetworkStatistics(bool clear) {
    NetworkHost().ShowStatistics(clear, int(MeshKRO.Zones.size()) - 1, MeshKRO.BondedCount,
                                 MeshKRO.DiscoveredCount);
}

TMeshNode NewMeshNode(uint8_t address) {
    TMeshNode n;
    n.Address = address;
    return n;
}
