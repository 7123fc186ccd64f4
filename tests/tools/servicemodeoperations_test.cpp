// The operations of a service-mode session and the device information, against the simulated
// service tool and the module it reaches.
#include "ide/programming/programmingfixture.h"

#include "common/meminifile.h"
#include "device/ksmsession.h"
#include "network/meshkro.h"
#include "network/networkhost.h"
#include "project/backupfile.h"
#include "sim/simservicetool.h"
#include "tools/clonemid/clonemidsteps.h"
#include "tools/servicetool/ksmdeviceinfo.h"
#include "tools/servicetool/servicemode.h"
#include "tools/servicetool/servicetoolcommands.h"

namespace {

class TOperationsHost : public TServiceModeHost {
public:
    QStringList Calls;
    QString SaveName, OpenName;
    TmyUSBDevice* Device = nullptr;
    void SetKSMActive(bool a) override {
        Calls << QStringLiteral("KSMActive %1").arg(a);
        Device->SetKSM(a);
    }
    void UpdateKSMDeviceInfo() override { Calls << QStringLiteral("UpdateInfo"); }
    void SetActionEnabled(const QString& a, bool e) override { Calls << a + QStringLiteral(" %1").arg(e); }
    void SetViewRFProgrammerProperties(uint8_t s) override { Calls << QStringLiteral("RFView %1").arg(s); }
    void RunKROClone(const QString& mid) override { Calls << QStringLiteral("Clone ") + mid; }
    void RunKSMConfiguration() override { Calls << QStringLiteral("Configuration"); }
    QString AskSaveFileName(const QString&, const QString& proposed, const QString&,
                            const QString&) override {
        Calls << QStringLiteral("Save ") + proposed;
        return SaveName;
    }
    QString AskOpenFileName(const QString&, const QString&, const QString&) override { return OpenName; }
};

// The network manager's part: its service-mode wrappers reach the session; the progress dialog's
// restore question is answered from Answer.
class TOperationsNetwork : public TNetworkHost {
public:
    TServiceMode* Session = nullptr;
    bool Answer = true;
    QList<int> Kinds;
    bool SendKSMRequest() override { return Session && Session->SendKSMRequest(); }
    bool ShowProgress(int kind) override {
        Kinds << kind;
        return kind == 5 ? Answer : true;
    }
    // The progress dialog's Abort, pressed when the bar reaches this position (-1: never).
    int AbortAt = -1;
    void SetProgressPosition(int, int position, int, bool = false) override {
        if (position == AbortAt)
            MeshKRO.Abort = true;
    }
};

class ServiceModeOperations : public ProgrammingFixture {
protected:
    void RegisterMoreHandlers() override { RegisterKSMHandlers(*Device); }
    void SetUp() override {
        ProgrammingFixture::SetUp();
        Device->SetKROExchange(&MeshKRO);
        Tool = std::make_unique<SimServiceTool>(Sim());
        Tool->Module.Peripherals = {
            {0, {0, 1, 0, 0}}, {1, {0, 2, 0, 0}}, {2, {0, 3, 0, 0}}, {6, {0, 4, 0, 0}}};
        Tool->Module.NodeInfo = {7, 3, 2, 0x11, 1, 0, 0, 0x34, 0x12, 0, 0, 0x01};
        for (int i = 0; i < 4; ++i)
            Tool->Module.CoordinatorBlocks.push_back(QByteArray(48, char(0x10 + i)));
        for (int i = 0; i < 3; ++i)
            Tool->Module.NodeBlocks.push_back(QByteArray(48, char(0x20 + i)));
        TProject& p = *CurrentProject;
        p.RAKT.Active = true;
        p.RAKT.Version = 20;
        p.RAKT.Mode = 2;
        p.RAKT.KSM.Version = 20;
        p.RAKT.KSM.SelectHiPacket = true;
        p.Terminal.KROVersion = 0x0302;
        p.FBackupDir = Dir.path() + u'/';
        Sim().SetMode(SimModule::Mode::Programming);
        Idle();
        Device->FKSM.MID = Tool->MID;
        Host.Device = Device.get();
        Tools = std::make_unique<TServiceToolCommands>(*Device, *Commands, Host2, ToolHost);
        Session = std::make_unique<TServiceMode>(*Device, *Commands, Tools.get(), Host);
        Network.Session = Session.get();
        SetNetworkHost(&Network);
        // The network manager's wrappers hold this device thread, as they hold the program's.
        SetMainDeviceThread(Device.get());
        Connect();
    }
    void Connect() {
        MeshKRO.Abort = false;
        Tool->SessionEnded = false;
        Session->ActionKSMConnectExecute();
        ASSERT_TRUE(Session->Active());
        Tool->Module.RestoredC.clear();
        Tool->Module.RestoredN.clear();
        Messages.Boxes.clear();
        Messages.Requests.clear();
        Host.Calls.clear();
        Network.Kinds.clear();
    }
    // The session again, after the module changed (its protocol, its peripherals).
    void Reconnect() {
        Session->ActionKSMDisconnectExecute();
        ASSERT_FALSE(Session->Active());
        Connect();
    }
    void TearDown() override {
        SetMainDeviceThread(nullptr);
        SetNetworkHost(nullptr);
        Session.reset();
        Tools.reset();
        Device->SetKSM(false);
        ProgrammingFixture::TearDown();
    }
    // The requests from `from` on without the session's keep-alive (2, 0), which runs between the
    // operations: PNUM, PCMD, the session header, the data.
    std::vector<QByteArray> Sent(size_t from = 0) const {
        std::vector<QByteArray> r;
        const auto all = Tool->Requests();
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].left(2) != QByteArray::fromHex("0200"))
                r.push_back(all[i]);
        return r;
    }
    // Their PNUM and PCMD in hexadecimal.
    QStringList Requests(size_t from = 0) const {
        QStringList r;
        for (const QByteArray& request : Sent(from))
            r << request.left(2).toHex().toUpper();
        return r;
    }

    TServiceToolHost ToolHost;
    TOperationsHost Host;
    TOperationsNetwork Network;
    std::unique_ptr<SimServiceTool> Tool;
    std::unique_ptr<TServiceToolCommands> Tools;
    std::unique_ptr<TServiceMode> Session;
};

} // namespace

