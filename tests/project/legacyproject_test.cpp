/*
 * Takes project files of the old versions 0x40007 to 0x40015 through the converters and checks
 * what comes out. The fixture makes a folder with empty source files and loads a current project
 * document; OldProject rewrites that document into an old layout, lets a test alter it and saves
 * it. Tests then convert it, either by opening it with LoadFilePrj or by calling one converter,
 * and read the result back from disk with the current decoders. The FProject object is shared by
 * the conversions within a test, and a repeated file name is overwritten, so results must be read
 * before the next OldProject call with that name.
 */
#include "common/meminifile.h"
#include "legacyfixtures.h"
#include "outputlines.h"
#include "project/legacyconvert.h"
#include "project/legacyproject.h"
#include "project/macrosets.h"
#include "project/projectvalues.h"
#include "state/project.h"
#include "state/setupide.h"
#include "testpaths.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A project folder with the sources the fixture names, and old project files made from it.
class LegacyProject : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        QDir(FDir.path()).mkpath("logs");
        QDir(FDir.path()).mkpath("lib");
        // Empty files are enough, because the tests look at whether a listed file exists and not
        // at its content.
        for (const char* f : {"main.c", "lib/util.c", "main.hex"}) {
            QFile file(Path(f));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        FFixture = ReadFileBytes(TestDataPath("project/roundtrip.orvaprj"));
        ASSERT_FALSE(FFixture.isEmpty());
        // The document holds a placeholder for its folder; the temporary path has to go in before
        // any project is written from it.
        FFixture.replace("@DIR@", FDir.path().toUtf8());
        SetupIDE.PathConfiguration = QStringLiteral(ORVA_CONFIG_DIR);
    }
    // SetupIDE is global, so the path set above would otherwise carry over into later tests.
    void TearDown() override { SetupIDE = TSetupIDE{}; }

    QString Path(const QString& name) const { return FDir.filePath(name); }

    // An old project of `version`; `edit` changes the old document before it is written.
    QString OldProject(int version, const std::function<void(TMemIniFile&)>& edit = {},
                       const QString& name = "old.orvaprj") {
        // The unchanged document is written and closed first, because TMemIniFile then loads it
        // from disk. The edit runs after MakeOldProject and can therefore replace or damage the
        // old-layout values. EXPECT is used since a fatal ASSERT cannot stand in a function that
        // returns a value.
        const QString file = Path(name);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(FFixture);
        f.close();
        TMemIniFile ini(file);
        legacy::MakeOldProject(ini, version);
        if (edit)
            edit(ini);
        EXPECT_TRUE(ini.UpdateFile());
        return file;
    }

    // GoogleTest builds a new fixture object for each test, so folder and project start fresh
    // there, but not between the rounds of a loop inside a test.
    QTemporaryDir FDir;
    QByteArray FFixture;
    TProject FProject;
};

QString PrjTag(int version) {
    // Indexed by the distance from 0x40007, so 0x4000C takes entry 5, "412". There is no range
    // check: the version must lie between 0x40007 and 0x40015.
    const char* tags[] = {"403", "403", "407", "409", "410", "412", "413", "414",
                          "417", "424", "431", "433", "434", "440", "441"};
    return QString::fromLatin1(tags[version - 0x40007]);
}

QByteArray Binary(const QString& file, const char* section, const QString& key) {
    // Reads the file anew on each call, so it shows what is on disk now. An absent key yields the
    // text "missing", which makes a comparison fail instead of reading an empty optional.
    return TMemIniFile(file).ReadBinary(section, key).value_or(QByteArray("missing"));
}

} // namespace

