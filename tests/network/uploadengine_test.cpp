/*
 * Checks how an upload is cut into writes, which ranges are accepted, and how the whole step
 * behaves against a simulated mesh. A test sets the shared Upload() settings and a TUploadPage,
 * runs ActionKROUploadExecute, then compares the node memory in Modules, the requests counted, the
 * message boxes and the host's labels. Faults put into Mesh drop answers or raise the abort flag
 * in the middle of a transfer. WritePlugin also switches the shared source type to a file, so it
 * has to run before the upload starts.
 */
#include "uploadfixture.h"

#include "common/messagesink.h"
#include "logs/outputlogs.h"
#include "network/bonding.h"
#include "network/codeverify.h"
#include "network/uploadengine.h"
#include "platform/clock.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// Writes a plan as text, one part per chunk: the address in hexadecimal, then the byte counts in
// decimal. "836:10+31" is a batch at 0x0836 with 10 bytes in its first write and 31 in its second.
QString Plan(uint16_t address, int length) {
    QStringList parts;
    for (const TUploadChunk& c : PlanUploadChunks(address, length))
        parts << (c.Batch() ? QStringLiteral("%1:%2+%3").arg(c.Address, 0, 16).arg(c.First).arg(c.Second)
                            : QStringLiteral("%1:%2").arg(c.Address, 0, 16).arg(c.First));
    return parts.join(' ');
}

TEST(UploadPlanTest, ChunksOfTheExamples) {
    // 128 bytes from 0x0800: a single write of 54 ends at 0x0836, a batch takes the 10 bytes left
    // in that page and 31 of the next, 41 in all, and 33 bytes from 0x085F fill the page up to
    // 0x0880.
    EXPECT_EQ(Plan(0x0800, 128), "800:54 836:10+31 85f:33");
    EXPECT_EQ(Plan(0x0800, 64), "800:54 836:10");
    EXPECT_EQ(Plan(0x083F, 1), "83f:1");
    // 0x083F is the last byte of a page, so even two bytes need a batch with one byte on each side
    // of the boundary.
    EXPECT_EQ(Plan(0x083F, 2), "83f:1+1");
    EXPECT_EQ(Plan(0x0810, 48), "810:48");
    EXPECT_EQ(Plan(0x0800, 0), "");
}

TEST(UploadPlanTest, NoWriteCrossesAPageOrTheRequestBuffer) {
    // Steps of 3 across two pages give many different offsets within a page, and the lengths lie
    // around the limits of 41, 54 and 64 bytes.
    for (int address = 0x0800; address < 0x0880; address += 3) {
        for (int length : {1, 20, 40, 41, 54, 63, 64, 65, 100, 128, 333, 1000}) {
            int next = address, total = 0;
            for (const TUploadChunk& c : PlanUploadChunks(uint16_t(address), length)) {
                // Each chunk has to start where the last one ended; together with the total below
                // this rules out gaps, overlaps and lost bytes.
                ASSERT_EQ(c.Address, next);
                ASSERT_LE(c.Address % 64 + c.First, 64);
                if (c.Batch()) {
                    // The first part of a batch must end exactly at a page boundary, so that the
                    // second part starts a new page. Both parts share one request, which leaves
                    // room for 41 bytes, against 54 in a single write.
                    ASSERT_EQ((c.Address + c.First) % 64, 0);
                    ASSERT_LE(c.Second, 64);
                    ASSERT_LE(c.Bytes(), 41);
                } else {
                    ASSERT_LE(c.First, 54);
                }
                next += c.Bytes();
                total += c.Bytes();
            }
            ASSERT_EQ(total, length) << address;
        }
    }
}

class UploadEngineTest : public UploadFixture {
protected:
    void SetUp() override {
        UploadFixture::SetUp();
        // Answer 1 lets a question pass, so uploads run through without stopping; a test that
        // wants No sets 7.
        Messages.Answer = 1;
    }
    // A plug-in file of `lines` full lines as the page's file source.
    QString WritePlugin(int lines) {
        const QString path = Dir.filePath("code.orva");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // Each line is 20 bytes written as 40 hexadecimal digits, so the data length is 20 times
        // `lines`. The line number goes into the pattern, so swapped or repeated lines would show
        // up when the memory is compared.
        for (int k = 0; k < lines; ++k)
            f.write(Pattern(20, k).toHex().toUpper() + "\r\n");
        Upload().UpType = upKRO_File;
        return path;
    }
    TUploadPage Page(TUploadDestination d, const QString& file, int node = 5) {
        TUploadPage p;
        p.Destination = d;
        p.NodeAddress = node;
        // Index 1 is the plug-in type, matching the files that WritePlugin makes; tests with other
        // sources change it afterwards.
        p.TypeIndex = 1;
        p.Source.FileText = file;
        return p;
    }
    QTemporaryDir Dir;
};

