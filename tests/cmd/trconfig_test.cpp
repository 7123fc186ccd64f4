/*
 * Checks how a TR configuration gets from its definition and an XML file into the bytes for a
 * module. LoadTRConfigDefinition fills a TConfig with elements, defaults and rules,
 * LoadTRConfigXML puts the file's values on top, CheckConfigRules tests their combination, and
 * BuildConfigOrRaise turns them into DataE and the passwords. CheckTRCNFGFile goes the other way
 * and reads a finished .trcnfg file into DataF and DataE. The last tests run the whole conversion
 * through the command line with -x and compare exit codes, console output and the written file.
 * Errors of the loading functions are compared by their token.
 */
#include "cmdharness.h"
#include "testsupport.h"

#include "cmd/config_cmd.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using cmd::TRConfig;

// One data element of a definition: its place and its default in versions 1.00, 2.00 and 3.00
// (-1 where the version lacks it).
struct TDataRow {
    // ID is the key into both Element and DefaultValues. The ID must be unique in the table, since
    // the complete key list of a definition is compared with it.
    int ID;
    TTypeCnfg Kind;
    int Address;
    int BitOrMask; // bit index of a bit, mask of bits
    // Elements with Memory 1 sit in a .trcnfg file at their own address: ID 17 with address 8 is
    // byte 8. Of Memory 0, address 7 goes to byte 32 and address 11 to byte 33.
    int Memory;
    bool ReadOnly;
    int Default[3];
};

// clang-format off
const TDataRow kDataElements[] = {
    {101, ConfigBits, 11, 3, 0, false, {2, 2, 0}},
    {102, ConfigByte, 17, 0, 1, false, {52, 52, 52}},
    {103, ConfigByte, 18, 0, 1, false, {2, 2, 2}},
    {106, ConfigBit, 7, 4, 0, false, {0, 0, 0}},
    {107, ConfigBit, 7, 6, 0, false, {0, 0, 0}},
    {108, ConfigBit, 7, 7, 0, false, {1, 1, 1}},
    {109, ConfigBit, 7, 0, 0, false, {1, 1, 1}},
    {117, ConfigBit, 7, 2, 0, false, {0, 0, 0}},
    {110, ConfigBit, 7, 3, 0, true, {0, 0, 0}},
    {112, ConfigBit, 11, 4, 0, true, {0, 0, 0}},
    {113, ConfigBit, 11, 5, 0, true, {0, 0, 0}},
    {1, ConfigBit, 1, 0, 1, false, {0, -1, -1}},
    {2, ConfigBit, 1, 1, 1, false, {1, -1, -1}},
    {3, ConfigBit, 1, 2, 1, true, {1, -1, -1}},
    {4, ConfigBit, 1, 3, 1, false, {1, 1, 1}},
    {5, ConfigBit, 1, 4, 1, false, {1, 1, 1}},
    {6, ConfigBit, 1, 5, 1, false, {1, 1, 1}},
    {7, ConfigBit, 1, 6, 1, false, {0, 1, 1}},
    {8, ConfigBit, 1, 7, 1, false, {0, 1, 1}},
    {9, ConfigBit, 2, 0, 1, false, {0, 0, 0}},
    {10, ConfigBit, 2, 1, 1, false, {1, 1, 1}},
    {11, ConfigBit, 2, 2, 1, false, {0, 0, 0}},
    {12, ConfigBit, 2, 3, 1, false, {0, 0, -1}},
    {13, ConfigBit, 2, 4, 1, false, {0, 0, 0}},
    {25, ConfigBit, 2, 5, 1, false, {-1, 0, 0}},
    {20, ConfigBit, 5, 0, 1, false, {0, 0, 0}},
    {21, ConfigBit, 5, 1, 1, false, {0, 0, 0}},
    {22, ConfigBit, 5, 2, 1, false, {0, 0, 0}},
    {23, ConfigBit, 5, 3, 1, false, {0, 0, 0}},
    {24, ConfigBit, 5, 4, 1, false, {-1, 0, 0}},
    {32, ConfigBit, 5, 5, 1, false, {-1, 0, 0}},
    {16, ConfigByte, 6, 0, 1, false, {42, 42, 42}},
    {17, ConfigByte, 8, 0, 1, false, {7, 7, 7}},
    {18, ConfigByte, 9, 0, 1, false, {5, 0, 0}},
    {26, ConfigByte, 10, 0, 1, false, {-1, 6, 6}},
    {28, ConfigBits, 11, 7, 1, false, {-1, 6, 6}},
    {33, ConfigByte, 12, 0, 1, false, {-1, 0, 0}},
    {300, ConfigFrameCheck, 0, 0, 0, false, {-1, -1, 0}},
    {301, ConfigBits, 0, 0, 3, false, {-1, -1, 1}},
    {302, ConfigEditPwd, 0, 0, 2, false, {-1, -1, 0}},
    {303, ConfigFrameCheck, 2, 0, 0, false, {-1, -1, 0}},
    {304, ConfigBits, 0, 0, 3, false, {-1, -1, 1}},
    {305, ConfigEditPwd, 32, 0, 1, false, {-1, -1, 0}},
    {310, ConfigBit, 4, 0, 0, false, {-1, -1, 0}},
};
// clang-format on

