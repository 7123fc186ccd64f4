#include "meshfixture.h"

#include "network/krorequest.h"

namespace {

// Requests of the later network operations against the simulated mesh, through the request sender
// and the device thread's USB exchange.
class MeshRequestsTest : public MeshFixture {
protected:
    void SetUp() override {
        MeshFixture::SetUp();
        MeshKRO.HeaderOffset = 2;
        MeshKRO.ShowErrors = true;
        MeshKRO.RFMode = 1;
        MeshKRO.CoordinatorRM4x = true;
    }
    QByteArray Send(uint16_t nadr, uint8_t pnum, uint8_t pcmd, const QByteArray& data = QByteArray()) {
        SetKRORequest(nadr, pnum, pcmd, data);
        EXPECT_TRUE(SendKRORequest()) << Texts().join("|").toStdString();
        return KROResponseData();
    }
};

TEST_F(MeshRequestsTest, ParametersAnswerTheirPreviousValue) {
    EXPECT_EQ(Send(0, 0, 0x09, QByteArray::fromHex("0000")), QByteArray::fromHex("ffff"));
    EXPECT_EQ(Send(0, 0, 0x09, QByteArray::fromHex("0705")), QByteArray::fromHex("0000"));
    EXPECT_EQ(Send(0, 0x0D, 0x03, QByteArray::fromHex("30")), QByteArray::fromHex("00"));
    EXPECT_EQ(Send(0, 0, 0x08, QByteArray::fromHex("06")), QByteArray::fromHex("00"));
    EXPECT_EQ(Mesh.Parameters(), QByteArray::fromHex("06070530"));
}

TEST_F(MeshRequestsTest, BackupBlocksCountDown) {
    QList<int> counts;
    for (int i = 0; i < 6; ++i) {
        const QByteArray d = Send(0, 0, 0x0B, QByteArray(1, char(i)));
        ASSERT_EQ(d.size(), 50);
        counts << uint8_t(d[49]);
    }
    EXPECT_EQ(counts, QList<int>({5, 4, 3, 2, 1, 0}));
    SetKRORequest(0, 0, 0x0B, QByteArray(1, char(6)));
    EXPECT_FALSE(SendKRORequest());
    EXPECT_EQ(MeshKRO.State, ERRKRO_PDATA);
}

TEST_F(MeshRequestsTest, NodesAnswerDirectlyAndThroughAForward) {
    BuildMesh(12);
    Mesh.Bond(100, 0x100); // bonded, not discovered
    const QByteArray os = Send(7, 2, 0);
    ASSERT_GE(os.size(), 11);
    EXPECT_EQ(os.left(4), QByteArray::fromHex("07000081"));
    const QByteArray forwarded = Send(0, 0, 0x0E, QByteArray::fromHex("0700ff3fffff"));
    EXPECT_EQ(uint8_t(forwarded[3]), 0x02); // the node peripheral
    EXPECT_EQ(MeshKRO.Packet[0], 7);        // the node's response behind the outer header

    // An address without a node is refused by the coordinator; an unreachable node stays silent.
    SetKRORequest(150, 2, 0);
    EXPECT_FALSE(SendKRORequest());
    EXPECT_EQ(MeshKRO.State, ERRKRO_NADR);
    SetKRORequest(100, 2, 0);
    EXPECT_FALSE(SendKRORequest());
    EXPECT_EQ(MeshKRO.State, ERRKRO_NORESPONSE);
}

TEST_F(MeshRequestsTest, BondTableFollowsTheCoordinatorsRequests) {
    Mesh.Bond(1, 0x11);
    // Without a module waiting the bond fails; with one it takes the first free address.
    SetKRORequest(0, 0, 0x04, QByteArray::fromHex("0000"));
    EXPECT_FALSE(SendKRORequest());
    EXPECT_EQ(MeshKRO.State, ERRKRO_FAIL);
    Mesh.OfferModule(0x81000022);
    EXPECT_EQ(Send(0, 0, 0x04, QByteArray::fromHex("0000")), QByteArray::fromHex("0202"));
    EXPECT_EQ(Mesh.GetNode(2).MID, 0x81000022u);
    Send(0, 0, 0x0D, QByteArray::fromHex("0233221100"));
    EXPECT_EQ(Mesh.GetNode(2).MID, 0x00112233u);
    EXPECT_EQ(Send(0, 0, 0x05, QByteArray::fromHex("01")), QByteArray::fromHex("0101"));
    EXPECT_EQ(Send(0, 0, 0x06, QByteArray::fromHex("07")), QByteArray::fromHex("0702"));
    Send(0, 0, 0x03);
    EXPECT_FALSE(Mesh.GetNode(2).Bonded);
    EXPECT_FALSE(Mesh.GetNode(7).Bonded);
}

TEST_F(MeshRequestsTest, FRCCollectsTheAnswersOfReachableNodes) {
    BuildMesh(60, 30);
    Mesh.Bond(200, 0x200); // bonded, out of reach
    Mesh.SetFRCAnswer([](uint8_t address, uint8_t command) -> uint16_t {
        if (command < 0x80)
            return address == 5 ? 3 : 1;
        return uint16_t(address + 1);
    });
    MeshKRO.BondedCount = 61;
    MeshKRO.FRCWaitTime = FRCResponseTime(0x00);

    // 2-bit: bit 0 of every answering node, bit 1 in the second bitmap.
    QByteArray d = Send(0, 0x0D, 0x00, QByteArray::fromHex("000000"));
    ASSERT_EQ(d.size(), 56);
    EXPECT_EQ(uint8_t(d[0]), 60);
    EXPECT_EQ(uint8_t(d[1]), 0xFE);            // nodes 1 to 7
    EXPECT_EQ(uint8_t(d[1 + 200 / 8]) & 1, 0); // node 200 is out of reach
    EXPECT_EQ(uint8_t(d[33]), 1 << 5);         // node 5 answered 3

    // 1-byte, selective: positions follow the selected addresses; 55 and more come as the extra result.
    QByteArray bitmap(30, '\0');
    QList<uint16_t> selected;
    for (int a = 1; a <= 60; ++a)
        selected << uint16_t(a);
    std::array<uint8_t, MeshBitmapSize> bits{};
    AddressListToBitmap(selected, bits);
    d = Send(0, 0x0D, 0x02,
             QByteArray(1, char(0x80)) + QByteArray(reinterpret_cast<const char*>(bits.data()), 30) +
                 QByteArray(2, '\0'));
    EXPECT_EQ(uint8_t(d[2]), 2);   // position 1: node 1 answers 2
    EXPECT_EQ(uint8_t(d[55]), 55); // position 54
    const QByteArray extra = Send(0, 0x0D, 0x01);
    ASSERT_EQ(extra.size(), 9);
    EXPECT_EQ(uint8_t(extra[0]), 56); // position 55
    EXPECT_EQ(uint8_t(extra[5]), 61); // position 60, the last selected node
}

// A node's own part of an FRC under the faults of the nodes: node 5 misbehaves, node 6 answers.
TEST_F(MeshRequestsTest, FRCLeavesOutWhatTheFaultyNodeDidNotAnswer) {
    using Edit = std::function<void(SimCoordinator::Answer&)>;
    struct Case {
        const char* Name;
        Edit Fault;
        uint8_t Command, Parameter;
        uint16_t Node5;
    };
    const Case cases[] = {
        {"silent, 2-bit", [](auto& a) { a.Respond = false; }, 0x00, 0x00, 0},
        {"silent, temperature", [](auto& a) { a.Respond = false; }, 0x80, 0x00, 0},
        {"late past the response time", [](auto& a) { a.ResponseMs += 100; }, 0x80, 0x00, 0},
        {"late within the response time", [](auto& a) { a.ResponseMs += 100; }, 0x80, 0x10, 0x45},
        {"error code, acknowledged broadcast - bits", [](auto& a) { a.Code = 3; }, 0x02, 0x00, 2},
        // Confirmations and headers pass between the coordinator and its host alone.
        {"no confirmation", [](auto& a) { a.Confirm = false; }, 0x80, 0x00, 0x45},
        {"another header", [](auto& a) { a.WrongHeader = true; }, 0x80, 0x00, 0x45},
    };
    BuildMesh(12);
    MeshKRO.BondedCount = 12;
    MeshKRO.FRCWaitTime = FRCResponseTime(0x10);
    // The embedded request of the broadcasts: an OS read.
    const QByteArray embedded = QByteArray::fromHex("050200ffff");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Mesh.SetFRCFault([&c](const QByteArray& request, SimCoordinator::Answer& a) {
            if (uint8_t(request[0]) != 5)
                return false;
            c.Fault(a);
            return true;
        });
        Send(0, 0x0D, 0x03, QByteArray(1, char(c.Parameter)));
        const bool broadcast = c.Command == 0x02;
        const QByteArray d = Send(
            0, 0x0D, 0x00, QByteArray(1, char(c.Command)) + (broadcast ? embedded : QByteArray(2, '\0')));
        ASSERT_EQ(d.size(), 56);
        if (c.Command < 0x80) {
            EXPECT_EQ((uint8_t(d[1]) >> 5 & 1) | (uint8_t(d[33]) >> 5 & 1) << 1, c.Node5);
            EXPECT_EQ(uint8_t(d[1]) >> 6 & 1, 1);
        } else {
            EXPECT_EQ(uint8_t(d[6]), c.Node5);
            EXPECT_EQ(uint8_t(d[7]), 0x46);
        }
        EXPECT_EQ(uint8_t(d[0]), c.Node5 ? 12 : 11);
    }
}

} // namespace
