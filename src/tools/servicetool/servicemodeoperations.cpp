// The operations on the module of a service-mode session: bond, unbond, remove address, reset, RF
// programming, indicate, backup and restore of its networking data, its TR configuration and the
// MID change.
#include "tools/servicetool/servicemode.h"

#include "common/displaynames.h"
#include "common/htmltext.h"
#include "common/messagebox.h"
#include "device/myusbdevice.h"
#include "logs/outputlogs.h"
#include "network/krorequest.h"
#include "network/meshkro.h"
#include "network/networkhost.h"
#include "platform/clock.h"
#include "project/backupfile.h"
#include "state/project.h"
#include "state/setupide.h"
#include "tools/servicetool/servicetoolcommands.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace {

constexpr int kDoneImage = 68;
constexpr int kMaxBackupBlocks = 151;

// Builds a request in the shared MeshKRO packet: peripheral number, command, then the data. Length
// counts the two leading bytes as well, so a single block number gives 3. Data that would overrun
// the packet is cut at its size less 2. The answer comes back in the same Packet and Length, so
// the request has to be set anew before each send.
void SetKSMRequest(uint8_t pnum, uint8_t pcmd, const QByteArray& data = QByteArray()) {
    MeshKRO.Packet[0] = pnum;
    MeshKRO.Packet[1] = pcmd;
    const int n = std::min<int>(int(data.size()), int(sizeof MeshKRO.Packet) - 2);
    std::memcpy(MeshKRO.Packet + 2, data.constData(), size_t(n));
    MeshKRO.Length = uint8_t(n + 2);
    MeshKRO.ShowStatus = true;
    MeshKRO.ShowErrors = true;
}

// The peripheral bits start at byte 3 of the enumeration, eight to a byte with the lowest first: n
// = 9 tests bit 1 of byte 4.
bool HasPeripheral(int n) {
    return MeshKRO.KSMEnumeration[size_t(3 + n / 8)] & (1 << (n % 8));
}

// Serves the window's events for ms milliseconds.
void WaitMs(int ms) {
    // The wait runs to a fixed end time, so slow event handlers do not add up. Handlers can run in
    // here and change the session or the abort flag, so callers must not rely on state they read
    // before the wait.
    const int64_t end = Clock().NowMs() + ms;
    while (Clock().NowMs() < end) {
        QCoreApplication::processEvents();
        Clock().SleepMs(1);
    }
}

// Peripheral 0 marks a coordinator and peripheral 1 a node. The result goes into the backup entry
// and into the proposed file name. With neither bit set it is "Coordinator".
QString BackupDevice() {
    const bool coordinator = HasPeripheral(0), node = HasPeripheral(1);
    if (coordinator && node)
        return QStringLiteral("CoordinatorNode");
    return node ? QStringLiteral("Node") : QStringLiteral("Coordinator");
}

// The snapshot's protocol version word with the demo bit.
uint16_t SnapshotVersion() {
    // The low byte comes first: bytes 0x02, 0x03 make 0x0302.
    return uint16_t(MeshKRO.KSMEnumeration[0] | MeshKRO.KSMEnumeration[1] << 8);
}

} // namespace

QString TServiceMode::SnapshotMID() {
    // The module information holds the MID with its lowest byte first, so it is printed backwards:
    // bytes 78 56 34 12 give "12345678".
    const auto& m = MeshKRO.KSMModuleInfo;
    return QString::asprintf("%02X%02X%02X%02X", m[3], m[2], m[1], m[0]);
}

int TServiceMode::BlockLength() {
    // Bytes of one backup block: version 0x0302 gives 49, version 0x0214 gives 19, and so does
    // having no project. ReadBackupBlocks also takes 49 as the sign of the newer answer layout, so
    // changing the number here changes the parsing there.
    return CurrentProject && (CurrentProject->Terminal.KROVersion & 0xFF7F) >= 0x300 ? 49 : 19;
}

