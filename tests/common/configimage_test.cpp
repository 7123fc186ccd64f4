/*
 * Checks the way of a TR configuration between its forms: elements, the byte images DataF and
 * DataE, the upload image, the TRCNFG record and the XML document. BuildConfigBytes goes from
 * elements to bytes and ApplyBytesToElements back, so several tests change one side and look at
 * the other. The rest covers rule checks and marks, defaults by band and module type, and
 * comparison with a reference image. Most tests start from Shipped, which loads a real definition
 * and puts its defaults into the elements; a few build a TConfig by hand where exact addresses
 * matter.
 */
#include "common/configimage.h"
#include "common/kro.h"
#include "common/xmlelement.h"

#include "testpaths.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

namespace {

const QList<TVersion> kVersions = TKRO::KnownVersions();

// A shipped definition (index 0, 1, 2) with its defaults in the elements.
TConfig Shipped(int index) {
    // Loading comes first, because ApplyDefaultValues works on the elements and defaults of the
    // loaded definition. Band 0 with type 8 is the plain case, giving channel A 52 and RX filter
    // 0. EXPECT is used because ASSERT cannot leave a function that returns a value.
    TConfig c;
    const QString file = QDir(QStringLiteral(ORVA_CONFIG_DIR)).filePath(TRConfigFileName(index));
    EXPECT_EQ(LoadKROConfig(c, file, kVersions, false), 0);
    ApplyDefaultValues(c, 0, 8);
    return c;
}

// Returns a reference into c, so assignments through it change the configuration. The check comes
// first because operator[] would quietly insert an empty element for an id that is not there.
TElementCnfg& El(TConfig& c, int id) {
    EXPECT_TRUE(c.Element.contains(id)) << id;
    return c.Element[id];
}

// A user's configuration document, as opposed to a definition: its children carry just an id, a
// name and a value.
QByteArray Doc(const QByteArray& version, const QByteArray& children) {
    return "<ConfigGroup Name=\"TR\" Version=\"" + version + "\">" + children + "</ConfigGroup>";
}

// The value goes into the attribute as it is, so a caller must escape it for XML, as the memo text
// with &#10; does.
QByteArray Item(const char* kind, int id, const QByteArray& value) {
    return QByteArray("<") + kind + " ID=\"" + QByteArray::number(id) + "\" Name=\"n\" Value=\"" + value +
           "\"/>";
}

// The editor's check boxes as a set of ticked tags; marks and paints are recorded.
class TBoxes : public TRuleMarkHost {
public:
    // Input of the rule functions; a test sets the tags before the call.
    QSet<int> Ticked;
    // Last colour given to a tag. An absent key means that the box was left untouched, which some
    // tests check with contains(), as operator[] would create the entry.
    QMap<int, uint32_t> Colour;
    bool IsElementSet(int tag) override { return Ticked.contains(tag); }
    // Paints in both cases and answers whether the box is ticked, so an unticked box that a rule
    // names still gets an entry, with the normal colour.
    bool MarkElement(int tag, uint32_t normal, uint32_t mark) override {
        Colour[tag] = Ticked.contains(tag) ? mark : normal;
        return Ticked.contains(tag);
    }
    void PaintElement(int tag, uint32_t colour) override { Colour[tag] = colour; }
};

} // namespace

// Builds the bytes, spoils the elements, reads them back from the bytes and builds again. The same
// images must come out for each of the three definitions.
TEST(ConfigImage, ElementsBecomeBytesAndReadBackUnchanged) {
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        TConfig c = Shipped(index);
        El(c, ConfigId::DualChannel).Bit_Value = true;
        El(c, ConfigId::ChannelA).Byte_Value = 77;
        BuildConfigBytes(c);
        EXPECT_EQ(c.DataE[kCfgRFPGMByte] & 3, 3); // dual channel sets both low bits
        EXPECT_EQ(c.DataF[17], 77);
        const TConfig built = c;
        for (TElementCnfg& e : c.Element) {
            // Changes these fields in every element whatever its type, so that a value which
            // ApplyBytesToElements fails to restore shows up as a different byte after the second
            // build.
            e.Bit_Value = !e.Bit_Value;
            e.Byte_Value = uint8_t(e.Byte_Value + 1);
            e.Bits_Value = uint8_t(e.Bits_Value ^ 1);
        }
        ApplyBytesToElements(c);
        BuildConfigBytes(c);
        EXPECT_EQ(c.DataF, built.DataF);
        EXPECT_EQ(c.DataE, built.DataE);
        // Switching dual channel off has to clear both low bits, not just one of them.
        El(c, ConfigId::DualChannel).Bit_Value = false;
        BuildConfigBytes(c);
        EXPECT_EQ(c.DataE[kCfgRFPGMByte] & 3, 0);
    }
}