namespace {

TEST_F(ServiceModeOperations, BackupReadsCoordinatorThenNodeBlocksAndSavesTheFile) {
    const size_t before = Tool->Requests().size();
    Host.SaveName = Dir.filePath("module.txt");
    Session->ActionKSMBackupExecute();
    EXPECT_TRUE(Messages.Boxes.isEmpty()) << Messages.Boxes.join(u'\n').toStdString();
    // Four coordinator blocks (the first announces three more), then three node blocks.
    EXPECT_EQ(Requests(before), (QStringList{"000B", "000B", "000B", "000B", "0106", "0106", "0106"}));
    // Each block request names its block.
    EXPECT_EQ(Sent(before)[3].mid(8), QByteArray(1, 3));
    EXPECT_TRUE(Host.Calls.contains(QStringLiteral("Save CoordinatorNode_81234567_") +
                                    QDate::currentDate().toString("yyMMdd")));
    // The extension is forced; the file holds the module's section with both block lists.
    const QString file = Dir.filePath("module.orvabkp");
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(CurrentProject->FBackupDir, Dir.path() + u'/');
    EXPECT_TRUE(OutputLines().contains("KRO Service Mode: Backup"));
    EXPECT_TRUE(OutputLines().contains("Backup data saved to <B>" + file + "</B>"));
    TMemIniFile ini(file);
    EXPECT_EQ(ini.ReadString("81234567", "Device", QString()), "CoordinatorNode");
    EXPECT_EQ(ini.ReadString("81234567", "Version", QString()), "3.02");
    EXPECT_EQ(ini.ReadString("81234567", "Address", QString()), "7");
    EXPECT_EQ(Network.Kinds, QList<int>{2});
    EXPECT_TRUE(Host.Calls.contains("ActionKSMBackup 1"));

    // The restore of that file writes the same blocks back, whole 49-byte blocks, coordinator
    // first, after the question.
    Host.OpenName = file;
    OutputLogs().LogOut.Clear();
    const size_t restoreFrom = Tool->Requests().size();
    Session->ActionKSMRestoreExecute();
    EXPECT_TRUE(Messages.Boxes.isEmpty()) << Messages.Boxes.join(u'\n').toStdString();
    ASSERT_EQ(Tool->Module.RestoredC.size(), 4u);
    ASSERT_EQ(Tool->Module.RestoredN.size(), 3u);
    EXPECT_EQ(Tool->Module.RestoredC[1], QByteArray(48, char(0x11)) + char(2));
    EXPECT_EQ(Tool->Module.RestoredN[1], QByteArray(48, char(0x21)) + char(1));
    const QStringList restore = Requests(restoreFrom);
    EXPECT_EQ(restore.mid(0, 7), (QStringList{"000C", "000C", "000C", "000C", "0107", "0107", "0107"}));
    // The module is read again after the restore.
    EXPECT_EQ(restore.mid(7, 2), (QStringList{"FF3F", "0202"}));
    EXPECT_EQ(Network.Kinds, (QList<int>{2, 5, 3}));
    EXPECT_EQ(OutputLines().front(), "KRO Service Mode: Restore");
    EXPECT_TRUE(OutputLines().contains("Restore network data from <B>" + file + "</B>"));
    EXPECT_TRUE(Host.Calls.contains("UpdateInfo"));
    EXPECT_FALSE(MeshKRO.RestoreRunning);

    // No at the question: nothing is written.
    Network.Answer = false;
    Tool->Module.RestoredC.clear();
    Tool->Module.RestoredN.clear();
    Session->ActionKSMRestoreExecute();
    EXPECT_TRUE(Tool->Module.RestoredC.empty());
    EXPECT_TRUE(Tool->Module.RestoredN.empty());

    // An abort between two blocks stops before the next block: no node blocks, no final line.
    Network.Answer = true;
    Network.AbortAt = 1;
    OutputLogs().LogOut.Clear();
    Session->ActionKSMRestoreExecute();
    Network.AbortAt = -1;
    EXPECT_EQ(Tool->Module.RestoredC.size(), 2u);
    EXPECT_TRUE(Tool->Module.RestoredN.empty());
    EXPECT_FALSE(OutputLines().join(u'\n').contains("Restore network data from"));
    EXPECT_TRUE(Messages.Boxes.isEmpty()) << Messages.Boxes.join(u'\n').toStdString();
    EXPECT_FALSE(MeshKRO.RestoreRunning);

    // The module refuses the blocks (another access password): the restore's own box, nothing
    // after the refused block.
    MeshKRO.Abort = false;
    Tool->Module.RestoredC.clear();
    Tool->Module.RestoreErrorCode = 6;
    const size_t refusedFrom = Tool->Requests().size();
    Session->ActionKSMRestoreExecute();
    ASSERT_EQ(Messages.Requests.size(), 1u);
    EXPECT_EQ(Messages.Requests[0].Title, "Restore Error");
    EXPECT_EQ(Requests(refusedFrom), QStringList{"000C"});
    EXPECT_FALSE(MeshKRO.RestoreRunning);
    EXPECT_TRUE(Host.Calls.contains("ActionKSMRestore 1"));

    // A file for another kind of device ends the restore before any request.
    Tool->Module.RestoreErrorCode = 0;
    Messages.Boxes.clear();
    MeshKRO.KSMEnumeration[3] &= uint8_t(~0x02);
    const size_t otherFrom = Tool->Requests().size();
    Session->ActionKSMRestoreExecute();
    EXPECT_EQ(Messages.Boxes, QStringList{"1|Opened file is not intended for KRO Coordinator"});
    EXPECT_TRUE(Requests(otherFrom).isEmpty());
}

TEST_F(ServiceModeOperations, ACoordinatorBacksUpAndRestoresOnlyItsOwnBlocks) {
    Tool->Module.Peripherals.erase(1);
    Reconnect();
    Host.SaveName = Dir.filePath("coordinator.orvabkp");
    size_t before = Tool->Requests().size();
    Session->ActionKSMBackupExecute();
    EXPECT_EQ(Requests(before), (QStringList{"000B", "000B", "000B", "000B"}));
    EXPECT_TRUE(Host.Calls.contains(QStringLiteral("Save Coordinator_81234567_") +
                                    QDate::currentDate().toString("yyMMdd")));
    Host.OpenName = Host.SaveName;
    before = Tool->Requests().size();
    Session->ActionKSMRestoreExecute();
    EXPECT_TRUE(Messages.Boxes.isEmpty()) << Messages.Boxes.join(u'\n').toStdString();
    EXPECT_EQ(Requests(before).mid(0, 4), (QStringList{"000C", "000C", "000C", "000C"}));
    EXPECT_EQ(Tool->Module.RestoredC.size(), 4u);
    EXPECT_TRUE(Tool->Module.RestoredN.empty());
    EXPECT_TRUE(TMemIniFile(Host.SaveName).ReadString("81234567", "Device", QString()) == "Coordinator");
}

TEST_F(ServiceModeOperations, BackupCountRules) {
    // A count that never reaches 0 stops after 151 blocks and reports the mismatch; no file.
    Tool->Module.EndlessBackup = true;
    Tool->Module.Peripherals.erase(1);
    Reconnect();
    Tool->Module.EndlessBackup = true;
    size_t before = Tool->Requests().size();
    Session->ActionKSMBackupExecute();
    EXPECT_EQ(Requests(before).size(), 151);
    EXPECT_EQ(Messages.Boxes, QStringList{"1|Read data error."});
    EXPECT_FALSE(Host.Calls.join(u',').contains("Save "));
    EXPECT_TRUE(Host.Calls.contains("ActionKSMBackup 1"));

    // A refused first block is a failed read: the request's own box, then the mismatch.
    Tool->Module.EndlessBackup = false;
    const auto blocks = Tool->Module.CoordinatorBlocks;
    Tool->Module.CoordinatorBlocks.clear();
    Messages.Boxes.clear();
    before = Tool->Requests().size();
    Session->ActionKSMBackupExecute();
    EXPECT_EQ(Requests(before), QStringList{"000B"});
    ASSERT_EQ(Messages.Boxes.size(), 2);
    EXPECT_TRUE(Messages.Boxes[0].startsWith("1|KRO error: ")) << Messages.Boxes[0].toStdString();
    EXPECT_EQ(Messages.Boxes[1], "1|Read data error.");
    EXPECT_FALSE(Host.Calls.join(u',').contains("Save "));
    Tool->Module.CoordinatorBlocks = blocks;

    // Before protocol 3.00 a block is 19 bytes with its count first; the restore writes 19 bytes.
    Tool->Module.KROVersion = 0x0210;
    Reconnect();
    ASSERT_EQ(CurrentProject->Terminal.KROVersion, 0x0210);
    Host.SaveName = Dir.filePath("old.orvabkp");
    before = Tool->Requests().size();
    Session->ActionKSMBackupExecute();
    EXPECT_TRUE(Messages.Boxes.isEmpty()) << Messages.Boxes.join(u'\n').toStdString();
    EXPECT_EQ(Requests(before).size(), 4);
    ASSERT_TRUE(QFileInfo::exists(Dir.filePath("old.orvabkp")));
    Host.OpenName = Dir.filePath("old.orvabkp");
    Session->ActionKSMRestoreExecute();
    EXPECT_TRUE(Messages.Boxes.isEmpty()) << Messages.Boxes.join(u'\n').toStdString();
    ASSERT_EQ(Tool->Module.RestoredC.size(), 4u);
    EXPECT_EQ(Tool->Module.RestoredC[0], char(3) + QByteArray(18, char(0x10)));
}

TEST_F(ServiceModeOperations, NodeCommandsSendTheirRequestAndReadTheModuleAgain) {
    struct TCase {
        const char* Name;
        void (TServiceMode::*Run)();
        const char* Request;
        int Answer; // message box answer (1 Yes, 7 No)
        uint8_t BondedAfter;
    };
    const TCase cases[] = {
        {"unbond refused", &TServiceMode::ActionKSMUnbondExecute, nullptr, 7, 1},
        {"unbond", &TServiceMode::ActionKSMUnbondExecute, "0101", 1, 0},
        {"bond", &TServiceMode::ActionKSMBondExecute, "010F", 1, 1},
        {"remove address", &TServiceMode::ActionKSMRemoveAdrExecute, "0105", 1, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Messages.Answers = {c.Answer};
        Host.Calls.clear();
        const size_t before = Tool->Requests().size();
        (Session.get()->*c.Run)();
        const QStringList sent = Requests(before);
        if (!c.Request) {
            EXPECT_TRUE(sent.isEmpty());
        } else {
            ASSERT_FALSE(sent.isEmpty());
            EXPECT_EQ(sent.front(), c.Request);
            // The module is read again: enumeration, configuration, peripherals, node information.
            EXPECT_EQ(sent.mid(1), (QStringList{"FF3F", "0202", "FF00", "0100"}));
            EXPECT_TRUE(Host.Calls.contains("UpdateInfo"));
        }
        EXPECT_EQ(MeshKRO.KSMNodeInfo[11] & 1, c.BondedAfter);
    }
}

TEST_F(ServiceModeOperations, IndicateResetAndRFProgramming) {
    // LED peripheral 6: the batch of the two LED pulses.
    size_t before = Tool->Requests().size();
    Session->ActionKSMIndicateExecute();
    ASSERT_EQ(Requests(before), QStringList{"0205"});
    EXPECT_EQ(Sent(before).back().mid(8), QByteArray::fromHex("050603ffff050703ffff00"));

    // Only the IO peripheral: its port steps.
    MeshKRO.KSMEnumeration[3] &= uint8_t(~0xC0);
    MeshKRO.KSMEnumeration[4] |= 0x02;
    Tool->Module.Peripherals[9] = {0, 5, 0, 0};
    before = Tool->Requests().size();
    Session->ActionKSMIndicateExecute();
    ASSERT_EQ(Requests(before), QStringList{"0901"});
    EXPECT_EQ(Sent(before).back().mid(8), QByteArray::fromHex("018080000404ff4000018000000400"));

    // RF programming ends the session and makes the tool the module's RF programmer on its channels.
    SetupIDE.Config.KSMDataF[17] = 33;
    SetupIDE.Config.KSMDataF[18] = 44;
    before = Tool->Requests().size();
    Session->ActionKSMRFPGMExecute();
    EXPECT_EQ(Requests(before), QStringList{"0203"});
    EXPECT_TRUE(Tool->SessionEnded);
    EXPECT_FALSE(Session->Active());
    EXPECT_EQ(CurrentProject->RFProgrammer.ChannelA, 33);
    EXPECT_EQ(CurrentProject->RFProgrammer.ChannelB, 44);
    EXPECT_TRUE(Host.Calls.contains("RFView 2"));
    EXPECT_EQ(CurrentProject->RAKT.Mode, 1);
    EXPECT_TRUE(OutputLines().contains("KRO Service Mode: KSM disconnect"));
}

TEST_F(ServiceModeOperations, ConfigurationCloneAndReset) {
    Session->ActionKSMCnfgExecute();
    EXPECT_TRUE(Host.Calls.contains("Configuration"));
    EXPECT_TRUE(OutputLines().contains("KRO Service Mode: Configuration"));
    EXPECT_TRUE(Host.Calls.contains("ActionKSMCnfg 1"));
    Session->ActionKSMSetMIDExecute();
    EXPECT_TRUE(Host.Calls.contains("Clone 81234567"));
    EXPECT_TRUE(Host.Calls.contains("ActionKSMSetMID 1"));

    // Reset restarts the module, which leaves the service mode; the device thread reports that.
    OutputLogs().LogOut.Clear();
    const size_t before = Tool->Requests().size();
    Session->ActionKSMResetExecute();
    EXPECT_EQ(Requests(before), QStringList{"0201"});
    EXPECT_TRUE(Tool->SessionEnded);
    EXPECT_EQ(OutputLines(), QStringList{"KSM service: KSM disconnect"});
}

// The device information by the module's OS and protocol, from the snapshot of a connect.
TEST_F(ServiceModeOperations, DeviceInformationRows) {
    const auto find = [](const QList<TKSMInfoRow>& rows, const QString& text) -> const TKSMInfoRow* {
        std::function<const TKSMInfoRow*(const QList<TKSMInfoRow>&)> walk =
            [&](const QList<TKSMInfoRow>& list) -> const TKSMInfoRow* {
            for (const TKSMInfoRow& r : list) {
                if (r.Text == text)
                    return &r;
                if (const TKSMInfoRow* c = walk(r.Children))
                    return c;
            }
            return nullptr;
        };
        return walk(rows);
    };
    TExpandKSM expand;
    struct TCase {
        uint8_t OS;
        bool Type, LPMode, AltChannel;
    };
    for (const TCase& c : {TCase{52, false, false, false}, TCase{53, true, false, false},
                           TCase{54, true, true, false}, TCase{55, true, true, true}}) {
        SCOPED_TRACE(c.OS);
        MeshKRO.KSMModuleInfo[4] = c.OS;
        const QList<TKSMInfoRow> rows = KSMDeviceInfoRows(expand);
        ASSERT_TRUE(find(rows, "Type:"));
        EXPECT_EQ(find(rows, "Type:")->Value != "-", c.Type);
        EXPECT_EQ(find(rows, "LP Mode:") != nullptr, c.LPMode);
        EXPECT_EQ(find(rows, "LP RX timeout:") != nullptr, c.LPMode);
        EXPECT_EQ(find(rows, "IO Setup:") != nullptr, c.LPMode);
        EXPECT_EQ(find(rows, "Allow peer-to-peer:") != nullptr, c.LPMode);
        EXPECT_EQ(find(rows, "Alternative KSM channel:") != nullptr, c.AltChannel);
    }
    const QList<TKSMInfoRow> rows = KSMDeviceInfoRows(expand);
    EXPECT_EQ(find(rows, "KRO version:")->Value, "3.02");
    EXPECT_EQ(find(rows, "MID:")->Value, "81234567");
    EXPECT_EQ(find(rows, "Address:")->Value, "7");
    EXPECT_EQ(find(rows, "Zone index:")->Value, "1");
    EXPECT_EQ(find(rows, "Network ID:")->Value, "1234");
    EXPECT_EQ(find(rows, "Bonded:")->Value, "Yes");
    // Peripherals 32 and above have no row among the embedded ones.
    MeshKRO.KSMPeripherals.insert(40, OrvNetMap::TPeripheral{40, 7, 0, 0, 0, {}});
    const QList<TKSMInfoRow> withHighPeripheral = KSMDeviceInfoRows(expand);
    const TKSMInfoRow* embedded = find(withHighPeripheral, "Embedded peripherals");
    ASSERT_TRUE(embedded);
    EXPECT_EQ(embedded->Children.size(), 4);

    // RSSI and supply voltage of a newer module type (index 8 and above).
    EXPECT_EQ(KSMSupplyVoltageText(8, 127), "-");
    EXPECT_EQ(KSMSupplyVoltageText(8, 200), "-");
    EXPECT_EQ(KSMSupplyVoltageText(8, 47), "3.26 V");
    EXPECT_EQ(KSMSupplyVoltageText(2, 8), "3.10 V");

    // The node state picture and hint.
    struct TState {
        uint8_t Peripherals, Discovery, Flags, Address;
        int Image;
        const char* Hint;
    };
    const TState states[] = {
        {0x01, 0, 0, 0, 1, "Coordinator"},
        {0x02, 0x11, 1, 7, 3, "Node discovered"},
        {0x02, 0x11, 0, 7, 2, "Node bonded but not discovered"},
        {0x02, 0, 1, 254, 6, "Node prebonded"},
        {0x02, 0, 1, 5, 2, "Node bonded but not discovered"},
        {0x02, 0, 0, 0, 5, "Node unbonded"},
        {0x03, 0, 1, 254, (134 & 0x1F), "Coordinator && Node prebonded"},
        {0x00, 0, 0, 0, -1, ""},
    };
    for (const TState& s : states) {
        MeshKRO.KSMEnumeration[3] = s.Peripherals;
        MeshKRO.KSMNodeInfo[3] = s.Discovery;
        MeshKRO.KSMNodeInfo[11] = s.Flags;
        MeshKRO.KSMNodeInfo[0] = s.Address;
        const TKSMNodeStatus status = KSMNodeStatus();
        EXPECT_EQ(status.Image, s.Image) << s.Hint;
        EXPECT_EQ(status.Hint, s.Hint);
    }
}

} // namespace

namespace {

// The Clone wizard's transfer for a module in service mode: whole blocks of the protocol's length,
// then the MID change record, after which the module restarts with its new MID.
TEST_F(ServiceModeOperations, CloneRestoresWholeBlocksAndEndsTheSession) {
    // The backup of the module whose identity the attached module takes: a coordinator and node.
    TProject& p = *CurrentProject;
    p.BackupData.assign(1, TBackupData{});
    p.BackupData[0].MID = QStringLiteral("81001234");
    p.BackupData[0].Device = QStringLiteral("CoordinatorNode");
    p.BackupData[0].Version = QStringLiteral("3.02");
    for (int i = 0; i < 3; ++i) {
        TBackupBlock b{};
        b.fill(uint8_t(0x30 + i));
        b[48] = uint8_t(2 - i);
        p.BackupData[0].BackupDataC.push_back(b);
        b.fill(uint8_t(0x40 + i));
        p.BackupData[0].BackupDataN.push_back(b);
    }
    QString path = Dir.filePath("clone.orvabkp");
    ASSERT_TRUE(p.SaveBackup(path, false));
    // Read as the wizard reads it for the module in the session: both block lists.
    ASSERT_TRUE(LoadCloneBackup(true, path, QStringLiteral("81001234"), true));
    ASSERT_EQ(p.BackupData.size(), 1u);
    ASSERT_EQ(p.BackupData[0].BackupDataN.size(), 3u);
    p.FCloneDataMID.fill(0);
    const uint32_t oldMID = Tool->MID, newMID = 0x81001234;
    for (int i = 0; i < 4; ++i) {
        p.FCloneDataMID[size_t(16 + i)] = uint8_t(newMID >> (8 * i));
        p.FCloneDataMID[size_t(20 + i)] = uint8_t(oldMID >> (8 * i));
    }
    int ended = 0;
    TKROCloneJob job;
    job.NewMID = QStringLiteral("81001234");
    job.ChangeFileText = QStringLiteral("change.orvamid");
    job.ServiceMode = true;
    job.EndSession = [&ended] { ++ended; };
    const size_t before = Tool->Requests().size();
    ASSERT_TRUE(KROClone(job)) << Messages.Boxes.join(u'\n').toStdString()
                               << Requests(before).join(u' ').toStdString();
    EXPECT_EQ(Requests(before), (QStringList{"000C", "000C", "000C", "0107", "0107", "0107", "0207"}));
    ASSERT_EQ(Tool->Module.RestoredC.size(), 3u);
    EXPECT_EQ(Tool->Module.RestoredC[0].size(), 49);
    EXPECT_EQ(Tool->Module.RestoredC[0], QByteArray(48, char(0x30)) + char(2));
    ASSERT_EQ(Tool->Module.RestoredN.size(), 3u);
    EXPECT_EQ(Tool->Module.RestoredN[2], QByteArray(49, char(0x42)));
    EXPECT_EQ(Tool->MID, newMID);
    EXPECT_TRUE(Tool->SessionEnded);
    EXPECT_EQ(ended, 1);
    const QStringList log = OutputLines();
    EXPECT_TRUE(log.contains("KRO Service Mode: Clone MID"));
    EXPECT_TRUE(log.contains("Set MID data from <B>change.orvamid</B>"));

    // An abort between the blocks stops before the next block and sends no MID change.
    Device->SetKSM(false);
    Tool = std::make_unique<SimServiceTool>(Sim());
    Device->FKSM.MID = Tool->MID;
    Tool->Module.Peripherals = {{0, {0, 1, 0, 0}}};
    Session->ActionKSMConnectExecute();
    ASSERT_TRUE(Session->Active());
    int written = 0;
    job.Progress = [&written](int, int) {
        if (++written == 1)
            MeshKRO.Abort = true;
    };
    ended = 0;
    EXPECT_FALSE(KROClone(job));
    MeshKRO.Abort = false;
    EXPECT_EQ(Tool->Module.RestoredC.size(), 1u);
    EXPECT_TRUE(Tool->Module.CloneRecord.isEmpty());
    EXPECT_EQ(ended, 0);

    // An Abort left over from before (the wizard's Close sets it) does not stop the next clone.
    Device->SetKSM(false);
    Tool = std::make_unique<SimServiceTool>(Sim());
    Device->FKSM.MID = Tool->MID;
    Tool->Module.Peripherals = {{0, {0, 1, 0, 0}}};
    Session->ActionKSMConnectExecute();
    ASSERT_TRUE(Session->Active());
    job.Progress = nullptr;
    MeshKRO.Abort = true;
    EXPECT_TRUE(KROClone(job));
    MeshKRO.Abort = false;
    EXPECT_EQ(Tool->Module.RestoredC.size(), 3u);
    EXPECT_EQ(Tool->Module.RestoredN.size(), 3u);
    EXPECT_EQ(Tool->MID, newMID);
    EXPECT_EQ(ended, 1);
}

} // namespace
