/*
 * Covers export of macro sets to a file, reading them back, and the upgrade of files in two older
 * layouts. The file is an ini whose Macros entry is an encoded list of lines: for each kind a
 * count, followed by that many sets. Reading checks the version first, then backs up and converts
 * an older file in place, and only then takes the list apart. Results show up as message boxes and
 * as lines in the output pane, so the tests look at both. The versions are hexadecimal steps:
 * 262144 is 0x40000, 262145 is 0x40001 and the current 262146 is 0x40002.
 */
#include "common/meminifile.h"
#include "ide/terminal/macrofile.h"
#include "outputlines.h"
#include "project/macrosets.h"
#include "project/projectvalues.h"
#include "state/project.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kImportError = "Importing macros error.";

// Lines of one set in an older layout: `fields` lines per macro.
QStringList OldSet(const QString& name, int fields, const QString& value) {
    // A set starts with its name, its Used flag and its position. Each of the 12 macros then adds
    // name, value and Used, plus the view when there are four fields. That makes 3 + 12 * 3 = 39
    // lines or 3 + 12 * 4 = 51. Only the first macro carries a value.
    QStringList l{name, "True", "0"};
    for (int m = 1; m <= 12; ++m) {
        l << QString("M%1").arg(m) << (m == 1 ? value : QString()) << (m == 1 ? "True" : "False");
        if (fields == 4)
            l << "1";
    }
    return l;
}

class MacroFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        InitMacroSets(Project);
    }

    // Builds a file in the temporary folder from a raw list of lines, so that a test can produce
    // layouts and faults the exporter would not write. It returns the full path.
    QString Write(const QString& name, int version, int type, const QStringList& lines,
                  bool withVersion = true) {
        TMemIniFile ini(Dir.filePath(name));
        if (withVersion)
            ini.WriteInteger("Macro", "Version", version);
        ini.WriteString("Macro", "Description", "demo");
        ini.WriteInteger("Macro", "Type", type);
        ini.WriteBinary("Macro", "Macros", EncodeTextList(lines));
        // A fatal assertion cannot be used here, since it returns without a value and this
        // function has to return a string.
        EXPECT_TRUE(ini.UpdateFile());
        return ini.FileName();
    }

    QTemporaryDir Dir;
    TProject Project;
    // Indexed by kind and then by set, both from 0. It starts with nothing chosen.
    std::array<std::array<bool, 10>, MacroKindCount> Chosen{};
};

// A set is exported only if its kind is checked and the set itself is chosen. The chosen sets are
// packed together in the file, so the third terminal set comes back as the first one read, and the
// slot behind it holds the name "none".
TEST_F(MacroFile, ExportWritesTheCheckedKindsAndReadsBack) {
    TMacros& set = Project.Macros.SetTermMacro[2];
    set.Name = QString::fromUtf8("Caf\u00e9");
    set.Used = true;
    set.Macro[0] = {"Ping", "ping", true, true, vChr};
    Chosen[0][2] = true;
    Chosen[1][0] = true; // a set of a kind not checked is not exported
    const QString file = Dir.filePath("out.orvamcr");
    TMessageRecorder rec;
    ASSERT_TRUE(WriteMacroFile(file, "my sets", {true, false, false}, Chosen, Project.Macros));
    EXPECT_EQ(OutputLines().last(), "Macros exported: <B>" + file + "</B>");
    const TMemIniFile ini(file);
    EXPECT_EQ(ini.ReadInteger("Macro", "Version", 0), 262146);
    EXPECT_EQ(ini.ReadInteger("Macro", "Type", -1), 0);
    const QStringList lines = DecodeTextList(ini.ReadBinary("Macro", "Macros").value());
    ASSERT_EQ(lines.size(), 1 + 63 + 1 + 1);
    EXPECT_EQ(lines[0], "1");
    EXPECT_EQ(lines[64], "0");
    EXPECT_EQ(lines[65], "0");

    TMacroFileContent content;
    ASSERT_TRUE(ReadMacroFileContent(file, content));
    EXPECT_EQ(content.Description, "my sets");
    EXPECT_EQ(content.Count, (std::array<uint8_t, 3>{1, 0, 0}));
    EXPECT_EQ(content.Sets[0][0], set);
    EXPECT_EQ(content.Sets[0][1].Name, "none");
    EXPECT_TRUE(rec.Messages.empty());

    ASSERT_TRUE(WriteMacroFile(file, "", {true, false, true}, Chosen, Project.Macros));
    // Type names the kind when one kind is exported, 0 for the terminal, and is 3 when several
    // are.
    EXPECT_EQ(TMemIniFile(file).ReadInteger("Macro", "Type", -1), 3);
}