TEST(ConfigImage, ReadOnlyAndForeignBitsStayOutOfTheImage) {
    TConfig c = Shipped(2);
    // Sets the elements directly, as if the user could. The build must still leave these bits out,
    // since they are the module's to report.
    El(c, 110).Bit_Value = true; // read-only bit 3 of the RFPGM byte
    El(c, ConfigId::ExternalEeprom).Bit_Value = true;
    BuildConfigBytes(c);
    EXPECT_EQ(c.DataE[kCfgRFPGMByte] & 0x08, 0);
    // 0x60 is bits 5 and 6, the two that element 113 reads.
    EXPECT_EQ(c.DataE[kCfgRFBandByte] & 0x60, 0);
    // What the module reports comes back through a download only; 113 reads bit 5 or bit 6.
    for (uint8_t band : {uint8_t(0x20), uint8_t(0x40), uint8_t(0x00)}) {
        // Now the other direction, with the bytes standing for a download: 0x20 or 0x40 alone is
        // enough to set the element, and 0x00 clears it.
        c.DataE[kCfgRFBandByte] = band;
        c.DataE[kCfgRFPGMByte] = 0x08;
        ApplyBytesToElements(c);
        EXPECT_EQ(El(c, ConfigId::ExternalEeprom).Bit_Value, band != 0) << int(band);
        EXPECT_TRUE(El(c, 110).Bit_Value);
    }
}

TEST(ConfigImage, NumbersAreLittleEndianAndSecretsZeroFilled) {
    // A hand-made configuration without a definition, so that the addresses and sizes are known
    // exactly.
    TConfig c;
    TElementCnfg bytes;
    bytes.ID = 40;
    bytes.TypeV = ConfigBytes;
    bytes.Memory = 1;
    bytes.Bytes_Address = 20;
    bytes.Bytes_Size = 3;
    // Three bytes from address 20, lowest first: 0x56, 0x34, 0x12. Byte 23 must stay 0, which
    // shows that the size limits the write.
    bytes.Bytes_Value = 0x123456;
    TElementCnfg integer = bytes;
    integer.ID = 41;
    integer.TypeV = ConfigInt;
    integer.Int_Address = 24;
    integer.Int_Size = 2;
    integer.Int_Value = 0xBEEF;
    TElementCnfg pwd;
    pwd.ID = ConfigId::AccessPassword;
    pwd.TypeV = ConfigEditPwd;
    // Size 32 means hexadecimal digits, two to a byte: "abc" becomes 0xAB and 0xC0, with the odd
    // last digit in the high half. Size 16 means characters, taken as they are.
    pwd.EditPwd_Size = 32;
    pwd.EditPwd_Value = QStringLiteral("abc");
    c.Element = {{40, bytes}, {41, integer}, {pwd.ID, pwd}};
    // Old content that has to disappear: the bytes after the password are expected to be zero, not
    // 0xEE.
    c.PWDAccess.fill(0xEE);
    BuildConfigBytes(c);
    EXPECT_EQ(c.DataF[20], 0x56);
    EXPECT_EQ(c.DataF[22], 0x12);
    EXPECT_EQ(c.DataF[23], 0x00);
    EXPECT_EQ(c.DataF[24], 0xEF);
    EXPECT_EQ(c.DataF[25], 0xBE);
    EXPECT_EQ(c.PWDAccess, (TPWDByte{0xAB, 0xC0}));
    c.Element[ConfigId::AccessPassword].EditPwd_Size = 16;
    BuildConfigBytes(c);
    EXPECT_EQ(c.PWDAccess, (TPWDByte{'a', 'b', 'c'}));
    c.Element[ConfigId::AccessPassword].EditPwd_Size = 32;
    // z is no hexadecimal digit, so with size 32 the build throws and does not store a shortened
    // password.
    c.Element[ConfigId::AccessPassword].EditPwd_Value = QStringLiteral("zz");
    EXPECT_THROW(BuildConfigBytes(c), EConfigSecret);
    c.DataF.fill(0);
    // Read back as 0x01 + 0x02 * 256 + 0x80 * 65536 = 0x800201. The top byte has its high bit set
    // and must not turn the number negative.
    c.DataF[20] = 0x01;
    c.DataF[21] = 0x02;
    c.DataF[22] = 0x80;
    ApplyBytesToElements(c);
    EXPECT_EQ(c.Element[40].Bytes_Value, 0x800201);
}