int DefaultOf(const TCnfgValue& v) {
    // The field to read depends on the element's type. A password is represented by its length, so
    // its 0 in the table means that no default is set. The -100 for other types matches no entry
    // of the table, so an unexpected type fails the comparison.
    switch (v.TypeV) {
    case ConfigBit:
        return v.Bit_Value;
    case ConfigBits:
        return v.Bits_Value;
    case ConfigByte:
        return v.Byte_Value;
    case ConfigFrameCheck:
        return v.FrameCheck_Value;
    case ConfigEditPwd:
        return v.EditPwd_Value.size();
    default:
        return -100;
    }
}

TEST(TRConfigDefinition, BuiltInDefinitionsReadQuietlyWithExactlyTheirDataElements) {
    TMessageRecorder messages;
    const char* names[] = {"TR_config_1_00", "TR_config_2_00", "TR_config_3_00"};
    for (int version = 0; version < 3; ++version) {
        SCOPED_TRACE(names[version]);
        TConfig config;
        ASSERT_EQ(cmd::LoadTRConfigDefinition(config, QLatin1String(names[version])), 0);
        QList<int> expected;
        for (const TDataRow& row : kDataElements) {
            // A version lacking the element must not contain it at all; such a row adds nothing to
            // the expected keys.
            if (row.Default[version] < 0) {
                EXPECT_FALSE(config.Element.contains(row.ID)) << row.ID;
                continue;
            }
            expected.append(row.ID);
            SCOPED_TRACE(row.ID);
            ASSERT_TRUE(config.Element.contains(row.ID));
            const TElementCnfg& e = config.Element[row.ID];
            EXPECT_EQ(e.TypeV, row.Kind);
            EXPECT_EQ(e.Bit_Address, row.Address);
            EXPECT_EQ(e.Memory, row.Memory);
            EXPECT_EQ(e.ReadOnly, row.ReadOnly);
            if (row.Kind == ConfigBit) {
                EXPECT_EQ(e.Bit_Index, row.BitOrMask);
            }
            // For the two selectors with Memory 3 the 0 in the table only fills the column, so
            // their mask is not compared.
            if (row.Kind == ConfigBits && row.Memory != 3) {
                EXPECT_EQ(e.Bits_Mask, row.BitOrMask);
            }
            EXPECT_EQ(DefaultOf(config.DefaultValues[row.ID]), row.Default[version]);
        }
        // The table is not in numeric order (101 comes before 1), while the keys are compared as a
        // sorted list. Equality also proves that no default exists beyond the table.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(config.DefaultValues.keys(), expected);
        // These two are elements without a default value: they are missing from the table, so the
        // key comparison above would fail if they had one.
        EXPECT_TRUE(config.Element.contains(105));
        EXPECT_TRUE(config.Element.contains(201));
    }
    EXPECT_TRUE(messages.Messages.empty());
}

