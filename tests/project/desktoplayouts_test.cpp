/*
 * Checks where desktop layouts and toolbars are stored and which stored version a load returns.
 * Built-in names such as "Edit Default Layout" live in the settings file, other names in the
 * project file, and the list of names is kept in LayoutItems with a CRLF after each entry. Each
 * test starts from the two files the fixture writes, calls TDesktopLayouts, and then reads the
 * files directly to see what was stored where.
 */
#include "common/meminifile.h"
#include "project/desktoplayouts.h"
#include "project/setupidefile.h"
#include "state/setupide.h"

#include "testsupport.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// Gives each test a settings file and an almost empty project. The edit desktop has factory values
// only and the debug desktop a user value only, a difference the factory restore test depends on.
// SetupIDE is global, so it is reset before and after each test to keep one test's data path out
// of the next.
class DesktopLayouts : public ::testing::Test {
protected:
    void SetUp() override {
        SetupIDE = TSetupIDE{};
        SetupIDE.DataPath = TSetupIDEFile::DefaultDataPath();
        ASSERT_TRUE(QDir().mkpath(SetupIDE.DataPath));
        TMemIniFile settings(TSetupIDEFile::FileName());
        settings.WriteBinary("DefaultLayout", TDesktopLayouts::EditDefault, "factory-edit");
        settings.WriteBinary("DefaultToolBar", TDesktopLayouts::EditDefault, "factory-tools");
        settings.WriteBinary("UserLayout", TDesktopLayouts::DebugDefault, "user-debug");
        settings.WriteBinary("LayoutItems", "Items", "Edit Default Layout\r\nMine\r\n");
        ASSERT_TRUE(settings.UpdateFile());
        Project = DataDir.File("p.orvaprj");
        TMemIniFile prj(Project);
        prj.WriteInteger("Project", "Version", 0x40016);
        ASSERT_TRUE(prj.UpdateFile());
    }
    void TearDown() override { SetupIDE = TSetupIDE{}; }

    TTempDataDir DataDir;
    QString Project;
};

} // namespace

TEST_F(DesktopLayouts, BuiltInNamesGoToTheSettingsFileAndOthersToTheProject) {
    const QStringList names{"<none>", "Edit Default Layout", "Mine"};
    TDesktopLayouts::SaveLayout(TDesktopLayouts::EditDefault, "dock-edit", names, Project);
    TDesktopLayouts::SaveToolBar(TDesktopLayouts::EditDefault, "tools-edit", Project);
    TDesktopLayouts::SaveLayout("Mine", "dock-mine", names, Project);
    TDesktopLayouts::SaveLayout("<none>", "ignored", names, Project);

    const TMemIniFile settings(TSetupIDEFile::FileName());
    const TMemIniFile prj(Project);
    EXPECT_EQ(settings.ReadBinary("UserLayout", "Edit Default Layout"), QByteArray("dock-edit"));
    EXPECT_EQ(settings.ReadBinary("UserToolBar", "Edit Default Layout"), QByteArray("tools-edit"));
    EXPECT_FALSE(prj.ValueExists("UserLayout", "Edit Default Layout"));
    EXPECT_EQ(prj.ReadBinary("UserLayout", "Mine"), QByteArray("dock-mine"));
    EXPECT_FALSE(prj.ValueExists("UserLayout", "<none>"));
    EXPECT_EQ(prj.ReadBinary("LayoutItems", "Items"),
              QByteArray("<none>\r\nEdit Default Layout\r\nMine\r\n"));

    EXPECT_EQ(TDesktopLayouts::LoadLayout("Mine", Project), "dock-mine");
    EXPECT_EQ(TDesktopLayouts::LoadToolBar("Edit Default Layout", Project), "tools-edit");
    EXPECT_EQ(TDesktopLayouts::LoadLayout("<none>", Project), "");
    EXPECT_EQ(TDesktopLayouts::LoadLayout("Missing", Project), "");

    // The caller passes the names that remain, and that list is written as given.
    ASSERT_TRUE(TDesktopLayouts::DeleteLayoutToolBar("Mine", {"<none>", "Edit Default Layout"}, Project));
    // The file is opened anew here, as prj was built before the delete.
    EXPECT_FALSE(TMemIniFile(Project).ValueExists("UserLayout", "Mine"));
    EXPECT_EQ(TMemIniFile(Project).ReadBinary("LayoutItems", "Items"),
              QByteArray("<none>\r\nEdit Default Layout\r\n"));
}

