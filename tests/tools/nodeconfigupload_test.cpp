/*
 * Uploads a TR configuration into a simulated mesh and compares the exact requests, the result
 * rows, the output lines and what the nodes stored. Each test fills the global SetupIDE.Config,
 * calls Prepare to build the image from it, and then starts UploadToAddress or UploadToNetwork.
 * Flags for passwords and keys are set in DataE after Prepare. TEditor and TUploadHost stand in
 * for the configuration editor and the progress dialog. A selective upload waits for the user, and
 * the steps queued in Host.User play that part.
 */
#include "network/meshfixture.h"

#include "common/configimage.h"
#include "common/kro.h"
#include "network/configuploadrows.h"
#include "network/krorequest.h"
#include "network/networkerror.h"
#include "outputlines.h"
#include "sim/simconfigwrites.h"
#include "tools/trconfig/configtransferhost.h"
#include "tools/trconfig/nodeconfigupload.h"

#include <QDir>

namespace {

// The configuration editor as the network upload sees it.
class TEditor : public TConfigTransferHost {
public:
    QString File = QStringLiteral("c.xml");
    // Notice starts off and is set through SetRestartNotice, so it shows whether an upload got as
    // far as reporting success. Enabled must be true again at the end.
    bool Restart = false, Notice = false, Enabled = true;
    QString FileName() const override { return File; }
    bool RestartNeeded() const override { return Restart; }
    bool RestartNotice() const override { return Notice; }
    void SetRestartNotice(bool notice) override { Notice = notice; }
    void SetEditorEnabled(bool enabled) override { Enabled = enabled; }
    bool EditorExists() const override { return true; }
};

// The progress dialog's upload page; the user's steps run while the upload waits for it.
class TUploadHost : public TRecordingNetworkHost, public TConfigUploadPageHost {
public:
    QString HWPID = QStringLiteral("0xFFFF");
    QList<int> Ticked;
    // Holds the retry action only while the upload waits; the upload clears it afterwards.
    std::function<void()> Retry;
    QList<std::function<void()>> User; // one step per turn of the wait
    QString AbortCaption;
    int Shown = 0;
    QString ConfigHWPIDText() const override { return HWPID; }
    void ShowUploadCfg() override { ++Shown; }
    QList<int> CheckedConfigUploadRows() const override { return Ticked; }
    void SetConfigUploadWait(std::function<void()> retry) override { Retry = std::move(retry); }
    void SetProgressButton(const QString& caption) override { AbortCaption = caption; }
    // The step leaves the queue before it runs, so a nested call cannot run it twice. An empty
    // queue does nothing, so the last step has to clear NetworkDialogWait to end the wait.
    void ProcessEvents() override {
        if (!User.isEmpty())
            User.takeFirst()();
    }
};

QString Hex(const QByteArray& b) {
    return QString::fromLatin1(b.toHex(' '));
}

// Puts the result rows on one line, such as "1:ok 6:[x]N/A": address, tick box if there is one,
// then the result. A result shown as an image is written as ok.
QString Rows() {
    QStringList out;
    for (const TConfigUploadRow& r : ConfigUploadRows())
        out << QStringLiteral("%1:%2%3")
                   .arg(r.Address)
                   .arg(r.CheckBox ? (r.Checked ? "[x]" : "[ ]") : "")
                   .arg(r.Upload.contains(QLatin1String("img")) ? QStringLiteral("ok") : r.Upload);
    return out.join(u' ');
}

class NodeConfigUpload : public MeshFixture {
protected:
    void SetUp() override {
        MeshFixture::SetUp();
        Writes.Install(Mesh);
        SetNetworkHost(&Host);
        SetConfigUploadPage(&Host);
        SetConfigTransferHost(&Editor);
        // The rows are global and would otherwise carry over from an earlier test.
        ConfigUploadRows().clear();
        SetupIDE.ORVNETNMLog = 0;
        MeshKRO.ConfigLoaded = true;
        // Definition 3.00 with its defaults, as the editor builds it.
        TConfig& c = SetupIDE.Config;
        c = TConfig();
        ASSERT_EQ(LoadKROConfig(c, QDir(QStringLiteral(ORVA_CONFIG_DIR)).filePath(TRConfigFileName(2)),
                                TKRO::KnownVersions(), false),
                  0);
        ApplyDefaultValues(c, 1, 8);
    }
    // The page and the editor are members of the fixture, so the global pointers to them must be
    // cleared before they are destroyed.
    void TearDown() override {
        SetConfigUploadPage(nullptr);
        SetConfigTransferHost(nullptr);
        SetupIDE.Config = TConfig();
        MeshFixture::TearDown();
    }
    // All, Selective and the changed elements have to be set before this call.
    void Prepare() { PrepareUploadImage(SetupIDE.Config, nullptr); }
    // What a configuration write carries: 32 bytes from DataF and then the RFPGM byte, 33 in all.
    // It reads the current configuration, so it is meaningful only after Prepare.
    QByteArray Image() const {
        const TConfig& c = SetupIDE.Config;
        return QByteArray(reinterpret_cast<const char*>(c.DataF.data()), 32) + char(c.DataE[kCfgRFPGMByte]);
    }
    // The coordinator's FRC parameter before the upload.
    void SetFRCParameter(uint8_t p) {
        SetKRORequest(0, 0x0D, 0x03, QByteArray(1, char(p)));
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_TRUE(SendKRORequest());
    }
    // The FRC requests since `from` (the coordinator check that leads the upload left out).
    QStringList FRCTrace(size_t from) const {
        QStringList t;
        for (const QString& r : Trace(from))
            if (r.startsWith(QLatin1String("00 00 0d")))
                t << r;
        return t;
    }
    // Returns the last n requests, or all of them if there are fewer. The subtraction is signed,
    // so one request with n = 2 gives -1, which becomes 0, and not a huge unsigned number.
    QStringList Tail(size_t n) const {
        const QStringList t = Trace();
        return t.mid(std::max<qsizetype>(0, t.size() - qsizetype(n)));
    }

