/*
 * Checks the functions that turn packet values into display text: number views, colour tags, and
 * names looked up in the protocol definition. The lookups take no definition as a parameter; they
 * read the global SetupIDE.KRO and the protocol version of the current project. The fixture
 * therefore fills both before each of its tests and puts the saved values back afterwards, which
 * lets a test alter them freely.
 */
#include "logs/packetfields.h"

#include "state/project.h"
#include "state/setupide.h"
#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

// A small protocol definition in the settings and a project on a chosen protocol version.
class PacketFields : public ::testing::Test {
protected:
    void SetUp() override {
        CreateCurrentProject();
        // Read after the project is created, since the version belongs to it.
        FOldVersion = CurrentProject->Terminal.KROVersion;
        FOldKRO = SetupIDE.KRO;
        TKRO kro;
        kro.Loaded = true;
        kro.DefinedPeripheral.NAdr = {TPValIndex{0, "Coordinator", {}, 0, {}, {}},
                                      TPValIndex{5, "Five", {}, 0, {}, {}}};
        // Addresses 1 to 239 without an entry of their own share this name.
        kro.DefinedPeripheral.NAdrOther = {1, 239, "Node"};
        // The 2 is the key of the command table in PCmd below. The next entry points to table 9,
        // which does not exist, to cover a peripheral without commands.
        kro.DefinedPeripheral.PNum.insert(1, TPValIndex{1, "Node", {}, 2, {}, {}});
        kro.DefinedPeripheral.PNum.insert(3, TPValIndex{3, "No commands", {}, 9, {}, {}});
        kro.DefinedPeripheral.PCmd[2] = QMap<int32_t, TPVal>{{1, TPVal{1, "Read", 0, {}, {}, {}}}};
        kro.DefinedErrorCode = {{5, "Bad length"}, {0xFF, "Busy"}};
        kro.DefinedHWProfile = {{0x0102, "Known profile"}};
        TManufakture maker{0x003, "Maker", {{0x2, "Gadget"}}};
        kro.DefinedManufaktur.insert(0x003, maker);
        SetupIDE.KRO = kro;
        SetVersion(0x300);
    }
    void TearDown() override {
        SetupIDE.KRO = FOldKRO;
        CurrentProject->Terminal.KROVersion = FOldVersion;
    }
    static void SetVersion(uint16_t v) { CurrentProject->Terminal.KROVersion = v; }

private:
    TKRO FOldKRO;
    uint16_t FOldVersion = 0;
};

} // namespace

