/*
 * Checks that a network map written as XML reads back, that damaged or unsuitable files are
 * refused with an exact message, and that a failed import leaves the loaded network alone. Small
 * builders put together file texts from blocks of hexadecimal bytes, each with an address and a
 * length, so that a test can replace or add a single block. ReadNetworkData is tested on bytes in
 * memory, ImportNetworkData on files with a model passed in, and ImportNetworkMap as the command
 * that fills the global MeshKRO. The fixture empties the Output log before each test, as the log
 * lines are compared too.
 */
#include "network/networkdata.h"

#include "network/meshkro.h"
#include "state/project.h"

#include "common/moduleinfo.h"
#include "logs/logfile.h"
#include "platform/clock.h"
#include "support/outputlines.h"
#include "support/testsupport.h"
#include "testfifo.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A network of a coordinator and five nodes: 1 and 2 below the coordinator, 9 below 2, 200 below 9,
// and 17 bonded but not discovered.
TMapModel SampleNetwork() {
    // The addresses are spread on purpose: 9, 17 and 200 fall into different bytes of the bonded
    // bitmap, and 200 needs one far from the start. Node 17 is the case of a node that is bonded
    // but has no place in the tree.
    TMapModel n;
    auto add = [&](uint8_t a, int32_t mid, uint8_t parent, uint8_t vrn, uint8_t zone, bool discovered) {
        TMeshNode node = NewMeshNode(a);
        node.MID = mid;
        node.Parent = parent;
        node.VRN = vrn;
        node.Zone = zone;
        node.IsDiscovered = discovered;
        n.Nodes.insert(a, node);
        // The coordinator at address 0 is stored as a node but is neither marked bonded nor
        // counted, so the six nodes give a BondedCount of 5.
        if (a) {
            n.Bonded[a] = true;
            ++n.BondedCount;
        }
    };
    add(0, 0x8100BEEF, 0, 0, 0, false);
    add(1, 0x81001234, 0, 1, 1, true);
    add(2, 0x8100ABCD, 0, 2, 1, true);
    add(9, 0x0000F00D, 2, 3, 2, true);
    add(200, 0x00C0FFEE, 9, 4, 3, true);
    add(17, 0x00001717, 0, 0, 0, false);
    return n;
}

// A valid file whose element list is replaced by blocks.
QByteArray FileWith(const QString& root, const QString& blocks) {
    // root is pasted into the opening tag, so a non-empty value has to begin with a space. Both
    // texts go through one arg call, which replaces them in a single pass, so a percent sign
    // inside them is not taken for a place marker.
    return (QStringLiteral(
                "<?xml version=\"1.0\"?>\n<NetworkData Description=\"x\"%1 Version=\"1.0\">%2</NetworkData>")
                .arg(root, blocks))
        .toUtf8();
}

// Joins with commas and leaves none at the end, so the number of items equals count, as the Length
// attribute demands.
QString Items(int count, const QString& item = QStringLiteral("00")) {
    QStringList items;
    for (int i = 0; i < count; ++i)
        items << item;
    return items.join(u',');
}

// The blocks of a valid file: bonded nodes 1 and 2 (bitmap byte 0 = 0x06), both discovered.
QString ManyAttributes(int count) {
    QString out;
    // The running number keeps the names apart, because XML forbids the same attribute twice in
    // one element. The leading space lets the text follow the tag's other content.
    for (int i = 0; i < count; ++i)
        out += QStringLiteral(" a%1=\"1\"").arg(i);
    return out;
}