    SimConfigWrites Writes;
    TUploadHost Host;
    TEditor Editor;
};

const QByteArray kKey = QByteArray::fromHex("00112233445566778899aabbccddeeff");

} // namespace

// Coordinator 0 sends straight to the target. With coordinator 5 and target 0, node 5 itself is
// written. Each round expects the configuration first and the password after it, in a request of
// its own.
TEST_F(NodeConfigUpload, OneAddressDirectOrThroughTheRemoteCoordinator) {
    BuildMesh(12);
    struct {
        const char* Coordinator;
        int Target;
        QString Write, Secret, Who;
    } cases[] = {
        {"0", 7, "07 00 02 0f ff ff", "07 00 02 06 ff ff 00", "Node - Address: 7"},
        {"0", 0, "00 00 02 0f ff ff", "00 00 02 06 ff ff 00", "Coordinator"},
        {"5", 0, "05 00 02 0f ff ff", "05 00 02 06 ff ff 00", "Node - Address: 5"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Who.toStdString());
        Host.Address = QString::fromLatin1(k.Coordinator);
        MeshKRO.NodeAddress = k.Target;
        TConfig& c = SetupIDE.Config;
        // Clears the password flag left by the round before, so that Prepare starts from the same
        // state each time.
        c.DataE.fill(0);
        Prepare();
        c.DataE[0] = 1; // the access password goes along
        std::copy(kKey.cbegin(), kKey.cend(), c.PWDAccess.begin());
        // The notice and the log are reset so that a result of the previous round cannot satisfy
        // this one.
        Editor.Notice = false;
        OutputLogs().LogOut.Clear();
        UploadToAddress();
        EXPECT_EQ(Tail(2), (QStringList{k.Write + u' ' + Hex(Image()), k.Secret + u' ' + Hex(kKey)}));
        EXPECT_TRUE(OutputLines().contains("ORVNET Network Manager: TR configuration uploaded to " + k.Who +
                                           " - <B><FONT color=\"#00AA00\">c.xml</FONT></B> .....<B><FONT "
                                           "color=\"#00AA00\"> OK</FONT></B>"))
            << OutputLines().join('\n').toStdString();
        EXPECT_TRUE(
            OutputLines().contains("ORVNET Network Manager: TR configuration uploaded to " + k.Who +
                                   " - Set  Access password .....<B><FONT color=\"#00AA00\"> OK</FONT></B>"));
        EXPECT_TRUE(Editor.Notice);
    }
    EXPECT_EQ(Writes.Configuration(7), Image().left(32));
    EXPECT_EQ(Writes.Secret(7, 0), kKey);
    EXPECT_EQ(Writes.Configuration(5), Image().left(32));
    EXPECT_EQ(Writes.RFPGM(0), SetupIDE.Config.DataE[kCfgRFPGMByte]);

    // Through the remote coordinator 5 to node 12: the write travels in its pass-through request
    // (node 5 is a plain node here, without the coordinator peripheral, so the request fails there).
    Host.Address = QStringLiteral("5");
    MeshKRO.NodeAddress = 12;
    EXPECT_THROW(UploadToAddress(), ENetworkError);
    // The outer request goes to node 5, and the inner one starts at 0c 00, which is node 12. It is
    // also the last request: the failure ends the upload before a password is sent.
    EXPECT_EQ(Tail(1), QStringList{"05 00 00 0e ff ff 0c 00 02 0f ff ff " + Hex(Image())});
}