// In selective mode CfgKROByte lists the bytes to write, each with a mask of the bits that were
// changed. Elements count through Modifi, whatever their value is.
TEST(ConfigImage, SelectiveEditingListsOnlyTheChangedBytes) {
    TConfig c = Shipped(2);
    c.Selective = true;
    // Elements 20 and 22 share byte 5 as bits 0 and 2. Together they give one entry with mask
    // 0x05, and the value 0x01 because only bit 0 is on. A bit switched off must be in the mask as
    // well, or the module would keep it set.
    El(c, 20).Bit_Value = true; // two bits of F byte 5
    El(c, 20).Modifi = true;
    El(c, 22).Bit_Value = false;
    El(c, 22).Modifi = true;
    El(c, 106).Bit_Value = true; // an RFPGM bit
    El(c, 106).Modifi = true;
    El(c, 17).Byte_Value = 3;
    El(c, 17).Modifi = true;
    El(c, ConfigId::AccessPasswordFormat).Modifi = true; // the input format is no module byte
    bool restart = false;
    BuildConfigBytes(c, &restart);
    // Five elements are marked but three keys come out: two share a byte and the password format
    // has none.
    ASSERT_EQ(c.CfgKROByte.keys(), (QList<int32_t>{5, 8, kCfgKRORFPGMKey}));
    EXPECT_EQ(c.CfgKROByte[5].Value, 0x01);
    EXPECT_EQ(c.CfgKROByte[5].Mask, 0x05);
    EXPECT_EQ(c.CfgKROByte[8].Value, 3);
    EXPECT_EQ(c.CfgKROByte[8].Mask, 0xFF);
    EXPECT_EQ(c.CfgKROByte[kCfgKRORFPGMKey].Mask, 0x10);
    EXPECT_TRUE(restart); // TX power needs a restart

    // Afterwards 17 is the one element that may still ask for a restart, and it is no longer
    // modified. A restart is needed only when both hold for the same element.
    El(c, 17).Modifi = false;
    for (TElementCnfg& e : c.Element)
        e.Restart = e.Restart && e.ID == 17;
    BuildConfigBytes(c, &restart);
    EXPECT_FALSE(restart);
    // Without selective editing the list of the earlier build must be emptied, or old entries
    // would be written again.
    c.Selective = false;
    BuildConfigBytes(c, &restart);
    EXPECT_TRUE(c.CfgKROByte.isEmpty());
}

TEST(ConfigImage, ChangesAgainstTheReference) {
    TConfig c = Shipped(2);
    BuildConfigBytes(c);
    // The current images become the reference, so the first comparison finds no difference.
    c.OldDataF = c.DataF;
    c.OldDataE = c.DataE;
    EXPECT_FALSE(IsConfigChanged(c, false));
    // Each row flips bits of one byte in a fresh copy. Only bits that belong to an element count:
    // byte 30 may differ completely, and so may bits 5 and 6 of the band byte.
    struct {
        const char* What;
        int Image; // 0 E, 1 F
        int Byte;
        uint8_t Xor;
        bool Changed;
    } cases[] = {
        {"an element's bit", 1, 5, 0x01, true},         {"a byte element", 1, 17, 0x40, true},
        {"the list's bits", 0, 11, 0x01, true},         {"bits no element owns", 1, 30, 0xFF, false},
        {"the module's band bits", 0, 11, 0x60, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.What);
        TConfig d = c;
        (k.Image ? d.DataF : d.DataE)[size_t(k.Byte)] ^= k.Xor;
        EXPECT_EQ(IsConfigChanged(d, false), k.Changed);
    }
    // Frame checks: against the defaults without a file, against the file's values with one.
    El(c, ConfigId::AccessPasswordOn).FrameCheck_Value = true;
    EXPECT_TRUE(IsConfigChanged(c, false));
    // Puts the same value into Values, as if the file had it. With true as the second argument the
    // comparison is made against this entry, so the frame check no longer counts as changed.
    TCnfgValue on;
    on.ID = ConfigId::AccessPasswordOn;
    on.TypeV = ConfigFrameCheck;
    on.FrameCheck_Value = true;
    c.Values.insert(on.ID, on);
    EXPECT_FALSE(IsConfigChanged(c, true));
    c.Values.clear(); // a value the file lacks counts as off
    EXPECT_TRUE(IsConfigChanged(c, true));
    // The frame check still differs as it did one line before, but in selective mode that is no
    // change.
    c.Selective = true;
    EXPECT_FALSE(IsConfigChanged(c, true));
}