// A version one above the current gets the text that asks for an upgrade, while one below the
// oldest known, 262143, gets the plain refusal.
TEST_F(MacroFile, UnsupportedVersionsGiveTheirMessages) {
    const struct {
        int version;
        bool present;
        TMsgDlgType kind;
        QString text;
    } cases[] = {
        {262147, true, mtWarning,
         "Not supported macro file version.\rThese macros has been created in higher ORVA IDE version.\r"
         "Upgrade ORVA IDE, please."},
        {0, true, mtWarning, "Not supported macro file version."},
        {0, false, mtWarning, "Not supported macro file version."},
        {262143, true, mtWarning, "Not supported macro file version."},
    };
    for (const auto& c : cases) {
        // The list is valid and holds no sets, so the version alone can be the reason for the
        // refusal.
        const QString file = Write("v.orvamcr", c.version, 0, {"0", "0", "0"}, c.present);
        TMessageRecorder rec;
        TMacroFileContent content;
        EXPECT_FALSE(ReadMacroFileContent(file, content)) << c.version;
        ASSERT_EQ(rec.Messages.size(), 1u);
        EXPECT_EQ(rec.Messages[0].Text, c.text);
        EXPECT_EQ(rec.Messages[0].TitleMsg, c.kind);
        EXPECT_EQ(rec.Messages[0].NWidth, 340);
        EXPECT_EQ(OutputLines().last(),
                  "<FONT color=\"#D20000\">Importing macros error: </FONT><B>" + file + "</B>");
    }
}

TEST_F(MacroFile, DamagedListsGiveTheImportError) {
    // A complete current list with one terminal set and five lines per macro. The damaged rows
    // below are derived from it, so each of them has a single fault.
    QStringList current{"1", "A", "True", "0"};
    for (int m = 0; m < 12; ++m)
        current << "M"
                << ""
                << "False"
                << "2"
                << "False";
    current << "0"
            << "0";
    // Removing the last line takes away the count of the third kind. The other two rows replace
    // just the first count: 11 is more than the ten sets a kind has, and "one" is not a number.
    const struct {
        const char* what;
        QStringList lines;
    } cases[] = {
        {"shorter than its counts", current.mid(0, current.size() - 1)},
        {"count above ten", QStringList{"11"} + current.mid(1)},
        {"count not a number", QStringList{"one"} + current.mid(1)},
    };
    for (const auto& c : cases) {
        const QString file = Write("d.orvamcr", 262146, 0, c.lines);
        TMessageRecorder rec;
        TMacroFileContent content;
        EXPECT_FALSE(ReadMacroFileContent(file, content)) << c.what;
        ASSERT_EQ(rec.Messages.size(), 1u) << c.what;
        EXPECT_EQ(rec.Messages[0].Text, kImportError);
        EXPECT_EQ(rec.Messages[0].TitleMsg, mtError);
        EXPECT_EQ(rec.Messages[0].Button, cbClose);
        EXPECT_EQ(rec.Messages[0].ImageIndex, 2);
    }
    // With the list whole, the file reads.
    TMacroFileContent content;
    EXPECT_TRUE(ReadMacroFileContent(Write("d.orvamcr", 262146, 0, current), content));

    TMemIniFile ini(Dir.filePath("nokey.orvamcr"));
    // The supported version is needed to get past the version check, so that the absent Macros
    // entry is what fails.
    ini.WriteInteger("Macro", "Version", 262146);
    ASSERT_TRUE(ini.UpdateFile());
    TMessageRecorder rec;
    EXPECT_FALSE(ReadMacroFileContent(ini.FileName(), content));
    EXPECT_EQ(rec.Messages.at(0).Text, kImportError);
}

// This layout has two kinds only and stores neither view nor confirmation. The conversion adds a
// zero count for the third kind and chooses the view by kind: vChr for the terminal, vHEX for SPI.
TEST_F(MacroFile, Version40000IsBackedUpConvertedAndRead) {
    QStringList lines{"1"};
    lines << OldSet("Term", 3, "hi") << "1" << OldSet("Spi", 3, "01.02.");
    const QString file = Write("old.orvamcr", 262144, 2, lines);
    // The bytes have to be read before the file is opened for import, because the conversion
    // overwrites it. They are what the backup is compared with.
    const QByteArray original = ReadFileBytes(file);
    TMessageRecorder rec;
    TMacroFileContent content;
    ASSERT_TRUE(ReadMacroFileContent(file, content));
    EXPECT_TRUE(rec.Messages.empty());

    const QString backup = Dir.filePath("old_backup_410.orvamcr");
    EXPECT_EQ(ReadFileBytes(backup), original);
    const TMemIniFile ini(file);
    EXPECT_EQ(ini.ReadInteger("Macro", "Version", 0), 262146);
    EXPECT_EQ(ini.ReadInteger("Macro", "Type", 0), 3);
    EXPECT_EQ(ini.ReadString("Macro", "Description", ""), "demo");
    EXPECT_EQ(content.Type, 3);
    EXPECT_EQ(content.Count, (std::array<uint8_t, 3>{1, 1, 0}));
    EXPECT_EQ(content.Sets[0][0].Macro[0].Value, "hi");
    EXPECT_EQ(content.Sets[0][0].Macro[0].View, vChr);
    EXPECT_EQ(content.Sets[1][0].Macro[0].View, vHEX);
    EXPECT_FALSE(content.Sets[1][0].Macro[0].Confirmation);
    const QStringList out = OutputLines();
    EXPECT_TRUE(out.contains("Original macros backed up: <B>" + backup + "</B>"));
    EXPECT_TRUE(out.contains("Macros converted: <B>" + file + "</B>"));
}