TEST(TRConfigDefinition, RangesNamesAndRules) {
    TConfig one, three;
    ASSERT_EQ(cmd::LoadTRConfigDefinition(one, QStringLiteral("TR_config_1_00")), 0);
    ASSERT_EQ(cmd::LoadTRConfigDefinition(three, QStringLiteral("TR_config_3_00")), 0);
    EXPECT_EQ(one.Element[102].Byte_Max, 188);
    EXPECT_EQ(one.Element[16].Byte_Max, 104);
    EXPECT_EQ(three.Element[102].Byte_Max, 255);
    EXPECT_EQ(three.Element[26].Byte_Min, 1);
    EXPECT_EQ(one.Element[21].Name, "KRO via SPI");
    EXPECT_EQ(three.Element[21].Name, "Node KRO interface");
    EXPECT_EQ(three.Element[101].Bits_Values, QStringList({"868 MHz", "916 MHz", "433 MHz"}));
    EXPECT_EQ(three.Element[302].EditPwd_Size, 16);
    EXPECT_EQ(one.Rules.RulesConflict.size(), 5);
    EXPECT_EQ(one.Rules.RulesInvalid.size(), 2);
    ASSERT_EQ(one.Rules.RulesMissing.size(), 1);
    // The text of this rule lists the IDs of which one has to be set. RulesOfDefinitionOne breaks
    // it by switching both 1 and 2 off.
    EXPECT_EQ(one.Rules.RulesMissing[0].ID, 0);
    EXPECT_EQ(one.Rules.RulesMissing[0].Text, "1,2");
    EXPECT_EQ(three.Rules.RulesConflict.size(), 4);
    EXPECT_EQ(three.Rules.RulesContext.size(), 2);
    // An unknown definition name is reported by the return value 1, not by an exception.
    EXPECT_EQ(cmd::LoadTRConfigDefinition(three, QStringLiteral("TR_config_9_00")), 1);
}

TEST(TRConfigDefinition, FactoryDefaultsFollowTheModule) {
    struct {
        uint8_t Type, OS, Band;
        int Version; // 1 for 2.00, 2 for 3.00
        int RxFilter, ChannelA;
    } cases[] = {
        {3, 0x38, 1, 1, 5, 104},
        {9, 0x38, 0, 1, 0, 52},
        {3, 0x40, 2, 2, 5, 8},
        {9, 0x33, 2, 2, 0, 8},
    };
    // The definition follows the OS: 0x38 selects 2.00, while 0x40 and also 0x33 select 3.00, so a
    // higher number alone does not decide. Values then depend on the module. Type 3 gets the
    // filter 5 although both definitions say 0, and channel A is 52, 104 or 8 for bands 0, 1 and
    // 2, where the definitions give 52.
    for (const auto& c : cases) {
        TConfig config;
        cmd::SelectTRConfigResource(config, c.Type, c.OS, c.Band);
        // Element 310 exists only in definition 3.00, so its presence shows which one was loaded.
        EXPECT_EQ(config.Element.contains(310), c.Version == 2);
        EXPECT_EQ(config.Element[18].Byte_Value, c.RxFilter);
        EXPECT_EQ(config.Element[101].Bits_Value, c.Band);
        EXPECT_EQ(config.Element[102].Byte_Value, c.ChannelA);
        EXPECT_EQ(config.Element[103].Byte_Value, 2);
    }
}