// Length is hexadecimal: 1F is 31 bytes, one for the count and 30 for the bitmap of 240 addresses;
// 01E0 is 480, two MID bytes for each address; F0 is 240, one byte for each. A parentBlock
// replaces the element at 0500 as a whole; without one, every parent is 0.
QString Blocks(const QString& parentBlock = QString()) {
    QStringList bonded(31, QStringLiteral("00"));
    bonded[0] = QStringLiteral("02");
    bonded[1] = QStringLiteral("06");
    QStringList discovered(30, QStringLiteral("00"));
    discovered[0] = QStringLiteral("06");
    return QStringLiteral("<EEPROM Address=\"0000\" Length=\"1F\" Data=\"%1\"/>").arg(bonded.join(u',')) +
           QStringLiteral("<EEPROM Address=\"0020\" Length=\"1E\" Data=\"%1\"/>").arg(discovered.join(u',')) +
           QStringLiteral("<EEEPROM Address=\"0000\" Length=\"01E0\" Data=\"%1\"/>").arg(Items(480)) +
           QStringLiteral("<EEEPROM Address=\"0200\" Length=\"F0\" Data=\"%1\"/>").arg(Items(240)) +
           QStringLiteral("<EEEPROM Address=\"0400\" Length=\"F0\" Data=\"%1\"/>").arg(Items(240)) +
           (parentBlock.isEmpty()
                ? QStringLiteral("<EEEPROM Address=\"0500\" Length=\"F0\" Data=\"%1\"/>").arg(Items(240))
                : parentBlock);
}

// The position in the list is the node's address, so item 1 is the parent of node 1. Values are
// written as two hexadecimal digits, for example 250 as fa.
QString ParentBlock(uint8_t node1Parent, uint8_t node2Parent) {
    QStringList parents(240, QStringLiteral("00"));
    parents[1] = QStringLiteral("%1").arg(node1Parent, 2, 16, QLatin1Char('0'));
    parents[2] = QStringLiteral("%1").arg(node2Parent, 2, 16, QLatin1Char('0'));
    return QStringLiteral("<EEEPROM Address=\"0500\" Length=\"F0\" Data=\"%1\"/>").arg(parents.join(u','));
}

class NetworkDataTest : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return Dir.filePath(name); }
    TVirtualClock Clock{1796119200000};
    // Declared after Clock because it refers to it: members are built in this order and destroyed
    // in reverse, so the clock outlives its scope.
    TScopedClock Scope{Clock};
    QTemporaryDir Dir;
    // The Output log's lines written since the test began, without their time stamps.
    static QStringList NewLogLines() { return OutputLines(); }
    // The initializer clears the log when the fixture is built, before the test body runs; true
    // only gives the member a value. NewLogLines relies on this to return the test's own lines.
    bool FLogCleared = (OutputLogs().LogOut.Clear(), true);
};

} // namespace

TEST_F(NetworkDataTest, WrittenFileReadsBackIntoTheSameNetwork) {
    const TMapModel sent = SampleNetwork();
    SaveNetworkDataXML(Path("net.xml"), sent, nullptr);
    const QByteArray bytes = ReadFileBytes(Path("net.xml"));
    // Byte 0 is the bonded count, 5. Byte 1 is the bitmap of addresses 0 to 7, where nodes 1 and 2
    // set bits 1 and 2, which gives 06.
    EXPECT_TRUE(bytes.contains("<EEPROM Address=\"0000\" Length=\"1F\" Data=\"05,06,"));
    EXPECT_FALSE(bytes.contains("ModuleInfo"));
    // MID low word of node 1 (0x1234) as low byte, high byte.
    EXPECT_TRUE(bytes.contains("Data=\"EF,BE,34,12,CD,AB,"));

    TMapModel got;
    QString error;
    ASSERT_TRUE(ImportNetworkData(Path("net.xml"), got, &error)) << error.toStdString();
    EXPECT_EQ(got.Bonded, sent.Bonded);
    EXPECT_EQ(got.BondedCount, 5);
    // One less than the bonded count, as node 17 was never discovered.
    EXPECT_EQ(got.DiscoveredCount, 4);
    for (uint8_t a : {1, 2, 9, 200, 17}) {
        const TMeshNode& want = sent.Nodes[a];
        const TMeshNode& node = got.Nodes[a];
        // The file keeps two MID bytes for each node, so the upper half is lost: 0x81001234 comes
        // back as 0x1234.
        EXPECT_EQ(node.MID, want.MID & 0xFFFF) << int(a);
        EXPECT_EQ(node.Parent, want.Parent) << int(a);
        EXPECT_EQ(node.VRN, want.VRN) << int(a);
        EXPECT_EQ(node.Zone, want.Zone) << int(a);
        EXPECT_EQ(node.IsDiscovered, want.IsDiscovered) << int(a);
    }
    EXPECT_EQ(got.Nodes[0].MID, 0xBEEF);
    EXPECT_TRUE(got.Nodes[0].Accessible);
    EXPECT_EQ(got.MaxZone, 3);
    EXPECT_EQ(got.Zones.size(), 4);
    // Zone 0 collects the bonded node that was not discovered, and the coordinator is not listed
    // there. Together with zones 1 to 3 this makes the four entries.
    EXPECT_EQ(got.Zones[0], QList<uint16_t>{17});
    EXPECT_EQ(got.Zones[1], (QList<uint16_t>{1, 2}));
    EXPECT_EQ(NewLogLines().value(0),
              QStringLiteral("ORVNET Network Manager: Map imported from <B>%1</B>").arg(Path("net.xml")));
}

