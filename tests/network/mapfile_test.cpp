/*
 * Checks that a network model survives being saved to a map file and opened again, and that
 * unusable files are refused without touching the loaded model or the file. The model is either
 * loaded from the simulated mesh or built by hand and encoded; hand-made blobs go into an ini file
 * beside a chosen version number. Opening checks the version, converts older layouts after making
 * a backup, then decodes the blob into MeshKRO. Two tests call the encoder and decoder directly,
 * without a file.
 */
#include "meshfixture.h"

#include "common/binarystream.h"
#include "common/meminifile.h"
#include "network/coordinatorcheck.h"
#include "network/mapfile.h"
#include "network/networkloading.h"
#include "platform/shellhelpers.h"

#include <QTemporaryDir>

namespace {

class MapFileTest : public MeshFixture {
protected:
    // Node 230 is bonded after BuildMesh has run discovery, so the model also holds a node that is
    // bonded but not discovered. The coordinator check comes before loading. A failed ASSERT here
    // leaves only this helper, not the test that called it.
    void LoadFromMesh(int nodes) {
        BuildMesh(nodes, 10);
        Mesh.Bond(230, 0x230);
        ASSERT_TRUE(CheckCoordinator());
        LoadNetworkData(false, false);
        ASSERT_TRUE(MeshKRO.Loaded);
    }
    QString File(const QString& name) const { return Dir.filePath(name); }
    // Bypasses SaveMapFile, so a test can pair any version number with any blob, including
    // combinations the program would not write.
    void WriteMap(const QString& file, int version, const QByteArray& blob) {
        TMemIniFile ini(file);
        ini.WriteInteger("Map", "Version", version);
        ini.WriteBinary("Map", "Data", blob);
        ASSERT_TRUE(ini.UpdateFile());
    }
    QTemporaryDir Dir;
};

TEST_F(MapFileTest, SaveAndOpenGiveTheSameModel) {
    LoadFromMesh(25);
    // Values of later operations: peripherals, remote bonds, texts that are not kept.
    TMeshNode& n = MeshKRO.Nodes[3];
    n.Peripherals.emplace();
    OrvNetMap::TPeripheral p;
    p.Number = 0x20;
    p.PerType = 3;
    p.Par1 = 7;
    p.Data = QByteArray::fromHex("0102");
    n.Peripherals->insert(p.Number, p);
    n.RemoteBonds = {{int32_t(0x81000001), 0x1234}};
    n.StatePeripherals = vsLast;
    n.StateOS = vsLast;
    n.TRConfig[63] = 0x5A;
    // Set to a non-empty text so that finding it empty after opening proves it was dropped, while
    // FRCValue beside it is kept.
    n.FRCText = "text";
    n.FRCValue = 0x1234;
    const TMapModel before{MeshKRO.BondedCount, MeshKRO.DiscoveredCount, MeshKRO.MaxZone, MeshKRO.WidestZone,
                           MeshKRO.Bonded,      MeshKRO.Nodes,           MeshKRO.Zones};

    ASSERT_TRUE(SaveMapFile(File("net.orvamap"), false));
    EXPECT_EQ(TMemIniFile(File("net.orvamap")).ReadInteger("Map", "Version", 0), 262148);
    const QString created = TMemIniFile(File("net.orvamap")).ReadString("Map", "Created", "");
    EXPECT_TRUE(created.startsWith(' '));
    // The program's version as the logs and the backups name it ("4.05").
    EXPECT_TRUE(created.endsWith("  ORVA IDE: " + ProgramVersionText())) << created.toStdString();

    // Without this the comparisons below could pass on values still in memory from before the
    // save.
    ResetMeshKRO();
    ASSERT_TRUE(OpenMapFile(File("net.orvamap")));
    EXPECT_TRUE(MeshKRO.Loaded);
    EXPECT_EQ(MeshKRO.BondedCount, before.BondedCount);
    EXPECT_EQ(MeshKRO.DiscoveredCount, before.DiscoveredCount);
    EXPECT_EQ(MeshKRO.MaxZone, before.MaxZone);
    EXPECT_EQ(MeshKRO.Bonded, before.Bonded);
    EXPECT_EQ(MeshKRO.Zones, before.Zones);
    // Must stop the test on a mismatch: the loop looks nodes up with operator[], which would
    // insert a default node for a missing address.
    ASSERT_EQ(MeshKRO.Nodes.keys(), before.Nodes.keys());
    for (const TMeshNode& b : before.Nodes) {
        const TMeshNode& a = MeshKRO.Nodes[b.Address];
        EXPECT_EQ(a.Parent, b.Parent);
        EXPECT_EQ(a.VRN, b.VRN);
        EXPECT_EQ(a.Zone, b.Zone);
        EXPECT_EQ(a.MID, b.MID);
        EXPECT_EQ(a.Row, b.Row);
        EXPECT_EQ(a.Column, b.Column);
        EXPECT_EQ(a.TRConfig, b.TRConfig);
        EXPECT_EQ(MeshKRO.Discovered[b.Address], b.IsDiscovered);
        // Read by the last operation becomes read earlier.
        EXPECT_EQ(a.StateNetwork, b.StateNetwork == vsLast ? uint8_t(vsEarlier) : b.StateNetwork);
        // The state follows the presence of peripheral data: node 3 has some and becomes
        // vsEarlier, a node without any becomes vsNever.
        EXPECT_EQ(a.StatePeripherals, uint8_t(b.Peripherals ? vsEarlier : vsNever));
    }
    const TMeshNode& n3 = MeshKRO.Nodes[3];
    ASSERT_TRUE(n3.Peripherals.has_value());
    EXPECT_EQ(n3.Peripherals->value(0x20).Data, QByteArray::fromHex("0102"));
    EXPECT_EQ(n3.Peripherals->value(0x20).Par1, 7);
    ASSERT_EQ(n3.RemoteBonds.size(), 1);
    EXPECT_EQ(n3.RemoteBonds[0].UserData, 0x1234);
    EXPECT_EQ(n3.FRCValue, 0x1234);
    EXPECT_TRUE(n3.FRCText.isEmpty());
    EXPECT_FALSE(MeshKRO.Nodes[4].Peripherals.has_value());
}

TEST_F(MapFileTest, NewerOlderAndDamagedFilesAreRefusedAndChangeNothing) {
    LoadFromMesh(5);
    const auto nodes = MeshKRO.Nodes.keys();
    // The smallest model that opens: the coordinator alone and one empty zone. The damaged blobs
    // below are copies of it with one defect.
    const QByteArray good = [] {
        TMapModel m;
        m.Nodes.insert(0, NewMeshNode(0));
        m.Zones = {QList<uint16_t>()};
        return EncodeMapModel(m);
    }();
    struct Case {
        const char* Name;
        int Version; // 0: no Version key
        QByteArray Blob;
        QString Text;
    };
    const QString higher = "Not supported Map version.\rThese Map has been created in higher ORVA IDE "
                           "version.\rUpgrade ORVA IDE, please.";
    QByteArray badAddress = good;
    // The first record starts at 248, after 4 leading bytes, 240 flags and a 4-byte node count;
    // 240 is the first address out of range.
    badAddress[4 + 240 + 4] = char(240); // the first node record's address
    QByteArray truncated = good.left(good.size() - 3);
    QByteArray hugeCount = good;
    // The node count fills bytes 244 to 247, low byte first. Changing its first and last byte
    // turns 1 into 0x7F0000FF, a positive number far beyond the data that follows.
    hugeCount[244] = char(0xFF);
    hugeCount[247] = char(0x7F);
    // The version cases carry the good blob and the damaged ones the current version 0x40004, so a
    // refusal can have one cause only. Just the version above the current one gets the upgrade
    // text.
    const std::vector<Case> cases = {
        {"newer version", 0x40005, good, higher},
        {"no version", 0, good, "Not supported Map version."},
        {"other version", 0x30000, good, "Not supported Map version."},
        {"address above 239", 0x40004, badAddress, "Opening Map error."},
        {"cut short", 0x40004, truncated, "Opening Map error."},
        {"count beyond the data", 0x40004, hugeCount, "Opening Map error."},
    };
    for (const Case& c : cases) {
        const QString file = File(QString::fromLatin1(c.Name) + ".orvamap");
        if (c.Version == 0) {
            TMemIniFile ini(file);
            ini.WriteBinary("Map", "Data", c.Blob);
            ASSERT_TRUE(ini.UpdateFile());
        } else {
            WriteMap(file, c.Version, c.Blob);
        }
        // Taken before opening, to show that a refused file is not rewritten.
        const QByteArray bytes = ReadFileBytes(file);
        Messages.Messages.clear();
        EXPECT_FALSE(OpenMapFile(file)) << c.Name;
        EXPECT_EQ(Texts(), QStringList{c.Text}) << c.Name;
        EXPECT_EQ(ReadFileBytes(file), bytes) << c.Name;
        EXPECT_TRUE(MeshKRO.Loaded) << c.Name;
        EXPECT_EQ(MeshKRO.Nodes.keys(), nodes) << c.Name;
    }
    // The well-formed blob opens.
    WriteMap(File("good.orvamap"), 0x40004, good);
    // Control case: the same blob and helper succeed, so the refusals above come from the altered
    // parts. The loaded mesh is replaced, leaving the coordinator alone.
    EXPECT_TRUE(OpenMapFile(File("good.orvamap")));
    EXPECT_EQ(MeshKRO.Nodes.size(), 1);
}

TEST_F(MapFileTest, OlderVersionsAreConvertedFirstOrLeftAsTheyWere) {
    // A version-0x40001 map: the coordinator and node 1 (132-byte records, node 1 with one peripheral).
    TBinaryWriter old;
    old.WriteBytes(QByteArray::fromHex("01020301"));
    QByteArray flags(240, '\0');
    // Flag 0, the coordinator's, stays clear on purpose; the check after opening expects it set.
    flags[1] = 1;
    old.WriteBytes(flags);
    old.WriteInt32(2);
    for (int address : {0, 1}) {
        QByteArray record(132, '\0');
        record[0] = char(address);
        record[8] = 0;                    // parent
        record[10] = char(address + 1);   // zone + 1
        record[11] = 1;                   // discovered
        record[4] = char(0x10 + address); // MID
        record[120] = char(address);      // row
        record[124] = 1;                  // column
        old.WriteBytes(record);
        // The address doubles as the count: 0 for the coordinator, 1 for node 1, whose single
        // peripheral follows its record.
        old.WriteInt32(address); // peripheral count
        if (address == 1)
            old.WriteBytes(QByteArray::fromHex("2003070000"));
    }
    // Two zones, each written as a 4-byte count and then 2-byte addresses: zone 0 holds address 0,
    // zone 1 holds address 1.
    old.WriteInt32(2);
    old.WriteInt32(1);
    old.WriteUInt16(0);
    old.WriteInt32(1);
    old.WriteUInt16(1);
    WriteMap(File("old.orvamap"), 0x40001, old.Bytes());
    const QByteArray before = ReadFileBytes(File("old.orvamap"));

    ASSERT_TRUE(OpenMapFile(File("old.orvamap")));
    // The backup keeps the original bytes, while the file under its own name is rewritten in the
    // current version.
    EXPECT_EQ(ReadFileBytes(File("old_backup_431.orvamap")), before);
    EXPECT_EQ(TMemIniFile(File("old.orvamap")).ReadInteger("Map", "Version", 0), 0x40004);
    ASSERT_EQ(MeshKRO.Nodes.keys(), (QList<uint8_t>{0, 1}));
    EXPECT_TRUE(MeshKRO.Bonded[0]); // the coordinator's flag is set by the conversion
    EXPECT_EQ(MeshKRO.Nodes[1].MID, 0x11);
    ASSERT_TRUE(MeshKRO.Nodes[1].Peripherals.has_value());
    EXPECT_EQ(MeshKRO.Nodes[1].Peripherals->value(0x20).PerType, 3);

    // A map that ends early is refused and stays byte for byte as it was.
    WriteMap(File("short.orvamap"), 0x40003, old.Bytes().left(300));
    const QByteArray shortBytes = ReadFileBytes(File("short.orvamap"));
    Messages.Messages.clear();
    EXPECT_FALSE(OpenMapFile(File("short.orvamap")));
    EXPECT_EQ(Texts(), (QStringList{"Map file short.orvamap conversion failed.", "Opening Map error."}));
    EXPECT_EQ(ReadFileBytes(File("short.orvamap")), shortBytes);
    // The backup is made before the conversion is known to succeed, so it exists even after a
    // failure.
    EXPECT_EQ(ReadFileBytes(File("short_backup_437.orvamap")), shortBytes);
}

TEST_F(MapFileTest, DecodingChecksParentsAndZoneEntries) {
    TMapModel m;
    m.Nodes.insert(0, NewMeshNode(0));
    TMeshNode n = NewMeshNode(7);
    n.IsDiscovered = true;
    n.Parent = 9; // not a node
    m.Nodes.insert(7, n);
    m.Zones = {QList<uint16_t>(), QList<uint16_t>{7}};
    EXPECT_FALSE(DecodeMapModel(EncodeMapModel(m)).has_value());
    // Only the parent changes, to the coordinator, which is a node; that the model now decodes
    // shows the parent alone caused the refusal.
    m.Nodes[7].Parent = 0;
    EXPECT_TRUE(DecodeMapModel(EncodeMapModel(m)).has_value());
    m.Zones[1] = {7, 8}; // 8 is not a node
    EXPECT_FALSE(DecodeMapModel(EncodeMapModel(m)).has_value());
}

// A node record that the counts before it leave short, and every cut of a real map with peripheral
// data, is refused before any of it is decoded.
TEST_F(MapFileTest, CutAndShortRecordsAreRefused) {
    TMapModel m;
    for (uint8_t a : {uint8_t(0), uint8_t(1), uint8_t(2)}) {
        TMeshNode n = NewMeshNode(a);
        n.Row = a;
        m.Nodes.insert(a, n);
    }
    OrvNetMap::TPeripheral p;
    p.Number = 0x20;
    p.Data = QByteArray(300, '\x5A'); // enough for the node count to pass on a cut file
    m.Nodes[0].Peripherals.emplace();
    m.Nodes[0].Peripherals->insert(p.Number, p);
    m.Nodes[1].RemoteBonds.append(TRemoteBondData{0x123456, 7});
    const QByteArray blob = EncodeMapModel(m);
    ASSERT_TRUE(DecodeMapModel(blob).has_value());
    // Stops one byte short of the full size, since the whole blob was accepted above. The
    // peripheral and the remote bond make some cuts fall inside variable-length data.
    for (qsizetype length = 0; length < blob.size(); ++length)
        ASSERT_FALSE(DecodeMapModel(blob.left(length)).has_value()) << length;
}

TEST_F(MapFileTest, ReplacingAFileAsksFirst) {
    LoadFromMesh(2);
    ASSERT_TRUE(SaveMapFile(File("a.orvamap"), true));
    Messages.Answer = 7; // No
    EXPECT_FALSE(SaveMapFile(File("a.orvamap"), true));
    // One message in total: the first save found no file and asked nothing, the second asked and
    // was declined.
    ASSERT_EQ(Messages.Messages.size(), 1u);
    EXPECT_EQ(Messages.Messages[0].Text, "File \"a.orvamap\" already exists.\rReplace it?");
}

} // namespace