// On lists the bits that are set; the loop clears the others, so the defaults of the definition
// cannot decide a result. SPI, number 9, is allowed for a node, 2, but not for a coordinator, 1.
TEST(ConfigImage, RulesOfTheShippedDefinitions) {
    struct {
        int Index;
        QList<int> On;
        bool Holds;
    } cases[] = {
        {0, {2}, true},      {0, {}, false}, // neither coordinator nor node: the missing rule
        {0, {1, 9}, false},                  // coordinator and SPI conflict
        {0, {1, 23}, false},                 // invalid combination
        {0, {2, 9}, true},   {2, {9, 13}, false}, {2, {9}, true}, {1, {12, 21}, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.Index << " " << k.On.size());
        TConfig c = Shipped(k.Index);
        for (TElementCnfg& e : c.Element)
            if (e.TypeV == ConfigBit)
                e.Bit_Value = k.On.contains(e.ID);
        EXPECT_EQ(CheckConfigRules(c), k.Holds);
    }
    TConfig bad = Shipped(2);
    // An id list with an entry that is no number must make the check fail, not be skipped.
    bad.Rules.RulesConflict[0].Text = QStringLiteral("13,x");
    EXPECT_FALSE(CheckConfigRules(bad));
}

// Follows the marking of boxes in the editor. A function returns true when its rule is broken,
// fills the message and colours the boxes through TBoxes.
TEST(ConfigImage, RuleMarksOnTheBoxes) {
    TConfig c = Shipped(0);
    TBoxes boxes;
    QString message;
    // 9 triggers the rule and 13 is its ticked partner, so both get the conflict colour. 12 is
    // named too but not ticked and is painted normal.
    boxes.Ticked = {9, 13};
    EXPECT_TRUE(MarkConflicts(c, boxes, message));
    EXPECT_EQ(message, "Conflicting HW peripherals!");
    EXPECT_EQ(boxes.Colour[13], kRuleConflictColour);
    EXPECT_EQ(boxes.Colour[9], kRuleConflictColour);
    EXPECT_EQ(boxes.Colour[12], kRuleNormalColour);
    EXPECT_TRUE(AnyConflictTriggerSet(c, boxes));

    // While the module is a node the coordinator's own rule and box are left alone.
    boxes = TBoxes();
    boxes.Ticked = {1, 2, 9};
    EXPECT_FALSE(MarkConflicts(c, boxes, message));
    EXPECT_FALSE(boxes.Colour.contains(1));
    // Being a node does not switch off the remaining rules: 21 still conflicts.
    boxes.Ticked = {2, 9, 21};
    EXPECT_TRUE(MarkConflicts(c, boxes, message));

    boxes = TBoxes();
    // The trigger alone is no fault; the combination of 23 with 1 is.
    boxes.Ticked = {23};
    EXPECT_FALSE(MarkInvalid(c, boxes, message));
    boxes.Ticked = {23, 1};
    EXPECT_TRUE(MarkInvalid(c, boxes, message));
    EXPECT_EQ(message, "Invalid configuration!");

    boxes = TBoxes();
    // Nothing is ticked, so both boxes that could satisfy the rule are coloured.
    EXPECT_TRUE(MarkMissing(c, boxes, 0, message));
    EXPECT_EQ(boxes.Colour[1], kRuleMissingColour);
    EXPECT_EQ(boxes.Colour[2], kRuleMissingColour);
    EXPECT_EQ(message, "Missing HW peripherals!");
    // One of the two is enough. The colours are cleared first, so an empty map shows that nothing
    // was painted in this call.
    boxes.Ticked = {2};
    boxes.Colour.clear();
    EXPECT_FALSE(MarkMissing(c, boxes, 0, message));
    EXPECT_TRUE(boxes.Colour.isEmpty());
}

