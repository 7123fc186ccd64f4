#include "common/messagesink.h"
#include "device/moduleidentify.h"
#include "logs/outputlogs.h"
#include "platform/clock.h"
#include "state/project.h"
#include "tools/debugger/breakpointfile.h"
#include "tools/debugger/breakpointlist.h"
#include "tools/debugger/debuggerviews.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

TBreakpoint Bp(int32_t id, int32_t address, THitCountMode mode = hitAlways, uint32_t hitCount = 0,
               bool autoSkip = false) {
    TBreakpoint b;
    b.ID = id;
    b.Address = address;
    b.CLineNum = 10 + id;
    b.LLineNum = 100 + id;
    b.Source = QStringLiteral("/p/app.c");
    b.HitCountMode = mode;
    b.HitCount = hitCount;
    b.AutoSkip = autoSkip;
    b.ReadData = true;
    b.Enable = true;
    return b;
}

class BreakpointList : public ::testing::Test {
protected:
    void SetUp() override {
        SetMessageHandler([this](const TMessageRequest& r) {
            Boxes << r.Text;
            return 1;
        });
        OutputLogs().LogOut.Clear();
        ModuleInfo = TModuleInfo();
    }
    void TearDown() override { SetMessageHandler(nullptr); }
    void Table(std::initializer_list<TBreakpoint> bps) {
        Project.Breakpoints.clear();
        for (const TBreakpoint& b : bps)
            Project.Breakpoints.insert(b.ID, b);
        List.TableBuilt();
    }
    QString Write(const QByteArray& content) {
        const QString source = Dir.filePath(QStringLiteral("app.c"));
        QFile f(Dir.filePath(QStringLiteral("app.var")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return source;
    }
    QByteArray VarFile() {
        QFile f(Dir.filePath(QStringLiteral("app.var")));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }

    TProject Project;
    TDebuggerViews Views;
    TBreakpointList List{Project, Views};
    QTemporaryDir Dir;
    QStringList Boxes;
};

TEST_F(BreakpointList, TableLineRoundTripsThroughTheVarFile) {
    TBreakpoint number = Bp(0, 0x123);
    number.Name = QStringLiteral("first");
    number.TypeBreakIndex = defined;
    number.Number = 0x1F;
    number.ALineNum = -7;
    TBreakpoint text = Bp(1, 0x456, hitMultiple, 300);
    text.TypeBreakIndex = variable;
    text.NumberS = QStringLiteral("start\u00e9");
    text.Enable = false;
    TBreakpoint none = Bp(2, 0x789, hitGreater, 4000000000u, true);
    Table({number, text, none});
    Project.Breakpoints[1].PassCount = 9;

    const QString source = Write("header line\r\nsymbol line\r\n");
    List.SaveBreakpoints(source, true);
    List.SaveBreakpoints(source, true);
    // Saving twice keeps one section line and one table line at the end.
    const QList<QByteArray> lines = VarFile().split('\n');
    EXPECT_EQ(VarFile().count("[Breakpoints]"), 1);
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[2], "[Breakpoints]\r");

    TProject loaded;
    TBreakpointList reader(loaded, Views);
    reader.LoadBreakpoints(source, true);
    ASSERT_TRUE(reader.HasTable());
    ASSERT_EQ(loaded.Breakpoints.size(), 3);
    for (int id = 0; id < 3; ++id) {
        const TBreakpoint& a = Project.Breakpoints[id];
        const TBreakpoint& b = loaded.Breakpoints[id];
        EXPECT_EQ(b.Name, a.Name);
        EXPECT_EQ(b.Address, a.Address);
        EXPECT_EQ(b.CLineNum, a.CLineNum);
        EXPECT_EQ(b.ALineNum, a.ALineNum);
        EXPECT_EQ(b.LLineNum, a.LLineNum);
        EXPECT_EQ(b.Source, a.Source);
        EXPECT_EQ(b.AutoSkip, a.AutoSkip);
        EXPECT_EQ(b.HitCountMode, a.HitCountMode);
        EXPECT_EQ(b.HitCount, a.HitCount);
        EXPECT_EQ(b.Enable, a.Enable);
        EXPECT_EQ(b.TypeBreakIndex, a.TypeBreakIndex);
        EXPECT_EQ(b.PassCount, 0u);
    }
    EXPECT_EQ(loaded.Breakpoints[0].Number, 0x1F);
    EXPECT_EQ(loaded.Breakpoints[1].NumberS, QStringLiteral("start\u00e9"));
    EXPECT_EQ(loaded.BackBreakpoints.VarFile, Dir.filePath(QStringLiteral("app.var")));
    EXPECT_EQ(loaded.BackBreakpoints.SourceFile, source);
    EXPECT_TRUE(Boxes.isEmpty());
}

// Saving breakpoints that have not changed since the last save leaves the variable file alone;
// a changed setting is written.
TEST_F(BreakpointList, UnchangedBreakpointsLeaveTheVarFileUntouched) {
    Table({Bp(0, 0x123), Bp(1, 0x456)});
    const QString source = Write("header line\r\nsymbol line\r\n");
    List.SaveBreakpoints(source, true);
    const QString var = Dir.filePath(QStringLiteral("app.var"));
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    auto setTime = [&] {
        QFile f(var);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    };
    setTime();
    const QByteArray saved = VarFile();
    List.SaveBreakpoints(source, true);
    EXPECT_EQ(QFileInfo(var).lastModified(), old);
    EXPECT_EQ(VarFile(), saved);

    Project.Breakpoints[1].ReadData = false;
    List.SaveBreakpoints(source, true);
    EXPECT_NE(QFileInfo(var).lastModified(), old);
    TProject loaded;
    TBreakpointList reader(loaded, Views);
    reader.LoadBreakpoints(source, true);
    ASSERT_EQ(loaded.Breakpoints.size(), 2);
    EXPECT_FALSE(loaded.Breakpoints[1].ReadData);
    EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(BreakpointList, FileWithoutATableLoadsNothingAndReportsNothing) {
    struct TCase {
        const char* Content;
        bool Exists, Reported;
    } cases[] = {
        {"symbols\r\n[Breakpoints]\r\n", false, false},      // the section is the last line
        {"symbols\r\n", false, false},                         // no section
        {"[breakpoints]\r\n00000000\r\n", false, false},     // a stored count of 0
        {"[Breakpoints]\r\n0100\r\n", false, true},          // the count itself is cut
        {"[Breakpoints]\r\n01000000000000\r\n", true, true}, // a record is cut: the table stays empty
    };
    for (const TCase& c : cases) {
        Boxes.clear();
        const QString source = Write(c.Content);
        List.LoadBreakpoints(source, true);
        EXPECT_EQ(List.HasTable(), c.Exists) << c.Content;
        EXPECT_TRUE(Project.Breakpoints.isEmpty()) << c.Content;
        EXPECT_EQ(!Boxes.isEmpty(), c.Reported) << c.Content;
    }
    EXPECT_EQ(Boxes.value(0), QStringLiteral("The file app.var\r\n has not been found."));
    List.LoadBreakpoints(Write("[Breakpoints]\r\n0100\r\n"), false);
    EXPECT_EQ(Boxes.size(), 1); // quiet when not reporting
}

// A record whose ID repeats or is out of range ends the load: the records read before it stay, the
// user hears of it, and stops count only on what was kept.
TEST_F(BreakpointList, BadIDsEndTheLoadKeepingTheRecordsBefore) {
    for (const int32_t bad : {0, -1, kMaxBreakpointID + 1, std::numeric_limits<int32_t>::max()}) {
        Boxes.clear();
        QMap<int32_t, TBreakpoint> table{{0, Bp(0, 0x300)}, {1, Bp(1, 0x340)}};
        table[1].ID = bad;
        const QString source = Write("[Breakpoints]\r\n" + EncodeBreakpoints(table).toHex() + "\r\n");
        List.LoadBreakpoints(source, true);
        ASSERT_TRUE(List.HasTable()) << bad;
        EXPECT_EQ(Project.Breakpoints.keys(), QList<int32_t>{0}) << bad;
        EXPECT_EQ(Boxes.size(), 1) << bad;
        List.UpdateBreakpointList(source);
        bool readData = false;
        EXPECT_FALSE(List.BreakpointHit(0x340, readData)) << bad;
        EXPECT_EQ(List.CurrentBreakpointRow, -1) << bad;
        EXPECT_TRUE(List.BreakpointHit(0x300, readData)) << bad;
        EXPECT_EQ(List.CurrentBreakpointRow, 1) << bad;
    }
}

// Without the compiler's variable file the settings of a table cannot be kept: the user hears of it
// when the caller reports; an absent or empty table has nothing to keep.
TEST_F(BreakpointList, SavingWithoutTheVariableFileIsReported) {
    const QString source = Dir.filePath(QStringLiteral("app.c"));
    List.SaveBreakpoints(source, true); // no table
    EXPECT_TRUE(Boxes.isEmpty());
    Table({});
    List.SaveBreakpoints(source, true); // a table without breakpoints
    EXPECT_TRUE(Boxes.isEmpty());
    Table({Bp(0, 0x300)});
    List.SaveBreakpoints(source, false);
    EXPECT_TRUE(Boxes.isEmpty());
    List.SaveBreakpoints(QString(), true); // no source kept the table
    EXPECT_TRUE(Boxes.isEmpty());
    List.SaveBreakpoints(source, true);
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("The file app.var\r\n has not been found.")});
    EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("app.var"))));
}