// Goes the way a user's file does: LoadFilePrj notices the old version, has the file converted and
// then opens it, without a message box.
TEST_F(LegacyProject, EveryOldVersionConvertsOpensAndKeepsItsBackup) {
    const struct {
        int version;
        const char* tag;
    } cases[] = {{0x40007, "403"}, {0x40008, "403"}, {0x40009, "407"}, {0x4000A, "409"}, {0x4000B, "410"},
                 {0x4000C, "412"}, {0x4000D, "413"}, {0x4000E, "414"}, {0x4000F, "417"}, {0x40010, "424"},
                 {0x40011, "431"}, {0x40012, "433"}, {0x40013, "434"}, {0x40014, "440"}, {0x40015, "441"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const QString file = OldProject(c.version, [](TMemIniFile& ini) {
            ini.WriteInteger("Project", "IDmodule", 9);
            ini.EraseSection("Import Files"); // names a file outside the folder
        });
        // Taken after the edit and before opening, as the backup must match this state byte for
        // byte.
        const QByteArray old = ReadFileBytes(file);
        TMessageRecorder rec;
        // The log keeps a bounded number of lines: emptied, it holds this opening's alone.
        OutputLogs().LogOut.Clear();
        ASSERT_TRUE(FProject.LoadFilePrj(file));
        EXPECT_TRUE(rec.Messages.empty());

        const QString backup = Path(QStringLiteral("old_backup_%1.orvaprj").arg(c.tag));
        EXPECT_EQ(ReadFileBytes(backup), old);
        const QStringList log = OutputLines();
        // The backup is reported first, then the conversion, and the opening last; other lines may
        // stand between the second and the last.
        ASSERT_GE(log.size(), 3);
        EXPECT_EQ(log[0].toStdString(), ("Original project backed up: <B>" + backup + "</B>").toStdString());
        EXPECT_EQ(log[1].toStdString(), ("Project converted: <B>" + file + "</B>").toStdString());
        EXPECT_EQ(log.last().toStdString(), ("Project opened: <B>" + file + "</B>").toStdString());

        // The opened project holds what the converted file holds.
        const TMemIniFile converted(file);
        // Whatever the starting version, one opening leads straight to the current version
        // 0x40016, not to the next one up.
        EXPECT_EQ(converted.ReadInteger("Project", "Version", 0), 0x40016);
        EXPECT_EQ(converted.ReadInteger("Project", "IDmodule", 0), 10);
        EXPECT_EQ(FProject.FModuleType, 10);
        // Encoding the loaded view must give back the stored bytes, which shows that the converter
        // writes the same layout as the current encoder and that nothing was lost in loading.
        EXPECT_EQ(Binary(file, "IDE", "DataTerm"), EncodeDataTerm(FProject.ViewDataTerm, FProject.Terminal));
        // The macro text is decoded into a second project, so that the sets on disk can be
        // compared with those that opening put into FProject.
        TProject fromFile;
        ASSERT_TRUE(LoadMacroSets(fromFile, DecodeTextList(Binary(file, "Terminal", "Macro"))));
        EXPECT_EQ(fromFile.Macros.SetTermMacro, FProject.Macros.SetTermMacro);
        EXPECT_EQ(fromFile.Macros.SetKROMacro, FProject.Macros.SetKROMacro);
        EXPECT_EQ(Binary(file, "Watch", "Watch1"), EncodeWatchView(FProject.WatchView[1]));
        // For these versions MakeOldProject replaced the file lists, so their content is known
        // here; later versions keep the lists of the loaded document.
        if (c.version <= 0x40010) {
            ASSERT_EQ(FProject.SourceFile.size(), 2u);
            EXPECT_EQ(FProject.SourceFile[1].Name, "util.c");
            EXPECT_EQ(FProject.SourceFile[1].Parent, -1);
            EXPECT_TRUE(FProject.SourceFile[1].Exists);
            ASSERT_EQ(FProject.HexaFile.size(), 1u);
            EXPECT_EQ(FProject.HexaFile[0].ProcType, 3);
            // Matches the Expand value false that MakeOldProject wrote for the HEX files.
            EXPECT_FALSE(FProject.ListExpand[1]);
            EXPECT_TRUE(FProject.ImportFile.empty());
        }
        // Opening again reads the converted file without a conversion.
        OutputLogs().LogOut.Clear();
        // The version is now the current one, so a second opening must log something, but no line
        // about converting.
        ASSERT_TRUE(FProject.LoadFilePrj(file));
        EXPECT_FALSE(OutputLines().isEmpty());
        EXPECT_FALSE(OutputLines().join("").contains("converted"));
    }
}

namespace {

// The current DataTerm expected from legacy::OldDataTerm: the old columns with a hidden delta-time
// column at slot 4 (for the ten-column layouts), the KRO columns last.
QByteArray ExpectedDataTerm(int entries, bool keepHwProfile) {
    TBinaryWriter w;
    // Each block ends up with 14 columns: either 10 old ones plus the inserted one or 11 old ones,
    // then the three at positions 12 to 14.
    for (int block = 0; block < 3; ++block) {
        for (int k = 1; k <= entries; ++k) {
            if (entries == 10 && k == 4)
                legacy::Column(w, false, 93, 4);
            // Columns behind the inserted one move up by a position. In the ten-column layout, k =
            // 4 in block 1 is hidden, 41 wide and moves from position 4 to 5; with eleven columns
            // the stored position stays.
            legacy::Column(w, k % 2, 10 * k + block, uint8_t(entries == 10 && k > 3 ? k + 1 : k));
        }
        // The added columns are visible in the third block alone; in the other two they are hidden
        // with width 0.
        const bool kro = block == 2;
        legacy::Column(w, kro, kro ? 96 : 0, 12);
        legacy::Column(w, kro, kro ? 150 : 0, 13);
        legacy::Column(w, kro, kro ? 198 : 0, 14);
    }
    w.WriteBytes(QByteArray::fromHex("0100010001")); // view bytes
    // The fifth byte is kept from 0x40010 on. Version 0x4000F already stores a 1 there, but its
    // conversion is expected to reset it to 0, just as for layouts that had no such byte.
    w.WriteBytes(QByteArray::fromHex(keepHwProfile ? "01020301"
                                                     "01"
                                                     "02"
                                                   : "01020301"
                                                     "00"
                                                     "02")); // edits
    // The old inspector bytes 1 0 1 1 5 with a new 0 inserted after the third.
    w.WriteBytes(QByteArray::fromHex("010001"
                                     "00"
                                     "0105")); // inspector, KRO map off
    return w.Bytes();
}

} // namespace

// Calls the converters directly, so the bytes compared are their own output, with no loading in
// between.
TEST_F(LegacyProject, TerminalViewGetsTheNewColumnsInTheCurrentLayout) {
    const struct {
        int version;
        TPrjConverter convert;
        int entries;
        bool keepHwProfile;
    } cases[] = {{0x4000C, ConvertPrj412, 10, false},
                 {0x4000E, ConvertPrj414, 10, false},
                 {0x4000F, ConvertPrj417, 10, false},
                 {0x40010, ConvertPrj424, 11, true},
                 {0x40013, ConvertPrj434, 11, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        const QString file = OldProject(c.version);
        ASSERT_TRUE(c.convert(FProject, file));
        const QByteArray term = Binary(file, "IDE", "DataTerm");
        // 3 blocks of 14 columns at 6 bytes make 252, plus 5 view, 6 edit and 6 inspector bytes.
        EXPECT_EQ(term.size(), 269);
        EXPECT_EQ(term.toHex(), ExpectedDataTerm(c.entries, c.keepHwProfile).toHex());
    }
}

// Module numbers shift because values were inserted into the numbering. Old 7 and 8 both end at 8
// when coming from 0x4000F, so the step cannot be reversed, and -1 stays as it is. A missing key
// stays missing for ConvertPrj410, while ConvertPrj441 writes 0.
TEST_F(LegacyProject, ModuleTypeAndOSAreRenumbered) {
    const struct {
        int version;
        TPrjConverter convert;
        const char* in; // nullptr: no key
        const char* out;
    } cases[] = {
        {0x4000F, ConvertPrj417, "2", "2"},   {0x4000F, ConvertPrj417, "3", "4"},
        {0x4000F, ConvertPrj417, "7", "8"},   {0x4000F, ConvertPrj417, "8", "8"},
        {0x4000F, ConvertPrj417, "9", "10"},  {0x4000F, ConvertPrj417, "-1", "-1"},
        {0x4000B, ConvertPrj410, "12", "13"}, {0x4000B, ConvertPrj410, nullptr, nullptr},
        {0x40015, ConvertPrj441, "8", "8"},   {0x40015, ConvertPrj441, "9", "10"},
        {0x40015, ConvertPrj441, "12", "13"}, {0x40015, ConvertPrj441, nullptr, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.in ? c.in : "none") + " " + std::to_string(c.version));
        const QString file = OldProject(c.version, [&](TMemIniFile& ini) {
            // The loaded document may bring its own value; it is removed so that the nullptr cases
            // really have no key.
            ini.DeleteKey("Project", "IDmodule");
            if (c.in)
                ini.WriteString("Project", "IDmodule", c.in);
        });
        ASSERT_TRUE(c.convert(FProject, file));
        const TMemIniFile ini(file);
        // Checked apart from the value, since reading an absent key would merely return the
        // default.
        EXPECT_EQ(ini.ValueExists("Project", "IDmodule"), c.out != nullptr);
        if (c.out) {
            EXPECT_EQ(ini.ReadString("Project", "IDmodule", ""), c.out);
        }
    }
    // The operating system number 9 becomes 10 for 0x40014, but stays 9 for 0x40013, so the shift
    // belongs to that one version.
    const struct {
        int version;
        TPrjConverter convert;
        int in, out;
    } os[] = {
        {0x40014, ConvertPrj440, 9, 10}, {0x40014, ConvertPrj440, 10, 10}, {0x40013, ConvertPrj434, 9, 9}};
    for (const auto& c : os) {
        const QString file =
            OldProject(c.version, [&](TMemIniFile& ini) { ini.WriteInteger("Project", "OSmodule", c.in); });
        ASSERT_TRUE(c.convert(FProject, file));
        // The default -1 is none of the expected numbers, so a lost key cannot pass.
        EXPECT_EQ(TMemIniFile(file).ReadInteger("Project", "OSmodule", -1), c.out) << c.version;
    }
}

TEST_F(LegacyProject, OldMacroTextsBecomeTheCurrentMacroSets) {
    for (int version : {0x4000A, 0x4000C}) {
        SCOPED_TRACE(version);
        QStringList lines = version == 0x4000C ? legacy::OldMacroLines412() : legacy::OldMacroLines403();
        // A set starts with its name, its used mark and its position, so index 3 is the first
        // macro's name. Its 120 characters must be cut to 100.
        lines[3] = QString(120, u'x'); // first macro name of terminal set 1
        const QString file = OldProject(
            version, [&](TMemIniFile& ini) { ini.WriteBinary("Terminal", "Macro", legacy::Lines(lines)); });
        ASSERT_TRUE(PrjConverterFor(version)(FProject, file));
        TProject p;
        ASSERT_TRUE(LoadMacroSets(p, DecodeTextList(Binary(file, "Terminal", "Macro"))));
        const TMacros& t1 = p.Macros.SetTermMacro[0];
        EXPECT_EQ(t1.Name, "T set 1");
        EXPECT_TRUE(t1.Used);
        EXPECT_FALSE(p.Macros.SetTermMacro[1].Used); // "true" is not "True"
        // OldMacroSet counts positions down from 9: set 1 has 9 - 0 = 9, and SPI set 3 has 9 - 2 =
        // 7.
        EXPECT_EQ(t1.Position, 9);
        EXPECT_EQ(t1.Macro[0].Name, QString(100, u'x'));
        // The value text is the set number followed by the macro number, here set 1 and macro 2.
        EXPECT_EQ(t1.Macro[1].Value, "12");
        EXPECT_TRUE(t1.Macro[0].Used);
        EXPECT_FALSE(t1.Macro[0].Confirmation);
        const TMacros& s3 = p.Macros.SetSPIMacro[2];
        EXPECT_EQ(s3.Macro[11].Name, "S m3.12");
        EXPECT_EQ(s3.Position, 7);
        if (version == 0x4000C) {
            // The fourth line of each macro in 0x4000C holds "1", which is read as vDEC; the older
            // layout has no such line and gets a fixed view.
            EXPECT_EQ(t1.Macro[0].View, vDEC);
            EXPECT_EQ(p.Macros.SetKROMacro[9].Name, "K set 10");
        } else {
            EXPECT_EQ(t1.Macro[0].View, vChr);
            EXPECT_EQ(s3.Macro[0].View, vChr); // 0x4000A gives SPI macros the character view too
        }
        // The old text does carry history lines, and they have to be read past to reach the pairs,
        // but their content is dropped.
        for (const auto* history :
             {&p.Macros.HistoryTermSend, &p.Macros.HistorySPISend, &p.Macros.HistoryKROSend})
            for (const QString& entry : *history)
                EXPECT_TRUE(entry.isEmpty());
        // Pair p was written as p and p + 10, with "True" for the second pair alone. Correct
        // values here also prove that the history was skipped by the right number of lines, 20 or
        // 30.
        EXPECT_EQ(p.Terminal.RxTxMacro.ReciveMacro, (std::array<uint8_t, 4>{1, 2, 3, 4}));
        EXPECT_EQ(p.Terminal.RxTxMacro.TransmitMacro, (std::array<uint8_t, 4>{11, 12, 13, 14}));
        EXPECT_EQ(p.Terminal.RxTxMacro.Used, (std::array<bool, 4>{false, true, false, false}));
    }
}

TEST_F(LegacyProject, OldWatchViewsAreReadOrReset) {
    // 0x4000A: columns take their index as position; 0x4000C: positions as stored.
    for (int version : {0x4000A, 0x4000C}) {
        SCOPED_TRACE(version);
        const QString file = OldProject(version);
        ASSERT_TRUE(PrjConverterFor(version)(FProject, file));
        TWatchView w;
        ASSERT_TRUE(DecodeWatchView(Binary(file, "Watch", "Watch2"), w));
        EXPECT_EQ(w.Name, "Old 2");
        // OldWatch hides column 2 and makes it 50 + 2 wide. Its stored position is 7 - 2 = 5,
        // while the layout without positions yields the index 2.
        EXPECT_EQ(w.Header[2], (TColumnView{false, 52, uint8_t(version == 0x4000A ? 2 : 5)}));
        ASSERT_EQ(w.Items.size(), 1u);
        EXPECT_EQ(w.Items[0].Name, "PORTA");
        // The item fields follow the image without any separators, so the values from here to the
        // comment show that each one was read with its right width.
        EXPECT_EQ(w.Items[0].AdrBuf, 0x1234);
        EXPECT_EQ(w.Items[0].Mask, 0x0F);
        EXPECT_EQ(w.Items[0].TypeView.Bit, 4);
        EXPECT_EQ(w.Items[0].Source, APP);
        EXPECT_EQ(w.Items[0].Comment, "note");
        TTypeView pre;
        // The four bytes 01 02 01 03 hold size, format, sign and byte order, in that order.
        ASSERT_TRUE(DecodeWatchPre(Binary(file, "Watch", "WatchPre"), pre));
        EXPECT_EQ(pre.Size, 1);
        EXPECT_EQ(pre.Format, 2);
        EXPECT_TRUE(pre.Signed);
        EXPECT_EQ(pre.ByteOrder, 3);
    }
    // 0x40009 reads the old views, then resets them; 0x4000D without [Watch] gets the defaults.
    for (int version : {0x40009, 0x4000D}) {
        const QString file = OldProject(version, [&](TMemIniFile& ini) {
            if (version == 0x4000D)
                ini.EraseSection("Watch");
        });
        ASSERT_TRUE(PrjConverterFor(version)(FProject, file));
        TWatchView w;
        ASSERT_TRUE(DecodeWatchView(Binary(file, "Watch", "Watch3"), w));
        // The default name, not the "Old 3" that MakeOldProject stored, tells a reset view from a
        // converted one.
        EXPECT_EQ(w.Name, "Watch 3");
        EXPECT_TRUE(w.Items.empty());
        EXPECT_EQ(w.Header[1], (TColumnView{true, 160, 1}));
        EXPECT_EQ(Binary(file, "Watch", "WatchPre").toHex(), "00000001");
    }
}

// Entries get the keys File0, File1 and so on in the order they are stored, whatever their old
// keys were. Expand comes first and is true where the old section had none.
TEST_F(LegacyProject, FileListsGetNumberedEntriesWithoutParents) {
    const QString file = OldProject(0x40010, [](TMemIniFile& ini) {
        // A section with nothing but Expand must keep that single key and gain no entry.
        ini.EraseSection("ORVA Files");
        ini.WriteBool("ORVA Files", "Expand", false);
        ini.EraseSection("Config Files");
        ini.WriteBinary("Config Files", "one", legacy::OldFileEntry("a.xml", "cfg\\a.xml", 7, -1, true));
        ini.WriteBinary("Config Files", "two", legacy::OldFileEntry("b.xml", "b.xml", 7, -1, false));
    });
    ASSERT_TRUE(ConvertPrj424(FProject, file));
    const TMemIniFile ini(file);
    EXPECT_EQ(ini.ReadSection("C Files"), (QStringList{"Expand", "File0", "File1"}));
    EXPECT_TRUE(ini.ReadBool("C Files", "Expand", false));
    EXPECT_EQ(ini.ReadSection("HEX Files"), (QStringList{"Expand", "File0"}));
    EXPECT_FALSE(ini.ReadBool("HEX Files", "Expand", true));
    EXPECT_EQ(ini.ReadSection("ORVA Files"), QStringList{"Expand"});
    // A section missing from the old file is not created.
    EXPECT_FALSE(ini.SectionExists("Import Files"));

    TFileInPrj e;
    // The flag tells the decoder whether the entry has a ProcType byte. It is true for HEX
    // entries, and false for the configuration entries below.
    ASSERT_TRUE(DecodeFileEntry(Binary(file, "HEX Files", "File0"), true, e));
    EXPECT_EQ(e.Name, "main.hex");
    EXPECT_EQ(e.ProcType, 3);
    EXPECT_EQ(e.Parent, -1);
    EXPECT_FALSE(e.Expand);
    for (const auto& [key, name, rel] :
         {std::tuple{"File0", "a.xml", "cfg\\a.xml"}, {"File1", "b.xml", "b.xml"}}) {
        ASSERT_TRUE(DecodeFileEntry(Binary(file, "Config Files", key), false, e));
        EXPECT_EQ(e.Name, name);
        EXPECT_EQ(e.RelPath, rel);
    }
}

TEST_F(LegacyProject, OldestVersionsGetDefaultViewsAndProgrammerSettings) {
    const QString file = OldProject(0x40007, [](TMemIniFile& ini) {
        // Values unlike the defaults, to show that the oldest versions have them overwritten with
        // 52 and 2 instead of kept.
        ini.WriteInteger("RFProgrammer", "ChannelA", 9);
        ini.WriteInteger("RFProgrammer", "ChannelB", 9);
        ini.WriteBool("Project", "Expand", false);
    });
    ASSERT_TRUE(ConvertPrj403(FProject, file));
    const TMemIniFile ini(file);
    EXPECT_EQ(ini.ReadInteger("RFProgrammer", "ChannelA", 0), 52);
    EXPECT_EQ(ini.ReadInteger("RFProgrammer", "ChannelB", 0), 2);
    EXPECT_TRUE(ini.ReadBool("Project", "Expand", false));
    EXPECT_FALSE(ini.SectionExists("UserLayout"));
    TORVNETMap net;
    ASSERT_TRUE(DecodeDataView(Binary(file, "ORVNET", "DataView"), net));
    // Every column is visible, 40 wide and placed at its own index.
    for (int c = 0; c < 20; ++c)
        EXPECT_EQ(net.ViewDataTab[c], (TColumnView{true, 40, uint8_t(c)}));
    EXPECT_EQ(net.SortIndexColumn, 0);
    EXPECT_TRUE(net.SortAscending);
    TViewDataTerm view;
    TTerminal terminal;
    ASSERT_TRUE(DecodeDataTerm(Binary(file, "IDE", "DataTerm"), view, terminal));
    // The old DataTerm was 40 filler bytes, so these columns can come only from the defaults.
    // Positions count from 1: index 7 has position 8.
    EXPECT_EQ(view.HeaderKRO[7], (TColumnView{true, 408, 8}));
    EXPECT_EQ(view.HeaderTERM[3], (TColumnView{false, 93, 4}));
    EXPECT_TRUE(terminal.Inspector.ViewKROData);
    // Writes old.orvaprj anew over the file converted above. The same setting is on after
    // ConvertPrj403 but off after ConvertPrj410.
    ASSERT_TRUE(ConvertPrj410(FProject, OldProject(0x4000B)));
    ASSERT_TRUE(DecodeDataTerm(Binary(Path("old.orvaprj"), "IDE", "DataTerm"), view, terminal));
    EXPECT_FALSE(terminal.Inspector.ViewKROData);
}

// Each case damages one value that the converter for that version has to read: a missing key,
// bytes cut short, an empty entry or text in place of a number. The 0x40009 case matters because
// that version resets its watch views afterwards, yet an unreadable one still makes the conversion
// fail.
TEST_F(LegacyProject, FailedConversionLeavesTheFileAsItWas) {
    const struct {
        int version;
        std::function<void(TMemIniFile&)> damage;
    } cases[] = {
        {0x4000A, [](TMemIniFile& ini) { ini.DeleteKey("Terminal", "Macro"); }},
        {0x4000C,
         [](TMemIniFile& ini) {
             // The full image has 195 bytes, 180 for the columns and 15 for the rest, so it is one
             // byte short.
             ini.WriteBinary("IDE", "DataTerm", legacy::OldDataTerm(10, false).left(194));
         }},
        {0x40009,
         [](TMemIniFile& ini) { ini.WriteBinary("Watch", "Watch1", legacy::OldWatch("x", false).left(30)); }},
        {0x40010, [](TMemIniFile& ini) { ini.WriteBinary("C Files", "A", QByteArray()); }},
        {0x4000B,
         [](TMemIniFile& ini) {
             QStringList lines = legacy::OldMacroLines403();
             lines[2] = "ten"; // a set position that is no number
             ini.WriteBinary("Terminal", "Macro", legacy::Lines(lines));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        const QString file = OldProject(c.version, c.damage, "bad.orvaprj");
        // The document text is compared here, so the version must also still be the old one.
        const QString before = TMemIniFile(file).ToText();
        TMessageRecorder rec;
        EXPECT_FALSE(FProject.LoadFilePrj(file));
        EXPECT_EQ(TMemIniFile(file).ToText(), before);
        // The backup is made before converting and stays even when the conversion fails.
        EXPECT_TRUE(QFileInfo::exists(Path("bad_backup_" + PrjTag(c.version) + ".orvaprj")));
        // The first box names the file, the second reports the error in opening it.
        ASSERT_EQ(rec.Messages.size(), 2u);
        EXPECT_EQ(rec.Messages[0].Text, "Project file bad.orvaprj conversion failed.");
        EXPECT_EQ(rec.Messages[0].TitleMsg, mtError);
        EXPECT_EQ(rec.Messages[0].NWidth, 380);
        EXPECT_TRUE(rec.Messages[1].Text.startsWith("An error occurred when converting the project file"));
        // The log is not emptied between the cases, so just the last three lines belong to this
        // one.
        const QStringList log = OutputLines().mid(OutputLines().size() - 3);
        ASSERT_EQ(log.size(), 3);
        EXPECT_TRUE(log[0].startsWith("Original project backed up: <B>"));
        EXPECT_EQ(log[1].toStdString(),
                  ("<FONT color=\"#D20000\">Project file <B>" + file + "</B> conversion failed.</FONT>")
                      .toStdString());
    }
}

TEST_F(LegacyProject, BackupIsOverwrittenAndMissingFilesAreReported) {
    const QString file = OldProject(0x40015);
    const QByteArray old = ReadFileBytes(file);
    // A leftover backup under the same name must be replaced, neither kept nor a reason to fail.
    QFile stale(Path("old_backup_441.orvaprj"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stale");
    stale.close();
    ASSERT_TRUE(ConvertPrj441(FProject, file));
    EXPECT_EQ(ReadFileBytes(Path("old_backup_441.orvaprj")), old);

    // The part up to the last dot is kept, and the new extension comes from the kind and not from
    // the file: demo.prj gives an .orvaprj backup.
    EXPECT_EQ(LegacyBackupName("/p/a.b.orvamap", "414", TLegacyKind::Map), "/p/a.b_backup_414.orvamap");
    EXPECT_EQ(LegacyBackupName("/p/demo.prj", "409", TLegacyKind::Project), "/p/demo_backup_409.orvaprj");

    EXPECT_FALSE(ConvertPrj441(FProject, Path("none.orvaprj")));
    EXPECT_EQ(OutputLines().last(),
              "<FONT color=\"#D20000\">Opening project error </FONT><B>" + Path("none.orvaprj") + "</B>");
    // Both neighbours of the old range are tried: 0x40006 is too old, and 0x40016 is already
    // current.
    for (int v : {0, 0x40006, 0x40016, 0x40017})
        EXPECT_EQ(PrjConverterFor(v), nullptr) << v;
    EXPECT_EQ(PrjConverterFor(0x40008), &ConvertPrj403);
}
