/*
 * Builds the information tree of hand-made mesh nodes and checks its rows, their order and which
 * branches are open. NodeInfoTree takes a node and a set of expand flags, and the fixture's Render
 * turns the result into indented lines that can be compared as a list, while Find picks out single
 * rows. The captions depend on the definitions loaded into the global SetupIDE.KRO, so SetUp loads
 * them before a tree is built and TearDown puts the earlier ones back. The last test needs no
 * definitions and checks how a caption and a level lead to an expand flag.
 */
#include "common/kro.h"
#include "network/nodeinfotree.h"
#include "network/peripheraltexts.h"
#include "state/setupide.h"
#include "testpaths.h"
#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

// The node information tree from the shipped protocol and standard definitions.
class NodeInfoTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Kept because SetupIDE is shared by the whole test program; without the restore in
        // TearDown, later tests would run with the definitions loaded here.
        FOld = SetupIDE.KRO;
        // Collects the messages raised while loading, so that a definition that cannot be read
        // ends the setup instead of showing up later as missing rows.
        TMessageRecorder quiet;
        LoadKRODefinition(SetupIDE.KRO, QStringLiteral(ORVA_CONFIG_DIR), 2);
        ASSERT_TRUE(quiet.Messages.empty());
    }
    void TearDown() override { SetupIDE.KRO = FOld; }

    static OrvNetMap::TPeripheral Peripheral(uint8_t number, uint8_t type, QByteArray data = {}) {
        OrvNetMap::TPeripheral p;
        p.Number = number;
        p.PerType = type;
        p.Data = data;
        return p;
    }
    // The tree as indented "caption | value" lines; collapsed branches marked with "+".
    static void Render(const QList<TNodeInfoItem>& items, int level, QStringList& out) {
        // Goes down into collapsed branches as well and only marks them with "+", so a comparison
        // covers the children that a user would have to unfold first.
        for (const TNodeInfoItem& i : items) {
            QString line = QString(level * 2, u' ') + i.Text;
            if (!i.Value.isEmpty())
                line += QStringLiteral(" | ") + i.Value;
            if (!i.Children.isEmpty() && !i.Expanded)
                line += QStringLiteral(" +");
            out << line;
            Render(i.Children, level + 1, out);
        }
    }
    static QStringList Render(const TNodeInfoTree& tree) {
        QStringList out;
        Render(tree.Items, 0, out);
        return out;
    }
    // Depth first, so with equal captions the topmost match in reading order wins. The pointer
    // leads into the tree that was passed in and is valid only as long as that tree lives.
    static const TNodeInfoItem* Find(const QList<TNodeInfoItem>& items, const QString& text) {
        for (const TNodeInfoItem& i : items) {
            if (i.Text == text)
                return &i;
            if (const TNodeInfoItem* found = Find(i.Children, text))
                return found;
        }
        return nullptr;
    }

private:
    TKRO FOld;
};

