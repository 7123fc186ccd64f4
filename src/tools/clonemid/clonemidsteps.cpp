#include "tools/clonemid/clonemidsteps.h"

#include "common/htmltext.h"
#include "common/messagesink.h"
#include "logs/outputlogs.h"
#include "network/krorequest.h"
#include "network/meshkro.h"
#include "network/networkdevice.h"
#include "network/networkerror.h"
#include "network/networkhost.h"
#include "network/networkloading.h"
#include "network/networkoperation.h"
#include "network/nodeaddressing.h"
#include "project/backupfile.h"
#include "state/project.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace {

// The backup and MID files of the wizard are checked against the MID it names. A module attached in
// service mode is known by the MID the session read from it, and decides by its peripherals and
// protocol which networking data the backup must hold (coordinator, node or both); the network's
// coordinator is a coordinator.
void ExpectMID(const QString& mid, bool serviceMode = false) {
    TBackupEnvironment& env = BackupEnvironment();
    env.ModuleMID = mid;
    env.ServiceMode = serviceMode;
    if (serviceMode) {
        env.ServiceFlags = uint8_t(MeshKRO.KSMEnumeration[3] & 0x03);
        env.ServiceVersion = MeshKRO.KSMEnumeration[1];
        for (size_t i = 0; i < env.ServiceMID.size(); ++i)
            env.ServiceMID[i] = MeshKRO.KSMModuleInfo[i];
    }
}

void SendOrRaise() {
    if (!SendKRORequest())
        throw ENetworkError(NetFail::KROError);
}

} // namespace

QString MIDText(uint32_t mid) {
    return QString::asprintf("%.8X", mid);
}

bool CheckClonePath(QString& path, const QString& extension) {
    const QFileInfo info(path.trimmed());
    const QString folder = info.path();
    if (path.trimmed().isEmpty() || !QDir(folder).exists()) {
        ShowError(QStringLiteral("The specified directory service attribute or value does not exists."));
        return false;
    }
    if (info.completeBaseName().isEmpty()) {
        ShowError(QStringLiteral("Bad file name."));
        return false;
    }
    path = QDir(folder).filePath(info.completeBaseName() + extension);
    return true;
}

bool LoadMIDChangeFile(QString& path, const QString& expectedMID, QString& newMID, bool serviceMode) {
    if (!CurrentProject || !CheckClonePath(path, QStringLiteral(".orvamid")))
        return false;
    ExpectMID(expectedMID, serviceMode);
    if (!CurrentProject->LoadMID(path))
        return false;
    const auto& d = CurrentProject->FCloneDataMID;
    newMID = MIDText(uint32_t(d[16]) | uint32_t(d[17]) << 8 | uint32_t(d[18]) << 16 | uint32_t(d[19]) << 24);
    return true;
}

bool LoadCloneBackup(bool KRO, QString& path, const QString& expectedMID, bool serviceMode) {
    if (!CurrentProject || !CheckClonePath(path, QStringLiteral(".orvabkp")))
        return false;
    ExpectMID(expectedMID, KRO && serviceMode);
    return CurrentProject->LoadBackup(KRO, path);
}