// Runs the range check alone, without any transfer. A case can be refused with an error, pass with
// a question that is answered, or pass with no box, so the result and the text are checked
// separately.
TEST_F(UploadEngineTest, RangeChecksAndOverlapQuestions) {
    struct Case {
        uint16_t version;
        TUploadDestination destination;
        TKROUpload kind;
        int typeIndex;
        uint16_t address, length;
        QString text; // the start of the box, empty for none
        bool ok;
    };
    const QString space =
        "External EEPROM space exceeded by 1 bytes.\rAllowed address range is from 0x0000 to 0x3FFF or "
        "from 0x0080 to 0x3FFF\rin case the Autoexec or IO Setup are used.";
    // The first two cases sit at the upper edge: 0x3FC0 + 64 ends at 0x3FFF and fits, one byte
    // later exceeds it by 1. For version 0x228 the IO Setup is at 0x0780 and the Autoexec at
    // 0x07C0; for 0x302 the Autoexec is at 0x0000 and the IO Setup at 0x0040. The upKRO_OS case
    // passes although it lies above 0x3FFF, so that limit does not hold for this kind.
    const QList<Case> cases = {
        {0x302, TUploadDestination::Node, upKRO_HEX, 0, 0x3FC0, 64, "", true},
        {0x302, TUploadDestination::Node, upKRO_HEX, 0, 0x3FC1, 64, space, false},
        {0x302, TUploadDestination::Node, upKRO_HEX, 0, 0x0800, 0, "Invalid data length.", false},
        {0x228, TUploadDestination::Coordinator, upKRO_HEX, 0, 0x0600, 64,
         "Invalid external EEPROM address.\rAllowed address range is from 0x0700 to 0x3FFF or from 0x0800 to "
         "0x3FFF\rin "
         "case the Autoexec or IO Setup are used.\rThe address must be multiple of 64.",
         false},
        {0x228, TUploadDestination::Coordinator, upKRO_ORVA, 1, 0x0600, 60, "multiple of 20.", false},
        {0x228, TUploadDestination::Node, upKRO_OS, 2, 0x4F00, 0x100, "", true},
        {0x228, TUploadDestination::Node, upKRO_HEX, 0, 0x0780, 64,
         "Selected range from 0x0780 to 0x07BF overlaps the IO Setup", true},
        {0x228, TUploadDestination::Node, upKRO_HEX, 0, 0x07C0, 64,
         "Selected range from 0x07C0 to 0x07FF overlaps the Autoexec in", true},
        {0x228, TUploadDestination::Node, upKRO_HEX, 0, 0x0780, 128,
         "Selected range from 0x0780 to 0x07FF overlaps the Autoexec and IO Setup", true},
        {0x302, TUploadDestination::Node, upKRO_HEX, 0, 0x0000, 64,
         "Selected range from 0x0000 to 0x003F overlaps the Autoexec in", true},
        {0x302, TUploadDestination::Node, upKRO_HEX, 0, 0x0040, 64,
         "Selected range from 0x0040 to 0x007F overlaps the IO Setup", true},
        {0x302, TUploadDestination::Node, upKRO_HEX, 0, 0x0000, 128,
         "Selected range from 0x0000 to 0x007F overlaps the Autoexec and IO", true},
        {0x302, TUploadDestination::Node, upKRO_HEX, 0, 0x0080, 64, "", true},
    };
    for (const Case& c : cases) {
        // Emptied for every case, so the count of exactly one box below belongs to this case
        // alone.
        Messages.Messages.clear();
        CurrentProject->Terminal.KROVersion = c.version;
        Upload().Address = c.address;
        Upload().Length = c.length;
        Upload().FileType = c.kind;
        TUploadPage page;
        page.Destination = c.destination;
        page.TypeIndex = c.typeIndex;
        EXPECT_EQ(CheckUploadRange(page, false, true), c.ok) << c.address;
        if (c.text.isEmpty())
            EXPECT_TRUE(Messages.Messages.empty()) << c.address;
        else {
            ASSERT_EQ(Messages.Messages.size(), 1u) << c.address;
            // The expected text may be the start or the end of the box: the plug-in case gives
            // just the ending "multiple of 20.", because only that part differs from the box for
            // 64.
            EXPECT_TRUE(Messages.Messages[0].Text.startsWith(c.text) ||
                        Messages.Messages[0].Text.endsWith(c.text))
                << Messages.Messages[0].Text.toStdString();
        }
    }
    // The question answered No stops the step.
    Messages.Answer = 7;
    CurrentProject->Terminal.KROVersion = 0x302;
    Upload().Address = 0;
    Upload().Length = 64;
    EXPECT_FALSE(CheckUploadRange(TUploadPage{}, false, true));
    // With the second argument true the same overlapping range passes although the answer is still
    // 7, so No does not stop the step in this mode.
    EXPECT_TRUE(CheckUploadRange(TUploadPage{}, true, true));
}

