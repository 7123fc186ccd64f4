/*
 * Runs the gateway description reader over small generated XML files and over the shipped ones,
 * and checks the result code, message box, Output log and model. Templates build element tags,
 * Group wraps them in a page, and Description writes the document to disk and reads it into its
 * own Config and Size. One test pairs small changes to a valid document with their outcomes, one
 * covers the choice of a shipped file by type and version, and the last follows mixed pages into
 * the model, including parts dropped without an error.
 */
#include "testpaths.h"
#include "testsupport.h"
#include "tools/gwtool/gwconfig.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using enum TGWElementKind;

namespace {

// Goes with gdFormatError and a box 350 wide, while kOpenText goes with gdError and, in the table
// of cases, a box 320 wide.
const QString kFormatText =
    QStringLiteral("The default GW configuration file does not contain valid data.\rReinstall ORVA IDE.");
// Shown as a warning although the function still returns gdError, so the result alone does not
// tell it from an opening failure.
const QString kVersionText = QStringLiteral("Not supported version.\rUpgrade ORVA IDE, please.");
const QString kOpenText = QStringLiteral("GW configuration opening error.");

// A description file in a temporary folder: the root with two packets (124 bytes) and `body`.
class Description {
public:
    // The default root is valid, so a body alone makes a document; Packet 2 gives 2 * 62 = 124
    // bytes. The file is closed when f goes out of scope, before Read can run.
    explicit Description(const QString& body,
                         const QString& root = QStringLiteral("Version=\"1.00\" ID=\"15\" Packet=\"2\"")) {
        QFile f(Path());
        f.open(QIODevice::WriteOnly);
        f.write(("<?xml version=\"1.0\"?>\n<GW " + root + ">\n" + body + "\n</GW>\n").toUtf8());
    }
    QString Path() const { return FDir.filePath(QStringLiteral("d.xml")); }

