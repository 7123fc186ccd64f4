/*
 * Tests the project properties page on its own, without a main window. A fixture fills the project
 * and SetupIDE with known values, builds the page on them and gives it a host of small callbacks
 * that count calls or record arguments. The tests load the project with SetViewProjectProperties,
 * change a control or call its handler, then check the project, the tree model and the recorded
 * messages. The load comes first because it fills the controls and clears the modified flag that
 * later steps look at. SetupIDE outlives a test, so SetUp writes its starting values again.
 */
#include "ide/shell/ui/projectpropertiespage.h"

#include "project/projecttree.h"
#include "state/project.h"
#include "state/setupide.h"
#include "support/testsupport.h"
#include "testpaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

class ProjectPropertiesPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body but TearDown still runs, so TearDown has to
        // cope with a page that was not built yet.
        ASSERT_TRUE(Dir.isValid());
        // A CurrentProject that already exists is borrowed; one is created only when there is
        // none. Owned stays null for a borrowed project, which tells TearDown to leave it alive.
        Owned = CurrentProject ? nullptr : CreateCurrentProject();
        P = CurrentProject;
        SetupIDE.LoadHWDefinition();
        SetupIDE.KRO.Version = TKRO::KnownVersions();
        // Set again for every test, since the module test turns AdminMode on and the compiler test
        // empties SetupIDE.Compiler.
        SetupIDE.AdminMode = false;
        // An empty file is enough: the page asks about a compiler path that names no file, so
        // without it a plain load would record a message and mark the project modified.
        Compiler = Dir.filePath("cc5x");
        QFile f(Compiler);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        SetupIDE.Compiler = Compiler;
        P->FName = "demo";
        P->FFileName = Dir.filePath("demo/demo.orvaprj");
        P->FProjectDir = Dir.filePath("demo");
        P->FCompiler = Compiler;
        P->FCompilerOptions = "-a";
        P->FShowBuildWindow = 3;
        P->FModuleType = 9;
        P->FModuleOS = 12;
        P->FKRO = true;
        P->Terminal.KROVersionID = 2;
        P->Histories.CompilerH = QStringList{Compiler, "/old/cc5x"};
        P->Description = QStringList{"first", "second"};

        TProjectPropertiesPage::THost host;
        host.Tree = [this] { return &Tree; };
        host.TreeChanged = [this] { ++TreeRefreshes; };
        host.ModuleChanged = [this] { ++ModuleChanges; };
        host.SetupDebugBuffers = [this] { ++DebugSetups; };
        host.ShowBuildPage = [this] { ++BuildPageShown; };
        host.OpenUrl = [this](const QString& url) { Opened << url; };
        // Takes the place of the file dialog: it notes the folder and filter it was asked for and
        // answers with Chosen at once. An empty Chosen acts as a cancelled dialog.
        host.Build.GetOpenFileName = [this](const QString&, const QString& folder, const QString& filter) {
            AskedFolder = folder;
            AskedFilter = filter;
            return Chosen;
        };
        host.Build.Manual = [this] { return Manual; };
        host.Build.ProgramDir = Dir.path();
        Page = std::make_unique<TProjectPropertiesPage>(*P, SetupIDE, host);
        Page->resize(700, 500);
        Page->Make(); // the pages' controls, as showing them makes them
    }
    void TearDown() override {
        // The page works on the project it was built with, so it goes before the project is freed.
        Page.reset();
        if (Owned)
            FreeCurrentProject();
    }

    QTemporaryDir Dir;
    TProject* Owned = nullptr;
    TProject* P = nullptr;
    // The page reaches this model through host.Tree and changes captions and check marks in it, so
    // the tree can be checked without a tree widget.
    TProjectTree Tree;
    QString Compiler;
    std::unique_ptr<TProjectPropertiesPage> Page;
    // Recorded questions are answered without a user. As built here the offered compiler path is
    // accepted; a test sets Answer to get the other branch.
    TMessageRecorder Messages{1};
    int TreeRefreshes = 0, ModuleChanges = 0, BuildPageShown = 0, DebugSetups = 0;
    QStringList Opened;
    QString Chosen, AskedFolder, AskedFilter;
    bool Manual = false;
};

} // namespace

