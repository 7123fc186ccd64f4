/*
 * These tests write small plug-in files and run them through the three stages of reading one:
 * checking it against a module, showing its header as text, and loading its data lines as records.
 * Plugin() builds a file with a complete header and Module() the target to compare it with; the
 * tables then vary one detail at a time. A TMessageRecorder must exist before the call whose
 * message boxes are to be counted. Several tests reuse or pre-fill the output objects, so that
 * stale values show up as failures.
 */
#include "image/plugindata.h"
#include "testsupport.h"
#include "textfiles.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace {

// The result is four header lines followed by one data line of five bytes. The caller supplies the
// first line complete with its "#$", while the prefix is added here to the OS list and the
// description.
QStringList Plugin(const QString& first, const QString& osList, const QString& description = "KRO") {
    return {first, "#$" + osList, QStringLiteral("#$24/05/2019 14:03:09"), "#$" + description,
            QStringLiteral("0102030405")};
}

TPluginTarget Module(int moduleType, uint8_t os, const QString& build) {
    TPluginTarget t;
    t.moduleType = moduleType;
    t.OS_B = os;
    t.OS_Build = build;
    return t;
}

} // namespace

// Whether a plug-in is meant for the connected module, by its OS list and series.
TEST(PluginReader, CheckTable) {
    // With an answer of -1 the row's box may stay empty, and this header text is then expected; a
    // bad OS item needs kItem spelled out in the row.
    const QString kHeader = QStringLiteral("Loading file \"x.orva\" error.");
    const QString kItem = QStringLiteral("Loading file error.");
    // Answers are 1 for a match, 0 for none, 2 for the wrong series and -1 for a refused file. An
    // OS item has 2, 6 or 10 characters: a version, a version with one build, or a version with an
    // inclusive build range. Builds are stored low byte first, so "35A208" means version 35, build
    // 08A2, and "3600080F08" means version 36, builds 0800 to 080F. In the first line, "#$41"
    // holds MCU digit 4 and series digit 1.
    struct Case {
        const char* name;
        QStringList lines;
        TPluginTarget module;
        int answer;
        QString box = QString(); // the error box shown, none when empty
    } cases[] = {
        {"version-only item, any build", Plugin("#$41", "34;35A208"), Module(8, 0x34, "1234"), 1},
        {"exact build item matches", Plugin("#$41", "34;35A208"), Module(8, 0x35, "08A2"), 1},
        {"exact build compared upper case", Plugin("#$41", "34;35a208"), Module(8, 0x35, "08a2"), 1},
        {"exact build item, other build", Plugin("#$41", "34;35A208"), Module(8, 0x35, "08A3"), 0},
        {"other version", Plugin("#$41", "34;35A208"), Module(8, 0x36, "08A2"), 0},
        {"range, low end", Plugin("#$41", "3600080F08"), Module(8, 0x36, "0800"), 1},
        {"range, high end", Plugin("#$41", "3600080F08"), Module(8, 0x36, "080F"), 1},
        {"range, past high end", Plugin("#$41", "3600080F08"), Module(8, 0x36, "0810"), 0},
        {"item with trailing ';'", Plugin("#$41", "35A208;"), Module(8, 0x35, "08A2"), 1},
        {"trailing ';' then a single character", Plugin("#$41", "35;3"), Module(8, 0x36, "0000"), 0},
        {"no series digit", Plugin("#$4", "34"), Module(3, 0x34, "0000"), 1},
        {"wrong series overrides a match", Plugin("#$40", "34"), Module(8, 0x34, "0000"), 2},
        {"older series", Plugin("#$40", "34"), Module(2, 0x34, "0000"), 1},
        {"any-series letter is refused", Plugin("#$3F", "34"), Module(8, 0x34, "0000"), -1},
        {"no check header", {QStringLiteral("#$4F"), QStringLiteral("junk")}, Module(8, 0x10, "0000"), 1},
        {"no header", {QStringLiteral("#$41"), QStringLiteral("0102")}, Module(8, 0x10, "0000"), 1},
        {"header line missing",
         {QStringLiteral("#$41"), QStringLiteral("#$34"), QStringLiteral("x")},
         Module(8, 0x34, "0000"),
         -1},
        {"MCU not a digit", Plugin("#$X1", "34"), Module(8, 0x34, "0000"), -1},
        // A malformed item is a plain loading error; the items after it are still compared.
        {"item with a bad digit, no match after it", Plugin("#$41", "3G;35"), Module(8, 0x34, "0000"), -1,
         kItem},
        {"item with a bad digit, a match after it", Plugin("#$41", "3G;34"), Module(8, 0x34, "0000"), 1,
         kItem},
        {"bad item then a wrong series", Plugin("#$40", "3G;34"), Module(8, 0x34, "0000"), 2, kItem},
        {"bad item, the series is not read", Plugin("#$4X", "3G"), Module(8, 0x34, "0000"), -1, kItem},
        {"item of 4 characters", Plugin("#$41", "35A2"), Module(8, 0x35, "0000"), -1, kItem},
        {"item of 8 characters", Plugin("#$41", "35A20800"), Module(8, 0x35, "0000"), -1, kItem},
        {"bad item behind a match is not read", Plugin("#$41", "34;3G"), Module(8, 0x34, "0000"), 1},
        {"empty list", Plugin("#$41", ""), Module(8, 0x34, "0000"), -1, kItem},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextFiles files;
        TMessageRecorder rec;
        auto plugin = std::make_unique<TPluginData>();
        // The file name is fixed because the header error text quotes it.
        EXPECT_EQ(CheckPluginFile(files.Write(c.lines, "x.orva"), c.module, true, *plugin), c.answer);
        // The box is independent of the answer: a bad item followed by a match gives 1 and still
        // shows kItem.
        const QString box = c.answer == -1 && c.box.isEmpty() ? kHeader : c.box;
        if (!box.isEmpty()) {
            // An ASSERT is needed before Messages[0] is indexed; if it fails, the whole test ends
            // and the remaining rows are not run.
            ASSERT_EQ(rec.Messages.size(), 1u);
            EXPECT_EQ(rec.Messages[0].Text, box);
            EXPECT_EQ(rec.Messages[0].NWidth, 300);
        } else {
            EXPECT_TRUE(rec.Messages.empty());
        }
    }
}