    // The type goes into the model as well as into the call. Config is not reset here, so use a
    // new Description for each document.
    uint8_t Read(int deviceType = 15) {
        Config.GWType = deviceType;
        return ReadGWDescriptionFile(Path(), deviceType, Config, Size);
    }
    TGWConfig Config;
    int Size = 0;

private:
    QTemporaryDir FDir;
};

// The default attributes make a complete page. A second page in the same body needs its own ID.
QString Group(const QString& elements,
              const QString& attrs = QStringLiteral("Name=\"Page\" Tooltip=\"t\" Help=\"5\" ID=\"901\"")) {
    return "<ConfigGroup " + attrs + ">" + elements + "</ConfigGroup>";
}

// The placeholders are ID, address and bit index. Chained arg calls fill the lowest number left,
// so their order matters. They take text too, which lets a case use 5a or 0x10 as an address.
const QString kBit = QStringLiteral("<ConfigBit ID=\"%1\" Name=\"b\" Tooltip=\"t\" ReadOnly=\"False\" "
                                    "Address=\"%2\" BitIndex=\"%3\" Value=\"True\" "
                                    "Restart=\"False\" Left=\"1\" Top=\"2\" Height=\"3\" Width=\"4\"/>");
// Has no BitIndex. As a radio in a bit list it is dropped quietly, but with the tag changed to
// ConfigBit the same attributes end in gdFormatError.
const QString kRadioNoBit = QStringLiteral(
    "<ConfigBitRadio ID=\"%1\" Name=\"r\" Tooltip=\"t\" ReadOnly=\"False\" Address=\"1\" Value=\"True\" "
    "Restart=\"False\" Left=\"1\" Top=\"2\" Height=\"3\" Width=\"4\"/>");
// Keys in Values are numbers here. A trailing ';' as in "0:a;1:b;" leaves an empty last item, and
// the read ends in gdError.
const QString kBits =
    QStringLiteral("<ConfigBits ID=\"%1\" Name=\"l\" Tooltip=\"t\" Mask=\"255\" Address=\"3\" Space=\"1\" "
                   "Value=\"1\" Restart=\"True\" "
                   "Values=\"%2\" ReadOnly=\"False\" Left=\"1\" Top=\"2\" Height=\"3\" Width=\"4\"/>");
// Keys may be text, as in "a:first", and only the part after the colon reaches ListItems. Unlike
// in kBits, a trailing ';' is accepted.
const QString kEditList = QStringLiteral(
    "<ConfigEditList ID=\"%1\" Name=\"l\" Tooltip=\"t\" Space=\"1\" Address=\"3\" Size=\"10\" Value=\"x\" "
    "Restart=\"False\" Values=\"%2\" ReadOnly=\"False\" Left=\"1\" Top=\"2\" Height=\"3\" Width=\"4\"/>");
// Size is 6, yet address 124 is accepted in a 124-byte image and 125 is refused: the limit applies
// to the start, not to start plus size.
const QString kDateTime = QStringLiteral("<ConfigDateTime ID=\"%1\" Name=\"d\" Tooltip=\"t\" Size=\"6\" "
                                         "Address=\"%2\" Space=\"1\" Left=\"1\" Top=\"2\" "
                                         "Height=\"3\" Width=\"4\" Restart=\"False\" ReadOnly=\"False\"/>");
// The third placeholder takes extra attributes, or an empty string for none. Adding a Width makes
// the tag a format error.
const QString kIP = QStringLiteral("<ConfigEditIP ID=\"%1\" Name=\"i\" Tooltip=\"t\" Space=\"1\" "
                                   "Address=\"%2\" Value=\"1.2.3.4\" Left=\"1\" "
                                   "Top=\"2\" Height=\"3\" Restart=\"False\" ReadOnly=\"False\"%3/>");

// One document and the type it is read for, with the expected outcome. The loop picks the box
// width from message, so message and result must agree.
struct MessageCase {
    const char* what;
    QString body;
    QString root;
    int deviceType;
    uint8_t result;
    QString message; // empty: no message box
};

// Every reader outcome with the box it shows and the Output log line it writes.
TEST(GWDescriptionReader, ResultsAndMessages) {
    const QString root = QStringLiteral("Version=\"1.00\" ID=\"15\" Packet=\"2\"");
    // The result depends on the kind of damage: repeated IDs, a missing status colour or a number
    // that does not parse give gdError, while wrong tags, wrong attribute order, values out of
    // range and type mismatches give gdFormatError. Very large numbers are refused because later
    // sums would overflow: Top 2147483645 plus Height 3 is 2147483648, one more than an int holds.
    const MessageCase cases[] = {
        {"valid", Group(kBit.arg(1).arg(5).arg(3)), root, 15, gdOK, {}},
        {"version 1.0",
         {},
         QStringLiteral("Version=\"1.0\" ID=\"15\" Packet=\"2\""),
         15,
         gdFormatError,
         kFormatText},
        {"version with a blank",
         {},
         QStringLiteral("Version=\"1.00 \" ID=\"15\" Packet=\"2\""),
         15,
         gdFormatError,
         kFormatText},
        {"no packet count", {}, QStringLiteral("Version=\"1.00\" ID=\"15\""), 15, gdFormatError, kFormatText},
        {"more packets than a read takes",
         {},
         QStringLiteral("Version=\"1.00\" ID=\"15\" Packet=\"21\""),
         15,
         gdFormatError,
         kFormatText},
        {"another gateway type", {}, root, 18, gdFormatError, kFormatText},
        {"GSM description for another GSM model",
         {},
         QStringLiteral("Version=\"1.00\" ID=\"17\" Packet=\"2\""),
         13,
         gdFormatError,
         kFormatText},
        {"unknown root child", QStringLiteral("<Other/>"), root, 15, gdFormatError, kFormatText},
        {"status attributes out of order",
         QStringLiteral("<GWStatus><Status Message=\"m\" ID=\"1\" Color=\"0\"/></GWStatus>"), root, 15,
         gdFormatError, kFormatText},
        {"status without colour", QStringLiteral("<GWStatus><Status ID=\"1\" Message=\"m\"/></GWStatus>"),
         root, 15, gdError, kOpenText},
        {"wrong child of the event list",
         QStringLiteral("<Event><Status ID=\"1\" Message=\"m\" Color=\"0\"/></Event>"), root, 15,
         gdFormatError, kFormatText},
        {"duplicate error code",
         QStringLiteral("<GWError><Error ID=\"1\" Message=\"a\" Color=\"0\"/><Error ID=\"1\" Message=\"b\" "
                        "Color=\"0\"/></GWError>"),
         root, 15, gdError, kOpenText},
        {"duplicate element", Group(kBit.arg(7).arg(5).arg(1) + kBit.arg(7).arg(6).arg(1)), root, 15, gdError,
         kOpenText},
        {"duplicate across pages",
         Group(kBit.arg(7).arg(5).arg(1)) +
             Group(kBit.arg(7).arg(6).arg(1),
                   QStringLiteral("Name=\"P2\" Tooltip=\"t\" Help=\"5\" ID=\"902\"")),
         root, 15, gdError, kOpenText},
        {"bad number", Group(kBit.arg(7).arg(QStringLiteral("5a")).arg(1)), root, 15, gdError, kOpenText},
        {"bit index beyond a byte", Group(kBit.arg(7).arg(5).arg(8)), root, 15, gdFormatError, kFormatText},
        {"date at the end of the image", Group(kDateTime.arg(7).arg(124)), root, 15, gdOK, {}},
        {"date beyond the image", Group(kDateTime.arg(7).arg(125)), root, 15, gdFormatError, kFormatText},
        {"bit at the end of the image", Group(kBit.arg(7).arg(124).arg(0)), root, 15, gdOK, {}},
        {"bit past the end of the image", Group(kBit.arg(7).arg(125).arg(0)), root, 15, gdFormatError,
         kFormatText},
        {"address before the bytes", Group(kBit.arg(7).arg(-1).arg(0)), root, 15, gdOK, {}},
        {"address at the top of int (the end would wrap)", Group(kDateTime.arg(7).arg(2147483647)), root, 15,
         gdFormatError, kFormatText},
        {"element ID whose caption ID would wrap", Group(kBit.arg(2147483647).arg(5).arg(0)), root, 15,
         gdFormatError, kFormatText},
        {"address written in hex", Group(kBit.arg(7).arg(QStringLiteral("0x10")).arg(0)), root, 15, gdOK, {}},
        // The form adds positions, sizes and gaps to one another: numbers no page could show are refused.
        {"top near the top of int", Group(QString(kBit).replace(QStringLiteral("Top=\"2\""), QStringLiteral("Top=\"2147483645\"")).arg(7).arg(5).arg(0)),
         root, 15, gdFormatError, kFormatText},
        {"left far below 0", Group(QString(kBit).replace(QStringLiteral("Left=\"1\""), QStringLiteral("Left=\"-2147483648\"")).arg(7).arg(5).arg(0)),
         root, 15, gdFormatError, kFormatText},
        {"gap near the top of int", Group(QString(kDateTime).replace(QStringLiteral("Space=\"1\""), QStringLiteral("Space=\"2147483647\"")).arg(7).arg(5)),
         root, 15, gdFormatError, kFormatText},
        {"width of a wide page", Group(QString(kBit).replace(QStringLiteral("Width=\"4\""), QStringLiteral("Width=\"10000\"")).arg(7).arg(5).arg(0)),
         root, 15, gdOK, {}},
        {"IP address in the last four bytes", Group(kIP.arg(7).arg(120).arg(QString())), root, 15, gdOK, {}},
        {"IP address running over the end", Group(kIP.arg(7).arg(121).arg(QString())), root, 15, gdOK, {}},
        {"IP address past the end", Group(kIP.arg(7).arg(125).arg(QString())), root, 15, gdFormatError,
         kFormatText},
        {"IP edit with a width", Group(kIP.arg(7).arg(4).arg(QStringLiteral(" Width=\"5\""))), root, 15,
         gdFormatError, kFormatText},
        {"list ending in ';'", Group(kBits.arg(7).arg(QStringLiteral("0:a;1:b;"))), root, 15, gdError,
         kOpenText},
        {"edit list ending in ';'",
         Group(kEditList.arg(7).arg(QStringLiteral("0:a;1:b;"))),
         root,
         15,
         gdOK,
         {}},
        {"bit list member of another kind",
         Group(QStringLiteral(
                   "<ConfigBitList Name=\"L\" ID=\"9\" Left=\"1\" Top=\"1\" Height=\"1\" Width=\"1\">") +
               kBits.arg(7).arg(QStringLiteral("0:a")) + QStringLiteral("</ConfigBitList>")),
         root, 15, gdFormatError, kFormatText},
        {"bit list member bit without its bit index",
         Group(QStringLiteral(
                   "<ConfigBitList Name=\"L\" ID=\"9\" Left=\"1\" Top=\"1\" Height=\"1\" Width=\"1\">") +
               QString(kRadioNoBit)
                   .replace(QStringLiteral("ConfigBitRadio"), QStringLiteral("ConfigBit"))
                   .arg(7) +
               QStringLiteral("</ConfigBitList>")),
         root, 15, gdFormatError, kFormatText},
        {"text of an unknown type",
         Group(
             QStringLiteral("<ConfigText ID=\"7\" Name=\"n\" Tooltip=\"t\" Left=\"1\" Top=\"1\" Height=\"1\" "
                            "Width=\"1\" Space=\"1\" Type=\"10\" Address=\"0\" Size=\"0\"/>")),
         root, 15, gdFormatError, kFormatText},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new description and new recorders for each case keep IDs, boxes and log lines out of
        // the next one. The recorders must exist before Read to catch its output.
        Description d(c.body, c.root);
        TMessageRecorder messages;
        TOutputLogRecorder log;
        EXPECT_EQ(d.Read(c.deviceType), c.result);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages.Messages.empty());
            EXPECT_TRUE(log.Lines.isEmpty());
            EXPECT_EQ(d.Size, 124);
            continue;
        }
        ASSERT_EQ(messages.Messages.size(), 1u);
        EXPECT_EQ(messages.Messages[0].Text, c.message);
        EXPECT_EQ(messages.Messages[0].NWidth, c.message == kOpenText ? 320 : 350);
        EXPECT_EQ(messages.Messages[0].TitleMsg, mtError);
        // Both errors write the same single log line; only the box tells them apart.
        EXPECT_EQ(log.Lines,
                  QStringList{"<FONT color=\"#D20000\">GW tool: Configuration opening error</FONT>"});
    }
}

