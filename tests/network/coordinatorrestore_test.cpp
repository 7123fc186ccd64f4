/*
 * Runs the coordinator backup once per test against a simulated mesh, then restores from that same
 * file and judges the result by the requests the simulator recorded. The fixture's SetUp fixes the
 * number of blocks, the access password and the file name before the backup, so each test starts
 * from a valid file and an empty list of messages. Tests then change one condition and count the
 * block writes from a remembered position in the request log.
 */
#include "meshfixture.h"

#include "network/coordinatorrestore.h"
#include "network/networkbackup.h"

#include <QTemporaryDir>

namespace {

class CoordinatorRestoreTest : public MeshFixture {
protected:
    void SetUp() override {
        MeshFixture::SetUp();
        Mesh.SetServices(&Services);
        BuildMesh(4);
        SimMesh::Coordinator c = Mesh.GetCoordinator();
        // Must be set before the backup below; the 13 writes the tests expect come from this
        // count.
        c.BackupBlocks = 13;
        Mesh.SetCoordinator(c);
        Services.SetAccessPassword("secret");
        NetHost.SaveName = Dir.filePath("c.orvabkp");
        ASSERT_TRUE(BackupCoordinator());
        NetHost.OpenName = NetHost.SaveName;
        // Dropped so that the tests see the messages of the restore alone.
        Messages.Messages.clear();
    }
    // Picks the block writes addressed to the coordinator: address 0 (two bytes), peripheral 0,
    // command 0c, then ff ff. A write sent to another address does not match and so lowers the
    // count.
    QStringList Writes(size_t from) const {
        QStringList w;
        for (const QString& r : Trace(from))
            if (r.startsWith("00 00 00 0c ff ff"))
                w << r;
        return w;
    }
    QTemporaryDir Dir;
};

TEST_F(CoordinatorRestoreTest, EveryBlockIsWrittenInOrderThenTheNetworkReloads) {
    Messages.Answer = 7; // no reset
    const size_t from = RequestCount();
    ASSERT_TRUE(RestoreCoordinator()) << Texts().join("|").toStdString();
    const QStringList w = Writes(from);
    ASSERT_EQ(w.size(), 13);
    // 6 header bytes and 49 bytes of block data.
    EXPECT_EQ(w[0].split(' ').size(), 55);
    const auto restored = Services.Restored();
    ASSERT_EQ(restored.size(), 13u);
    // 0xC0 + 84 is 276, which wraps to 0x14 in a byte, hence the casts on both sides.
    EXPECT_EQ(uint8_t(restored[12][0]), uint8_t(0xC0 + 12 * 7)); // the thirteenth block last
    EXPECT_EQ(Texts().last(),
              "Reset of the Coordinator is recommended after the restoring.\rWould you like to "
              "reset the Coordinator?");
    EXPECT_FALSE(Trace(from).join('|').contains("00 00 02 01 ff ff"));
    EXPECT_TRUE(MeshKRO.Loaded); // reloaded all the same
    EXPECT_FALSE(MeshKRO.Restoring);
}

TEST_F(CoordinatorRestoreTest, AnotherAccessPasswordGivesTheRestoreMessage) {
    Services.SetAccessPassword("other");
    const size_t from = RequestCount();
    EXPECT_FALSE(RestoreCoordinator());
    // The first refused block ends the restore, so the other twelve are not sent.
    EXPECT_EQ(Writes(from).size(), 1);
    ASSERT_FALSE(Messages.Messages.empty());
    EXPECT_EQ(Messages.Messages.back().Title, "Restore Error");
    EXPECT_EQ(Texts().last(),
              "Restore process failed.\rPlease ensure that the restored TR module contains the "
              "same\rAccess Password like the backed up TR module.");
}

// The user's Abort ends the restore quietly: no further block, no reset question, no reload.
TEST_F(CoordinatorRestoreTest, AnAbortEndsQuietlyAndNothingFollows) {
    int writes = 0;
    Mesh.SetFault([&writes](const QByteArray& r, SimCoordinator::Answer&) {
        // The counter rises for write requests only, because && tests the command byte first.
        // Abort is raised while the fourth write is being handled, so that write is already in the
        // trace and the count below is 4, not 3.
        if (uint8_t(r[3]) == 0x0C && ++writes == 4)
            MeshKRO.Abort = true;
        return true;
    });
    // Cleared first, so that a reload would show up as true.
    MeshKRO.Loaded = false;
    const size_t from = RequestCount();
    EXPECT_FALSE(RestoreCoordinator());
    EXPECT_EQ(Writes(from).size(), 4);
    EXPECT_TRUE(Texts().isEmpty()) << Texts().join("|").toStdString();
    EXPECT_FALSE(MeshKRO.Loaded);
    EXPECT_FALSE(MeshKRO.Restoring);
}

// Editing the coordinator address while the blocks go out does not move the rest of the restore,
// nor its reset, to another device.
TEST_F(CoordinatorRestoreTest, TheCoordinatorIsTheOneNamedAtTheStart) {
    int writes = 0;
    Mesh.SetFault([&](const QByteArray& r, SimCoordinator::Answer&) {
        // From the third block on, a restore that read the address again would write to node 7 and
        // Writes would find fewer than 13.
        if (uint8_t(r[3]) == 0x0C && ++writes == 2)
            NetHost.Address = QStringLiteral("7");
        if (uint8_t(r[2]) == 2 && uint8_t(r[3]) == 0x01)
            NetHost.Address = QStringLiteral("0"); // back for the reload
        return true;
    });
    const size_t from = RequestCount();
    ASSERT_TRUE(RestoreCoordinator()) << Texts().join("|").toStdString();
    EXPECT_EQ(Writes(from).size(), 13);
    EXPECT_TRUE(Trace(from).contains("00 00 02 01 ff ff"));
}

// Messages.Answer keeps the fixture's value here, which the restore takes as yes.
TEST_F(CoordinatorRestoreTest, TheResetIsSentOnYes) {
    const size_t from = RequestCount();
    ASSERT_TRUE(RestoreCoordinator());
    EXPECT_TRUE(Trace(from).contains("00 00 02 01 ff ff"));
}

TEST_F(CoordinatorRestoreTest, OlderProtocolSends19ByteBlocks) {
    // A backup of a coordinator below 3.00.
    SimMesh::Coordinator c = Mesh.GetCoordinator();
    c.KROVersion = 0x0226;
    // The version has to change before the new backup, so that the file and the restore both
    // belong to the older protocol.
    Mesh.SetCoordinator(c);
    CurrentProject->Terminal.KROVersion = 0x226;
    CurrentProject->Terminal.KROVersionID = 1;
    NetHost.SaveName = Dir.filePath("old.orvabkp");
    ASSERT_TRUE(BackupCoordinator());
    NetHost.OpenName = NetHost.SaveName;
    Messages.Answer = 7;
    const size_t from = RequestCount();
    ASSERT_TRUE(RestoreCoordinator()) << Texts().join("|").toStdString();
    const QStringList w = Writes(from);
    ASSERT_EQ(w.size(), 13);
    // 6 header bytes and 19 bytes of data, against 55 in all for the newer protocol.
    EXPECT_EQ(w[0].split(' ').size(), 25);
}

} // namespace