// A table that promises more records than it holds loads in part; saving it writes what the next
// load reads back whole, keys with gaps included, so the kept settings survive the next run.
TEST_F(BreakpointList, PartTableSavedAgainLoadsBackTheSame) {
    QMap<int32_t, TBreakpoint> table{{0, Bp(0, 0x300)}, {1, Bp(1, 0x340, hitEqual, 3)}, {4, Bp(4, 0x380)}};
    table[4].Enable = false;
    QByteArray bytes = EncodeBreakpoints(table);
    bytes[0] = 6; // six records promised, three held
    const QString source = Write("symbols\r\n[Breakpoints]\r\n" + bytes.toHex() + "\r\n");
    List.LoadBreakpoints(source, true);
    EXPECT_EQ(Boxes.size(), 1);
    ASSERT_EQ(Project.Breakpoints.keys(), (QList<int32_t>{0, 1, 4}));
    List.SaveBreakpoints(source, true);
    Boxes.clear();

    TProject loaded;
    TBreakpointList reader(loaded, Views);
    reader.LoadBreakpoints(source, true);
    EXPECT_TRUE(Boxes.isEmpty());
    ASSERT_EQ(loaded.Breakpoints.keys(), (QList<int32_t>{0, 1, 4}));
    EXPECT_EQ(loaded.Breakpoints[1].HitCount, 3u);
    EXPECT_FALSE(loaded.Breakpoints[4].Enable);
    EXPECT_EQ(EncodeBreakpoints(loaded.Breakpoints), EncodeBreakpoints(Project.Breakpoints));
}

