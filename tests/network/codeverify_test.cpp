#include "common/texthelpers.h"
#include "uploadfixture.h"

#include "common/displaynames.h"
#include "logs/outputlogs.h"
#include "network/codeverify.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(VerifyPlanTest, PassesOfAtMost62) {
    QList<uint8_t> targets;
    for (int a = 63; a >= 1; --a)
        targets << uint8_t(a);
    const auto two = PlanVerifyPasses(targets);
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0].size(), 62);
    EXPECT_EQ(two[0].first(), 1);
    EXPECT_EQ(two[1], QList<uint8_t>({63}));
    EXPECT_EQ(PlanVerifyPasses(targets.mid(1)).size(), 1);
    EXPECT_EQ(VerifyFRCParameter(0, 0x2701), 0x50);
    EXPECT_EQ(VerifyFRCParameter(0, 0x0F00), 0x30);
    EXPECT_EQ(VerifyFRCParameter(1, 0x0B01), 0x50);
    EXPECT_EQ(VerifyPassMs(1, 0x302, 100, 1280), 140 * 102 + 1280 + 220);
    EXPECT_EQ(VerifyPassMs(2, 0x228, 100, 1280), 200 * 100 + 1280 + 390);
}

class CodeVerifyTest : public UploadFixture {
protected:
    void SetUp() override {
        UploadFixture::SetUp();
        Messages.Answer = 1;
    }
    // A plug-in image in every node from 1 to count at 0x0800 (the upload's result).
    void StoreImage(int count, const QByteArray& image) {
        SetImage(image, 0x0800, upKRO_ORVA, 0x0003);
        for (int a = 0; a <= count; ++a)
            Modules.SetEEPROM(uint8_t(a), 0x0800, image);
    }
    TUploadPage Page(TUploadDestination d, int typeIndex, int node = 5) {
        TUploadPage p;
        p.Destination = d;
        p.TypeIndex = typeIndex;
        p.NodeAddress = node;
        return p;
    }
    const TUploadRow* Row(int address) const {
        for (const TUploadRow& r : UploadTreeRows())
            if (r.Address == address)
                return &r;
        return nullptr;
    }
};

TEST_F(CodeVerifyTest, AllNodeVerificationSplitsIntoPasses) {
    LoadMesh(130);
    StoreImage(130, Pattern(600));
    Modules.SetEEPROM(7, 0x0810, QByteArray(1, '\x55')); // a damaged image
    Mesh.Unbond(9);                                      // bonded in the model, silent in the mesh
    ASSERT_TRUE(ActionKROVerifyExecute(Page(TUploadDestination::AllNodes, 1)))
        << Texts().join("|").toStdString();
    // 130 targets: passes of 62, 62 and 6; the first two need the extra result.
    EXPECT_EQ(Count(0x0D, 0x02), 3);
    EXPECT_EQ(Count(0x0D, 0x01), 2);
    EXPECT_EQ(Count(0x0D, 0x03), 3); // 0, the passes' parameter, the old one back
    EXPECT_EQ(Mesh.Parameters().right(1), QByteArray(1, '\0'));
    ASSERT_EQ(UploadTreeRows().size(), 130);
    EXPECT_EQ(Row(1)->Verify, UploadCellIcon(1));
    EXPECT_EQ(Row(7)->Verify, UploadCellIcon(20));
    EXPECT_EQ(Row(9)->Verify, "N/A");
    EXPECT_EQ(Row(130)->Verify, UploadCellIcon(1));
    EXPECT_EQ(Host.Steps[11],
              "Verifying checksum of external EEPROM content\r(Inaccessible Nodes: 1, Nodes with "
              "wrong checksum: 1)");
    EXPECT_EQ(Host.StepImages[11], 157);
    EXPECT_EQ(Modules.Get(1).Loads, 0);
}