class TRConfigFileTest : public ::testing::Test {
protected:
    // The file is closed when f goes out of scope, so the bytes are on disk before the caller uses
    // the path.
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = Dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // A null version leaves the attribute out, whereas an empty one writes Version="". The two
    // lead to different errors: FILE_FORMAT for the missing attribute, FILE_UNSUPPORT for a value
    // that is no known version. Calls with the default name overwrite the previous file.
    QString Xml(const QString& version, const QByteArray& children, const QString& name = "c.xml") {
        return Write(name, "<?xml version=\"1.0\"?>\n<TRConfiguration" +
                               (version.isNull() ? QByteArray() : " Version=\"" + version.toLatin1() + "\"") +
                               ">\n" + children + "</TRConfiguration>\n");
    }
    static QByteArray Bit(int id, bool value) {
        return "  <ConfigBit ID=\"" + QByteArray::number(id) + "\" Name=\"x\" Value=\"" +
               (value ? "true" : "false") + "\"/>\n";
    }
    // Far more attributes than any configuration element carries.
    static QByteArray ManyAttributes(int count) {
        QByteArray out;
        for (int i = 0; i < count; ++i)
            out += " a" + QByteArray::number(i) + "=\"1\"";
        return out;
    }
    // The value goes into the text unescaped, so a test can pass a character reference such as
    // &#10; and leave its decoding to the XML reader.
    static QByteArray Item(const char* kind, int id, const QByteArray& value) {
        return QByteArray("  <") + kind + " ID=\"" + QByteArray::number(id) + "\" Name=\"x\" Value=\"" +
               value + "\"/>\n";
    }

    QTemporaryDir Dir;
    TCmdHarness Harness;
};

