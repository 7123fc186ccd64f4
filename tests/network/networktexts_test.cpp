/*
 * Checks the conversions between address lists, their text and their bitmap, the FRC selection
 * kept in MeshKRO, and the texts looked up in the protocol definitions. The list tests are plain
 * calls, while the selection test works on the global MeshKRO and clears it itself. The text tests
 * share a fixture that loads the shipped definition files into SetupIDE.KRO and puts the former
 * content back afterwards.
 */
#include "logs/hwpidnames.h"
#include "logs/quantityformat.h"
#include "network/addresslist.h"
#include "network/meshkro.h"
#include "network/peripheraltexts.h"

#include "common/kro.h"
#include "state/setupide.h"
#include "testpaths.h"
#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

TEST(AddressListTest, ParsesRunsAndClampsToNodes) {
    struct Case {
        const char* Text;
        QList<uint16_t> Expected;
    };
    // A run is written <first,last> with both ends included. Duplicates are dropped at their
    // second appearance and the input order is kept, so "3, 3, 2" gives 3, 2. Addresses outside 1
    // to 239 are skipped, and a huge upper end is cut at 239.
    const Case cases[] = {
        {"<1,2>, <5,9>, 31,32", {1, 2, 5, 6, 7, 8, 9, 31, 32}},
        {"1, 5, 9", {1, 5, 9}},
        {"9>", {1, 2, 3, 4, 5, 6, 7, 8, 9}}, // the run starts at 0, and 0 is no node
        {"3, 3, 2", {3, 2}},
        {"<230,2000000000>, 0, 240, 239", {230, 231, 232, 233, 234, 235, 236, 237, 238, 239}},
        {"4, x, 5", {4}}, // not a number: the parse ends
        {"4 , 5", {}},    // a blank before the comma is not a number
        {"", {}},
    };
    for (const Case& c : cases) {
        QList<uint16_t> list;
        StrToAddressList(QString::fromLatin1(c.Text), list);
        EXPECT_EQ(list, c.Expected) << c.Text;
    }
    // Formatting sorts the caller's list in place, which is why the first element is 1 afterwards.
    // Two neighbours already form a run.
    QList<uint16_t> list{32, 31, 9, 8, 7, 6, 5, 2, 1};
    EXPECT_EQ(AddressListToStr(list, false, false), "<1,2>, <5,9>, <31,32>");
    EXPECT_EQ(list.first(), 1);
    // The first flag puts the count in bold in front, and the second escapes the angle brackets
    // for HTML.
    EXPECT_EQ(AddressListToStr(list, true, true), "<B>[9]</B> &lt;1,2&gt;, &lt;5,9&gt;, &lt;31,32&gt;");
    QList<uint16_t> none;
    EXPECT_EQ(AddressListToStr(none, true, false), "<B>[0]</B> ");
}

TEST(AddressListTest, BitmapOfAddresses) {
    std::array<uint8_t, MeshBitmapSize> bitmap;
    // Prefilled so that the all-zero result proves the function clears the bitmap before setting
    // bits.
    bitmap.fill(0xAA);
    QList<uint16_t> list;
    AddressListToBitmap(list, bitmap);
    EXPECT_EQ(bitmap, (std::array<uint8_t, MeshBitmapSize>{}));
    list = {239, 1, 8};
    AddressListToBitmap(list, bitmap);
    // The list is sorted in place here too. Address a sets bit a % 8 of byte a / 8: 239 = 29 * 8 +
    // 7, hence 0x80 in byte 29.
    EXPECT_EQ(list, QList<uint16_t>({1, 8, 239}));
    EXPECT_EQ(bitmap[0], 0x02);
    EXPECT_EQ(bitmap[1], 0x01);
    EXPECT_EQ(bitmap[29], 0x80);
}

