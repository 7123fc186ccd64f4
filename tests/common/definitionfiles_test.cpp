/*
 * Runs the loaders for firmware, marker, user gateway and OS definitions against the shipped
 * folder and against small XML files written to a temporary one. A TMessageRecorder is created
 * before the loader runs, so its Messages list tells a silent load from a reported one, and a
 * failed load is expected to add a single message. The checks then look at the filled table,
 * including what stays in it after a fault. Folders, recorders and tables are locals, so no test
 * depends on another.
 */
#include "common/cfgfirm.h"
#include "common/markers.h"
#include "common/orvaos.h"
#include "common/usergw.h"

#include "fixturefolder.h"
#include "testpaths.h"
#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

// Compared as a whole, so the carriage return between the two sentences is part of what the loader
// must produce.
const QString kOSInvalid = "The ORVA OS configuration file does not contain valid data\rReinstall ORVA IDE.";

// Places the extra elements before RM4x, as its siblings under the root. An empty rm4x still
// writes an RM4x element with nothing in it, so a case can put its fault in the extra part alone.
QByteArray OsFile(const QByteArray& rm4x, const QByteArray& more = "") {
    return "<OSConfig>" + more + "<RM4x>" + rm4x + "</RM4x></OSConfig>";
}

// The tag is a parameter so that one helper builds both OSUpgrade and OSDowngrade. The attribute
// order matters, because the loader refuses an image whose Build comes before its Version. Version
// 4.02D and ProcessTime 45 are fixed here, and later checks expect those values.
QByteArray Upgrade(const char* tag, const char* build, const char* checksum,
                   const char* downgrade = "false") {
    // Starting from a QByteArray makes each following + a Qt concatenation; two plain char
    // pointers cannot be added.
    return QByteArray("<") + tag + " Version=\"4.02D\" Build=\"" + build + "\" Checksum=\"" + checksum +
           "\" File=\"f.orvaos\" ProcessTime=\"45\" Downgrade=\"" + downgrade + "\"/>";
}

} // namespace

TEST(DefinitionFiles, ShippedFilesLoadWithoutMessages) {
    TMessageRecorder rec;
    TFirmwareTable firmware;
    LoadFirmwareDefinition(firmware, ORVA_CONFIG_DIR);
    TMarkers markers;
    LoadMarkerDefinition(markers, ORVA_CONFIG_DIR);
    int gateways = 0;
    // Counts calls instead of storing gateways, since the shipped folder is expected to yield
    // none.
    LoadUserGWDefinition(ORVA_CONFIG_DIR,
                         [&](const QString&, const QString&, const QString&) { ++gateways; });
    TORVAOS os;
    TOriginalOS original;
    LoadOriginalOS(original, os, ORVA_CONFIG_DIR);
    EXPECT_TRUE(rec.Messages.empty());
    EXPECT_FALSE(firmware.isEmpty());
    // Versions are sorted upwards, so last() is the newest, and 0x0120 stands for the digits 1.20.
    // value(1) returns an empty list for a missing device, and last() must not be called on an
    // empty list, so the shipped file has to describe device 1.
    EXPECT_EQ(firmware.value(1).last().VerI, 0x0120);
    EXPECT_FALSE(markers.HEX.isEmpty());
    EXPECT_EQ(gateways, 0);
    EXPECT_TRUE(original.contains("08C0"));
    EXPECT_TRUE(original.contains("08D7"));
    EXPECT_FALSE(original.contains("0887")); // the older series does not count
    // LoadOriginalOS fills the original builds and the info text but leaves the RM4x lists empty.
    // They are filled by the LoadOSDefinition call below, which gets the same os object.
    EXPECT_TRUE(os.RM4x.isEmpty());
    EXPECT_TRUE(os.HtmlInfoText.contains("<a href=\"help.html#oschange\">"));
    EXPECT_TRUE(LoadOSDefinition(os, ORVA_CONFIG_DIR));
    EXPECT_EQ(os.RM4x.size(), 2);
}

