/*
 * Loads KRO definition tables from XML files into a TKRO and checks both the tables and the
 * messages shown. The version id picks the file: 0 reads KRO_protocol_1_00.xml, 1 reads the 2_00
 * file, and 2 reads the 3_00 file followed by ORVA_standard_1_00.xml, which adds to the same
 * tables. Most tests write small files into a fixture folder, start a TMessageRecorder before the
 * load, and then compare. A load reports trouble through messages, so an empty recorder is part of
 * what a good file must give.
 */
#include "common/kro.h"

#include "fixturefolder.h"
#include "testpaths.h"
#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

// The carriage return is part of the expected text, since messages are compared whole. The
// standard file has its own wording, which also ends its first sentence with a full stop.
const QString kProtocolInvalid =
    "The default KRO configuration file does not contain valid data\rReinstall ORVA IDE.";

// A version-2 protocol file; %1 is placed in the commands section.
QByteArray Protocol2(const QByteArray& commands,
                     const QByteArray& hwp = "<HWP><Type Value=\"0x1\" Name=\"Demo\"/></HWP>") {
    // Sections count from 0 in the order written, so the hardware profiles are at 4 and the
    // commands at 5. Both number notations appear, 0xFF and $21. The range 0x20..0x22 overlaps the
    // single entry $21 on purpose: 0x20 and 0x22 become "User" while 0x21 has to stay "Mine".
    // Tests for id 2 write these same bytes as the 3_00 file.
    return "<KRO><P><NAdr><Adr V=\"0\" N=\"Coordinator\"/><Adr V=\"0xFF\" N=\"Broadcast\"/>"
           "<AdrOther R=\"1..239\" N=\"Node\"/></NAdr>"
           "<PNum><Peripheral V=\"2\" N=\"OS\" T=\"3\"/><Peripheral V=\"$21\" N=\"Mine\" T=\"7\"/>"
           "<PeripheralOther R=\"0x20..0x22\" N=\"User\" T=\"128\"/></PNum></P>"
           "<E><Err V=\"1\" T=\"General\"/></E><T><Type V=\"3\" N=\"OS type\"/></T><X><Type V=\"1\" "
           "N=\"Read\"/></X>" +
           hwp + "<C>" + commands + "</C></KRO>";
}

} // namespace

TEST(KRODefinition, ShippedFilesLoadWithoutMessages) {
    for (int id = 0; id < 3; ++id) {
        TMessageRecorder rec;
        TKRO kro;
        // The caller fills the version list; the load has to leave its three entries alone while
        // it replaces the tables.
        kro.Version = TKRO::KnownVersions();
        LoadKRODefinition(kro, ORVA_CONFIG_DIR, id);
        EXPECT_TRUE(rec.Messages.empty()) << id;
        EXPECT_EQ(kro.Version.size(), 3);
        EXPECT_FALSE(kro.DefinedPeripheral.NAdr.isEmpty());
        EXPECT_EQ(kro.DefinedPeripheral.NAdrOther.Max, 239);
        EXPECT_EQ(kro.DefinedPeripheral.PNum.value(2).Name, "OS");
        EXPECT_TRUE(kro.DefinedPeripheral.PCmd[3].has_value());
        EXPECT_FALSE(kro.DefinedErrorCode.isEmpty());
        // Both sides are booleans, so this checks two directions at once: profiles are empty for
        // id 0 and filled for ids 1 and 2. The next line does the same for makers, which come from
        // the standard file and so exist for id 2 alone.
        EXPECT_EQ(kro.DefinedHWProfile.isEmpty(), id == 0);
        EXPECT_EQ(kro.DefinedManufaktur.isEmpty(), id != 2);
    }
}

TEST(KRODefinition, ShippedStandardFileGivesQuantitiesAndMakers) {
    TMessageRecorder rec;
    TKRO kro;
    LoadKRODefinition(kro, ORVA_CONFIG_DIR, 2);
    const TPValIndex sensor = kro.DefinedPeripheral.PNum.value(0x5E);
    EXPECT_EQ(sensor.IndexName, "Sensor");
    EXPECT_EQ(sensor.ValueType.value(1).Name, "Temperature");
    EXPECT_EQ(sensor.ValueType.value(1).DataNum, 2);
    EXPECT_EQ(sensor.ValueType.value(1).Error, 32768.0);
    EXPECT_EQ(sensor.ValueType.value(140).Value, 140); // from a range
    EXPECT_TRUE(kro.DefinedPeripheralORVAAType.contains(0x5E));
    EXPECT_EQ(kro.DefinedManufaktur.value(1).Product.value(1), "Sensor node");
    EXPECT_EQ(kro.DefinedPeripheral.PCmd[0x4B]->value(0).ResponseBitmap, "Previous states");
}

