/*
 * Reads the backup blocks of the coordinator, of one node or of the whole network into the
 * project's BackupData and saves them to a file. RunBackup picks the route; TransferBlocks fetches
 * the blocks one request at a time for all of them. In a single-device backup a failure ends the
 * operation by exception, while the network pass lists the failed device in TreeItems and goes on
 * unless the coordinator itself is lost. BackupSelectedNodes retries devices from that list and
 * appends them to the same BackupData.
 */
#include "network/networkbackup.h"

#include "common/displaynames.h"
#include "common/htmltext.h"
#include "common/messagesink.h"
#include "logs/outputlogs.h"
#include "network/krorequest.h"
#include "network/meshkro.h"
#include "network/networkerror.h"
#include "network/networkhost.h"
#include "network/networkoperation.h"
#include "network/nodeaddressing.h"
#include "network/noderecord.h"
#include "platform/clock.h"
#include "project/backupfile.h"
#include "state/project.h"

#include <QDate>
#include <QFileInfo>

namespace {

constexpr int ImageRunning = 151, ImageDone = 68, ImageIncomplete = 157;
// Bounds the block loop, so a device that never counts down to 0 cannot keep it running.
constexpr int MaxBlockRequests = 151;
// These texts are also markers: RunSingle and ReportLinkFailure compare them to choose the message
// box, so a throw and its comparison must use the same constant.
constexpr const char* ErrorBackup = "Error Backup";
constexpr const char* CoordinatorSPIError = "Coordinator SPI ERROR";
constexpr const char* CoordinatorError = "Coordinator ERROR";

// Whether the network backup is to be saved. BackupNetwork clears it at the start, sets it after a
// full pass and reads it last.
bool Decision = false;
// Addresses the last network pass could not back up, in ascending order; a successful retry
// removes its address.
QList<int> TreeItems;

bool V3() {
    return ProjectProtocol() >= 0x300;
}

// Blocks read of the blocks announced; the last block reads 100 %, also for a single block.
int Percent(int position, int maximum) {
    // The product is taken in 64 bits so that it cannot overflow; 3 of 8 blocks give 37.
    return maximum > 0 ? int(std::min<long long>(100, position * 100LL / maximum)) : 100;
}

QString MidText(uint32_t mid) {
    return QString::asprintf("%.8X", mid);
}

// The network and retry passes end on a lost coordinator.
void CheckLink() {
    if (MeshKRO.State == ERRSPI)
        throw ENetworkError(CoordinatorSPIError);
    if (MeshKRO.State == ERRSPI_NO)
        throw ENetworkError(CoordinatorError);
}

// Uses the text of a missing coordinator, so both cases end in the same message box.
void CheckDeviceReady() {
    if (!NetworkHost().DeviceReady())
        throw ENetworkError(CoordinatorError);
}

// Decides what a failure does: Single lets it end the operation, Network turns it into a false
// result so that the next device can follow. It also picks the progress bar.
enum class TPass { Single, Network };

// Sends one request of a backup: in a single-device backup a failure ends the operation (the sender
// reported it); in the network pass it only says the device failed.
bool Send(TPass pass) {
    const bool sent = SendKRORequest();
    if (pass == TPass::Single) {
        if (!sent)
            throw ENetworkError(NetFail::KROError);
        // A request that was sent but ended in another state gives false without an exception.
        return MeshKRO.State == ERRNO;
    }
    // The exception from here leaves the loop over the devices, since none of them can be reached
    // without the coordinator.
    CheckLink();
    return sent && MeshKRO.State == ERRNO;
}

// Reads the backup blocks of one peripheral; true when the device delivered every block it
// announced (N, N-1, ..., 0).
bool TransferBlocks(int x, bool coordinatorPart, bool direct, TPass pass, std::vector<TBackupBlock>& out) {
    TNetworkHost& host = NetworkHost();
    const bool v3 = V3();
    // From protocol 0x300 on a block is 49 bytes and the counter follows as the last byte of the
    // answer, so 50 bytes are needed. Before that the answer has 19 bytes with the counter as the
    // first, and the counter is stored as part of the block.
    const int length = v3 ? 49 : 19;
    int first = -1, count = 0, read = 0, maximum = 0;
    const int bar = pass == TPass::Single ? 0 : 2;
    host.SetProgressPosition(bar, 0, 0);
    for (int i = 0; i < MaxBlockRequests; ++i) {
        const QByteArray index(1, char(i));
        // The peripheral and command choose between the coordinator part and the node part of a
        // device that may hold both.
        const uint8_t pnum = coordinatorPart ? 0 : 1, pcmd = coordinatorPart ? 0x0B : 0x06;
        if (direct)
            SetCoordinatorRequest(pnum, pcmd, index);
        else
            SetDeviceRequest(x, pnum, pcmd, index);
        // Stopping here leaves fewer blocks than announced, so an abort also returns false;
        // callers test Abort to tell it from a read error.
        if (!Send(pass) || MeshKRO.Abort.load())
            break;
        const QByteArray d = KROResponseData();
        if (d.size() < length + (v3 ? 1 : 0)) {
            if (pass == TPass::Single)
                RequireKROData(length + (v3 ? 1 : 0));
            break;
        }
        count = uint8_t(v3 ? d[d.size() - 1] : d[0]);
        if (i == 0) {
            // The device announces the blocks after the first: count + 1 in all.
            first = count;
            // A first counter of 3 means four blocks, counted 3, 2, 1, 0.
            maximum = count + 1;
        }
        TBackupBlock block{};
        std::copy_n(reinterpret_cast<const uint8_t*>(d.constData()), length, block.begin());
        out.push_back(block);
        ++read;
        host.SetProgressPosition(bar, read, maximum);
        if (pass == TPass::Single)
            host.SetProgressText(TNetworkHost::ptLabel1,
                                 QStringLiteral("Backup data - %1% complete").arg(Percent(read, maximum)));
        if (count == 0)
            break;
    }
    // Without a usable answer first is still -1, which counts as incomplete; after a first counter
    // of 3 exactly four blocks must have been read.
    return first >= 0 && read == first + 1;
}

// The enumeration's version text and the device kind from the embedded peripherals.
bool ReadEnumeration(int x, bool direct, TPass pass, TBackupData& entry, bool& hasC, bool& hasN) {
    if (direct)
        SetCoordinatorRequest(0xFF, 0x3F);
    else
        SetDeviceRequest(x, 0xFF, 0x3F);
    if (!Send(pass))
        return false;
    const QByteArray d = KROResponseData();
    if (d.size() < 4) {
        if (pass == TPass::Single)
            RequireKROData(4);
        return false;
    }
    // The low byte comes first and loses bit 7: the bytes A6 02 give "2.26".
    entry.Version = QString::asprintf("%X.%.2X", uint8_t(d[1]), uint8_t(d[0]) & 0x7F);
    const uint8_t embedded = uint8_t(d[3]);
    // Only bits 0 and 1 are looked at: 3 gives CoordinatorNode, 1 Coordinator and 2 Node. The
    // caller uses the two flags to decide which parts to transfer.
    hasC = embedded & 1;
    hasN = embedded & 2;
    entry.Device = hasC && hasN ? QStringLiteral("CoordinatorNode")
                   : hasC       ? QStringLiteral("Coordinator")
                                : QStringLiteral("Node");
    return true;
}

// Builds names such as Node_0100ABCD_ followed by two digits each for year, month and day.
QString ProposedName(const QString& head, const QString& mid) {
    return head + QStringLiteral("_") + mid + QStringLiteral("_") +
           QDate::currentDate().toString(QStringLiteral("yyMMdd"));
}

void Save(const QString& proposed) {
    TProject& p = *CurrentProject;
    QString name = NetworkHost().AskSaveFileName(p.FBackupDir, proposed,
                                                 QStringLiteral("Backup file (*.orvabkp)|*.orvabkp"),
                                                 QStringLiteral("Save backup data to file"));
    // An empty name ends the save before the folder or the project is touched; the data stays in
    // BackupData.
    if (name.isEmpty())
        return;
    const QFileInfo info(name);
    // Replaces whatever suffix was given: net.a.txt becomes net.a.orvabkp.
    name = info.path() + QStringLiteral("/") + info.completeBaseName() + QStringLiteral(".orvabkp");
    // The folder is remembered even when writing the file fails afterwards.
    p.FBackupDir = info.path();
    p.Modifi();
    if (p.SaveBackup(name, false))
        AddLog(QStringLiteral("Backup data save to <B>") + TextToHTML(name) + QStringLiteral("</B>"));
}

// A single device's backup ended well: the step done, a short pause, then the save dialog.
void FinishSingle() {
    // The single-device backups let an aborted transfer through to this point, and it ends here
    // before anything is saved.
    if (MeshKRO.Abort.load())
        throw ENetworkError(NetFail::KROBreak);
    TNetworkHost& host = NetworkHost();
    host.SetStepState(1, ImageDone, QStringLiteral("Backup data"), false);
    Clock().SleepMs(500);
    host.CloseProgress();
    // The callers have filled BackupData with exactly one entry.
    const TBackupData& b = CurrentProject->BackupData.front();
    Save(ProposedName(b.Device, b.MID));
}

// The single-device backups report an incomplete transfer and a lost coordinator in a box.
bool RunSingle(const TNetworkOperation& op, const std::function<void()>& body) {
    return RunNetworkOperation(op, [&] {
        try {
            body();
        } catch (const ENetworkError& e) {
            // Only the incomplete transfer is turned into KROBreak after its box; other errors
            // pass on unchanged.
            if (e.Text() == QLatin1String(ErrorBackup)) {
                InfoShow(0, mtError, QStringLiteral("Read data error."), cbClose, 380, 2);
                throw ENetworkError(NetFail::KROBreak);
            }
            throw;
        }
    });
}

TNetworkOperation BackupFrame(bool onlyAtCoordinator) {
    TNetworkOperation op;
    op.OnlyAtCoordinator = onlyAtCoordinator;
    op.RefreshState = false;
    op.OwnsProgress = true;
    op.AbortReset = true;
    return op;
}

// The network pass's backup of one device; false when it is to be listed as inaccessible.
bool BackupOneDevice(int x) {
    // The OS values go into a copy that is put back once, after success and failure alike, so the
    // views show the outcome of the read either way.
    TMeshNode n = MeshKRO.Nodes.value(uint8_t(x));
    SetDeviceRequest(x, 2, 0x00);
    const bool osRead = Send(TPass::Network) && ApplyOSRead(n);
    // An answer that arrived in order but could not be used is recorded as ERRKRO, so a failure is
    // never stored with the code for success.
    if (!osRead)
        MarkOSReadFailed(n, MeshKRO.State == ERRNO ? ERRKRO : MeshKRO.State);
    MeshKRO.Nodes.insert(uint8_t(x), n);
    // A device that did not deliver its OS values, its enumeration or every block is listed, never
    // saved half-empty.
    if (!osRead)
        return false;
    TBackupData entry;
    entry.MID = MidText(uint32_t(n.MID));
    entry.Address = uint8_t(x);
    bool hasC = false, hasN = false;
    if (!ReadEnumeration(x, false, TPass::Network, entry, hasC, hasN))
        return false;
    // Stays true unless a part fails. The node part is not requested once the coordinator part has
    // failed.
    bool complete = true;
    if (hasC)
        complete = TransferBlocks(x, true, false, TPass::Network, entry.BackupDataC);
    if (hasN && complete && !MeshKRO.Abort.load())
        complete = TransferBlocks(x, false, false, TPass::Network, entry.BackupDataN);
    if (!complete)
        return false;
    // Reached when the abort came after the requested blocks were complete. The device did not
    // fail, so it must not be listed.
    if (MeshKRO.Abort.load())
        return true; // nothing is saved after an abort
    CurrentProject->BackupData.push_back(entry);
    return true;
}

void AddTreeItem(int x) {
    const int32_t mid = MeshKRO.Nodes.value(uint8_t(x)).MID;
    // From protocol 0x300 on a MID of 0 is shown as a dash; otherwise at least four hexadecimal
    // digits appear.
    const QString text = V3() && mid == 0 ? QStringLiteral("-") : QString::asprintf("%.4X", uint32_t(mid));
    // TreeItems and the host's list are filled and emptied together, so the addresses checked
    // there can be matched against it.
    TreeItems.append(x);
    NetworkHost().AddBackupItem(x, text);
}

QString NodesLabel(int n) {
    return QStringLiteral("Nodes Backup (Inaccessible Nodes: %1)").arg(n);
}

void ShowNodeLine(int x) {
    TNetworkHost& host = NetworkHost();
    host.SetProgressText(TNetworkHost::ptBargraf2,
                         x == 0 ? QStringLiteral("Loading data  - Coordinator")
                                : QStringLiteral("Loading data  - Node address: %1").arg(x));
    host.SetProgressPosition(2, 0, 0);
}

void RefreshViews() {
    TNetworkHost& host = NetworkHost();
    host.CollapseNodeInfoRow();
    host.FillTable();
    ShowNetworkStatistics(false);
    host.DrawNetwork();
}

// Other errors, such as the KROBreak of an abort, get no box here.
void ReportLinkFailure(const ENetworkError& e) {
    if (e.Text() == QLatin1String(CoordinatorSPIError))
        InfoShow(0, mtError, QStringLiteral("SPI communication error."), cbClose, 380, 2);
    else if (e.Text() == QLatin1String(CoordinatorError))
        InfoShow(0, mtError, QStringLiteral("Coordinator disconnected."), cbClose, 380, 2);
}

} // namespace