TEST_F(TRConfigFileTest, VersionsAndFormatErrors) {
    // An empty token means that loading must succeed, and only then is VersionID compared; it
    // counts from 0, so 3.00 is 2. The spellings 1, 1.0 and 1.00 are the same version. Among the
    // format errors are a missing Value, an ID used twice, a byte that is no number and an element
    // with 1000 extra attributes.
    struct {
        QString Version;
        QByteArray Children;
        std::string Token;
        int VersionID;
    } cases[] = {
        {"1.0", Bit(2, true), "", 0},
        {"1.00", Bit(2, true), "", 0},
        {"1", Bit(2, true), "", 0},
        {"3.00", Bit(4, true), "", 2},
        {"4.00", Bit(2, true), "FILE_UNSUPPORT", -1},
        {"0.00", Bit(2, true), "FILE_UNSUPPORT", -1},
        {"-1.00", Bit(2, true), "FILE_UNSUPPORT", -1},
        {"one", Bit(2, true), "FILE_UNSUPPORT", -1},
        {"", Bit(2, true), "FILE_UNSUPPORT", -1},
        {QString(), Bit(2, true), "FILE_FORMAT", -1},
        {"1.00", "  <ConfigBit ID=\"2\" Name=\"NODE\"/>\n", "FILE_FORMAT", -1},
        {"1.00", Bit(2, true) + Bit(2, false), "FILE_FORMAT", -1},
        {"1.00", Item("ConfigByte", 17, "x"), "FILE_FORMAT", -1},
        {"1.00", Bit(2, true).replace("/>", ManyAttributes(1000) + "/>"), "FILE_FORMAT", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(S(c.Version) + " " + c.Children.toStdString());
        TConfig config;
        EXPECT_EQ(Raised([&] { cmd::LoadTRConfigXML(config, Xml(c.Version, c.Children)); }), c.Token);
        if (c.Token.empty()) {
            EXPECT_EQ(config.VersionID, c.VersionID);
        }
    }
}

TEST_F(TRConfigFileTest, RulesOfDefinitionOne) {
    struct {
        QByteArray Children;
        bool Holds;
    } cases[] = {
        {Bit(2, true), true},
        {Bit(1, true) + Bit(2, false), true},
        {Bit(1, true) + Bit(9, true), false},   // conflict
        {Bit(1, false) + Bit(2, false), false}, // missing
        {Bit(1, true) + Bit(23, true), false},  // invalid
        {Bit(2, true) + Bit(9, true) + Bit(13, true), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Children.toStdString());
        TConfig config;
        // Loading accepts a combination that breaks a rule; the violation only appears when
        // CheckConfigRules is called.
        cmd::LoadTRConfigXML(config, Xml("1.00", c.Children));
        EXPECT_EQ(CheckConfigRules(config), c.Holds);
    }
}

TEST_F(TRConfigFileTest, BytesAndSecretsFromTheElements) {
    TConfig config;
    // The selectors 301 and 304 decide how the passwords 302 and 305 are read. With 1 the text
    // "abc" gives the three characters 61 62 63 in hex; with 0 it is read as hex digits, and the
    // odd last digit is filled up with a zero to AB C0.
    cmd::LoadTRConfigXML(
        config, Xml("3.00", Item("ConfigFrameCheck", 300, "true") + Item("ConfigBits", 301, "1") +
                                Item("ConfigEditPwd", 302, "abc") + Item("ConfigBits", 304, "0") +
                                Item("ConfigEditPwd", 305, "abc") + Item("ConfigText", 201, "a&#10;b")));
    cmd::BuildConfigOrRaise(config);
    // Element 300 is set in the file and lands in byte 0; 303 is left out, so byte 2 keeps its
    // default of 0.
    EXPECT_EQ(config.DataE[0], 1);
    EXPECT_EQ(config.DataE[2], 0);
    // The line feed in the note is turned into a carriage return and line feed.
    EXPECT_EQ(config.Element[201].MemoValue, "a\r\nb");
    const TPWDByte ascii = {'a', 'b', 'c'};
    const TPWDByte hex = {0xAB, 0xC0};
    EXPECT_EQ(config.PWDAccess, ascii);
    EXPECT_EQ(config.PWDUser, hex);

    // RF band 1 and dual channel, everything else of the radio programming off.
    TConfig radio;
    // Elements 108 and 109 are on by default, so 108 has to be switched off explicitly to clear
    // bit 7 of byte 7.
    cmd::LoadTRConfigXML(radio, Xml("2.00", Item("ConfigBits", 101, "1") + Bit(109, true) + Bit(108, false) +
                                                Bit(106, false) + Bit(107, false) + Bit(117, false) +
                                                Bit(112, true)));
    cmd::BuildConfigOrRaise(radio);
    // The band fills the two low bits of byte 11. Element 112 would be bit 4 of the same byte, but
    // it is read-only, so its "true" in the file has no effect and the byte stays 1.
    EXPECT_EQ(radio.DataE[11], 1);
    // Bit 0 comes from element 109. Bit 1 belongs to no element of the table and is set all the
    // same.
    EXPECT_EQ(radio.DataE[7], 3);

    TConfig bad;
    cmd::LoadTRConfigXML(bad, Xml("3.00", Item("ConfigBits", 301, "0") + Item("ConfigEditPwd", 302, "zz")));
    // Text that is not hex passes the loading and is rejected only when the bytes are built.
    EXPECT_EQ(Raised([&] { cmd::BuildConfigOrRaise(bad); }), "FILE_INVALID_DATA");
}

TEST_F(TRConfigFileTest, TrcnfgFilesAreCheckedAgainstTheModule) {
    auto file = [&](uint8_t version, bool goodCheck) {
        QByteArray b(34, '\0');
        b[1] = char(0x18);
        b[17] = char(52);
        b[30] = char(version);
        b[32] = char(0x83);
        b[33] = char(0xFE);
        // The check byte starts at 0x5F and takes in bytes 1 to 31 by exclusive or. Bytes 32 and
        // 33 are not covered. For version 3 that is 0x5F ^ 0x18 ^ 0x34 ^ 0x03 = 0x70; the bad
        // variant flips the lowest bit.
        uint8_t check = 0x5F;
        for (int i = 1; i <= 31; ++i) {
            check ^= uint8_t(b[i]);
        }
        b[0] = char(goodCheck ? check : check ^ 1);
        return Write("m.trcnfg", b);
    };
    struct {
        uint8_t Version;
        uint8_t OS;
        int Result;
    } cases[] = {{3, 0x3A, 1}, {2, 0x40, 1}, {2, 0x38, 0}, {3, 0x40, 0}, {1, 0x33, 1}};
    // A version that does not suit the OS gives 1 instead of an exception, and the data is filled
    // in either way, so the values below hold in all five cases.
    for (const auto& c : cases) {
        TConfig config;
        EXPECT_EQ(cmd::CheckTRCNFGFile(config, file(c.Version, true), c.OS), c.Result);
        // Byte 1 goes in as 0x18 and comes out as 0x1C: bit 2 is set whatever the file says.
        EXPECT_EQ(config.DataF[1], 0x1C);
        EXPECT_EQ(config.DataF[17], 52);
        EXPECT_EQ(config.DataE[7], 0x83);
        // Of 0xFE only the two band bits are kept, which leaves 2.
        EXPECT_EQ(config.DataE[11], 2);
    }
    TConfig config;
    // Version 2 with OS 0x38 is a matching pair in the table above, so here the check byte alone
    // causes the error. The next two calls have a correct check byte and fail by version: 0 is a
    // format error, 4 is unsupported.
    EXPECT_EQ(Raised([&] { cmd::CheckTRCNFGFile(config, file(2, false), 0x38); }), "FILE_CRC");
    EXPECT_EQ(Raised([&] { cmd::CheckTRCNFGFile(config, file(0, true), 0x38); }), "FILE_FORMAT");
    EXPECT_EQ(Raised([&] { cmd::CheckTRCNFGFile(config, file(4, true), 0x38); }), "FILE_UNSUPPORT");
    EXPECT_EQ(Raised([&] { cmd::CheckTRCNFGFile(config, Write("s.trcnfg", "short"), 0x38); }), "FILE_READ");
}

class ConvertCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The target has the source's name with another extension and lies in the same directory.
        // The space in the name has to survive the command line and the messages.
        Source = Dir.filePath("My config.xml");
        Target = Dir.filePath("My config.trcnfg");
        QFile f(Source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\"?>\n<TRConfiguration Version=\"2.00\">\n"
                "  <ConfigBits ID=\"101\" Name=\"RF band\" Value=\"1\"/>\n"
                "  <ConfigByte ID=\"17\" Name=\"TX power\" Value=\"3\"/>\n"
                "  <ConfigBit ID=\"13\" Name=\"UART\" Value=\"true\"/>\n"
                "  <ConfigText ID=\"201\" Name=\"Note\" Value=\"free text\"/>\n"
                "</TRConfiguration>\n");
    }
    QTemporaryDir Dir;
    QString Source, Target;
};