TEST_F(NodeConfigUpload, AFailedRequestLeavesTheCommandWithKROError) {
    BuildMesh(3);
    MeshKRO.NodeAddress = 9; // not bonded
    Prepare();
    // The exception is caught by hand because its text is checked as well as its type.
    try {
        UploadToAddress();
        ADD_FAILURE() << "no failure";
    } catch (const ENetworkError& e) {
        EXPECT_EQ(e.Text(), "KRO error");
    }
    EXPECT_FALSE(Texts().isEmpty()); // the request told the user
    EXPECT_FALSE(Editor.Notice);
}

TEST_F(NodeConfigUpload, BroadcastToAllNodes) {
    BuildMesh(4);
    Writes.SetHWPID(3, 0x1234);
    Host.HWPID = QStringLiteral("0x1234");
    TConfig& c = SetupIDE.Config;
    // All without Selective means one broadcast to address ff and no result for each node.
    c.All = true;
    Prepare();
    c.DataE[2] = 1;
    std::copy(kKey.cbegin(), kKey.cend(), c.PWDUser.begin());
    Editor.File = QStringLiteral("none");
    int ended = 0;
    UploadToNetwork([&ended] { ++ended; });
    // The configuration is limited to profile 0x1234, sent low byte first as 34 12, while the key
    // goes out with ff ff. Node 1 therefore stores the key but not the configuration.
    EXPECT_EQ(Tail(2),
              (QStringList{"ff 00 02 0f 34 12 " + Hex(Image()), "ff 00 02 06 ff ff 01 " + Hex(kKey)}));
    EXPECT_EQ(Host.Shown, 0) << "a broadcast has no per-node results";
    EXPECT_EQ(Writes.Configuration(3), Image().left(32));
    EXPECT_EQ(Writes.Writes(1), 0) << "another hardware profile";
    EXPECT_EQ(Writes.Secret(1, 1), kKey) << "the key goes to every profile";
    EXPECT_TRUE(OutputLines().contains(
        "ORVNET Network Manager: TR configuration uploaded to all Nodes - <B><FONT "
        "color=\"#00AA00\">none</FONT></B> .....<B><FONT color=\"#00AA00\"> OK</FONT></B>"));
    EXPECT_TRUE(Editor.Notice);
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(Editor.Enabled);
}

