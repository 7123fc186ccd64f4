/*
 * Reads definitions of the TR configuration through LoadKROConfig and checks the resulting
 * TConfig, the return code, the message box requests and the Output log. Two sources feed it: the
 * definition files in ORVA_CONFIG_DIR, and small XML texts put together by Definition and Group.
 * Load writes such a text to a temporary folder, runs the loader with recorders in place and hands
 * back what it saw. The tests then go from groups, elements and rules to the failures, and end
 * with what a second load into the same TConfig keeps.
 */
#include "common/config.h"
#include "common/kro.h"

#include "fixturefolder.h"
#include "testpaths.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

const QList<TVersion> kVersions = TKRO::KnownVersions();

// Attributes shared by the bit elements. ID and Memory are left out because the tests vary them
// and put them in front. The upper-case TRUE is deliberate input: it has to read as true.
const QByteArray kBit =
    "Name=\"B\" Tooltip=\"t\" ReadOnly=\"false\" Address=\"7\" BitIndex=\"3\" Value=\"TRUE\" "
    "Left=\"1\" Top=\"2\" Height=\"3\" Width=\"4\"";

// Builds the root group. Its Version attribute decides which version the loader sees, not the name
// of the file it is saved under.
QByteArray Definition(const QByteArray& body, const QByteArray& version = "2.00") {
    return "<ConfigGroup Name=\"Configurations\" Version=\"" + version + "\">" + body + "</ConfigGroup>";
}

// Help has to be present here, because a group without it is skipped together with its elements.
// Its value 210 is expected again as HelpContextID.
QByteArray Group(const QByteArray& elements, const QByteArray& name = "G") {
    return "<ConfigGroup Name=\"" + name + "\" Tooltip=\"tip\" Help=\"210\">" + elements + "</ConfigGroup>";
}

// What one load left behind, copied out so that a test can look at it after the folder and the
// recorders are gone.
struct TLoad {
    uint8_t Result;
    TConfig Config;
    std::vector<TMessageRequest> Messages;
    QStringList Log;
};

// Both recorders are created before the loader runs, since they have to be in place when it
// reports. The file name stays the same for every text, so a document of version 4.00 also lies
// under a 2_00 name and is still refused by its own Version attribute.
TLoad Load(const QByteArray& xml) {
    TFixtureFolder dir;
    const QString file = dir.Write("TR_config_2_00.xml", xml);
    TLoad r;
    TMessageRecorder rec;
    TOutputLogRecorder log; // the Output log takes the failure line unless a caller takes it
    r.Result = LoadKROConfig(r.Config, file, kVersions, true);
    r.Messages = rec.Messages;
    r.Log = log.Lines;
    return r;
}

} // namespace

