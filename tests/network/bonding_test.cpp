#include "meshfixture.h"

#include "network/bonding.h"
#include "network/prebonding.h"

namespace {

class BondingTest : public MeshFixture {
protected:
    void SetUp() override {
        MeshFixture::SetUp();
        Mesh.SetServices(&Services);
        Settings().AutoAddr = false;
        Settings().RemoteBond = false;
        Settings().UnbondOnlyC = false;
    }
    static TORVNETMap& Settings() { return CurrentProject->ORVNETMap; }
    // Bonds the addresses and links each of them to the coordinator, all discovered.
    void BondAll(const QList<int>& addresses) {
        for (int a : addresses) {
            Mesh.Bond(uint8_t(a), 0x81000000u + uint32_t(a));
            Mesh.Link(0, uint8_t(a));
        }
        Mesh.Discover();
    }
};

TEST_F(BondingTest, LocalBondTakesTheAddressAndProposesTheNext) {
    BuildMesh(5);
    Mesh.OfferModule(0x81007777);
    Settings().Address = 7;
    const size_t from = RequestCount();
    ASSERT_TRUE(BondNode());
    EXPECT_EQ(OwnTrace(from).first(), "00 00 00 04 ff ff 07 00");
    EXPECT_EQ(Mesh.GetNode(7).MID, 0x81007777u);
    EXPECT_EQ(NetHost.Steps[1], "Assigned address: 7");
    EXPECT_EQ(NetHost.BondAddress, 8);
    EXPECT_EQ(Settings().Address, 8);
    EXPECT_EQ(NetHost.ClosedWaits, 1); // the dialog stays until the user closes it
    EXPECT_TRUE(MeshKRO.Bonded[7]);    // the state was read again
}

TEST_F(BondingTest, ChecksBeforeTheFirstRequest) {
    struct Case {
        const char* Name;
        int Bonded;
        bool Auto;
        int Address;
        const char* Text;
    } cases[] = {
        {"every address taken", 239, true, 1, "All node addresses already occupied."},
        {"fixed address taken", 5, false, 3,
         "Impossible to bond to address 3.\rIt has been occupied already."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (int a = 1; a <= c.Bonded; ++a)
            Mesh.Bond(uint8_t(a), uint32_t(a));
        Settings().AutoAddr = c.Auto;
        Settings().Address = c.Address;
        Messages.Messages.clear();
        const size_t from = RequestCount();
        EXPECT_FALSE(BondNode());
        EXPECT_TRUE(OwnTrace(from).isEmpty());
        EXPECT_EQ(Texts(), QStringList({c.Text}));
    }
}

TEST_F(BondingTest, RemoteBondingReadsAuthorisesAndClears) {
    BuildMesh(4);
    ASSERT_TRUE(EnablePrebonding());
    Services.OfferPrebond(1, 0x81AA0001, 0x11223344);
    Services.OfferPrebond(1, 0x81AA0002, 0x55);
    Services.OfferPrebond(2, 0x81AA0001, 0x99); // listed already by node 1
    Settings().RemoteBond = true;
    Settings().AutoAddr = true;
    const size_t from = RequestCount();
    ASSERT_TRUE(BondNode()) << Texts().join("|").toStdString();
    EXPECT_EQ(NetHost.PrebondedRows, QStringList({"1:81aa0001:11223344 -> 5/148", "1:81aa0002:55 -> 6/148"}));
    EXPECT_EQ(Mesh.GetNode(5).MID, 0x81AA0001u);
    EXPECT_EQ(Mesh.GetNode(6).MID, 0x81AA0002u);
    const QStringList t = OwnTrace(from);
    // The coordinator's list and the four nodes' lists, two authorisations (each followed by the
    // state refresh), then the clearing batches.
    EXPECT_EQ(t[0], "00 00 00 0f ff ff");
    EXPECT_EQ(t[1], "01 00 01 02 ff ff");
    EXPECT_EQ(t[4], "04 00 01 02 ff ff");
    EXPECT_EQ(t[5], "00 00 00 0d ff ff 00 01 00 aa 81");
    EXPECT_EQ(t[9], "00 00 00 0d ff ff 00 02 00 aa 81");
    EXPECT_EQ(t.mid(t.size() - 2),
              QStringList({"00 00 02 05 ff ff 0b 00 11 ff ff 00 00 00 00 00 00 05 00 10 ff ff 00",
                           "ff 00 02 05 ff ff 0b 01 04 ff ff 00 00 00 00 00 00 05 01 03 ff ff 00"}));
    EXPECT_EQ(NetHost.Steps[1], "Reading prebonded MIDs (Inaccessible Nodes: 0)");
    EXPECT_EQ(NetHost.Steps[2], "Authorized Nodes: 2");
    EXPECT_EQ(NetHost.Steps[3], "Clearing MIDs + Disable prebonding");
    EXPECT_FALSE(Services.Prebonding(1));
    EXPECT_FALSE(Services.Prebonding(0));
    EXPECT_TRUE(Services.Prebonded(1).isEmpty());
}

TEST_F(BondingTest, AuthorisationWrapsAndStopsWithoutSpace) {
    QList<int> bonded;
    for (int a = 2; a <= 239; ++a)
        if (a != 238)
            bonded << a;
    BondAll(bonded); // 1 and 238 free
    ASSERT_TRUE(EnablePrebonding());
    for (uint32_t m = 1; m <= 3; ++m)
        Services.OfferPrebond(2, 0x82000000 + m, m);
    Settings().RemoteBond = true;
    Settings().Address = 238;
    ASSERT_TRUE(BondNode()) << Texts().join("|").toStdString();
    // 238, then from the bonded 239 on to 1; the third finds no space.
    EXPECT_EQ(NetHost.PrebondedRows,
              QStringList({"2:82000001:1 -> 238/148", "2:82000002:2 -> 1/148", "2:82000003:3 -> 254/49"}));
    EXPECT_EQ(NetHost.Steps[2], "Authorized Nodes: 2");
    EXPECT_EQ(Mesh.GetNode(1).MID, 0x82000002u);
}

TEST_F(BondingTest, OlderProtocolReadsTwoByteUserDataAndSendsTwoMIDBytes) {
    SimMesh::Coordinator c = Mesh.GetCoordinator();
    c.KROVersion = 0x0226;
    Mesh.SetCoordinator(c);
    CurrentProject->Terminal.KROVersion = 0x226;
    CurrentProject->Terminal.KROVersionID = 1;
    BuildMesh(2);
    ASSERT_TRUE(EnablePrebonding());
    Services.OfferPrebond(1, 0x81001234, 0xBEEF);
    Settings().RemoteBond = true;
    Settings().AutoAddr = true;
    const size_t from = RequestCount();
    ASSERT_TRUE(BondNode()) << Texts().join("|").toStdString();
    EXPECT_EQ(NetHost.PrebondedRows, QStringList({"1:81001234:beef -> 3/148"}));
    EXPECT_TRUE(OwnTrace(from).contains("00 00 00 0d ff ff 00 34 12"));
    EXPECT_TRUE(OwnTrace(from).contains("00 00 02 05 ff ff 09 00 11 ff ff 00 00 00 00 05 00 10 ff ff 00"));
}

TEST_F(BondingTest, UnbondInTheNodeAndTheCoordinator) {
    BuildMesh(5);
    Settings().Address = 3;
    const size_t from = RequestCount();
    ASSERT_TRUE(UnbondNode());
    EXPECT_EQ(Texts().first(), "Unbond Node 3?");
    const QStringList t = OwnTrace(from);
    EXPECT_EQ(t[0], "03 00 02 05 ff ff 05 01 01 ff ff 05 02 01 ff ff 00");
    EXPECT_EQ(t[1], "00 00 00 05 ff ff 03");
    EXPECT_TRUE(Services.SelfUnbonded(3));
    EXPECT_EQ(Services.Resets(3), 1);
    EXPECT_FALSE(MeshKRO.Bonded[3]); // reloaded
}

TEST_F(BondingTest, UnbondOnlyInTheCoordinatorSendsOneRequest) {
    BuildMesh(5);
    Settings().Address = 3;
    Settings().UnbondOnlyC = true;
    const size_t from = RequestCount();
    ASSERT_TRUE(UnbondNode());
    EXPECT_EQ(Texts().first(), "Unbond Node 3 only in Coordinator?");
    const QStringList t = OwnTrace(from);
    EXPECT_EQ(t[0], "00 00 00 05 ff ff 03");
    EXPECT_FALSE(t.join('|').contains("02 05"));
    EXPECT_FALSE(Services.SelfUnbonded(3));
}

TEST_F(BondingTest, ClearAllBondsAsksFirst) {
    BuildMesh(5);
    Messages.Answer = 7; // No
    const size_t before = RequestCount();
    EXPECT_FALSE(ClearAllBonds());
    EXPECT_EQ(RequestCount(), before);
    EXPECT_TRUE(NetHost.Actions.isEmpty()); // the frame never started

    Messages.Answer = 1;
    ASSERT_TRUE(ClearAllBonds());
    const QStringList t = OwnTrace(before);
    EXPECT_EQ(t[0], "ff 00 02 05 ff ff 05 01 01 ff ff 05 02 01 ff ff 00");
    EXPECT_EQ(t[1], "00 00 00 03 ff ff");
    EXPECT_EQ(MeshKRO.BondedCount, 0);
    EXPECT_TRUE(Services.SelfUnbonded(4));
}

TEST_F(BondingTest, RebondAndRemoveAddress) {
    BuildMesh(5);
    Settings().Address = 2;
    EXPECT_FALSE(RebondNode());
    EXPECT_EQ(Texts().last(), "Impossible to rebond to address 2.\rIt has been occupied already.");
    Settings().Address = 9;
    size_t from = RequestCount();
    ASSERT_TRUE(RebondNode());
    EXPECT_EQ(OwnTrace(from).first(), "00 00 00 06 ff ff 09");
    EXPECT_TRUE(MeshKRO.Bonded[9]);

    MeshKRO.NodeAddress = 4;
    from = RequestCount();
    ASSERT_TRUE(RemoveNodeAddress());
    EXPECT_EQ(OwnTrace(from), QStringList({"04 00 01 05 ff ff"}));
}

TEST_F(BondingTest, AnAbortedBondResetsTheAttachedCoordinator) {
    BuildMesh(2);
    Mesh.SetFault([](const QByteArray& r, SimCoordinator::Answer& a) {
        if (uint8_t(r[3]) == 0x04 && uint8_t(r[2]) == 0) {
            MeshKRO.Abort = true;
            a.Respond = false;
        }
        return true;
    });
    Settings().Address = 9;
    EXPECT_FALSE(BondNode());
    EXPECT_EQ(NetDevice->Resets(), 1);
    EXPECT_TRUE(Texts().isEmpty()); // after an abort nothing is shown
}

} // namespace