// The dot is dropped and the remaining digits are packed one per nibble, so 1.9 becomes 0x0019,
// 1.05 becomes 0x0105 and 1.10 becomes 0x0110. Ordering by that number puts 1.9 before 1.05, which
// a reader of version numbers may not expect.
TEST(DefinitionFiles, FirmwareVersionsSortAsDigitsAndEncodeAsBcd) {
    TFixtureFolder dir;
    // Besides three usable versions in unsorted order, the file holds things to be passed over
    // silently: a Firmware with File before Ver, an unknown element, and a Dev whose first
    // attribute is not ID. The booleans mix 1, 0, true, TRUE and false.
    dir.Write("FW_config.xml",
              "<FW><Dev ID=\"5\"><Firmware Ver=\"1.10\" File=\"a\" Info=\"\" Notice=\"true\" WinUSB=\"1\"/>"
              "<Firmware Ver=\"1.05\" File=\"b\" Info=\"News\" Notice=\"TRUE\" WinUSB=\"false\"/>"
              "<Firmware File=\"skipped\" Ver=\"9.99\" Info=\"\" Notice=\"0\" WinUSB=\"0\"/>"
              "<Other/><Firmware Ver=\"1.9\" File=\"c\" Info=\"x\" Notice=\"0\" WinUSB=\"0\"/></Dev>"
              "<Dev Name=\"no id first\" ID=\"6\"/></FW>");
    TMessageRecorder rec;
    TFirmwareTable firmware;
    LoadFirmwareDefinition(firmware, dir.Path());
    EXPECT_TRUE(rec.Messages.empty());
    // Device 6 is absent because its ID is not the first attribute. The ASSERT also protects the
    // next line, as operator[] on a non-const map would insert an empty list for a missing key.
    ASSERT_EQ(firmware.keys(), QList<int32_t>{5});
    const QList<TCfgFirm>& list = firmware[5];
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].Version, "1.9");
    EXPECT_EQ(list[0].VerI, 0x0019);
    EXPECT_EQ(list[1].Version, "1.05");
    EXPECT_EQ(list[1].VerI, 0x0105);
    EXPECT_TRUE(list[1].Notice);
    EXPECT_EQ(list[2].Version, "1.10");
    EXPECT_EQ(list[2].VerI, 0x0110);
    EXPECT_FALSE(list[2].Notice); // no Info, no notice
    EXPECT_TRUE(list[2].WinUSB);
}

// Each case expects one message and a known number of surviving devices, which shows that a fault
// ends the load without emptying the table.
TEST(DefinitionFiles, FirmwareFailures) {
    struct Case {
        const char* what;
        QByteArray xml; // empty: no file
        QString text;
        // Number of device entries left in the table after the load has failed.
        int kept;
    };
    const QString invalid =
        "The firmware configuration file does not contain valid data\rReinstall ORVA IDE.";
    // A valid device with ID 1. Placed ahead of a faulty one it shows that earlier entries
    // survive; written twice it makes the repeated ID.
    const QByteArray ok =
        "<D ID=\"1\"><Firmware Ver=\"1.00\" File=\"a\" Info=\"\" Notice=\"0\" WinUSB=\"0\"/></D>";
    // Where device 1 was read before the fault, one entry is kept. In the bad boolean case the
    // fault lies inside the first device, and that device is not added, so none is kept.
    const Case cases[] = {
        {"missing", "", "The firmware configuration file not found.\rReinstall ORVA IDE.", 0},
        {"repeated id", "<FW>" + ok + ok + "</FW>", invalid, 1},
        {"bad version",
         "<FW>" + ok +
             "<D ID=\"2\"><Firmware Ver=\"1.x\" File=\"a\" Info=\"\" Notice=\"0\" WinUSB=\"0\"/></D></FW>",
         invalid, 1},
        {"bad boolean",
         "<FW><D ID=\"2\"><Firmware Ver=\"1.0\" File=\"a\" Info=\"\" Notice=\"0\" "
         "WinUSB=\"maybe\"/></D></FW>",
         invalid, 0},
        {"bad xml", "<FW><D>", invalid, 0},
    };
    for (const Case& c : cases) {
        TFixtureFolder dir;
        // An empty text leaves the folder without the file, which is how the missing case is made.
        if (!c.xml.isEmpty())
            dir.Write("FW_config.xml", c.xml);
        TMessageRecorder rec;
        TFirmwareTable firmware;
        LoadFirmwareDefinition(firmware, dir.Path());
        // Guards the Messages[0] accesses below. A failing ASSERT leaves the whole test, so the
        // remaining cases would not run.
        ASSERT_EQ(rec.Messages.size(), 1u) << c.what;
        EXPECT_EQ(rec.Messages[0].Text, c.text) << c.what;
        EXPECT_EQ(rec.Messages[0].ImageIndex, 2);
        EXPECT_EQ(firmware.size(), c.kept) << c.what;
    }
}