// Common start of the operations, undone by FinishOperation or by the end of NodeOperation. The
// caller must have tested CurrentProject, because it is dereferenced here. With an active RAKT the
// panel text stays unless clearPanelAlways is set.
void TServiceMode::BeginOperation(const QString& action, const QString& logLine, bool clearPanelAlways) {
    if (clearPanelAlways || !CurrentProject->RAKT.Active)
        FHost.SetStatusPanelText(QString());
    FHost.SetStatusPanelHTML();
    FHost.SetActionEnabled(action, false);
    FHost.SetBusy(true);
    // Manual goes on before the wait for the device check to become inactive. In the other order a
    // new check could start between the two and mix with the operation's packets.
    FDevice.SetManual(true);
    Clock().SleepMs(1);
    FDevice.WaitCheckInactive();
    if (!logLine.isEmpty())
        AddLog(logLine);
    MeshKRO.ShowErrors = true;
}

void TServiceMode::FinishOperation(const QString& action, bool clearConnectNotes) {
    TProject& p = *CurrentProject;
    FHost.SetStatusPanelHTML();
    p.FProg = false;
    FHost.SetBusy(false);
    // The action comes back only while the session is still active, so an operation that ended the
    // session leaves it disabled.
    FHost.SetActionEnabled(action, Active());
    FDevice.SetManual(false);
    if (clearConnectNotes) {
        if (p.RFProgrammer.Active)
            p.FViewInfoConnectRFProg = false;
        if (p.RAKT.Active)
            p.FViewInfoConnectRAKT = false;
    }
}

// Shared course of the three commands to peripheral 1, which differ only in command number, texts
// and the question. Up to BeginOperation nothing has been changed, so the early returns need no
// cleanup.
void TServiceMode::NodeOperation(const QString& action, const QString& logLine, uint8_t pcmd, bool ask) {
    if (!CurrentProject)
        return;
    // Any answer but the first button counts as no. The session is tested once more after the box,
    // as it can end while the box is open.
    if (ask && (InfoShow(0, mtConfirmation, QStringLiteral("Are you sure?"), cbYesNo, 280, 1) != mrBoxFirst ||
                !Active()))
        return;
    BeginOperation(action, logLine);
    SetKSMRequest(1, pcmd);
    const bool ok = SendKSMRequest();
    if (ok) {
        // The module information is read again before the display is updated, because the command
        // has just changed what the module reports about itself.
        KSMReadModuleInfo();
        FHost.UpdateKSMDeviceInfo();
    }
    // These are FinishOperation's steps written out, because that method would set the action from
    // Active() after a success too and override what UpdateKSMDeviceInfo has just decided.
    TProject& p = *CurrentProject;
    FHost.SetStatusPanelHTML();
    p.FProg = false;
    FHost.SetBusy(false);
    // After a success the device information decides which of the node commands apply.
    if (!ok)
        FHost.SetActionEnabled(action, Active());
    FDevice.SetManual(false);
}

void TServiceMode::ActionKSMBondExecute() {
    // Bonding goes out without a question; the two commands below, which take away a bond or an
    // address, ask first.
    NodeOperation(QStringLiteral("ActionKSMBond"), QStringLiteral("KRO Service Mode: Bond"), 0x0F, false);
}

void TServiceMode::ActionKSMUnbondExecute() {
    NodeOperation(QStringLiteral("ActionKSMUnbond"), QStringLiteral("KRO Service Mode: Unbond"), 0x01, true);
}

void TServiceMode::ActionKSMRemoveAdrExecute() {
    NodeOperation(QStringLiteral("ActionKSMRemoveAdr"), QStringLiteral("KRO Service Mode: Remove address"),
                  0x05, true);
}

void TServiceMode::ActionKSMResetExecute() {
    if (!CurrentProject)
        return;
    const QString action = QStringLiteral("ActionKSMReset");
    BeginOperation(action, QString(), true);
    SetKSMRequest(2, 0x01);
    if (SendKSMRequest())
        FHost.UpdateDeviceActions(true, false);
    FinishOperation(action, false);
    AddLog(QStringLiteral("KSM service: KSM disconnect"));
}