// Runs the same checks over the three definition files. A change to one of those files that adds
// or drops a group or a rule must be matched in the table.
TEST(TRConfigDefinition, ShippedDefinitionsLoad) {
    struct Expect {
        int id;
        int versionID;
        int groups;
        int conflicts, missing, invalid, context;
    };
    // Columns: file index, expected VersionID, number of groups, then the numbers of conflict,
    // missing, invalid and context rules.
    const Expect expects[] = {{0, 0, 3, 5, 1, 2, 0}, {1, 1, 3, 4, 0, 0, 0}, {2, 2, 4, 4, 0, 0, 2}};
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.id);
        TMessageRecorder rec;
        TConfig config;
        EXPECT_EQ(
            LoadKROConfig(config, QDir(ORVA_CONFIG_DIR).filePath(TRConfigFileName(e.id)), kVersions, true),
            0);
        EXPECT_TRUE(rec.Messages.empty());
        EXPECT_EQ(config.VersionID, e.versionID);
        EXPECT_EQ(config.ElementGroup.size(), e.groups);
        EXPECT_EQ(config.Rules.RulesConflict.size(), e.conflicts);
        EXPECT_EQ(config.Rules.RulesMissing.size(), e.missing);
        EXPECT_EQ(config.Rules.RulesInvalid.size(), e.invalid);
        EXPECT_EQ(config.Rules.RulesContext.size(), e.context);
        // Every data element of the definitions has its default; frames, texts and lists have none.
        for (const TElementCnfg& el : config.Element) {
            const bool data = el.TypeV != ConfigFrame && el.TypeV != ConfigText && el.TypeV != ConfigMemo &&
                              el.TypeV != ConfigBitList;
            // Comparing with data checks both directions: a data element without a default fails,
            // and so does a frame, text, memo or list that has one.
            EXPECT_EQ(config.DefaultValues.contains(el.ID), data) << el.ID;
        }
        // value() gives a default-constructed element for an absent id and inserts nothing, so a
        // missing element shows up here as a wrong number and not as a crash.
        EXPECT_EQ(config.Element.value(102).Byte_Value, 52);
        EXPECT_EQ(config.Element.value(102).Byte_Max, e.id == 0 ? 188 : 255);
        EXPECT_EQ(config.Element.value(18).Byte_Value, e.id == 0 ? 5 : 0);
        EXPECT_EQ(config.Element.value(101).Bits_Values, (QStringList{"868 MHz", "916 MHz", "433 MHz"}));
        EXPECT_EQ(config.Element.value(101).Bits_Value, e.id == 2 ? 0 : 2);
        EXPECT_EQ(config.Element.value(109).Bit_ListIndex, 1); // RFPGM is the first list
        EXPECT_EQ(config.Element.value(21).Name, e.id == 0 ? "KRO via SPI" : "Node KRO interface");
        // The set of ids differs by version: 1 exists in the first definition alone, 12 in the
        // first two, and 25 from the second on.
        EXPECT_EQ(config.Element.contains(1), e.id == 0);
        EXPECT_EQ(config.Element.contains(12), e.id != 2);
        EXPECT_EQ(config.Element.contains(25), e.id != 0);
    }
}

// Memory tells where an element's value belongs. The page mixes four values, 0 to 3, and a wrong
// one would send a password or a check box to another store.
TEST(TRConfigDefinition, ShippedSecurityPageMemories) {
    TMessageRecorder rec;
    TConfig config;
    // Has to be an ASSERT: the last lines index RulesContext[0], which would be out of range after
    // a failed load.
    ASSERT_EQ(LoadKROConfig(config, QDir(ORVA_CONFIG_DIR).filePath("TR_config_3_00.xml"), kVersions, true),
              0);
    EXPECT_EQ(config.Element.value(300).Memory, 0);
    EXPECT_EQ(config.Element.value(303).Memory, 0);
    EXPECT_EQ(config.Element.value(310).Memory, 0);
    EXPECT_EQ(config.Element.value(301).Memory, 3);
    EXPECT_EQ(config.Element.value(301).Bits_Mask, 0);
    EXPECT_EQ(config.Element.value(302).Memory, 2);
    EXPECT_EQ(config.Element.value(305).Memory, 1);
    EXPECT_EQ(config.Element.value(305).EditPwd_Address, 32);
    EXPECT_EQ(config.DefaultValues.value(302).EditPwd_Size, 16);
    // A rule keeps its list of ids as the text from the file. State false means that the targets
    // follow the trigger directly; true would invert it.
    EXPECT_EQ(config.Rules.RulesContext[0].Text, "301,302");
    EXPECT_FALSE(config.Rules.RulesContext[0].State);
}

// A group's help context is a number like any other of the file; a text that is none gives -1.
TEST(TRConfigDefinition, GroupHelpContexts) {
    // $D2 is hexadecimal, 13 * 16 + 2 = 210, and 0x10 is 16. The groups are empty on purpose: a
    // group without elements still counts.
    const TLoad r = Load(Definition("<ConfigGroup Name=\"A\" Tooltip=\"t\" Help=\"$D2\"/>"
                                    "<ConfigGroup Name=\"B\" Tooltip=\"t\" Help=\"0x10\"/>"
                                    "<ConfigGroup Name=\"C\" Tooltip=\"t\" Help=\"none\"/>"
                                    "<ConfigGroup Name=\"D\" Tooltip=\"t\" Help=\"-7\"/>"));
    ASSERT_EQ(r.Result, 0);
    ASSERT_EQ(r.Config.ElementGroup.size(), 4);
    EXPECT_EQ(r.Config.ElementGroup[0].HelpContextID, 210);
    EXPECT_EQ(r.Config.ElementGroup[1].HelpContextID, 16);
    EXPECT_EQ(r.Config.ElementGroup[2].HelpContextID, -1);
    EXPECT_EQ(r.Config.ElementGroup[3].HelpContextID, -7);
}