TEST_F(NodeConfigUpload, SelectiveUploadReportsEachNodeAndTriesTheTickedOnesAgain) {
    BuildMesh(5);
    // Node 6 is known to the coordinator but has no link, so it gives the first pass a node that
    // does not answer.
    Mesh.Bond(6, SimMesh::NodeMID(6)); // bonded, out of reach
    Writes.SetHWPID(4, 0x0001);
    Host.HWPID = QStringLiteral("0x0000");
    // The program's own list of bonded nodes has to agree with the simulated mesh, including the
    // unreachable node 6.
    for (int a = 1; a <= 6; ++a) {
        MeshKRO.Bonded[size_t(a)] = true;
        MeshKRO.Nodes.insert(uint8_t(a), NewMeshNode(uint8_t(a)));
    }
    // An unusual value, so that putting it back after the transfer can be told from leaving a
    // default.
    SetFRCParameter(0x30);
    TConfig& c = SetupIDE.Config;
    c.All = true;
    c.Selective = true;
    c.Element[17].Byte_Value = 3; // TX power
    // Only elements marked as modified go into the selective request, and the mark must be there
    // before Prepare.
    c.Element[17].Modifi = true;
    c.Element[106].Bit_Value = true; // an RFPGM bit
    c.Element[106].Modifi = true;
    Prepare();
    Editor.Restart = true;
    // Counted after the parameter was set, so that this request stays out of the compared trace.
    const size_t before = RequestCount();

    QString firstRows;
    Host.User = {[&] {
                     firstRows = Rows();
                     EXPECT_EQ(Host.Steps[14], "Uploading TR Configuration (Inaccessible Nodes: 1)");
                     EXPECT_EQ(Host.StepImages[14], 157);
                     EXPECT_TRUE(Host.AbortCaption.isEmpty());
                     // The node comes within reach; the user ticks it and tries again.
                     Mesh.Link(5, 6);
                     Mesh.Discover();
                     Host.Ticked = {6};
                     ASSERT_TRUE(Host.Retry);
                     // Runs the second pass inside the first step; the next step then closes the
                     // dialog.
                     Host.Retry();
                 },
                 [&] { NetworkDialogWait = false; }};
    int ended = 0;
    UploadToNetwork([&ended] { ++ended; });

    EXPECT_EQ(firstRows, "1:ok 2:ok 3:ok 5:ok 6:[x]N/A") << "node 4 has another profile";
    EXPECT_EQ(Rows(), "1:ok 2:ok 3:ok 5:ok 6:ok");
    EXPECT_EQ(Host.Steps[14], "Uploading TR Configuration (Inaccessible Nodes: 0)");
    EXPECT_EQ(Host.StepImages[14], 68);
    EXPECT_EQ(Host.AbortCaption, "Close");
    // 0b is the length, 11 bytes with itself. After the command and profile come groups of
    // address, value and mask: byte 08 becomes 03 under the full mask ff, and in byte 20 only bit
    // 0x10 is set.
    const QString embedded = "0b 02 09 00 00 08 03 ff 20 10 10"; // TX power, then the RFPGM byte
    QString bitmap = QString(QByteArray(30, '\0').toHex(' '));
    // One bit stands for each node, counted from bit 0 of the first byte: 0x40 is bit 6.
    bitmap.replace(0, 2, QStringLiteral("40")); // node 6
    // Each pass sets the parameter to 00, sends the request, fetches further results and restores
    // 30. The first pass addresses everyone with command 00; the retry uses 02 and a bitmap, so
    // that nodes already written are not written again.
    EXPECT_EQ(FRCTrace(before),
              (QStringList{"00 00 0d 03 ff ff 00", "00 00 0d 00 ff ff 02 " + embedded, "00 00 0d 01 ff ff",
                           "00 00 0d 03 ff ff 30", "00 00 0d 03 ff ff 00",
                           "00 00 0d 02 ff ff 02 " + bitmap + u' ' + embedded, "00 00 0d 01 ff ff",
                           "00 00 0d 03 ff ff 30"}));
    // Node 1 was written by the first pass and node 6 by the retry.
    for (uint8_t a : {1, 6})
        EXPECT_EQ(uint8_t(Writes.Configuration(a)[8]), 3) << int(a);
    EXPECT_EQ(Writes.Writes(4), 0);
    EXPECT_EQ(Writes.RFPGM(6) & 0x10, 0x10);
    EXPECT_EQ(Mesh.Parameters().right(1), QByteArray(1, '\x30'));
    EXPECT_TRUE(Editor.Notice);
    EXPECT_TRUE(OutputLines().contains("ORVNET Network Manager: TR configuration uploaded to all Nodes"));
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(Editor.Enabled);
    EXPECT_FALSE(Host.Retry) << "Try Selected belongs to the wait only";
}

