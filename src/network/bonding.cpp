/*
 * Joins nodes to the mesh and takes them out again by sending KRO requests to the coordinator and
 * the nodes. The public functions run their work as a lambda inside RunNetworkOperation, and a
 * check that fails leaves it by throwing ENetworkError. MeshKRO carries the bonded addresses, the
 * last request's state and the abort flag between the steps. Local bonding is a single request;
 * remote bonding first reads the lists of prebonded modules, then authorises them one by one, then
 * clears the lists. Prebonded holds the modules between these steps.
 */
#include "network/bonding.h"

#include "common/messagesink.h"
#include "logs/terminaldata.h"
#include "network/krorequest.h"
#include "network/meshkro.h"
#include "network/networkerror.h"
#include "network/networkhost.h"
#include "network/networkloading.h"
#include "network/networkoperation.h"
#include "network/nodeaddressing.h"
#include "network/noderecord.h"
#include "platform/clock.h"
#include "state/project.h"
#include "state/setupide.h"

namespace {

// Picture numbers for the steps of the progress dialog and for the rows of the prebonded list.
constexpr int ImageRunning = 151, ImageDone = 68, ImageAuthorized = 148, ImageNoSpace = 49;

// The index in this list is also the row number in the window, so both lists must be cleared and
// extended together. No MID occurs twice.
QList<TPrebonded> Prebonded;

// Needs an open project: BondNode, RebondNode, UnbondNode and ClearAllBonds test CurrentProject
// before anything here is called.
TORVNETMap& Settings() {
    return CurrentProject->ORVNETMap;
}

// Ends an operation after a check that showed its own box.
[[noreturn]] void Refuse(const QString& text) {
    InfoShow(0, mtWarning, text, cbOK, 320, 0);
    throw ENetworkError(NetFail::KROBreak);
}

// Callers pass the address just assigned plus one as the next proposal. After 239 that would be
// 240, which is clamped back to 239. The setting and the window get the same clamped value.
void SetBondAddress(int address) {
    const int shown = std::clamp(address, 1, MeshMaxNode);
    Settings().Address = shown;
    CurrentProject->Modifi();
    NetworkHost().ShowBondAddress(shown);
}

// Authorize calls this after each success, since its next round depends on the bonded addresses
// and their count.
void ReloadState() {
    ReadNetworkState(SetupIDE.ORVNETNMLog == 2);
}

// The batch request of the OS peripheral: sub-requests [length, PNUM, PCMD, (HWPID), data], then 0.
QByteArray SubRequest(uint8_t pnum, uint8_t pcmd, bool hwpid, const QByteArray& data = QByteArray()) {
    // The length byte counts itself, PNUM, PCMD, the two HWPID bytes if present, and the data.
    // SubRequest(1, 1, true) gives 05 01 01 FF FF; without HWPID it is 03 01 01.
    QByteArray r;
    r.append(char(3 + (hwpid ? 2 : 0) + data.size())).append(char(pnum)).append(char(pcmd));
    if (hwpid)
        r.append(char(0xFF)).append(char(0xFF));
    return r + data;
}

// The node removes its bond and resets.
QByteArray RemoveBondBatch() {
    // Removing the bond has to stand before the reset, as the reset would cut off what follows it.
    // With HWPID the batch is 05 01 01 FF FF 05 02 01 FF FF 00.
    const bool hwpid = ProjectVersionID() > 0;
    return SubRequest(1, 1, hwpid) + SubRequest(2, 1, hwpid) + QByteArray(1, '\0');
}

// Address 0 in the request asks the coordinator to choose. The address that counts is therefore
// the one in the response, in both modes.
void LocalBond(int address, bool autoAddress) {
    TNetworkHost& host = NetworkHost();
    LogOperation(QStringLiteral("Bond local Node - Adress: ") +
                 (autoAddress ? QStringLiteral("Auto") : QString::number(address)));
    host.ShowBonding();
    // The coordinator refuses what its own limits forbid; the sender reports that refusal.
    SetCoordinatorRequest(0, 0x04, QByteArray() + char(autoAddress ? 0 : address) + char(0));
    SetRequestFlags(true, true);
    SendOrFail();
    if (MeshKRO.Abort.load())
        return;
    // Demands at least one byte of response before element 0 is read.
    RequireKROData(1);
    const int assigned = uint8_t(KROResponseData()[0]);
    host.StopProgressBar();
    host.SetStepState(1, ImageDone, QStringLiteral("Assigned address: %1").arg(assigned), false);
    SetBondAddress(assigned + 1);
    if (MeshKRO.Abort.load())
        return;
    ReloadState();
    FinishInDialog();
}

// Several devices can report the same module. The first report wins, so a module is authorised
// once and keeps the device that reported it first.
void AddPrebonded(int device, const TRemoteBondData& r) {
    for (const TPrebonded& p : std::as_const(Prebonded))
        if (p.MID == uint32_t(r.MID))
            return;
    Prebonded.append({device, uint32_t(r.MID), uint32_t(r.UserData), QString()});
    NetworkHost().AddPrebonded(device, uint32_t(r.MID), uint32_t(r.UserData));
}

void SetPrebondedRow(int row, const QString& text, int image) {
    Prebonded[row].Address = text;
    NetworkHost().SetPrebondedRow(row, text, image);
}

// Asks the bonded devices in address order for the modules they collected. One device that fails
// does not stop the round; it is counted and the next one is asked.
void ReadPrebondedLists() {
    TNetworkHost& host = NetworkHost();
    const bool v3 = ProjectProtocol() >= 0x300;
    SetRequestFlags(false, false);
    host.SetStepState(1, ImageRunning, QStringLiteral("Reading prebonded MIDs (Accessible Nodes: 0)"), true);
    host.SetStatusPanelProgress(1, MeshKRO.BondedCount);
    host.SetProgressPosition(0, 1, MeshKRO.BondedCount);
    int inaccessible = 0, position = 1;
    // With version ID 0 the coordinator is not asked, so the walk starts at node 1. Otherwise it
    // starts at 0, which still has to be marked in Bonded.
    const int first = ProjectVersionID() == 0 ? 1 : 0;
    for (int a = first; a <= MeshMaxNode; ++a) {
        if (!MeshKRO.Bonded[a])
            continue;
        host.SetProgressText(TNetworkHost::ptBargraf, QStringLiteral("Node address: %1").arg(a));
        if (a == 0)
            SetCoordinatorRequest(0, 0x0F);
        else
            SetDeviceRequest(a, 1, 0x02);
        // Sent directly and not through SendOrFail, because a failure here concerns one device
        // only. ERRKRO_FAIL is the one failed state that is not counted as inaccessible.
        if (SendKRORequest() && MeshKRO.State == ERRNO) {
            for (const TRemoteBondData& r : PrebondedRecords(KROResponseData(), v3))
                AddPrebonded(a, r);
        } else if (MeshKRO.State != ERRKRO_FAIL) {
            ++inaccessible;
        }
        host.SetStepState(1, ImageRunning,
                          QStringLiteral("Reading prebonded MIDs (Inaccessible Nodes: %1)").arg(inaccessible),
                          true);
        ++position;
        host.SetStatusPanelProgress(position, MeshKRO.BondedCount);
        host.SetProgressPosition(0, position, MeshKRO.BondedCount);
        if (MeshKRO.Abort.load())
            break;
    }
    // The loop only breaks on an abort; this check acts on it before the step is shown as done.
    CheckAbort();
    host.SetStepState(1, ImageDone,
                      QStringLiteral("Reading prebonded MIDs (Inaccessible Nodes: %1)").arg(inaccessible),
                      false);
    host.SetProgressText(TNetworkHost::ptBargraf, QString());
    host.SetProgressPosition(0, 0, 0);
    host.SetStatusPanelText(QString());
}

// The address proposed for the next authorisation: from A on, the first one not bonded (wrapping
// from 239 to 1); A itself when every address is taken.
int ProposedAddress(int a) {
    // The start must lie between 1 and 239. The walk never reaches 0, so starting there with every
    // address taken would not end. With 5 and 6 bonded, a start of 5 gives 7; with 239 and 1
    // bonded, 239 gives 2.
    int candidate = a;
    while (MeshKRO.Bonded[candidate]) {
        candidate = candidate >= MeshMaxNode ? 1 : candidate + 1;
        if (candidate == a)
            break;
    }
    return candidate;
}

void Authorize(bool autoAddress) {
    TNetworkHost& host = NetworkHost();
    const bool v3 = ProjectProtocol() >= 0x300;
    if (Prebonded.isEmpty()) {
        host.SetStepState(2, ImageDone, QStringLiteral("Authorized Nodes: 0"), false);
        return;
    }
    host.SetStepState(2, ImageRunning,
                      QStringLiteral("Authorization to address: ") +
                          (autoAddress ? QStringLiteral("Auto") : QString::number(Settings().Address)),
                      false);
    int authorized = 0;
    int noSpaceFrom = -1;
    for (int k = 0; k < Prebonded.size(); ++k) {
        // Worked out anew for each module, since the previous success moved the setting and took
        // an address.
        const int address = autoAddress ? 0 : ProposedAddress(std::clamp(Settings().Address, 1, MeshMaxNode));
        // On a full network ProposedAddress returns an address in use; leaving here keeps it from
        // being sent.
        if (MeshKRO.BondedCount >= MeshMaxNode) {
            host.SetStepState(
                2, ImageNoSpace,
                QStringLiteral("Authorization to address: no space (Authorized Nodes:%1)").arg(authorized),
                false);
            noSpaceFrom = k;
            break;
        }
        // The address is followed by the MID, low byte first: four bytes from protocol 0x300 on,
        // two before. Address 5 and MID 0x8100A1B2 give 05 B2 A1 00 81, or 05 B2 A1.
        QByteArray data(1, char(address));
        const uint32_t mid = Prebonded[k].MID;
        for (int i = 0; i < (v3 ? 4 : 2); ++i)
            data.append(char((mid >> (8 * i)) & 0xFF));
        SetCoordinatorRequest(0, 0x0D, data);
        MeshKRO.ShowStatus = true;
        SendOrFail();
        // Another error state than ERRKRO_FAIL is shown in a box and the loop goes on with the
        // next module; the failed row keeps its empty address.
        if (MeshKRO.State == ERRNO) {
            RequireKROData(1);
            const int assigned = uint8_t(KROResponseData()[0]);
            SetPrebondedRow(k, QString::number(assigned), ImageAuthorized);
            ++authorized;
            host.SetStepState(2, ImageRunning,
                              QStringLiteral("Authorization to address: %1 (Authorized Nodes: %2)")
                                  .arg(assigned)
                                  .arg(authorized),
                              false);
            SetBondAddress(assigned + 1);
            ReloadState();
        } else if (MeshKRO.State != ERRKRO_FAIL) {
            InfoShow(0, mtError, QStringLiteral("KRO error: ") + TerminalErrorToStr(MeshKRO.State), cbClose,
                     380, 2);
        }
        CheckAbort();
    }
    host.SetStepState(2, ImageDone, QStringLiteral("Authorized Nodes: %1").arg(authorized), false);
    if (noSpaceFrom >= 0)
        for (int k = noSpaceFrom; k < Prebonded.size(); ++k)
            SetPrebondedRow(k, QStringLiteral("254"), ImageNoSpace);
}

// Prebonding off and the collected MIDs cleared, in the coordinator and in every node.
void ClearPrebonding() {
    const bool hwpid = ProjectVersionID() > 0;
    const bool v3 = ProjectProtocol() >= 0x300;
    // The zero parameters that switch prebonding off take 2 bytes without HWPID, 4 with it, and 6
    // from protocol 0x300 on. The lengths in the sub-requests follow from this size.
    const QByteArray off(hwpid ? (v3 ? 6 : 4) : 2, '\0');
    // The result of the sending is not looked at: the authorised modules are bonded by now, and a
    // failed clearing does not undo that.
    auto send = [](uint16_t nadr, const QByteArray& batch) {
        SetKRORequest(nadr, 2, 0x05, batch);
        MeshKRO.ShowStatus = false;
        SendKRORequest();
    };
    // One broadcast is enough here. Its batch is 05 01 04 00 00 03 01 03 00: prebonding goes off
    // before the list is cleared, so nothing new can be collected in between.
    if (!hwpid) {
        send(0x00FF, SubRequest(1, 4, false, off) + SubRequest(1, 3, false) + QByteArray(1, '\0'));
        return;
    }
    send(CoordinatorNumber(),
         SubRequest(0, 0x11, true, off) + SubRequest(0, 0x10, true) + QByteArray(1, '\0'));
    send(0x00FF, SubRequest(1, 0x04, true, off) + SubRequest(1, 0x03, true) + QByteArray(1, '\0'));
}

void RemoteBond(bool autoAddress) {
    TNetworkHost& host = NetworkHost();
    // ReadPrebondedLists skips the coordinator for this version, so without a bonded node there
    // would be no list to read.
    if (ProjectVersionID() == 0 && MeshKRO.BondedCount == 0)
        Refuse(QStringLiteral("Remote bonding is possible just if at least one node is bonded."));
    Prebonded.clear();
    host.ShowPrebonding();
    ReadPrebondedLists();
    Authorize(autoAddress);
    // Errors of the closing clean-up are kept from the user, as its result changes nothing for the
    // modules already authorised.
    MeshKRO.ShowErrors = false;
    host.SetStepState(3, ImageRunning, QStringLiteral("Clearing MIDs + Disable prebonding"), false);
    Clock().SleepMs(500);
    ClearPrebonding();
    host.SetStepState(3, ImageDone, QStringLiteral("Clearing MIDs + Disable prebonding"), false);
    if (MeshKRO.Abort.load())
        return;
    FinishInDialog();
}

// The settings shared by the bonding operations. Only ClearAllBonds passes false for reload.
TNetworkOperation BondingFrame(const char* action, bool reload) {
    TNetworkOperation op;
    op.Action = QString::fromLatin1(action);
    op.ReloadState = reload;
    op.AbortReset = true;
    op.OwnsProgress = true;
    return op;
}

// Only an explicit Yes, button 1, counts; any other result means No.
bool Confirm(const QString& text) {
    return InfoShow(0, mtConfirmation, text, cbYesNo, 280, 1) == 1;
}

int BondAddress() {
    return MeshKRO.SingleNode ? MeshKRO.NodeAddress : Settings().Address;
}

// A destructor does this so that the popup's single-node choice is dropped on every way out, also
// on the early return without a project and when an exception passes.
struct TClearSingleNode {
    ~TClearSingleNode() { MeshKRO.SingleNode = false; }
};

} // namespace