TEST_F(UploadEngineTest, TheRangeTextsFollowTheKindOfTheSourceJustRead) {
    // The type box still shows the handler of an earlier source; the step reads a plug-in.
    CurrentProject->Terminal.KROVersion = 0x0228;
    // 0x0600 lies below 0x0700, the lowest address for the coordinator in this version, so the
    // step is sure to end in the box whose last line is checked.
    Upload().Address = 0x0600;
    TUploadPage page = Page(TUploadDestination::Coordinator, WritePlugin(3));
    page.TypeIndex = 0;
    int shownLength = -1;
    // The callback is called although the step ends in a refusal. By then the length of the source
    // just read is already in the settings: three lines of 20 bytes make 60.
    EXPECT_FALSE(ActionKROUploadExecute(page, [&](const TUploadSourceResult& r) {
        EXPECT_TRUE(r.Ok);
        shownLength = Upload().Length;
    }));
    EXPECT_EQ(shownLength, 60);
    ASSERT_EQ(Texts().size(), 1);
    EXPECT_TRUE(Texts()[0].endsWith("The address must be multiple of 20.")) << Texts()[0].toStdString();
}

// The range check belongs to the operation: its box comes while the device is held and the command
// disabled, and both are restored after the refusal.
TEST_F(UploadEngineTest, TheRangeCheckRunsWithTheDeviceHeld) {
    CurrentProject->Terminal.KROVersion = 0x0228;
    Upload().Address = 0x0600;
    const TUploadPage page = Page(TUploadDestination::Coordinator, WritePlugin(3));
    bool heldAtBox = false;
    QStringList actionsAtBox;
    // This handler records the state at the very moment the box appears, which cannot be seen once
    // the step has returned. It still stores the request and answers like the usual one.
    SetMessageHandler([&](const TMessageRequest& r) {
        heldAtBox = NetDevice->Held();
        actionsAtBox = Host.Actions;
        Messages.Messages.push_back(r);
        return Messages.Answer;
    });
    // The list is emptied so that it holds only what this step does; at the box that must be the
    // single "off" entry.
    Host.Actions.clear();
    const size_t before = RequestCount();
    EXPECT_FALSE(ActionKROUploadExecute(page));
    // The handler above refers to local variables of this test, so it is replaced by a plain
    // recording one before they go out of scope.
    SetMessageHandler([this](const TMessageRequest& r) {
        Messages.Messages.push_back(r);
        return Messages.Answer;
    });
    ASSERT_EQ(Texts().size(), 1);
    EXPECT_TRUE(Texts()[0].startsWith("Invalid external EEPROM address.")) << Texts()[0].toStdString();
    EXPECT_TRUE(heldAtBox);
    EXPECT_EQ(actionsAtBox, QStringList{"ActionKROUpload off"});
    EXPECT_FALSE(NetDevice->Held());
    ASSERT_FALSE(Host.Actions.isEmpty());
    EXPECT_EQ(Host.Actions.last(), "ActionKROUpload on");
    EXPECT_EQ(RequestCount(), before); // nothing reached the coordinator
}

TEST_F(UploadEngineTest, FieldMarksOfTheChosenDestinationOnly) {
    TUploadPage page;
    page.Destination = TUploadDestination::Coordinator;
    // A mark on the node address counts only when the upload goes to a node; with the coordinator
    // as destination the field is not used, so the same mark is ignored.
    page.Marked[TUploadPage::fNAddress] = true;
    EXPECT_TRUE(CheckUploadFields(page));
    page.Destination = TUploadDestination::Node;
    EXPECT_FALSE(CheckUploadFields(page));
    EXPECT_EQ(Texts(), QStringList({"Invalid input parameters."}));
}

