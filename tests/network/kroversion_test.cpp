/*
 * Checks how the project follows the protocol version a simulated coordinator reports, and how a
 * version picked by index is applied. A test shapes the coordinator's answer or picks an index,
 * then compares the project's version fields, the index recorded by the host, the message texts
 * and the log. The fixture starts on 3.02 with ID 2, and changes are measured against that.
 */
#include "meshfixture.h"

#include "logs/outputlogs.h"
#include "network/kroversion.h"

namespace {

class KROVersionTest : public MeshFixture {
protected:
    void ProjectOn226() {
        CurrentProject->Terminal.KROVersion = 0x226;
        CurrentProject->Terminal.KROVersionID = 1;
    }
    QString Log() const { return OutputLogs().LogOut.Lines().join('|'); }
};

TEST_F(KROVersionTest, GetSwitchesA2xxProjectToTheCoordinatorsVersion) {
    SetCoordinator([](SimMesh::Coordinator& c) { c.KROVersion = 0x0303; });
    // Leaves the fixture's ID 2 first; otherwise the checks below could not show a switch to index
    // 2.
    ProjectOn226();
    ASSERT_TRUE(GetKROVersion()) << Texts().join("|").toStdString();
    EXPECT_TRUE(Texts().isEmpty());
    EXPECT_EQ(Trace(), QStringList({"00 00 ff 3f ff ff"}));
    EXPECT_EQ(CurrentProject->Terminal.KROVersion, 0x303);
    EXPECT_EQ(CurrentProject->Terminal.KROVersionID, 2);
    EXPECT_EQ(NetHost.SwitchedTo, 2); // the box shows 3.xx and the discovery limit follows
    EXPECT_TRUE(Log().contains("Command: Get KRO version"));
    EXPECT_TRUE(Log().contains("KRO protocol changed from 2.26 to 3.03"));
    // The button is off while the request runs and follows the connection afterwards.
    EXPECT_EQ(NetHost.Actions, QStringList({"ComboBoxKROVersionButton off", "ComboBoxKROVersionButton on"}));
}

TEST_F(KROVersionTest, AnOlderCoordinatorAnswersTheShortForm) {
    SetCoordinator([](SimMesh::Coordinator& c) {
        // With the old form the request ending in ff ff brings no usable answer, so a second one
        // without these two bytes follows.
        c.NewForm = false;
        c.KROVersion = 0x0226;
    });
    ASSERT_TRUE(GetKROVersion()) << Texts().join("|").toStdString();
    EXPECT_EQ(Trace(), QStringList({"00 00 ff 3f ff ff", "00 00 ff 3f"}));
    EXPECT_EQ(CurrentProject->Terminal.KROVersion, 0x226);
    EXPECT_EQ(CurrentProject->Terminal.KROVersionID, 1);
    EXPECT_TRUE(Log().contains("KRO protocol changed from 3.02 to 2.26"));
}

TEST_F(KROVersionTest, UnknownVersionsAndShortAnswersAreReported) {
    SetCoordinator([](SimMesh::Coordinator& c) { c.KROVersion = 0x0502; });
    EXPECT_TRUE(GetKROVersion());
    EXPECT_EQ(Texts(), QStringList({"Not supported KRO version (5.02).\rUpgrade ORVA IDE, please."}));
    EXPECT_EQ(CurrentProject->Terminal.KROVersion, 0x302);
    EXPECT_EQ(CurrentProject->Terminal.KROVersionID, 2);
    // -1 is the recorder's starting value: the host was told of no switch, although the call
    // returned true.
    EXPECT_EQ(NetHost.SwitchedTo, -1);

    // An answer without the version word.
    Messages.Messages.clear();
    SetCoordinator([](SimMesh::Coordinator& c) { c.KROVersion = 0x0302; });
    // The third byte of 00 00 ff 3f ff ff picks out the version request; one data byte is too
    // short for a 16-bit version.
    Mesh.SetFault([](const QByteArray& r, SimCoordinator::Answer& a) {
        if (uint8_t(r[2]) == 0xFF)
            a.Data.truncate(1);
        return true;
    });
    EXPECT_FALSE(GetKROVersion());
    ASSERT_EQ(Messages.Messages.size(), 1u);
    EXPECT_EQ(Messages.Messages[0].Text, "Incorrect KRO data.");
    EXPECT_EQ(Messages.Messages[0].TitleMsg, mtInformation);
    EXPECT_EQ(Messages.Messages[0].NWidth, 380);
}

TEST_F(KROVersionTest, ChoosingAVersionSwitchesTheProject) {
    CurrentProject->FModifi = false;
    KROVersionChange(1);
    EXPECT_EQ(CurrentProject->Terminal.KROVersionID, 1);
    // Picking index 1 stores the general 0x200, not an exact version such as the 0x226 read from a
    // coordinator.
    EXPECT_EQ(CurrentProject->Terminal.KROVersion, 0x200);
    EXPECT_EQ(NetHost.SwitchedTo, 1);
    EXPECT_TRUE(CurrentProject->FModifi);
    EXPECT_TRUE(Log().contains("KRO protocol changed from 3.02 to 2.xx"));
    // The entry it already uses changes nothing.
    NetHost.SwitchedTo = -1;
    KROVersionChange(1);
    EXPECT_EQ(NetHost.SwitchedTo, -1);
}

} // namespace