TEST_F(CodeVerifyTest, AllNodeLoadAfterTheDecision) {
    LoadMesh(20);
    StoreImage(20, Pattern(256));
    Modules.SetEEPROM(4, 0x0800, QByteArray(1, '\x55'));
    Modules.SetHWPID(11, 0x1234);
    TUploadPage page = Page(TUploadDestination::AllNodes, 1);
    page.HWPID = 0x1234;
    for (int a = 1; a <= 20; ++a)
        Modules.SetHWPID(uint8_t(a), 0x1234);
    Modules.SetHWPID(12, 0x0000); // not a target of this profile
    ASSERT_TRUE(ActionKROLoadExecute(page)) << Texts().join("|").toStdString();
    EXPECT_EQ(UploadTreeRows().size(), 19);
    EXPECT_EQ(Modules.Get(1).Loads, 1);
    EXPECT_EQ(Modules.Get(4).Loads, 0);
    EXPECT_EQ(Modules.Get(12).Loads, 0);
    EXPECT_EQ(Row(1)->Load, UploadCellIcon(1));
    EXPECT_EQ(Host.Steps[12],
              "Loading code from the external EEPROM to the Flash memory\r(Inaccessible Nodes: 0)");
    EXPECT_EQ(Host.StepImages[12], 157); // the wrong checksum of node 4
    EXPECT_EQ(Host.Buttons.last(), "Close");
    // The step being worked on is in the highlight colour, a finished one is not.
    EXPECT_EQ(Host.WrongColourSteps, QStringList());

    // Abort instead of Next ends before the broadcast.
    Host.Decision = false;
    Mesh.SetFault([](const QByteArray& request, SimCoordinator::Answer&) {
        if (uint8_t(request[2]) == 0x0D && uint8_t(request[3]) == 0x02)
            MeshKRO.Abort = true;
        return false;
    });
    const int broadcasts = Count(0x0D, 0x00);
    EXPECT_FALSE(ActionKROLoadExecute(page));
    EXPECT_EQ(Count(0x0D, 0x00), broadcasts + 1); // the presence broadcast only

    // Enter or Esc closing the dialog at the decision (no Next, no Abort) ends the step as well.
    Mesh.SetFault([](const QByteArray&, SimCoordinator::Answer&) { return false; });
    MeshKRO.Abort = false;
    EXPECT_FALSE(ActionKROLoadExecute(page));
    EXPECT_FALSE(MeshKRO.Abort.load());
    EXPECT_EQ(Count(0x0D, 0x00), broadcasts + 2);
}

TEST_F(CodeVerifyTest, OneModuleVerifyAndLoad) {
    LoadMesh(12);
    StoreImage(12, Pattern(64));
    EXPECT_TRUE(ActionKROVerifyExecute(Page(TUploadDestination::Node, 1)));
    EXPECT_EQ(Texts().last(), "The data in the external EEPROM at range 0x0800 to 0x083F is valid.");
    // The load shows its requests' progress in the status bar: its start leaves the panel as it is.
    Host.StatusPanel = QStringLiteral("<> Data send");
    const int64_t t0 = Clock().NowMs();
    EXPECT_TRUE(ActionKROLoadExecute(Page(TUploadDestination::Node, 1)));
    EXPECT_EQ(Host.StatusPanelAtProgress, "<> Data send");
    EXPECT_GE(Clock().NowMs() - t0, 45 + 500); // the timed run: Round(0.7 * 64) + 500 ms
    EXPECT_EQ(Modules.Get(5).Loads, 1);
    EXPECT_EQ(Host.WrongColourSteps, QStringList());
    Upload().CheckSum ^= 1;
    EXPECT_TRUE(ActionKROVerifyExecute(Page(TUploadDestination::Coordinator, 1)));
    EXPECT_EQ(Texts().last(),
              "The invalid checksum of data at address range from 0x0800 to 0x083F in the external "
              "EEPROM.\rThe code cannot be uploaded with such parameters.");
}

TEST_F(CodeVerifyTest, TheOutputLineNamesTheRangeInUpperCaseHex) {
    LoadMesh(6);
    StoreImage(6, Pattern(0xC0));
    EXPECT_TRUE(ActionKROVerifyExecute(Page(TUploadDestination::Node, 1)));
    EXPECT_TRUE(OutputLogs().LogOut.Lines().join('|').contains(
        "ORVNET Network Manager: Verify code in external EEPROM - Node address: 5, Address: <B>0x0800</B>, "
        "Length: <B>0x00C0</B>, Checksum: <B>0x" +
        UpperHex(Upload().CheckSum) + "</B>"))
        << OutputLogs().LogOut.Lines().join('\n').toStdString();
    // The node is named as its field shows it.
    TUploadPage page = Page(TUploadDestination::Node, 1);
    page.NodeAddressText = QStringLiteral("0x05");
    EXPECT_TRUE(ActionKROVerifyExecute(page));
    EXPECT_TRUE(OutputLogs().LogOut.Lines().join('|').contains(
        "ORVNET Network Manager: Verify code in external EEPROM - Node address: 0x05, Address: <B>0x0800</B>"))
        << OutputLogs().LogOut.Lines().join('\n').toStdString();
}