TEST_F(UploadEngineTest, UploadIntoOneNodeFillsItsPagesExactly) {
    LoadMesh(12);
    const TUploadPage page = Page(TUploadDestination::Node, WritePlugin(7));
    // 0x0836 is 54 bytes into its page, so the 140 bytes start in the middle of a page and run
    // over several boundaries.
    Upload().Address = 0x0836;
    ASSERT_TRUE(ActionKROUploadExecute(page)) << Texts().join("|").toStdString();
    ASSERT_EQ(Upload().Length, 140);
    EXPECT_EQ(Modules.EEPROM(5, 0x0836, 140), Upload().Data);
    // The byte just before the range must still be 0xFF; a write running over the end of its page
    // would wrap back to the start of that page.
    EXPECT_EQ(Modules.EEPROM(5, 0x0835, 1), QByteArray(1, char(0xFF)));
    EXPECT_EQ(Modules.PageWraps(), 0);
    // A batch is one chunk in the plan but two writes in the node, so the number of batches is
    // added to the number of chunks.
    EXPECT_EQ(Modules.Get(5).Writes, PlanUploadChunks(0x0836, 140).size() + Modules.Get(5).Batches);
    EXPECT_TRUE(OutputLogs().LogOut.Lines().join('|').contains(
        "ORVNET Network Manager: Upload data to external EEPROM - Node address: 5, Type: <B>ORVA "
        "Plug-in</B>, Address: <B>0x0836</B>, Length: <B>0x008C</B>, Checksum: <B>0x" +
        QStringLiteral("%1").arg(Upload().CheckSum, 4, 16, QLatin1Char('0')).toUpper() + "</B>"))
        << OutputLogs().LogOut.Lines().join('\n').toStdString();
    EXPECT_EQ(Host.Steps[1], "Uploading data to external EEPROM");
    EXPECT_EQ(Host.Labels[TNetworkHost::ptLabel1], "Uploading data to external EEPROM - 100% complete");
    EXPECT_TRUE(Host.Labels[TNetworkHost::ptLabel2].startsWith("Time remaining"));
    EXPECT_TRUE(Texts().isEmpty());
}

TEST_F(UploadEngineTest, BroadcastReachesEveryDiscoveredNode) {
    LoadMesh(20);
    TUploadPage page = Page(TUploadDestination::AllNodes, WritePlugin(10));
    Upload().Address = 0x0100;
    ASSERT_TRUE(ActionKROUploadExecute(page));
    for (int a = 1; a <= 20; ++a)
        ASSERT_EQ(Modules.EEPROM(uint8_t(a), 0x0100, 200), Upload().Data) << a;
    // Single writes and batches to address 0xFF add up to one request per chunk, however many
    // nodes listen, and none is sent twice.
    EXPECT_EQ(Count(0x04, 0x03, 0xFF) + Count(0x02, 0x05, 0xFF), PlanUploadChunks(0x0100, 200).size());
}

// In the launcher's mesh every node runs the network services beside its code peripherals. A
// broadcast reaches each discovered node with all of them: the code lands in every external EEPROM
// and each node then finds it valid, while a broadcast batch of the services (clear all bonds)
// still acts in every node.
TEST_F(UploadEngineTest, BroadcastReachesTheCodePeripheralsBesideTheServices) {
    Mesh.SetServices(&Services);
    LoadMesh(20);
    TUploadPage page = Page(TUploadDestination::AllNodes, WritePlugin(10));
    Upload().Address = 0x0100;
    ASSERT_TRUE(ActionKROUploadExecute(page)) << Texts().join("|").toStdString();
    for (int a = 1; a <= 20; ++a)
        ASSERT_EQ(Modules.EEPROM(uint8_t(a), 0x0100, 200), Upload().Data) << a;
    // The verification uses the same page and settings as the upload, so it covers the same range
    // in all nodes and fills one row for each of them.
    ASSERT_TRUE(ActionKROVerifyExecute(page)) << Texts().join("|").toStdString();
    const QList<TUploadRow> rows = UploadTreeRows();
    ASSERT_EQ(rows.size(), 20);
    for (const TUploadRow& r : rows)
        EXPECT_EQ(r.Verify, UploadCellIcon(1)) << r.Address;
    ASSERT_TRUE(ClearAllBonds());
    for (int a = 1; a <= 20; ++a)
        EXPECT_TRUE(Services.SelfUnbonded(uint8_t(a))) << a;
}