// One document with each kind of element, arranged so that order matters: a frame or a frame check
// gives its caption to the elements after it, and a new group starts again with its own name.
TEST(TRConfigDefinition, ElementsGroupsAndCaptions) {
    const TLoad r = Load(Definition(
        "<ConfigGroup Name=\"NoHelp\" Tooltip=\"x\"><ConfigBit ID=\"50\" Memory=\"1\" " + kBit +
        "/></ConfigGroup>" +
        Group("<ConfigFrame Left=\"1\" ID=\"60\" Top=\"1\" Height=\"1\" Width=\"1\" Name=\"Frame A\"/>"
              "<ConfigBit ID=\"1\" Memory=\"3\" " +
                  kBit +
                  "/>"
                  "<Unknown/>"
                  "<ConfigBits Name=\"Bits\" ID=\"2\" Tooltip=\"t\" Space=\"5\" Address=\"0x0B\" "
                  "Mask=\"256\" Value=\"$1\" "
                  "Memory=\"3\" Values=\"0:HEX;1:ASCII\" ReadOnly=\"0\" Left=\"1\" Top=\"1\" Height=\"1\" "
                  "Width=\"1\"/>"
                  "<ConfigFrameCheck Name=\"Check\" ID=\"3\" Tooltip=\"t\" Address=\"0\" Value=\"false\" "
                  "Left=\"1\" Top=\"1\" "
                  "Height=\"1\" Width=\"1\" Memory=\"3\" ReadOnly=\"false\" Restart=\"true\"/>"
                  "<ConfigByte Name=\"Byte\" ID=\"4\" Tooltip=\"t\" Space=\"1\" Address=\"9\" Min=\"0\" "
                  "Max=\"64\" Value=\"$20\" "
                  "Left=\"1\" Top=\"1\" Height=\"1\" Width=\"1\" Memory=\"3\" ReadOnly=\"false\"/>",
              "Page") +
        Group("<ConfigBitList Name=\"List\" ID=\"70\" Left=\"1\" Top=\"1\" Height=\"1\" Width=\"1\">"
              "<Whatever ID=\"5\" Memory=\"3\" " +
                  kBit + "/><ConfigBit ID=\"6\" Memory=\"1\" " + kBit +
                  "/></ConfigBitList>"
                  "<ConfigBytes Name=\"Bytes\" ID=\"7\" Tooltip=\"t\" Size=\"3\" Address=\"1\" Min=\"0\" "
                  "Max=\"FFFFFF\" Value=\"A0B\" "
                  "Left=\"1\" Top=\"1\" Height=\"1\" Width=\"1\" Space=\"1\" Restart=\"1\" Memory=\"3\" "
                  "ReadOnly=\"false\"/>"
                  "<ConfigInt Name=\"Int\" ID=\"8\" Tooltip=\"t\" Size=\"4\" Address=\"1\" Min=\"-5\" "
                  "Max=\"4294967295\" Value=\"12\" "
                  "Left=\"1\" Top=\"1\" Height=\"1\" Width=\"1\" Space=\"1\" Restart=\"false\" Memory=\"0\" "
                  "ReadOnly=\"false\"/>"
                  "<ConfigEditPwd Name=\"Pwd\" ID=\"9\" Tooltip=\"t\" Space=\"1\" Address=\"0\" "
                  "Value=\"secret\" Left=\"1\" "
                  "Top=\"1\" Height=\"1\" Width=\"1\" Memory=\"2\" ReadOnly=\"false\" Size=\"16\" "
                  "Restart=\"false\"/>"
                  "<ConfigMemo Left=\"1\" ID=\"10\" Top=\"1\" Tooltip=\"t\" Height=\"1\" Width=\"1\"/>",
              "Second")));
    // The message text is taken only if there is one, as Messages[0] on an empty vector would be
    // undefined behaviour just when the test wants to explain a failure.
    ASSERT_EQ(r.Result, 0) << (r.Messages.empty() ? "" : r.Messages[0].Text.toStdString());
    EXPECT_TRUE(r.Messages.empty());
    const TConfig& c = r.Config;
    // The group without "Help" is skipped with its element; the next group takes its index.
    ASSERT_EQ(c.ElementGroup.size(), 2);
    EXPECT_EQ(c.ElementGroup[0].Name, "Page");
    EXPECT_EQ(c.ElementGroup[0].HelpContextID, 210);
    EXPECT_FALSE(c.Element.contains(50));
    // Indexes count the kept groups. If the skipped group had used up a number, this element would
    // be in group 1 and the next one in group 2.
    EXPECT_EQ(c.Element.value(1).ElementGroup, 0);
    EXPECT_EQ(c.Element.value(6).ElementGroup, 1);

    EXPECT_EQ(c.Element.value(1).Memory, 0); // a bit directly in a group: 3 becomes 0
    EXPECT_TRUE(c.Element.value(1).Bit_Value);
    EXPECT_EQ(c.Element.value(1).Bit_Index, 3);
    EXPECT_EQ(c.Element.value(1).Bit_ListIndex, 0);
    EXPECT_EQ(c.Element.value(1).GroupName, "Frame A");
    EXPECT_EQ(c.Element.value(2).Memory, 3); // bits keep 3
    // The mask 256 is 0x100, which has no bit within the low eight, so 0 is left and the load does
    // not fail.
    EXPECT_EQ(c.Element.value(2).Bits_Mask, 0);
    EXPECT_EQ(c.Element.value(2).Bits_Value, 1);
    EXPECT_EQ(c.Element.value(2).Bits_ValuesCnt(), 2);
    EXPECT_EQ(c.Element.value(2).Bits_Values, (QStringList{"HEX", "ASCII"}));
    // Memory 3 becomes 0 for a frame check, as it does for the single bit above and the byte
    // below, while the bits element keeps its 3.
    EXPECT_EQ(c.Element.value(3).Memory, 0);
    EXPECT_EQ(c.Element.value(3).GroupName, "Page");  // a frame check takes its group's name
    EXPECT_EQ(c.Element.value(4).GroupName, "Check"); // ... and names what follows it
    // The $ prefix marks hexadecimal: $20 is 2 * 16 = 32.
    EXPECT_EQ(c.Element.value(4).Byte_Value, 0x20);
    EXPECT_EQ(c.Element.value(4).Memory, 0);
    // Bits of a list: any element name, Memory kept, the list's number and caption.
    EXPECT_EQ(c.Element.value(70).BitListIndex, 1);
    // Inside a list the tag name is ignored, so an element called Whatever is read as a bit.
    // Directly in a group an unknown tag is skipped instead, as <Unknown/> is above.
    EXPECT_EQ(c.Element.value(5).TypeV, ConfigBit);
    EXPECT_EQ(c.Element.value(5).Memory, 3);
    EXPECT_EQ(c.Element.value(5).Bit_ListIndex, 1);
    EXPECT_EQ(c.Element.value(5).GroupName, "List");
    // ConfigBytes values are hexadecimal without a prefix: A0B is 10 * 256 + 11 = 2571.
    EXPECT_EQ(c.Element.value(7).Bytes_Value, 0xA0B);
    EXPECT_EQ(c.Element.value(7).Bytes_Max, 0xFFFFFF);
    EXPECT_EQ(c.Element.value(8).Int_Min, -5);
    // 4294967295 is 2^32 - 1, so its 32 bits are all set, which reads as -1 in a signed number.
    EXPECT_EQ(c.Element.value(8).Int_Max, -1); // kept to its low 32 bits
    EXPECT_EQ(c.Element.value(9).EditPwd_Value, "secret");
    EXPECT_EQ(c.DefaultValues.value(9).EditPwd_Size, 16);
    // A memo and a list have no value of their own and so no default.
    EXPECT_FALSE(c.DefaultValues.contains(10));
    EXPECT_FALSE(c.DefaultValues.contains(70));
    EXPECT_TRUE(c.DefaultValues.value(1).Bit_Value);
    EXPECT_EQ(c.DefaultValues.value(7).Bytes_Value, 0xA0B);
}

