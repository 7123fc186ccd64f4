/*
 * Checks saving, loading, replacing and deleting named desktops, with a host object that joins a
 * real main window to a project. The fixture supplies one dock, one toolbar and four names, so the
 * first name a user adds gets index 4. A user's desktop is stored in the project file and a
 * built-in one in the settings file, under the sections UserLayout and UserToolBar. The tests open
 * these files again to see what was really written.
 */
#include "common/meminifile.h"
#include "project/setupidefile.h"
#include "project/ui/desktophost.h"
#include "project/ui/formdesktop.h"
#include "state/project.h"
#include "state/setupide.h"

#include "testsupport.h"

#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QTextEdit>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {
class FormDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SetupIDE is a global that outlives the test, so it is reset here and again in TearDown.
        SetupIDE = TSetupIDE{};
        SetupIDE.DataPath = TSetupIDEFile::DefaultDataPath();
        ASSERT_TRUE(QDir().mkpath(SetupIDE.DataPath));
        Project.FFileName = DataDir.File("p.orvaprj");
        // The project file must exist on disk first, since user desktops are stored in it.
        TMemIniFile prj(Project.FFileName);
        prj.WriteInteger("Project", "Version", 0x40016);
        ASSERT_TRUE(prj.UpdateFile());

        Window.setCentralWidget(new QTextEdit);
        Dock = new QDockWidget("Watch", &Window);
        // QMainWindow finds docks and toolbars in a saved state by their object names, so without
        // a name their places could not be restored.
        Dock->setObjectName("WinWatch");
        Dock->setWidget(new QTextEdit);
        Window.addDockWidget(Qt::LeftDockWidgetArea, Dock);
        Tools = new QToolBar("Project", &Window);
        Tools->setObjectName("ToolBarProject");
        Tools->addAction("Build");
        Window.addToolBar(Qt::TopToolBarArea, Tools);
        Window.resize(800, 600);
        Window.show();

        Host.Window = &Window;
        Host.Project = &Project;
        // The tests rely on these positions: index 0 means no desktop, and 1 to 3 are the built-in
        // ones.
        Host.Names = {"<none>", "Edit Default Layout", "Debug Default Layout", "Terminal Default Layout"};
    }
    void TearDown() override { SetupIDE = TSetupIDE{}; }

    // Puts the dialog in save mode, types the name and calls the OK handler directly, so no modal
    // loop is needed.
    void Save(TFormDesktop& form, const QString& name) {
        form.ShowSave();
        form.show();
        form.ComboBoxLayout->setEditText(name);
        form.BtSaveOKClick();
    }

    TTempDataDir DataDir;
    // Records the message boxes a test raises; Answer sets the reply they give.
    TMessageRecorder Messages;
    TProject Project;
    QMainWindow Window;
    // Window is the Qt parent of Dock and Tools and deletes them, so the fixture must not.
    QDockWidget* Dock = nullptr;
    QToolBar* Tools = nullptr;
    // Declared after Window and Project because it points to both, and so is destroyed before
    // them.
    TDesktopHost Host;
};
} // namespace

TEST_F(FormDesktopTest, SavedDesktopRestoresTheWindow) {
    TFormDesktop form(Host);
    // The surrounding spaces are trimmed, and the new name goes to the end of the list at index 4,
    // which also becomes the current desktop.
    Save(form, "  Mine  ");
    EXPECT_EQ(Host.Names.last(), "Mine");
    EXPECT_EQ(Host.Current, 4);
    EXPECT_EQ(Project.FLastEditLayout, 4);
    const TMemIniFile prj(Project.FFileName);
    EXPECT_TRUE(prj.ValueExists("UserLayout", "Mine"));
    EXPECT_TRUE(prj.ValueExists("UserToolBar", "Mine"));

    // Dock, toolbar and size are all moved away from the saved state, so that loading has
    // something to undo.
    Window.addDockWidget(Qt::RightDockWidgetArea, Dock);
    Window.addToolBar(Qt::BottomToolBarArea, Tools);
    Window.resize(640, 480);
    ASSERT_EQ(Window.dockWidgetArea(Dock), Qt::RightDockWidgetArea);

    ASSERT_TRUE(Host.LoadLayout("Mine"));
    ASSERT_TRUE(Host.LoadToolBar("Mine"));
    EXPECT_EQ(Window.dockWidgetArea(Dock), Qt::LeftDockWidgetArea);
    EXPECT_EQ(Window.toolBarArea(Tools), Qt::TopToolBarArea);
    EXPECT_EQ(Window.size(), QSize(800, 600));
    EXPECT_FALSE(Host.LoadLayout("Unknown")); // nothing stored: the window stays
}

// A toolbar arrangement that cannot be applied still leaves every toolbar shown on the top panel.
TEST_F(FormDesktopTest, DamagedToolBarArrangementShowsToolbarsOnTop) {
    auto* left = new QToolBar("Device", &Window);
    left->setObjectName("ToolBarDevice");
    Window.addToolBar(Qt::LeftToolBarArea, left);
    // One toolbar is hidden and the other sits on the left, so showing them and moving them to the
    // top are both put to the test.
    Tools->hide();
    TMemIniFile prj(Project.FFileName);
    prj.WriteBinary("UserToolBar", "Broken", QByteArray("\x01\x02\x03", 3));
    ASSERT_TRUE(prj.UpdateFile());

    EXPECT_FALSE(Host.LoadToolBar("Broken"));
    EXPECT_TRUE(Tools->isVisible());
    EXPECT_EQ(Window.toolBarArea(Tools), Qt::TopToolBarArea);
    EXPECT_EQ(Window.toolBarArea(left), Qt::TopToolBarArea);
}