TEST(AddressListTest, SelectionFollowsTheNodes) {
    // MeshKRO is global and this test has no fixture, so it is emptied here and again at the end.
    MeshKRO.Nodes.clear();
    MeshKRO.Selected.clear();
    for (uint8_t a : {0, 3, 7})
        MeshKRO.Nodes.insert(a, NewMeshNode(a));
    MeshKRO.Loaded = false;
    FRCSelectionTextChanged("3, 7");
    EXPECT_TRUE(MeshKRO.Selected.isEmpty()); // nothing is loaded
    MeshKRO.Loaded = true;
    FRCSelectionTextChanged("<1,9>");
    // The text names 1 to 9, but only addresses with a loaded node enter the selection.
    EXPECT_EQ(MeshKRO.Selected, QList<uint16_t>({3, 7}));
    EXPECT_TRUE(MeshKRO.Nodes[7].FRCSelected);
    SetAllFRCSelected(false);
    EXPECT_TRUE(MeshKRO.Selected.isEmpty());
    SetAllFRCSelected(true);
    EXPECT_EQ(MeshKRO.Selected, QList<uint16_t>({3, 7}));
    // Selecting all leaves out the coordinator.
    EXPECT_FALSE(MeshKRO.Nodes[0].FRCSelected);
    // A map selection of two nodes changes together.
    MeshKRO.Nodes[3].Flag2 = MeshKRO.Nodes[7].Flag2 = 1;
    // With true, the change applies to every node marked on the map, so 7 is switched off along
    // with 3. With false below, only the named node changes although both marks are still set.
    ToggleFRCSelection(3, true);
    EXPECT_TRUE(MeshKRO.Selected.isEmpty());
    ToggleFRCSelection(7, false);
    EXPECT_EQ(MeshKRO.Selected, QList<uint16_t>({7}));
    MeshKRO.Nodes.clear();
    MeshKRO.Selected.clear();
    MeshKRO.Loaded = false;
}

// The protocol texts from the definition files the program ships.
class ShippedDefinitions : public ::testing::Test {
protected:
    void SetUp() override {
        // The definitions are saved before loading replaces them; TearDown needs this copy.
        FOld = SetupIDE.KRO;
        TMessageRecorder quiet;
        LoadKRODefinition(SetupIDE.KRO, QStringLiteral(ORVA_CONFIG_DIR), 2);
        // Loading reports its problems as messages, so an empty recorder means the files were read
        // without complaint. A failed ASSERT here skips the test body, but TearDown still runs.
        ASSERT_TRUE(quiet.Messages.empty());
    }
    void TearDown() override { SetupIDE.KRO = FOld; }

private:
    TKRO FOld;
};

TEST_F(ShippedDefinitions, QuantityTexts) {
    EXPECT_EQ(GetQuantityName(0x5E, 1), "Temperature");
    EXPECT_EQ(GetQuantityShortName(0x5E, 1), "T");
    EXPECT_EQ(GetQuantityName(0x5E, 0xEE), "Unknown");
    EXPECT_EQ(GetQuantityShortName(0x5E, 0xEE), "?");
    // Quantity type 1 has a name only under a peripheral that defines it, and 0x10 does not.
    EXPECT_EQ(GetQuantityName(0x10, 1), "Unknown");
    // 0x0190 / 16 = 25 degrees; 0x8000 is the sensor's error value.
    EXPECT_EQ(FormatQuantityValue(0x5E, 1, 0, false, qkPlain, false, 0x0190, QString()),
              QString::fromUtf8("25.00 °C"));
    EXPECT_EQ(FormatQuantityValue(0x5E, 1, 0, false, qkPlain, false, 0x8000, QString()), "Error");
    // The fourth argument marks a missing response. It takes precedence, so the value 0 is not
    // formatted as a temperature.
    EXPECT_EQ(FormatQuantityValue(0x5E, 1, 0, true, qkFRC2B, false, 0, QString()),
              "<ind width=70 pos=abs><FONT color=\"#CA0211\">No FRC response</FONT>");
}

TEST_F(ShippedDefinitions, VersionPeripheralAndProductTexts) {
    EXPECT_EQ(KROVersionToStr(0x0302), "3.02");
    // In 0x85 the top bit marks the demo version and the remaining 5 is the minor number.
    EXPECT_EQ(KROVersionToStr(0x0385), "3.05 (demo)");
    EXPECT_EQ(GetProductName(0x000F), "Non-certified");
    EXPECT_EQ(GetProductName(0), "-");
    OrvNetMap::TPeripheral p;
    p.Number = 0xEE;
    EXPECT_EQ(GetNodePeripheralText(p), "[EE] unknown");
    p.PerType = 0xEE;
    p.ExtType = 0xEE;
    EXPECT_EQ(GetPeripheralTypeText(p), "(unknown) ");
    p.Number = 0x5E;
    // The name goes by the number alone: the unknown types set above are still in place.
    EXPECT_EQ(GetNodePeripheralText(p), "[5E] Sensor");
}

} // namespace
