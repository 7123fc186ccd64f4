/*
 * Drives discovery, the map update and the enumeration of a single node against a simulated mesh.
 * The tests compare the exact requests sent with what ends up in the shared MeshKRO model, the
 * step texts and the output log. Enumeration works on a node that the model already holds, so its
 * fixture updates the map before it selects node 4. Most cases set up the simulator or the
 * project's settings first and then run one operation.
 */
#include "meshfixture.h"

#include "logs/outputlogs.h"
#include "network/discovery.h"
#include "network/networksettings.h"

namespace {

class DiscoveryTest : public MeshFixture {
protected:
    void SetUp() override {
        MeshFixture::SetUp();
        Mesh.SetServices(&Services);
        BuildMesh(6);
    }
    // Needs at least one logged line, since last() may not be called on an empty list.
    QString LastLog() const { return OutputLogs().LogOut.Lines().last(); }
};

TEST_F(DiscoveryTest, DiscoveryRunsWithPowerAndLimitThenReloads) {
    CurrentProject->ORVNETMap.TXPower = 7;
    CurrentProject->ORVNETMap.MaxZone = 20;
    TOutputLogRecorder log;
    const size_t from = RequestCount();
    ASSERT_TRUE(RunDiscovery()) << Texts().join("|").toStdString();
    const QStringList t = Trace(from);
    // The order matters: two reads from the coordinator come before the discovery command 07,
    // whose data is the power and then the limit, 20 being 14 in hex.
    EXPECT_EQ(t[2], "00 00 00 00 ff ff");
    EXPECT_EQ(t[3], "00 00 00 02 ff ff");
    EXPECT_EQ(t[4], "00 00 00 07 ff ff 07 14");
    EXPECT_TRUE(OutputLogs().LogOut.Lines().join('|').contains(
        "ORVNET Network Manager: Run Discovery - Power: 7, Max. Node adress: 20"));
    EXPECT_EQ(NetHost.Steps[1], "Discovery (Discovered Nodes: 6)");
    EXPECT_TRUE(MeshKRO.Loaded);
    EXPECT_EQ(MeshKRO.DiscoveredCount, 6);
    EXPECT_EQ(NetHost.ClosedWaits, 1);
}

// A new project's limit of 0 discovers the whole mesh; a limit of n stops n zones deep.
class DiscoveryLimitTest : public MeshFixture {
protected:
    void SetUp() override {
        MeshFixture::SetUp();
        Mesh.SetServices(&Services);
        BuildMesh(12, 2); // six zones of two nodes
    }
};

TEST_F(DiscoveryLimitTest, TheDefaultLimitDiscoversEveryZone) {
    // A MaxZone of -1 keeps the default set in the loop. With two nodes a zone, a limit of 1 finds
    // 2 nodes, 3 finds 6, and the default finds all 12.
    const struct {
        int MaxZone;
        int Discovered;
    } cases[] = {{-1, 12}, {1, 2}, {3, 6}};
    for (const auto& c : cases) {
        // Puts the settings back to their defaults, so that the limit of the previous case does
        // not linger.
        SetDefaultMapSettings(CurrentProject->ORVNETMap);
        if (c.MaxZone >= 0)
            CurrentProject->ORVNETMap.MaxZone = uint8_t(c.MaxZone);
        // Steps[1] below has to be a step of this run, not of an earlier case.
        NetHost.Steps.clear();
        ASSERT_TRUE(RunDiscovery()) << c.MaxZone;
        EXPECT_EQ(MeshKRO.DiscoveredCount, c.Discovered) << c.MaxZone;
        EXPECT_EQ(NetHost.Steps[1], QStringLiteral("Discovery (Discovered Nodes: %1)").arg(c.Discovered))
            << c.MaxZone;
    }
}

TEST_F(DiscoveryTest, ABondedCountThatDisagreesStopsBeforeDiscovery) {
    // The mesh holds six nodes while the coordinator claims five.
    Mesh.ReportBondedCount(5);
    const size_t from = RequestCount();
    EXPECT_FALSE(RunDiscovery());
    EXPECT_FALSE(Trace(from).join('|').contains("00 00 00 07"));
    EXPECT_TRUE(Texts().last().startsWith("Inconsistent data read from Coordinator."));
}

TEST_F(DiscoveryTest, MapUpdateLogsTheCounts) {
    // No discovery runs before this, yet six nodes are reported as discovered: BuildMesh leaves
    // them in that state.
    ASSERT_TRUE(UpdateNetworkMap());
    EXPECT_TRUE(LastLog().contains(
        "ORVNET Network Manager: Update map - Zones: 1, Bonded Nodes: 6, Discovered Nodes: 6"))
        << LastLog().toStdString();
}

class EnumerationTest : public DiscoveryTest {
protected:
    void SetUp() override {
        DiscoveryTest::SetUp();
        // If this fails, GoogleTest skips the test body, so no test enumerates against an empty
        // model.
        ASSERT_TRUE(UpdateNetworkMap());
        MeshKRO.NodeAddress = 4;
    }
};

TEST_F(EnumerationTest, AnAddressOutsideTheModelSendsNothing) {
    // The mesh has nodes 1 to 6 only. The refusal is silent: neither a request nor a message box.
    MeshKRO.NodeAddress = 30;
    const size_t from = RequestCount();
    EXPECT_FALSE(EnumerateNode());
    EXPECT_TRUE(OwnTrace(from).isEmpty());
    EXPECT_TRUE(Texts().isEmpty());
}

TEST_F(EnumerationTest, ANodeFillsItsRecordAndPeripherals) {
    QByteArray config(32, '\0');
    config[5] = 0x21;
    Services.SetConfiguration(4, config, 0xC3, 0x02);
    QList<SimMeshServices::Peripheral> list;
    // Numbers 2 to 16 make 15 entries; the two appended below bring the list to the 17 checked at
    // the end.
    for (int n = 2; n <= 16; ++n) // a full first block of 14 leads to a second
        list.append({uint8_t(n), 0, 1, 0, 0});
    list.append({0x20, 0, 1, 0, 0});
    list.append({0x25, 0, 1, 0, 0});
    Services.SetPeripherals(4, list);
    Services.SetValue(4, 0xC0);
    const size_t from = RequestCount();
    ASSERT_TRUE(EnumerateNode()) << Texts().join("|").toStdString();
    // In the peripheral reads the command byte goes from 00 to 0e, a step of 14, and then to 20,
    // the number of the first entry added after the run.
    const QStringList t = OwnTrace(from);
    EXPECT_EQ(t,
              QStringList({"04 00 02 00 ff ff", "04 00 01 02 ff ff", "04 00 ff 3f ff ff", "04 00 02 02 ff ff",
                           "04 00 ff 00 ff ff", "04 00 ff 0e ff ff", "04 00 ff 20 ff ff"}))
        << t.join('|').toStdString();
    const TMeshNode& n = MeshKRO.Nodes[4];
    EXPECT_EQ(n.MID, int32_t(0x81000004));
    EXPECT_EQ(n.StateEnumeration, vsLast);
    EXPECT_EQ(n.StatePrebond, vsLast);
    EXPECT_EQ(n.TRConfig[5], 0x21); // the read mask removed
    // The 32 configuration bytes are followed by a second part, in which the last two arguments of
    // SetConfiguration land at offsets 7 and 11.
    EXPECT_EQ(n.TRConfig[32 + 7], 0xC3);
    EXPECT_EQ(n.TRConfig[32 + 11], 0x02);
    ASSERT_TRUE(n.Peripherals.has_value());
    EXPECT_EQ(n.Peripherals->size(), 17);
    EXPECT_TRUE(n.Peripherals->contains(0x25));
    // Only 0x20 and 0x25 add to this sum; the entries 2 to 16 do not.
    EXPECT_EQ(n.UserPeripherals + n.StdPeripherals, 2); // each user number counted once
}

// Before protocol 1.01 a node answers its 32 configuration bytes alone and without the read mask;
// the demo bit does not count in the version.
TEST_F(EnumerationTest, TheTRConfigurationFollowsTheNodesProtocol) {
    // Byte5 and RFPGM are the expected results. 0x0180 is 1.00 with the demo bit 0x80 set, so it
    // counts as older than 1.01 and its RFPGM stays 0.
    struct TCase {
        uint16_t Version;
        uint8_t Byte5, RFPGM;
    } const cases[] = {
        {0x0100, 0x21, 0x00}, {0x0180, 0x21, 0x00}, {0x0101, 0x21, 0xC3}, {0x0302, 0x21, 0xC3}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Version);
        Mesh.SetNodeKROVersion(4, c.Version);
        QByteArray config(32, '\0');
        config[5] = 0x21;
        Services.SetConfiguration(4, config, 0xC3, 0x02);
        // Emptied so that a byte left by an earlier case cannot pass for one read now; the zeros
        // expected for RFPGM rely on it.
        MeshKRO.Nodes[4].TRConfig.fill(0);
        ASSERT_TRUE(EnumerateNode()) << Texts().join("|").toStdString();
        const TMeshNode& n = MeshKRO.Nodes[4];
        // The model keeps the version as reported, demo bit included, although the comparison
        // ignores that bit.
        EXPECT_EQ(n.KROVersion, c.Version);
        EXPECT_EQ(n.TRConfig[5], c.Byte5);
        EXPECT_EQ(n.TRConfig[32 + 7], c.RFPGM);
        EXPECT_EQ(n.StatePeripherals, vsLast);
    }
}

TEST_F(EnumerationTest, ANodeThatDoesNotAnswerIsMarkedInaccessible) {
    // Starts as current, so that the fall to vsEarlier can be seen.
    MeshKRO.Nodes[4].StateEnumeration = vsLast;
    Mesh.SetFault([](const QByteArray& r, SimCoordinator::Answer& a) {
        // Only node 4 falls silent; requests to other addresses are still answered.
        if (uint8_t(r[0]) == 4)
            a.Respond = false;
        return true;
    });
    const size_t from = RequestCount();
    EXPECT_FALSE(EnumerateNode());
    // The first unanswered request ends the enumeration, with none of the later reads tried.
    EXPECT_EQ(OwnTrace(from), QStringList({"04 00 02 00 ff ff"}));
    EXPECT_FALSE(MeshKRO.Nodes[4].Accessible);
    EXPECT_EQ(MeshKRO.Nodes[4].StateEnumeration, vsEarlier);
}

} // namespace