TEST_F(NetworkDataTest, ModuleInfoIsWrittenAndLogged) {
    TModuleInfo module;
    module.ID = QStringLiteral("8100ABCD");
    module.OS_B = 0x40;
    module.OS_Build = QStringLiteral("08C8");
    module.MType = 0;
    module.MCU = MCUUNKNOWN;
    SaveNetworkDataXML(Path("net.xml"), SampleNetwork(), &module);
    // The MID is written low byte first, so 8100ABCD becomes CD,AB,00,81, followed by the OS byte
    // 40.
    EXPECT_TRUE(ReadFileBytes(Path("net.xml")).contains("ModuleInfo=\"CD,AB,00,81,40,"));
    const TNetworkModuleBytes b = NetworkModuleBytes(module);
    // The build text 08C8 is split the same way: the low byte C8 at index 6, the high byte 08 at
    // index 7.
    EXPECT_EQ(b[6], 0xC8);
    EXPECT_EQ(b[7], 0x08);
    EXPECT_TRUE(NetworkModuleLogLine(b).endsWith(QStringLiteral(", MID: 8100ABCD, OS: 4.00 (08C8)")));
    TNetworkModuleBytes old = b;
    // The OS byte holds the major version in its high half and the minor in its low half: 0x40
    // reads 4.00 and 0x34 reads 3.04. For 3.04 the line is compared whole, which shows that it
    // carries nothing but the MID and the OS.
    old[4] = 0x34;
    EXPECT_EQ(NetworkModuleLogLine(old), QStringLiteral("Module: MID: 8100ABCD, OS: 3.04 (08C8)"));
}

TEST_F(NetworkDataTest, ZonesGivenAsZeroComeFromTheParents) {
    // Node 2 has parent 1; node 1 has parent 0: zones 1 and 2.
    const TNetworkDataRead read =
        ReadNetworkData(FileWith(QString(), Blocks(ParentBlock(0, 1))), QStringLiteral("f.xml"));
    ASSERT_TRUE(read.Network) << read.Error.toStdString();
    EXPECT_EQ(read.Network->Nodes[1].Zone, 1);
    // One more than the zone of its parent, node 1. The value follows from the chain of parents
    // down to the coordinator, so a chain that runs in a circle could give none; such a file is
    // among the refused ones below.
    EXPECT_EQ(read.Network->Nodes[2].Zone, 2);
    EXPECT_EQ(read.Network->Nodes[2].Row, 2);
}