TEST_F(UploadEngineTest, RetriesTwiceQuietlyThenWithMessages) {
    LoadMesh(12);
    int drops = 2;
    // Loses the response to the first `drops` single writes. Returning true tells the simulator
    // that the answer was changed; all other requests get their normal one.
    Mesh.SetFault([&drops](const QByteArray& request, SimCoordinator::Answer& a) {
        if (uint8_t(request[2]) == 0x04 && drops > 0) {
            --drops;
            a.Respond = false;
            return true;
        }
        return false;
    });
    Upload().Address = 0x0800;
    const int64_t t0 = Clock().NowMs();
    // One line of 20 bytes at a page start is a single write, so every counted request is a try of
    // the same chunk: the first and two repeats make 3. The repeats also take time, at least 500
    // ms in total.
    ASSERT_TRUE(ActionKROUploadExecute(Page(TUploadDestination::Node, WritePlugin(1))));
    EXPECT_GE(Clock().NowMs() - t0, 500);
    EXPECT_EQ(Count(0x04, 0x03, 5), 3);
    EXPECT_TRUE(Texts().isEmpty());

    // A third failure is shown and ends the upload.
    drops = 3;
    EXPECT_FALSE(ActionKROUploadExecute(Page(TUploadDestination::Node, WritePlugin(1))));
    EXPECT_EQ(Texts(), QStringList({"KRO error: no response"}));
}

TEST_F(UploadEngineTest, RejectedProfileStopsWithTheHandlerMessage) {
    SimMesh::Coordinator c = Mesh.GetCoordinator();
    c.KROVersion = 0x0228;
    // The version is set in the simulated coordinator before the mesh is loaded and in the project
    // after it, so both sides agree on 0x0228.
    Mesh.SetCoordinator(c);
    LoadMesh(12);
    CurrentProject->Terminal.KROVersion = 0x0228;
    const QString bin = Dir.filePath("change.bin");
    {
        QFile f(bin);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray image = SimMeshUpload::OSChangeImage(0x41, 0x08C0, 0x42, 0x08D5, 300);
        image[16] = 0x02; // a node before the change
        f.write(image);
    }
    Upload().UpType = upKRO_File;
    Upload().Address = 0x0800;
    TUploadPage page = Page(TUploadDestination::Node, bin);
    page.TypeIndex = 2;
    EXPECT_FALSE(ActionKROUploadExecute(page));
    // Exactly one request of either kind reached node 5: a rejected profile is neither repeated
    // nor followed by the next chunk, unlike a lost response.
    EXPECT_EQ(Count(0x04, 0x03, 5) + Count(0x02, 0x05, 5), 1);
    ASSERT_EQ(Texts().size(), 1);
    EXPECT_TRUE(Texts()[0].startsWith("The ORVA OS change process requires"));
    ASSERT_FALSE(OutputLogs().LogOut.Lines().isEmpty());
    EXPECT_TRUE(OutputLogs().LogOut.Lines().last().contains("Communication aborted"));

    // The node running the handler takes it.
    Messages.Messages.clear();
    // Only the node's HWPID changes here, while page, image and address stay the same, so the
    // success that follows is due to this value.
    Modules.SetHWPID(5, SimMeshUpload::HandlerHWPID);
    EXPECT_TRUE(ActionKROUploadExecute(page));
    EXPECT_EQ(Modules.EEPROM(5, 0x0800, Upload().Length), Upload().Data);

    // An image for a node does not go to the coordinator.
    page.Destination = TUploadDestination::Coordinator;
    EXPECT_FALSE(ActionKROUploadExecute(page));
    EXPECT_EQ(Texts().last(),
              "The source file is not compatible with the destination device.\rPlease select a correct "
              "source file.");
}