TEST(PluginReader, CheckFillsHeaderFields) {
    TextFiles files;
    // One object serves all the calls below, so each check must overwrite what the previous file
    // left in the fields.
    auto plugin = std::make_unique<TPluginData>();
    const TPluginTarget module = Module(8, 0x34, "0000");
    EXPECT_EQ(CheckPluginFile(files.Write(Plugin("#$41", "34", "General plug-in")), module, false, *plugin),
              1);
    EXPECT_EQ(plugin->hexPicType, PIC16LF1938);
    EXPECT_TRUE(plugin->krm);
    EXPECT_FALSE(plugin->OSchange);
    EXPECT_FALSE(plugin->ControlOff);
    EXPECT_EQ(CheckPluginFile(files.Write(Plugin("#$21", "34", "os ChangeOS-TR")), module, false, *plugin),
              1);
    EXPECT_EQ(plugin->hexPicType, PIC16LF88);
    EXPECT_FALSE(plugin->krm);
    EXPECT_TRUE(plugin->OSchange);
    // An MCU digit with no known type does not refuse the file: the answer is still 1, and the
    // type falls back from PIC16LF88 to MCUUNKNOWN.
    EXPECT_EQ(CheckPluginFile(files.Write(Plugin("#$91", "34")), module, false, *plugin), 1);
    EXPECT_EQ(plugin->hexPicType, MCUUNKNOWN);
    // This single line has the MCU digit 4, yet the type stays unknown, because "#$4F" marks a
    // file that is accepted without the header check.
    EXPECT_EQ(CheckPluginFile(files.Write({QStringLiteral("#$4F")}), module, false, *plugin), 1);
    EXPECT_TRUE(plugin->ControlOff);
    EXPECT_EQ(plugin->hexPicType, MCUUNKNOWN);
    // The tool's use: no box, the answer alone.
    TMessageRecorder rec;
    EXPECT_EQ(CheckPluginFile(files.Write(Plugin("#$3F", "34")), module, false, *plugin), -1);
    EXPECT_EQ(CheckPluginFile(QStringLiteral("/nonexistent/p.orva"), module, false, *plugin), -1);
    // An empty name gives 0, the answer for no match, whereas a file that cannot be opened gives
    // -1.
    EXPECT_EQ(CheckPluginFile(QString(), module, false, *plugin), 0);
    EXPECT_TRUE(rec.Messages.empty());
}