TEST_F(ConvertCommandTest, WritesTheTrcnfgByteForByte) {
    const TRunResult r = RunTool({"-x", Source});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(S(r.Out), S("\nCreated file " + Target + "\n\n"));
    // Most bytes come from the defaults of definition 2.00; the XML only changes the band, the
    // power and ID 13. Byte 1 is 0xF8 from IDs 4 to 8 plus the fixed bit 2. Byte 2 is 0x02 from ID
    // 10 plus 0x10 from ID 13. Byte 8 has the file's 3 instead of 7. Byte 17 stays 52 although
    // band 1 is chosen, since the factory value 104 is not applied here. Byte 0 is 0x5F combined
    // by exclusive or with bytes 1 to 31, which gives 0xAC.
    QByteArray expected(34, '\0');
    expected[0] = char(0xAC);
    expected[1] = char(0xFC);
    expected[2] = char(0x12);
    expected[6] = char(42);
    expected[8] = char(3);
    expected[10] = char(6);
    expected[11] = char(6);
    expected[17] = char(52);
    expected[18] = char(2);
    expected[30] = char(2);
    expected[32] = char(0x83);
    expected[33] = char(1);
    EXPECT_EQ(ReadFileBytes(Target).toHex(' ').toStdString(), expected.toHex(' ').toStdString());
}