TEST(KRODefinition, TablesFromAProtocolFile) {
    TFixtureFolder dir;
    // One element can define several commands: V="4..6" gives 4, 5 and 6, and d0..d3 gives four
    // numbered names. The reversed range 9..7 gives no command and no message.
    dir.Write(
        "KRO_protocol_2_00.xml",
        Protocol2(
            "<PeripheralType T=\"3\"><Cmd V=\"4..6\" N=\"Span\"><Q a=\"Addr\" d0..d3=\"Data\"/><R/></Cmd>"
            "<Cmd V=\"0\" N=\"Read\"><Q/><R x2..x5=\"Byte\" b=\"Tail\"/></Cmd>"
            "<Cmd V=\"9..7\" N=\"None\"><Q/><R/></Cmd></PeripheralType>"));
    TMessageRecorder rec;
    TKRO kro;
    LoadKRODefinition(kro, dir.Path(), 1);
    EXPECT_TRUE(rec.Messages.empty());
    const TPeripheral& p = kro.DefinedPeripheral;
    // An ASSERT, because the next line indexes the list and must not run past its end.
    ASSERT_EQ(p.NAdr.size(), 2);
    EXPECT_EQ(p.NAdr[1].Value, 0xFF);
    EXPECT_EQ(p.NAdrOther.Min, 1);
    EXPECT_EQ(p.NAdrOther.Name, "Node");
    // The range never overwrites a peripheral defined before it.
    EXPECT_EQ(p.PNum.value(0x21).Name, "Mine");
    EXPECT_EQ(p.PNum.value(0x22).Name, "User");
    EXPECT_EQ(p.PNum.value(0x22).PerType, 128);
    EXPECT_EQ(kro.DefinedHWProfile.value(1), "Demo");
    EXPECT_EQ(kro.DefinedPeripheralExtendedType.value(1), "Read");

    // Stops the test when type 3 has no commands, since the next line dereferences the optional.
    ASSERT_TRUE(p.PCmd[3].has_value());
    const auto& cmds = *p.PCmd[3];
    // The keys come back sorted, although command 0 is written after 4..6. Nothing from 9..7
    // appears.
    EXPECT_EQ(cmds.keys(), (QList<int32_t>{0, 4, 5, 6}));
    EXPECT_EQ(cmds.value(5).Name, "Span");
    // Names follow the order of the attributes: the single "Addr" first, then the expanded range.
    EXPECT_EQ(*cmds.value(4).Request, (QStringList{"Addr", "Data[0]", "Data[1]", "Data[2]", "Data[3]"}));
    // An empty R element means no response at all, not an empty list. Leaving the element out is a
    // different matter and makes the file invalid.
    EXPECT_FALSE(cmds.value(4).Response.has_value());
    EXPECT_FALSE(cmds.value(0).Request.has_value());
    // Indexes 2 to 5 give the same four names as 0 to 3.
    EXPECT_EQ(*cmds.value(0).Response, (QStringList{"Byte[0]", "Byte[1]", "Byte[2]", "Byte[3]", "Tail"}));
    // Type 0 has no PeripheralType element in the file, so its slot stays unset.
    EXPECT_FALSE(p.PCmd[0].has_value());
    // The commands of one range share their names instead of each holding a copy.
    EXPECT_EQ(cmds.value(4).Request->constData(), cmds.value(6).Request->constData());
}

TEST(KRODefinition, VersionOneHasNoHardwareProfiles) {
    TFixtureFolder dir;
    // The commands sit at position 4 in version 1.
    dir.Write("KRO_protocol_1_00.xml",
              "<KRO><P/><E/><T/><X/><C><PeripheralType T=\"1\"><Cmd V=\"1\" N=\"One\"><Q/><R/></Cmd>"
              "</PeripheralType></C></KRO>");
    TMessageRecorder rec;
    TKRO kro;
    // Id 0 selects the 1_00 file. The empty P, E, T and X elements still count as positions, which
    // is what puts C at 4.
    LoadKRODefinition(kro, dir.Path(), 0);
    EXPECT_TRUE(rec.Messages.empty());
    EXPECT_TRUE(kro.DefinedHWProfile.isEmpty());
    ASSERT_TRUE(kro.DefinedPeripheral.PCmd[1].has_value());
    EXPECT_EQ(kro.DefinedPeripheral.PCmd[1]->value(1).Name, "One");
}