TEST_F(BreakpointList, HitCountConditionsDecideEachHit) {
    struct TCase {
        THitCountMode Mode;
        uint32_t HitCount;
        bool AutoSkip;
        std::vector<std::pair<uint32_t, bool>> Hits; // hit number, stopped there
    } cases[] = {
        {hitAlways, 0, false, {{1, true}, {2, true}}},
        {hitAlways, 0, true, {{1, false}, {2, false}}},
        {hitEqual, 3, false, {{1, false}, {2, false}, {3, true}, {4, false}, {5, false}}},
        {hitMultiple, 300, false, {{256, false}, {300, true}, {512, false}, {600, true}}},
        {hitGreater, 2, false, {{1, false}, {2, true}, {3, true}}},
        // A damaged table with no threshold acts as a breakpoint without condition.
        {hitMultiple, 0, false, {{1, true}, {2, true}}},
    };
    for (const TCase& c : cases) {
        Table({Bp(0, 0x300, c.Mode, c.HitCount, c.AutoSkip)});
        for (const auto& [hit, stops] : c.Hits) {
            Project.Breakpoints[0].PassCount = hit - 1;
            bool readData = false;
            EXPECT_TRUE(List.BreakpointHit(0x300, readData));
            EXPECT_TRUE(readData);
            EXPECT_EQ(Project.FSkipBreakPoint, !stops) << int(c.Mode) << " hit " << hit;
            EXPECT_EQ(Project.Breakpoints[0].PassCount, hit);
            EXPECT_EQ(List.CurrentBreakpointRow, 1);
        }
    }
}

TEST_F(BreakpointList, StopAutoSkipTurnsExactlyOneSkipIntoAStop) {
    Table({Bp(0, 0x300, hitAlways, 0, true)});
    bool readData = false;
    List.BreakpointHit(0x300, readData);
    EXPECT_TRUE(Project.FSkipBreakPoint);
    Project.FStopSkipBreakPoint = true;
    List.BreakpointHit(0x300, readData);
    EXPECT_FALSE(Project.FSkipBreakPoint);
    List.BreakpointHit(0x300, readData);
    EXPECT_TRUE(Project.FSkipBreakPoint);
}