TEST_F(NetworkDataTest, BlockStartingInsideItsRangeFillsFromThere) {
    // The block at 0200 holds one VRN for each address, so 0201 is the place of node 1 and the two
    // items belong to nodes 1 and 2. It stands after the full block of zeros and overwrites part
    // of it. Items may have a single digit, and A is read as 10.
    const QString blocks = Blocks() + QStringLiteral("<EEEPROM Address=\"0201\" Length=\"2\" Data=\"7,A\"/>");
    const TNetworkDataRead read = ReadNetworkData(FileWith(QString(), blocks), QStringLiteral("f.xml"));
    ASSERT_TRUE(read.Network);
    EXPECT_EQ(read.Network->Nodes[1].VRN, 7);
    EXPECT_EQ(read.Network->Nodes[2].VRN, 10);
}

TEST_F(NetworkDataTest, FileWithoutBondedBlockGivesAnEmptyNetwork) {
    const TNetworkDataRead read = ReadNetworkData(FileWith(QString(), QString()), QStringLiteral("f.xml"));
    // With no bonded node there is nothing that could be missing, so the result is a valid network
    // and not an error.
    ASSERT_TRUE(read.Network);
    EXPECT_EQ(read.Network->BondedCount, 0);
    EXPECT_EQ(read.Network->Nodes.size(), 1); // the coordinator
}

TEST_F(NetworkDataTest, BadFilesAreRefusedWithTheirMessage) {
    const QString blocks = Blocks();
    const QString invalid = QStringLiteral("The f.xml file does not contain valid data.");
    // Each row gives a name, a file and the exact message. ModuleInfo is tried with one item less
    // and one more than eight, then with eight of which one is no number. The item 100 is
    // hexadecimal and too large for a byte; it has its own message in an EEPROM block but the
    // general one among the parents. The cycle makes nodes 1 and 2 each other's parent, and parent
    // 250 lies beyond the 240 addresses.
    const struct {
        const char* Case;
        QByteArray File;
        QString Error;
    } cases[] = {
        {"ModuleInfo of 7", FileWith(QStringLiteral(" ModuleInfo=\"1,2,3,4,5,6,7\""), blocks),
         QStringLiteral("Incorrect data length of ModuleInfo parameter.")},
        {"ModuleInfo of 9", FileWith(QStringLiteral(" ModuleInfo=\"1,2,3,4,5,6,7,8,9\""), blocks),
         QStringLiteral("Incorrect data length of ModuleInfo parameter.")},
        {"ModuleInfo item", FileWith(QStringLiteral(" ModuleInfo=\"1,2,3,4,5,6,7,xy\""), blocks),
         QStringLiteral("Incorrect data format of ModuleInfo.")},
        {"missing Data", FileWith(QString(), QStringLiteral("<EEPROM Address=\"0\" Length=\"1\"/>")),
         QStringLiteral("Missing Address, Length or Data parameter.")},
        {"attribute before Address",
         FileWith(QString(), QStringLiteral("<X a=\"1\" Address=\"0\" Length=\"1\" Data=\"0\"/>")), invalid},
        {"address", FileWith(QString(), QStringLiteral("<EEPROM Address=\"zz\" Length=\"1\" Data=\"0\"/>")),
         QStringLiteral("Incorrect format of Address parameter.")},
        {"length", FileWith(QString(), QStringLiteral("<EEPROM Address=\"0\" Length=\"-\" Data=\"0\"/>")),
         QStringLiteral("Incorrect format of Length parameter.")},
        {"wrong count",
         FileWith(QString(), QStringLiteral("<EEPROM Address=\"0\" Length=\"3\" Data=\"0,0\"/>")),
         QStringLiteral("Incorrect data length of Data parameter.")},
        {"long item",
         FileWith(QString(), QStringLiteral("<EEPROM Address=\"0\" Length=\"1\" Data=\"100\"/>")),
         QStringLiteral("Incorrect format of Data parameter.")},
        {"long parent item",
         FileWith(QString(), QStringLiteral("<EEEPROM Address=\"0500\" Length=\"1\" Data=\"100\"/>")),
         invalid},
        {"not hexadecimal",
         FileWith(QString(), QStringLiteral("<EEPROM Address=\"0\" Length=\"1\" Data=\"g\"/>")), invalid},
        {"parent cycle", FileWith(QString(), Blocks(ParentBlock(2, 1))), invalid},
        {"parent out of range", FileWith(QString(), Blocks(ParentBlock(250, 0))), invalid},
        {"not XML", QByteArray("<NetworkData><EEPROM"), invalid},
        // A root with thousands of attributes would hold the XML reader for minutes.
        {"attributes beyond the readers' limit", FileWith(ManyAttributes(100000), blocks),
         invalid + QStringLiteral("\rAn element has more than 256 attributes.")},
        {"empty", QByteArray(), invalid},
    };
    for (const auto& c : cases) {
        // A full path is passed although the expected messages say only f.xml, so the directory
        // must be cut off. The row's name is streamed into both checks to tell which file failed.
        const TNetworkDataRead read = ReadNetworkData(c.File, QStringLiteral("/some/where/f.xml"));
        EXPECT_FALSE(read.Network) << c.Case;
        EXPECT_EQ(read.Error, c.Error) << c.Case;
    }
    // Elements of other names with the three attributes are skipped.
    EXPECT_TRUE(
        ReadNetworkData(
            FileWith(QString(), blocks + QStringLiteral("<Other Address=\"0\" Length=\"1\" Data=\"zzz\"/>")),
            QStringLiteral("f.xml"))
            .Network);
}