TEST_F(DesktopLayouts, FactoryRestoreKeepsTheUsersVersionWhereNoFactoryValueExists) {
    // Edit has factory values, which are copied to the user sections; debug has none, so its user
    // value must survive instead of being emptied.
    ASSERT_TRUE(TDesktopLayouts::SetDefaultLayout());
    const TMemIniFile settings(TSetupIDEFile::FileName());
    EXPECT_EQ(settings.ReadBinary("UserLayout", TDesktopLayouts::EditDefault), QByteArray("factory-edit"));
    EXPECT_EQ(settings.ReadBinary("UserToolBar", TDesktopLayouts::EditDefault), QByteArray("factory-tools"));
    EXPECT_EQ(settings.ReadBinary("UserLayout", TDesktopLayouts::DebugDefault), QByteArray("user-debug"));
}

TEST_F(DesktopLayouts, CopiesOnlyStoredDesktopsAndHandsOnTheNameList) {
    TMemIniFile prj(Project);
    prj.WriteBinary("UserLayout", "Mine", "dock-mine");
    ASSERT_TRUE(prj.UpdateFile());
    const QString target = DataDir.File("copy.orvaprj");
    ASSERT_TRUE(TDesktopLayouts::SaveLayoutTo(Project, target, "Mine"));
    // The source has no toolbar for "Mine" and nothing for the built-in name. Both calls still
    // succeed, and the copy gains no empty entries that would later look like stored desktops.
    ASSERT_TRUE(TDesktopLayouts::SaveToolBarTo(Project, target, "Mine"));
    ASSERT_TRUE(TDesktopLayouts::SaveLayoutTo(Project, target, TDesktopLayouts::EditDefault));
    const TMemIniFile copy(target);
    EXPECT_EQ(copy.ReadBinary("UserLayout", "Mine"), QByteArray("dock-mine"));
    EXPECT_FALSE(copy.SectionExists("UserToolBar"));
    EXPECT_FALSE(copy.ValueExists("UserLayout", TDesktopLayouts::EditDefault));

    QStringList names;
    // No list was saved in the project, so the names are those SetUp put in the settings file.
    // They are both handed to the caller and written to the target.
    ASSERT_TRUE(TDesktopLayouts::LoadUserLayoutToProject(target, names));
    EXPECT_EQ(names, QStringList({"Edit Default Layout", "Mine"}));
    EXPECT_EQ(TMemIniFile(target).ReadBinary("LayoutItems", "Items"),
              QByteArray("Edit Default Layout\r\nMine\r\n"));
}

// The desktops the project reader kept serve the load right after the open; once the file has been
// saved again (by this program or another), its stored version is read.
TEST_F(DesktopLayouts, DesktopsKeptAtTheOpenGiveWayToALaterSave) {
    const QStringList names{"<none>", "Mine", "Other"};
    TDesktopLayouts::SaveLayout("Mine", "dock-mine", names, Project);
    TDesktopLayouts::SaveToolBar("Mine", "tools-mine", Project);
    TDesktopLayouts::RememberProjectDesktops(TMemIniFile(Project), Project);
    EXPECT_EQ(TDesktopLayouts::LoadLayout("mine", Project), "dock-mine"); // names in any letter case
    EXPECT_EQ(TDesktopLayouts::LoadToolBar("Mine", Project), "tools-mine");
    EXPECT_EQ(TDesktopLayouts::LoadLayout("Other", Project), "");
    // The fixture stores only a factory layout for this name, and a load does not fall back on it.
    EXPECT_EQ(TDesktopLayouts::LoadLayout("Edit Default Layout", Project), ""); // the settings file's

    // These saves change the file after its desktops were remembered. Kept copies still in use
    // would give an empty layout for "Other" and "tools-mine" for the toolbar.
    TDesktopLayouts::SaveLayout("Other", "dock-other", names, Project);
    TDesktopLayouts::SaveToolBar("Mine", "tools-changed", Project);
    EXPECT_EQ(TDesktopLayouts::LoadLayout("Other", Project), "dock-other");
    EXPECT_EQ(TDesktopLayouts::LoadToolBar("Mine", Project), "tools-changed");
}