void TServiceMode::ActionKSMRFPGMExecute() {
    if (!CurrentProject)
        return;
    const QString action = QStringLiteral("ActionKSMRFPGM");
    BeginOperation(action, QStringLiteral("KRO Service Mode: Set RF programming mode"));
    SetKSMRequest(2, 0x03);
    if (SendKSMRequest()) {
        // Only an accepted request switches the device actions and the session view; after a
        // refusal the session is left as it stands.
        FHost.UpdateDeviceActions(true, false);
        FHost.SetKSMActive(false);
        AddLog(QStringLiteral("KRO Service Mode: KSM disconnect"));
    }
    FinishOperation(action, true);
    // The module now waits for RF programming on its own channels: the tool becomes its programmer.
    TProject& p = *CurrentProject;
    // The channels are stored before SetRAKTMode runs, because that method posts the mode command
    // and prints both channels in its log line.
    p.RFProgrammer.ChannelA = SetupIDE.Config.KSMDataF[17];
    p.RFProgrammer.ChannelB = SetupIDE.Config.KSMDataF[18];
    FHost.SetViewRFProgrammerProperties(2);
    // With true as second argument a band conflict is settled by taking over the tool's band,
    // without opening the programmer setup.
    if (FTool)
        FTool->SetRAKTMode(1, true);
}

void TServiceMode::ActionKSMIndicateExecute() {
    if (!CurrentProject || !Active())
        return;
    const QString action = QStringLiteral("ActionKSMIndicate");
    BeginOperation(action, QStringLiteral("KRO Service Mode: Indicate Device"));
    // The LED peripherals 6 and 7 come first, and the IO peripheral is used only when both are
    // absent. A module with none of them gets no request, yet the operation still ends through
    // FinishOperation. The blanks in the hex strings only group the bytes; QByteArray::fromHex
    // skips them.
    if (HasPeripheral(6) || HasPeripheral(7)) {
        // A batch of the two LEDs' pulse commands.
        SetKSMRequest(2, 0x05, QByteArray::fromHex("0506 03ffff 050703ffff 00"));
        SendKSMRequest();
    } else if (HasPeripheral(9)) {
        // Port steps (port, mask, value) of the IO peripheral: LED on, 64 ms pause, LED off.
        SetKSMRequest(9, 0x01, QByteArray::fromHex("018080 000404 ff4000 018000 000400"));
        SendKSMRequest();
    }
    FinishOperation(action, true);
}

// Asks for block 0, 1, 2 and so on, and appends each answer to blocks. Every answer tells how many
// blocks are still to come: counts 2, 1, 0 make three blocks, which matches the first count plus
// one. The result is true only for a complete reading. countError is set here but never cleared,
// so the caller has to start it as false.
bool TServiceMode::ReadBackupBlocks(uint8_t pnum, uint8_t pcmd, std::vector<TBackupBlock>& blocks,
                                    bool& countError) {
    TNetworkHost& net = NetworkHost();
    const bool v3 = BlockLength() == 49;
    const int length = BlockLength();
    int first = -1;
    bool ok = true;
    // The limit ends the reading even if the count never comes down to 0, and keeps the block
    // number within its one byte.
    for (int b = 0; b < kMaxBackupBlocks; ++b) {
        SetKSMRequest(pnum, pcmd, QByteArray(1, char(b)));
        // Length now belongs to the answer. The test for 0 must stay ahead of the next line, which
        // would otherwise index Packet with -1.
        if (!SendKSMRequest() || !Active() || MeshKRO.Length == 0) {
            ok = false;
            break;
        }
        // The newer layout carries the remaining count in the last byte of the answer, the older
        // one in the first.
        const uint8_t count = v3 ? MeshKRO.Packet[MeshKRO.Length - 1] : MeshKRO.Packet[0];
        if (b == 0)
            first = count;
        TBackupBlock block{};
        // A short answer leaves the rest of the block zero, and a longer one is cut at the block
        // length of this protocol.
        std::memcpy(block.data(), MeshKRO.Packet, size_t(std::min<int>(length, MeshKRO.Length)));
        blocks.push_back(block);
        net.SetProgressPosition(0, b + 1, first);
        // The test follows push_back because the block with count 0 is the last valid one and
        // belongs to the backup.
        if (count == 0 || MeshKRO.Abort.load())
            break;
    }
    // A failed block read is a count mismatch as well; an abort is no read error: the user stopped
    // the reading.
    if ((!ok || int(blocks.size()) != first + 1) && !MeshKRO.Abort.load())
        countError = true;
    return ok && !countError && !MeshKRO.Abort.load();
}

