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

} // namespace