TEST_F(ProjectPropertiesPageTest, ShowsTheProjectUnmodifiedOnFivePages) {
    Page->SetViewProjectProperties();
    QTabWidget* pager = Page->ProjectPropertiesPager;
    ASSERT_EQ(pager->count(), 5);
    EXPECT_EQ(pager->tabText(0), " File");
    EXPECT_EQ(pager->tabText(1), " TR Module");
    EXPECT_EQ(pager->tabText(2), " Build");
    EXPECT_EQ(pager->tabText(3), " Debug");
    EXPECT_EQ(pager->tabText(4), "Programming");
    EXPECT_FALSE(P->FModifi);
    EXPECT_TRUE(Messages.Messages.empty());

    EXPECT_EQ(Page->LabelPrjName->text(), "demo");
    EXPECT_EQ(Page->LabelPrjCreated->text(), "unknown"); // no project file here
    EXPECT_EQ(Page->MemoPrjDescription->toPlainText(), "first\nsecond");
    EXPECT_EQ(Page->ComboBoxDevice->currentIndex(), 9);
    EXPECT_EQ(Page->ComboBoxDeviceOS->count(), 6);
    // FModuleOS 12 is the last of the six entries for module type 9, hence position 5.
    EXPECT_EQ(Page->ComboBoxDeviceOS->currentIndex(), 5);
    EXPECT_EQ(Page->ComboBoxDeviceMCU->currentText(), "PIC 16LF1938");
    EXPECT_TRUE(Page->GroupBoxKROVersion->isChecked());
    EXPECT_EQ(Page->ComboBoxKROVersion->currentIndex(), 2);
    const TBuildSettingsPage* b = Page->BuildPage;
    EXPECT_EQ(b->EditCompiler->currentText(), Compiler);
    EXPECT_EQ(b->EditCompiler->History(), P->Histories.CompilerH);
    EXPECT_EQ(b->ComboOptionsCompiler->currentText(), "-a");
    // FShowBuildWindow counts from 1 and the radio buttons from 0, so the stored 3 checks button
    // 2.
    EXPECT_TRUE(b->RadioShowBuild[2]->isChecked());
    // The build page owns the logic of this group, but the group itself sits on the fifth tab,
    // among the programming options.
    EXPECT_EQ(b->BoxPreUpload->parentWidget(), pager->widget(4));

    // ShowProjectProperties(0, ...) keeps the sub-page; others select theirs and scroll.
    Page->ShowPage(3, true);
    // ShowPage counts sub-pages from 1 while the pager counts from 0, so 3 selects index 2.
    EXPECT_EQ(pager->currentIndex(), 2);
    Page->ShowPage(0, false);
    EXPECT_EQ(pager->currentIndex(), 2);
    EXPECT_EQ(Page->verticalScrollBar()->value(), Page->verticalScrollBar()->maximum());
    Page->show();
    const QString shots = QStringLiteral(ORVA_BINARY_DIR) + "/screenshots";
    QDir().mkpath(shots);
    Page->ShowPage(2, true);
    EXPECT_TRUE(Page->grab().save(shots + "/projectproperties_module.png"));
    Page->ShowPage(3, true);
    EXPECT_TRUE(Page->grab().save(shots + "/projectproperties_build.png"));
}

// A project folder too long for its label keeps its root and its last folders, with ".../" between.
TEST_F(ProjectPropertiesPageTest, ALongProjectFolderKeepsItsRootAndLastFolders) {
    // Thirty folders of six letters with their slashes, plus "/deepest", make 218 characters. The
    // path needs no folder on disk.
    const QString deep = QStringLiteral("/") + QStringList(30, QStringLiteral("folder")).join('/') +
                         QStringLiteral("/deepest");
    // FProjectDir still names the short folder, so this also shows that the label is taken from
    // FFileName.
    P->FFileName = deep + QStringLiteral("/demo.orvaprj");
    Page->SetViewProjectProperties();
    const QString shown = Page->LabelPrjPath->text();
    EXPECT_TRUE(shown.startsWith("/.../folder/")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("/deepest")) << shown.toStdString();
    EXPECT_LT(shown.size(), deep.size());
    EXPECT_EQ(Page->LabelPrjPath->toolTip(), deep);
}