void TServiceMode::ActionKSMBackupExecute() {
    if (!CurrentProject)
        return;
    TProject& p = *CurrentProject;
    TNetworkHost& net = NetworkHost();
    const QString action = QStringLiteral("ActionKSMBackup");
    BeginOperation(action, QStringLiteral("KRO Service Mode: Backup"));
    // A flag left from an earlier abort would stop the reading after its first block.
    MeshKRO.Abort = false;
    // Exactly one entry is kept. The reference below points into the vector, so BackupData must
    // not be resized before the blocks are read and the name is built.
    p.BackupData.assign(1, TBackupData{});
    TBackupData& entry = p.BackupData[0];
    entry.MID = SnapshotMID();
    entry.Address = MeshKRO.KSMNodeInfo[0];
    entry.Device = BackupDevice();
    entry.Version = WordVersionToStr(SnapshotVersion(), 0x7F);
    net.ShowProgress(2);
    bool countError = false;
    bool ok = true;
    // Coordinator data comes first, and the node part is skipped once that has failed. A module
    // with both peripherals fills both lists of the same entry.
    if (HasPeripheral(0))
        ok = ReadBackupBlocks(0, 0x0B, entry.BackupDataC, countError);
    if (ok && HasPeripheral(1))
        ok = ReadBackupBlocks(1, 0x06, entry.BackupDataN, countError);
    if (countError) {
        net.CloseProgress();
        // A programmer that went away has been named by the failed request: no data was read wrong.
        if (!FDevice.LinkLost())
            InfoShow(0, mtError, QStringLiteral("Read data error."), cbClose, 380, 2);
    } else if (ok && !MeshKRO.Abort.load()) {
        net.SetStepState(1, kDoneImage, QStringLiteral("Backup data"), false);
        FDevice.SetManual(false);
        WaitMs(500);
        net.CloseProgress();
        // Proposes names such as Node_12345678_ followed by the date as six digits.
        const QString proposed =
            entry.Device + u'_' + entry.MID + u'_' + QDate::currentDate().toString(QStringLiteral("yyMMdd"));
        QString file =
            FHost.AskSaveFileName(p.FBackupDir, proposed, QStringLiteral("Backup file (*.orvabkp)|*.orvabkp"),
                                  QStringLiteral("Save backup data to file"));
        if (!file.isEmpty()) {
            const QFileInfo info(file);
            // The last suffix is replaced whatever the user typed: "net.old" becomes
            // "net.orvabkp".
            file = info.dir().filePath(info.completeBaseName() + QStringLiteral(".orvabkp"));
            p.FBackupDir = info.absolutePath() + u'/';
            p.Modifi();
            if (p.SaveBackup(file, false))
                AddLog(QStringLiteral("Backup data saved to <B>") + TextToHTML(file) +
                       QStringLiteral("</B>"));
        }
    }
    // After an abort neither branch above has closed the progress window, so it is closed here.
    net.CloseProgress();
    FinishOperation(action, true);
}

// Sends the blocks in the order they were read; the request carries no block number, so the order
// must be kept. An empty list sends nothing and succeeds, which lets a backup of a coordinator
// alone pass the node step.
bool TServiceMode::WriteRestoreBlocks(uint8_t pnum, uint8_t pcmd, const std::vector<TBackupBlock>& blocks) {
    TNetworkHost& net = NetworkHost();
    const int length = BlockLength();
    // The last index is the maximum, so three blocks show positions 0, 1 and 2 of 2 and the bar
    // ends full.
    const int maximum = int(blocks.size()) - 1;
    for (size_t b = 0; b < blocks.size(); ++b) {
        if (MeshKRO.Abort.load())
            return false;
        SetKSMRequest(pnum, pcmd, QByteArray(reinterpret_cast<const char*>(blocks[b].data()), length));
        if (!SendKSMRequest())
            return false;
        net.SetProgressPosition(0, int(b), maximum);
    }
    return !MeshKRO.Abort.load();
}

