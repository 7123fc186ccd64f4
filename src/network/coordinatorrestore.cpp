/*
 * Sends the data blocks of a chosen backup file to the coordinator, one request per block, then
 * offers a reset and reloads the network model. Restore does the work and gives up by throwing
 * ENetworkError; RestoreCoordinator hands it to RunNetworkOperation as the body of one operation.
 * The target address is taken once, before the first block, and serves the reset too.
 */
#include "network/coordinatorrestore.h"

#include "common/htmltext.h"
#include "common/messagesink.h"
#include "logs/outputlogs.h"
#include "network/krorequest.h"
#include "network/meshkro.h"
#include "network/networkerror.h"
#include "network/networkhost.h"
#include "network/networkloading.h"
#include "network/networkoperation.h"
#include "network/nodeaddressing.h"
#include "network/noderecord.h"
#include "platform/clock.h"
#include "project/backupfile.h"
#include "state/project.h"

#include <QFileInfo>

namespace {

constexpr int ImageDone = 68;

// Scope guard for the flag that makes SendKRORequest word an ERRKRO_PDATA answer as a password
// mismatch. The destructor clears it when Restore leaves by an exception too, so later requests
// get the ordinary text.
struct TRestoring {
    TRestoring() { MeshKRO.Restoring = true; }
    ~TRestoring() { MeshKRO.Restoring = false; }
};

void Restore() {
    TNetworkHost& host = NetworkHost();
    TProject& p = *CurrentProject;
    if (ProjectVersionID() == 0)
        throw ENetworkError(NetFail::KROBreak);
    LogOperation(QStringLiteral("Restore Coordinator"));
    QString name = host.AskOpenFileName(p.FBackupDir, QStringLiteral("Backup file (*.orvabkp)|*.orvabkp"),
                                        QStringLiteral("Open backup data file"));
    if (name.isEmpty())
        throw ENetworkError(NetFail::KROBreak);
    const QFileInfo info(name);
    // completeBaseName drops only the last suffix: "net.v2.orvabkp" keeps its name, while "net"
    // becomes "net.orvabkp".
    name = info.path() + QStringLiteral("/") + info.completeBaseName() + QStringLiteral(".orvabkp");
    p.FBackupDir = info.path();
    p.Modifi();
    // The file's entry is chosen by the coordinator that the check has just read.
    TBackupEnvironment& env = BackupEnvironment();
    env.ModuleMID = MeshKRO.CoordinatorMID;
    env.ServiceMode = false;
    if (!p.LoadBackup(true, name))
        throw ENetworkError(NetFail::KROBreak);
    SetRequestFlags(true, true);
    // The coordinator is the one named when the restore began, even if the address box is edited
    // while the blocks go out.
    const uint16_t c = CoordinatorNumber();
    if (!host.ShowProgress(7))
        throw ENetworkError(NetFail::KROBreak);
    host.CloseProgress();
    host.ShowProgress(3);
    TRestoring restoring;
    const std::vector<TBackupBlock> blocks =
        p.BackupData.empty() ? std::vector<TBackupBlock>() : p.BackupData.front().BackupDataC;
    if (blocks.empty() || MeshKRO.Abort.load())
        throw ENetworkError(NetFail::KROBreak);
    const int length = BackupBlockLength(p.Terminal.KROVersion);
    // The highest index, not the count, so that the last block reads 100%: with 5 blocks, index 1
    // shows 25% and index 4 shows 100%.
    const int maximum = int(blocks.size()) - 1;
    host.SetProgressPosition(0, 0, maximum);
    for (size_t i = 0; i < blocks.size(); ++i) {
        // Always in the header form with the hardware profile id.
        uint8_t* k = MeshKRO.Packet;
        // Built by hand because SetKRORequest writes the profile id only when HeaderOffset is 2;
        // here the block data has to start at byte 6 in either form.
        k[0] = uint8_t(c);
        k[1] = uint8_t(c >> 8);
        k[2] = 0;
        k[3] = 0x0C;
        k[4] = k[5] = 0xFF;
        std::copy_n(blocks[i].begin(), length, k + 6);
        MeshKRO.Length = uint8_t(6 + length);
        MeshKRO.ShowStatus = true;
        SendOrFail();
        if (MeshKRO.Abort.load())
            break;
        host.SetProgressPosition(0, int(i), maximum);
        // A single block is the whole backup: it shows as complete.
        const int percent = maximum > 0 ? int(i * 100 / size_t(maximum)) : 100;
        host.SetProgressText(TNetworkHost::ptLabel1,
                             QStringLiteral("Restore data - %1% complete").arg(percent));
    }
    // The loop leaves by break on an abort; throwing here keeps an incomplete restore from being
    // logged as done or followed by the reset question.
    if (MeshKRO.Abort.load())
        throw ENetworkError(NetFail::KROBreak);
    host.SetStepState(1, ImageDone, QStringLiteral("Restore data"), false);
    Clock().SleepMs(500);
    host.CloseProgress();
    AddLog(QStringLiteral("Restore network data from <B>") + TextToHTML(name) + QStringLiteral("</B>"));
    if (InfoShow(0, mtConfirmation,
                 QStringLiteral("Reset of the Coordinator is recommended after the restoring.\rWould you "
                                "like to reset the Coordinator?"),
                 cbYesNo, 380, 1) == 1) {
        SetKRORequest(c, 2, 0x01);
        // SetKRORequest left a 4-byte request without the profile id in this form; adding it makes
        // the reset 6 bytes long either way.
        if (MeshKRO.HeaderOffset != 2) {
            MeshKRO.Packet[4] = MeshKRO.Packet[5] = 0xFF;
            MeshKRO.Length = 6;
        }
        SendOrFail();
    }
    LoadNetworkData(true, false);
}

} // namespace

bool RestoreCoordinator() {
    if (!CurrentProject)
        return false;
    TNetworkOperation op;
    op.Action = QStringLiteral("ActionRestoreC");
    op.OwnsProgress = true;
    op.AbortReset = true;
    return RunNetworkOperation(op, Restore);
}