TEST_F(CodeVerifyTest, OSChangeResultsGiveTheirBoxes) {
    LoadMesh(12);
    Modules.SetHWPID(5, SimMeshUpload::HandlerHWPID);
    const QByteArray image = SimMeshUpload::OSChangeImage(0x41, 0x08C0, 0x42, 0x08D5, 200);
    SetImage(image, 0x0800, upKRO_OS, 0);
    Modules.SetEEPROM(5, 0x0800, image);
    const QString from = ByteVersionBuildToStr(0x41, 0x08C0), to = ByteVersionBuildToStr(0x42, 0x08D5);
    struct Case {
        int result;
        TMsgDlgType kind;
        QString text; // empty: no box
    };
    const QList<Case> cases = {
        {0, mtInformation,
         "All required conditions are met.\rContent of ORVA OS change file stored in the external EEPROM is "
         "valid.\rOS change from " +
             from + " to " + to + " is possible."},
        {1, mtInformation, ""},
        {2, mtInformation,
         "New ORVA OS " + to +
             " is already present\r(new checksum already matches) at the module.\rORVA OS change is not "
             "needed."},
        {3, mtWarning,
         "Old ORVA OS " + from +
             " is not present\r(old checksum does not match) at the module.\rORVA OS change is not "
             "possible."},
        {4, mtError,
         "The content of ORVA OS change file stored in the external EEPROM is not valid.\rORVA OS change is "
         "not possible."},
        {5, mtInformation, ""},
        {6, mtInformation, ""},
        {7, mtError,
         "ORVA OS change file stored at the external EEPROM has an unsupported version.\rORVA OS change is "
         "not possible."},
    };
    for (const Case& c : cases) {
        Mesh.SetFault([&c](const QByteArray& request, SimCoordinator::Answer& a) {
            if (uint8_t(request[2]) != 0x20)
                return false;
            a.Data = QByteArray(1, char(c.result));
            return true;
        });
        Messages.Messages.clear();
        EXPECT_TRUE(ActionKROVerifyExecute(Page(TUploadDestination::Node, 2))) << c.result;
        if (c.text.isEmpty()) {
            EXPECT_TRUE(Messages.Messages.empty()) << c.result;
            continue;
        }
        ASSERT_EQ(Messages.Messages.size(), 1u) << c.result;
        EXPECT_EQ(Messages.Messages[0].Text, c.text);
        EXPECT_EQ(Messages.Messages[0].TitleMsg, c.kind);
    }
}

TEST_F(CodeVerifyTest, OSChangeOfANodeAgainstTheHandler) {
    LoadMesh(12);
    const QByteArray image = SimMeshUpload::OSChangeImage(0x41, 0x08C0, 0x42, 0x08D5, 200);
    SetImage(image, 0x0800, upKRO_OS, 0);
    Modules.SetEEPROM(5, 0x0800, image);
    // An older handler, then none: the step stops before the handler command.
    Modules.SetHWPID(5, 0xC050);
    EXPECT_TRUE(ActionKROLoadExecute(Page(TUploadDestination::Node, 2)));
    Modules.SetHWPID(5, 0);
    EXPECT_TRUE(ActionKROLoadExecute(Page(TUploadDestination::Node, 2)));
    ASSERT_EQ(Texts().size(), 2);
    EXPECT_TRUE(Texts()[0].contains("CustomKroHandler-ChangeORVAOS-4xM-V300-170313.orva"));
    EXPECT_TRUE(Texts()[1].startsWith("The ORVA OS change process requires"));
    EXPECT_EQ(Count(0x20, 0x00), 0);
    // With the handler the change runs.
    Modules.SetHWPID(5, SimMeshUpload::HandlerHWPID);
    EXPECT_TRUE(ActionKROLoadExecute(Page(TUploadDestination::Node, 2)));
    EXPECT_EQ(Modules.Get(5).OSChanges, 1);
    EXPECT_EQ(Modules.Get(5).OSVersion, 0x42);
    EXPECT_EQ(Texts().size(), 2);
}