bool BondNode() {
    TClearSingleNode clear;
    if (!CurrentProject)
        return false;
    const bool ok = RunNetworkOperation(BondingFrame("ActionBondNode", true), [] {
        const TORVNETMap& s = Settings();
        // The popup names a certain node, so its address wins over the automatic choice.
        const bool autoAddress = s.AutoAddr && !MeshKRO.SingleNode;
        const int a = BondAddress();
        if (s.AutoAddr && MeshKRO.BondedCount >= MeshMaxNode)
            Refuse(QStringLiteral("All node addresses already occupied."));
        // The range is tested before Bonded is indexed; the same order is kept in RebondNode and
        // UnbondNode.
        if (!s.AutoAddr && a >= 0 && a < MeshAddressCount && MeshKRO.Bonded[a])
            Refuse(QStringLiteral("Impossible to bond to address %1.\rIt has been occupied already.").arg(a));
        if (s.RemoteBond)
            RemoteBond(autoAddress);
        else
            LocalBond(a, autoAddress);
    });
    // Done whether the bonding succeeded or not, so the popup's item follows the state of the
    // connection again.
    NetworkHost().SetActionEnabled(QStringLiteral("ActionPopupBondNode"), NetworkHost().ConnectionUp());
    return ok;
}

bool RebondNode() {
    if (!CurrentProject)
        return false;
    return RunNetworkOperation(BondingFrame("ActionRebondNode", true), [] {
        const int a = Settings().Address;
        if (a >= 0 && a < MeshAddressCount && MeshKRO.Bonded[a])
            Refuse(
                QStringLiteral("Impossible to rebond to address %1.\rIt has been occupied already.").arg(a));
        LogOperation(QStringLiteral("Rebond Node - Address: %1").arg(a));
        SetCoordinatorRequest(0, 0x06, QByteArray(1, char(a)));
        SetRequestFlags(true, true);
        SendOrFail();
        LoadNetworkData(true, false);
    });
}