// IDs are limited to 0 to 63, so 100 is stored as 63 and -4 as 0. The first Byte with ID -4 is
// skipped for its Colour attribute, which is why the second one does not count as a repeat.
TEST(DefinitionFiles, MarkersClampIdsAndSkipMisorderedAttributes) {
    TFixtureFolder dir;
    dir.Write(
        "Marker.xml",
        "<M><Marker_HEX><Byte ID=\"100\" Name=\"Top\" Color=\"#FF0000FF\" BkColor=\"#00FF00\" Separator=\" "
        "\"/>"
        "<Byte ID=\"-4\" Name=\"Low\" Colour=\"#FF0000\" BkColor=\"#00FF00\" Separator=\"\"/>"
        "<Byte ID=\"-4\" Name=\"Low\" Color=\"#FF0000\" BkColor=\"#00FF00\" Separator=\"\"/></Marker_HEX>"
        "<Marker_DEC><Byte ID=\"63\" Name=\"Dec\" Color=\"a\" BkColor=\"b\" Separator=\"c\"/></Marker_DEC>"
        "<Marker_Other><Byte ID=\"1\" Name=\"x\" Color=\"a\" BkColor=\"b\" "
        "Separator=\"c\"/></Marker_Other></M>");
    TMessageRecorder rec;
    TMarkers markers;
    LoadMarkerDefinition(markers, dir.Path());
    EXPECT_TRUE(rec.Messages.empty());
    EXPECT_EQ(markers.HEX.keys(), (QList<int32_t>{0, 63}));
    // The file gives #FF0000FF; the last two digits are cut so that a plain six-digit colour
    // remains.
    EXPECT_EQ(markers.HEX.value(63).Color, "#FF0000");
    // A separator of one blank must survive the reading untrimmed.
    EXPECT_EQ(markers.HEX.value(63).Separator, " ");
    EXPECT_EQ(markers.DEC.value(63).Name, "Dec"); // ids are per display kind
    EXPECT_TRUE(markers.ASCII.isEmpty());
}

TEST(DefinitionFiles, MarkerFailuresAndMissingFile) {
    TFixtureFolder dir;
    {
        TMessageRecorder rec;
        TMarkers markers;
        // A leftover entry, to show that the loader clears the table even when there is no file to
        // read.
        markers.HEX.insert(1, TCfgMarker());
        LoadMarkerDefinition(markers, dir.Path());
        EXPECT_TRUE(rec.Messages.empty());
        EXPECT_TRUE(markers.HEX.isEmpty());
    }
    // ID 64 is limited to 63 and so collides with the first entry. The resulting repeat is the
    // fault here, not the range itself.
    dir.Write("Marker.xml",
              "<M><Marker_ASCII><Byte ID=\"63\" Name=\"a\" Color=\"a\" BkColor=\"b\" Separator=\"c\"/>"
              "<Byte ID=\"64\" Name=\"b\" Color=\"a\" BkColor=\"b\" Separator=\"c\"/></Marker_ASCII></M>");
    TMessageRecorder rec;
    TMarkers markers;
    LoadMarkerDefinition(markers, dir.Path());
    ASSERT_EQ(rec.Messages.size(), 1u);
    EXPECT_EQ(rec.Messages[0].Text, "The marker configuration file does not contain valid data.");
    EXPECT_EQ(markers.ASCII.value(63).Name, "a"); // what was read before the fault stays
}