TEST_F(ProjectPropertiesPageTest, AMissingCompilerIsReplacedOrClearedAsTheUserAnswers) {
    P->FCompiler = Dir.filePath("nowhere/cc5x");
    Page->SetViewProjectProperties();
    ASSERT_EQ(Messages.Messages.size(), 1u);
    EXPECT_EQ(Messages.Messages[0].Text,
              "Invalid compiler path: " + Dir.filePath("nowhere/cc5x") + "\rUse default path?\r" + Compiler);
    // Accepting the default changes the project, so the load ends with the modified flag set
    // instead of cleared.
    EXPECT_EQ(P->FCompiler, Compiler);
    EXPECT_EQ(Page->BuildPage->EditCompiler->currentText(), Compiler);
    EXPECT_TRUE(P->FModifi);
    EXPECT_EQ(BuildPageShown, 0);

    // With this answer the default is declined: the compiler is emptied rather than left invalid,
    // and the host is asked once to show the build page.
    Messages.Answer = 7;
    P->FCompiler = Dir.filePath("nowhere/cc5x");
    Page->SetViewProjectProperties();
    EXPECT_TRUE(P->FCompiler.isEmpty());
    EXPECT_EQ(BuildPageShown, 1);
    EXPECT_TRUE(P->FModifi);

    // No compiler anywhere (a fresh installation): nothing to offer, so nothing is asked.
    Messages.Messages.clear();
    SetupIDE.Compiler.clear();
    P->FCompiler.clear();
    Page->SetViewProjectProperties();
    EXPECT_TRUE(Messages.Messages.empty());
    // The flag was still true from the declined question above, so it is the load that clears it.
    EXPECT_FALSE(P->FModifi);
}

TEST_F(ProjectPropertiesPageTest, ModuleTypeAndOSChanges) {
    Page->SetViewProjectProperties();
    // Shown as read, the module keeps the debugger's set-up, which the project's load makes.
    EXPECT_EQ(DebugSetups, 0);
    EXPECT_GT(ModuleChanges, 0);
    // Loading may already have refreshed the tree, so the check below compares with this count and
    // not with zero.
    const int refreshes = TreeRefreshes;
    // Type 3: the RM-2x list, its eighth entry, no product page.
    Page->ComboBoxDevice->setCurrentIndex(3);
    // The test calls the handler itself after moving a box: true stands for a change of the module
    // type, false for a change of the OS.
    Page->ComboBoxDeviceChange(true);
    EXPECT_EQ(P->FModuleType, 3);
    EXPECT_EQ(P->FModuleOSMax, 8);
    // The load left the box at position 5. The new type does not keep it but goes to the last of
    // its eight entries, position 7, stored as OS 8.
    EXPECT_EQ(Page->ComboBoxDeviceOS->currentIndex(), 7);
    EXPECT_EQ(P->FModuleOS, 8);
    EXPECT_TRUE(Page->ButtonWebModuleInfo->isHidden());
    EXPECT_TRUE(P->FModifi);
    EXPECT_GT(TreeRefreshes, refreshes);
    EXPECT_GT(ModuleChanges, 0);
    // Another module lays the debugger out again, once.
    EXPECT_EQ(DebugSetups, 1);
    Page->ButtonWebClick(0);
    EXPECT_TRUE(Opened.isEmpty());
    Page->ButtonWebMCUInfo->click();
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_TRUE(Opened[0].endsWith("PIC16F1938"));

    // Type 2 keeps the OS position and shows the product page again.
    Page->ComboBoxDeviceOS->setCurrentIndex(2);
    Page->ComboBoxDeviceChange(false);
    // For this type the stored OS is the position plus one: 2 gives 3.
    EXPECT_EQ(P->FModuleOS, 3);
    Page->ComboBoxDevice->setCurrentIndex(2);
    Page->ComboBoxDeviceChange(true);
    EXPECT_EQ(Page->ComboBoxDeviceOS->currentIndex(), 2);
    EXPECT_FALSE(Page->ButtonWebModuleInfo->isHidden());
    // An OS position below 3 of an older module type switches KRO off.
    EXPECT_FALSE(Page->GroupBoxKROVersion->isChecked());
    EXPECT_FALSE(P->FKRO);

    // Type 10: the last RM-4x OS; user mode skips one row above position 3.
    Page->ComboBoxDevice->setCurrentIndex(10);
    Page->ComboBoxDeviceChange(true);
    EXPECT_EQ(Page->ComboBoxDeviceOS->currentIndex(), 5);
    EXPECT_EQ(P->FModuleOS, 12);
    Page->ComboBoxDeviceOS->setCurrentIndex(4);
    Page->ComboBoxDeviceChange(false);
    EXPECT_EQ(P->FModuleOS, 12);
    SetupIDE.AdminMode = true;
    // The box has not moved since the last call; AdminMode alone turns position 4 from OS 12 into
    // 11, so the handler reads the flag on every call.
    Page->ComboBoxDeviceChange(false);
    EXPECT_EQ(P->FModuleOS, 11);
    SetupIDE.AdminMode = false;
    EXPECT_EQ(Page->ComboBoxDeviceMCU->currentText(), "PIC 16LF1938");

    // SetModuleAndOS with Update selects both boxes.
    Page->SetModuleAndOS(9, 12, true);
    EXPECT_EQ(Page->ComboBoxDevice->currentIndex(), 9);
    EXPECT_EQ(Page->ComboBoxDeviceOS->currentIndex(), 5);
    EXPECT_EQ(P->FModuleOS, 12);
}