TEST_F(NetworkDataTest, MissingDataIsListedAndTheLoadedNetworkStays) {
    // Node 1 bonded, no discovered block, no external blocks but the MIDs.
    QStringList bonded(31, QStringLiteral("00"));
    // Bit 1 of the first bitmap byte marks node 1, while the count in byte 0 stays 0. The node's
    // data is still reported as missing, so the bitmap decides and not the count.
    bonded[1] = QStringLiteral("02");
    const QString blocks =
        QStringLiteral("<EEPROM Address=\"0000\" Length=\"1F\" Data=\"%1\"/>").arg(bonded.join(u',')) +
        QStringLiteral("<EEEPROM Address=\"0000\" Length=\"01E0\" Data=\"%1\"/>").arg(Items(480));
    QFile file(Path("missing.xml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(FileWith(QString(), blocks));
    // Closing writes out the buffered text, which the import could otherwise miss when it opens
    // the same path.
    file.close();

    TMapModel loaded = SampleNetwork();
    QString error;
    EXPECT_FALSE(ImportNetworkData(Path("missing.xml"), loaded, &error));
    EXPECT_EQ(error, QStringLiteral("Missing data in internal or external EEPROM, see Output log."));
    EXPECT_EQ(loaded.Nodes.size(), SampleNetwork().Nodes.size());
    // The addresses are those node 1 needs: byte 0 of the discovered bitmap at 0x20, and offset 1
    // in each of the blocks at 0x200, 0x400 and 0x500. Its MID was supplied, so no address below
    // 0x200 is listed.
    EXPECT_EQ(
        NewLogLines(),
        (QStringList{QStringLiteral("<FONT color=\"#D20000\">ORVA map import error</FONT>"),
                     QStringLiteral("<FONT color=\"#D20000\">Internal EEPROM: 0x20</FONT>"),
                     QStringLiteral("<FONT color=\"#D20000\">External EEPROM: 0x201,0x401,0x501</FONT>")}));
}

// An imported file must be a regular file of at most 4 MB: a FIFO does not hold the window and a
// device such as /dev/zero is not read without end.
TEST_F(NetworkDataTest, ImportRefusesWhatIsNoRegularFile) {
    TTestFifo fifo(Path("fifo.xml"));
    ASSERT_TRUE(fifo.Made());
    // The link makes the check look at the target and not at the name: zero.xml seems an ordinary
    // file but leads to a device. The message still names the link.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), Path("zero.xml")));
    for (const QString& name : {fifo.Path, Path("zero.xml")}) {
        TMapModel loaded = SampleNetwork();
        QString error;
        EXPECT_FALSE(ImportNetworkData(name, loaded, &error));
        EXPECT_EQ(error, "The " + QFileInfo(name).fileName() +
                             " file does not contain valid data.\rThe file is not a regular file.");
        EXPECT_EQ(loaded.Nodes.size(), SampleNetwork().Nodes.size());
    }
    EXPECT_FALSE(fifo.Rescued());
}

TEST_F(NetworkDataTest, ImportCommandReplacesTheLoadedNetworkOnlyWithAValidFile) {
    // A project is created only if there is none yet, and the end of the test frees only one
    // created here. The pointer stays null when the project belongs to someone else.
    TProject* project = CurrentProject ? nullptr : CreateCurrentProject();
    SaveNetworkDataXML(Path("net.xml"), SampleNetwork(), nullptr);
    QString asked;
    const auto ask = [&](const QString& name) {
        // Builds the callback that plays the file dialog: it records what it was asked and returns
        // a path, or an empty string for a cancelled dialog. name is captured by value because the
        // callback is used after the call that built it has returned.
        return [&, name](const QString& folder, const QString& filter, const QString& title) {
            asked = folder + u'|' + filter + u'|' + title;
            return name.isEmpty() ? QString() : Path(name);
        };
    };
    CurrentProject->FImportDir = QStringLiteral("/imports");
    EXPECT_FALSE(ImportNetworkMap(ask(QString())));
    EXPECT_EQ(asked, QStringLiteral("/imports|XML files (*.xml)|*.xml|Import data"));

    // The typed extension is replaced by ".xml".
    ASSERT_TRUE(ImportNetworkMap(ask(QStringLiteral("net.typed"))));
    // A successful import remembers the directory of the chosen file for the next dialog.
    EXPECT_EQ(CurrentProject->FImportDir, Dir.path());
    EXPECT_EQ(MeshKRO.Nodes.size(), 6);
    EXPECT_EQ(MeshKRO.BondedCount, 5);
    EXPECT_TRUE(MeshKRO.Bonded[200]);
    EXPECT_TRUE(MeshKRO.Discovered[9]);
    EXPECT_TRUE(MeshKRO.Loaded);
    EXPECT_EQ(MeshKRO.Zones.value(3), QList<uint16_t>{200});

    QFile bad(Path("bad.xml"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Length announces two items but Data has one, so the reading fails on the count.
    bad.write("<NetworkData><EEPROM Address=\"0\" Length=\"2\" Data=\"0\"/></NetworkData>");
    bad.close();
    // Created only now, so it holds just the messages of the two refused files: one after the
    // first, two after the second.
    TMessageRecorder messages;
    EXPECT_FALSE(ImportNetworkMap(ask(QStringLiteral("bad.xml"))));
    ASSERT_EQ(messages.Messages.size(), 1u);
    EXPECT_EQ(messages.Messages[0].Text, QStringLiteral("Incorrect data length of Data parameter."));
    EXPECT_EQ(messages.Messages[0].TitleMsg, mtError);
    EXPECT_EQ(MeshKRO.Nodes.size(), 6);

    // A file over the size cap is refused unread, and the message says why.
    QFile large(Path("large.xml"));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    // One byte more than 4 MB, that is 4,194,305. Resizing reaches the size without writing any
    // content, so the size alone leads to the refusal.
    ASSERT_TRUE(large.resize((4 << 20) + 1));
    large.close();
    EXPECT_FALSE(ImportNetworkMap(ask(QStringLiteral("large.xml"))));
    ASSERT_EQ(messages.Messages.size(), 2u);
    EXPECT_EQ(messages.Messages[1].Text,
              QStringLiteral("The large.xml file does not contain valid data.\rThe file is larger than 4 MB."));
    EXPECT_EQ(MeshKRO.Nodes.size(), 6);
    // MeshKRO is global and still holds the imported six nodes, which a later test in the same
    // process would otherwise find loaded.
    FreeNetworkModel();
    ClearNodeFlags();
    if (project)
        FreeCurrentProject();
}
