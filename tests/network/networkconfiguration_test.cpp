/*
 * Checks how a TR configuration is fetched for the editor and how the configuration page's reset,
 * restart and configure commands pick their target. The popup command takes its target from
 * MeshKRO.NodeAddress, the page commands from a TCfgPageInput, and a set NetHost.Address moves the
 * popup's target into a nested network. What was read ends up in SetupIDE.Config, while captions,
 * actions and texts are seen through NetHost and the Output log. MeshKRO, SetupIDE and
 * CurrentProject are shared state, so each test sets the fields it depends on before the call.
 */
#include "meshfixture.h"

#include "logs/outputlogs.h"
#include "network/networkconfiguration.h"
#include "network/networkoperation.h"

#include <QRegularExpression>

namespace {

class NetworkConfigurationTest : public MeshFixture {
protected:
    void SetUp() override {
        MeshFixture::SetUp();
        Mesh.SetServices(&Services);
        BuildMesh(6);
    }
};

TEST_F(NetworkConfigurationTest, PopupReadsTheTargetsConfigurationForTheEditor) {
    QByteArray config(32, '\0');
    config[0] = 0x05;
    config[5] = 0x01;
    // The two values passed beside the 32 bytes come back as KSMDataE[7] and KSMDataE[11], as
    // checked below.
    Services.SetConfiguration(5, config, 0xC3, 0x02);
    MeshKRO.NodeAddress = 5;
    const size_t from = RequestCount();
    ASSERT_TRUE(ConfigureNetworkTR()) << Texts().join("|").toStdString();
    // The whole list is compared, so a second request of the operation would fail the test.
    EXPECT_EQ(OwnTrace(from), QStringList({"05 00 02 02 ff ff"}));
    const TConfig& c = SetupIDE.Config;
    EXPECT_EQ(c.KSMDataF[0], 0x05); // the read mask removed
    EXPECT_EQ(c.KSMDataE[7], 0xC3);
    EXPECT_EQ(c.KSMDataE[11], 0x02);
    EXPECT_EQ(NetHost.EditorCaption, "TR Configuration - Node address: 5");
    EXPECT_TRUE(OutputLogs().LogOut.Lines().last().contains(
        "ORVNET Network Manager: TR configuration downloaded from Node - Address: 5"));
    EXPECT_FALSE(MeshKRO.ConfigLoaded);
}

// The popup shares its action with the service mode's "Configure TR": at the end the action follows
// the service mode, not the connection; the terminal's auto-repeat goes on meanwhile.
TEST_F(NetworkConfigurationTest, ThePopupKeepsTheRepeatAndHandsItsActionToTheServiceMode) {
    for (const bool serviceMode : {false, true}) {
        Device->SetKSM(serviceMode);
        NetHost.Actions.clear();
        NetHost.RepeatStops = 0;
        MeshKRO.NodeAddress = 5;
        ASSERT_TRUE(ConfigureNetworkTR()) << Texts().join("|").toStdString();
        // The first entry is the switch-off at the start, the second the state at the end: on when
        // the service mode is on, otherwise off again.
        EXPECT_EQ(NetHost.Actions, QStringList({"ActionKSMCnfg off", serviceMode ? "ActionKSMCnfg on"
                                                                                : "ActionKSMCnfg off"}));
        EXPECT_EQ(NetHost.RepeatStops, 0);
    }
    Device->SetKSM(false);
    // Other operations of the frame stop the repeat.
    RunNetworkOperation(TNetworkOperation{}, [] {});
    // RepeatStops was zeroed in the last round of the loop, so the 1 comes from this operation
    // alone, although its body is empty.
    EXPECT_EQ(NetHost.RepeatStops, 1);
}

TEST_F(NetworkConfigurationTest, ANestedNetworkIsReadWithoutACheck) {
    NetHost.Address = "3";
    MeshKRO.NodeAddress = 5;
    size_t from = RequestCount();
    ConfigureNetworkTR();
    EXPECT_EQ(Trace(from).first(), "03 00 00 0e ff ff 05 00 02 02 ff ff");
    MeshKRO.NodeAddress = 0;
    from = RequestCount();
    ConfigureNetworkTR();
    // Address 0 of the nested network is coordinator 3 itself, so the request goes there without
    // the forwarding header. Comparing the complete trace shows that no check comes before or
    // after it.
    EXPECT_EQ(Trace(from), QStringList({"03 00 02 02 ff ff"}));
    // An older protocol's short header leaves the forward form whole: both headers carry 0xFFFF.
    MeshKRO.HeaderOffset = 0;
    MeshKRO.NodeAddress = 5;
    from = RequestCount();
    ConfigureNetworkTR();
    EXPECT_EQ(Trace(from).value(0), "03 00 00 0e ff ff 05 00 02 02 ff ff");
}

TEST_F(NetworkConfigurationTest, PageResetOfAllNodesIsABroadcast) {
    TCfgPageInput in;
    in.Destination = TCfgPageInput::TDestination::AllNodes;
    const size_t from = RequestCount();
    ASSERT_TRUE(ResetFromPage(in));
    // Only the last request is compared, because others may precede the reset. The address ff
    // makes it the broadcast.
    EXPECT_EQ(Trace(from).last(), "ff 00 02 01 ff ff");
    EXPECT_TRUE(OutputLogs().LogOut.Lines().join('|').contains(
        "ORVNET Network Manager: Reset all Nodes - broadcast"));
}

TEST_F(NetworkConfigurationTest, InvalidInputsSendNothing) {
    TCfgPageInput in;
    in.Destination = TCfgPageInput::TDestination::Node;
    // The flag alone makes the input invalid; no address is set. All three page commands must
    // refuse it before anything is sent.
    in.NodeAddressInvalid = true;
    const size_t from = RequestCount();
    EXPECT_FALSE(ResetFromPage(in));
    EXPECT_FALSE(RestartFromPage(in));
    EXPECT_FALSE(ConfigureTRFromPage(in));
    EXPECT_EQ(RequestCount(), from);
    EXPECT_EQ(CheckCfgPageInput(in, false), TCfgPageField::NodeAddress);
    EXPECT_EQ(Texts().first(), "Invalid input parameters.");
}

TEST_F(NetworkConfigurationTest, AllNodesWithoutAFileStartFromTheDefinition) {
    TCfgPageInput in;
    in.Destination = TCfgPageInput::TDestination::AllNodes;
    Services.SetConfiguration(0, QByteArray(32, '\0'), 0xC3, 0x03);
    const size_t from = RequestCount();
    ASSERT_TRUE(ConfigureTRFromPage(in)) << Texts().join("|").toStdString();
    // Although the target is all nodes, the single request goes to the coordinator, whose 0x03
    // then appears in KSMDataE[11].
    EXPECT_EQ(OwnTrace(from), QStringList({"00 00 02 02 ff ff"}));
    EXPECT_EQ(SetupIDE.Config.KSMDataE[11], 0x03);
    EXPECT_EQ(NetHost.EditorCaption, "");    // the editor keeps its own caption
    EXPECT_FALSE(SetupIDE.Config.Selective); // cleared after the editor's run
}

// The coordinator's RF band is read with the hardware profile id also where the project and the
// coordinator speak the oldest protocol, whose other requests go without it.
TEST_F(NetworkConfigurationTest, AllNodesReadTheBandWithTheProfileIdUnderTheOldestProtocol) {
    SetCoordinator([](SimMesh::Coordinator& c) {
        c.NewForm = false;
        c.KROVersion = 0x0110;
    });
    // Both sides have to be set back: the simulated coordinator above and the project's own
    // protocol version here.
    CurrentProject->Terminal.KROVersion = 0x110;
    CurrentProject->Terminal.KROVersionID = 0;
    TCfgPageInput in;
    in.Destination = TCfgPageInput::TDestination::AllNodes;
    Services.SetConfiguration(0, QByteArray(32, '\0'), 0xC3, 0x02);
    const size_t from = RequestCount();
    ConfigureTRFromPage(in);
    // An offset of 0 proves that the short header is in force. Without this check the trailing ff
    // ff expected below could simply come from the longer header.
    ASSERT_EQ(MeshKRO.HeaderOffset, 0) << Trace(from).join("|").toStdString();
    // The filter drops the other requests of the run and leaves those that read the configuration
    // from address 0.
    EXPECT_EQ(Trace(from).filter(QRegularExpression("^00 00 02 02")), QStringList({"00 00 02 02 ff ff"}));
    EXPECT_EQ(SetupIDE.Config.KSMDataE[11], 0x02) << Texts().join("|").toStdString();
}

} // namespace