bool UnbondNode() {
    if (!CurrentProject)
        return false;
    return RunNetworkOperation(BondingFrame("ActionRemoveBond", true), [] {
        const int a = Settings().Address;
        const bool onlyC = Settings().UnbondOnlyC;
        if (a < 0 || a >= MeshAddressCount || !MeshKRO.Bonded[a])
            Refuse(QStringLiteral("Node %1  is not bonded. Can not be unbonded.").arg(a));
        if (!Confirm(QStringLiteral("Unbond Node %1%2?")
                         .arg(a)
                         .arg(onlyC ? QStringLiteral(" only in Coordinator") : QString())))
            throw ENetworkError(NetFail::KROBreak);
        LogOperation(QStringLiteral("Unbond Node %1- Address: %2")
                         .arg(onlyC ? QStringLiteral("only in Coordinator ") : QString())
                         .arg(a));
        MeshKRO.ShowErrors = true;
        // The node is told first, while the coordinator still holds its bond and can reach it.
        // After the coordinator's own removal below, that way would be closed.
        if (!onlyC) {
            const QByteArray batch = RemoveBondBatch();
            if (AtMainCoordinator() && CoordinatorNumber() == 0) {
                SetKRORequest(uint16_t(a), 2, 0x05, batch);
            } else {
                // When the node cannot be addressed directly, the whole request travels as data of
                // a request to the coordinator: address low and high byte, PNUM, PCMD, HWPID if
                // used, then the batch. Node 5 starts with 05 00 02 05 FF FF.
                QByteArray inner;
                inner.append(char(a)).append('\0').append(char(2)).append(char(5));
                if (ProjectVersionID() > 0)
                    inner.append(char(0xFF)).append(char(0xFF));
                SetKRORequest(CoordinatorNumber(), 0, 0x0E, inner + batch);
            }
            MeshKRO.ShowStatus = true;
            SendOrFail();
        }
        SetCoordinatorRequest(0, 0x05, QByteArray(1, char(a)));
        MeshKRO.ShowStatus = true;
        SendOrFail();
        LoadNetworkData(true, false);
    });
}