TEST_F(NodeInfoTreeTest, ANewerNodeWithProfilePeripheralsAndConfiguration) {
    TMeshNode n = NewMeshNode(7);
    n.StatePeripherals = vsLast;
    n.KROVersion = 0x0382; // 3.02 demo
    n.EnumFlags = 2;
    n.OSFlags = 0x06; // UART interface, custom handler present
    n.OSVersion = 0x41;
    n.HWPID = 0x0402; // maker 2, product 1
    n.HWPIDVersion = 0x0103;
    n.StdPeripherals = 2;
    n.UserPeripherals = 1;
    auto& c = n.TRConfig;
    c[5] = 0x0A; // node interface on, routing off, handler not enabled
    // Neighbouring bytes get different values so that a row reading the wrong one is noticed:
    // c[8], c[9] and c[10] must come back as 7, 5 and 6 under Tx Power, Rx Filter and LP RX
    // timeout, and c[17] and c[18] as the channels 11 and 22.
    c[6] = 3;
    c[8] = 7;
    c[9] = 5;
    c[10] = 6;
    c[11] = 3;
    c[12] = 9;
    c[17] = 11;
    c[18] = 22;
    c[32 + 7] = 0x53;
    c[32 + 11] = 0x31;
    n.Peripherals = OrvNetMap::TPeripherals();
    const OrvNetMap::TPeripheral os = Peripheral(2, 1);
    // The sensor has one data byte for each quantity, so 1 and 5 become the rows Temperature and
    // Relative humidity. The light's single byte is a count instead: 2 gives two Power rows.
    const OrvNetMap::TPeripheral sensor = Peripheral(0x5E, 0x5E, QByteArray("\x01\x05", 2));
    const OrvNetMap::TPeripheral light = Peripheral(0x71, 0x71, QByteArray("\x02", 1));
    const OrvNetMap::TPeripheral user = Peripheral(0x21, 3);
    for (const auto& p : {os, sensor, light, user})
        n.Peripherals->insert(p.Number, p);
    // Takes the wording from the same helpers as the tree, so the comparison tests in which group
    // and at which depth a peripheral stands, not how its text is composed.
    auto line = [](const OrvNetMap::TPeripheral& p, int indent) {
        return QString(indent, u' ') + GetNodePeripheralText(p) + " | " + GetPeripheralTypeText(p);
    };

    TExpand expand{true, true, true, true, true, true, true, true, 0};
    // The one branch left closed: its line alone must carry the "+" in the expected list.
    expand.Config_HWP = false;
    const TNodeInfoTree tree = NodeInfoTree(n, expand);
    EXPECT_TRUE(tree.Current);
    const QStringList expected = {
        "KRO version: | 3.02 D",
        "RF Mode: | LP",
        "KRO interface: | UART",
        "Custom KRO Handler detected: | <html>Yes <img src=\"49\">",
        "HWP",
        "  ID: | 0402",
        "    Manufacturer: | Northwind Devices",
        "    Product: | Room sensor",
        "  Version: | 1.03",
        "  ORVA Standard Peripherals",
        line(sensor, 4),
        "      [0] | Temperature",
        "      [1] | Relative humidity",
        line(light, 4),
        "      [0] | Power",
        "      [1] | Power",
        "  User Peripherals",
        line(user, 4),
        "TR Configuration",
        "  OS",
        "    RF Band: | 916 MHz",
        "    RF Channel A: | 11",
        "    RF Channel B: | 22",
        "    Thermometer: | On",
        "    External EEPROM: | On",
        "    RFPGM",
        "      Enable after reset: | On",
        "      Termination after ~1 minute: | On",
        "      Termination by MCU pin: | Off",
        "      Dual Channel: | On",
        "      LP Mode: | Off",
        "  HWP +",
        "    RF Channel 2nd Network: | 3",
        "    Alternative KSM channel: | 9",
        "    Tx Power: | 7",
        "    Rx Filter: | 5",
        "    LP RX timeout: | 6",
        "    UART Interface Baud Rate: | 9600 Bd",
        "    Custom KRO Handler: | Off",
        "    Node KRO Interface: | On",
        "    IO Setup: | Off",
        "    Autoexec: | Off",
        "    Routing: | Off",
        "    Allow peer-to-peer: | Off",
        "  Embedded peripherals",
        line(os, 4),
    };
    EXPECT_EQ(Render(tree), expected) << Render(tree).join('\n').toStdString();
    EXPECT_EQ(Find(tree.Items, "Custom KRO Handler detected:")->Hint,
              "Custom KRO Handler uploaded but not enabled.");
}