void SetBackupDecision(bool save) {
    Decision = save;
}

bool BackupDecision() {
    return Decision;
}

bool BackupCoordinator() {
    if (!CurrentProject)
        return false;
    return RunSingle(BackupFrame(false), [] {
        // Version index 0 ends the backup before anything is logged, sent or replaced.
        if (ProjectVersionID() == 0)
            throw ENetworkError(NetFail::KROBreak);
        LogOperation(QStringLiteral("Backup Coordinator"));
        MeshKRO.ShowErrors = true;
        TBackupData entry;
        // The MID and the version come from values already held, so the only requests sent are
        // those for the blocks.
        entry.MID = MeshKRO.CoordinatorMID;
        entry.Device = QStringLiteral("Coordinator");
        entry.Version = WordVersionToStr(CurrentProject->Terminal.KROVersion, 0x7F);
        entry.Address = 0;
        // Replaces the data of any earlier backup, so that front() here and in FinishSingle is
        // this entry.
        CurrentProject->BackupData.assign(1, entry);
        NetworkHost().ShowProgress(2);
        if (!TransferBlocks(0, true, true, TPass::Single, CurrentProject->BackupData.front().BackupDataC) &&
            !MeshKRO.Abort.load())
            throw ENetworkError(ErrorBackup);
        FinishSingle();
    });
}

