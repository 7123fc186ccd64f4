/*
 * Checks the geometry, selection, routes, texts, zoom and context menus of the network map without
 * drawing anything and without a device. Most cases fill the global MeshKRO through MapModel, call
 * a free function of the map code, and compare the returned value or the node flags left behind.
 * Flag1 carries the highlighted route and Flag2 the map selection, so steps within a test build on
 * what earlier steps left. Positions are first worked out in map units of 50 per cell and
 * multiplied by MeshKRO.Scale only where a mouse point is needed. The last test covers the drawing
 * options taken from the current project.
 */
#include "mapmodelfixture.h"

#include "network/mapdrawoptions.h"
#include "network/mapinteraction.h"
#include "network/networkmapdraw.h"
#include "state/project.h"

#include <gtest/gtest.h>

#include <QPoint>

#include <limits>

namespace {

class NetworkMapTest : public ::testing::Test {
protected:
    // The tests change Scale, Loaded, flags and parents in the global MeshKRO. GoogleTest runs
    // TearDown even after a failed ASSERT, so the next test does not start from those changes.
    void TearDown() override { MapModel::Reset(); }
    // The point is in map units. At a scale other than 1 the caller has to multiply it before
    // using it as a mouse position.
    static QPoint CentreOf(int address) {
        return GetNodeCircleRect(GetNodeCell(MeshKRO.Nodes[uint8_t(address)])).center();
    }
};

TEST_F(NetworkMapTest, CellsFollowZonesAndTheZoneColumn) {
    MapModel::CoordinatorOnly();
    // With the coordinator alone there is no zone column, so the map is exactly one cell.
    EXPECT_EQ(MapUnitSize(), QSize(50, 50));
    EXPECT_EQ(GetNodeCell(MeshKRO.Nodes[0]), QRectF(0, 0, 50, 50));

    // The widest zone of 4 gives 4 * 50, and the zone column adds 40 on the left.
    MapModel::Tree(); // zones of 4, 3 and 2 nodes, two nodes not discovered
    EXPECT_EQ(MapUnitSize(), QSize(4 * 50 + 40, 4 * 50 + 50));
    // A row is centred in what the zone column leaves: (width - nodes * 50 - 40) / 2 + 40. For the
    // single coordinator this is (240 - 50 - 40) / 2 + 40 = 115.
    EXPECT_EQ(GetNodeCell(MeshKRO.Nodes[0]), QRectF((240 - 90) / 2 + 40, 0, 50, 50));
    EXPECT_EQ(GetNodeCell(MeshKRO.Nodes[1]), QRectF(40, 50, 50, 50));
    // The fourth node of the widest row starts at 40 + 3 * 50 = 190, and its cell ends at the
    // map's right edge of 240.
    EXPECT_EQ(GetNodeCell(MeshKRO.Nodes[4]), QRectF(190, 50, 50, 50));
    // Zone 2 holds 5, 6, 7, 8 ordered by their parents; zone 3 two nodes centred.
    EXPECT_EQ(GetNodeCell(MeshKRO.Nodes[9]).y(), 150);
    EXPECT_EQ(GetNodeCell(MeshKRO.Nodes[9]).x(), (240 - 100 - 40) / 2 + 40);
    // Bonded without a zone: the row below the last zone.
    EXPECT_EQ(GetNodeCell(MeshKRO.Nodes[11]), QRectF((240 - 100 - 40) / 2 + 40, 200, 50, 50));
    // The circle's square is 40 wide and set in by 5 from the cell's corner. Hit tests and band
    // selection below depend on these numbers.
    EXPECT_EQ(GetNodeCircleRect(GetNodeCell(MeshKRO.Nodes[1])), QRect(45, 55, 40, 40));
}

// Row and column are 32-bit, and 50 times their extreme values does not fit in 32 bits. The
// expected positions are therefore computed as double, and a cell calculated in int would not
// match them.
TEST_F(NetworkMapTest, FarRowsAndColumnsDoNotWrap) {
    MapModel::Tree();
    constexpr int32_t Max = std::numeric_limits<int32_t>::max(), Min = std::numeric_limits<int32_t>::min();
    struct TCase {
        int32_t Row, Column;
        // A row that has no zone counts zero nodes, so its column 0 starts at (240 - 0 - 40) / 2 +
        // 40 = 140.
        double X, Y;
    };
    // Row 1 holds four nodes in a map 240 units wide; a row without a zone has its column centred.
    for (const TCase c : {TCase{Max, 0, 140, 50.0 * Max}, TCase{1, Max, 40 + 50.0 * Max, 50},
                          TCase{1, Min, 40 + 50.0 * Min, 50}}) {
        // The node is copied so that the extreme positions do not reach the model.
        TMeshNode n = MeshKRO.Nodes[1];
        n.Row = c.Row;
        n.Column = c.Column;
        EXPECT_EQ(GetNodeCell(n), QRectF(c.X, c.Y, 50, 50)) << c.Row << " " << c.Column;
    }
}

TEST_F(NetworkMapTest, HitTestsFindTheNodeAndItsCheckBoxAtAnyScale) {
    MapModel::Tree();
    for (double scale : {1.0, 2.0, 0.5}) {
        MeshKRO.Scale = scale;
        const QRect circle = GetNodeCircleRect(GetNodeCell(MeshKRO.Nodes[6]));
        // Turns map units into mouse pixels. The circle is in map units at each scale, so the hit
        // test has to divide by the scale to find the same node.
        const auto at = [&](int x, int y) { return QPoint(int(x * scale), int(y * scale)); };
        TMeshNode node;
        bool onBox = false;
        // The check box reaches past the circle's left edge: 4 units left and 4 down is still a
        // hit on node 6, and it reports the box.
        ASSERT_TRUE(HitTestNode(at(circle.x() - 4, circle.y() + 4), node, onBox)) << scale;
        EXPECT_EQ(node.Address, 6);
        EXPECT_TRUE(onBox);
        ASSERT_TRUE(HitTestNode(at(circle.x() + 30, circle.y() + 30), node, onBox));
        EXPECT_EQ(node.Address, 6);
        EXPECT_FALSE(onBox);
        // Marker values that no hit would leave behind. They show that a miss writes to neither
        // output, so a caller must look at the result before using them.
        node.Address = 77;
        onBox = true;
        // Same x as the box hit but 20 units down: below the check box and outside the circle.
        EXPECT_FALSE(HitTestNode(at(circle.x() - 4, circle.y() + 20), node, onBox));
        EXPECT_EQ(node.Address, 77); // untouched
        EXPECT_TRUE(onBox);
    }
    MeshKRO.Loaded = false;
    TMeshNode node;
    bool onBox = false;
    EXPECT_FALSE(HitTestNode(CentreOf(6), node, onBox));
}

TEST_F(NetworkMapTest, BandSelectsTouchedNodesAndAClickToggles) {
    MapModel::Tree();
    // A band over the first three nodes of zone 0 (the coordinator row is left out).
    ASSERT_TRUE(SelectNodesInRect(QPoint(50, 0), QPoint(150, 80)));
    // The band ends at x 150 and the square of node 3 starts at 145, so partial overlap is enough.
    // The square of node 4 starts at 195 and stays outside.
    for (int a : {1, 2, 3})
        EXPECT_TRUE(MeshKRO.Nodes[uint8_t(a)].Flag2) << a;
    EXPECT_FALSE(MeshKRO.Nodes[4].Flag2);
    // The band also crosses the coordinator's square, x from 120 and y from 5, yet the coordinator
    // is not selected.
    EXPECT_FALSE(MeshKRO.Nodes[0].Flag2);
    // Touching an edge counts: the box of node 4 starts at x 195.
    ASSERT_TRUE(SelectNodesInRect(QPoint(195, 60), QPoint(170, 98)));
    EXPECT_TRUE(MeshKRO.Nodes[4].Flag2);
    // A larger band over a selected node keeps it; a click (under 3 x 3 units) toggles it.
    EXPECT_TRUE(SelectNodesInRect(CentreOf(2) - QPoint(5, 5), CentreOf(2) + QPoint(5, 5)));
    EXPECT_TRUE(MeshKRO.Nodes[2].Flag2);
    // Both points are within 2 units, which counts as a click, so the selected node 2 is switched
    // off.
    EXPECT_TRUE(SelectNodesInRect(CentreOf(2), CentreOf(2) + QPoint(2, 2)));
    EXPECT_FALSE(MeshKRO.Nodes[2].Flag2);
    // At scale 2, 5 pixels are under 3 units: a Ctrl-click toggles.
    MeshKRO.Scale = 2;
    // CentreOf gives map units, so the press is scaled by 2. The 5 pixels of movement are then 2.5
    // units, below the limit of 3.
    const QPoint press = CentreOf(2) * 2 + QPoint(1, 1);
    EXPECT_TRUE(SelectNodesInRect(press, press + QPoint(5, 5)));
    EXPECT_TRUE(MeshKRO.Nodes[2].Flag2);
    // The result is false when the band touches no node. At scale 2 this one covers only the first
    // 10 units.
    EXPECT_FALSE(SelectNodesInRect(QPoint(0, 0), QPoint(20, 20)));
    DeselectAllNodes();
    for (const TMeshNode& n : std::as_const(MeshKRO.Nodes))
        EXPECT_FALSE(n.Flag2);
}

TEST_F(NetworkMapTest, RouteRunsFromTheNodeToTheCoordinator) {
    MapModel::Tree();
    ASSERT_TRUE(HighlightRoute(10)); // 10 -> 8 -> 4 -> coordinator
    QList<int> marked;
    for (const TMeshNode& n : std::as_const(MeshKRO.Nodes))
        if (n.Flag1)
            marked << n.Address;
    // Iterating Nodes yields ascending addresses, so the list shows which nodes are marked, not
    // the order of the route.
    EXPECT_EQ(marked, QList<int>({0, 4, 8, 10}));
    ASSERT_TRUE(HighlightRoute(9)); // clears the route of 10
    marked.clear();
    for (const TMeshNode& n : std::as_const(MeshKRO.Nodes))
        if (n.Flag1)
            marked << n.Address;
    EXPECT_EQ(marked, QList<int>({0, 1, 5, 9}));
    EXPECT_TRUE(MeshKRO.Highlighted);
    // An unknown address is refused before the old marks are cleared. The last check of this test
    // relies on the route of 9 still being marked.
    EXPECT_FALSE(HighlightRoute(200));
    // A broken parent chain ends the walk.
    MeshKRO.Nodes[5].Parent = 99;
    // With false the walk removes marks. It clears 9 and 5, finds no node 99 and stops, so node 1
    // keeps the mark from the earlier highlight.
    MarkRoute(MeshKRO.Nodes[9], false);
    EXPECT_FALSE(MeshKRO.Nodes[5].Flag1);
    EXPECT_TRUE(MeshKRO.Nodes[1].Flag1);
}

// The first argument selects the layout: true has 16 addresses in a row, false has 20. Cells are
// 12 pixels wide at a pitch of 17, and the right half of the grid is shifted by another 22.
TEST_F(NetworkMapTest, AddressGridCellsOfBothLayouts) {
    uint8_t a = 0;
    const QRect last = NodeGridCell(true, 0xEF);
    // 0xEF is 14 * 16 + 15, so it lies in row 14 and column 15.
    EXPECT_EQ(last, QRect(43 + 17 * 15 + 22, 33 + 17 * 14, 12, 12));
    ASSERT_TRUE(NodeGridHitTest(true, last.topLeft(), a));
    EXPECT_EQ(a, 0xEF);
    // A cell covers offsets 0 to 11, so offset 12 already falls into the gap.
    EXPECT_FALSE(NodeGridHitTest(true, last.topLeft() + QPoint(12, 0), a));
    EXPECT_FALSE(NodeGridHitTest(true, QPoint(43, 33), a)); // address 0
    // Row 1 and column 10 give 1 * 20 + 10 = 30. The added 11 picks the last pixel inside the cell
    // in both directions.
    ASSERT_TRUE(NodeGridHitTest(false, QPoint(43 + 17 * 10 + 22 + 11, 33 + 17 + 11), a));
    EXPECT_EQ(a, 30);
    EXPECT_FALSE(NodeGridHitTest(false, QPoint(43 + 17 * 9 + 13, 40), a)); // between the halves
}

TEST_F(NetworkMapTest, ValueTexts) {
    MeshKRO.NetworkRM4x = false;
    TMeshNode n = NewMeshNode(3);
    TMapDrawOptions o;
    struct Case {
        uint8_t Type, FRCType;
        uint16_t FRCValue;
        QString Text;
    };
    // Type 1 shows the low byte and type 2 all four digits. Type 3 is a signed byte, so 129
    // becomes 129 - 256 = -127. Since 0 is shown as "-", zero degrees has its own code 127.
    const Case frc[] = {{1, 0, 0, "-"},     {1, 1, 0x1A5, "A5"},   {1, 2, 0x1A5, "01A5"},
                        {1, 3, 127, "0°C"}, {1, 3, 129, "-127°C"}, {1, 3, 128, "-"},
                        {1, 3, 0, "-"},     {1, 3, 25, "25°C"}};
    for (const Case& c : frc) {
        o.ValueType = c.Type;
        n.FRCValueType = c.FRCType;
        n.FRCValue = c.FRCValue;
        EXPECT_EQ(NodeValue(n, o).Text, c.Text) << c.FRCValue;
    }
    o.ValueType = 3; // MID, shown even when never read
    n.StateOS = vsNever;
    EXPECT_EQ(NodeValue(n, o).Text, "?");
    n.MID = int32_t(0x8100ABCD);
    EXPECT_EQ(NodeValue(n, o).Text, "ABCD");
    // A known MID counts as current even though StateOS still says never.
    EXPECT_EQ(NodeValue(n, o).State, vsLast);
    o.ValueType = 6;
    n.StateOS = vsEarlier;
    n.SupplyVoltage = 10;
    EXPECT_EQ(NodeValue(n, o).Text, "3.30V");
    EXPECT_EQ(NodeValue(n, o).State, vsEarlier);
    // The flag switches the voltage conversion. For the newer series the results fit about 261 /
    // (127 - code): 261 / 127 gives 2.06 for code 0, and code 127 would divide by zero, hence "-".
    MeshKRO.NetworkRM4x = true;
    n.SupplyVoltage = 127;
    EXPECT_EQ(NodeValue(n, o).Text, "-");
    n.SupplyVoltage = 0;
    EXPECT_EQ(NodeValue(n, o).Text, "2.06V");
    o.ValueType = 11;
    EXPECT_EQ(NodeValue(n, o).Text, "-");
    // Of the pair, this view shows the second value. Project version 3.02 shows all 32 bits, while
    // 2.20 shows only the low 16. The 0x80 bit set in the version does not disturb the comparison.
    n.RemoteBonds = {{int32_t(0x81001234), int32_t(0x12345678)}};
    o.ProjectKROVersion = 0x0302 | 0x80;
    EXPECT_EQ(NodeValue(n, o).Text, "12345678");
    o.ProjectKROVersion = 0x0220;
    EXPECT_EQ(NodeValue(n, o).Text, "5678");
    o.ValueType = 8;
    n.KROVersion = 0x0382;
    // Bit 0x80 of the low byte becomes the "D", and the remaining 0x02 is the minor version.
    EXPECT_EQ(NodeValue(n, o).Text, "3.02D");
    o.ValueType = 9;
    n.HWPID = 0xAB;
    EXPECT_EQ(NodeValue(n, o).Text, "\r\n00AB\r\n-");
}

TEST_F(NetworkMapTest, NodeInformationPanel) {
    MapModel::Tree();
    TMeshNode n = MeshKRO.Nodes[9];
    EXPECT_EQ(NodeHintCaption(n), "<P align=\"center\"><FONT size=\"10\">Node 9</FONT></P>");
    // The whole markup is compared, because the IND positions align the labels and values. Zone
    // reads 2 although node 9 is drawn in row 3: the text shows the stored zone less one.
    EXPECT_EQ(
        NodeHintText(n),
        "<FONT  size=\"9\" face=\"Tahoma\"><LI><B><LI><IND x=\"27\">Address:</B><IND x=\"90\">9"
        "<LI><B><IND x=\"51\">VRN:</B><IND x=\"90\">9<LI><B><IND x=\"46\">Zone:</B><IND x=\"90\">2"
        "<LI><B><IND x=\"35\">Parent:</B><IND x=\"90\">5<LI><B><IND x=\"51\">MID:</B><IND x=\"90\">81000009"
        "<LI><B><IND x=\"10\">Discovered:</B><IND x=\"90\">Yes</FONT>");
    const QString coordinator = NodeHintText(MeshKRO.Nodes[0]);
    EXPECT_TRUE(coordinator.contains("VRN:</B><IND x=\"90\">-"));
    // The coordinator's text stops at the MID; the item about discovery is left out.
    EXPECT_TRUE(coordinator.endsWith("MID:</B><IND x=\"90\">81234567"));
    EXPECT_EQ(NodeHintCaption(MeshKRO.Nodes[0]),
              "<P align=\"center\"><FONT size=\"10\">Coordinator</FONT></P>");
}

TEST_F(NetworkMapTest, ZoomStopsAtItsLimitsAndFitHasNone) {
    MapModel::Tree();
    // A step of 1.1 would give 11.55, so the scale stops at 11 and the limit flag goes up. A step
    // the other way takes the flag down again.
    MeshKRO.Scale = 10.5;
    MapZoomIn();
    EXPECT_EQ(MeshKRO.Scale, 11.0);
    EXPECT_TRUE(MeshKRO.ZoomInLimit);
    MapZoomOut();
    EXPECT_FALSE(MeshKRO.ZoomInLimit);
    // The scale passes through float, so the expected value has to be rounded the same way to
    // compare equal.
    EXPECT_EQ(MeshKRO.Scale, double(float(11.0 / 1.1)));
    MeshKRO.Scale = 0.21;
    MapZoomOut();
    EXPECT_EQ(MeshKRO.Scale, double(0.2f));
    EXPECT_TRUE(MeshKRO.ZoomOutLimit);
    MapZoomIn();
    EXPECT_FALSE(MeshKRO.ZoomOutLimit);
    // The map is 240 x 250 units, and the smaller ratio wins: 20 for the width against 30 for the
    // height. Neither 20 nor the 0.1 below is held to the zoom limits of 11 and 0.2.
    CalcMapFitScale(QSize(240 * 20, 250 * 30));
    EXPECT_EQ(MeshKRO.Scale, 20.0);
    CalcMapFitScale(QSize(24, 250));
    EXPECT_DOUBLE_EQ(MeshKRO.Scale, 0.1);
}

TEST_F(NetworkMapTest, BandMeaningByItsSizeAndKeys) {
    struct Case {
        int Dx, Dy;
        bool Shift, Ctrl, Selects;
    };
    // Ctrl wants a short movement and Shift a long one. By length, 4,4 is about 5.7 and still
    // short, 5,5 is about 7.1 and long, and 6,0 is already too long for Ctrl. Both keys together
    // select nothing here.
    const Case cases[] = {{4, 4, true, false, false}, {4, -4, false, true, true}, {5, 5, true, false, true},
                          {5, 0, false, true, true},  {6, 0, false, true, false}, {30, 40, true, false, true},
                          {30, 40, true, true, false}};
    for (const Case& c : cases)
        EXPECT_EQ(BandSelects(c.Dx, c.Dy, c.Shift, c.Ctrl), c.Selects) << c.Dx << "," << c.Dy;
}

TEST_F(NetworkMapTest, FindByAddressVRNAndHexadecimalMID) {
    MapModel::Tree();
    // The first argument is the search key: 0 the address, 1 the VRN and 2 the MID in hexadecimal.
    EXPECT_EQ(FindNode(0, "7").Address, 7);
    EXPECT_EQ(FindNode(1, "9").Address, 9);
    EXPECT_EQ(FindNode(2, "8100000A").Address, 10);
    EXPECT_EQ(FindNode(2, "81234567").Address, 0);
    // Number tells unreadable input from a valid number that no node has, so the caller can react
    // differently to each.
    const TFindResult missing = FindNode(0, "300");
    EXPECT_TRUE(missing.Number);
    EXPECT_EQ(missing.Address, -1);
    EXPECT_FALSE(FindNode(0, "").Number);
    EXPECT_FALSE(FindNode(2, "XYZ").Number);
}

TEST_F(NetworkMapTest, NodeMenus) {
    MapModel::Tree();
    // Flattens a menu for comparison: "-" for a separator and "(off)" after a disabled action.
    // Looking up a bare name therefore finds enabled items only.
    const auto names = [](const QList<TNodeMenuItem>& items) {
        QStringList s;
        for (const TNodeMenuItem& i : items)
            s << (i.Action.isEmpty() ? QStringLiteral("-") : i.Action + (i.Enabled ? "" : "(off)"));
        return s;
    };
    TNodeMenuContext c;
    // Address -1 means that the click hit no node, which leaves just the two selection commands.
    c.Address = -1;
    EXPECT_EQ(names(NodeMenuItems(c)),
              QStringList({"ActionPopupSelectAllNode", "ActionPopupDeselectAllNode"}));

    // The coordinator of a nested network: back to the main network, no packet from the terminal.
    c.Address = 0;
    c.MainNetwork = false;
    c.KROVersion = 0x0302;
    c.KROVersionID = 2;
    QStringList menu = names(NodeMenuItems(c));
    EXPECT_FALSE(menu.contains("ActionSendPacket"));
    EXPECT_TRUE(menu.contains("ActionPopupSwitchToMain"));
    EXPECT_TRUE(menu.contains("ActionPopupBackupNode"));

    // A node that coordinates a further network offers the switch.
    MeshKRO.Nodes[3].Peripherals = OrvNetMap::TPeripherals{{0, {}}, {1, {}}};
    c.Address = 3;
    c.MainNetwork = true;
    menu = names(NodeMenuItems(c));
    EXPECT_EQ(
        menu.mid(0, 13),
        QStringList({"ActionSendPacket", "ActionLEDRPulse", "ActionLEDROn", "ActionLEDRoff", "ActionOSRead",
                     "-", "ActionRemoveBond", "ActionRemoveAdr", "-", "ActionPopupPrebondEnable(off)",
                     "ActionPopupPrebondDisable(off)", "ActionClearPrebonded(off)", "-"}));
    EXPECT_TRUE(menu.contains("ActionPopupSwitchToNested"));
    EXPECT_TRUE(menu.endsWith("ActionPopupCopyMID(off)"));

    // The address grid: a free address can be bonded, nothing else.
    c.Map = false;
    c.Address = 100;
    menu = names(NodeMenuItems(c));
    EXPECT_EQ(menu.first(), "ActionPopupBondNode");
    EXPECT_TRUE(menu.contains("ActionRemoveBond(off)"));
    EXPECT_TRUE(menu.contains("ActionPopupBackupNode(off)"));
    EXPECT_EQ(NodeMenuHeader(0), "Coordinator Address: 0");
    EXPECT_EQ(NodeMIDText(10), "8100000A");
    // No node has address 150, so there is no MID to show or copy.
    EXPECT_EQ(NodeMIDText(150), "");
    EXPECT_EQ(NodeMenuHeader(17), "Node Address: 17");
}

} // namespace

namespace {

TEST(MapDrawOptions, FollowTheProject) {
    // The options are read from the global current project, so one has to exist before the call.
    TProject* project = CreateCurrentProject();
    project->ORVNETMap.MapViewValueType = 6;
    project->ORVNETMap.SelectFRC = true;
    project->Terminal.KROVersion = 0x0302;
    const TMapDrawOptions o = MapDrawOptionsOfProject(QStringLiteral("12"));
    EXPECT_EQ(o.ValueType, 6);
    EXPECT_TRUE(o.SelectFRC);
    EXPECT_EQ(o.ProjectKROVersion, 0x0302);
    EXPECT_EQ(o.CoordinatorAddress, "12");
    // Without an address the coordinator's own "0" is used.
    EXPECT_EQ(MapDrawOptionsOfProject(QString()).CoordinatorAddress, "0");
    // The checks above are EXPECT, not ASSERT, so a failure still reaches this line and the
    // project does not leak into other tests.
    FreeCurrentProject();
}

} // namespace