// Result 2 stands for a text whose structure is wrong, such as an unknown child or a missing
// attribute. Result 1 covers a version that is not known, a value that cannot be read, a duplicate
// id and broken XML. The message depends on the kind, the log line does not.
TEST(TRConfigDefinition, FailuresGiveTheirResultAndMessage) {
    const QString format =
        "The default TR configuration file does not contain valid data.\rReinstall ORVA IDE.";
    const QString version = "Not supported version.\rUpgrade ORVA IDE, please.";
    const QString opening = "TR configuration opening error.";
    // Left open, without Value and without the closing of the tag, so that a case can leave Value
    // out, give a bad one or add an attribute.
    const QByteArray byte =
        "<ConfigByte Name=\"Byte\" ID=\"4\" Tooltip=\"t\" Space=\"1\" Address=\"9\" Min=\"0\" "
        "Max=\"64\" Left=\"1\" Top=\"1\" Height=\"1\" Width=\"1\" Memory=\"3\" ReadOnly=\"false\" ";
    // Size 1 is replaced in the cases that need a field wider than the value can hold: 9 for
    // ConfigBytes, 5 for ConfigInt.
    const QByteArray bytes =
        "<ConfigBytes Name=\"Bytes\" ID=\"7\" Tooltip=\"t\" Size=\"1\" Address=\"1\" Min=\"0\" "
        "Max=\"FF\" Left=\"1\" Top=\"1\" Height=\"1\" Width=\"1\" Space=\"1\" Restart=\"1\" "
        "Memory=\"3\" ReadOnly=\"false\" ";
    struct Case {
        const char* what;
        QByteArray xml;
        uint8_t result;
        QString text;
    };
    // The odd versions test the arithmetic. 300 has no dot and must not pass as 3.00. 2^55 times
    // 256 is 2^63, one past the largest signed 64-bit number. 72057594037927938 is 2^56 + 2, and
    // times 256 in 64 bits it would leave 512, the same as 2 * 256. Among the values, a bare FF is
    // no number for ConfigByte, while ConfigBytes takes bare FF and refuses $FF.
    const Case cases[] = {
        {"no version", "<ConfigGroup>" + Group("") + "</ConfigGroup>", 2, format},
        {"unknown root child", Definition("<Page/>"), 2, format},
        {"missing attribute", Definition(Group(byte + "/>")), 2, format},
        {"unknown attribute", Definition(Group(byte + "Value=\"1\" Colour=\"red\"/>")), 2, format},
        {"unknown rule child", Definition("<ConfigRules><Rule/></ConfigRules>"), 2, format},
        {"bad rule form", Definition("<ConfigRules><Rules ID=\"1\" Conflict=\"2\" Not=\"x\"/></ConfigRules>"),
         2, format},
        {"short rule", Definition("<ConfigRules><Rules ID=\"1\" Conflict=\"2\"/></ConfigRules>"), 1, opening},
        {"version 4", Definition("", "4.00"), 1, version},
        {"version 300", Definition("", "300"), 1, version},
        {"version of 2 to the 55th", Definition("", "36028797018963968"), 1, version},
        {"version that wraps onto 2.00 when multiplied", Definition("", "72057594037927938.00"), 1, version},
        {"bad number", Definition(Group(byte + "Value=\"FF\"/>")), 1, opening},
        {"prefixed bytes value", Definition(Group(bytes + "Value=\"$FF\"/>")), 1, opening},
        {"bytes wider than their value",
         Definition(Group(QByteArray(bytes).replace("Size=\"1\"", "Size=\"9\"") + "Value=\"FF\"/>")), 1,
         opening},
        {"integer wider than its value",
         Definition(Group(QByteArray(bytes)
                              .replace("Size=\"1\"", "Size=\"5\"")
                              .replace("ConfigBytes", "ConfigInt")
                              .replace("Max=\"FF\"", "Max=\"255\"") +
                          "Value=\"1\"/>")),
         1, opening},
        {"duplicate id", Definition(Group(byte + "Value=\"1\"/>" + byte + "Value=\"2\"/>")), 1, opening},
        {"malformed xml", "<ConfigGroup Version=\"2.00\">", 1, opening},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TLoad r = Load(c.xml);
        EXPECT_EQ(r.Result, c.result);
        // Exactly one message: a failure must not be reported a second time on its way out of the
        // nested reading.
        ASSERT_EQ(r.Messages.size(), 1u);
        EXPECT_EQ(r.Messages[0].Text, c.text);
        // An unsupported version is the one case shown as a warning, since the file may be sound
        // and the program too old for it.
        EXPECT_EQ(r.Messages[0].TitleMsg, c.text == version ? mtWarning : mtError);
        EXPECT_EQ(r.Messages[0].NWidth, c.text == opening ? 320 : 350);
        EXPECT_EQ(r.Log, QStringList{"<FONT color=\"#D20000\">TR configuration opening error</FONT>"});
    }
}