bool BackupNode(int nodeAddress) {
    if (!CurrentProject)
        return false;
    // With SingleNode set, the address kept in MeshKRO overrides the argument. It is read before
    // the operation starts, so later changes do not affect the run.
    const int x = MeshKRO.SingleNode ? MeshKRO.NodeAddress : nodeAddress;
    const bool ok = RunSingle(BackupFrame(true), [x] {
        if (ProjectVersionID() == 0)
            throw ENetworkError(NetFail::KROBreak);
        LogOperation(QStringLiteral("Backup Node - Address:%1").arg(x));
        MeshKRO.ShowErrors = true;
        CurrentProject->BackupData.assign(1, TBackupData{});
        TBackupData& entry = CurrentProject->BackupData.front();
        NetworkHost().ShowProgress(2);
        SetDeviceRequest(x, 2, 0x00);
        Send(TPass::Single);
        RequireKROData(4);
        const QByteArray o = KROResponseData();
        // The MID arrives lowest byte first: 01 02 03 81 becomes "81030201".
        entry.MID =
            QString::asprintf("%.2X%.2X%.2X%.2X", uint8_t(o[3]), uint8_t(o[2]), uint8_t(o[1]), uint8_t(o[0]));
        entry.Address = uint8_t(x);
        bool hasC = false, hasN = false;
        if (!ReadEnumeration(x, false, TPass::Single, entry, hasC, hasN))
            throw ENetworkError(NetFail::KROError);
        if (hasC && !TransferBlocks(x, true, false, TPass::Single, entry.BackupDataC) &&
            !MeshKRO.Abort.load())
            throw ENetworkError(ErrorBackup);
        // Abort is tested before the transfer so that no further request goes out, and again after
        // it so that an abort is not reported as a read error.
        if (hasN && !MeshKRO.Abort.load() &&
            !TransferBlocks(x, false, false, TPass::Single, entry.BackupDataN) && !MeshKRO.Abort.load())
            throw ENetworkError(ErrorBackup);
        FinishSingle();
    });
    // Holds for one backup only and is cleared after success and failure alike; otherwise the next
    // call would ignore its argument.
    MeshKRO.SingleNode = false;
    return ok;
}

