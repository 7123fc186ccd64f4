/*
 * Runs the backup operations against a simulated mesh and checks the requests sent, the texts and
 * items handed to NetHost, and the file left in a temporary directory. The fixture connects the
 * simulated services, builds the mesh and sets the name that the save step answers with; a test
 * then alters the coordinator or installs a fault before it starts a backup. RequestCount is read
 * just before an operation, so that Trace and Count see only what came after. BackupNetwork works
 * from the map that UpdateNetworkMap loads, and the tests answer its question from inside
 * NetHost.OnBackupDecision.
 */
#include "meshfixture.h"

#include "network/discovery.h"
#include "network/networkbackup.h"
#include "project/backupfile.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

namespace {

class NetworkBackupTest : public MeshFixture {
protected:
    void SetUp() override {
        MeshFixture::SetUp();
        Mesh.SetServices(&Services);
        BuildMesh(6);
        // The chosen name ends in .bak while Saved() looks for .orvabkp, so a test that finds the
        // file has also shown that the extension was replaced.
        NetHost.SaveName = Dir.filePath("saved.bak");
    }
    QString Saved() const { return Dir.filePath("saved.orvabkp"); }
    // Compares prefixes because a request may carry data behind its header. from is a position
    // taken earlier from RequestCount.
    int Count(const QString& prefix, size_t from) const {
        int n = 0;
        for (const QString& r : Trace(from))
            n += r.startsWith(prefix) ? 1 : 0;
        return n;
    }
    // Reads the coordinator's settings, changes one and writes them back, so that the others keep
    // their values.
    void SetBlocks(int count) {
        SimMesh::Coordinator c = Mesh.GetCoordinator();
        c.BackupBlocks = count;
        Mesh.SetCoordinator(c);
    }
    QTemporaryDir Dir;
};

TEST_F(NetworkBackupTest, CoordinatorBackupReadsEveryBlockAndSaves) {
    SetBlocks(13);
    const size_t from = RequestCount();
    ASSERT_TRUE(RunBackup(TBackupKind::Coordinator, 1)) << Texts().join("|").toStdString();
    EXPECT_EQ(Count("00 00 00 0b ff ff", from), 13);
    EXPECT_EQ(NetHost.SaveProposed, "Coordinator_81234567_" + QDate::currentDate().toString("yyMMdd"));
    EXPECT_TRUE(QFile::exists(Saved()));
    EXPECT_EQ(NetHost.Labels[TNetworkHost::ptLabel1], "Backup data - 100% complete");
}

TEST_F(NetworkBackupTest, ASingleBlockShowsComplete) {
    SetBlocks(1);
    ASSERT_TRUE(BackupCoordinator());
    EXPECT_EQ(NetHost.Labels[TNetworkHost::ptLabel1], "Backup data - 100% complete");
}

TEST_F(NetworkBackupTest, ACountThatNeverEndsStopsAfter151Requests) {
    Mesh.SetFault([](const QByteArray& r, SimCoordinator::Answer& a) {
        if (uint8_t(r[3]) == 0x0B) {
            a.Code = 0;
            // The last of the 50 bytes stays 5 in every answer. The count of blocks left never
            // reaches its end, so only the reader's own limit can stop the loop.
            a.Data = QByteArray(49, '\x11') + char(5);
        }
        return true;
    });
    const size_t from = RequestCount();
    EXPECT_FALSE(BackupCoordinator());
    EXPECT_EQ(Count("00 00 00 0b ff ff", from), 151);
    EXPECT_EQ(Texts().last(), "Read data error.");
    EXPECT_FALSE(QFile::exists(Saved()));
}

TEST_F(NetworkBackupTest, NodeBackupAddressesTheNodeDirectlyOrForwarded) {
    size_t from = RequestCount();
    ASSERT_TRUE(RunBackup(TBackupKind::Node, 5)) << Texts().join("|").toStdString();
    QStringList t = OwnTrace(from);
    EXPECT_EQ(t.mid(0, 3), QStringList({"05 00 02 00 ff ff", "05 00 ff 3f ff ff", "05 00 01 06 ff ff 00"}));
    EXPECT_EQ(NetHost.SaveProposed.left(14), "Node_81000005_");

    // A nested network: node 5 through coordinator 3; the coordinator choice backs up address 0 of
    // the nested network, directly at 3.
    NetHost.Address = "3";
    // The first six bytes address coordinator 3, and the complete request for node 5 follows them
    // as data.
    from = RequestCount();
    RunBackup(TBackupKind::Node, 5);
    EXPECT_EQ(Trace(from).first(), "03 00 00 0e ff ff 05 00 02 00 ff ff");
    from = RequestCount();
    RunBackup(TBackupKind::Coordinator, 5);
    EXPECT_EQ(Trace(from).first(), "03 00 02 00 ff ff");
}

TEST_F(NetworkBackupTest, WholeNetworkNeedsALoadedNetwork) {
    const size_t from = RequestCount();
    EXPECT_FALSE(BackupNetwork());
    EXPECT_EQ(RequestCount(), from);
    EXPECT_EQ(Texts().size(), 1);
}

TEST_F(NetworkBackupTest, WholeNetworkListsInaccessibleNodesAndSavesAFileTheRestoreReads) {
    Mesh.Bond(10, 0x8100000A); // bonded, out of reach
    ASSERT_TRUE(UpdateNetworkMap());
    bool failNode5 = true;
    // The size is tested before r[6] is read, as a bare six-byte request has no such byte.
    // failNode5 is captured by reference so that the decision callback can lift the fault.
    Mesh.SetFault([&failNode5](const QByteArray& r, SimCoordinator::Answer& a) {
        if (failNode5 && uint8_t(r[0]) == 5 && uint8_t(r[3]) == 0x06 && r.size() > 6 && r[6] == 1)
            a.Code = 1; // the second block of node 5 fails
        return true;
    });
    int left = -1;
    NetHost.OnBackupDecision = [&] {
        EXPECT_EQ(NetHost.BackupItems, QList<int>({5, 10}));
        EXPECT_EQ(NetHost.Labels[TNetworkHost::ptLabel10], "Nodes Backup (Inaccessible Nodes: 2)");
        failNode5 = false;
        // Both nodes are tried again: 5 now answers, 10 is still out of reach, so one is left.
        left = BackupSelectedNodes({5, 10});
        SetBackupDecision(true); // Save anyway
    };
    ASSERT_TRUE(BackupNetwork()) << Texts().join("|").toStdString();
    EXPECT_EQ(left, 1);
    EXPECT_EQ(NetHost.BackupItems, QList<int>({10}));
    EXPECT_EQ(NetHost.SaveProposed.left(17), "Network_81234567_");
    ASSERT_TRUE(QFile::exists(Saved()));
    QFile f(Saved());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(f.readAll());
    EXPECT_TRUE(text.contains("[81000005]"));
    EXPECT_FALSE(text.contains("[8100000A]"));
    EXPECT_TRUE(text.contains("Device=Node"));

    // The saved file holds nodes too, but with the coordinator's MID set here, loading yields the
    // coordinator's record alone.
    BackupEnvironment().ModuleMID = QStringLiteral("81234567");
    ASSERT_TRUE(CurrentProject->LoadBackup(true, Saved())) << Texts().join("|").toStdString();
    ASSERT_EQ(CurrentProject->BackupData.size(), 1u);
    EXPECT_EQ(CurrentProject->BackupData[0].Device, "Coordinator");
    EXPECT_EQ(CurrentProject->BackupData[0].BackupDataC.size(), 6u);
}

TEST_F(NetworkBackupTest, ANodeWhoseEnumerationFailsIsNeverSavedHalfEmpty) {
    ASSERT_TRUE(UpdateNetworkMap());
    Mesh.SetFault([](const QByteArray& r, SimCoordinator::Answer& a) {
        // Node 3 fails at its enumeration, before a block is read. Even with the decision to save,
        // its section must stay out of the file.
        if (uint8_t(r[0]) == 3 && uint8_t(r[2]) == 0xFF)
            a.Code = 1;
        return true;
    });
    NetHost.OnBackupDecision = [] { SetBackupDecision(true); };
    ASSERT_TRUE(BackupNetwork());
    EXPECT_EQ(NetHost.BackupItems, QList<int>({3}));
    QFile f(Saved());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(QString::fromLatin1(f.readAll()).contains("[81000003]"));
}

TEST_F(NetworkBackupTest, CancelSavesNothing) {
    Mesh.Bond(10, 0x8100000A);
    ASSERT_TRUE(UpdateNetworkMap());
    NetHost.OnBackupDecision = [] { SetBackupDecision(false); };
    // Cancelling is no failure: the operation returns true, but no name is proposed.
    ASSERT_TRUE(BackupNetwork());
    EXPECT_TRUE(NetHost.SaveProposed.isEmpty());
    EXPECT_FALSE(QFile::exists(Saved()));
}

} // namespace