bool KSMClone(const TKROCloneJob& job) {
    if (!CurrentProject)
        return false;
    TProject& p = *CurrentProject;
    TNetworkHost& host = NetworkHost();
    host.SetBusy(true);
    host.StopTermRepeat();
    NetworkDevice().Hold(true);
    MeshKRO.ShowErrors = true;
    // An Abort left from before (the wizard's Close sets it) belongs to no transfer of this clone.
    MeshKRO.Abort = false;
    // Whole blocks of the protocol in use: a 3.x module keeps 49 bytes per block.
    const int length = BackupBlockLength(p.Terminal.KROVersion);
    const auto send = [](uint8_t pnum, uint8_t pcmd, const QByteArray& data) {
        MeshKRO.Packet[0] = pnum;
        MeshKRO.Packet[1] = pcmd;
        std::memcpy(MeshKRO.Packet + 2, data.constData(), size_t(data.size()));
        MeshKRO.Length = uint8_t(data.size() + 2);
        MeshKRO.ShowStatus = true;
        return NetworkHost().SendKSMRequest();
    };
    bool ok = true;
    const auto restore = [&](uint8_t pnum, uint8_t pcmd, const std::vector<TBackupBlock>& blocks) {
        const int maximum = int(blocks.size()) - 1;
        for (size_t i = 0; ok && i < blocks.size(); ++i) {
            // The request clears the flag when it starts: an Abort between two blocks is seen here.
            ok = !MeshKRO.Abort.load() &&
                 send(pnum, pcmd, QByteArray(reinterpret_cast<const char*>(blocks[i].data()), length)) &&
                 !MeshKRO.Abort.load();
            if (ok && job.Progress)
                job.Progress(int(i), maximum);
        }
    };
    const TBackupData entry = p.BackupData.empty() ? TBackupData{} : p.BackupData.front();
    restore(0x00, 0x0C, entry.BackupDataC);
    restore(0x01, 0x07, entry.BackupDataN);
    // An abort never reads as success, even with no blocks to restore.
    ok = ok && !MeshKRO.Abort.load();
    if (ok) {
        AddLog(QStringLiteral("KRO Service Mode: Clone MID"));
        ok = send(0x02, 0x07, QByteArray(reinterpret_cast<const char*>(p.FCloneDataMID.data()), 24));
    }
    if (ok) {
        AddLog(QStringLiteral("Set MID data from <B>") + TextToHTML(job.ChangeFileText) +
               QStringLiteral("</B>"));
        if (job.EndSession)
            job.EndSession();
        AddLog(QStringLiteral("KRO Service Mode: KSM disconnect"));
        BackupEnvironment().ModuleMID = job.NewMID;
    }
    // Asked before the device is given back, while the failed request's status still stands.
    const bool lost = !ok && NetworkDevice().DeviceLost();
    NetworkDevice().Hold(false);
    host.SetBusy(false);
    if (lost && job.SessionLost)
        job.SessionLost();
    return ok;
}

bool KROClone(const TKROCloneJob& job) {
    if (!CurrentProject)
        return false;
    if (job.ServiceMode)
        return KSMClone(job);
    bool ok = false;
    const uint32_t newMID = job.NewMID.toUInt(&ok, 16);
    if (!ok)
        return false;
    TNetworkOperation op;
    // A request the user aborted in flight leaves the coordinator behind the programmer reset.
    op.AbortReset = true;
    const bool done = RunNetworkOperation(op, [&] {
        TProject& p = *CurrentProject;
        MeshKRO.ShowErrors = true;
        // Older protocols have no radio clone; nothing may be reported as changed then.
        if (p.Terminal.KROVersionID == 0 || (p.Terminal.KROVersion & 0xFF7F) < 0x210) {
            ShowError(QStringLiteral("The KRO version of the Coordinator does not support cloning of MID."),
                      320);
            throw ENetworkError(NetFail::KROBreak);
        }
        const uint16_t nadr = CoordinatorNumber();
        MeshKRO.HeaderOffset = 2;
        LogOperation(QStringLiteral("Restore Coordinator"));
        const std::vector<TBackupBlock> blocks =
            p.BackupData.empty() ? std::vector<TBackupBlock>() : p.BackupData.front().BackupDataC;
        const int maximum = int(blocks.size()) - 1;
        for (size_t i = 0; i < blocks.size(); ++i) {
            SetKRORequest(nadr, 0x00, 0x0C,
                          QByteArray(reinterpret_cast<const char*>(blocks[i].data()),
                                     BackupBlockLength(p.Terminal.KROVersion)));
            SendOrRaise();
            if (MeshKRO.Abort.load())
                throw ENetworkError(NetFail::KROBreak);
            if (job.Progress)
                job.Progress(int(i), maximum);
        }
        AddLog(QStringLiteral("Restore network data from <B>") + TextToHTML(job.RestoreFileText) +
               QStringLiteral("</B>"));
        LogOperation(QStringLiteral("Clone MID Coordinator"));
        SetKRORequest(nadr, 0x02, 0x07,
                      QByteArray(reinterpret_cast<const char*>(p.FCloneDataMID.data()), 24));
        SendOrRaise();
        AddLog(QStringLiteral("Set MID data from <B>") + TextToHTML(job.ChangeFileText) +
               QStringLiteral("</B>"));
        // The coordinator answers under its new MID from now on; the reloaded model names it so.
        MeshKRO.Coordinator.MID = int32_t(newMID);
        MeshKRO.CoordinatorMID = job.NewMID;
        LoadNetworkData(true, false);
        SetKRORequest(nadr, 0x02, 0x01);
        SendOrRaise();
    });
    if (!done)
        return false;
    BackupEnvironment().ModuleMID = job.NewMID;
    NetworkHost().ShowCoordinatorMID(job.NewMID);
    NetworkHost().ModuleMIDChanged(job.NewMID);
    return true;
}