TEST_F(BreakpointList, StopAddressesWithoutABreakpoint) {
    int stops = 0;
    List.OnStopAutoSkip = [&] { ++stops; };
    bool readData = false;
    // No table: nothing counted, data read.
    EXPECT_TRUE(List.BreakpointHit(0x123, readData));
    EXPECT_TRUE(readData);
    EXPECT_TRUE(Project.TraceBreakpoint.empty());

    TBreakpoint noData = Bp(2, 0x380);
    noData.ReadData = false;
    Table({Bp(0, 0x300), Bp(1, 0x340), noData});
    // Below 0x200 the stop counts on the last breakpoint.
    EXPECT_TRUE(List.BreakpointHit(0x1FF, readData));
    EXPECT_FALSE(readData);
    EXPECT_EQ(Project.Breakpoints[2].PassCount, 1u);
    EXPECT_EQ(Project.TraceBreakpoint.back().DataWatch, -1);
    // From 0x200 it does not belong to the list; a module that reports addresses ends auto skip.
    ModuleInfo.OS_B = 0x33;
    EXPECT_FALSE(List.BreakpointHit(0x200, readData));
    EXPECT_TRUE(readData);
    EXPECT_EQ(stops, 0);
    ModuleInfo.OS_B = 0x34;
    EXPECT_FALSE(List.BreakpointHit(0x200, readData));
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(Project.Breakpoints[0].PassCount + Project.Breakpoints[1].PassCount, 0u);

    // An existing but empty table answers as an absent one.
    Project.Breakpoints.clear();
    EXPECT_TRUE(List.BreakpointHit(0x1FF, readData));
    EXPECT_TRUE(readData);
}

TEST_F(BreakpointList, TraceTimesRunOnTheVirtualClock) {
    TVirtualClock clock;
    TScopedClock use(clock);
    clock.AdvanceMs(1000);
    Table({Bp(0, 0x300), Bp(1, 0x340)});
    bool readData = false;
    List.BreakpointHit(0x300, readData);
    clock.AdvanceMs(1500);
    List.BreakpointHit(0x340, readData);
    clock.AdvanceMs(250);
    List.BreakpointHit(0x300, readData);
    ASSERT_EQ(Project.TraceBreakpoint.size(), 3u);
    const auto& t = Project.TraceBreakpoint;
    EXPECT_EQ(t[0].DeltaTime, 0);
    EXPECT_DOUBLE_EQ(t[1].DeltaTime, 1500);
    EXPECT_DOUBLE_EQ(t[2].DeltaTime, 250);
    EXPECT_EQ(t[0].Time.msecsTo(t[2].Time), 1750);
    EXPECT_EQ(t[2].Breakpoint, 0);
    EXPECT_EQ(t[2].PassCount, 2u);
    EXPECT_EQ(TraceCells(Project, 1)[1], QStringLiteral("<FONT color=\"#293955\"><IND x=\"3\"> 00:00:01.500</FONT>"));
    EXPECT_EQ(TraceCells(Project, 0)[1], QStringLiteral("<FONT color=\"#293955\"><P align=\"center\">N/A</P></FONT>"));
    EXPECT_EQ(TraceCells(Project, 1)[3], QStringLiteral("0x340"));

    // A restart row starts a new time base.
    List.AddRestartRow();
    clock.AdvanceMs(5000);
    List.BreakpointHit(0x300, readData);
    EXPECT_EQ(Project.TraceBreakpoint[3].Breakpoint, -1);
    EXPECT_EQ(Project.TraceBreakpoint[4].DeltaTime, 0);
    EXPECT_TRUE(TraceCells(Project, 3)[0].contains(QStringLiteral("Application restart")));
    EXPECT_EQ(TraceHeaderText(Project), QStringLiteral("  Trace [5]"));

    List.ClearTrace();
    EXPECT_TRUE(Project.TraceBreakpoint.empty());
    EXPECT_EQ(Project.FBreakpointCount, 0);
}

TEST_F(BreakpointList, SettersAndTheHitCountDialog) {
    Table({Bp(0, 0x300, hitAlways, 0, false), Bp(1, 0x340, hitEqual, 3)});
    List.SetAllAutoSkip(true);
    EXPECT_TRUE(Project.Breakpoints[0].AutoSkip);
    EXPECT_FALSE(Project.Breakpoints[1].AutoSkip); // only breakpoints without a condition
    EXPECT_EQ(BreakpointIcon(Project.Breakpoints[0]), biAutoSkip);
    EXPECT_EQ(BreakpointIcon(Project.Breakpoints[1]), biHitCount);

    List.SetHitCount(0, hitGreater, 5);
    EXPECT_EQ(Project.Breakpoints[0].HitCountMode, hitGreater);
    EXPECT_FALSE(Project.Breakpoints[0].AutoSkip);
    EXPECT_EQ(BreakpointModeText(Project.Breakpoints[0]),
              QStringLiteral("break when the hit count is greater that or equal to 5 (currently 0)"));

    List.SetAllBreakAlways();
    EXPECT_EQ(Project.Breakpoints[0].HitCountMode, hitAlways);
    EXPECT_EQ(Project.Breakpoints[1].HitCountMode, hitAlways);
    EXPECT_EQ(BreakpointModeText(Project.Breakpoints[1]), QStringLiteral("break always (currently 0)"));

    List.SetBreakpointReadData(7, false); // a key the table lacks changes nothing
    EXPECT_EQ(Project.Breakpoints.size(), 2);
}