TEST_F(NodeInfoTreeTest, OlderProtocolsAndOperatingSystemsShowLess) {
    TMeshNode n = NewMeshNode(3);
    n.StatePeripherals = vsEarlier;
    n.KROVersion = 0x0100;
    n.OSVersion = 0x35;
    n.TRConfig[5] = 0x01;
    n.Peripherals = OrvNetMap::TPeripherals();
    n.Peripherals->insert(0x21, Peripheral(0x21, 3));
    const TNodeInfoTree tree = NodeInfoTree(n, TExpand{});
    EXPECT_FALSE(tree.Current); // grey: read by an earlier operation
    const QStringList lines = Render(tree);
    // With these flags the branch is closed, hence the "+". Its children still follow in the
    // lines, which is why the last line can be checked for the peripheral.
    EXPECT_EQ(lines.first(), "TR Configuration +"); // nothing of the protocol before 1.01
    for (const char* absent : {"KRO version:", "KRO interface:", "LP Mode:", "Alternative KSM channel:",
                               "LP RX timeout:", "IO Setup:", "Allow peer-to-peer:"})
        EXPECT_EQ(Find(tree.Items, absent), nullptr) << absent;
    // Every peripheral is listed with the node's own before protocol 3.00.
    EXPECT_EQ(lines.last(), "    " + GetNodePeripheralText(n.Peripherals->first()) + " | " +
                                GetPeripheralTypeText(n.Peripherals->first()));

    // Protocol 2.10: the profile without maker and product; a handler enabled but missing.
    n.KROVersion = 0x0210;
    const TNodeInfoTree v2 = NodeInfoTree(n, TExpand{});
    const TNodeInfoItem* handler = Find(v2.Items, "Custom KRO Handler detected:");
    // Ends the test if the row is missing, since the next lines dereference the pointer. It points
    // into v2, which therefore has to stay a named variable.
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->Value, "<html>No <img src=\"48\">");
    EXPECT_EQ(handler->Hint, "Custom KRO Handler enabled but not uploaded.");
    EXPECT_EQ(Find(v2.Items, "Manufacturer:"), nullptr);
    // The test sets neither the profile number nor its version: the number is still shown with
    // four digits, while the version becomes a dash.
    EXPECT_EQ(Find(v2.Items, "ID:")->Value, "0000");
    EXPECT_EQ(Find(v2.Items, "Version:")->Value, "-");
}

TEST_F(NodeInfoTreeTest, AStandardSensorWithoutQuantitiesShowsTheError) {
    TMeshNode n = NewMeshNode(5);
    n.KROVersion = 0x0302;
    n.StdPeripherals = 1;
    n.Peripherals = OrvNetMap::TPeripherals();
    // No data bytes are passed, so the sensor names no quantity. A single error row then takes the
    // place of the "[0]", "[1]" rows seen with a filled sensor.
    n.Peripherals->insert(0x5E, Peripheral(0x5E, 0x5E));
    const auto tree = NodeInfoTree(n, TExpand{});
    const TNodeInfoItem* group = Find(tree.Items, "ORVA Standard Peripherals");
    ASSERT_NE(group, nullptr);
    // The sizes are asserted before the lists are indexed, so a missing row fails the test instead
    // of reading past the end.
    ASSERT_EQ(group->Children.size(), 1);
    ASSERT_EQ(group->Children[0].Children.size(), 1);
    EXPECT_EQ(group->Children[0].Children[0].Text,
              "<html><FONT color=\"#D20000\">Error: ORVAA standard sensor expected ");
}

TEST(NodeInfoExpandFlags, BranchesByCaptionAndLevel) {
    // The values of the flags do not matter here: ExpandFlagOf returns a pointer into this object,
    // and the address tells which flag was chosen.
    TExpand e;
    const struct {
        const char* Text;
        int Level;
        // A pointer to member, so the table can name a flag without an object; e.*c.Flag joins the
        // two. "HWP" stands in the table twice because the level decides: 0 gives HWP, 1 gives
        // Config_HWP.
        bool TExpand::*Flag;
    } cases[] = {
        {"TR Configuration", 0, &TExpand::Config},
        {"OS", 1, &TExpand::Config_OS},
        {"HWP", 1, &TExpand::Config_HWP},
        {"HWP", 0, &TExpand::HWP},
        {"ID:", 1, &TExpand::HWP_ID},
        {"Embedded peripherals", 1, &TExpand::Config_DefPer},
        {"Default Peripherals", 1, &TExpand::Config_DefPer},
        {"ORVA Standard Peripherals", 1, &TExpand::HWP_StdPer},
        {"User Peripherals", 1, &TExpand::HWP_UserPer},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandFlagOf(e, QString::fromLatin1(c.Text), c.Level), &(e.*c.Flag)) << c.Text;
    // Captions without a flag give nullptr, even RFPGM, which does have children in the tree.
    // Callers must check before they write through the pointer.
    EXPECT_EQ(ExpandFlagOf(e, QStringLiteral("RFPGM"), 2), nullptr);
    EXPECT_EQ(ExpandFlagOf(e, QStringLiteral("KRO version:"), 0), nullptr);
}

} // namespace
