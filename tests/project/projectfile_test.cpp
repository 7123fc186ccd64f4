/*
 * Exercises reading and writing of ORVA project files through TProject, plus the path and folder
 * helpers behind it. Tests start from one fixture text whose folder placeholder is filled in,
 * damage or alter a copy, write it into a temporary folder and load it. A test then looks at four
 * places: the project's fields, the message boxes caught by a recorder, the last Output log lines
 * and the bytes on disk. SetupIDE, the logs and the main device pointer are global state shared
 * between tests, so whatever a test sets there must be put back before it ends.
 */
#include "common/kro.h"
#include "common/meminifile.h"
#include "device/myusbdevice.h"
#include "logs/logterminaltable.h"
#include "logs/outputlogs.h"
#include "outputlines.h"
#include "project/projectfile.h"
#include "project/setupidefile.h"
#include "project/projectvalues.h"
#include "sim/simbus.h"
#include "state/project.h"
#include "state/setupide.h"
#include "testpaths.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <optional>
#include <random>

#include <gtest/gtest.h>

namespace {

// Compared for equality, so the double space after "loading" and the \r line breaks are part of
// the expected text.
const QString kCorrupted = "An error occurred when loading  the project file.\r"
                           "The project file is corrupted or damaged.\r"
                           "Please, create a new project using the latest ORVA IDE.";

// A project folder holding the fixture, its sources and its log folder.
class ProjectFile : public ::testing::Test {
protected:
    // The fixture is read once per test and kept in memory. Tests write altered copies and compare
    // saved files against FFixture, so it must stay unchanged after this point.
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        QDir(FDir.path()).mkpath("logs");
        QDir(FDir.path()).mkpath("lib");
        // Empty files are enough, because the loader's check on them is whether they exist. The
        // fixture's ..\notes.txt is deliberately not created, which gives the load its
        // missing-file case.
        for (const char* f : {"main.c", "lib/util.c", "main.hex"}) {
            QFile file(Path(f));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        FFixture = ReadFileBytes(TestDataPath("project/roundtrip.orvaprj"));
        ASSERT_FALSE(FFixture.isEmpty());
        // The fixture holds absolute paths under a placeholder. They must point into this run's
        // folder before anything is written, or folder settings such as the log folder would not
        // exist.
        FFixture.replace("@DIR@", FDir.path().toUtf8());
        SetupIDE.PathConfiguration = QStringLiteral(ORVA_CONFIG_DIR);
    }
    // SetupIDE is global and tests change its defaults, recent list and KRO definitions; a fresh
    // value keeps these from reaching the next test.
    void TearDown() override { SetupIDE = TSetupIDE{}; }

    QString Path(const QString& name) const { return FDir.filePath(name); }

    // Writes the fixture with `from` replaced by `to` and returns its path.
    QString Variant(const QByteArray& from, const QByteArray& to, const QString& name = "v.orvaprj") {
        // Works on a copy, since FFixture is also the expected result in several tests.
        QByteArray bytes = FFixture;
        // An empty pattern means the unchanged fixture, which is how tests ask for a plain copy
        // under a chosen name.
        if (!from.isEmpty()) {
            // Without this check a pattern that no longer occurs in the fixture would leave the
            // file intact, and the test would be judging an undamaged project.
            EXPECT_TRUE(bytes.contains(from)) << from.constData();
            // Replaces every occurrence, so a short key also matches inside a longer key that ends
            // with it. Put a line break or part of the value into the pattern where only one key
            // is meant.
            bytes.replace(from, to);
        }
        return Write(name, bytes);
    }

