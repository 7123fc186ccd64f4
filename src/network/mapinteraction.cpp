/*
 * Holds the logic behind the mouse and menu actions of the network map: zoom steps, route
 * highlighting, band selection, node search and the content of the node menu. The functions work
 * on the shared MeshKRO model and return plain values or change its fields; they draw nothing
 * themselves. Zoom and highlight keep their state in MeshKRO between calls, so each call builds on
 * what the previous one left.
 */
#include "network/mapinteraction.h"

#include "network/meshkro.h"
#include "network/networkmapdraw.h"

#include <cstdlib>

void MapZoomIn() {
    float scale = float(MeshKRO.Scale * 1.1);
    // The limit flag is set only when a step would go past the maximum; landing exactly on it
    // leaves the flag clear until the next step. A step in one direction always releases the limit
    // of the other.
    if (scale > MapZoomMax) {
        scale = MapZoomMax;
        MeshKRO.ZoomInLimit = true;
    }
    MeshKRO.Scale = scale;
    MeshKRO.ZoomOutLimit = false;
}

void MapZoomOut() {
    float scale = float(MeshKRO.Scale / 1.1);
    if (scale < MapZoomMin) {
        scale = MapZoomMin;
        MeshKRO.ZoomOutLimit = true;
    }
    MeshKRO.Scale = scale;
    MeshKRO.ZoomInLimit = false;
}

bool HighlightRoute(int address) {
    // The cast wraps, so 256 would find node 0. The range test below rejects such an address
    // before the result is used.
    const auto node = MeshKRO.Nodes.constFind(uint8_t(address));
    if (address < 0 || address > MeshMaxNode || node == MeshKRO.Nodes.constEnd())
        return false;
    // Must run before HighlightNode is overwritten, since the old route is unmarked through that
    // copy. An invalid address has returned by now and leaves the old highlight as it was.
    ClearHighlight();
    MeshKRO.HighlightNode = *node;
    MarkRoute(MeshKRO.HighlightNode, true);
    MeshKRO.Highlighted = true;
    return true;
}

void ClearHighlight() {
    if (MeshKRO.Highlighted)
        MarkRoute(MeshKRO.HighlightNode, false);
    MeshKRO.Highlighted = false;
}

// A movement of a few pixels counts as a click: (3, 2) selects without Shift and does not with it,
// whatever Ctrl is. A real band such as (20, 4) selects unless Ctrl is held.
bool BandSelects(int dx, int dy, bool shift, bool ctrl) {
    dx = std::abs(dx);
    dy = std::abs(dy);
    if (dx < 5 && dy < 5 && shift)
        return false;
    if (dx <= 5 && dy <= 5)
        return true;
    return !ctrl;
}

TFindResult FindNode(int mode, const QString& text) {
    TFindResult r;
    // Mode 2 reads hexadecimal, so "10" means 16 there and 10 in the other modes. Text that does
    // not parse leaves Number false and ends the search.
    const uint value = text.toUInt(&r.Number, mode == 2 ? 16 : 10);
    if (!r.Number)
        return r;
    // Nodes are visited in ascending address order, so the lowest address wins when several match.
    // The MID is compared as unsigned because one with its top bit set is held as a negative
    // number.
    for (const TMeshNode& n : std::as_const(MeshKRO.Nodes)) {
        const bool match = mode == 0   ? n.Address == value
                           : mode == 1 ? n.VRN == value
                                       : uint32_t(n.MID) == value;
        if (match) {
            r.Address = n.Address;
            break;
        }
    }
    return r;
}

QString NodeMIDText(int address) {
    const auto node = MeshKRO.Nodes.constFind(uint8_t(address));
    if (address < 0 || address > MeshMaxNode || node == MeshKRO.Nodes.constEnd())
        return QString();
    // Padded to eight digits: 0x1A2B gives "00001A2B".
    return QStringLiteral("%1").arg(uint32_t(node->MID), 8, 16, QLatin1Char('0')).toUpper();
}

QString NodeMenuHeader(int address) {
    return address == 0 ? QStringLiteral("Coordinator Address: 0")
                        : QStringLiteral("Node Address: %1").arg(address);
}