void TServiceMode::ActionKSMRestoreExecute() {
    if (!CurrentProject)
        return;
    TProject& p = *CurrentProject;
    TNetworkHost& net = NetworkHost();
    const QString action = QStringLiteral("ActionKSMRestore");
    AddLog(QStringLiteral("KRO Service Mode: Restore"));
    QString file = FHost.AskOpenFileName(p.FBackupDir, QStringLiteral("Backup file (*.orvabkp)|*.orvabkp"),
                                         QStringLiteral("Open backup data file"));
    // Up to the successful load nothing is disabled or busy, so a cancelled box or a refused file
    // can simply return.
    if (file.isEmpty())
        return;
    const QFileInfo info(file);
    file = info.dir().filePath(info.completeBaseName() + QStringLiteral(".orvabkp"));
    p.FBackupDir = info.absolutePath() + u'/';
    p.Modifi();
    // The file must hold the networking data of this module, of its device kind and protocol.
    TBackupEnvironment& env = BackupEnvironment();
    // These fields have to be filled before LoadBackup, which checks the file by them. The flags
    // are the bits of peripherals 0 and 1, so 3 means coordinator and node. ServiceMID keeps the
    // module's byte order, unlike the reversed text in ModuleMID.
    env.ModuleMID = SnapshotMID();
    env.ServiceMode = true;
    env.ServiceFlags = uint8_t(MeshKRO.KSMEnumeration[3] & 0x03);
    env.ServiceVersion = uint8_t(MeshKRO.KSMEnumeration[1]);
    for (int i = 0; i < 4; ++i)
        env.ServiceMID[size_t(i)] = MeshKRO.KSMModuleInfo[size_t(i)];
    if (!p.LoadBackup(true, file) || !Active())
        return;
    FHost.SetStatusPanelHTML();
    FHost.SetActionEnabled(action, false);
    FHost.SetBusy(true);
    FDevice.SetManual(true);
    FDevice.WaitCheckInactive();
    MeshKRO.ShowErrors = true;
    MeshKRO.Abort = false;
    // A confirmation already given skips the question. It is cleared at once, so it counts for
    // this restore only.
    const bool confirmed = env.RestoreConfirmed || net.ShowProgress(5);
    env.RestoreConfirmed = false;
    if (confirmed) {
        net.ShowProgress(3);
        MeshKRO.RestoreRunning = true;
        // The loops work on a copy, so a change of BackupData during the sending does not reach
        // them. Without an entry both lists are empty and nothing is sent.
        const TBackupData entry = p.BackupData.empty() ? TBackupData{} : p.BackupData.front();
        bool ok = WriteRestoreBlocks(0, 0x0C, entry.BackupDataC);
        if (ok)
            ok = WriteRestoreBlocks(1, 0x07, entry.BackupDataN);
        if (ok) {
            net.SetStepState(1, kDoneImage, QStringLiteral("Restore data"), false);
            WaitMs(500);
            AddLog(QStringLiteral("Restore network data from <B>") + TextToHTML(file) +
                   QStringLiteral("</B>"));
            KSMReadModuleInfo();
            FHost.UpdateKSMDeviceInfo();
        }
    }
    // Cleared on the refused and failed paths too, so the flag cannot outlive the operation.
    MeshKRO.RestoreRunning = false;
    net.CloseProgress();
    FinishOperation(action, true);
}

void TServiceMode::ActionKSMCnfgExecute() {
    if (!CurrentProject)
        return;
    const QString action = QStringLiteral("ActionKSMCnfg");
    AddLog(QStringLiteral("KRO Service Mode: Configuration"));
    FHost.SetStatusPanelText(QString());
    FHost.SetStatusPanelHTML();
    FHost.SetActionEnabled(action, false);
    FDevice.WaitCheckInactive();
    TConfig& c = SetupIDE.Config;
    // The present values are set aside before the configuration runs, so that they stay available
    // whatever it does to DataF and DataE.
    c.OldDataF = c.DataF;
    c.OldDataE = c.DataE;
    FHost.RunKSMConfiguration();
    FinishOperation(action, true);
}

void TServiceMode::ActionKSMSetMIDExecute() {
    if (!CurrentProject)
        return;
    const QString action = QStringLiteral("ActionKSMSetMID");
    // The clone dialog gets the MID as text from the session's snapshot.
    FHost.RunKROClone(SnapshotMID());
    FinishOperation(action, false);
}