TEST(KRODefinition, MissingHardwareProfileSectionLeavesProfilesAndCommandsEmpty) {
    TFixtureFolder dir;
    // Sections are taken by position: the commands at position 4 are read as hardware profiles
    // (they hold no "Type") and position 5 is missing. Nothing is said about it.
    dir.Write("KRO_protocol_2_00.xml",
              "<KRO><P/><E/><T><Type V=\"1\" N=\"Sensor\"/></T><X/><C><PeripheralType T=\"1\">"
              "<Cmd V=\"1\" N=\"One\"><Q/><R/></Cmd></PeripheralType></C></KRO>");
    TMessageRecorder rec;
    TKRO kro;
    LoadKRODefinition(kro, dir.Path(), 1);
    EXPECT_TRUE(rec.Messages.empty());
    EXPECT_TRUE(kro.DefinedHWProfile.isEmpty());
    EXPECT_FALSE(kro.DefinedPeripheral.PCmd[1].has_value());
    // The T section comes before the shifted ones, so it is still read from its right place.
    EXPECT_EQ(kro.DefinedPeripheralType.value(1), "Sensor");
}

TEST(KRODefinition, InvalidProtocolFilesKeepWhatWasReadAndStop) {
    struct Case {
        const char* what;
        QByteArray commands;
    };
    // Each entry breaks one rule inside the commands section, with valid sections before it. 256
    // is one more than a byte can hold. The last two use the ends of the 32-bit range: their
    // distance is 4294967295, which wraps to -1 in 32 bits and would pass for a short reversed
    // range, while the reversed one wraps to 1 and would pass for two items.
    const Case cases[] = {
        {"repeated command", "<PeripheralType T=\"3\"><Cmd V=\"1\" N=\"A\"><Q/><R/></Cmd><Cmd V=\"1\" "
                             "N=\"B\"><Q/><R/></Cmd></PeripheralType>"},
        {"command without response",
         "<PeripheralType T=\"3\"><Cmd V=\"1\" N=\"A\"><Q/></Cmd></PeripheralType>"},
        {"bad number", "<PeripheralType T=\"3\"><Cmd V=\"one\" N=\"A\"><Q/><R/></Cmd></PeripheralType>"},
        {"type out of range",
         "<PeripheralType T=\"256\"><Cmd V=\"1\" N=\"A\"><Q/><R/></Cmd></PeripheralType>"},
        {"bad data index",
         "<PeripheralType T=\"3\"><Cmd V=\"1\" N=\"A\"><Q d0..dx=\"D\"/><R/></Cmd></PeripheralType>"},
        {"data range reversed across the whole number range",
         "<PeripheralType T=\"3\"><Cmd V=\"1\" N=\"A\"><Q d2147483647..d-2147483648=\"D\"/><R/></Cmd>"
         "</PeripheralType>"},
        {"data range wider than a packet",
         "<PeripheralType T=\"3\"><Cmd V=\"1\" N=\"A\"><Q d-2147483648..d2147483647=\"D\"/><R/></Cmd>"
         "</PeripheralType>"},
    };
    for (const Case& c : cases) {
        TFixtureFolder dir;
        dir.Write("KRO_protocol_3_00.xml", Protocol2(c.commands));
        // This file is valid by itself, so an empty type list below can only mean that it was not
        // read.
        dir.Write("ORVA_standard_1_00.xml", "<S><P/><T><Type V=\"0x5E\" N=\"Sensor\"/></T></S>");
        TMessageRecorder rec;
        TKRO kro;
        LoadKRODefinition(kro, dir.Path(), 2);
        // Exactly one message is expected, and the ASSERT guards the index on the next line.
        ASSERT_EQ(rec.Messages.size(), 1u) << c.what;
        EXPECT_EQ(rec.Messages[0].Text, kProtocolInvalid) << c.what;
        // Error codes stand before the commands, so they were stored by the time the fault was met
        // and are not rolled back.
        EXPECT_EQ(kro.DefinedErrorCode.value(1), "General") << c.what;
        // The standard file is not read after an invalid protocol file.
        EXPECT_TRUE(kro.DefinedPeripheralORVAAType.isEmpty()) << c.what;
    }
}