TEST(ConfigImage, ContextRulesEnableThePasswordFields) {
    TConfig c = Shipped(2);
    QSet<int> on;
    // Captures the set by reference, so assigning to on later changes the answers without a new
    // lambda.
    auto isSet = [&on](int id) { return on.contains(id); };
    // With true the states of both context rules come back, two fields each, four in all. With
    // false just those of the given trigger are returned, which makes two.
    QList<TContextState> s = ContextRuleStates(c, true, 0, isSet);
    ASSERT_EQ(s.size(), 4);
    for (const TContextState& k : s)
        EXPECT_FALSE(k.Enabled);
    on = {ConfigId::AccessPasswordOn};
    s = ContextRuleStates(c, false, ConfigId::AccessPasswordOn, isSet);
    ASSERT_EQ(s.size(), 2);
    EXPECT_EQ(s[0].ID, ConfigId::AccessPasswordFormat);
    EXPECT_TRUE(s[1].Enabled);
    // The trigger is still on, so the inverted rule now disables the field.
    c.Rules.RulesContext[0].State = true; // "Not" inverts the trigger
    EXPECT_FALSE(ContextRuleStates(c, false, ConfigId::AccessPasswordOn, isSet)[0].Enabled);
}

// Channel A and the RX filter depend on band and module type, while channel B goes back to 2 in
// every row, here from a 9 set beforehand.
TEST(ConfigImage, DefaultsFollowBandModuleAndSecurityChoice) {
    struct {
        uint8_t Band;
        int Type;
        uint8_t ChannelA, RXFilter;
    } cases[] = {{0, 8, 52, 0}, {1, 12, 104, 0}, {2, 3, 8, 5}, {3, 13, 52, 5}};
    for (const auto& k : cases) {
        SCOPED_TRACE(int(k.Band));
        TConfig c = Shipped(2);
        El(c, ConfigId::ChannelB).Byte_Value = 9;
        ApplyDefaultValues(c, k.Band, k.Type);
        EXPECT_EQ(El(c, ConfigId::RFBand).Bits_Value, k.Band);
        EXPECT_EQ(El(c, ConfigId::ChannelA).Byte_Value, k.ChannelA);
        EXPECT_EQ(El(c, ConfigId::ChannelB).Byte_Value, 2);
        EXPECT_EQ(El(c, ConfigId::RXFilter).Byte_Value, k.RXFilter);
    }
    TConfig c = Shipped(2);
    // Changes two security elements and an ordinary one, so that the last argument can be seen at
    // work: true keeps the first two and still resets element 17 to its default 7, false resets
    // the security elements as well.
    El(c, ConfigId::AccessPasswordOn).FrameCheck_Value = true;
    El(c, ConfigId::AccessPassword).EditPwd_Value = QStringLiteral("secret");
    El(c, 17).Byte_Value = 1;
    ApplyDefaultValues(c, 0, 8, true);
    EXPECT_TRUE(El(c, ConfigId::AccessPasswordOn).FrameCheck_Value);
    EXPECT_EQ(El(c, ConfigId::AccessPassword).EditPwd_Value, "secret");
    EXPECT_EQ(El(c, 17).Byte_Value, 7);
    ApplyDefaultValues(c, 0, 8, false);
    EXPECT_FALSE(El(c, ConfigId::AccessPasswordOn).FrameCheck_Value);
}

