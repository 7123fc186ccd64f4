/*
 * Checks the rules behind the configuration pages as plain functions on a TConfig, with no window
 * involved: channel limits, what may be changed selectively, the change log, the raw data page and
 * the password texts. Elements carry the edited values while DataF and DataE hold the byte images,
 * and several tests check the step from one to the other. Each test fills only the fields its
 * function reads.
 */
#include "common/configimage.h"
#include "tools/trconfig/configpages.h"

#include <gtest/gtest.h>

namespace {

TElementCnfg Element(int id, TTypeCnfg kind, const QString& group, const QString& name) {
    // Only the common fields are set. The value belongs in the field for the kind, such as
    // Byte_Value for ConfigByte, and is set by the test.
    TElementCnfg e;
    e.ID = id;
    e.TypeV = kind;
    e.GroupName = group;
    e.Name = name;
    return e;
}

TEST(ConfigPagesTest, BandChannelLimitsAndChannelWarnings) {
    EXPECT_EQ(BandChannelMaximum(0), 67);
    EXPECT_EQ(BandChannelMaximum(1), 255);
    EXPECT_EQ(BandChannelMaximum(2), 16);
    // An index that is no known band gives -1, not a limit.
    EXPECT_EQ(BandChannelMaximum(3), -1);
    for (int id : {16, 33, 102, 103})
        EXPECT_TRUE(IsBandChannel(id)) << id;
    EXPECT_FALSE(IsBandChannel(17));
    EXPECT_FALSE(WarnsAboutChannelZero(33)); // the service-mode channel may be 0
    // A distance of 5 is too small and 6 is enough, whichever channel is given first.
    EXPECT_TRUE(ChannelSpacingTooSmall(52, 47));
    EXPECT_TRUE(ChannelSpacingTooSmall(47, 52));
    EXPECT_FALSE(ChannelSpacingTooSmall(52, 46));
}

TEST(ConfigPagesTest, SelectiveEditingLimits) {
    struct {
        const char* Name;
        uint16_t Version;
        bool SecurityFlag;
        int ChangedBytes;
        TChangeRefusal Change;
        TChangeRefusal Frame;
    } cases[] = {
        {"protocol 2, security on", 0x0226, true, 3, TChangeRefusal::None, TChangeRefusal::None},
        {"protocol 3 demo bit ignored", 0x0382, true, 3, TChangeRefusal::CombineTabs,
         TChangeRefusal::CombineTabs},
        {"protocol 3, no security", 0x0300, false, 3, TChangeRefusal::None, TChangeRefusal::CombineTabs},
        {"protocol 3, security alone", 0x0300, true, 0, TChangeRefusal::None,
         TChangeRefusal::CombineSecurity},
        {"seventh byte", 0x0226, false, 7, TChangeRefusal::MaxChanges, TChangeRefusal::None},
        {"sixth byte", 0x0226, false, 6, TChangeRefusal::None, TChangeRefusal::None},
        {"nothing yet", 0x0300, false, 0, TChangeRefusal::None, TChangeRefusal::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TConfig config;
        // The lowest bit of this byte is what the refusal rules read as the security flag.
        config.DataE[2] = c.SecurityFlag ? 1 : 0;
        // The map is keyed by byte, so distinct keys are needed for its size to equal the number
        // of changed bytes.
        for (int i = 0; i < c.ChangedBytes; ++i)
            config.CfgKROByte.insert(i + 1, TCfgKROByte{1, 1});
        // Up to six changed bytes pass and the seventh is refused. In protocol 3 changed bytes
        // cannot go together with security, while security alone is fine at this stage.
        EXPECT_EQ(SelectiveChangeRefusal(config, c.Version), c.Change);
        // The frame check is stricter in protocol 3: three changed bytes are refused even without
        // security, and security with no changed byte is refused as well. In protocol 2 it refuses
        // none of these cases, not even seven bytes.
        EXPECT_EQ(FrameCheckRefusal(config, c.Version), c.Frame);
    }
    EXPECT_TRUE(
        ChangeRefusalText(TChangeRefusal::MaxChanges).startsWith("Maximum allowed number of changes"));
    EXPECT_TRUE(ChangeRefusalText(TChangeRefusal::None).isEmpty());
}

TEST(ConfigPagesTest, ChangeLogListsTheTouchedItems) {
    TConfig config;
    TElementCnfg bit = Element(9, ConfigBit, "HWP", "SPI");
    bit.Bit_Value = true;
    TElementCnfg list = Element(101, ConfigBits, "OS", "RF band");
    list.Bits_Values = {"868 MHz", "916 MHz"};
    // An index into the texts above, so 1 is shown as "916 MHz".
    list.Bits_Value = 1;
    TElementCnfg byte = Element(102, ConfigByte, "OS", "RF channel A");
    byte.Byte_Value = 52;
    TElementCnfg access = Element(300, ConfigFrameCheck, "Security", "Access Password");
    TElementCnfg password = Element(302, ConfigEditPwd, "Security", "Password");
    password.EditPwd_Value = "secret";
    TElementCnfg key = Element(303, ConfigFrameCheck, "Security", "User Key");
    TElementCnfg untouched = Element(17, ConfigByte, "OS", "TX power");
    for (TElementCnfg* e : {&bit, &list, &byte, &access, &password, &key}) {
        // Set before the insert, because the map stores a copy and later changes to the local
        // element would not reach it.
        e->Modifi = true;
        config.Element.insert(e->ID, *e);
    }
    config.Element.insert(untouched.ID, untouched);
    const QList<TChangeLogRow> rows = ChangeLogRows(config);
    // Six elements are marked but there are five rows: 300 and 302, the switch and the text of the
    // access password, share one. The untouched element has none.
    ASSERT_EQ(rows.size(), 5);
    const QStringList values = {rows[0].Value, rows[1].Value, rows[2].Value, rows[3].Value, rows[4].Value};
    // "secret" has six characters but shows as sixteen stars, so the log gives away neither the
    // password nor its length. The user key, with its check off, reads "Default".
    EXPECT_EQ(values, QStringList({"On", "916 MHz", "52", "****************", "Default"}));
    EXPECT_EQ(rows[1].Group, "OS");
    EXPECT_EQ(rows[1].Name, "RF band");
}

TEST(ConfigPagesTest, DataPageRowsAndCells) {
    TConfig config;
    // DataF is used from index 1, so DataF[1] is row 0 at 0x37C1 and DataF[29] is row 28 at
    // 0x37DD.
    config.DataF[1] = 0x0C;
    config.DataF[29] = 200;
    config.DataE[7] = 0x91;
    config.DataE[11] = 0x32;
    const QList<TDataRow> rows = DataPageRows(config, true, true);
    // 29 rows from DataF, then the two from DataE, bytes 7 and 11.
    ASSERT_EQ(rows.size(), 31);
    EXPECT_EQ(rows[0].Address, "F:37C1");
    EXPECT_EQ(rows[0].Value, 0x0C);
    EXPECT_EQ(rows[28].Address, "F:37DD");
    EXPECT_EQ(rows[28].Value, 200);
    EXPECT_EQ(rows[29].Address, "E:F0D7");
    EXPECT_EQ(rows[30].Address, "E:F0DB");
    EXPECT_EQ(rows[30].Value, 0x32);
    EXPECT_EQ(DataPageRows(config, false, false).size(), 29);
    EXPECT_EQ(DataPageRows(config, false, false)[0].Address, "37C1");

    const std::pair<const char*, const char*> cells[] = {{"", "0"},   {"300", "255"}, {"256", "255"},
                                                         {"-4", "0"}, {"007", "7"},   {"255", "255"}};
    // Text is brought into the range of a byte: empty and negative give 0, anything above 255
    // gives 255, and leading zeros go.
    for (const auto& [in, out] : cells)
        EXPECT_EQ(ValidateDataCell(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

TEST(ConfigPagesTest, ModuleBitsSurviveTheDataPageRebuild) {
    TConfig config;
    TElementCnfg dual = Element(109, ConfigBit, "OS", "Dual channel");
    dual.Memory = 0;
    dual.Bit_Address = 7;
    dual.Bit_Value = true;
    config.Element.insert(dual.ID, dual);
    TElementCnfg band = Element(101, ConfigBits, "OS", "RF band");
    band.Memory = 0;
    band.Bits_Address = 11;
    band.Bits_Mask = 3;
    band.Bits_Value = 1;
    config.Element.insert(band.ID, band);
    config.DataE[7] = 0xFF;  // bits 3 and 5 belong to the module
    config.DataE[11] = 0x32; // bits 2 to 7 belong to the module
    RebuildImagesKeepingModuleBits(config, nullptr);
    // 0x28 is bits 3 and 5, kept from the old 0xFF. The other bits are rebuilt from the elements,
    // so old ones that no element sets are cleared.
    EXPECT_EQ(config.DataE[7], 0x28 | 0x03);
    // 0x32 keeps its upper six bits, 0x30, and the two lowest go from 2 to the band value 1.
    EXPECT_EQ(config.DataE[11], 0x30 | 0x01);
}

TEST(ConfigPagesTest, PasswordTexts) {
    // In hexadecimal form blanks and trailing zero bytes are dropped, and an odd number of digits
    // is filled up with a 0. Plain text is left alone, blanks included, up to 254 characters.
    EXPECT_EQ(PasswordEditValue("AB CD 00 00", true), "ABCD");
    EXPECT_EQ(PasswordEditValue("ABC", true), "ABC0");
    EXPECT_EQ(PasswordEditValue("a b0", false), "a b0");
    EXPECT_EQ(PasswordEditValue(QString(300, 'x'), false).size(), 254);
    const QString hint = PrintablePasswordHint();
    EXPECT_TRUE(hint.startsWith("<p>Allowed characters: </p><p> <IND x="));
    EXPECT_TRUE(hint.contains("0-9 A-Z a-z ! \" # "));
    EXPECT_TRUE(hint.contains("& '' ( "));
    EXPECT_FALSE(hint.contains('|'));
    EXPECT_TRUE(hint.endsWith("~ [Space]</p>"));
}

} // namespace
