/*
 * Switches prebonding on and off and clears a node's prebonded list on a simulated mesh, checking
 * the bytes of the requests and the state of the simulated devices. The target comes from shared
 * state that must be set before each call: NetHost.Address, MeshKRO.NodeAddress and
 * MeshKRO.SingleNode, with the protocol version and the mask taken from CurrentProject.
 */
#include "meshfixture.h"

#include "network/prebonding.h"

namespace {

class PrebondingTest : public MeshFixture {
protected:
    void SetUp() override {
        MeshFixture::SetUp();
        Mesh.SetServices(&Services);
        BuildMesh(12);
        CurrentProject->ORVNETMap.Mask = 2; // item "07 | 00000111"
    }
};

TEST_F(PrebondingTest, RequestsFollowTheProtocolForm) {
    struct Case {
        const char* Name;
        bool Enable, Single;
        int Target, VersionID;
        uint16_t Version;
        const char* C;
        // A broadcast enable in the own network is two requests, first to ff and then to the
        // coordinator; a single target needs one. For 3.00 the enable data are two zero bytes
        // longer than for 2.xx.
        QStringList Requests;
    } cases[] = {
        {"broadcast enable, 3.00",
         true,
         false,
         0,
         2,
         0x302,
         "0",
         {"ff 00 01 04 ff ff 02 01 00 00 00 00", "00 00 00 11 ff ff 02 01 00 00 00 00"}},
        {"broadcast enable, 2.xx",
         true,
         false,
         0,
         1,
         0x226,
         "0",
         {"ff 00 01 04 ff ff 02 01 00 00", "00 00 00 11 ff ff 02 01 00 00"}},
        {"popup enable at the coordinator",
         true,
         true,
         0,
         2,
         0x302,
         "0",
         {"00 00 00 11 ff ff 02 01 00 00 00 00"}},
        {"popup disable of node 12 through 5",
         false,
         true,
         12,
         2,
         0x302,
         "5",
         {"05 00 00 0e ff ff 0c 00 01 04 ff ff 02 00 00 00"}},
        {"broadcast disable in a nested network",
         false,
         false,
         0,
         2,
         0x302,
         "5",
         {"05 00 00 0e ff ff ff 00 01 04 ff ff 02 00 00 00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        CurrentProject->Terminal.KROVersion = c.Version;
        CurrentProject->Terminal.KROVersionID = c.VersionID;
        // The simulated coordinator must speak the same version as the project, so it is copied,
        // changed and set again.
        SimMesh::Coordinator sc = Mesh.GetCoordinator();
        sc.KROVersion = c.Version;
        Mesh.SetCoordinator(sc);
        const size_t from = RequestCount();
        NetHost.Address = QString::fromLatin1(c.C);
        MeshKRO.NodeAddress = c.Target;
        MeshKRO.SingleNode = c.Single;
        c.Enable ? EnablePrebonding() : DisablePrebonding();
        const QStringList own = OwnTrace(from);
        // Guards the mid() below against a negative start. The tail is compared first and the
        // exact count after it, so a surplus request is reported separately.
        ASSERT_GE(own.size(), c.Requests.size());
        EXPECT_EQ(own.mid(own.size() - c.Requests.size()), c.Requests);
        EXPECT_EQ(own.size(), c.Requests.size());
        // The call clears the flag, so it has to be set anew for each single-node operation.
        EXPECT_FALSE(MeshKRO.SingleNode);
    }
}

TEST_F(PrebondingTest, BroadcastSwitchesEveryReachableDevice) {
    ASSERT_TRUE(EnablePrebonding());
    EXPECT_TRUE(Services.Prebonding(0));
    EXPECT_TRUE(Services.Prebonding(12));
    EXPECT_EQ(Services.PrebondingMask(5), 2);
    ASSERT_TRUE(DisablePrebonding());
    EXPECT_FALSE(Services.Prebonding(0));
    EXPECT_FALSE(Services.Prebonding(12));
}

TEST_F(PrebondingTest, ClearingAPopupTargetsListSendsOneRequest) {
    ASSERT_TRUE(EnablePrebonding());
    // Gives node 3 an entry first, since clearing an empty list would prove nothing.
    Services.OfferPrebond(3, 0x81001234, 7);
    ASSERT_EQ(Services.Prebonded(3).size(), 1);
    MeshKRO.NodeAddress = 3;
    const size_t from = RequestCount();
    ASSERT_TRUE(ClearPrebonded());
    EXPECT_EQ(Trace(from).last(), "03 00 01 03 ff ff");
    EXPECT_TRUE(Services.Prebonded(3).isEmpty());
}

} // namespace