TEST_F(FormDesktopTest, BuiltInNameGoesToSettingsAndCaseInsensitiveReplace) {
    TFormDesktop form(Host);
    // The name matches index 1 apart from its case, so the dialog asks before replacing it, and
    // the list stays at four names.
    Save(form, "edit default layout");
    // Asked to replace the stored desktop, under its stored spelling.
    ASSERT_EQ(Messages.Messages.size(), 1u);
    EXPECT_EQ(Messages.Messages[0].Text, "\"Edit Default Layout\" already exists.\rReplace it?");
    EXPECT_EQ(Messages.Messages[0].Button, cbYesNo);
    EXPECT_EQ(Host.Names.size(), 4);
    const TMemIniFile settings(TSetupIDEFile::FileName());
    EXPECT_TRUE(settings.ValueExists("UserLayout", "Edit Default Layout"));
    EXPECT_FALSE(TMemIniFile(Project.FFileName).ValueExists("UserLayout", "Edit Default Layout"));

    Messages.Answer = 7; // No: nothing stored, the dialog stays
    Save(form, "Debug Default Layout");
    // The file is opened anew here, because the settings object above holds the contents from
    // before the second save.
    EXPECT_FALSE(TMemIniFile(TSetupIDEFile::FileName()).ValueExists("UserLayout", "Debug Default Layout"));
}

TEST_F(FormDesktopTest, RefusedNamesAndDelete) {
    TFormDesktop form(Host);
    // An equals sign separates key and value in an ini file, so such a name cannot serve as a key;
    // it is refused with one message.
    Save(form, "bad=name");
    EXPECT_EQ(Host.Names.size(), 4);
    ASSERT_EQ(Messages.Messages.size(), 1u);

    Save(form, "One");
    Save(form, "Two");
    // The six names end at index 5, so 6 lies past the list; after the delete the project is
    // expected back at index 1.
    Project.FEditLayout = 6;
    form.ShowDelete();
    // Hiding first makes show() send a fresh show event, whether or not the form was still
    // visible.
    form.hide();
    form.show();
    ASSERT_EQ(form.ListBox1->count(), 5);
    // Row 0 holds a built-in desktop, which cannot be deleted.
    form.ListBox1->setCurrentRow(0);
    EXPECT_FALSE(form.BtDeleteOK->isEnabled());
    form.ListBox1->setCurrentRow(4); // "Two"
    EXPECT_TRUE(form.BtDeleteOK->isEnabled());
    form.BtDeleteOKClick();
    EXPECT_EQ(Host.Names, (QStringList{"<none>", "Edit Default Layout", "Debug Default Layout",
                                       "Terminal Default Layout", "One"}));
    // Saving "Two" had made it the current desktop, so deleting it falls back to index 0.
    EXPECT_EQ(Host.Current, 0);
    EXPECT_EQ(Project.FEditLayout, 1);
    EXPECT_FALSE(form.BtDeleteOK->isEnabled());
    const TMemIniFile prj(Project.FFileName);
    EXPECT_FALSE(prj.ValueExists("UserLayout", "Two"));
    EXPECT_TRUE(prj.ValueExists("UserLayout", "One"));
}

// Closing a project stores the current desktop when the settings ask for it, never "<none>".
TEST_F(FormDesktopTest, ProjectCloseSavesTheCurrentDesktopWhenAsked) {
    // Attach gives the project the callback through which SaveUseLayout reaches the host.
    Host.Attach(&Project);
    // The name is added by hand instead of through the dialog, so that nothing is stored under it
    // yet.
    Host.Names << "Mine";
    Host.Current = 4;
    // Reads the file afresh on each call and asks for both halves of a desktop, the layout and the
    // toolbars.
    const auto stored = [&] {
        const TMemIniFile prj(Project.FFileName);
        return prj.ValueExists("UserLayout", "Mine") && prj.ValueExists("UserToolBar", "Mine");
    };
    Project.SaveUseLayout();
    EXPECT_FALSE(stored());

    SetupIDE.AutoSaveDesktop = true;
    Host.Current = 0;
    Project.SaveUseLayout();
    EXPECT_FALSE(stored());
    EXPECT_FALSE(TMemIniFile(Project.FFileName).SectionExists("UserLayout"));

    Host.Current = 4;
    Project.SaveUseLayout();
    EXPECT_TRUE(stored());
    Window.addDockWidget(Qt::RightDockWidgetArea, Dock);
    ASSERT_TRUE(Host.LoadLayout("Mine"));
    EXPECT_EQ(Window.dockWidgetArea(Dock), Qt::LeftDockWidgetArea);
    EXPECT_TRUE(Messages.Messages.empty());

    // Detaching takes the callback away again, so the project no longer calls into the host.
    Host.Attach(nullptr);
    EXPECT_FALSE(Project.OnSaveDesktop);
}