// Retries the checked devices of the list. It does not run inside RunNetworkOperation, so it sets
// and clears the busy state and handles a lost link itself. The result is the number of devices
// still listed after the last one tried, or 0 when the link was lost.
int BackupSelectedNodes(const QList<int>& checked) {
    TNetworkHost& host = NetworkHost();
    int remaining = int(TreeItems.size());
    // Counts only checked addresses that are still listed, which lets the loop stop after the last
    // of them.
    int selected = 0;
    for (int x : TreeItems)
        selected += checked.contains(x) ? 1 : 0;
    host.SetBusy(true);
    host.SetProgressPosition(3, 0, selected);
    host.SetStepState(10, ImageRunning, QStringLiteral("Backup data"), true);
    host.SetProgressText(TNetworkHost::ptLabel10, NodesLabel(remaining));
    int result = 0, tried = 0;
    try {
        // Successful devices are removed from TreeItems inside the loop, so the loop walks a copy.
        const QList<int> items = TreeItems;
        for (int x : items) {
            if (selected <= 0)
                break;
            if (!checked.contains(x))
                continue;
            --selected;
            // The clamp keeps the index inside the flag array. A device that is not bonded or has
            // no record is skipped and stays listed.
            if (!MeshKRO.Bonded[size_t(std::clamp(x, 0, MeshMaxNode))] || !MeshKRO.Nodes.contains(uint8_t(x)))
                continue;
            ShowNodeLine(x);
            // After an abort BackupOneDevice may return true without having saved the device, so
            // it is taken off the list only when no abort is set.
            if (BackupOneDevice(x) && !MeshKRO.Abort.load()) {
                TreeItems.removeOne(x);
                host.RemoveBackupItem(x);
                --remaining;
            }
            host.SetProgressPosition(3, ++tried, int(checked.size()));
            host.SetProgressText(TNetworkHost::ptLabel10, NodesLabel(remaining));
            result = remaining;
            if (remaining == 0 || MeshKRO.Abort.load())
                break;
            CheckDeviceReady();
        }
    } catch (const ENetworkError& e) {
        ReportLinkFailure(e);
        // BackupNetwork saves only while the decision is true, so a lost link also discards what
        // was read before it.
        SetBackupDecision(false);
        host.ClearProgressDecision();
        host.CloseProgress();
        host.SetBusy(false);
        return 0;
    }
    host.SetBusy(false);
    host.SetProgressText(TNetworkHost::ptBargraf2, QString());
    host.SetProgressPosition(2, 0, 0);
    host.SetStepState(10, remaining > 0 ? ImageIncomplete : ImageDone, NodesLabel(remaining), false);
    // An abort gives up the save in the same way as a lost link.
    if (MeshKRO.Abort.load()) {
        SetBackupDecision(false);
        host.ClearProgressDecision();
        host.CloseProgress();
    }
    return result;
}