TEST_F(ConvertCommandTest, AsksBeforeOverwriting) {
    {
        // The inner block closes the file, so its content is written out before the tool looks at
        // it.
        QFile old(Target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    const TRunResult no = RunToolWithInput({"-x", Source}, "n\n");
    EXPECT_EQ(no.ExitCode, 0);
    EXPECT_EQ(ReadFileBytes(Target), "old");
    // The "x" is no answer and brings the question up a second time; "Yes" is accepted like "y".
    const TRunResult yes = RunToolWithInput({"-x", Source}, "x\nYes\n");
    EXPECT_EQ(yes.ExitCode, 0);
    const QString question = "Do you want to overwrite it? (y/n): ";
    EXPECT_EQ(S(yes.Out), S("\nFile " + Target + " exists.\n" + question + question + "\nCreated file " +
                            Target + "\n\n"));
    EXPECT_EQ(ReadFileBytes(Target).size(), 34);
}

// An input that ends before an answer (a script's, or one without line ends from a device) is
// asked once and leaves the file as "n" does, saying so, even when a "y" follows far behind.
TEST_F(ConvertCommandTest, AnInputWithoutAnAnswerKeepsTheFile) {
    {
        QFile old(Target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    const QString question = "Do you want to overwrite it? (y/n): ";
    // Both inputs must behave alike: one is empty, the other is a single line of 64 KiB of zero
    // bytes with the "y" at its end.
    for (const QByteArray& input : {QByteArray(), QByteArray(64 * 1024, '\0') + "y\n"}) {
        const TRunResult r = RunToolWithInput({"-x", Source}, input);
        EXPECT_EQ(r.ExitCode, 0) << input.size();
        EXPECT_EQ(S(r.Out), S("\nFile " + Target + " exists.\n" + question + "\n\n")) << input.size();
        EXPECT_EQ(S(r.Err), S(" No answer. The file was not overwritten.\n")) << input.size();
        EXPECT_EQ(ReadFileBytes(Target), "old");
    }
}

TEST_F(ConvertCommandTest, FailuresOfTheCommand) {
    // Each failure has its own exit code: 40 for a source that does not exist, 15 for the missing
    // file argument, 47 for a broken rule (here IDs 9 and 13 together) and 45 for an unsupported
    // version.
    EXPECT_EQ(RunTool({"-x", Dir.filePath("none.xml")}).ExitCode, 40);
    EXPECT_EQ(RunTool({"-x"}).ExitCode, 15);
    QFile f(Source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<TRConfiguration Version=\"2.00\"><ConfigBit ID=\"9\" Name=\"SPI\" Value=\"true\"/>"
            "<ConfigBit ID=\"13\" Name=\"UART\" Value=\"true\"/></TRConfiguration>");
    // The file has to be closed before the tool runs, or the text could still sit in the buffer of
    // f.
    f.close();
    EXPECT_EQ(RunTool({"-x", Source}).ExitCode, 47);
    EXPECT_FALSE(QFile::exists(Target));
    // A version the tool cannot map is unsupported, whether it is negative or no number at all.
    for (const QByteArray version : {"-2.00", "two"}) {
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("<TRConfiguration Version=\"" + version + "\"><ConfigBit ID=\"2\" Name=\"NODE\" "
                "Value=\"true\"/></TRConfiguration>");
        f.close();
        EXPECT_EQ(RunTool({"-x", Source}).ExitCode, 45) << version.toStdString();
        EXPECT_FALSE(QFile::exists(Target));
    }
}

} // namespace