TEST(PacketFieldViews, ValueToViewStr) {
    struct Case {
        int32_t value;
        Tview view;
        uint8_t digits;
        bool html;
        const char* text;
    };
    // The digits field counts hex digits. Decimal output is widened to fit the same value range: 2
    // gives three places, as for 255, and 4 gives five. It is a minimum for hex, so 0x1234 with 2
    // digits is not cut.
    const Case cases[] = {
        {0x3C, vChr, 2, true, "&lt;"},      {0x3C, vChr, 2, false, "<"},      {0x7F, vChr, 2, true, "."},
        {0x1F, vChr, 2, false, "."},        {0x20, vChr, 2, true, "&nbsp;"},  {0x22, vChr, 2, true, "&quot;"},
        {0x26, vChr, 2, true, "&amp;"},     {0x3E, vChr, 2, true, "&gt;"},    {0x41, vChr, 2, true, "A"},
        {0x41, vBin, 2, false, "01000001"}, {0x1234, vHEX, 2, false, "1234"}, {0x0A, vHEX, 2, false, "0A"},
        {0x0A, vHEX, 4, false, "000A"},     {7, vDEC, 4, false, "00007"},     {7, vDEC, 2, false, "007"},
        {255, vDEC, 2, false, "255"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValueToViewStr(c.value, c.view, c.digits, c.html), QString(c.text))
            << c.value << " " << int(c.view);
}

TEST(PacketFieldViews, ConvertValueText) {
    EXPECT_EQ(ConvertValueText("FF", true, 2), "255");
    // True converts from hex to decimal, false the other way: 1F4 is 256 + 240 + 4 = 500, filled
    // up to five places.
    EXPECT_EQ(ConvertValueText("1F4", true, 4), "00500");
    EXPECT_EQ(ConvertValueText("255", false, 4), "00FF");
    EXPECT_EQ(ConvertValueText("5", false, 2), "05");
    // A width of 3 has no format and gives an empty text, even for a valid number.
    EXPECT_EQ(ConvertValueText("255", false, 3), "");
    EXPECT_THROW(ConvertValueText("XY", true, 2), TConvertError);
    // A valid hex number, but the source is decimal here, so the A is refused.
    EXPECT_THROW(ConvertValueText("1A", false, 2), TConvertError);
}

TEST(PacketFieldViews, PacketTagsAndColours) {
    EXPECT_EQ(KROPacketTag(kroConfirm), 4);
    EXPECT_EQ(KROPacketTag(kroRequest), 3);
    EXPECT_EQ(KROPacketTag(kroNotifi), 2);
    EXPECT_EQ(KROPacketTag(kroResponse), 1);
    // Bit 7 set on top of the type does not change the tag.
    EXPECT_EQ(KROPacketTag(kroAsync | 0x80), 5);
    EXPECT_EQ(KROPacketTag(kroNo), 0);
    EXPECT_EQ(KROPacketTag(9), 0);

    TData r;
    r.RX_TX = true;
    EXPECT_EQ(RecordColorTag(r), "<FONT color=\"#018B1A\">"); // kroNo keeps the direction
    r.RX_TX = false;
    EXPECT_EQ(RecordColorTag(r), "<FONT color=\"#02468A\">");
    // From here on RX_TX is false, yet the colour follows the packet type instead of the
    // direction.
    r.KROPacket = kroConfirm;
    EXPECT_EQ(RecordColorTag(r), "<FONT color=\"#997a00\">");
    r.KROPacket = kroNotifi;
    EXPECT_EQ(RecordColorTag(r), "<FONT color=\"#0099cc\">");
    r.KROPacket = kroAsync;
    EXPECT_EQ(RecordColorTag(r), "<FONT color=\"#C71585\">");
    r.RX_TX = false;
    r.KROPacket = kroResponse;
    // A response has the colour of received data even with RX_TX false.
    EXPECT_EQ(RecordColorTag(r), "<FONT color=\"#018B1A\">");
}

TEST_F(PacketFields, NodeAddressNames) {
    EXPECT_EQ(GetNAdrName(5, true), "Five"); // a named address wins over the range
    // The flag adds the address to a name taken from the range; "Five" above stays without it.
    EXPECT_EQ(GetNAdrName(6, true), "Node 6");
    EXPECT_EQ(GetNAdrName(6, false), "Node");
    EXPECT_EQ(GetNAdrName(0, true), "Coordinator");
    // Above 239, so outside the range too.
    EXPECT_EQ(GetNAdrName(250, true), "Unknown");
    SetupIDE.KRO.DefinedPeripheral.NAdr.clear();
    EXPECT_EQ(GetNAdrName(6, true), "Unknown"); // without named addresses the range is not tried
}

TEST_F(PacketFields, PeripheralAndCommandNames) {
    EXPECT_EQ(GetPNumName(1), "Node");
    EXPECT_EQ(GetPNumName(0x101), "Node"); // low 8 bits
    EXPECT_EQ(GetPNumName(2), "Unknown");
    // Two lookups: peripheral 1 leads to command table 2, and command 1 there is "Read".
    EXPECT_EQ(GetPCmdName(1, 1), "Read");
    EXPECT_EQ(GetPCmdName(1, 0x81 & 0x7F), "Read"); // the inspector clears a response's bit 7
    EXPECT_EQ(GetPCmdName(1, 2), "Unknown");
    EXPECT_EQ(GetPCmdName(3, 1), "Unknown"); // its type has no command table
    EXPECT_EQ(GetPCmdName(4, 1), "Unknown");
}

TEST_F(PacketFields, ErrorCodeNames) {
    struct Case {
        uint16_t version;
        uint8_t code;
        const char* text;
    };
    // At 0x300 bit 6 does not count, so 0x45 finds entry 5; at 0x200 the whole byte is looked up
    // and 0x45 finds nothing. The user codes differ as well: 0x25 is one at 0x300, 0x90 and 0xFE
    // at 0x200.
    const Case cases[] = {
        {0x300, 0x45, "( Bad length )"},          {0x300, 0x25, "(  User error code )"},
        {0x300, 0x01, "(  Unknown error code )"}, {0x380, 0x05, "( Bad length )"}, // demo bit ignored
        {0x200, 0x25, "(  Unknown error code )"}, {0x200, 0x90, "(  User error code )"},
        {0x200, 0xFE, "(  User error code )"},    {0x200, 0xFF, "( Busy )"},
        {0x200, 0x45, "(  Unknown error code )"}, {0x300, 0xFF, "(  User error code )"},
    };
    for (const Case& c : cases) {
        SetVersion(c.version);
        EXPECT_EQ(GetErrorCodeName(c.code), QString(c.text)) << std::hex << c.version << " " << int(c.code);
    }
    SetupIDE.KRO.DefinedErrorCode.remove(0xFF);
    SetVersion(0x200);
    // Without its entry 0xFF is unknown, not a user error: the user codes of this version stop
    // short of it.
    EXPECT_EQ(GetErrorCodeName(0xFF), "(  Unknown error code )");
}

TEST_F(PacketFields, HardwareProfileNames) {
    EXPECT_EQ(GetHWPIDName(0x0102), "( Known profile )");
    // Odd id: maker 0x003 in the low 12 bits, product 2 in bits 12 to 15.
    EXPECT_EQ(GetHWPIDName(0x2003), "( Maker, Gadget )");
    // The maker is found, but it has no product 5.
    EXPECT_EQ(GetHWPIDName(0x5003), "( Maker, Unknown )");
    // Maker 0x005 is not defined, so product 2 cannot be named either.
    EXPECT_EQ(GetHWPIDName(0x2005), "( Unknown, Unknown )");
    // This id is in neither table of the fixture; its text does not come from the definition.
    EXPECT_EQ(GetHWPIDName(0x002F), "( Non-certified )");
    SetVersion(0x200);
    // At this version an odd id is not split into maker and product.
    EXPECT_EQ(GetHWPIDName(0x2003), "( Unknown )");
    SetupIDE.KRO.Loaded = false;
    // Without a loaded definition the result is empty, not "Unknown".
    EXPECT_EQ(GetHWPIDName(0x2003), "");
    EXPECT_EQ(GetErrorCodeName(5), "");
}