// Uses one rule of each kind. The id lists stay as text in the order written, "13,12" and not
// sorted, and Not="TRUE" ends up in State.
TEST(TRConfigDefinition, VersionSelectsIndexAndRulesAreKept) {
    const TLoad r = Load(Definition("<ConfigRules><Rules ID=\"9\" Conflict=\"13,12\" Message=\"Conflict!\"/>"
                                    "<Rules ID=\"0\" Missing=\"1,2\" Message=\"Missing!\"/>"
                                    "<Rules ID=\"23\" Invalid=\"1\" Message=\"Invalid!\"/>"
                                    "<Rules ID=\"300\" Context=\"301,302\" Not=\"TRUE\"/></ConfigRules>",
                                    "2.00"));
    ASSERT_EQ(r.Result, 0);
    EXPECT_EQ(r.Config.VersionID, 1);
    EXPECT_EQ(r.Config.Rules.RulesConflict[0].Text, "13,12");
    EXPECT_EQ(r.Config.Rules.RulesConflict[0].Message, "Conflict!");
    EXPECT_EQ(r.Config.Rules.RulesMissing[0].ID, 0);
    EXPECT_EQ(r.Config.Rules.RulesInvalid[0].ID, 23);
    EXPECT_TRUE(r.Config.Rules.RulesContext[0].State);
    // A successful load writes nothing to the Output log.
    EXPECT_TRUE(r.Log.isEmpty());
}