bool BackupNetwork() {
    if (!CurrentProject)
        return false;
    if (!MeshKRO.Loaded) {
        // Only a loaded model names the bonded nodes; without it the file would hold nothing.
        ShowWarning(QStringLiteral("The network is not loaded.\rUpdate the network map first."), 320);
        return false;
    }
    TNetworkOperation op = BackupFrame(false);
    return RunNetworkOperation(op, [] {
        if (ProjectVersionID() == 0)
            throw ENetworkError(NetFail::KROBreak);
        TNetworkHost& host = NetworkHost();
        TProject& p = *CurrentProject;
        // The destructor refreshes the views on every later way out, exceptions included, because
        // the pass changes the node records as it goes.
        struct TRefresh {
            ~TRefresh() { RefreshViews(); }
        } refresh;
        LogOperation(QStringLiteral("Backup whole Network"));
        // Both lists are only appended to during the pass, so leftovers of an earlier backup have
        // to go first.
        p.BackupData.clear();
        TreeItems.clear();
        SetBackupDecision(false);
        host.ShowProgress(8);
        host.SetProgressText(TNetworkHost::ptLabel10, NodesLabel(0));
        SetRequestFlags(false, false);
        int inaccessible = 0, position = 0;
        // One more than the bonded nodes, for the coordinator.
        host.SetProgressPosition(3, 0, MeshKRO.BondedCount + 1);
        try {
            for (int x = 0; x < MeshAddressCount; ++x) {
                const bool known = MeshKRO.Nodes.contains(uint8_t(x));
                // The coordinator is part of the backup whatever its bonded flag says.
                const bool bonded = x == 0 || MeshKRO.Bonded[x];
                if (known && !bonded) {
                    // A record whose node is not bonded is not backed up; its readings are marked
                    // as never read.
                    TMeshNode& n = MeshKRO.Nodes[uint8_t(x)];
                    n.StateAccessible = n.StateValue = n.StateOS = n.StateEnumeration = n.StatePeripherals =
                        n.StatePrebond = vsNever;
                    continue;
                }
                if (!known || !bonded)
                    continue;
                ShowNodeLine(x);
                if (!BackupOneDevice(x)) {
                    ++inaccessible;
                    AddTreeItem(x);
                }
                host.SetProgressPosition(3, ++position, MeshKRO.BondedCount + 1);
                host.SetProgressText(TNetworkHost::ptLabel10, NodesLabel(inaccessible));
                if (MeshKRO.Abort.load())
                    break;
            }
            // Thrown before the decision is set, so an aborted pass saves nothing.
            if (MeshKRO.Abort.load())
                throw ENetworkError(NetFail::KROBreak);
            host.SetStepState(10, inaccessible == 0 ? ImageDone : ImageIncomplete, NodesLabel(inaccessible),
                              false);
            host.SetBusy(false);
            host.SetProgressText(TNetworkHost::ptBargraf2, QString());
            host.SetProgressPosition(2, 0, 0);
            // Saving is the default from here on; a retry that is aborted or loses the link sets
            // it back to false.
            SetBackupDecision(true);
            CheckDeviceReady();
        } catch (const ENetworkError& e) {
            ReportLinkFailure(e);
            // Passed on after the box so that the save below is skipped.
            throw;
        }
        if (inaccessible < 1) {
            host.CloseProgress();
        } else {
            host.SetProgressButton(QStringLiteral("Cancel"));
            host.WaitBackupDecision();
        }
        // The decision and the data are read only after the wait, since retries may change both.
        // The name takes the MID of the first entry, which is the coordinator's when the pass
        // could read it, as address 0 goes first.
        if (BackupDecision() && !p.BackupData.empty())
            Save(ProposedName(QStringLiteral("Network"), p.BackupData.front().MID));
    });
}

bool RunBackup(TBackupKind choice, int nodeAddress) {
    bool ok = false;
    switch (choice) {
    case TBackupKind::Coordinator:
        if (AtMainCoordinator()) {
            ok = BackupCoordinator();
        } else {
            // The nested network's coordinator: address 0 goes to the coordinator number directly.
            MeshKRO.SingleNode = false;
            ok = BackupNode(0);
        }
        break;
    case TBackupKind::Node:
        ok = BackupNode(nodeAddress);
        break;
    case TBackupKind::WholeNetwork:
        ok = BackupNetwork();
        break;
    }
    // Runs after failed backups too, so that the command states follow whatever the operation left
    // behind.
    NetworkHost().UpdateNetworkActions(true);
    return ok;
}