// The file chosen by gateway type and configuration version; the shipped descriptions all read for
// the model their root names.
TEST(GWDescriptionReader, ShippedDescriptionsAndTheirSelection) {
    for (int type : {17, 15, 18, 16}) {
        SCOPED_TRACE(type);
        TMessageRecorder messages;
        TGWConfig config;
        int size = 0;
        ASSERT_EQ(ReadGWDescription(QStringLiteral(ORVA_CONFIG_DIR), type, 1, type, config, size), gdOK);
        EXPECT_TRUE(messages.Messages.empty());
        // The image is a whole number of 62-byte packets, such as 5 * 62 = 310 for type 17.
        EXPECT_EQ(size % 62, 0);
        // These are the login elements that saving a configuration file blanks, so each
        // description needs both.
        EXPECT_TRUE(config.Has(401) && config.Has(402));
        EXPECT_TRUE(config.Has(IsGSMType(type) ? 105 : 205));
        EXPECT_EQ(config.ElementGroup.first().ID, 900);
        // Every element the pages fill from the configuration lies inside it.
        for (const auto& [id, e] : config.Element) {
            // Address is not a byte position for all of these kinds: a bit list keeps its list
            // number there.
            if (e.Kind != ConfigText && e.Kind != ConfigBitList && e.Kind != ConfigButton) {
                // An element with Size 0 still counts as one byte: at address 309 of a 310-byte
                // image it ends at 310 and fits. This is stricter than the reader, which accepts a
                // start equal to the image size.
                EXPECT_LE(e.Address + std::max(e.Size, 1), size) << id;
            }
        }
    }
    // The other GSM models share the file, whose root names the NG-M2A only.
    for (int type : {8, 13}) {
        SCOPED_TRACE(type);
        TMessageRecorder messages;
        TGWConfig config;
        int size = 0;
        EXPECT_EQ(ReadGWDescription(QStringLiteral(ORVA_CONFIG_DIR), type, 1, type, config, size),
                  gdFormatError);
        ASSERT_EQ(messages.Messages.size(), 1u);
        EXPECT_EQ(messages.Messages[0].Text, kFormatText);
    }
    // Type 10 and the versions 2 and 0 get the warning, type 99 the opening error. The result is
    // gdError for all four, so text and kind of box carry the difference.
    struct {
        int type;
        uint8_t version;
        QString message;
        TMsgDlgType kind;
    } refused[] = {{10, 1, kVersionText, mtWarning},
                   {17, 2, kVersionText, mtWarning},
                   {16, 0, kVersionText, mtWarning},
                   {99, 1, kOpenText, mtError}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.type);
        TMessageRecorder messages;
        TGWConfig config;
        int size = 0;
        EXPECT_EQ(ReadGWDescription(QStringLiteral(ORVA_CONFIG_DIR), r.type, r.version, r.type, config, size),
                  gdError);
        ASSERT_EQ(messages.Messages.size(), 1u);
        EXPECT_EQ(messages.Messages[0].Text, r.message);
        EXPECT_EQ(messages.Messages[0].TitleMsg, r.kind);
    }
    TMessageRecorder messages;
    TGWConfig config;
    int size = 0;
    EXPECT_EQ(ReadGWDescription(QStringLiteral("/nonexistent"), 15, 1, 15, config, size), gdError);
    EXPECT_EQ(messages.Messages.at(0).Text, kOpenText);
}

