#include "common/meminifile.h"
#include "project/newproject.h"
#include "project/setupidefile.h"
#include "state/project.h"
#include "state/setupide.h"

#include "outputlines.h"
#include "testpaths.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {
class NewProject : public ::testing::Test {
protected:
    void SetUp() override {
        SetupIDE = TSetupIDE{};
        SetupIDE.DataPath = TSetupIDEFile::DefaultDataPath();
        ASSERT_TRUE(QDir().mkpath(SetupIDE.DataPath));
        SetupIDE.PathConfiguration = QStringLiteral(ORVA_CONFIG_DIR);
        SetupIDE.Compiler = "/opt/cc/cc5x";
        Folder = DataDir.File("projects");
        ASSERT_TRUE(QDir().mkpath(Folder));
    }
    void TearDown() override { SetupIDE = TSetupIDE{}; }

    TTempDataDir DataDir;
    TMessageRecorder Messages;
    QString Folder;
};
} // namespace

TEST_F(NewProject, NameNeverLeavesTheFolder) {
    EXPECT_EQ(TNewProject::ProjectFilePath("/p", "demo"), "/p/demo.orvaprj");
    EXPECT_EQ(TNewProject::ProjectFilePath("/p/", "demo"), "/p/demo.orvaprj");
    for (const char* bad : {"", "..", ".", "../evil", "a/b", "a\\b"})
        EXPECT_TRUE(TNewProject::ProjectFilePath("/p", QString::fromLatin1(bad)).isEmpty()) << bad;
    TProject project;
    QStringList names;
    EXPECT_FALSE(TNewProject::Create(project, "../evil", Folder, names));
    EXPECT_FALSE(QFile::exists(DataDir.File("evil.orvaprj")));
}

TEST_F(NewProject, WritesAProjectThatOpensAgain) {
    TMemIniFile settings(TSetupIDEFile::FileName());
    settings.WriteBinary("LayoutItems", "Items",
                         "<none>\r\nEdit Default Layout\r\nDebug Default Layout\r\nMine\r\n");
    ASSERT_TRUE(settings.UpdateFile());

    TProject project;
    project.FModuleType = 2;
    // The project before had its settings node collapsed; the new one shows it open.
    project.SettingsExpand = false;
    QStringList names;
    ASSERT_TRUE(TNewProject::Create(project, "demo", Folder, names));
    const QString path = QDir(Folder).filePath("demo.orvaprj");
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(OutputLines().contains("New project created: <B>" + path + "</B>"));
    EXPECT_EQ(names, (QStringList{"<none>", "Edit Default Layout", "Debug Default Layout", "Mine"}));

    TProject reopened;
    ASSERT_TRUE(reopened.LoadFilePrj(path));
    EXPECT_EQ(reopened.FName, "demo");
    for (const QString* dir : {&reopened.FProjectDir, &reopened.FLogDir, &reopened.FMacroDir,
                               &reopened.FCnfgDir, &reopened.FExportDir, &reopened.FArchiveDir})
        EXPECT_EQ(QDir::cleanPath(*dir), QDir::cleanPath(Folder));
    EXPECT_EQ(reopened.FModuleType, 8);
    EXPECT_TRUE(reopened.SettingsExpand);
    EXPECT_EQ(reopened.FEditLayout, 1);
    EXPECT_EQ(reopened.FDebugLayout, 2);
    EXPECT_EQ(reopened.RFProgrammer.ChannelA, 52);
    EXPECT_EQ(reopened.RFProgrammer.Power, 7);
    EXPECT_TRUE(reopened.RFProgrammer.DualChannel);
    EXPECT_EQ(reopened.RAKT.RFScanner.RFChannelMax, 67);
    EXPECT_EQ(reopened.Terminal.TerminalTimeAutoRepeat, 10);
    EXPECT_TRUE(reopened.ProgMask.HEX.Flash);
    EXPECT_FALSE(reopened.EraseMask.FlashLic);
    EXPECT_EQ(reopened.FCompiler, "/opt/cc/cc5x");
    EXPECT_EQ(reopened.LayoutItems, names);
    // The terminal log shows its default columns in each mode.
    const TViewDataTerm& v = reopened.ViewDataTerm;
    for (const auto* header : {&v.HeaderTERM, &v.HeaderSPI, &v.HeaderKRO})
        for (const int shown : {0, 2, 4, 5, 7, 10}) // Line, Time, Rx/Tx, Length, Data HEX, Error
            EXPECT_TRUE((*header)[size_t(shown)].Visible) << shown;
    EXPECT_TRUE(v.HeaderTERM[6].Visible); // Data ASCII
    EXPECT_EQ(v.HeaderSPI[7].Width, 485);
    EXPECT_TRUE(v.HeaderKRO[12].Visible); // PNUM
    EXPECT_FALSE(v.HeaderTERM[12].Visible);
}

// The shipped default project, which the first start opens, shows its views as a new project does:
// the terminal log's columns and options, the inspector, the debug buffers and the watch windows.
TEST_F(NewProject, ShippedDefaultProjectShowsWhatANewProjectShows) {
    TProject shipped;
    ASSERT_TRUE(shipped.LoadFilePrj(QStringLiteral(ORVA_CONFIG_DIR "/../data/default/default.orvaprj")));
    TProject fresh;
    TNewProject::SetDefaults(fresh, "default", Folder);
    EXPECT_EQ(shipped.ViewDataTerm, fresh.ViewDataTerm);
    EXPECT_EQ(shipped.Terminal.Inspector, fresh.Terminal.Inspector);
    EXPECT_EQ(shipped.DebugViewLines, fresh.DebugViewLines);
    for (int w = 1; w <= 4; ++w) {
        EXPECT_EQ(shipped.WatchView[w].Name, fresh.WatchView[w].Name);
        EXPECT_EQ(shipped.WatchView[w].Header, fresh.WatchView[w].Header);
    }
    EXPECT_EQ(shipped.WatchPreTypeView, fresh.WatchPreTypeView);
}
