#include "meshfixture.h"

#include "network/coordinatorcheck.h"
#include "network/networkerror.h"
#include "network/networkloading.h"
#include "network/networkoperation.h"

namespace {

class NetworkLoadingTest : public MeshFixture {
protected:
    // Runs the check and the loading as the map update does; the failure text or empty.
    QString Load() {
        if (!CheckCoordinator())
            return QStringLiteral("check");
        MeshKRO.ShowErrors = true;
        try {
            LoadNetworkData(true, false);
        } catch (const ENetworkError& e) {
            return e.Text();
        }
        return QString();
    }
    QList<QByteArray> MemoryReads() const {
        QList<QByteArray> reads;
        for (const QByteArray& r : Coordinator->Requests())
            if (uint8_t(r[2]) == 0 && uint8_t(r[3]) == 0x0A)
                reads << r.mid(MeshKRO.HeaderOffset + 4);
        return reads;
    }
};

TEST_F(NetworkLoadingTest, FullNetworkLoadsWithTheFewestReads) {
    BuildMesh(239);
    ASSERT_EQ(Load(), "");
    EXPECT_TRUE(MeshKRO.Loaded);
    EXPECT_EQ(MeshKRO.BondedCount, 239);
    EXPECT_EQ(MeshKRO.DiscoveredCount, 239);
    EXPECT_EQ(MeshKRO.Nodes.size(), 240);
    // 48 nodes per zone: zones 1 to 5.
    EXPECT_EQ(MeshKRO.Zones.size(), 6);
    EXPECT_EQ(MeshKRO.MaxZone, 5);
    EXPECT_EQ(MeshKRO.WidestZone, 48);
    for (int a = 1; a <= 239; ++a) {
        const SimMesh::Node s = Mesh.GetNode(uint8_t(a));
        const TMeshNode& n = MeshKRO.Nodes[uint8_t(a)];
        ASSERT_EQ(n.Zone, s.Zone) << a;
        ASSERT_EQ(n.Parent, s.Parent) << a;
        ASSERT_EQ(n.VRN, s.VRN) << a;
        ASSERT_EQ(n.MID, 0) << a; // not read from protocol 3.00 on
        ASSERT_EQ(n.StateNetwork, vsLast);
    }
    EXPECT_EQ(MeshKRO.Nodes[0].Column, 1);
    EXPECT_EQ(MeshKRO.Nodes[0].MID, int32_t(0x81234567));
    // 48-address blocks: 5 used, three reads each, at 16-bit memory addresses.
    const auto reads = MemoryReads();
    ASSERT_EQ(reads.size(), 15);
    EXPECT_EQ(reads[0], QByteArray::fromHex("0050"));
    EXPECT_EQ(reads[1], QByteArray::fromHex("0052"));
    EXPECT_EQ(reads[2], QByteArray::fromHex("0053"));
    EXPECT_EQ(reads[3], QByteArray::fromHex("3050"));
    EXPECT_EQ(NetHost.Loading, 15);
    EXPECT_EQ(NetHost.Closed, 1);
    EXPECT_EQ(NetHost.Statistics, "5/239/239");
    EXPECT_EQ(NetHost.MID, "81234567");
}

TEST_F(NetworkLoadingTest, OlderProtocolReadsBlocksAndMIDs) {
    SimMesh::Coordinator c = Mesh.GetCoordinator();
    c.KROVersion = 0x0226;
    c.RM4x = false;
    c.McuType = 0x34;
    Mesh.SetCoordinator(c);
    CurrentProject->Terminal.KROVersion = 0x226;
    CurrentProject->Terminal.KROVersionID = 1;
    BuildMesh(20, 10);
    ASSERT_EQ(Load(), "");
    // Addresses 1 to 20 lie in the 16-address blocks 0 and 1: MIDs of j = 0..3, then VRN, zone and
    // parent of g = 0 and 1.
    const auto reads = MemoryReads();
    QList<QByteArray> expected;
    for (int j : {0, 1, 2, 3})
        expected << QByteArray(1, char(j));
    for (int g : {0, 1})
        expected << QByteArray(1, char(0x20 + g)) << QByteArray(1, char(0x40 + g))
                 << QByteArray(1, char(0x50 + g));
    EXPECT_EQ(reads, expected);
    EXPECT_EQ(MeshKRO.Nodes[7].MID, 0x0007);
    EXPECT_EQ(NetHost.Loading, 2 * 5);
}

TEST_F(NetworkLoadingTest, InconsistentAndErasedNetworks) {
    BuildMesh(30);
    Mesh.ReportBondedCount(31);
    EXPECT_EQ(Load(), NetFail::DataConsistent);
    EXPECT_TRUE(MemoryReads().isEmpty());
    EXPECT_FALSE(MeshKRO.Loaded);

    Mesh.ReportBondedCount(std::nullopt);
    Mesh.EraseNetworkMemory();
    EXPECT_EQ(Load(), NetFail::EEPROMError);
    EXPECT_FALSE(MeshKRO.Loaded);

    // A discovered node with zone 0.
    Mesh.Discover();
    Mesh.SetFault([](const QByteArray& r, SimCoordinator::Answer& a) {
        if (uint8_t(r[3]) == 0x0A && r.mid(6) == QByteArray::fromHex("0052"))
            a.Data[5] = 0;
        return true;
    });
    EXPECT_EQ(Load(), NetFail::NotConsistent);
    EXPECT_FALSE(MeshKRO.Loaded);

    // A parent that is no discovered node.
    Mesh.SetFault([](const QByteArray& r, SimCoordinator::Answer& a) {
        if (uint8_t(r[3]) == 0x0A && r.mid(6) == QByteArray::fromHex("0053"))
            a.Data[5] = char(200);
        return true;
    });
    EXPECT_EQ(Load(), NetFail::Error);
    EXPECT_FALSE(MeshKRO.Loaded);

    // A memory read cut short.
    Mesh.SetFault([](const QByteArray& r, SimCoordinator::Answer& a) {
        if (uint8_t(r[3]) == 0x0A)
            a.Data.truncate(20);
        return true;
    });
    Messages.Messages.clear();
    EXPECT_EQ(Load(), NetFail::KROError);
    EXPECT_EQ(Texts(), QStringList{"Incorrect KRO data."});
}

TEST_F(NetworkLoadingTest, EmptyNetworkAndZoneGrouping) {
    ASSERT_EQ(Load(), "");
    EXPECT_TRUE(MemoryReads().isEmpty());
    EXPECT_EQ(NetHost.Loading, -1);
    EXPECT_EQ(MeshKRO.Nodes.size(), 1);
    EXPECT_EQ(MeshKRO.Zones.size(), 1);
    EXPECT_EQ(NetworkMapSize().Height, 50);

    // Zone 1: 5 and 3; zone 2: children of 5 (10, 11) and of 3 (4, 12): grouped by parent order.
    for (int a : {3, 4, 5, 10, 11, 12, 20})
        Mesh.Bond(uint8_t(a), uint32_t(a));
    Mesh.Link(0, 5);
    Mesh.Link(0, 3);
    Mesh.Link(5, 10);
    Mesh.Link(5, 11);
    Mesh.Link(3, 4);
    Mesh.Link(3, 12);
    Mesh.Discover();
    ASSERT_EQ(Load(), "");
    EXPECT_EQ(MeshKRO.Zones[1], QList<uint16_t>({3, 5}));
    // Each child of the next parent is swapped to the write position, as the map layout expects.
    EXPECT_EQ(MeshKRO.Zones[2], QList<uint16_t>({4, 12, 11, 10}));
    EXPECT_EQ(MeshKRO.Zones[0], QList<uint16_t>({20}));
    EXPECT_EQ(MeshKRO.Nodes[12].Column, 1);
    EXPECT_EQ(MeshKRO.Nodes[20].Row, 0);
    EXPECT_FALSE(MeshKRO.Nodes[20].IsDiscovered);
    const TMapSize size = NetworkMapSize();
    EXPECT_EQ(size.Width, 4 * 50 + 40);
    EXPECT_EQ(size.Height, 3 * 50 + 50);
}

TEST_F(NetworkLoadingTest, AbortEndsTheLoadingSilently) {
    BuildMesh(100);
    Mesh.SetFault([](const QByteArray& r, SimCoordinator::Answer&) {
        if (uint8_t(r[3]) == 0x0A)
            MeshKRO.Abort = true;
        return true;
    });
    EXPECT_EQ(Load(), NetFail::KROBreak);
    EXPECT_EQ(MemoryReads().size(), 1);
}

TEST_F(NetworkLoadingTest, StateRefreshReadsOnlyTheFlags) {
    BuildMesh(17);
    ASSERT_TRUE(CheckCoordinator());
    ReadNetworkState(false);
    EXPECT_EQ(MeshKRO.BondedCount, 17);
    EXPECT_EQ(MeshKRO.DiscoveredCount, 17);
    EXPECT_TRUE(MeshKRO.BlockUsed[0]);
    EXPECT_TRUE(MeshKRO.BlockUsed[1]); // block of 16 addresses from 16
    EXPECT_FALSE(MeshKRO.BlockUsed[2]);
    EXPECT_TRUE(MemoryReads().isEmpty());
}

TEST_F(NetworkLoadingTest, RunsThroughTheDeviceThread) {
    BuildMesh(30);
    SetNetworkDevice(nullptr); // the program's device thread
    Device->SetDeviceInterface(iUSB);
    Device->start();
    SetMainDeviceThread(Device.get());
    TNetworkOperation op;
    op.Action = "ActionNetworkUpdate";
    EXPECT_TRUE(RunNetworkOperation(op, [] { LoadNetworkData(true, false); }));
    SetMainDeviceThread(nullptr);
    EXPECT_TRUE(MeshKRO.Loaded);
    EXPECT_EQ(MeshKRO.DiscoveredCount, 30);
    EXPECT_FALSE(Device->Manual());
    EXPECT_TRUE(Messages.Messages.empty());
    Device->Terminate();
}

// ---- the operation frame

TEST_F(NetworkLoadingTest, FrameReportsFailuresAndAlwaysRestores) {
    BuildMesh(30);
    Mesh.ReportBondedCount(31);
    TNetworkOperation op;
    op.Action = "ActionNetworkUpdate";
    op.RuntimeError = 2;
    EXPECT_FALSE(RunNetworkOperation(op, [] { LoadNetworkData(false, false); }));
    EXPECT_EQ(Texts(),
              QStringList{"Inconsistent data read from Coordinator.\rRun Clear All Bonds and (re)bond "
                          "Nodes.\rThen run Discovery."});
    EXPECT_EQ(Messages.Messages[0].ImageIndex, 3);
    EXPECT_FALSE(NetHost.Busy);
    EXPECT_FALSE(NetDevice->Held());
    EXPECT_EQ(NetHost.Actions, QStringList({"ActionNetworkUpdate off", "ActionNetworkUpdate on"}));
    EXPECT_FALSE(NetworkOperationRunning());

    // An unexpected failure text: the operation's runtime error number.
    Messages.Messages.clear();
    EXPECT_FALSE(RunNetworkOperation(op, [] { throw ENetworkError("odd"); }));
    EXPECT_EQ(Texts(), QStringList{"Runtime error 2.\rPlease try again."});

    // A refused check: only its own message, and nothing of the body runs.
    Messages.Messages.clear();
    SimMesh::Coordinator c = Mesh.GetCoordinator();
    c.Peripherals3 = 0;
    Mesh.SetCoordinator(c);
    bool ran = false;
    EXPECT_FALSE(RunNetworkOperation(op, [&] { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(Messages.Messages.size(), 1u);
}

// The programmer unplugged during an operation: the device change that came meanwhile told the
// status bar, and the operation's end does not wipe that out; with the device there it clears.
TEST_F(NetworkLoadingTest, FrameEndKeepsTheStatusOfADeviceThatWentAway) {
    BuildMesh(3);
    Device->SetDeviceInterface(iUSB);
    TNetworkOperation op;
    op.Action = "ActionNetworkUpdate";
    EXPECT_TRUE(RunNetworkOperation(op, [] { NetworkHost().SetStatusPanelText("<> Reading"); }));
    EXPECT_EQ(Host.Panels[6], "");
    EXPECT_FALSE(RunNetworkOperation(op, [this] {
        Programmer->Unplug();
        Device->Close();
        Host.Panels[6] = QStringLiteral("<> USB device not connected");
        LoadNetworkData(true, false);
    }));
    EXPECT_EQ(Host.Panels[6], "<> USB device not connected");
    EXPECT_EQ(Texts(), QStringList{"USB device is not connected or does not respond."});
}

TEST_F(NetworkLoadingTest, FrameSkipsTheCheckForANestedNetworkAndRunsOneAtATime) {
    NetHost.Address = "5";
    TNetworkOperation op;
    op.OnlyAtCoordinator = true;
    bool nested = false;
    EXPECT_TRUE(RunNetworkOperation(op, [&] {
        EXPECT_TRUE(NetworkOperationRunning());
        EXPECT_TRUE(NetDevice->Held());
        EXPECT_TRUE(MeshKRO.ShowErrors);
        // A second operation cannot start while this one holds the request buffer.
        EXPECT_FALSE(RunNetworkOperation(TNetworkOperation(), [&] { nested = true; }));
    }));
    EXPECT_FALSE(nested);
    EXPECT_TRUE(Coordinator->Requests().empty());

    // At the coordinator the check runs and the flags are refreshed.
    NetHost.Address = "0";
    BuildMesh(3);
    EXPECT_TRUE(RunNetworkOperation(op, [] {}));
    EXPECT_EQ(MeshKRO.BondedCount, 3);
}

} // namespace