TEST(ConfigImage, UploadImageVersionChannelsAndCheckByte) {
    TConfig c;
    // VersionID counts from 0 but byte 30 holds the number from 1, so 2 is stored as 3. With the
    // other bytes zero, the check byte is 0x5F ^ 0x04 ^ 3 = 0x58.
    c.VersionID = 2;
    PrepareUploadImage(c, nullptr);
    EXPECT_EQ(c.DataF[1], 0x04);
    EXPECT_EQ(c.DataF[30], 3);
    EXPECT_EQ(c.DataF[0], 0x5F ^ 0x04 ^ 3);
    EXPECT_FALSE(c.ChannelRange);
    // The bytes that hold channels. A row index is one less than the byte's address, because byte
    // 0, the check byte, has no row.
    for (int at : {6, 12, 17, 18}) {
        TConfigDataRows rows{};
        rows[size_t(at - 1)] = 145;
        rows[29] = 0xFF;
        rows[30] = 0xFF;
        PrepareUploadImage(c, &rows);
        EXPECT_TRUE(c.ChannelRange) << at;
        EXPECT_EQ(rows[29], 0xD7); // the module's RFPGM bits 3 and 5 are not the user's
        EXPECT_EQ(rows[30], 0x03);
        EXPECT_EQ(c.DataE[kCfgRFPGMByte], 0xD7);
        EXPECT_EQ(c.DataE[kCfgRFBandByte], 0x03);
        // 144 is accepted and 145 is not. The second call uses the same c, so it also shows that
        // the flag is set anew and does not stick.
        rows[size_t(at - 1)] = 144;
        PrepareUploadImage(c, &rows);
        EXPECT_FALSE(c.ChannelRange) << at;
    }
    // A value in byte 31 has to be cleared before the check byte is worked out, otherwise the
    // check byte would belong to another image.
    c.DataF[31] = 9;
    CompleteUploadImage(c);
    EXPECT_EQ(c.DataF[31], 0);
    EXPECT_EQ(c.DataF[0], ConfigCheckByte(c.DataF));
}

TEST(ConfigImage, TrcnfgRecordRoundTripAndChecks) {
    TConfig c = Shipped(2);
    BuildConfigBytes(c);
    // 0x61 is band 1 plus bits 5 and 6; byte 33 of the record holds just the 1.
    c.DataE[kCfgRFBandByte] = 0x61; // module bits above the band are not stored
    c.DataF[31] = 7;
    const QByteArray record = MakeTRCNFGRecord(c);
    ASSERT_EQ(record.size(), kTRCNFGSize);
    EXPECT_EQ(uint8_t(record[30]), 3);
    EXPECT_EQ(uint8_t(record[31]), 0);
    EXPECT_EQ(uint8_t(record[33]), 1);
    int version = 0;
    EXPECT_EQ(CheckTRCNFGRecord(record, version), TTRCNFGCheck::Ok);
    EXPECT_EQ(version, 3);
    TConfig back;
    ApplyTRCNFGRecord(record, back);
    // Byte 31 was 7 in c and is 0 in the record, so the two agree only because making the record
    // also brings c itself up to date.
    EXPECT_EQ(back.DataF, c.DataF);
    EXPECT_EQ(back.DataE[kCfgRFPGMByte], c.DataE[kCfgRFPGMByte]);
    EXPECT_EQ(back.DataE[kCfgRFBandByte], 1);

    // Gives a copy of the record with one byte changed. With fixCheck the check byte is worked out
    // again, so that the changed byte itself is judged; without it the check byte no longer
    // matches.
    auto edited = [&](int at, uint8_t value, bool fixCheck) {
        QByteArray r = record;
        r[at] = char(value);
        if (fixCheck) {
            TByte f{};
            std::copy_n(reinterpret_cast<const uint8_t*>(r.constData()), 32, f.begin());
            r[0] = char(ConfigCheckByte(f));
        }
        return r;
    };
    EXPECT_EQ(CheckTRCNFGRecord(edited(5, 0x55, false), version), TTRCNFGCheck::CheckByte);
    // Version 0 means that none was stored, and 4 is newer than the 3 known here. Both need a
    // matching check byte, so that the version is the one thing wrong.
    EXPECT_EQ(CheckTRCNFGRecord(edited(30, 0, true), version), TTRCNFGCheck::NoVersion);
    EXPECT_EQ(CheckTRCNFGRecord(edited(30, 4, true), version), TTRCNFGCheck::NewerVersion);
    // 33 bytes end just before the band byte at index 33.
    EXPECT_EQ(CheckTRCNFGRecord(record.left(33), version), TTRCNFGCheck::Short);
}