// Choices are separated by semicolons, and what stands before the colon is dropped:
// 10:Ten;11:Eleven gives the entries 0 and 1. The position in the list counts, not the number in
// the file.
TEST(TRConfigDefinition, ChoiceTexts) {
    struct Case {
        QByteArray values;
        QStringList choices;
    };
    // A semicolon at the end opens one more, empty choice. A text of 150 characters is cut to 100.
    const Case cases[] = {
        {"0:HEX;1:ASCII", {"HEX", "ASCII"}},
        {"0:HEX;1:ASCII;", {"HEX", "ASCII", ""}},
        {"10:Ten;11:Eleven", {"Ten", "Eleven"}},
        {"0:" + QByteArray(150, 'x'), {QString(100, 'x')}},
    };
    for (const Case& c : cases) {
        const TLoad r = Load(Definition(
            Group("<ConfigBits Name=\"Bits\" ID=\"2\" Tooltip=\"t\" Space=\"5\" Address=\"1\" Mask=\"3\" "
                  "Value=\"1\" "
                  "Memory=\"1\" Values=\"" +
                  c.values + "\" ReadOnly=\"0\" Left=\"1\" Top=\"1\" Height=\"1\" Width=\"1\"/>")));
        ASSERT_EQ(r.Result, 0);
        EXPECT_EQ(r.Config.Element.value(2).Bits_Values, c.choices) << c.values.constData();
    }
}

TEST(TRConfigDefinition, ReloadReplacesDefinitionButKeepsEditorData) {
    TFixtureFolder dir;
    TMessageRecorder rec;
    TConfig config;
    // Stands for what the editor holds: image bytes, values read from a file and the path. None of
    // it belongs to the definition, so a reload has to leave it alone.
    config.DataF[3] = 7;
    config.Values.insert(1, TCnfgValue());
    config.FFilePath = "kept";
    ASSERT_EQ(LoadKROConfig(config, QDir(ORVA_CONFIG_DIR).filePath("TR_config_1_00.xml"), kVersions, true),
              0);
    // The second load fails on purpose. The old definition is gone afterwards and not kept as a
    // fallback, so a caller must look at the result before it uses Element.
    EXPECT_EQ(LoadKROConfig(config, dir.Path() + "/missing.xml", kVersions, true), 1);
    EXPECT_TRUE(config.Element.isEmpty());
    EXPECT_TRUE(config.ElementGroup.isEmpty());
    EXPECT_EQ(config.DataF[3], 7);
    EXPECT_EQ(config.Values.size(), 1);
    EXPECT_EQ(config.FFilePath, "kept");
}