bool ClearAllBonds() {
    if (!CurrentProject)
        return false;
    // Read once and captured by value, so the work done matches the question the user answered.
    // Asking before the operation starts means that a No leaves nothing to end.
    const bool onlyC = Settings().UnbondOnlyC;
    if (!Confirm(onlyC ? QStringLiteral("Clear all bonds only in Coordinator?")
                       : QStringLiteral("Unbond whole network?")))
        return false;
    return RunNetworkOperation(BondingFrame("ActionClearAllBonds", false), [onlyC] {
        LogOperation(QStringLiteral("Clear all bonds") +
                     (onlyC ? QStringLiteral("- only in Coordinator") : QString()));
        // A broadcast brings no confirmation from the single nodes, so errors are hidden and the
        // result is ignored. The coordinator's list is cleared afterwards in any case, with errors
        // shown again.
        if (!onlyC) {
            MeshKRO.ShowErrors = false;
            SetKRORequest(0x00FF, 2, 0x05, RemoveBondBatch());
            MeshKRO.ShowStatus = true;
            SendKRORequest();
        }
        MeshKRO.ShowErrors = true;
        SetCoordinatorRequest(0, 0x03);
        MeshKRO.ShowStatus = true;
        SendOrFail();
        LoadNetworkData(true, false);
    });
}

// Addresses the node itself and sends no removal to the coordinator, unlike UnbondNode.
bool RemoveNodeAddress() {
    TClearSingleNode clear;
    TNetworkOperation op;
    op.Action = QStringLiteral("ActionRemoveAdr");
    op.OnlyAtCoordinator = true;
    return RunNetworkOperation(op, [] {
        const int t = MeshKRO.NodeAddress;
        LogOperation(QStringLiteral("Remove Node address - Address: %1").arg(t));
        MeshKRO.ShowErrors = true;
        // The status is shown only when the request has to be forwarded to reach the node.
        const bool forwarded = SetDeviceRequest(t, 1, 0x05);
        MeshKRO.ShowStatus = forwarded;
        SendOrFail();
    });
}
