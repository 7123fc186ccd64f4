/*
 * Switches prebonding on or off and clears prebonded MIDs by sending requests inside
 * RunNetworkOperation. The request form depends on where the command runs: at the main
 * coordinator, address 0 gets a coordinator request and other addresses a node request, while
 * elsewhere a forward request carries the node command. Enabling and disabling also read
 * MeshKRO.SingleNode and reset it when the run returns, so a caller must set it anew for each
 * single-node command.
 */
#include "network/prebonding.h"

#include "network/krorequest.h"
#include "network/meshkro.h"
#include "network/networkhost.h"
#include "network/networkloading.h"
#include "network/networkoperation.h"
#include "network/nodeaddressing.h"
#include "network/noderecord.h"
#include "state/project.h"
#include "state/setupide.h"

namespace {

// The prebonding data: mask, control byte, then zeros as the protocol form has them.
QByteArray PrebondingData(bool enable, bool withHWPID, bool v3) {
    // Two bytes come first; the withHWPID form adds four zeros when enabling from protocol 3.00 on
    // and two otherwise, giving 6 or 4 bytes in all.
    QByteArray d;
    d.append(char(CurrentProject ? CurrentProject->ORVNETMap.Mask : 0)).append(char(enable ? 1 : 0));
    if (withHWPID)
        d.append(QByteArray(enable && v3 ? 4 : 2, '\0'));
    return d;
}

bool SetPrebonding(bool enable) {
    const bool single = MeshKRO.SingleNode;
    TNetworkOperation op;
    op.Action = enable ? QStringLiteral("ActionPrebondEnable") : QStringLiteral("ActionPrebondDisable");
    op.OnlyAtCoordinator = true;
    const bool ok = RunNetworkOperation(op, [enable, single] {
        const int t = MeshKRO.NodeAddress;
        const QString word = enable ? QStringLiteral("Enable") : QStringLiteral("Disable");
        // 0x00FF is the broadcast address, used when no single node is chosen.
        const int device = single ? t : 0x00FF;
        if (single)
            LogOperation(word + QStringLiteral(" prebonding - Address: %1").arg(t));
        else
            LogOperation(word + QStringLiteral(" prebonding (broadcast)"));
        MeshKRO.ShowErrors = single;
        const int id = ProjectVersionID();
        const bool v3 = ProjectProtocol() >= 0x300;
        const QByteArray d = PrebondingData(enable, id > 0, v3);
        if (AtMainCoordinator()) {
            if (device == 0)
                SetCoordinatorRequest(0, 0x11, d);
            else
                SetKRORequest(uint16_t(device), 1, 0x04, d);
        } else {
            // The forward form carries the node's command, also for the coordinator.
            SetForwardRequest(device, 1, 0x04, PrebondingData(enable, true, v3));
        }
        MeshKRO.ShowStatus = true;
        if (single)
            SendOrFail();
        else
            SendKRORequest();
        // The broadcast is followed by a separate request to the coordinator itself, with the same
        // data, when the project's version index is above 0.
        if (!single && id > 0 && AtMainCoordinator()) {
            SetCoordinatorRequest(0, 0x11, d);
            MeshKRO.ShowStatus = true;
            SendKRORequest();
        }
    });
    MeshKRO.SingleNode = false;
    return ok;
}

} // namespace

bool EnablePrebonding() {
    return SetPrebonding(true);
}

bool DisablePrebonding() {
    return SetPrebonding(false);
}

bool ClearPrebonded() {
    TNetworkOperation op;
    op.OnlyAtCoordinator = true;
    op.RefreshState = false;
    return RunNetworkOperation(op, [] {
        const int t = MeshKRO.NodeAddress;
        LogOperation(QStringLiteral("Clear prebonded MID"));
        SetRequestFlags(true, false);
        if (AtMainCoordinator()) {
            ReadNetworkState(SetupIDE.ORVNETNMLog == 2);
            // A log setting of 1 turns LogPackets on for the clearing request, though
            // ReadNetworkState above got false; 2 gives true to both.
            MeshKRO.LogPackets = SetupIDE.ORVNETNMLog == 1 || SetupIDE.ORVNETNMLog == 2;
            if (t == 0)
                SetCoordinatorRequest(0, 0x10);
            else
                SetKRORequest(uint16_t(t), 1, 0x03);
        } else {
            SetForwardRequest(t, 1, 0x03);
        }
        MeshKRO.ShowStatus = true;
        SendOrFail();
    });
}