TEST(PluginReader, HeaderTexts) {
    // The second hex digit of a version is printed as a two-digit decimal number, so 36 becomes
    // 3.06 and 4A becomes 4.10. Series 1 with MCU digit 4 adds a "D", but with digit 3 it does
    // not. A series of 255 stands for none given, either because the digit is missing or because
    // it is F, a letter that CheckPluginFile refuses.
    struct Case {
        QStringList lines;
        QString osList;
        uint8_t series;
        TPICType mcu;
    } cases[] = {
        {Plugin("#$31", "3600080F08"), "3.06 (0800-080F)", 1, PIC16F886},
        {Plugin("#$41", "3600080F08"), "3.06D (0800-080F)", 1, PIC16LF1938},
        {Plugin("#$3F", "34;35A208"), "3.04, 3.05 (08A2)", 255, PIC16F886},
        {Plugin("#$2", "4A"), "4.10", 255, PIC16LF88},
    };
    for (const Case& c : cases) {
        TextFiles files;
        QString created, description, osList;
        uint8_t series = 0;
        TPICType mcu = MCUUNKNOWN;
        ASSERT_TRUE(ReadPluginHeader(created, description, osList, files.Write(c.lines), series, mcu));
        EXPECT_EQ(osList, c.osList);
        EXPECT_EQ(series, c.series);
        EXPECT_EQ(mcu, c.mcu);
        EXPECT_EQ(description, QStringLiteral("KRO"));
        // The file stores the day first, as 24/05/2019. The expected text is built with the
        // default QLocale, so the month name matches in whatever language the test runs.
        EXPECT_EQ(created, QLocale().toString(QDateTime(QDate(2019, 5, 24), QTime(14, 3, 9)),
                                              QStringLiteral("dd. MMMM yyyy hh:mm:ss")));
    }
    TextFiles files;
    QString created, description, osList;
    // Both start values differ from the expected results, which shows that a file without a header
    // sets them to 255 and MCUUNKNOWN rather than leaving them alone.
    uint8_t series = 0;
    TPICType mcu = PIC16LF88;
    ASSERT_TRUE(ReadPluginHeader(created, description, osList, files.Write({"#$41", "0102"}), series, mcu));
    EXPECT_EQ(created, QStringLiteral("unknown"));
    EXPECT_EQ(osList, QStringLiteral("unknown"));
    EXPECT_EQ(series, 255);
    EXPECT_EQ(mcu, MCUUNKNOWN);

    TMessageRecorder rec;
    // A malformed OS item makes the header unreadable as a whole, and the message names the file
    // without its directory.
    EXPECT_FALSE(ReadPluginHeader(created, description, osList, files.Write(Plugin("#$41", "3G"), "bad.orva"),
                                  series, mcu));
    ASSERT_EQ(rec.Messages.size(), 1u);
    EXPECT_EQ(rec.Messages[0].Text, QStringLiteral("Corrupted file: bad.orva"));
    EXPECT_EQ(rec.Messages[0].NWidth, 340);
}

