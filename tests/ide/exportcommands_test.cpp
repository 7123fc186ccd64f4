/*
 * Checks the export commands from the save dialog to the output log. A command fills a dialog
 * request, takes the path and filter that come back, puts the filter's extension on the name, asks
 * before replacing an existing file and writes it. After that it stores the folder, marks the
 * project modified and prints a line. The fixture answers the dialog with a lambda, so the request
 * itself can be inspected.
 */
#include "network/exportcommands.h"

#include "logs/logfile.h"
#include "logs/logsaverfixture.h"
#include "logs/tableexport.h"
#include "network/meshkro.h"
#include "network/networkdata.h"
#include "support/outputlines.h"

#include <QImage>
#include <QImageReader>

namespace {

class ExportCommandsTest : public LogSaversTest {
protected:
    void SetUp() override {
        LogSaversTest::SetUp();
        OutputLogs().LogOut.Clear();
        CurrentProject->FExportDir = QStringLiteral("/start/here");
        // Starts false, so that true afterwards can only come from the export.
        CurrentProject->FModifi = false;
        Grid.Cells = {QStringList{QString(), QStringLiteral("Group")}, QStringList{QStringLiteral("Address")},
                      QStringList{QStringLiteral("1")}};
    }
    // A dialog that records what it was set to and answers with the file and filter given.
    TAskSaveFile Answer(const QString& name, int index) {
        // The name and index are copied into the lambda, but the fixture is captured as a pointer,
        // so the lambda must not outlive it.
        return [this, name, index](const TSaveDialogRequest& r) -> std::optional<TSaveDialogAnswer> {
            Asked = r;
            // An empty name stands for a cancelled dialog.
            if (name.isEmpty())
                return std::nullopt;
            return TSaveDialogAnswer{Path(name), index};
        };
    }
    TSaveDialogRequest Asked;
    TExportTable Grid;
};

} // namespace

TEST_F(ExportCommandsTest, NetworkTableAsksThenWritesTheChosenFormatAndAnnouncesIt) {
    // The typed extension gives way to that of filter 5: net.typed is written as net.xls.
    ASSERT_TRUE(ExportNetworkTable(Grid, true, QString(), Answer(QStringLiteral("net.typed"), 5)));
    EXPECT_EQ(Asked.Folder, QStringLiteral("/start/here"));
    EXPECT_EQ(Asked.FileName, QStringLiteral("Demo__261201"));
    EXPECT_EQ(Asked.Title, QStringLiteral("Export Table to file"));
    EXPECT_EQ(Asked.FilterIndex, 1);
    EXPECT_TRUE(Asked.Filter.endsWith(QStringLiteral("|XLS files (*.xls)|*.xls")));
    // The leading bytes show what was written, which the file name alone would not.
    EXPECT_TRUE(Read(Path("net.xls")).startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")));
    EXPECT_EQ(CurrentProject->FExportDir, Dir.path());
    EXPECT_TRUE(CurrentProject->FModifi);
    EXPECT_EQ(OutputLines(),
              QStringList{
                  QStringLiteral("ORVNET Network Manager: Map exported to <B>%1</B>").arg(Path("net.xls"))});
}

TEST_F(ExportCommandsTest, CancelOrDecliningTheReplacementWritesNothing) {
    EXPECT_FALSE(ExportRFScannerTable(Grid, 0, 5, 20, Answer(QString(), 1)));
    // The request was recorded before the cancel, so the suggested name with its range can still
    // be checked.
    EXPECT_TRUE(Asked.FileName.contains(QStringLiteral("_5to20_261201")));
    EXPECT_EQ(Asked.Title, QStringLiteral("Export RF Scanner to file"));

    // Carries the final name: scan.txt with filter 1 becomes scan.csv, and the question must be
    // about that file.
    WriteFile(Path("scan.csv"), "old");
    Messages.Answer = 7; // No
    EXPECT_FALSE(ExportRFScannerTable(Grid, 0, 5, 20, Answer(QStringLiteral("scan.txt"), 1)));
    ASSERT_EQ(Messages.Messages.size(), 1u);
    EXPECT_EQ(Messages.Messages[0].Text, QStringLiteral("\"scan.csv\" already exists.\rReplace it?"));
    EXPECT_EQ(Messages.Messages[0].Button, cbYesNo);
    EXPECT_EQ(Read(Path("scan.csv")), "old");
    EXPECT_FALSE(CurrentProject->FModifi);
    EXPECT_TRUE(OutputLines().isEmpty());

    Messages.Answer = 1;
    EXPECT_TRUE(ExportRFScannerTable(Grid, 0, 5, 20, Answer(QStringLiteral("scan.txt"), 1)));
    EXPECT_TRUE(Read(Path("scan.csv")).contains("RF Scanner "));
}

TEST_F(ExportCommandsTest, MapGoesToAPictureOrTheNetworkDataFile) {
    QImage map(30, 20, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels until it is filled.
    map.fill(Qt::green);
    TMapModel network;
    network.Nodes.insert(0, NewMeshNode(0));
    ASSERT_TRUE(ExportNetworkMap(map, network, nullptr, QStringLiteral("8100ABCD"),
                                 Answer(QStringLiteral("m.png"), 3)));
    EXPECT_EQ(Asked.FileName, QStringLiteral("Demo_8100ABCD_261201"));
    EXPECT_TRUE(Asked.Filter.endsWith(QStringLiteral("|XML files (*.xml)|*.xml")));
    EXPECT_EQ(QImageReader(Path("m.tif")).format(), QByteArray("tiff"));
    ASSERT_TRUE(ExportNetworkMap(map, network, nullptr, QString(), Answer(QStringLiteral("m.png"), 5)));
    EXPECT_TRUE(Read(Path("m.xml")).contains("<NetworkData Description="));
    ASSERT_TRUE(ExportRFScannerGraph(map, 0, 1, 1, Answer(QStringLiteral("g"), 4)));
    // The graph dialog starts on filter 2; the answer picked 4, which gives g.jpg.
    EXPECT_EQ(Asked.FilterIndex, 2);
    EXPECT_EQ(QImageReader(Path("g.jpg")).format(), QByteArray("jpeg"));
    EXPECT_EQ(OutputLines().size(), 3);
}

TEST_F(ExportCommandsTest, WriteFailureRaisesWithoutAnnouncement) {
    // The folder "none" is not created by the test, so the file cannot be opened for writing.
    EXPECT_THROW(ExportNetworkTable(Grid, false, QString(), Answer(QStringLiteral("none/t.csv"), 1)),
                 ELogSaveError);
    EXPECT_TRUE(OutputLines().isEmpty());
}