// With two kinds, 2 stood for both together. In the current numbering 2 is the KRO kind and 3
// means several, so 2 has to become 3, while 0 and 1 keep their meaning.
TEST_F(MacroFile, TypesOfVersion40000MapToTheCurrentOnes) {
    for (const auto& [from, to] : {std::pair{0, 0}, {1, 1}, {2, 3}}) {
        const QString file = Write("t.orvamcr", 262144, from, {"0", "0"});
        ASSERT_TRUE(ConvertMacro410(file));
        EXPECT_EQ(TMemIniFile(file).ReadInteger("Macro", "Type", -1), to);
    }
}

// This layout already has three kinds and a view for each macro, so Type 2 stays 2 and the stored
// "1" is read as vDEC. Only the confirmation is new, and it starts as false.
TEST_F(MacroFile, Version40001IsBackedUpAndReadWithoutConfirmations) {
    QStringList lines{"0", "0", "1"};
    lines << OldSet("Kro", 4, "001.002.");
    const QString file = Write("mid.orvamcr", 262145, 2, lines);
    TMessageRecorder rec;
    TMacroFileContent content;
    ASSERT_TRUE(ReadMacroFileContent(file, content));
    EXPECT_TRUE(QFile::exists(Dir.filePath("mid_backup_412.orvamcr")));
    EXPECT_EQ(content.Type, 2);
    EXPECT_EQ(content.Count, (std::array<uint8_t, 3>{0, 0, 1}));
    EXPECT_EQ(content.Sets[2][0].Macro[0].View, vDEC);
    EXPECT_FALSE(content.Sets[2][0].Macro[0].Confirmation);
}

// The list promises two sets and holds a single line after the count. The conversion reports its
// own failure first and the reader adds the general import error, in that order. The file must
// stay byte for byte as it was, so a failed conversion may not write partial results.
TEST_F(MacroFile, FailedConversionIsReportedTwiceAndKeepsTheFile) {
    const QString file = Write("bad.orvamcr", 262144, 0, {"2", "only"});
    const QByteArray original = ReadFileBytes(file);
    TMessageRecorder rec;
    TMacroFileContent content;
    EXPECT_FALSE(ReadMacroFileContent(file, content));
    ASSERT_EQ(rec.Messages.size(), 2u);
    EXPECT_EQ(rec.Messages[0].Text, "Macros file bad.orvamcr conversion failed.");
    EXPECT_EQ(rec.Messages[0].NWidth, 380);
    EXPECT_EQ(rec.Messages[1].Text, kImportError);
    EXPECT_EQ(ReadFileBytes(file), original);
    EXPECT_TRUE(OutputLines().contains("<FONT color=\"#D20000\">Macros file <B>" + file +
                                       "</B> conversion failed.</FONT>"));

    // A file that cannot be opened is reported as an opening error, not as a failed conversion.
    EXPECT_FALSE(ConvertMacro412(Dir.filePath("missing.orvamcr")));
    EXPECT_EQ(OutputLines().last(), "<FONT color=\"#D20000\">Opening macros error </FONT><B>" +
                                        Dir.filePath("missing.orvamcr") + "</B>");
}

TEST_F(MacroFile, ExportToAPlaceThatCannotBeWrittenIsReported) {
    // A folder that is a file cannot be written, whoever runs the test.
    QFile blocker(Dir.filePath("locked"));
    // Opening for writing creates the empty file. The export path then runs through it as if it
    // were a folder, which the file system refuses.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString file = Dir.filePath("locked/x.orvamcr");
    TMessageRecorder rec;
    EXPECT_FALSE(WriteMacroFile(file, "", {true, false, false}, Chosen, Project.Macros));
    ASSERT_EQ(rec.Messages.size(), 1u);
    EXPECT_EQ(rec.Messages[0].Text, "Export macro error.");
    EXPECT_EQ(rec.Messages[0].TitleMsg, mtError);
    EXPECT_EQ(rec.Messages[0].NWidth, 300);
    EXPECT_EQ(OutputLines().last(), "<FONT color=\"#D20000\">Export macro error </FONT><B>" + file + "</B>");
}

// The reader cuts the name by itself, so a file with a 120-character name is still accepted and
// gives the first 100 characters.
TEST_F(MacroFile, LongMacroNamesAreCutToAHundredCharacters) {
    QStringList lines{"1", "A", "True", "0"};
    for (int m = 0; m < 12; ++m)
        lines << (m == 0 ? QString(120, 'n') : "M") << ""
              << "False"
              << "2"
              << "False";
    lines << "0"
          << "0";
    TMacroFileContent content;
    ASSERT_TRUE(ReadMacroFileContent(Write("long.orvamcr", 262146, 0, lines), content));
    EXPECT_EQ(content.Sets[0][0].Macro[0].Name, QString(100, 'n'));
}

} // namespace