TEST(KRODefinition, MissingFilesAndUnknownVersion) {
    TFixtureFolder dir;
    {
        TMessageRecorder rec;
        TKRO kro;
        // 7 matches none of the known ids, and the folder is still empty. The result is the
        // ordinary "not found" message.
        LoadKRODefinition(kro, dir.Path(), 7);
        ASSERT_EQ(rec.Messages.size(), 1u);
        EXPECT_EQ(rec.Messages[0].Text, "The default KRO configuration file not found.\rReinstall ORVA IDE.");
        // Loaded tells that a load was attempted, not that it succeeded: it is true even with no
        // tables.
        EXPECT_TRUE(kro.Loaded);
    }
    {
        // A missing protocol file for version id 2 still lets the standard file be read.
        dir.Write("ORVA_standard_1_00.xml", "<S><P/><T><Type V=\"0x5E\" N=\"Sensor\"/></T></S>");
        TMessageRecorder rec;
        TKRO kro;
        LoadKRODefinition(kro, dir.Path(), 2);
        ASSERT_EQ(rec.Messages.size(), 1u);
        // The one message is about the protocol file; the type from the standard file arrives all
        // the same.
        EXPECT_EQ(kro.DefinedPeripheralORVAAType, QList<uint8_t>{0x5E});
    }
    {
        // The reverse of the case above: the protocol file is now present and the standard file is
        // removed.
        dir.Write("KRO_protocol_3_00.xml", Protocol2(""));
        QFile::remove(dir.Path() + "/ORVA_standard_1_00.xml");
        TMessageRecorder rec;
        TKRO kro;
        LoadKRODefinition(kro, dir.Path(), 2);
        ASSERT_EQ(rec.Messages.size(), 1u);
        EXPECT_EQ(rec.Messages[0].Text,
                  "The default ORVA standard configuration file not found.\rReinstall ORVA IDE.");
    }
}