// A configuration file whose definition is damaged in the installation: the message names the
// installation, not the user's file.
TEST(ConfigImage, DamagedInstalledDefinitionIsReportedAsSuch) {
    QTemporaryDir folder;
    // The document below is of version 1.00, which is index 0, so this is the definition that the
    // loader will look for in the folder.
    QFile damaged(QDir(folder.path()).filePath(TRConfigFileName(0)));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("<ConfigGroup/>"); // no version: not a definition
    // Closed before loading, so that the buffered text is on disk when the loader opens the file.
    damaged.close();
    TMessageRecorder messages;
    TOutputLogRecorder log;
    TConfig c;
    EXPECT_EQ(
        LoadConfigDocumentFromFolder(c, Doc("1.00", Item("ConfigBit", 2, "true")), folder.path(), kVersions),
        TConfigDocumentError::Definition);
    ASSERT_EQ(messages.Messages.size(), 1u);
    EXPECT_EQ(messages.Messages[0].Text,
              QStringLiteral(
                  "The default TR configuration file does not contain valid data.\rReinstall ORVA IDE."));
    EXPECT_EQ(messages.Messages[0].TitleMsg, mtError);
    EXPECT_EQ(log.Lines, QStringList{"<FONT color=\"#D20000\">TR configuration opening error</FONT>"});
}

TEST(ConfigImage, DocumentsOfTheConfigurationFile) {
    const QString folder = QStringLiteral(ORVA_CONFIG_DIR);
    struct {
        const char* What;
        QByteArray Xml;
        // Required is the version index that the document must have and Band the module's band
        // byte; -1 leaves out the check. In 0x81 just the low bits name the band, 1, so a document
        // with band 1 fits and one with 2 does not.
        int Required, Band;
        TConfigDocumentError Error;
        int VersionID;
    } cases[] = {
        {"1.0 reads as 1.00", Doc("1.0", Item("ConfigBit", 2, "true")), -1, -1, TConfigDocumentError::None,
         0},
        {"3.00", Doc("3.00", Item("ConfigBits", 101, "1")), -1, -1, TConfigDocumentError::None, 2},
        {"no such version", Doc("4.00", ""), -1, -1, TConfigDocumentError::Version, -1},
        {"no version", "<ConfigGroup/>", -1, -1, TConfigDocumentError::Format, -1},
        {"no value", Doc("2.00", "<ConfigBit ID=\"2\" Name=\"n\"/>"), -1, -1, TConfigDocumentError::Format,
         -1},
        {"one id twice", Doc("2.00", Item("ConfigBit", 2, "true") + Item("ConfigBit", 2, "false")), -1, -1,
         TConfigDocumentError::Format, -1},
        {"another protocol", Doc("2.00", ""), 2, -1, TConfigDocumentError::VersionMismatch, -1},
        {"another band", Doc("3.00", Item("ConfigBits", 101, "2")), 2, 0x81, TConfigDocumentError::Band, -1},
        {"the module's band", Doc("3.00", Item("ConfigBits", 101, "1")), 2, 0x81, TConfigDocumentError::None,
         2},
        {"not XML", "<ConfigGroup", -1, -1, TConfigDocumentError::Format, -1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.What);
        TConfig c;
        EXPECT_EQ(LoadConfigDocumentFromFolder(c, k.Xml, folder, kVersions, k.Required, k.Band), k.Error);
        // After an error VersionID is not looked at; the -1 in those rows is a filler.
        if (k.Error == TConfigDocumentError::None) {
            EXPECT_EQ(c.VersionID, k.VersionID);
            EXPECT_EQ(c.DataVersionID, k.VersionID);
        }
    }
    TConfig c;
    // Value 1 of element 301 selects characters as the input format, which gives the password
    // field size 16 and not 32.
    ASSERT_EQ(LoadConfigDocumentFromFolder(
                  c,
                  Doc("3.00", Item("ConfigBits", 301, "1") + Item("ConfigEditPwd", 302, "ab") +
                                  Item("ConfigText", 201, "a&#10;b") + Item("ConfigOther", 5, "1")),
                  folder, kVersions),
              TConfigDocumentError::None);
    EXPECT_EQ(El(c, ConfigId::AccessPassword).EditPwd_Size, 16); // characters, by the input format
    // The reference &#10; is a line feed, which the memo value holds as carriage return and line
    // feed.
    EXPECT_EQ(c.Values.value(201).MemoValue, "a\r\nb");
    // An element of an unknown kind is passed over without failing the document.
    EXPECT_FALSE(c.Values.contains(5));
}