TEST_F(BreakpointList, RebuildKeepsTheUserSettingsByKey) {
    TBreakpoint b = Bp(0, 0x300, hitEqual, 4);
    b.Enable = false;
    Table({b});
    Project.BackupBreakpoints();
    Project.BackBreakpoints.SourceFile = QStringLiteral("/p/app.c");
    // The build made a fresh table.
    Table({Bp(0, 0x310), Bp(1, 0x350)});
    List.UpdateBreakpointList(QStringLiteral("/p/app.c"));
    EXPECT_EQ(Project.Breakpoints[0].HitCountMode, hitEqual);
    EXPECT_EQ(Project.Breakpoints[0].HitCount, 4u);
    EXPECT_FALSE(Project.Breakpoints[0].Enable); // a breakpoint turned off stays off
    EXPECT_TRUE(Project.Breakpoints[1].Enable);
    EXPECT_EQ(Project.Breakpoints[1].HitCountMode, hitAlways);

    // Another source restores nothing.
    Table({Bp(0, 0x310)});
    List.UpdateBreakpointList(QStringLiteral("/p/other.c"));
    EXPECT_EQ(Project.Breakpoints[0].HitCountMode, hitAlways);
}

// The new list starts with fresh counts: the stop the module stands at is counted on it as a hit.
// A project just read is not in the debug state: the device check takes the stop up and counts it
// then, so the list counts nothing (the stop would be counted twice).
TEST_F(BreakpointList, ListingAgainAtAStopCountsTheStop) {
    Table({Bp(0, 0x300), Bp(1, 0x340)});
    List.StoppedAt = [] { return std::optional<uint16_t>(0x340); };
    List.UpdateBreakpointList(QStringLiteral("/p/app.c"));
    EXPECT_EQ(List.CurrentBreakpointRow, -1);
    EXPECT_EQ(Project.Breakpoints[1].PassCount, 0u);
    EXPECT_TRUE(Project.TraceBreakpoint.empty());

    Project.FDebug = true;
    List.UpdateBreakpointList(QStringLiteral("/p/app.c"));
    EXPECT_EQ(List.CurrentBreakpointRow, 2);
    EXPECT_EQ(Project.Breakpoints[1].PassCount, 1u);
    EXPECT_EQ(Project.TraceBreakpoint.size(), 1u);

    // A stop the new list does not hold is reported, except right before an upload.
    ModuleInfo.OS_B = 0x36;
    List.StoppedAt = [] { return std::optional<uint16_t>(0x400); };
    List.BuildWithUpload = [] { return true; };
    List.UpdateBreakpointList(QStringLiteral("/p/app.c"));
    EXPECT_TRUE(Boxes.isEmpty());
    List.BuildWithUpload = [] { return false; };
    List.UpdateBreakpointList(QStringLiteral("/p/app.c"));
    EXPECT_EQ(Boxes.value(0),
              QStringLiteral("Application debugged in TR Module does not match the breakpoint list.\rCan not be "
                             "debugged."));
}

TEST_F(BreakpointList, ClearingRemovesTheTableAndTheTrace) {
    Table({Bp(0, 0x300)});
    bool readData = false;
    List.BreakpointHit(0x300, readData);
    List.ClearBreakpoints();
    EXPECT_FALSE(List.HasTable());
    EXPECT_EQ(List.CurrentBreakpointRow, -1);
    EXPECT_TRUE(Project.TraceBreakpoint.empty());
    EXPECT_EQ(BreakpointHeaderText(List, Project), QStringLiteral("  Breakpoints [0]"));
    // Without a table nothing is saved into the file.
    const QString source = Write("symbols\r\n");
    List.SaveBreakpoints(source, true);
    EXPECT_EQ(VarFile(), QByteArray("symbols\r\n"));
}

} // namespace