TEST(DefinitionFiles, UserGatewaysInFileOrder) {
    TFixtureFolder dir;
    QStringList seen;
    // The callback receives name, URL and image, while the file must list Name, Image and URL. The
    // joined string makes a mix-up of the last two visible.
    const auto add = [&](const QString& name, const QString& url, const QString& image) {
        seen << name + "|" + url + "|" + image;
    };
    {
        TMessageRecorder rec;
        LoadUserGWDefinition(dir.Path(), add); // missing: nothing, silently
        EXPECT_TRUE(rec.Messages.empty());
    }
    // The second GW is skipped because Image precedes Name, and Other is skipped for its element
    // name; neither causes a message.
    dir.Write("GW_User.xml",
              "<G><GW Name=\"Lab\" Image=\"lab.png\" URL=\"udp://10.0.0.5\"/>"
              "<GW Image=\"x\" Name=\"Skipped\" URL=\"y\"/><Other Name=\"a\" Image=\"b\" URL=\"c\"/>"
              "<GW Name=\"Roof\" Image=\"\" URL=\"udp://10.0.0.6\"/></G>");
    TMessageRecorder rec;
    LoadUserGWDefinition(dir.Path(), add);
    EXPECT_TRUE(rec.Messages.empty());
    // Roof has an empty image, which is accepted and leaves the trailing bar.
    EXPECT_EQ(seen, (QStringList{"Lab|udp://10.0.0.5|lab.png", "Roof|udp://10.0.0.6|"}));
    // Opening for writing truncates the file, so this broken text replaces the earlier one. The
    // recorder is still empty at this point, so the one message expected below comes from this
    // load.
    dir.Write("GW_User.xml", "<G><GW");
    LoadUserGWDefinition(dir.Path(), add);
    ASSERT_EQ(rec.Messages.size(), 1u);
    EXPECT_EQ(rec.Messages[0].Text, "The User GW configuration file does not contain valid data.");
}

TEST(DefinitionFiles, OsListsAndTexts) {
    TFixtureFolder dir;
    // The second OS has Build before Version and is skipped as a whole, so its Bad child, which
    // would be a fault in an accepted OS, does no harm. Unknown and RM2x are passed over as well.
    dir.Write("OS_config.xml",
              OsFile("<OS Version=\"4.00D\" Build=\"08C0\" Checksum=\"6d12\">" +
                         Upgrade("OSUpgrade", "08D7", "7E03") +
                         Upgrade("OSDowngrade", "08B8", "1234", "false") +
                         "</OS>"
                         "<OS Build=\"0001\" Version=\"x\" Checksum=\"1\"><Bad/></OS>",
                     "<Info Text=\"Line&#10;two &lt;FONT COLOR=#00AA00&gt;green&lt;/FONT&gt; &lt;font "
                     "color=#00AA00&gt;\"/>"
                     "<IndicationLED LEDtext=\"&lt;a href=x.html&gt;LED&lt;/a&gt;\" Text=\"plain\"/>"
                     "<Unknown/><RM2x/>"));
    TMessageRecorder rec;
    TORVAOS os;
    ASSERT_TRUE(LoadOSDefinition(os, dir.Path()));
    EXPECT_TRUE(rec.Messages.empty());
    // The map key is the checksum read as hexadecimal in either letter case: 6d12 in the file
    // becomes 0x6D12.
    ASSERT_EQ(os.RM4x.keys(), QList<uint16_t>{0x6D12});
    const TListOS list = os.RM4x.value(0x6D12);
    EXPECT_EQ(list.OSbuild, "08C0");
    ASSERT_EQ(list.Items.size(), 2);
    EXPECT_FALSE(list.Items[0].Downgrade);
    EXPECT_EQ(list.Items[0].ProcessTime, 45);
    EXPECT_TRUE(list.Items[1].Downgrade); // an OSDowngrade element always lowers
    // The encoded line feed disappears, joining Line and two. The closed FONT element gets quotes
    // around its colour, while the unclosed lowercase font tag stays as written.
    EXPECT_EQ(os.HtmlInfoText, "Linetwo <FONT COLOR=\"#00AA00\">green</FONT> <font color=#00AA00>");
    // LEDtext goes to the first text and Text to the second; the unquoted href gains its quotes.
    EXPECT_EQ(os.HtmlLEDText1, "<a href=\"x.html\">LED</a>");
    EXPECT_EQ(os.HtmlLEDText2, "plain");
}

