/*
 * Tests moving a coordinator to another module's MID, from the range and path checks up to the
 * whole clone. The fixture supplies a simulated mesh, a backup taken under the new MID and a
 * change file; both files are loaded first, because the clone works from what loading left behind.
 * A good run restores the backup blocks, sends the change record, reads the network again and
 * resets the coordinator. The other cases break this at different points and check which requests
 * went out and that the old MID stayed.
 */
#include "clonefixture.h"

#include "network/networksettings.h"
#include "outputlines.h"
#include "tools/clonemid/clonemidsteps.h"

#include <QDir>

namespace {

TEST(CloneMIDRanges, FixupRangesAndTheCloneCommandsRefusal) {
    // Both ranges include their ends: 0x0102E000 to 0x0102F74A and 0x81008000 to 0x8100A251. The
    // table holds each end and the neighbour just outside it, so a limit off by one shows up.
    const struct {
        uint32_t mid;
        bool fixup;
    } cases[] = {{0x0102DFFF, false}, {0x0102E000, true},  {0x0102F74A, true}, {0x0102F74B, false},
                 {0x81007FFF, false}, {0x81008000, true},  {0x8100A251, true}, {0x8100A252, false},
                 {0x81234567, false}, {0x00000000, false}, {0xFFFFFFFF, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(InCloneFixupRange(c.mid), c.fixup) << std::hex << c.mid;
        // A new recorder for each case, so the count below covers this MID alone.
        TMessageRecorder messages;
        EXPECT_EQ(KROCloneRefused(MIDText(c.mid)), c.fixup) << std::hex << c.mid;
        // Only the box, and only for a MID in a range.
        ASSERT_EQ(messages.Messages.size(), c.fixup ? 1u : 0u) << std::hex << c.mid;
        if (c.fixup) {
            const TMessageRequest& m = messages.Messages.front();
            EXPECT_EQ(m.TitleMsg, mtError);
            EXPECT_EQ(m.Button, cbClose);
            EXPECT_EQ(m.NWidth, 320);
            EXPECT_EQ(m.ImageIndex, 2);
            EXPECT_TRUE(m.Text.startsWith("Cloning using KRO cannot be done with this TR module. Use Tools - "
                                          "Clone MID Wizard - Set MID instead.\rPlease note, that"));
        }
    }
    // No MID shown: nothing to clone, and nothing to say.
    TMessageRecorder messages;
    // An empty MID is refused like one in a range, but without a box, so callers cannot take a
    // refusal as a sign that the user was told.
    EXPECT_TRUE(KROCloneRefused(QString()));
    EXPECT_TRUE(messages.Messages.empty());
}

TEST(CloneMIDPaths, FolderAndNameAreCheckedAndTheExtensionForced) {
    QTemporaryDir dir;
    const struct {
        QString path;
        QString error; // empty: accepted
        QString result;
    } cases[] = {
        {dir.filePath("a.txt"), {}, dir.filePath("a.orvamid")},
        {dir.filePath("b"), {}, dir.filePath("b.orvamid")},
        {dir.filePath("missing/c.orvamid"),
         "The specified directory service attribute or value does not exists.",
         {}},
        {QString(), "The specified directory service attribute or value does not exists.", {}},
        {dir.path() + "/.orvamid", "Bad file name.", {}},
    };
    for (const auto& c : cases) {
        TMessageRecorder messages;
        // An accepted path is rewritten in place, so the check gets a copy and the table row stays
        // as it was.
        QString path = c.path;
        EXPECT_EQ(CheckClonePath(path, ".orvamid"), c.error.isEmpty()) << c.path.toStdString();
        if (c.error.isEmpty()) {
            // A foreign extension is replaced and a missing one added: "a.txt" becomes "a.orvamid"
            // and "b" becomes "b.orvamid".
            EXPECT_EQ(path, c.result);
            EXPECT_TRUE(messages.Messages.empty());
        } else {
            ASSERT_EQ(messages.Messages.size(), 1u) << c.path.toStdString();
            // An empty path gives the same text as a missing folder. A name that is nothing but
            // the extension is a bad file name.
            EXPECT_EQ(messages.Messages.front().Text, c.error);
        }
    }
}

// Adds a ready clone job to the mesh fixture and records each progress call as a point of position
// and maximum. A test calls LoadFiles before it starts the clone or tampers with the loaded data.
class KROCloneTest : public CloneFixture {
protected:
    // Both files read as the wizard reads them for the attached coordinator.
    void LoadFiles() {
        QString newMID;
        ASSERT_TRUE(LoadMIDChangeFile(ChangePath, MIDText(OldMID), newMID));
        ASSERT_EQ(newMID, MIDText(NewMID));
        // The change file comes first because it yields the MID the backup is checked against; the
        // fixture took that backup while the coordinator carried this MID.
        ASSERT_TRUE(LoadCloneBackup(true, BackupPath, newMID));
        Job.NewMID = newMID;
        Job.ChangeFileText = ChangePath;
        Job.RestoreFileText = BackupPath;
        Job.Progress = [this](int position, int maximum) { Progress << QPoint(position, maximum); };
    }
    TKROCloneJob Job;
    QList<QPoint> Progress;
};

TEST_F(KROCloneTest, RestoresTheBackupChangesTheMIDReloadsAndResetsTheCoordinator) {
    LoadFiles();
    OutputLogs().LogOut.Clear();
    // Requests made before this point, such as those for the fixture's backup, are kept out of the
    // checks below.
    const size_t from = RequestCount();
    ASSERT_TRUE(KROClone(Job)) << Texts().join('|').toStdString();

    // Every backup block, 19 bytes each, in order, then the change record, the reload, the reset.
    const QStringList writes = Sent(from, "00 00 00 0c ff ff");
    ASSERT_EQ(writes.size(), Blocks);
    // Six header bytes and 19 bytes of block data make 25 groups.
    EXPECT_EQ(writes[0].split(' ').size(), 25);
    ASSERT_EQ(Services.Restored().size(), size_t(Blocks));
    const QStringList clone = Sent(from, "00 00 02 07 ff ff");
    ASSERT_EQ(clone.size(), 1);
    // The record is 16 bytes from the change file, then the new MID, then the MID it is meant for,
    // both lowest byte first: 0x81001234 is sent as 34 12 00 81 and 0x81234567 as 67 45 23 81.
    EXPECT_EQ(clone[0], "00 00 02 07 ff ff 30 31 32 33 34 35 36 37 38 39 3a 3b 3c 3d 3e 3f 34 12 00 81 "
                        "67 45 23 81");
    const QStringList t = Trace(from);
    const int cloneAt = int(t.indexOf(clone[0]));
    EXPECT_GT(cloneAt, t.indexOf(writes.last()));
    EXPECT_EQ(t.last(), "00 00 02 01 ff ff");
    // The count includes the change record and the closing reset, so more than 3 means at least
    // two requests between them.
    EXPECT_GT(t.size() - cloneAt, 3); // the network was read again in between

    EXPECT_EQ(Mesh.GetCoordinator().MID, NewMID);
    EXPECT_EQ(Services.Restarts(0), 1);
    EXPECT_EQ(Services.Resets(0), 1);
    EXPECT_TRUE(MeshKRO.Loaded);
    EXPECT_EQ(NetHost.MID, "81001234");
    EXPECT_EQ(MeshKRO.CoordinatorMID, "81001234");
    // The fixture cleared this field, so the value can only come from the clone.
    EXPECT_EQ(BackupEnvironment().ModuleMID, "81001234");
    EXPECT_EQ(Progress.size(), Blocks);
    // Positions count from 0, so the last of five blocks reports 4 of 4.
    EXPECT_EQ(Progress.last(), QPoint(Blocks - 1, Blocks - 1));
    EXPECT_FALSE(NetDevice->Held());

    const QStringList log = OutputLines();
    const QStringList expected = {
        "ORVNET Network Manager: Restore Coordinator",
        "Restore network data from <B>" + BackupPath + "</B>",
        "ORVNET Network Manager: Clone MID Coordinator",
        "Set MID data from <B>" + ChangePath + "</B>",
    };
    // Each line must come after the one before it. A missing line gives -1, which is never greater
    // than the last position, so it fails here too.
    int at = -1;
    for (const QString& line : expected) {
        const int i = int(log.indexOf(line));
        EXPECT_GT(i, at) << line.toStdString() << "\n" << log.join('\n').toStdString();
        at = i;
    }
}

TEST_F(KROCloneTest, AnAbortedTransferResetsTheCoordinatorAndChangesNothing) {
    LoadFiles();
    int writes = 0;
    Mesh.SetFault([&writes](const QByteArray& r, SimCoordinator::Answer& a) {
        // Byte 3 is the command, 0x0C for a block write. The second write gets no answer and the
        // abort flag is raised, so the transfer stops after one acknowledged block.
        if (uint8_t(r[3]) == 0x0C && ++writes == 2) {
            MeshKRO.Abort = true;
            a.Respond = false;
        }
        return true;
    });
    const size_t from = RequestCount();
    EXPECT_FALSE(KROClone(Job));
    // The reset is done through the device here, whereas a finished clone ends with a reset
    // request over the network.
    EXPECT_EQ(NetDevice->Resets(), 1);
    EXPECT_TRUE(Texts().isEmpty()); // after an abort nothing is shown
    EXPECT_TRUE(Sent(from, "00 00 02 07").isEmpty());
    EXPECT_EQ(Mesh.GetCoordinator().MID, OldMID);
    EXPECT_NE(NetHost.MID, "81001234");
}

TEST_F(KROCloneTest, ARefusedRequestIsReportedAndLeavesTheMIDAsItWas) {
    LoadFiles();
    // A change record meant for another module: the coordinator refuses it.
    CurrentProject->FCloneDataMID[20] ^= 1;
    const size_t from = RequestCount();
    EXPECT_FALSE(KROClone(Job));
    // The refused record is sent once and not repeated, and no reset follows it.
    EXPECT_EQ(Sent(from, "00 00 02 07").size(), 1);
    EXPECT_TRUE(Sent(from, "00 00 02 01").isEmpty());
    EXPECT_EQ(Mesh.GetCoordinator().MID, OldMID);
    EXPECT_EQ(NetDevice->Resets(), 0);
    ASSERT_FALSE(Texts().isEmpty());
    EXPECT_TRUE(Texts().last().startsWith("KRO error: ")) << Texts().last().toStdString();
}

TEST_F(KROCloneTest, AProtocolWithoutTheCloneSendsNothingAndFails) {
    LoadFiles();
    SimMesh::Coordinator c = Mesh.GetCoordinator();
    // Lowered on the simulated coordinator and in the project alike, and only after the files were
    // loaded under 2.26.
    c.KROVersion = 0x0205;
    Mesh.SetCoordinator(c);
    CurrentProject->Terminal.KROVersion = 0x205;
    const size_t from = RequestCount();
    EXPECT_FALSE(KROClone(Job));
    // The version is checked before the first block goes out, so the coordinator does not end up
    // with the other network's data under its old MID.
    EXPECT_TRUE(Sent(from, "00 00 00 0c").isEmpty());
    EXPECT_TRUE(Sent(from, "00 00 02 07").isEmpty());
    EXPECT_NE(NetHost.MID, "81001234");
    EXPECT_EQ(Texts().last(), "The KRO version of the Coordinator does not support cloning of MID.");
}

TEST_F(KROCloneTest, FilesForAnotherModuleAreRejected) {
    QString path = ChangePath, newMID;
    // One above the MID the file is meant for; the message names the MID from the file, not the
    // one asked for.
    EXPECT_FALSE(LoadMIDChangeFile(path, "81234568", newMID));
    EXPECT_EQ(Texts().last(), "This file is intended only for TR module with MID: 81234567");
    // The backup names the source module; read for the target's MID it does not fit (below 3.00).
    path = BackupPath;
    EXPECT_FALSE(LoadCloneBackup(true, path, MIDText(OldMID)));
    EXPECT_EQ(Texts().last(), "Opened file does not contain backup data for TR module MID 81234567.");
}

} // namespace