// Data lines become records; a line over 41 characters or with a bad digit refuses the whole
// plug-in and leaves the loaded one as it was.
TEST(PluginReader, LoadTable) {
    // The length is odd on purpose: 40 characters make 20 bytes and the last one, an 8, has no
    // partner. One more character exceeds the limit even though it would complete a pair.
    const QString line41 = QString(QStringLiteral("0123456789ABCDEF0123456789ABCDEF012345678"));
    struct Case {
        const char* name;
        QStringList lines;
        TPluginLoadError error;
        int records;
    } cases[] = {
        {"header and comments skipped",
         {"#$41", "#$34", "#$x", "#$y", "", "# note", "0102", "0A0B0C"},
         TPluginLoadError::None,
         2},
        {"41 characters give 20 bytes", {line41}, TPluginLoadError::None, 1},
        {"42 characters refuse the file", {"0102", line41 + "9"}, TPluginLoadError::LineTooLong, 0},
        {"a bad last line refuses the file", {"0102", "0304", "05X6"}, TPluginLoadError::BadLine, 0},
        {"no data lines", {"#$41", "# only"}, TPluginLoadError::NoData, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextFiles files;
        auto plugin = std::make_unique<TPluginData>();
        // These values stand for a plug-in that is already loaded. A refused file must leave them
        // untouched, including when valid lines came before the bad one, so the reader may not
        // store records as it goes.
        plugin->fileName = QStringLiteral("old.orva");
        plugin->pluginPacket = 3;
        plugin->pluginData[0][0] = 9;
        const QString path = files.Write(c.lines);
        EXPECT_EQ(ReadPluginPackets(path, *plugin), c.error);
        if (c.error == TPluginLoadError::None) {
            EXPECT_EQ(plugin->pluginPacket, c.records);
            EXPECT_EQ(plugin->fileName, path);
        } else {
            EXPECT_EQ(plugin->pluginPacket, 3);
            EXPECT_EQ(plugin->fileName, QStringLiteral("old.orva"));
            EXPECT_EQ(plugin->pluginData[0][0], 9);
        }
    }
    TextFiles files;
    auto plugin = std::make_unique<TPluginData>();
    ASSERT_EQ(ReadPluginPackets(files.Write({"0102", line41, "ABC"}), *plugin), TPluginLoadError::None);
    EXPECT_EQ(plugin->pluginPacket, 3);
    // Byte 0 of a record is its data length and the data starts at index 1, so "0102" is stored as
    // 2, 0x01, 0x02.
    EXPECT_EQ(plugin->pluginData[0][0], 2);
    EXPECT_EQ(plugin->pluginData[0][1], 0x01);
    EXPECT_EQ(plugin->pluginData[0][2], 0x02);
    EXPECT_EQ(plugin->pluginData[1][0], 20);
    // The last byte comes from characters 39 and 40 of the line, which are 6 and 7.
    EXPECT_EQ(plugin->pluginData[1][20], 0x67);
    EXPECT_EQ(plugin->pluginData[2][0], 1); // a last odd character is ignored
    EXPECT_EQ(plugin->pluginData[2][1], 0xAB);
}

TEST(PluginReader, TooManyLinesAndOpenFailure) {
    TextFiles files;
    QStringList lines;
    // This makes one line more than the table holds; removing it below tests the exact limit,
    // where the load must succeed.
    for (int i = 0; i < kPluginRecordCount + 1; ++i)
        lines << QStringLiteral("01");
    auto plugin = std::make_unique<TPluginData>();
    EXPECT_EQ(ReadPluginPackets(files.Write(lines), *plugin), TPluginLoadError::TooManyLines);
    lines.removeLast();
    EXPECT_EQ(ReadPluginPackets(files.Write(lines), *plugin), TPluginLoadError::None);
    EXPECT_EQ(plugin->pluginPacket, kPluginRecordCount);

    TMessageRecorder rec;
    EXPECT_FALSE(LoadPluginPackets(QStringLiteral("/nonexistent/p.orva"), false));
    EXPECT_TRUE(rec.Messages.empty());
    EXPECT_FALSE(LoadPluginPackets(QStringLiteral("/nonexistent/p.orva"), true));
    // The count is a total for both calls, so the one box comes from the call that passed true.
    EXPECT_EQ(rec.Messages.size(), 1u);
    EXPECT_FALSE(LoadPluginPackets(QString()));
}