TEST_F(ProjectPropertiesPageTest, KroSwitchDescriptionAndWebButtons) {
    Page->SetViewProjectProperties();
    TTreeNode* kro = Tree.Top(TProjectTree::ModuleNode)->Child(TProjectTree::KroItem);
    Page->GroupBoxKROVersion->setChecked(false);
    // The handler is called directly for both states here. The Space key further down goes through
    // the box's own signals instead.
    Page->GroupBoxKROVersionCheckBoxClick(false);
    EXPECT_FALSE(P->FKRO);
    EXPECT_FALSE(kro->Checked);
    EXPECT_EQ(kro->Caption, "<html>KRO");
    EXPECT_FALSE(Page->ComboBoxKROVersion->isEnabled());
    EXPECT_FALSE(Page->ElLabel13->isEnabled());
    Page->GroupBoxKROVersion->setChecked(true);
    Page->GroupBoxKROVersionCheckBoxClick(true);
    EXPECT_TRUE(P->FKRO);
    EXPECT_TRUE(kro->Checked);
    EXPECT_EQ(kro->Caption, "<html>KRO version: " + SetupIDE.KRO.Version[2].VerS);
    EXPECT_TRUE(Page->ComboBoxKROVersion->isEnabled());
    // The user's toggle of the box, and a project shown with KRO off: the protocol's guide stays
    // one click away while the version choice is off.
    QTest::keyClick(Page->GroupBoxKROVersion, Qt::Key_Space);
    EXPECT_FALSE(P->FKRO);
    EXPECT_FALSE(Page->ComboBoxKROVersion->isEnabled());
    EXPECT_TRUE(Page->ButtonWebKRO->isEnabled());
    // Loads the project again with FKRO now false, to see the state come from the project and not
    // from the click.
    Page->SetViewProjectProperties();
    EXPECT_FALSE(Page->GroupBoxKROVersion->isChecked());
    EXPECT_TRUE(Page->ButtonWebKRO->isEnabled());
    Page->ButtonWebKRO->click();
    EXPECT_EQ(Opened.size(), 1);
    QTest::keyClick(Page->GroupBoxKROVersion, Qt::Key_Space);
    EXPECT_TRUE(P->FKRO);
    EXPECT_TRUE(Page->ComboBoxKROVersion->isEnabled());

    // The description: cleared by its button, cut at 1024 characters, kept in the project.
    P->FModifi = false;
    Page->ToolDeckription->click();
    EXPECT_TRUE(Page->MemoPrjDescription->toPlainText().isEmpty());
    EXPECT_TRUE(P->Description.isEmpty());
    EXPECT_TRUE(P->FModifi);
    Page->MemoPrjDescription->setPlainText(QString(1100, 'x'));
    EXPECT_EQ(Page->MemoPrjDescription->toPlainText().size(), 1024);
    // The text has no line break, so it is stored as a single list entry, with the same cut as the
    // memo shows.
    EXPECT_EQ(P->Description, QStringList{QString(1024, 'x')});

    for (QToolButton* b : {Page->ButtonWebOSInfo, Page->ButtonWebKRO, Page->BuildPage->ButtonWebCC5X})
        b->click();
    // One address was opened by the KRO button earlier; the OS and KRO buttons add two, which
    // makes three.
    EXPECT_EQ(Opened.size(), 3); // the compiler's page belongs to the build page's own host
    for (const char* name : {"ButtonPdfModuleInfo", "ButtonPdfOSInfo", "ButtonPdfMCUInfo"})
        EXPECT_TRUE(Page->findChild<QToolButton*>(name)->isHidden()) << name;
}

