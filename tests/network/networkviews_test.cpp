/*
 * Checks what the network views show and enable, and the requests behind the parameter commands.
 * Action states, table cells, hops settings and map file helpers are computed from values passed
 * in, so those tests build small inputs and need neither a device nor a loaded map. Only the last
 * test uses the mesh fixture: it sets parameters in the current project, runs the commands, and
 * compares the bytes that reached the simulated coordinator.
 */
#include "meshfixture.h"

#include "network/mapfilecommands.h"
#include "network/networkactions.h"
#include "network/networksettings.h"
#include "network/networktable.h"

#include <QImage>

namespace {

// ---- Action states

struct ActionCase {
    const char* Name;
    TNetworkActionFacts Facts;
    // Lists only the actions that matter to the case; others in the result are not looked at.
    std::vector<std::pair<const char*, bool>> Expected;
    const char* ExportHint;
};

// Base facts for the cases: protocol 3.02 and the coordinator at the programmer. Page 0 is the
// control page, 1 the map and 2 the table. Cases change single facts on top, so a differing state
// can be traced to one cause.
TNetworkActionFacts Facts(bool loaded, int page, uint16_t version = 0x0302, int versionID = 2) {
    TNetworkActionFacts f;
    f.Loaded = loaded;
    f.TableHasNodes = loaded;
    f.Page = page;
    f.KROVersion = version;
    f.KROVersionID = versionID;
    f.CoordinatorAtProgrammer = true;
    return f;
}

TEST(NetworkActionStates, FollowModelPageAndProtocol) {
    TNetworkActionFacts zoomLimit = Facts(true, 1);
    zoomLimit.ZoomInLimit = true;
    TNetworkActionFacts named = Facts(true, 2);
    named.MapFileNamed = true;
    TNetworkActionFacts notFull = Facts(false, 1, 0x0215, 1);
    notFull.Full = false;
    TNetworkActionFacts remote = Facts(true, 0, 0x0215, 1);
    remote.CoordinatorAtProgrammer = false;
    TNetworkActionFacts noNodes = Facts(true, 1);
    noNodes.TableHasNodes = false;
    // The version thresholds show in pairs: 2.21 has ActionKROConfig off, while 2.26 has it on.
    // The demo version 0x02A6 is 0x26 with bit 0x80 set and is treated as 2.26.
    const ActionCase cases[] = {
        {"nothing loaded, map page",
         Facts(false, 1),
         {{"ActionNetworkFit", false},
          {"ActionNetworkImport", true},
          {"ActionNetworkExport", false},
          {"ActionNetworkOpenMap", true},
          {"ActionNetworkSaveAsMap", false},
          {"ActionBackupC", false},
          {"ActionKROConfig", false},
          {"ActionNetworkUpdate", false}},
         "Export Map"},
        {"loaded, map page",
         Facts(true, 1),
         {{"ActionNetworkFit", true},
          {"ActionNetworkZoomIn", true},
          {"ActionNetworkScreenShot", true},
          {"ActionNetworkExport", true},
          {"ActionNetworkFind", true},
          {"ActionNetworkSaveMap", false},
          {"ActionBackupNetwork", true},
          {"ActionGetFRCParams", true},
          {"RadioButtonCfgAll", true},
          {"ActionSetMID", false}},
         "Export Map"},
        {"zoom limit",
         zoomLimit,
         {{"ActionNetworkZoomIn", false}, {"ActionNetworkZoomOut", true}},
         "Export Map"},
        {"table page with a map file",
         named,
         {{"ActionNetworkFit", false},
          {"ActionNetworkImport", false},
          {"ActionNetworkScreenShot", false},
          {"ActionNetworkSaveMap", true},
          {"ActionNetworkExport", true}},
         "Export Table"},
        {"control page",
         Facts(true, 0),
         {{"ActionNetworkImport", false}, {"ActionNetworkExport", true}},
         "Export Map"},
        {"no node rows",
         noNodes,
         {{"ActionNetworkExport", false}, {"ActionNetworkPerform", false}},
         "Export Map"},
        {"protocol 1.xx",
         Facts(true, 1, 0x0100, 0),
         {{"ActionBackupC", false}, {"ActionRestoreC", false}, {"ActionKROConfig", false}},
         "Export Map"},
        {"protocol 2.21",
         Facts(true, 1, 0x0221, 1),
         {{"ActionKROConfig", false}, {"ActionSetMID", true}, {"ActionGetFRCParams", false}},
         "Export Map"},
        {"protocol 2.26 demo",
         Facts(true, 1, 0x02A6, 1),
         {{"ActionKROConfig", true}, {"RadioButtonCfgAll", false}, {"ActionSetFRCParams", true}},
         "Export Map"},
        {"not full, nothing loaded",
         notFull,
         {{"ActionBackupC", true},
          {"ActionRestoreC", true},
          {"ActionSetMID", true},
          {"ActionKROConfig", false}},
         ""},
        {"coordinator behind a node",
         remote,
         {{"ActionRestoreC", false}, {"ActionSetMID", false}},
         "Export Map"},
    };
    for (const ActionCase& c : cases) {
        const TNetworkActionStates s = NetworkActionStates(c.Facts);
        for (const auto& [name, on] : c.Expected) {
            // The value lookup returns false for a missing key, so without this check an unknown
            // or misspelt name would pass as a disabled action.
            ASSERT_TRUE(s.Enabled.contains(QString::fromLatin1(name))) << c.Name << ": " << name;
            EXPECT_EQ(s.Enabled.value(QString::fromLatin1(name)), on) << c.Name << ": " << name;
        }
        EXPECT_EQ(s.ExportHint, QString::fromLatin1(c.ExportHint)) << c.Name;
        // When Full is off, the map file action is absent from the result rather than listed as
        // disabled.
        if (!c.Facts.Full) {
            EXPECT_FALSE(s.Enabled.contains(QStringLiteral("ActionNetworkOpenMap"))) << c.Name;
        }
    }
    // "All nodes" of the TR configuration source falls back to the coordinator when it goes off.
    TNetworkActionFacts cfg = Facts(true, 1, 0x0222, 1);
    cfg.ConfigAllChecked = true;
    EXPECT_TRUE(NetworkActionStates(cfg).CheckConfigC);
    EXPECT_FALSE(NetworkActionStates(cfg).ClearSourceCfgCheck);
    // The source choice is cleared at 2.20 but not at 2.22, where only the "all nodes" option is
    // lost.
    EXPECT_TRUE(NetworkActionStates(Facts(true, 1, 0x0220, 1)).ClearSourceCfgCheck);
}

// ---- Table cells

TMeshNode Node(uint8_t address) {
    TMeshNode n = NewMeshNode(address);
    n.IsDiscovered = true;
    for (uint8_t TMeshNode::*s :
         {&TMeshNode::StateNetwork, &TMeshNode::StateAccessible, &TMeshNode::StateValue, &TMeshNode::StateOS,
          &TMeshNode::StateEnumeration, &TMeshNode::StateFRC, &TMeshNode::StatePrebond})
        n.*s = vsLast;
    return n;
}

QString Cell(const TMeshNode& n, int column, TNetworkTableContext c = {}) {
    return NetworkTableCell(n, column, c).Text;
}

TEST(NetworkTableCells, FRCValuesByType) {
    struct {
        uint8_t Type;
        uint16_t Value;
        const char* Text;
    } const cases[] = {{0, 0x02, "02"}, {1, 0xAB, "AB"}, {2, 0x1234, "1234"}, {3, 25, "25°C"},
                       {3, 127, "0°C"}, {3, 128, "-"},   {3, 0xFE, "-2°C"},   {3, 0, "-"}};
    for (const auto& c : cases) {
        TMeshNode n = Node(3);
        n.FRCValueType = c.Type;
        n.FRCValue = c.Value;
        EXPECT_EQ(Cell(n, 8), QString::fromUtf8(c.Text)) << int(c.Type) << " " << c.Value;
    }
    TMeshNode n = Node(3);
    n.FRCValue = 0;
    // A value of 0 is marked in the table, since it is also what stands for a missing answer.
    EXPECT_TRUE(NetworkTableCell(n, 8, {}).Marked);
    n.StateFRC = vsNever;
    EXPECT_EQ(Cell(n, 8), "?");
    EXPECT_EQ(Cell(Node(0), 8), "-"); // the coordinator has no FRC answer
    n.FRCValue = 2;
    n.StateFRC = vsLast;
    // The value 2 is binary 10, so the hint spells out bit 0 as 0 and bit 1 as 1.
    EXPECT_EQ(NetworkTableCellHint(n, 8, {}), "Bit0 = 0, Bit1 = 1");
}

TEST(NetworkTableCells, SupplyVoltageAndRSSIByModuleSeries) {
    TMeshNode older = Node(1);
    // The module index chooses the conversion. Index 3 shows RSSI as the raw number, while index 9
    // shows 80 - 130 = -50 dBm. Code 46 fits about 261 / (127 - 46) = 3.22 V.
    older.ModuleIndex = 3;
    older.SupplyVoltage = 10;
    older.RSSI = 80;
    EXPECT_EQ(Cell(older, 17), "3.30 V");
    EXPECT_TRUE(NetworkTableCell(older, 17, {}).InRange);
    EXPECT_EQ(Cell(older, 16), "80");
    TMeshNode newer = Node(1);
    newer.ModuleIndex = 9;
    newer.SupplyVoltage = 46;
    newer.RSSI = 80;
    EXPECT_EQ(Cell(newer, 17), "3.22 V");
    EXPECT_EQ(Cell(newer, 16), "-50 dBm");
    EXPECT_EQ(NetworkTableCell(newer, 16, {}).BarMaximum, 127);
    // Code 127 has no voltage: "-" instead of a division by zero.
    newer.SupplyVoltage = 127;
    EXPECT_EQ(Cell(newer, 17), "-");
    EXPECT_FALSE(NetworkTableCell(newer, 17, {}).InRange);
    newer.StateOS = vsNever;
    EXPECT_EQ(Cell(newer, 17), "?");
}

TEST(NetworkTableCells, NetworkColumnsMarksAndPrebonds) {
    TMeshNode n = Node(7);
    n.MID = int32_t(0x8100A1B2);
    n.Parent = 3;
    n.VRN = 9;
    n.Zone = 2;
    EXPECT_EQ(Cell(n, 0), "7  ");
    EXPECT_EQ(Cell(n, 1), "8100A1B2");
    EXPECT_EQ(Cell(n, 2), "3");
    // The zone column shows the stored zone less one, so 2 appears as 1.
    EXPECT_EQ(Cell(n, 4), "1");
    EXPECT_EQ(NetworkTableCell(n, 5, {}).Image, 19);
    // The address shows whether the node's detail row can open, and when it is open.
    const struct {
        uint8_t Peripherals;
        int Open;
        // The open image appears only when the open detail row belongs to this very node, address
        // 7; with 3 open it stays closed.
        int Image;
    } address[] = {{vsNever, -1, 0}, {vsEarlier, -1, 14}, {vsLast, -1, 14}, {vsLast, 7, 13}, {vsLast, 3, 14}};
    for (const auto& a : address) {
        n.StatePeripherals = a.Peripherals;
        TNetworkTableContext open;
        open.OpenDetailAddress = a.Open;
        EXPECT_EQ(NetworkTableCell(n, 0, open).Image, a.Image) << int(a.Peripherals) << " " << a.Open;
    }
    n.StateOS = vsNever;
    // Until the OS data has been read, only the low 16 bits of the MID are shown.
    EXPECT_EQ(Cell(n, 1), "A1B2");
    n.IsDiscovered = false;
    // Parent and zone data mean nothing for an undiscovered node, so the old parent 3 is hidden
    // though still stored.
    EXPECT_EQ(Cell(n, 2), "-");
    EXPECT_EQ(Cell(n, 5), "-");

    TNetworkTableContext c;
    c.ProjectKROVersion = 0x0302;
    TMeshNode e = Node(4);
    e.KROVersion = 0x0301;
    EXPECT_EQ(Cell(e, 14, c), "3.01");
    EXPECT_TRUE(NetworkTableCell(e, 14, c).Marked);
    EXPECT_EQ(NetworkTableCellHint(e, 14, c),
              "KRO version differs from a KRO version installed at the coordinator.");
    e.KROVersion = 0x0382;
    EXPECT_EQ(Cell(e, 14, c), "3.02 D");
    // The demo bit is ignored when comparing: 0x0382 counts as equal to the coordinator's 0x0302.
    EXPECT_FALSE(NetworkTableCell(e, 14, c).Marked);
    e.HandlerMissing = true;
    EXPECT_EQ(NetworkTableCellHint(e, 12, c), "Custom KRO Handler enabled but not uploaded.");
    EXPECT_EQ(Cell(e, 13, c), "-"); // no hardware profile

    EXPECT_EQ(Cell(e, 18, c), "-");
    e.RemoteBonds = {{int32_t(0x81000001), 0x12}, {int32_t(0x81000002), 0x34}};
    // Several prebonded modules share one cell, one per line, in the order of RemoteBonds.
    EXPECT_EQ(Cell(e, 18, c), "81000001\n81000002");
    c.ProjectKROVersion = 0x0215;
    // With project version 2.15 the second value is shown with four digits.
    EXPECT_EQ(Cell(e, 19, c), "0012\n0034");

    // The FRC check box only with the selective FRC on, never for the coordinator.
    EXPECT_EQ(Cell(e, 7, c), "-");
    c.SelectFRC = true;
    EXPECT_TRUE(NetworkTableCell(e, 7, c).HasCheck);
    EXPECT_FALSE(NetworkTableCell(Node(0), 7, c).HasCheck);
    EXPECT_EQ(NetworkTableValueHint(1), "Supply Voltage");
    EXPECT_EQ(NetworkTableGroup(18, 1), "Prebond");
    EXPECT_EQ(NetworkTableGroup(0, 7), "Network Information");
}

// ---- Settings, map file names, clipboard block

TEST(NetworkSettings, DefaultsHopsAndParameterValue) {
    TORVNETMap m;
    SetDefaultMapSettings(m);
    EXPECT_EQ(m.KROParams.HopsTX, 255);
    EXPECT_EQ(m.KROParams.HopsRX, 255);
    EXPECT_EQ(m.TXPower, 7);
    EXPECT_EQ(m.Mask, 2);
    EXPECT_EQ(m.Address, 1);
    EXPECT_TRUE(m.UnbondOnlyC);
    EXPECT_TRUE(m.UpdateMap.Discovery && m.UpdateMap.OS && !m.UpdateMap.Enumeration);
    EXPECT_TRUE(m.ViewDataTab[19].Visible);
    EXPECT_EQ(m.ViewDataTab[5].Position, 5);

    // 255 is a special value, not a hop count: it sets DOM and locks the number field.
    const THopsView dom = RequestHopsView(255);
    EXPECT_TRUE(dom.DOM && !dom.Enabled);
    const THopsView drm = HopsAfterCheck(0, true, false, RequestHopsView(5));
    // Ticking the box stores 0 and locks the field. Unticking gives 1, not the former 5, because
    // the earlier count is not kept.
    EXPECT_EQ(drm.Value, 0);
    EXPECT_FALSE(drm.Enabled);
    const THopsView back = HopsAfterCheck(0, false, false, drm);
    EXPECT_EQ(back.Value, 1);
    EXPECT_TRUE(back.Enabled);
    // The two flags add 12 to the value 1. The first request in the parameter test carries the
    // same 13 as 0x0d.
    EXPECT_EQ(KROParamsValue(1, true, true), 13);
}

TEST(MapFileCommands, ProposedNameExtensionAndAlphaBlock) {
    // The date is appended as year, month and day with two digits each, so names sort by date.
    EXPECT_EQ(MapFileProposedName("Demo", "8100A1B2", QDate(2024, 3, 5)), "Demo_8100A1B2_240305");
    EXPECT_EQ(MapFileNameWithExtension("/tmp/net.txt"), "/tmp/net.orvamap");
    // An existing extension is replaced and a missing one is added.
    EXPECT_EQ(MapFileNameWithExtension("/tmp/net"), "/tmp/net.orvamap");
    QImage picture(800, 600, QImage::Format_ARGB32);
    picture.fill(qRgba(1, 2, 3, 0x80));
    picture.setPixel(1, 0, qRgba(0, 0, 0, 0x11));
    const QByteArray block = AlphaChannelBlock(picture);
    // One alpha byte per pixel, 800 * 600 = 480000, after a 4-byte length. The length is
    // little-endian: 00 53 07 00 is 0x00075300 = 480000.
    ASSERT_EQ(block.size(), 480004);
    EXPECT_EQ(block.left(4), QByteArray::fromHex("00530700"));
    EXPECT_EQ(uint8_t(block[4]), 0x80);
    // Pixel (1, 0) comes second, so the bytes run along each row.
    EXPECT_EQ(uint8_t(block[5]), 0x11);
}

// ---- Parameter commands against the simulated coordinator

class NetworkParameterTest : public MeshFixture {};

TEST_F(NetworkParameterTest, SetCommandsWriteTheirRequests) {
    // A reference into the project: the commands take their parameters from there, so they must be
    // set before the calls.
    TKROParams& k = CurrentProject->ORVNETMap.KROParams;
    k.KROValue = 1;
    k.IndicateLED = true;
    k.LongTimeslot = true;
    k.HopsTX = 3;
    k.HopsRX = 255;
    k.FRCTime = 0x20;
    ASSERT_TRUE(SetKROParams());
    ASSERT_TRUE(SetKROHops());
    ASSERT_TRUE(SetFRCParams());
    // The plain value is remembered without the flag bits that go into the request.
    EXPECT_EQ(CurrentProject->FKROValue, 1);
    // The commands may also send reads, so the three write requests are picked out by byte 2, the
    // peripheral, and byte 3, the command. Their order is that of the calls above.
    QList<QByteArray> writes;
    for (const QByteArray& r : Coordinator->Requests())
        if ((uint8_t(r[2]) == 0 && (uint8_t(r[3]) == 0x08 || uint8_t(r[3]) == 0x09)) ||
            (uint8_t(r[2]) == 0x0D && uint8_t(r[3]) == 0x03))
            writes << r;
    ASSERT_EQ(writes.size(), 3);
    EXPECT_EQ(writes[0].toHex(), "00000008ffff0d");
    // Data starts at byte 6: first the hops for TX, 3, then those for RX, 255.
    EXPECT_EQ(writes[1].toHex(), "00000009ffff03ff");
    EXPECT_EQ(writes[2].toHex(), "00000d03ffff20");
}

} // namespace