TEST(GWDescriptionReader, ModelOfPagesElementsListsAndRules) {
    // Mixes parts that are kept with parts the reader drops while still returning gdOK: an unknown
    // element, a radio without its bit index, a list without position and size, and a page without
    // Help. The IDs of the configuration elements all differ, because a repeated one would fail
    // the read.
    const QString body =
        Group(
            QStringLiteral("<Unknown A=\"1\"/>") + kBit.arg(101).arg(5).arg(3) +
            QStringLiteral(
                "<ConfigBitList Name=\"L\" ID=\"9\" Left=\"1\" Top=\"1\" Height=\"1\" Width=\"1\">") +
            kRadioNoBit.arg(11) + kBit.arg(12).arg(6).arg(2) + QStringLiteral("</ConfigBitList>") +
            QStringLiteral("<ConfigBitList Name=\"Broken\" ID=\"19\">") + kBit.arg(13).arg(6).arg(2) +
            QStringLiteral("</ConfigBitList>") + kBits.arg(20).arg(QStringLiteral("0:Open;8:WPA")) +
            kEditList.arg(21).arg(QStringLiteral("a:first;b:second")) +
            QStringLiteral("<ConfigText ID=\"30\" Name=\"n\" Tooltip=\"t\" Left=\"1\" Top=\"1\" Height=\"1\" "
                           "Width=\"1\" Space=\"1\" Type=\"2\" Address=\"0\" Size=\"0\"/>")) +
        Group(kBit.arg(40).arg(5).arg(0), QStringLiteral("Name=\"NoHelp\" Tooltip=\"t\" ID=\"902\"")) +
        QStringLiteral("<ConfigRules><Rules ID=\"101\" Context=\"20,21\" Not=\"True\"/></ConfigRules>"
                       "<Event><Event ID=\"16\" Message=\"Power failure\" Color=\"2\"/></Event>");
    Description d(body);
    TMessageRecorder messages;
    // Must stop the test on failure, because the results of Find are dereferenced below.
    ASSERT_EQ(d.Read(), gdOK);
    const TGWConfig& c = d.Config;
    ASSERT_EQ(c.ElementGroup.size(), 1); // the group without a help context is left out
    EXPECT_FALSE(c.Has(40));
    // The unknown element still counts: the bit is the second child.
    EXPECT_EQ(c.Find(101)->TabIndex, 102);
    // 0 means that the element belongs to no list; the first list gets number 1.
    EXPECT_EQ(c.Find(101)->BitList, 0);
    // List members take the list's number and running child number; the broken list is left out
    // with its members.
    EXPECT_EQ(c.Find(9)->Kind, ConfigBitList);
    // The field holds the list's number, the same 1 that member 12 has in BitList.
    EXPECT_EQ(c.Find(9)->Address, 1);
    EXPECT_FALSE(c.Has(11)); // a radio without its bit index is left out
    EXPECT_EQ(c.Find(12)->BitList, 1);
    // One past the 102 of element 101, although the list tag and the dropped radio stand between
    // them.
    EXPECT_EQ(c.Find(12)->TabIndex, 103);
    EXPECT_FALSE(c.Has(13));
    EXPECT_FALSE(c.Has(19));
    EXPECT_EQ(c.Find(20)->ValueItems.size(), 2);
    // Items are stored in text order, not indexed by key: in "0:Open;8:WPA" the item at index 1
    // has key 8.
    EXPECT_EQ(c.Find(20)->ValueItems[1].Key, 8);
    EXPECT_EQ(c.Find(20)->ValueItems[1].Text, QStringLiteral("WPA"));
    EXPECT_EQ(c.Find(21)->ListItems, (QStringList{"first", "second"}));
    // Type 2 in the tag is stored as 4, so TextFormat is not the raw attribute.
    EXPECT_EQ(c.Find(30)->TextFormat, 4);
    // Defaults for the valued kinds only.
    EXPECT_EQ(c.DefaultValues.count(101), 1u);
    // The default of a ConfigBits element is kept as a number in Value, that of an edit list as a
    // string in Text.
    EXPECT_EQ(c.DefaultValues.at(20).Value, 1);
    EXPECT_EQ(c.DefaultValues.at(21).Text, QStringLiteral("x"));
    EXPECT_EQ(c.DefaultValues.count(30), 0u);
    EXPECT_EQ(c.DefaultValues.count(9), 0u);
    ASSERT_EQ(c.Rules.size(), 1);
    EXPECT_TRUE(c.Rules[0].Not);
    // The lookup uses the event's ID, not its position: the body has a single event.
    EXPECT_EQ(c.Event.at(16).Color, 2);
}

} // namespace