TEST_F(NodeConfigUpload, SelectiveUploadCarriesOnlyThePassword) {
    BuildMesh(2);
    TConfig& c = SetupIDE.Config;
    c.All = c.Selective = true;
    c.Element[17].Modifi = true;
    Prepare();
    // With a password flagged, the request carries only the password: the modified element 17 is
    // not sent, and node 2 counts no configuration write.
    c.DataE[0] = 1;
    std::copy(kKey.cbegin(), kKey.cend(), c.PWDAccess.begin());
    const size_t before = RequestCount();
    Host.User = {[] { NetworkDialogWait = false; }};
    UploadToNetwork({});
    // The second request is the transfer, after the one that sets the parameter. Its length 16 is
    // hexadecimal: 22 bytes, of which 6 lead and 16 are the key.
    EXPECT_EQ(FRCTrace(before).value(1), "00 00 0d 00 ff ff 02 16 02 06 ff ff 00 " + Hex(kKey));
    EXPECT_EQ(Writes.Secret(2, 0), kKey);
    EXPECT_EQ(Writes.Writes(2), 0);
}

TEST_F(NodeConfigUpload, TheFRCParameterComesBackWhateverEndsTheTransfer) {
    BuildMesh(2);
    TConfig& c = SetupIDE.Config;
    c.All = c.Selective = true;
    Prepare();
    struct {
        const char* What;
        bool Abort;
        int Ended; // programming mode ended after a failed request only
    } cases[] = {{"failed FRC", false, 1}, {"aborted FRC", true, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.What);
        SetFRCParameter(0x20);
        // A copy for the fault handler, so that it does not depend on the loop variable.
        const bool abort = k.Abort;
        // Only the transfer, peripheral 0D with command 00, is disturbed. Other requests are
        // answered normally, among them the one that restores the parameter.
        Mesh.SetFault([abort](const QByteArray& request, SimCoordinator::Answer& a) {
            if (uint8_t(request[2]) != 0x0D || uint8_t(request[3]) != 0x00)
                return false;
            if (abort)
                MeshKRO.Abort = true;
            else
                a.Code = 1;
            return true;
        });
        const size_t before = RequestCount();
        int ended = 0;
        UploadToNetwork([&ended] { ++ended; });
        Mesh.SetFault({});
        const QStringList t = FRCTrace(before);
        // Set, transfer, restore: no further results are fetched after a transfer that failed or
        // was aborted.
        EXPECT_EQ(t.size(), 3) << t.join('\n').toStdString();
        EXPECT_EQ(t.value(2), "00 00 0d 03 ff ff 20");
        EXPECT_EQ(Mesh.Parameters().right(1), QByteArray(1, '\x20'));
        EXPECT_EQ(ended, k.Ended);
        // No wait may begin here, because no user step is queued to end it.
        EXPECT_FALSE(NetworkDialogWait);
        EXPECT_TRUE(Editor.Enabled);
        // The flag is global and would abort the next upload as well.
        MeshKRO.Abort = false;
    }
}
