#include "meshfixture.h"

#include "logs/outputlogs.h"
#include "network/coordinatorcheck.h"

namespace {

using CoordinatorCheckTest = MeshFixture;

TEST_F(CoordinatorCheckTest, NewFormFillsTheIdentity) {
    ASSERT_TRUE(CheckCoordinator());
    EXPECT_TRUE(Messages.Messages.empty());
    EXPECT_EQ(MeshKRO.HeaderOffset, 2);
    EXPECT_EQ(MeshKRO.RFMode, 1);
    EXPECT_EQ(MeshKRO.Coordinator.KROVersion, 0x302);
    EXPECT_EQ(MeshKRO.Coordinator.OSVersion, 0x41);
    EXPECT_EQ(MeshKRO.Coordinator.OSBuild, 0x08C0);
    EXPECT_EQ(MeshKRO.CoordinatorMID, "81234567");
    EXPECT_EQ(NetHost.MID, "81234567");
    EXPECT_TRUE(MeshKRO.CoordinatorRM4x);
    EXPECT_TRUE(NetHost.ModuleShown);
    EXPECT_EQ(NetHost.Module.ID, "81234567");
    EXPECT_TRUE(NetHost.Module.KRM);
    EXPECT_TRUE(NetHost.Module.OS_Official || MeshKRO.Coordinator.OSBuild >= 0x870);
    EXPECT_FALSE(MeshKRO.CoordinatorCheck);
    // Enumeration and OS read, both with the hardware profile id.
    const auto requests = Coordinator->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], QByteArray::fromHex("0000ff3fffff"));
    EXPECT_EQ(requests[1], QByteArray::fromHex("00000200ffff"));
}

TEST_F(CoordinatorCheckTest, OlderFormAnswersAfterTheNewOneFails) {
    SetCoordinator([](SimMesh::Coordinator& c) {
        c.NewForm = false;
        c.KROVersion = 0x0226;
        c.RFMode = 2;
    });
    CurrentProject->Terminal.KROVersion = 0x226;
    CurrentProject->Terminal.KROVersionID = 1;
    ASSERT_TRUE(CheckCoordinator()) << Texts().join("|").toStdString();
    EXPECT_EQ(MeshKRO.HeaderOffset, 0);
    EXPECT_EQ(MeshKRO.RFMode, 1); // the older form does not tell
    const auto requests = Coordinator->Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1], QByteArray::fromHex("0000ff3f"));
    // Version index 1: the OS read carries the profile bytes.
    EXPECT_EQ(requests[2], QByteArray::fromHex("00000200ffff"));
}

TEST_F(CoordinatorCheckTest, RefusalsExplainThemselves) {
    struct Case {
        const char* Name;
        std::function<void(SimMesh::Coordinator&)> Edit;
        bool RequireFRC;
        QString Text;
    };
    const QString unusable = "\rThus, ORVNET Network Manager can not be used.";
    const std::vector<Case> cases = {
        {"node module", [](auto& c) { c.Peripherals3 = 0x1C; }, true,
         "Connected TR module is not an ORVNET Coordinator." + unusable},
        {"no OS", [](auto& c) { c.Peripherals3 = 0x19; }, false,
         "Connected TR module does not support the peripheral: OS." + unusable},
        {"no external EEPROM", [](auto& c) { c.Peripherals3 = 0x0D; }, false,
         "Connected TR module does not support the peripheral: External EEPROM." + unusable},
        {"no FRC", [](auto& c) { c.Peripherals4 = 0; }, true,
         "Connected TR module does not support the peripheral: FRC." + unusable},
        {"FRC not needed", [](auto& c) { c.Peripherals4 = 0; }, false, QString()},
        {"OS too old for KRO", [](auto& c) { c.OSVersion = 0x33; }, false,
         "Connected TR module does not support the KRO." + unusable},
        {"OS below the version's minimum", [](auto& c) { c.OSVersion = 0x34; }, false,
         "ORVA OS version incompatibility with detected KRO version 3.xx:\rDetected OS version: "
         "3.04D\tRequired OS "
         "version: 3.05D"},
        {"unknown major version", [](auto& c) { c.KROVersion = 0x0502; }, false,
         "Not supported KRO version (5.02).\rUpgrade ORVA IDE, please."},
    };
    for (const Case& c : cases) {
        SetCoordinator([](SimMesh::Coordinator& co) { co = SimMesh::Coordinator(); });
        SetCoordinator(c.Edit);
        Messages.Messages.clear();
        MeshKRO.RequireFRC = c.RequireFRC;
        const bool ok = CheckCoordinator();
        EXPECT_EQ(ok, c.Text.isEmpty()) << c.Name;
        if (!c.Text.isEmpty()) {
            EXPECT_EQ(Texts(), QStringList{c.Text}) << c.Name;
            EXPECT_FALSE(NetHost.ModuleShown) << c.Name;
        }
    }
}

TEST_F(CoordinatorCheckTest, ShortEnumerationIsIncorrectData) {
    Mesh.SetFault([](const QByteArray& r, SimCoordinator::Answer& a) {
        if (uint8_t(r[2]) == 0xFF)
            a.Data.truncate(6);
        return true;
    });
    EXPECT_FALSE(CheckCoordinator());
    EXPECT_TRUE(Texts().contains("Incorrect KRO data."));
}

TEST_F(CoordinatorCheckTest, ProtocolVersionFollowsTheCoordinator) {
    SetCoordinator([](SimMesh::Coordinator& c) { c.KROVersion = 0x0228; });
    CurrentProject->FKRO = true;
    CurrentProject->FModifi = false;
    const int lines = int(OutputLogs().LogOut.Lines().size());
    ASSERT_TRUE(CheckCoordinator());
    EXPECT_EQ(CurrentProject->Terminal.KROVersion, 0x228);
    EXPECT_EQ(CurrentProject->Terminal.KROVersionID, 1);
    EXPECT_EQ(NetHost.SwitchedTo, 1);
    EXPECT_FALSE(CurrentProject->FModifi);
    ASSERT_EQ(OutputLogs().LogOut.Lines().size(), lines + 1);
    EXPECT_TRUE(OutputLogs().LogOut.Lines().last().contains(
        "ORVNET Network Manager: KRO protocol changed from 3.02 to 2.28"));
    EXPECT_TRUE(NetHost.AddressEnabled);

    // Below 2.20 the nested-network address is off.
    SetCoordinator([](SimMesh::Coordinator& c) { c.KROVersion = 0x0210; });
    ASSERT_TRUE(CheckCoordinator());
    EXPECT_FALSE(NetHost.AddressEnabled);
}

TEST_F(CoordinatorCheckTest, MissingHandlerIsSwitchedOffOnYes) {
    SetCoordinator([](SimMesh::Coordinator& c) { c.MissingCustomHandler = true; });
    Messages.Answer = 1; // Yes
    EXPECT_FALSE(CheckCoordinator());
    const auto requests = Coordinator->Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1], QByteArray::fromHex("00000209ffff050001"));
    EXPECT_EQ(requests[2], QByteArray::fromHex("00000208ffff"));
    EXPECT_EQ(Messages.Messages.size(), 1u); // the question only
    EXPECT_FALSE(Mesh.GetCoordinator().MissingCustomHandler);
}

TEST_F(CoordinatorCheckTest, AddressFieldWithoutNumberEndsSilently) {
    NetHost.Address = "x";
    EXPECT_FALSE(CheckCoordinator());
    EXPECT_TRUE(Coordinator->Requests().empty());
    EXPECT_TRUE(Messages.Messages.empty());
}

} // namespace