TEST(DefinitionFiles, OsFileFailures) {
    struct Case {
        const char* what;
        QByteArray xml;
    };
    // Here strictness differs from the skipping above: wrong attribute order in an image, an
    // IndicationLED or an Info makes the whole file invalid, as do an OS without images, a
    // repeated checksum and a checksum with a leading dollar sign.
    const Case cases[] = {
        {"os without images", OsFile("<OS Version=\"4.00D\" Build=\"08C0\" Checksum=\"6D12\"/>")},
        {"wrong child", OsFile("<OS Version=\"4.00D\" Build=\"08C0\" Checksum=\"6D12\"><OSUp/></OS>")},
        {"misordered image",
         OsFile("<OS Version=\"4.00D\" Build=\"08C0\" Checksum=\"6D12\"><OSUpgrade Build=\"1\" Version=\"2\" "
                "Checksum=\"3\" File=\"f\" ProcessTime=\"1\" Downgrade=\"0\"/></OS>")},
        {"repeated checksum",
         OsFile("<OS Version=\"4.00D\" Build=\"08C0\" Checksum=\"6D12\">" + Upgrade("OSUpgrade", "1", "2") +
                "</OS><OS Version=\"4.02D\" Build=\"08D7\" Checksum=\"6D12\">" +
                Upgrade("OSUpgrade", "1", "2") + "</OS>")},
        {"bad checksum", OsFile("<OS Version=\"4.00D\" Build=\"08C0\" Checksum=\"$6D12\">" +
                                Upgrade("OSUpgrade", "1", "2") + "</OS>")},
        {"bad LED", OsFile("", "<IndicationLED Text=\"a\" LEDtext=\"b\"/>")},
        {"bad info", OsFile("", "<Info Caption=\"a\"/>")},
    };
    for (const Case& c : cases) {
        TFixtureFolder dir;
        dir.Write("OS_config.xml", c.xml);
        TMessageRecorder rec;
        TORVAOS os;
        EXPECT_FALSE(LoadOSDefinition(os, dir.Path())) << c.what;
        ASSERT_EQ(rec.Messages.size(), 1u) << c.what;
        EXPECT_EQ(rec.Messages[0].Text, kOSInvalid) << c.what;
    }
    TFixtureFolder empty;
    TMessageRecorder rec;
    TORVAOS os;
    TOriginalOS original;
    // A stale entry that has to be gone after the load, although the file is missing.
    original.insert("old", TOSItem());
    LoadOriginalOS(original, os, empty.Path());
    ASSERT_EQ(rec.Messages.size(), 1u);
    EXPECT_EQ(rec.Messages[0].Text, "The ORVA OS configuration file not found.\rReinstall ORVA IDE.");
    EXPECT_TRUE(original.isEmpty());
}

TEST(DefinitionFiles, OriginalOsKeepsFirstDataPerBuild) {
    TFixtureFolder dir;
    // Both builds occur twice with different checksums. 08C0 comes first as an OS with 0100 and
    // again as a downgrade with 0400; 08D7 comes first as an upgrade with 0200 and again as an OS
    // with 0300. The first of each pair must win.
    dir.Write("OS_config.xml", OsFile("<OS Version=\"4.00D\" Build=\"08C0\" Checksum=\"0100\">" +
                                      Upgrade("OSUpgrade", "08D7", "0200") +
                                      "</OS>"
                                      "<OS Version=\"4.02D\" Build=\"08D7\" Checksum=\"0300\">" +
                                      Upgrade("OSDowngrade", "08C0", "0400") + "</OS>"));
    TMessageRecorder rec;
    TORVAOS os;
    TOriginalOS original;
    LoadOriginalOS(original, os, dir.Path());
    EXPECT_TRUE(rec.Messages.empty());
    EXPECT_EQ(original.keys(), (QStringList{"08C0", "08D7"}));
    EXPECT_EQ(original.value("08C0").CheckSum, 0x0100);
    EXPECT_EQ(original.value("08D7").CheckSum, 0x0200); // met first as the upgrade target
    EXPECT_EQ(original.value("08D7").OS, "4.02D");
    // The upgrade element names a file, f.orvaos, but an original OS entry does not take it over.
    EXPECT_TRUE(original.value("08D7").FileName.isEmpty());
    EXPECT_FALSE(original.value("08D7").Downgrade);
}