TEST_F(CodeVerifyTest, OSChangeInAllNodes) {
    LoadMesh(30);
    const QByteArray image = SimMeshUpload::OSChangeImage(0x41, 0x08C0, 0x42, 0x08D5, 200);
    SetImage(image, 0x0800, upKRO_OS, 0);
    for (int a = 1; a <= 30; ++a) {
        Modules.SetEEPROM(uint8_t(a), 0x0800, image);
        Modules.SetHWPID(uint8_t(a), a % 10 == 0 ? 0 : SimMeshUpload::HandlerHWPID);
    }
    Modules.SetOS(3, 0x42, 0x08D5); // already changed: [2]
    Modules.SetOS(4, 0x40, 0x0800); // another OS: [3]
    TUploadPage page = Page(TUploadDestination::AllNodes, 2);
    page.HWPID = SimMeshUpload::HandlerHWPID;
    ASSERT_TRUE(ActionKROLoadExecute(page)) << Texts().join("|").toStdString();
    EXPECT_EQ(Host.Steps[11],
              "Checking CustomKroHandler-ChangeORVAOS presence\r(Inaccessible Nodes: 0, Nodes with "
              "missing handler: 3)");
    EXPECT_EQ(Row(10)->HWPID, UploadCellIcon(20));
    EXPECT_EQ(Row(10)->Verify, "N/A");
    EXPECT_EQ(Row(3)->Verify, UploadCellIcon(1) + "  [2]");
    EXPECT_EQ(Row(4)->Verify, UploadCellIcon(20) + "   [3]");
    EXPECT_EQ(Row(4)->Hint, OSChangeResultText(3));
    EXPECT_EQ(Row(1)->Load, UploadCellIcon(1));
    EXPECT_EQ(Modules.Get(1).OSVersion, 0x42);
    EXPECT_EQ(Modules.Get(4).OSChanges, 0);
    EXPECT_EQ(Host.WrongColourSteps, QStringList());
    EXPECT_EQ(OSChangeResultText(5), "Unknown");
}

} // namespace

namespace {

// The whole way of an OS change: the handler goes up as a plug-in and is loaded, then the OS image
// goes up, is verified and changes the OS.
TEST_F(CodeVerifyTest, HandlerThenOSChangeOverTheAir) {
    LoadMesh(12);
    QTemporaryDir dir;
    const QString handler = dir.filePath("handler.orva"), change = dir.filePath("change.bin");
    {
        QFile f(handler);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int k = 0; k < 6; ++k)
            f.write(Pattern(20, k + 50).toHex() + "\r\n");
        QFile b(change);
        ASSERT_TRUE(b.open(QIODevice::WriteOnly));
        b.write(SimMeshUpload::OSChangeImage(0x41, 0x08C0, 0x42, 0x08D5, 400));
    }
    TUploadPage page = Page(TUploadDestination::Node, 1, 7);
    Upload().UpType = upKRO_File;
    Upload().Address = 0x0800;
    page.Source.FileText = handler;
    ASSERT_TRUE(ActionKROUploadExecute(page)) << Texts().join("|").toStdString();
    Modules.InstallsHandler(Upload().CheckSum, SimMeshUpload::HandlerHWPID);
    ASSERT_TRUE(ActionKROLoadExecute(page));
    EXPECT_EQ(Modules.Get(7).HWPID, SimMeshUpload::HandlerHWPID);

    page.TypeIndex = 2;
    page.Source.FileText = change;
    Upload().Address = 0x1000;
    ASSERT_TRUE(ActionKROUploadExecute(page)) << Texts().join("|").toStdString();
    ASSERT_TRUE(ActionKROVerifyExecute(page));
    ASSERT_EQ(Texts().size(), 1);
    EXPECT_TRUE(Texts()[0].startsWith("All required conditions are met."));
    ASSERT_TRUE(ActionKROLoadExecute(page));
    EXPECT_EQ(Modules.Get(7).OSVersion, 0x42);
    EXPECT_EQ(Modules.Get(7).OSBuild, 0x08D5);
    EXPECT_EQ(Modules.PageWraps(), 0);
}

} // namespace