TEST_F(ProjectPropertiesPageTest, BuildSettingsGoIntoTheProjectAtOnce) {
    Page->SetViewProjectProperties();
    TBuildSettingsPage* b = Page->BuildPage;
    ASSERT_FALSE(P->FModifi);

    // Browse for a compiler: a known one moves to the top, a new one is added there.
    Chosen = "/old/cc5x";
    b->ButtonBrowseCompilerClick();
    EXPECT_EQ(AskedFolder, Dir.path());
    EXPECT_EQ(P->FCompiler, "/old/cc5x");
    // The picked path was second in the history. It is moved, not copied, so the list still has
    // two entries.
    EXPECT_EQ(P->Histories.CompilerH, (QStringList{"/old/cc5x", Compiler}));
    EXPECT_TRUE(P->FModifi);
    Chosen = "/new/cc5x";
    b->ButtonBrowseCompilerClick();
    EXPECT_EQ(P->Histories.CompilerH, (QStringList{"/new/cc5x", "/old/cc5x", Compiler}));
    // Cancelled: nothing changes.
    P->FModifi = false;
    Chosen.clear();
    b->ButtonBrowseCompilerClick();
    EXPECT_EQ(P->FCompiler, "/new/cc5x");
    EXPECT_FALSE(P->FModifi);

    // Steps start browsing beside the project folder and take the path unchanged.
    Chosen = "/home/u/post step.sh";
    // The number picks the step: 1 is the post-build command, 2 the pre-upload command.
    b->ButtonBrowseBuildClick(1);
    // The project folder is the demo folder inside Dir, so the folder beside it is looked up from
    // Dir itself.
    EXPECT_EQ(AskedFolder, Dir.path());
    EXPECT_EQ(P->FCommandPosBuild, "/home/u/post step.sh");
    EXPECT_EQ(b->ComboPostBuild->currentText(), "/home/u/post step.sh");
    Chosen = "/bin/pre";
    b->ButtonBrowseBuildClick(2);
    EXPECT_EQ(P->FCommandPreUpload, "/bin/pre");

    // Default marks the project changed even with the options unchanged.
    b->ButtonDefaultOptionsClick();
    EXPECT_EQ(P->FCompilerOptions, "-a -bu -Q -Vn -cif -dc");
    P->FModifi = false;
    b->ButtonDefaultOptionsClick();
    EXPECT_TRUE(P->FModifi);

    // Typing, the radio buttons and the check boxes.
    b->ComboPreBuild->setEditText("make pre");
    EXPECT_EQ(P->FCommandPreBuild, "make pre");
    EXPECT_EQ(b->ComboPreBuild->lineEdit()->maxLength(), 255);
    for (int i = 0; i < 4; ++i) {
        b->RadioShowBuild[i]->click();
        EXPECT_EQ(P->FShowBuildWindow, i + 1);
    }
    // Switching off first makes the next call a real change whatever the state was, since Qt
    // signals a toggle only when the state changes.
    b->AdvGroupBox8->setChecked(false);
    b->AdvGroupBox8->setChecked(true);
    EXPECT_FALSE(P->FPreBuild); // only the user's click counts
    P->FModifi = false;
    b->CheckBuildAllowUpload->click();
    EXPECT_TRUE(P->FBuildAllowUpload);
    EXPECT_TRUE(P->FModifi);

    // What is entered into a box joins its history, which the project keeps.
    b->ComboOptionsCompiler->setFocus();
    b->ComboOptionsCompiler->setEditText("-x");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The key goes straight to the box's inner editor, and sendEvent returns after it is handled,
    // so the history can be checked on the next line. value(0) gives an empty string if nothing
    // was added.
    QApplication::sendEvent(b->ComboOptionsCompiler->lineEdit(), &enter);
    EXPECT_EQ(P->Histories.OptionsH.value(0), "-x");
}

TEST_F(ProjectPropertiesPageTest, CompilerGuideButton) {
    Page->SetViewProjectProperties();
    // Held device: nothing at all.
    Manual = true;
    Page->BuildPage->AdvToolButton5Click();
    EXPECT_TRUE(Messages.Messages.empty());
    Manual = false;
    // ProgramDir is the temporary folder, where the fixture puts only the compiler file, so there
    // is no guide to open and the message appears.
    Page->BuildPage->AdvToolButton5Click();
    ASSERT_EQ(Messages.Messages.size(), 1u);
    EXPECT_EQ(Messages.Messages[0].Text, "File \"User_Guide_CC5X-35.pdf\" not found.");
    EXPECT_EQ(Messages.Messages[0].NWidth, 340);
    EXPECT_EQ(Messages.Messages[0].Button, cbOK);
}