TEST(KRODefinition, StandardFileRules) {
    TFixtureFolder dir;
    dir.Write("KRO_protocol_3_00.xml", Protocol2(""));
    dir.Write("ORVA_standard_1_00.xml",
              "<S><P><PNum><Peripheral V=\"2\" N=\"Standard OS\" T=\"3\"/><Peripheral V=\"0x5E\" "
              "N=\"Sensor\" T=\"0x5E\"/>"
              "<PeripheralOther R=\"0x20..0x23\" N=\"Std\" T=\"9\"/></PNum></P>"
              "<T><Type V=\"0x5E\" N=\"Sensor type\"/></T>"
              "<SP><PeripheralType N=\"0x5E\" x=\"ignored\" I=\"Sensor\">"
              "<Cmd V=\"1\" N=\"Read\"><Q/><R bitmap=\"Bits\" d0..d1=\"D\"/></Cmd>"
              "<Value><Type value=\"1\" name=\"Temperature\" datasize=\"2\" calculation=\"x/16\" "
              "decimal=\"2\" unit=\"C\" error=\"0x8000\"/>"
              "<Type value=\"1\" name=\"Replaced\"/><Type value=\"10..12\" name=\"Ranged\" datasize=\"1\"/>"
              "<Type name=\"No number\"/></Value>"
              "<DeviceType><Type V=\"1..2\" N=\"Room\"/></DeviceType></PeripheralType>"
              "<PeripheralType N=\"0x70\" x=\"\" I=\"Orphan\"><Cmd V=\"0\" N=\"Go\"><Q/><R/></Cmd>"
              "<Value><Type value=\"1\" name=\"Skipped\"/></Value></PeripheralType></SP>"
              "<M><Firm V=\"1\" N=\"Maker\"><Product V=\"2\" N=\"Thing\"/><Other/></Firm></M></S>");
    TMessageRecorder rec;
    TKRO kro;
    LoadKRODefinition(kro, dir.Path(), 2);
    // Unknown parts such as the x attribute and the Other element inside Firm pass without a
    // message.
    EXPECT_TRUE(rec.Messages.empty());
    const auto& pnum = kro.DefinedPeripheral.PNum;
    EXPECT_EQ(pnum.value(2).Name, "Standard OS"); // replaces the protocol file's entry
    EXPECT_EQ(pnum.value(0x21).Name, "Mine");     // a range only adds where absent
    // The standard range 0x20..0x23 finds 0x20 to 0x22 already taken by the protocol file, so 0x23
    // is the one number it adds.
    EXPECT_EQ(pnum.value(0x23).Name, "Std");
    const TPValIndex sensor = pnum.value(0x5E);
    EXPECT_EQ(sensor.IndexName, "Sensor");
    EXPECT_EQ(sensor.ValueType.value(1).Name, "Replaced");
    // A repeated value replaces the whole entry rather than merging: the first had datasize 2, the
    // second gives none, so the size falls to 0.
    EXPECT_EQ(sensor.ValueType.value(1).DataNum, 0);
    EXPECT_EQ(sensor.ValueType.value(11).Name, "Ranged");
    // Each member of a range stores its own number, not the start of the range.
    EXPECT_EQ(sensor.ValueType.value(11).Value, 11);
    // A type with no value attribute is kept under the key -1.
    EXPECT_EQ(sensor.ValueType.value(-1).Name, "No number");
    EXPECT_EQ(sensor.DeviceType.value(2).Name, "Room");
    const TPVal read = kro.DefinedPeripheral.PCmd[0x5E]->value(1);
    // The bitmap attribute goes to its own field and takes no place in the list of response names.
    EXPECT_EQ(read.ResponseBitmap, "Bits");
    EXPECT_EQ(*read.Response, (QStringList{"D[0]", "D[1]"}));
    // An undefined standard peripheral still gets its commands and an entry with no name.
    ASSERT_TRUE(pnum.contains(0x70));
    EXPECT_EQ(pnum.value(0x70).Name, "");
    // The file does give a value for 0x70, but values are dropped for a peripheral that was not
    // defined, while its commands are kept.
    EXPECT_TRUE(pnum.value(0x70).ValueType.isEmpty());
    EXPECT_EQ(kro.DefinedPeripheral.PCmd[0x70]->value(0).Name, "Go");
    EXPECT_EQ(kro.DefinedManufaktur.value(1).Product.value(2), "Thing");
    EXPECT_EQ(kro.DefinedPeripheralType.value(0x5E), "Sensor type");
}

TEST(KRODefinition, StandardTypeAlreadyDefinedIsInvalid) {
    TFixtureFolder dir;
    dir.Write("KRO_protocol_3_00.xml", Protocol2(""));
    // Type 3 is already "OS type" in the protocol file. Peripherals may be redefined by the
    // standard file, but a repeated type number makes it invalid.
    dir.Write("ORVA_standard_1_00.xml", "<S><P/><T><Type V=\"3\" N=\"Again\"/></T></S>");
    TMessageRecorder rec;
    TKRO kro;
    LoadKRODefinition(kro, dir.Path(), 2);
    ASSERT_EQ(rec.Messages.size(), 1u);
    EXPECT_EQ(
        rec.Messages[0].Text,
        "The default ORVA standard configuration file does not contain valid data.\rReinstall ORVA IDE.");
}

TEST(KRODefinition, ReloadReplacesTablesButKeepsVersions) {
    TFixtureFolder dir;
    dir.Write("KRO_protocol_2_00.xml",
              Protocol2("<PeripheralType T=\"3\"><Cmd V=\"1\" N=\"A\"><Q/><R/></Cmd></PeripheralType>"));
    // Everything after P is absent here, and that is accepted without a message.
    dir.Write("KRO_protocol_1_00.xml", "<KRO><P/></KRO>");
    TMessageRecorder rec;
    TKRO kro;
    kro.Version = TKRO::KnownVersions();
    LoadKRODefinition(kro, dir.Path(), 1);
    LoadKRODefinition(kro, dir.Path(), 0);
    EXPECT_TRUE(rec.Messages.empty());
    // The first load filled these from the 2_00 file. They must be cleared, not merged with the
    // second load, which brings nothing to replace them.
    EXPECT_TRUE(kro.DefinedPeripheral.PNum.isEmpty());
    EXPECT_FALSE(kro.DefinedPeripheral.PCmd[3].has_value());
    EXPECT_EQ(kro.Version.size(), 3);
}