// Builds the menu as a list in display order, where an entry with an empty action name is a
// separator. A map click beside any node gives only the two selection entries. Outside the map,
// the bond flag of the address enables or disables most entries; on the map, they depend on the
// address, the network and the protocol version.
QList<TNodeMenuItem> NodeMenuItems(const TNodeMenuContext& c) {
    QList<TNodeMenuItem> items;
    const auto add = [&](const char* action, bool enabled = true) {
        items.append({QLatin1String(action), enabled});
    };
    const auto separator = [&] { items.append({QString(), true}); };
    if (c.Map && c.Address < 0) {
        add("ActionPopupSelectAllNode");
        add("ActionPopupDeselectAllNode");
        return items;
    }
    const int a = c.Address;
    const bool N = c.MainNetwork, R = c.RemoteBond;
    const uint16_t V = c.KROVersion;
    const auto node = MeshKRO.Nodes.constFind(uint8_t(a));
    // Guards each access to node below: for an address out of range or not in the model, the
    // iterator must not be dereferenced.
    const bool known = a >= 0 && a <= MeshMaxNode && node != MeshKRO.Nodes.constEnd();
    const bool osRead = known && (node->StateOS == vsEarlier || node->StateOS == vsLast);
    // Address 0 of the main network is the one case that gets ActionBackupC instead of the node
    // backup.
    const bool nodeBackup = a > 0 || (!N && a == 0);
    const auto prebonding = [&](bool enabled) {
        add("ActionPopupPrebondEnable", enabled);
        add("ActionPopupPrebondDisable", enabled);
        add("ActionClearPrebonded", enabled);
    };
    if (!c.Map) {
        // An address out of range counts as not bonded, which also keeps the array access within
        // bounds.
        const bool b = a >= 0 && a < MeshAddressCount && MeshKRO.Bonded[a];
        add("ActionPopupBondNode", !b);
        add("ActionRemoveBond", b);
        add("ActionRebondNode", !b);
        add("ActionRemoveAdr", b);
        separator();
        prebonding(R && b && (a != 0 || N));
        separator();
        if (N || a != 0)
            add("ActionSendPacket", b);
        add("ActionLEDRPulse", b);
        add("ActionLEDROn", b);
        add("ActionLEDRoff", b);
        add("ActionOSRead", b);
        separator();
        add("ActionConfigureTR", b && V >= 0x0222);
        add("ActionResetTR", b);
        add("ActionRestartTR", b && V >= 0x0220);
        separator();
        add("ActionEnumeration", MeshKRO.Loaded && b);
        if (c.KROVersionID != 0) {
            if (nodeBackup)
                add("ActionPopupBackupNode", b && MeshKRO.Loaded);
            else
                add("ActionBackupC", MeshKRO.Loaded);
        }
        add("ActionPopupCopyMID", osRead);
        return items;
    }
    if (N || a != 0)
        add("ActionSendPacket");
    add("ActionLEDRPulse");
    add("ActionLEDROn");
    add("ActionLEDRoff");
    add("ActionOSRead");
    if (a > 0) {
        separator();
        add("ActionRemoveBond");
        add("ActionRemoveAdr");
        separator();
        prebonding(R);
        // Peripherals 0 and 1 must both be present. The table is tested first because it is absent
        // until something has filled it.
        const bool nestedCoordinator =
            known && node->Peripherals && node->Peripherals->contains(1) && node->Peripherals->contains(0);
        if (V >= 0x0212 && N && nestedCoordinator) {
            separator();
            add("ActionPopupSwitchToNested");
        }
    } else {
        if (c.KROVersionID != 0 && N) {
            separator();
            prebonding(R);
        }
        if (!N && V >= 0x0212) {
            separator();
            add("ActionPopupSwitchToMain");
        }
    }
    separator();
    add("ActionConfigureTR", V > 0x0221);
    add("ActionResetTR");
    add("ActionRestartTR", V > 0x0219);
    separator();
    add("ActionEnumeration", MeshKRO.Loaded);
    if (c.KROVersionID != 0)
        add(nodeBackup ? "ActionPopupBackupNode" : "ActionBackupC", MeshKRO.Loaded);
    add("ActionPopupCopyMID", osRead);
    return items;
}