    // Truncates a file of the same name, so loops can reuse v.orvaprj. The QFile closes on return,
    // which flushes the bytes before the caller loads the path.
    QString Write(const QString& name, const QByteArray& bytes) {
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // Declared before FProject so that it is destroyed after it: the folder still exists while the
    // project is torn down.
    QTemporaryDir FDir;
    QByteArray FFixture;
    TProject FProject;
};

} // namespace

// Loads the fixture, checks a sample of each kind of value, then saves over the same file and
// expects identical bytes. This catches a value that is read properly but written in another form,
// even a changed line end.
TEST_F(ProjectFile, FixtureRoundTripsByteForByte) {
    TMessageRecorder rec;
    // Named demo because the project's FName is taken from the file name, without its extension.
    const QString file = Variant({}, {}, "demo.orvaprj");
    ASSERT_TRUE(FProject.LoadFilePrj(file));

    EXPECT_EQ(FProject.FName, "demo");
    EXPECT_EQ(FProject.FModuleType, 9);
    EXPECT_EQ(FProject.FModuleOS, 12);
    EXPECT_EQ(FProject.FLogDir, Path("logs"));
    EXPECT_EQ(FProject.FCommandPreBuild, QString::fromUtf8("echo caf\u00e9"));
    EXPECT_EQ(FProject.Description, (QStringList{"Demo project", QString::fromUtf8("Teplota \u00b0C")}));
    EXPECT_EQ(FProject.LayoutItems.size(), 4);
    EXPECT_EQ(FProject.Terminal.Mode, mKROTest);
    EXPECT_EQ(FProject.Terminal.KROVersion, 0x300);
    EXPECT_TRUE(FProject.FKRO);
    EXPECT_EQ(FProject.WatchView[1].Items.at(0).Comment, "loops");
    EXPECT_FALSE(FProject.FModifi);
    EXPECT_TRUE(FProject.FCheckMode);

    ASSERT_EQ(FProject.SourceFile.size(), 3u);
    // Stored relative paths use backslashes, while AbsPath comes out with forward slashes.
    EXPECT_EQ(FProject.SourceFile[2].RelPath, "lib\\util.c");
    EXPECT_EQ(FProject.SourceFile[2].AbsPath, Path("lib/util.c"));
    // Parent is an index into the same list, with -1 for an entry that has none. Reordering the
    // entries would therefore break it.
    EXPECT_EQ(FProject.SourceFile[2].Parent, 1);
    EXPECT_TRUE(FProject.SourceFile[2].Exists);
    EXPECT_EQ(FProject.FSelectSourceFileIndex, 0);
    ASSERT_EQ(FProject.HexaFile.size(), 1u);
    EXPECT_EQ(FProject.HexaFile[0].ProcType, PIC16LF1938);

    // The other file lies outside the project folder and is missing: the warning and a red log line.
    ASSERT_EQ(FProject.ImportFile.size(), 1u);
    EXPECT_EQ(FProject.ImportFile[0].RelPath, "..\\notes.txt");
    EXPECT_FALSE(FProject.ImportFile[0].Exists);
    ASSERT_EQ(rec.Messages.size(), 1u);
    EXPECT_EQ(rec.Messages[0].InfoType, 2);
    EXPECT_EQ(rec.Messages[0].Title, "ORVA IDE Project");
    EXPECT_TRUE(rec.Messages[0].Text.startsWith("One or more files from the project are missing.\r"));
    EXPECT_EQ(OutputLines().last(), "<FONT color=\"#D20000\">Project opened: <B>" + file +
                                        "</B> - One or more files are missing.</FONT>");

    ASSERT_TRUE(FProject.SaveFilePrj(file, true, false));
    EXPECT_EQ(ReadFileBytes(file), FFixture); // unknown keys and sections, [ORVNET] first, all kept
    EXPECT_EQ(OutputLines().last(), "Project saved: <B>" + file + "</B>");
}

// Saving to a path that does not exist yet shows the order the writer itself chooses. Saving over
// an existing file keeps that file's order instead, which is why [ORVNET] stays first in the round
// trip but follows IDE here.
TEST_F(ProjectFile, NewFileWritesSectionsInOrderWithOrvnetAfterIde) {
    TMessageRecorder rec;
    ASSERT_TRUE(FProject.LoadFilePrj(Variant({}, {})));
    const QString fresh = Path("fresh.orvaprj");
    ASSERT_TRUE(FProject.SaveFilePrj(fresh, false, false));
    EXPECT_EQ(TMemIniFile(fresh).ReadSections(),
              (QStringList{"Project", "Programmer", "RFProgrammer", "RFKSM", "RFScan", "IDE", "ORVNET",
                           "LayoutItems", "C Files", "HEX Files", "ORVA Files", "Config Files",
                           "Import Files", "Terminal", "Debug", "Watch"}));
    EXPECT_EQ(FProject.FName, "fresh");

    // Read back, the project holds the same settings.
    TProject again;
    // A second object is used so that the compared values can only come from the file, not from
    // what the first load left in memory.
    ASSERT_TRUE(again.LoadFilePrj(fresh));
    EXPECT_EQ(again.Macros.SetTermMacro, FProject.Macros.SetTermMacro);
    EXPECT_EQ(again.Macros.HistoryKROSend, FProject.Macros.HistoryKROSend);
    EXPECT_EQ(again.Terminal.RxTxMacro, FProject.Terminal.RxTxMacro);
    for (size_t b = 0; b < FProject.DebugView.size(); ++b) {
        EXPECT_EQ(again.DebugView[b].View, FProject.DebugView[b].View) << b;
        EXPECT_EQ(again.DebugView[b].Address, FProject.DebugView[b].Address) << b;
        EXPECT_EQ(again.DebugView[b].ViewAdr, FProject.DebugView[b].ViewAdr) << b;
    }
    EXPECT_EQ(again.ViewDataTerm, FProject.ViewDataTerm);
    EXPECT_EQ(again.ORVNETMap.ViewDataTab, FProject.ORVNETMap.ViewDataTab);
    EXPECT_EQ(again.Histories.UpNAddr, FProject.Histories.UpNAddr);
    EXPECT_EQ(again.SourceFile, FProject.SourceFile);
}

// The fixture's version is 262166. One higher is refused as newer, while 262150 and 0 are refused
// as old with a single warning. An old version such as 262161 takes another path, through the
// converter, as the next test shows.
TEST_F(ProjectFile, VersionsOtherThanTheCurrentOneAreRefused) {
    const struct {
        const char* version;
        TMsgDlgType kind;
        const char* line;
    } cases[] = {
        {"262167", mtWarning, "The project file was created at a newer ORVA IDE."},
        {"262150", mtWarning, "The project file was created using an old ORVA IDE."},
        {"0", mtWarning, "The project file was created using an old ORVA IDE."},
    };
    for (const auto& c : cases) {
        // A new recorder for each case, so the count of one message covers this load alone.
        TMessageRecorder rec;
        const QString file = Variant("Version=262166", QByteArray("Version=") + c.version);
        EXPECT_FALSE(FProject.LoadFilePrj(file)) << c.version;
        ASSERT_EQ(rec.Messages.size(), 1u) << c.version;
        EXPECT_EQ(rec.Messages[0].TitleMsg, c.kind) << c.version;
        EXPECT_TRUE(rec.Messages[0].Text.contains(c.line)) << c.version;
        // A refused file must leave the project closed, with no name and no sources from a partial
        // read.
        EXPECT_TRUE(FProject.FName.isEmpty());
        EXPECT_TRUE(FProject.SourceFile.empty());
        EXPECT_EQ(OutputLines().last(),
                  "<FONT color=\"#D20000\">Opening Project error: </FONT><B>" + file + "</B>");
    }
}

// Combines an old but convertible version number with an empty DataTerm, so that the conversion
// starts and then fails on the value.
TEST_F(ProjectFile, OldVersionThatCannotBeConvertedGivesTheConvertError) {
    TMessageRecorder rec;
    QByteArray bytes = FFixture;
    bytes.replace("Version=262166", "Version=262161");
    const qsizetype term = bytes.indexOf("DataTerm=");
    // Replaces from the key up to, but not including, the line feed: the value and its carriage
    // return go, the key stays and the next line is untouched.
    bytes.replace(term, bytes.indexOf('\n', term) - term, "DataTerm=");
    const QString file = Write("v.orvaprj", bytes);
    EXPECT_FALSE(FProject.LoadFilePrj(file));
    // Two messages are expected in this order: one from the conversion naming the file, then the
    // load's own error.
    ASSERT_EQ(rec.Messages.size(), 2u);
    EXPECT_EQ(rec.Messages[0].Text, "Project file v.orvaprj conversion failed.");
    EXPECT_EQ(rec.Messages[1].TitleMsg, mtError);
    EXPECT_TRUE(rec.Messages[1].Text.contains(
        "An error occurred when converting the project file to the newer version."));
    EXPECT_TRUE(FProject.FName.isEmpty());
    EXPECT_TRUE(FProject.SourceFile.empty());
    EXPECT_EQ(OutputLines().last(),
              "<FONT color=\"#D20000\">Opening Project error: </FONT><B>" + file + "</B>");
}

TEST_F(ProjectFile, MissingFileIsReportedAndNothingOpens) {
    TMessageRecorder rec;
    EXPECT_FALSE(FProject.LoadFilePrj(Path("none.orvaprj")));
    ASSERT_EQ(rec.Messages.size(), 1u);
    EXPECT_TRUE(rec.Messages[0].Text.startsWith("A failure occurred while opening the project file.\r"));
    EXPECT_EQ(rec.Messages[0].Title, "ORVA IDE Project File");
}

TEST_F(ProjectFile, AFailedReadClosesTheProjectAsAnyCloseDoes) {
    // The window is told the project closed, and the IDE no longer names the project closed before
    // as the one to open at its next start.
    TMessageRecorder rec;
    // Optional so that a callback that never ran (no value) can be told from one that ran with
    // false.
    std::optional<bool> closedWithOpen;
    FProject.OnClosed = [&closedWithOpen](bool open) { closedWithOpen = open; };
    SetupIDE.ProjectRecentFile = Path("earlier.orvaprj");
    // Renaming the section leaves a file that opens and has the right version but lacks its layout
    // names, so the failure comes during the read itself.
    EXPECT_FALSE(FProject.LoadFilePrj(Variant("[LayoutItems]", "[Other]", "broken.orvaprj")));
    EXPECT_EQ(closedWithOpen, false);
    EXPECT_TRUE(SetupIDE.ProjectRecentFile.isEmpty());
    EXPECT_TRUE(FProject.FName.isEmpty());
    EXPECT_TRUE(FProject.FFileName.isEmpty());
    // The callback refers to a local variable, and FProject outlives this function body. It must
    // be cleared before closedWithOpen goes away.
    FProject.OnClosed = nullptr;
}

TEST_F(ProjectFile, EveryReadRefreshesTheRecentProjectList) {
    // A recent project deleted behind the IDE is offered no more once a read has failed on it or
    // on any other file.
    TMessageRecorder rec;
    const QString opened = Variant({}, {}, "opened.orvaprj");
    const QString broken = Variant("[LayoutItems]", "[Other]", "broken.orvaprj");
    // Covers a missing file, a file that exists but cannot be read as a project, and a good one,
    // since the list must be refreshed on each of these paths.
    for (const QString& file : {Path("none.orvaprj"), broken, opened}) {
        // Set up again on every pass, because the previous load has already changed the entries.
        SetupIDE.ProjectRecent = {};
        // Both entries start as available, so a false found afterwards can only come from the
        // refresh.
        SetupIDE.ProjectRecent[0] = TFileRecent{file, true};
        SetupIDE.ProjectRecent[1] = TFileRecent{Path("deleted.orvaprj"), true};
        bool refreshed = false;
        TSetupIDEFile::OnProjectRecentChanged = [&refreshed] { refreshed = true; };
        const bool read = FProject.LoadFilePrj(file);
        // The hook is static and refers to the local flag, so it is removed right after the load
        // and before the checks.
        TSetupIDEFile::OnProjectRecentChanged = nullptr;
        EXPECT_EQ(read, file == opened) << file.toStdString();
        EXPECT_TRUE(refreshed) << file.toStdString();
        // Availability follows the disk, not the outcome of the load: broken.orvaprj fails to open
        // as a project but is still a file, so it stays available.
        EXPECT_EQ(SetupIDE.ProjectRecent[0].Available, QFileInfo(file).isFile()) << file.toStdString();
        EXPECT_FALSE(SetupIDE.ProjectRecent[1].Available) << file.toStdString();
    }
}

// Each case spoils one value in an otherwise good file. Whether a key is absent, too short, too
// long or out of range, the user gets the same single message and the project stays closed.
TEST_F(ProjectFile, MissingRequiredAndCorruptedValuesGiveTheCorruptedMessage) {
    // One complete line of the fixture. Two hex digits make a byte, so dropping or adding two
    // changes the length by one byte, while adding a single digit makes the text impossible to
    // decode.
    const QByteArray entry =
        "File0=060000006D00610069006E002E006300060000006D00610069006E002E0063000001FFFFFFFF00";
    // The end of an entry: the file type byte, one more byte, the four-byte parent and a last
    // byte. Numbers are stored low byte first, so FF000000 is parent 255, beyond the list, and
    // FEFFFFFF is -2. The line break ties the pattern to the end of a line.
    const QByteArray entryTail = "0001FFFFFFFF00\r\n";
    // Lengths and counts get extreme values on purpose: FFFFFF7F reads as 2147483647, the largest
    // signed 32-bit number, so a reader must compare it with the bytes that remain before using
    // it. The Macro pattern starts with a line break so that it matches only a key named exactly
    // Macro.
    const struct {
        const char* what;
        QByteArray from, to;
    } cases[] = {
        {"no layout names", "Items=", "Gone="},
        {"empty layout names", "Items=3C", "Items=\r\nX=3C"},
        {"no DataView", "DataView=", "Gone="},
        {"no DataTerm", "DataTerm=", "Gone="},
        {"no Macro", "Macro=", "Gone="},
        {"macro lines shifted by one", "\r\nMacro=", "\r\nMacro=0D0A"},
        {"no debugger views", "View=", "Gone="},
        {"a watch key missing", "Watch3=", "Gone="},
        {"no WatchPre", "WatchPre=", "Gone="},
        {"truncated entry", entry, entry.left(entry.size() - 2)},
        {"entry with a byte too many", entry, entry + "00"},
        {"entry not hexadecimal", entry, entry.left(entry.size() - 2) + "G0"},
        {"entry of odd length", entry, entry + "0"},
        {"hostile name length", "File0=06000000", "File0=FFFFFF7F"},
        {"negative name length", "File0=06000000", "File0=FEFFFFFF"},
        {"file type out of range", entryTail, "2001FFFFFFFF00\r\n"},
        {"parent beyond the list", entryTail, "0001FF00000000\r\n"},
        {"parent below -1", entryTail, "0001FEFFFFFF00\r\n"},
        {"DataView one byte short", "DataView=01", "DataView="},
        {"DataTerm with a bad edit form",
         "000000000001000000000007\r\nOptionsH=", "090000000001000000000007\r\nOptionsH="},
        {"watch count beyond its bytes", "Watch2=0700000057", "Watch2=FFFFFF7F57"},
    };
    for (const auto& c : cases) {
        TMessageRecorder rec;
        EXPECT_FALSE(FProject.LoadFilePrj(Variant(c.from, c.to))) << c.what;
        ASSERT_EQ(rec.Messages.size(), 1u) << c.what;
        // Exact equality shows that no kind of damage gets a message of its own.
        EXPECT_EQ(rec.Messages[0].Text, kCorrupted) << c.what;
        EXPECT_TRUE(FProject.FName.isEmpty()) << c.what;
    }
}

TEST_F(ProjectFile, StoredValuesAreBroughtIntoRange) {
    // Type outside 0 to 12 becomes 12, also when negative. The 256 row matters because narrowing
    // to uint8_t first would turn it into 0, so the bound has to be applied to the int. The OS
    // then depends on the type: 0 for type 0, 1 in the rows for types 1, 3 and 5, and for types 9,
    // 10 and 12 low values rise to 7 while 99 falls to 12.
    const struct {
        int type, os, wantType, wantOS;
    } modules[] = {
        {20, 5, 12, 7}, {3, 0, 3, 1},   {9, 0, 9, 7},     {1, 1, 1, 1},      {0, 5, 0, 0},
        {5, 9, 5, 1},   {10, 3, 10, 7}, {-4, 99, 12, 12}, {256, 12, 12, 12},
    };
    for (const auto& m : modules) {
        uint8_t type = 0;
        uint16_t os = 0;
        BoundModuleOS(m.type, m.os, type, os);
        EXPECT_EQ(type, m.wantType) << m.type << "/" << m.os;
        EXPECT_EQ(os, m.wantOS) << m.type << "/" << m.os;
    }

    TMessageRecorder rec;
    QByteArray bytes = FFixture;
    // Values out of range are corrected without refusing the file, and not always to the nearest
    // bound: ChannelA=300 becomes 255, but LayoutLEdit=4 becomes 1 and Mode=9 becomes mTerminal.
    // VFLASH is written in other letter case to show that keys are found regardless of case.
    bytes.replace("HopsRX=255", "HopsRX=0")
        .replace("ValueKRO=0", "ValueKRO=7")
        .replace("Update=2\r", "Update=6\r")
        .replace("KROVersion=2", "KROVersion=9")
        .replace("LayoutLEdit=3", "LayoutLEdit=4")
        .replace("LayoutDebug=2", "LayoutDebug=40")
        .replace("VFlash=1", "VFLASH=0")
        .replace("Mode=3", "Mode=9")
        .replace("ChannelA=52", "ChannelA=300")
        .replace("IDmodule=9", "IDmodule=x");
    // A map folder that does not exist is replaced by the project's own folder.
    bytes.replace(("MapDir=" + FDir.path()).toUtf8(), "MapDir=/no/such/folder");
    ASSERT_TRUE(FProject.LoadFilePrj(Write("b.orvaprj", bytes)));
    EXPECT_EQ(FProject.ORVNETMap.KROParams.HopsRX, 255);
    EXPECT_EQ(FProject.ORVNETMap.KROParams.KROValue, 3);
    EXPECT_FALSE(FProject.ORVNETMap.UpdateMap.OS);
    EXPECT_TRUE(FProject.ORVNETMap.UpdateMap.Enumeration);
    EXPECT_EQ(FProject.Terminal.KROVersionID, 2);
    EXPECT_EQ(FProject.FLastEditLayout, 1);
    EXPECT_EQ(FProject.FDebugLayout, 2);
    EXPECT_FALSE(FProject.FFLASHVerification);
    EXPECT_EQ(FProject.Terminal.Mode, mTerminal);
    EXPECT_EQ(FProject.RFProgrammer.ChannelA, 255);
    EXPECT_EQ(FProject.FModuleType, 0); // not a number: the default
    EXPECT_EQ(FProject.FModuleOS, 0);
    EXPECT_EQ(FProject.FMapDir, FDir.path());
    // Searched in the whole log rather than as the last line, because the line about the opened
    // project comes later.
    EXPECT_TRUE(OutputLines().contains("ORVNET Network Manager: KRO protocol set to 3.xx"));

    // 255 stands for no protocol: FKRO is false, yet the version fields still get usable values,
    // the same as for KROVersion=2.
    ASSERT_TRUE(FProject.LoadFilePrj(Variant("KROVersion=2", "KROVersion=255")));
    EXPECT_FALSE(FProject.FKRO);
    EXPECT_EQ(FProject.Terminal.KROVersionID, 2);
    EXPECT_EQ(FProject.Terminal.KROVersion, 0x300);
}

// The node-wide operations of a map update are one choice: a file naming several keeps the last,
// which the Perform menu shows checked, so that the batch runs what the menu shows.
TEST_F(ProjectFile, MapUpdateKeepsOneNodeWideOperation) {
    // Update is a bit mask in the order of the flags below, from 1 for Discovery to 64 for
    // FRCReadTemp. Discovery is independent; among the others the highest set bit wins. So 67 = 1
    // + 2 + 64 keeps Discovery and FRCReadTemp and drops OS, and 48 = 16 + 32 keeps only the 32.
    const struct {
        const char* update;
        std::array<bool, 7> want; // Discovery, OS, Enumeration, FRC, Bits, Byte, FRCReadTemp
    } cases[] = {
        {"Update=3", {true, true, false, false, false, false, false}},
        {"Update=6", {false, false, true, false, false, false, false}},
        {"Update=10", {false, false, false, true, false, false, false}},
        {"Update=67", {true, false, false, false, false, false, true}},
        {"Update=126", {false, false, false, false, false, false, true}},
        {"Update=48", {false, false, false, false, false, true, false}},
    };
    for (const auto& c : cases) {
        // The carriage return in the pattern ends the number, so only the exact value 2 is
        // replaced.
        ASSERT_TRUE(FProject.LoadFilePrj(Variant("Update=2\r", QByteArray(c.update) + "\r"))) << c.update;
        const TUpdateMap& u = FProject.ORVNETMap.UpdateMap;
        const std::array<bool, 7> got = {
            u.Discovery, u.OS, u.Enumeration, u.FRC, u.AckBroadcastBits, u.AckBroadcastByte, u.FRCReadTemp};
        EXPECT_EQ(got, c.want) << c.update;
    }
}

// Gives SetupIDE values unlike the fixture's, removes the matching keys from the file and expects
// the project to pick up the settings. ExpDir falls back to ProjectDir; Archive and HopsTX have
// fixed defaults.
TEST_F(ProjectFile, AbsentKeysTakeTheSettingsDefaults) {
    TMessageRecorder rec;
    const TSetupIDE saved = SetupIDE;
    SetupIDE.Compiler = "/opt/cc5x/cc5x";
    SetupIDE.CompilerOptions = "-a";
    SetupIDE.ShowBuildWindow = 4;
    SetupIDE.ProjectDir = Path("logs");
    QByteArray bytes = FFixture;
    for (const char* key : {"Compiler=", "Options=", "Build=", "ExpDir=", "LogDir=", "Archive=", "HopsTX="}) {
        // The leading line feed makes the key match only at the start of a line, so Options=
        // cannot match the end of a longer key. If nothing is found, indexOf gives -1 and the sum
        // is 0, which the next check rejects.
        const qsizetype at = bytes.indexOf(QByteArray("\n") + key) + 1;
        ASSERT_GT(at, 0) << key;
        // Removes the line together with its line feed, so that no empty line is left behind.
        bytes.remove(at, bytes.indexOf('\n', at) - at + 1);
    }
    const bool read = FProject.LoadFilePrj(Write("d.orvaprj", bytes));
    // Restored before the assertion, since a failed ASSERT returns from the test at once.
    SetupIDE = saved;
    ASSERT_TRUE(read);
    EXPECT_EQ(FProject.FCompiler, "/opt/cc5x/cc5x");
    EXPECT_EQ(FProject.FCompilerOptions, "-a");
    EXPECT_EQ(FProject.FShowBuildWindow, 4);
    EXPECT_EQ(FProject.FExportDir, Path("logs"));
    EXPECT_EQ(FProject.FLogDir, Path("logs"));
    EXPECT_EQ(FProject.FArchiveData, 15);
    EXPECT_EQ(FProject.ORVNETMap.KROParams.HopsTX, 255);
}

// The file asks for RF programming on and check mode off, and both are overruled at load. With
// both skip keys at 1, only FAutoSkipOutBreak comes out true.
TEST_F(ProjectFile, ProjectAlwaysOpensWithRfProgrammingOffAndCheckModeOn) {
    TMessageRecorder rec;
    QByteArray bytes = FFixture;
    bytes.replace("[RFProgrammer]\r\nActive=0", "[RFProgrammer]\r\nActive=1")
        .replace("CheckMode=1", "CheckMode=0")
        .replace("AutoSkipOutDebug=0", "AutoSkipOutDebug=1")
        .replace("AutoSkipDebug=0", "AutoSkipDebug=1");
    // Set beforehand so that the final check proves the load clears the flag.
    FProject.FModifi = true;
    ASSERT_TRUE(FProject.LoadFilePrj(Write("c.orvaprj", bytes)));
    EXPECT_FALSE(FProject.RFProgrammer.Active);
    EXPECT_TRUE(FProject.FCheckMode);
    EXPECT_TRUE(FProject.FAutoSkipOutBreak);
    EXPECT_FALSE(FProject.FAutoSkipBreak);
    EXPECT_FALSE(FProject.FModifi);
}

TEST_F(ProjectFile, SaveAsWritesPathsRelativeToTheNewFolderAndDropsUserLayouts) {
    TMessageRecorder rec;
    ASSERT_TRUE(FProject.LoadFilePrj(Variant({}, {})));
    // Opening a file for writing does not create folders, so the target's folder must exist first.
    QDir(FDir.path()).mkpath("sub/deeper");
    const QString target = Path("sub/deeper/moved.orvaprj");
    Write("sub/deeper/moved.orvaprj", FFixture); // an older file with [UserLayout]

    // With false as second argument, an existing target raises a question. The recorder supplies
    // the reply, and a No must leave the target byte for byte as it was.
    rec.Answer = 7; // "No": nothing is written
    EXPECT_FALSE(FProject.SaveFilePrj(target, false, false));
    EXPECT_EQ(ReadFileBytes(target), FFixture);
    EXPECT_EQ(rec.Messages.back().Text,
              "File project \"moved.orvaprj\" already exists.\rDo you want to replace it?");

    rec.Answer = 1;
    ASSERT_TRUE(FProject.SaveFilePrj(target, false, false));
    TMemIniFile ini(target);
    EXPECT_FALSE(ini.SectionExists("UserLayout"));
    // Unknown sections come from the file being replaced, not from the loaded project: a save to a
    // new path has no [Extra].
    EXPECT_TRUE(ini.SectionExists("Extra"));
    // Two folders down from the project, lib/util.c needs two steps up. The project in memory is
    // rebased as well as the file, which the decoded entry below confirms.
    EXPECT_EQ(FProject.SourceFile[2].RelPath, "..\\..\\lib\\util.c");
    TFileInPrj e;
    ASSERT_TRUE(DecodeFileEntry(*ini.ReadBinary("C Files", "File2"), false, e));
    EXPECT_EQ(e.RelPath, "..\\..\\lib\\util.c");
}

TEST_F(ProjectFile, ArchiveCopyHoldsOnlyTheChosenLists) {
    TMessageRecorder rec;
    ASSERT_TRUE(FProject.LoadFilePrj(Variant({}, {})));
    // With 1 only the C files are written with their entries; the other lists keep just their
    // Expand key.
    FProject.FArchiveData = 1;
    // Marks the project as changed, so the later check can tell an archive save from a normal one
    // that would clear the mark.
    FProject.Modifi();
    // An entry without an absolute path gets no archive path either. The copied sources need not
    // exist, as only their paths are written.
    for (TFileInPrj& e : FProject.SourceFile)
        e.ArchivePath = e.AbsPath.isEmpty() ? QString() : Path("arch/src/") + e.Name;
    QDir(FDir.path()).mkpath("arch");
    const QStringList before = OutputLines();
    ASSERT_TRUE(FProject.SaveFilePrj(Path("arch/demo.orvaprj"), true, true));
    TMemIniFile ini(Path("arch/demo.orvaprj"));
    EXPECT_EQ(ini.ReadSection("C Files"), (QStringList{"Expand", "File0", "File1", "File2"}));
    for (const char* s : {"HEX Files", "ORVA Files", "Config Files", "Import Files"})
        EXPECT_EQ(ini.ReadSection(s), QStringList{"Expand"}) << s;
    // The relative path is now worked out from ArchivePath against the archive's folder:
    // arch/src/main.c seen from arch is src\main.c.
    EXPECT_EQ(FProject.SourceFile[0].RelPath, "src\\main.c");
    EXPECT_TRUE(FProject.FModifi); // an archive copy leaves the project as it was
    EXPECT_EQ(OutputLines(), before);
}

TEST_F(ProjectFile, FailedSaveReportsAndKeepsTheOldFile) {
    TMessageRecorder rec;
    ASSERT_TRUE(FProject.LoadFilePrj(Variant({}, {})));
    // The parent folders do not exist, so the file cannot be created and the save fails on any
    // system.
    EXPECT_FALSE(FProject.SaveFilePrj(Path("no/such/dir/p.orvaprj"), true, false));
    ASSERT_FALSE(rec.Messages.empty());
    EXPECT_TRUE(rec.Messages.back().Text.startsWith("A failure occurred while saving the project file.\r"));
    EXPECT_TRUE(OutputLines().last().startsWith("<FONT color=\"#D20000\">Saving project error</FONT><B>"));
}

// What a load resets for the new project, and what it loads for it.
TEST_F(ProjectFile, LoadStartsTheProjectsStateAfresh) {
    TMessageRecorder rec;
    SimBus bus;
    bus.InstallAsFactory();
    TmyUSBDevice device;
    // Hands a pointer to a local object to global state; it must be set back to null before the
    // device goes out of scope.
    SetMainDeviceThread(&device);
    TOutputLogs& logs = OutputLogs();
    // Dirties each piece of state a load is expected to reset. It runs before every load below, so
    // a clean value afterwards is the work of that load and not of an earlier one.
    const auto leftOver = [&] {
        logs.LogBuild.Append("build", false);
        logs.AddUploadLogModule(TUploadModule{});
        // The record is written to the terminal log when it goes out of scope at the end of the
        // lambda.
        TLogTerminalAppend record(LogTerminal());
        record.SetData("x");
        FProject.Breakpoints[1].PassCount = 7;
        device.SetGetInfo(false);
        SetupIDE.KRO = TKRO{};
    };

    leftOver();
    ASSERT_TRUE(FProject.LoadFilePrj(Variant("KROVersion=2", "KROVersion=0")));
    EXPECT_TRUE(SetupIDE.KRO.Loaded);
    EXPECT_TRUE(SetupIDE.KRO.DefinedHWProfile.isEmpty()); // version 1 has no hardware profiles
    EXPECT_TRUE(logs.LogBuild.Lines().isEmpty());
    EXPECT_TRUE(logs.LogUpload.Lines().isEmpty());
    EXPECT_FALSE(logs.PendingLine);
    logs.AddUploadLogModule(TUploadModule{});
    EXPECT_EQ(logs.UploadCounter, 1); // the counter starts again
    EXPECT_EQ(LogTerminalCount(), 0);
    EXPECT_EQ(FProject.Breakpoints[1].PassCount, 0u);
    EXPECT_TRUE(device.GetInfo());
    EXPECT_TRUE(OutputLines().last().contains("Project opened: <B>")); // the Output log stays

    leftOver();
    ASSERT_TRUE(FProject.LoadFilePrj(Variant("KROVersion=2", "KROVersion=255")));
    EXPECT_FALSE(SetupIDE.KRO.DefinedHWProfile.isEmpty()); // the newest version for no protocol
    EXPECT_FALSE(SetupIDE.KRO.DefinedManufaktur.isEmpty());
    EXPECT_TRUE(device.GetInfo());
    for (const TMessageRequest& m : rec.Messages) // the definitions were found
        EXPECT_FALSE(m.Text.contains("KRO")) << qPrintable(m.Text);

    // A failed load leaves the logs alone.
    leftOver();
    EXPECT_FALSE(FProject.LoadFilePrj(Variant("Version=262166", "Version=262167")));
    // The second load emptied the log and leftOver added one record, so exactly one shows that the
    // refused load cleared nothing.
    EXPECT_EQ(LogTerminalCount(), 1);
    EXPECT_FALSE(device.GetInfo());
    SetMainDeviceThread(nullptr);
    // The logs are global, so the records left by the failed load are removed for the tests that
    // follow.
    ClearTerminalLog();
    logs.ClearUploadLog();
}

// The stored relative paths of every shape come out as the clean absolute path of the file.
TEST_F(ProjectFile, EntryPathsResolveCleanAgainstTheProjectFolder) {
    TMessageRecorder rec;
    // The order matters, as two entries are checked by index further down. "..c" is an ordinary
    // folder name, not a step up, and the trailing dot of "x.c." must survive; a trailing
    // backslash is dropped and an absolute path is taken as it is.
    const struct {
        const char* Rel;
        QString Abs;
    } cases[] = {
        {"main.c", Path("main.c")},
        {"lib\\util.c", Path("lib/util.c")},
        {".\\main.c", Path("main.c")},
        {"lib\\.\\util.c", Path("lib/util.c")},
        {"lib\\..\\main.c", Path("main.c")},
        {"lib\\\\util.c", Path("lib/util.c")},
        {"..\\notes.txt", QDir::cleanPath(Path("../notes.txt"))},
        {"lib\\", Path("lib")},
        {"/abs/x.c", "/abs/x.c"},
        {"..c\\x.c.", Path("..c/x.c.")},
    };
    QByteArray files = "[C Files]\r\nExpand=1\r\n";
    int n = 0;
    for (const auto& c : cases) {
        TFileInPrj e;
        e.Name = "f";
        e.RelPath = QString::fromLatin1(c.Rel);
        e.FileType = cFile;
        // Entries are numbered from File0 without gaps and encoded by the program's own writer, so
        // only the path text differs from a normal file.
        files +=
            "File" + QByteArray::number(n++) + "=" + EncodeFileEntry(e, false).toHex().toUpper() + "\r\n";
    }
    // Cuts out the whole [C Files] section and puts the generated one in its place. This relies on
    // [HEX Files] following it in the fixture, which the assertion below checks.
    const qsizetype from = FFixture.indexOf("[C Files]");
    const qsizetype to = FFixture.indexOf("[HEX Files]");
    ASSERT_TRUE(from >= 0 && to > from);
    ASSERT_TRUE(FProject.LoadFilePrj(
        Write("paths.orvaprj", FFixture.left(from) + files + "\r\n" + FFixture.mid(to))));
    // Fatal, because the loop and the fixed indexes below would otherwise read past the end of the
    // list.
    ASSERT_EQ(FProject.SourceFile.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(FProject.SourceFile[i].AbsPath.toStdString(), cases[i].Abs.toStdString()) << cases[i].Rel;
    EXPECT_TRUE(FProject.SourceFile[4].Exists);
    EXPECT_FALSE(FProject.SourceFile[9].Exists);
}

// The protocol version a coordinator or module reported (3.02 where the project names 3.xx) is
// kept by a save and by the close that saves only the layout, so the next check finds no change;
// a kept version of another protocol than the stored one is not taken.
TEST_F(ProjectFile, TheReportedProtocolVersionIsKept) {
    TMessageRecorder rec;
    for (const bool saved : {true, false}) {
        SCOPED_TRACE(saved ? "saved" : "closed unsaved");
        // Rewritten on each pass, so the version kept by the first pass cannot help the second.
        const QString file = Variant({}, {});
        ASSERT_TRUE(FProject.LoadFilePrj(file));
        ASSERT_EQ(FProject.Terminal.KROVersion, 0x300);
        FProject.Terminal.KROVersion = 0x382;
        if (saved)
            ASSERT_TRUE(FProject.SaveFilePrj(file, true, false));
        else
            FProject.SaveUseLayout();
        ASSERT_TRUE(FProject.LoadFilePrj(file));
        // The stored choice of protocol stays as it was; only the exact version is remembered
        // beside it.
        EXPECT_EQ(FProject.Terminal.KROVersionID, 2);
        EXPECT_EQ(FProject.Terminal.KROVersion, 0x382);
    }
    // 552 is 0x228, a version 2 protocol, while KROVersion=2 means 0x300. The two disagree, so the
    // kept value is ignored and the plain 0x300 stands.
    ASSERT_TRUE(FProject.LoadFilePrj(Variant("KROVersion=2", "KROVersion=2\r\nKRODetected=552")));
    EXPECT_EQ(FProject.Terminal.KROVersion, 0x300);
}

TEST_F(ProjectFile, SaveUseLayoutWritesOnlyTheLastLayouts) {
    TMessageRecorder rec;
    const QString file = Variant({}, {});
    ASSERT_TRUE(FProject.LoadFilePrj(file));
    FProject.FLastEditLayout = 2;
    FProject.FLastDebugLayout = 1;
    // A change that must not reach the file, since this save is for the layouts alone.
    FProject.FCompiler = "changed";
    FProject.SaveUseLayout();
    QByteArray expected = FFixture;
    expected.replace("LayoutLEdit=3", "LayoutLEdit=2").replace("LayoutLDebug=2", "LayoutLDebug=1");
    // Comparing the whole file shows that nothing but the two layout numbers was touched.
    EXPECT_EQ(ReadFileBytes(file), expected);
}

TEST_F(ProjectFile, HostileValuesNeverCrashTheReader) {
    // Random damage to the binary values and numbers of the fixture: each read either opens the
    // project or fails with one of the file's messages, and a failed read leaves it closed.
    std::mt19937 random(20261214);
    const QList<QByteArray> lines = FFixture.split('\n');
    for (int round = 0; round < 400; ++round) {
        QList<QByteArray> damaged = lines;
        // One to three hits per round. A hit on a line without a usable value is spent without
        // effect.
        for (int hits = 1 + int(random() % 3); hits > 0; --hits) {
            QByteArray& line = damaged[qsizetype(random() % lines.size())];
            const qsizetype eq = line.indexOf('=');
            // Needs at least one character of value before the closing carriage return, which also
            // keeps the modulo below from being zero. For "Mode=3\r" the size is 7 and eq is 4, so
            // the only position chosen is 5, the digit itself.
            if (eq < 0 || line.size() < eq + 3)
                continue;
            const qsizetype at = eq + 1 + qsizetype(random() % (line.size() - eq - 2));
            switch (random() % 4) {
            case 0:
                line[at] = "0123456789ABCDEF"[random() % 16];
                break;
            case 1:
                line.truncate(at);
                line.append('\r');
                break;
            case 2:
                line.insert(at, "FF");
                break;
            default:
                // Replaces the whole value with a number from -2147483647 to 2147483648, so it
                // covers negatives and goes one past the signed 32-bit range.
                line = line.left(eq + 1) + QByteArray::number(qint64(random()) - 0x7FFFFFFF) + '\r';
                break;
            }
        }
        TMessageRecorder rec;
        const bool opened = FProject.LoadFilePrj(Write("h.orvaprj", damaged.join('\n')));
        if (!opened) {
            ASSERT_FALSE(rec.Messages.empty());
            EXPECT_TRUE(FProject.FName.isEmpty());
            EXPECT_TRUE(FProject.SourceFile.empty());
        } else {
            // A file that still opens must have passed the same bounds as the direct tests: types
            // and OS up to 12, and parents inside the list.
            EXPECT_LE(FProject.FModuleType, 12);
            EXPECT_LE(FProject.FModuleOS, 12);
            for (const TFileInPrj& e : FProject.SourceFile)
                EXPECT_LT(e.Parent, int32_t(FProject.SourceFile.size()));
        }
    }
}

// DirExists follows links, so a link counts when its target opens as a folder. Links to a file, to
// nothing or to themselves do not count.
TEST_F(ProjectFile, FolderTestCountsLinksThatOpenAndKeepsPathsItCannotLookInto) {
    QDir dir(FDir.path());
    ASSERT_TRUE(dir.mkpath("real"));
    ASSERT_TRUE(QFile::link(Path("real"), Path("toReal")));
    ASSERT_TRUE(QFile::link(Path("gone"), Path("dangling")));
    ASSERT_TRUE(QFile::link(Path("main.c"), Path("toFile")));
    // A link pointing at itself can never be resolved, which gives a path whose inside cannot be
    // examined.
    ASSERT_TRUE(QFile::link(Path("loop"), Path("loop")));
    const struct {
        QString Path;
        bool Exists;
    } cases[] = {
        {Path("real"), true},
        {Path("toReal"), true},
        {Path("main.c"), false},
        {Path("nothing"), false},
        {Path("main.c/sub"), false},          // a file is no folder to look into
        {Path("dangling"), false},
        {Path("toFile"), false},
        {Path("loop"), false},                // a link that never opens
        {Path("loop/inner"), true},           // cannot be looked into, so it is not taken for missing
        {Path(QString(300, QChar('n'))), false}, // a name too long for the system
        {QString(), false},
        {Path("real") + QChar(u'\0') + "x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DirExists(c.Path), c.Exists) << c.Path.toStdString();
}

// Text from the first zero character on is cut before the path is resolved. Otherwise the steps up
// after the zero would lead out of lib. In contrast, DirExists rejects a path holding a zero
// instead of shortening it.
TEST_F(ProjectFile, RelativePathsEndAtTheirFirstZero) {
    const QString project = Path("p.orvaprj");
    EXPECT_EQ(MakeAbsolutePath(project, QString("lib\\util.c") + QChar(u'\0') + "\\..\\..\\x"),
              Path("lib/util.c"));
    EXPECT_EQ(MakeAbsolutePath(project, QString("lib\\..\\main.c")), Path("main.c"));
    // A zero at the very start leaves an empty relative path, which resolves to the project folder
    // itself.
    EXPECT_EQ(MakeAbsolutePath(project, QString(QChar(u'\0')) + "x"), FDir.path());
}