TEST_F(UploadEngineTest, FailedBroadcastEndsAtOnce) {
    LoadMesh(12);
    Mesh.SetFault([](const QByteArray& request, SimCoordinator::Answer& a) {
        if (uint8_t(request[0]) != 0xFF)
            return false;
        a.Confirm = false;
        return true;
    });
    Upload().Address = 0x0800;
    // Four lines make 80 bytes, more than one chunk. A count of 1 therefore shows both that the
    // failed broadcast is not repeated and that the rest is not sent.
    EXPECT_FALSE(ActionKROUploadExecute(Page(TUploadDestination::AllNodes, WritePlugin(4))));
    EXPECT_EQ(Count(0x04, 0x03, 0xFF) + Count(0x02, 0x05, 0xFF), 1);
    EXPECT_EQ(Texts(), QStringList({"KRO error: no response"}));
}

TEST_F(UploadEngineTest, AbortStopsSendingAndSkipsTheCompletion) {
    LoadMesh(12);
    // Abort pressed while the second write to the node is on its way: nothing more is sent.
    int writes = 0;
    // The fault is used only as a hook: it returns false, so every answer stays normal. It counts
    // single writes and batches and makes the abort flag true at the second one.
    Mesh.SetFault([&writes](const QByteArray& request, SimCoordinator::Answer&) {
        if (uint8_t(request[2]) == 0x04 || uint8_t(request[2]) == 0x02)
            MeshKRO.Abort = ++writes == 2;
        return false;
    });
    Upload().Address = 0x0800;
    // Ten lines make 200 bytes, which need more than two chunks, so data is still waiting when the
    // abort takes effect.
    EXPECT_FALSE(ActionKROUploadExecute(Page(TUploadDestination::Node, WritePlugin(10))));
    EXPECT_EQ(writes, 2);
    // value(1) gives an empty string when the list has no second step, so the check also works
    // when the upload ended before adding one.
    EXPECT_NE(Host.Steps.value(1), "Uploading data to external EEPROM");
    EXPECT_TRUE(Texts().isEmpty());
    EXPECT_EQ(NetDevice->Resets(), 0);
}

// Status panel 6 keeps the status of the last request when an upload ends early (aborted, or a
// request failed): only the completed upload empties it.
TEST_F(UploadEngineTest, OnlyACompletedUploadEmptiesTheStatusPanel) {
    LoadMesh(12);
    struct Case {
        const char* Road;
        TUploadDestination Destination;
        SimMesh::Fault Fault;
        bool Completed;
    };
    // Declared outside the table because the fault of the aborted case refers to it; the loop can
    // then set it back to zero before each run.
    int writes = 0;
    const Case cases[] = {
        {"completed", TUploadDestination::Node, nullptr, true},
        {"aborted", TUploadDestination::Node,
         [&writes](const QByteArray& request, SimCoordinator::Answer&) {
             if (uint8_t(request[2]) == 0x04 || uint8_t(request[2]) == 0x02)
                 MeshKRO.Abort = ++writes == 2;
             return false;
         },
         false},
        {"failed", TUploadDestination::AllNodes,
         [](const QByteArray& request, SimCoordinator::Answer& a) {
             if (uint8_t(request[0]) != 0xFF)
                 return false;
             a.Confirm = false;
             return true;
         },
         false},
    };
    for (const Case& c : cases) {
        // The completed case passes an empty fault, so its requests are answered normally.
        Mesh.SetFault(c.Fault);
        // The flag is global and the aborted case leaves it set, which would also stop the next
        // upload.
        MeshKRO.Abort = false;
        writes = 0;
        // The panel starts with a status text, so an empty panel afterwards can only come from the
        // upload itself.
        Host.StatusPanel = QStringLiteral("<> Data send");
        Upload().Address = 0x0800;
        EXPECT_EQ(ActionKROUploadExecute(Page(c.Destination, WritePlugin(10))), c.Completed) << c.Road;
        if (c.Completed)
            EXPECT_EQ(Host.StatusPanel, "") << c.Road;
        else
            EXPECT_NE(Host.StatusPanel, "") << c.Road;
    }
}

TEST(UploadTextsTest, ProgressTexts) {
    EXPECT_EQ(UploadPercent(1, 8), 12); // 12.5 halves to even
    EXPECT_EQ(UploadPercent(3, 8), 38); // 37.5
    // Exactly 60 seconds is still given in seconds; above that the text changes to whole minutes,
    // so 61 seconds reads "1 minutes", with the plural kept.
    EXPECT_EQ(UploadTimeRemaining(60000), "Time remaining: About 60 seconds");
    EXPECT_EQ(UploadTimeRemaining(61000), "Time remaining: About 1 minutes");
    EXPECT_EQ(UploadTimeRemaining(121000), "Time remaining: About 2 minutes");
}

} // namespace
