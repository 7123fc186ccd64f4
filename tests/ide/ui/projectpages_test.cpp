#include "ide/shell/ui/projectpages.h"

#include "ide/build/ui/buildsettingspage.h"
#include "ide/programming/ui/programmingpage.h"
#include "ide/programming/ui/programmingui.h"
#include "ide/shell/projectproperties.h"
#include "ide/shell/ui/debuggerlink.h"
#include "ide/shell/ui/dockpanes.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/mainactions.h"
#include "ide/shell/ui/maintoolbars.h"
#include "ide/shell/ui/projectpropertiespage.h"
#include "ide/shell/ui/projecttreepane.h"
#include "mainwindowfixture.h"
#include "project/projecttree.h"
#include "state/project.h"
#include "state/setupide.h"
#include "testpaths.h"
#include "tools/debugger/debugger.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class ProjectPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteTestSettings(Data);
        QFile::copy(TestDataPath("project/roundtrip.orvaprj"), Data.File("demo.orvaprj"));
        Window = std::make_unique<TFormMain>(QStringList{});
        Window->show();
        QApplication::processEvents();
    }
    void TearDown() override { Window.reset(); }
    QAction* Action(const char* name) const { return Window->Actions->Action(QString::fromLatin1(name)); }
    QWidget* Button(const char* name) const {
        QAction* item = Window->ToolBars->Item(QString::fromLatin1(name));
        for (QToolBar* bar : Window->findChildren<QToolBar*>())
            if (QWidget* w = bar->widgetForAction(item))
                return w;
        return nullptr;
    }

    TTempDataDir Data;
    TMessageRecorder Messages{1};
    std::unique_ptr<TFormMain> Window;
};

} // namespace

TEST_F(ProjectPagesTest, PropertiesPageOpensFromTheBuildButtonsRightPressAndShowsTheProject) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    QApplication::processEvents();
    TProjectPropertiesPage* page = Window->Pages->Properties;
    QTabWidget* documents = Window->Docks->WinDocument;
    page->Make();
    EXPECT_EQ(page->ComboBoxDevice->currentIndex(), CurrentProject->FModuleType);
    // The project's compiler names no file here: the settings' path was offered and taken.
    ASSERT_FALSE(Messages.Messages.empty());
    EXPECT_TRUE(Messages.Messages.back().Text.startsWith("Invalid compiler path: /opt/cc5x/CC5X.EXE\r"));
    EXPECT_EQ(CurrentProject->FCompiler, SetupIDE.Compiler);
    // The programming options fill the "Programming" page around the one pre-upload group.
    TProgrammingPage* programming = Window->Programming->Page();
    ASSERT_NE(programming, nullptr);
    EXPECT_TRUE(page->ProjectPropertiesPager->widget(4)->isAncestorOf(programming));
    EXPECT_EQ(programming->BoxPreUpload, page->BuildPage->BoxPreUpload);
    EXPECT_EQ(page->findChildren<QGroupBox*>("BoxPreUpload").size(), 1);
    Window->Pages->ShowProjectProperties(5, true);
    QApplication::processEvents();
    const QString shots = QStringLiteral(ORVA_BINARY_DIR) + "/screenshots";
    QDir().mkpath(shots);
    EXPECT_TRUE(Window->grab().save(shots + "/projectproperties_programming.png"));

    documents->setCurrentIndex(0);
    int builds = 0;
    QObject::connect(Action("ActionBuildTarget"), &QAction::triggered, [&] { ++builds; });
    QWidget* build = Button("ProjectToolButton6");
    ASSERT_NE(build, nullptr);
    // The build buttons' hints tell which source they build.
    EXPECT_EQ(build->toolTip(), "Build select source file");
    ASSERT_NE(Button("ProjectToolButton7"), nullptr);
    EXPECT_EQ(Button("ProjectToolButton7")->toolTip(), "Build and upload selected source file");
    // The macro buttons' hints tell which macros they move (the buttons start hidden).
    for (const auto& [name, hint] : {std::pair{"FileToolButton6", "Import Terminal macros"},
                                     std::pair{"FileToolButton7", "Export Terminal macros"}}) {
        ASSERT_NE(Window->ToolBars->Item(QString::fromLatin1(name)), nullptr) << name;
        EXPECT_EQ(Window->ToolBars->Item(QString::fromLatin1(name))->toolTip(), hint) << name;
    }
    const QPoint at(4, 4);
    QMouseEvent press(QEvent::MouseButtonPress, at, build->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(build, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, build->mapToGlobal(at), Qt::RightButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(build, &release);
    EXPECT_EQ(documents->currentWidget(), page);
    EXPECT_EQ(page->ProjectPropertiesPager->currentIndex(), 2);
    EXPECT_EQ(builds, 0);

    // The Project menu's Properties keeps the sub-page.
    documents->setCurrentIndex(0);
    Action("ActionProperties")->trigger();
    EXPECT_EQ(documents->currentWidget(), page);
    EXPECT_EQ(page->ProjectPropertiesPager->currentIndex(), 2);
}

// The tree's project and module nodes open the properties on their sub-page (opened or pressed with
// the middle button); checking the protocol node switches the protocol as the page's own box does.
TEST_F(ProjectPagesTest, TheTreeOpensThePropertiesAndSwitchesTheProtocol) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    QApplication::processEvents();
    TProjectTreePane* tree = Window->ProjectTree;
    TProjectPropertiesPage* page = Window->Pages->Properties;
    QTabWidget* documents = Window->Docks->WinDocument;
    TTreeNode* project = tree->Model.Top(TProjectTree::ProjectNode);
    TTreeNode* module = tree->Model.Top(TProjectTree::ModuleNode);
    const struct {
        TTreeNode* Node;
        int SubPage;
    } cases[] = {{project, 0},
                 {module, 1},
                 {module->Child(TProjectTree::ModuleTypeItem), 1},
                 {module->Child(TProjectTree::KroItem), 1},
                 {module->Child(TProjectTree::AutoUploadItem), 4},
                 {module->Child(TProjectTree::RFProgItem), 4}};
    for (const auto& c : cases) {
        documents->setCurrentIndex(0);
        page->ProjectPropertiesPager->setCurrentIndex(3);
        tree->Model.FTreeItem = c.Node;
        tree->Model.FTreeRoot = TProjectTree::GetTreeItemRoot(c.Node);
        tree->OpenProjectTreeItem();
        EXPECT_EQ(documents->currentWidget(), page) << c.Node->Caption.toStdString();
        EXPECT_EQ(page->ProjectPropertiesPager->currentIndex(), c.SubPage) << c.Node->Caption.toStdString();
    }

    Window->Docks->DockByName("WinProject")->show();
    QApplication::processEvents();
    documents->setCurrentIndex(0);
    const QPoint at = tree->visualItemRect(tree->ItemOf(module->Child(0))).center();
    QMouseEvent middle(QEvent::MouseButtonPress, at, tree->viewport()->mapToGlobal(at), Qt::MiddleButton,
                       Qt::MiddleButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &middle);
    EXPECT_EQ(documents->currentWidget(), page);
    EXPECT_EQ(page->ProjectPropertiesPager->currentIndex(), 1);

    QTreeWidgetItem* kro = tree->ItemOf(module->Child(TProjectTree::KroItem));
    ASSERT_NE(kro, nullptr);
    const int id = CurrentProject->Terminal.KROVersionID;
    const QString version = id < SetupIDE.KRO.Version.size() ? SetupIDE.KRO.Version[id].VerS : QString();
    for (const bool on : {true, false, true}) {
        kro->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
        EXPECT_EQ(CurrentProject->FKRO, on);
        EXPECT_EQ(page->GroupBoxKROVersion->isChecked(), on);
        EXPECT_EQ(page->ComboBoxKROVersion->isEnabled(), on);
        EXPECT_EQ(tree->ItemOf(module->Child(TProjectTree::KroItem))->text(0),
                  on ? "<html>KRO version: " + version : QString("<html>KRO"));
        EXPECT_EQ(Action("ComboBoxKROVersionButton")->isEnabled(), on); // the box's "Get"
    }
    EXPECT_TRUE(CurrentProject->FModifi);
    EXPECT_EQ(page->ButtonKROVersionGet->defaultAction(), Action("ComboBoxKROVersionButton"));

    // Choosing another version in the box switches the project and the protocol item.
    ASSERT_GE(SetupIDE.KRO.Version.size(), 3);
    const int other = id == 1 ? 2 : 1;
    page->ComboBoxKROVersion->setCurrentIndex(other);
    EXPECT_EQ(CurrentProject->Terminal.KROVersionID, other);
    EXPECT_EQ(CurrentProject->Terminal.KROVersion, SetupIDE.KRO.Version[other].VerI);
    EXPECT_EQ(CurrentProject->Terminal.Mode, mKROTest);
    EXPECT_EQ(tree->ItemOf(module->Child(TProjectTree::KroItem))->text(0),
              "<html>KRO version: " + SetupIDE.KRO.Version[other].VerS);
}

// The protocol item of the project tree shows the project that is open: a project without KRO
// opened after one with it shows it off, and the other way round.
TEST_F(ProjectPagesTest, TheKROItemFollowsTheProjectThatOpens) {
    // Both with a compiler that is there, so that opening them changes nothing.
    CopyTestProject(Data.File("kro.orvaprj"));
    QByteArray text = ReadFileBytes(Data.File("kro.orvaprj"));
    ASSERT_TRUE(text.contains("KROVersion=2"));
    text.replace("KROVersion=2", "KROVersion=255");
    QFile off(Data.File("nokro.orvaprj"));
    ASSERT_TRUE(off.open(QIODevice::WriteOnly));
    off.write(text);
    off.close();
    TProjectTreePane* tree = Window->ProjectTree;
    const auto kroItem = [&] {
        return tree->ItemOf(tree->Model.Top(TProjectTree::ModuleNode)->Child(TProjectTree::KroItem));
    };
    for (const char* name : {"kro.orvaprj", "nokro.orvaprj", "kro.orvaprj"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Window->OpenProject(Data.File(name)));
        QApplication::processEvents();
        const bool on = QByteArray(name) == "kro.orvaprj";
        ASSERT_EQ(CurrentProject->FKRO, on);
        ASSERT_NE(kroItem(), nullptr);
        EXPECT_EQ(kroItem()->checkState(0), on ? Qt::Checked : Qt::Unchecked);
        const int id = CurrentProject->Terminal.KROVersionID;
        EXPECT_EQ(kroItem()->text(0), on ? "<html>KRO version: " + SetupIDE.KRO.Version[id].VerS
                                         : QString("<html>KRO"));
        EXPECT_EQ(Action("ComboBoxKROVersionButton")->isEnabled(), on);
        EXPECT_FALSE(CurrentProject->FModifi);
    }
}

TEST_F(ProjectPagesTest, BuildCommandsFollowTheSourcesAndTheDevice) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    ASSERT_FALSE(CurrentProject->SourceFile.empty());
    Window->UpdateDeviceActions(false, false);
    EXPECT_TRUE(Action("ActionBuildTarget")->isEnabled());
    EXPECT_FALSE(Action("ActionBuildUpload")->isEnabled());
    Window->FDeviceReady = true;
    Window->Pages->UpdateBuildActions();
    EXPECT_TRUE(Action("ActionBuildUpload")->isEnabled());
    CurrentProject->SourceFile.clear();
    Window->Pages->UpdateBuildActions();
    EXPECT_FALSE(Action("ActionBuildTarget")->isEnabled());
    EXPECT_FALSE(Action("ActionBuildUpload")->isEnabled());
    Window->FDeviceReady = false;
}

// Remove Item is offered for the file or folder selected in the focused tree, whatever the C
// sources: not for a root, nor while the keyboard is elsewhere, and a change of the build commands
// (a device coming or going, a removal) leaves it as the tree set it.
TEST_F(ProjectPagesTest, RemoveItemFollowsTheTreesSelection) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    Window->activateWindow();
    QApplication::setActiveWindow(Window.get());
    TProjectTreePane* tree = Window->ProjectTree;
    TProjectTree& model = tree->Model;
    TTreeNode* source = model.Top(TProjectTree::SourceRoot);
    TTreeNode* hex = model.Top(TProjectTree::HexRoot);
    ASSERT_EQ(source->Count(), 2); // main.c and the folder lib
    ASSERT_EQ(hex->Count(), 1);
    QAction* remove = Action("ActionRemoveItem");
    const struct {
        TTreeNode* Node;
        bool Focused, Want;
    } cases[] = {{model.Top(TProjectTree::ProjectNode), true, false},
                 {model.Top(TProjectTree::ModuleNode)->Child(0), true, false},
                 {source, true, false},
                 {source->Child(0), true, true},
                 {source->Child(1), true, true},
                 {hex->Child(0), true, true},
                 {source->Child(0), false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Node->Caption.toStdString() + (c.Focused ? " focused" : " unfocused"));
        tree->setCurrentItem(tree->ItemOf(c.Node));
        if (c.Focused)
            tree->setFocus();
        else
            Window->statusBar()->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(tree->hasFocus(), c.Focused);
        EXPECT_EQ(remove->isEnabled(), c.Want);
        Window->Pages->UpdateBuildActions();
        EXPECT_EQ(remove->isEnabled(), c.Want);
    }
    // Without any C source a HEX file can still be removed from the menu.
    tree->setFocus();
    tree->setCurrentItem(tree->ItemOf(source));
    ASSERT_TRUE(tree->Lists.RemoveAll(source));
    ASSERT_TRUE(CurrentProject->SourceFile.empty());
    tree->setCurrentItem(tree->ItemOf(hex->Child(0)));
    QApplication::processEvents();
    ASSERT_TRUE(remove->isEnabled());
    remove->trigger();
    EXPECT_TRUE(CurrentProject->HexaFile.empty());
    EXPECT_FALSE(remove->isEnabled());
    // Opening the Project menu from the keyboard lends it the keyboard for a while: the tree's
    // commands stay offered there.
    tree->setFocus();
    tree->setCurrentItem(tree->ItemOf(model.Top(TProjectTree::ImportRoot)->Child(0)));
    QApplication::processEvents();
    ASSERT_TRUE(remove->isEnabled());
    QTest::keyClick(Window.get(), Qt::Key_P, Qt::AltModifier);
    QMenu* menu = Window->Actions->Menu(QStringLiteral("MProject"));
    ASSERT_TRUE(menu->isVisible());
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_TRUE(Action("ActionFileInfo")->isEnabled());
    QTest::keyClick(menu, Qt::Key_Escape);
}

TEST_F(ProjectPagesTest, DelEditsTheBuildSettingsTextInsteadOfRemovingItems) {
    QAction* remove = Window->ProjectTree->ActionProjectPopupRemove;
    ASSERT_EQ(remove->shortcut(), QKeySequence(Qt::Key_Delete));
    Window->Pages->Properties->BuildPage->Make();
    QComboBox* box = Window->Pages->Properties->BuildPage->ComboPreBuild;
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(box, &in);
    EXPECT_TRUE(remove->shortcut().isEmpty());
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(box, &out);
    EXPECT_EQ(remove->shortcut(), QKeySequence(Qt::Key_Delete));
}

TEST_F(ProjectPagesTest, HintsAndDesktopShortcut) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    Window->Pages->SetShowHints(false);
    TTreeNode* source = Window->ProjectTree->Model.Top(TProjectTree::SourceRoot);
    EXPECT_TRUE(source->Hint.isEmpty());
    Window->Pages->SetShowHints(true);
    EXPECT_EQ(source->Hint, "C files to build");

    QTemporaryDir desktop;
    ASSERT_TRUE(Window->Pages->ActionProjectShortcutExecute(desktop.path()));
    QFile f(desktop.filePath(CurrentProject->FName + ".desktop"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains("Comment=Launch ORVA IDE project. " + Data.File("demo.orvaprj")));
    EXPECT_TRUE(text.contains(Data.File("demo.orvaprj")));
}

// The " File", " TR Module" and " Build" pages are made when they first show. What the project's
// load, the device manager, the network manager and the tree write before then goes to the project;
// the made page shows it, and making it changes nothing in the project.
TEST_F(ProjectPagesTest, PropertiesSubPagesAreMadeWhenFirstShownAndShowWhatCameBefore) {
    TProjectPropertiesPage* page = Window->Pages->Properties;
    EXPECT_FALSE(page->FileMade());
    EXPECT_FALSE(page->ModuleMade());
    EXPECT_FALSE(page->BuildPage->Made());
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    QApplication::processEvents();
    // Opening a project writes its values into the page, which is not shown yet.
    EXPECT_FALSE(page->FileMade());
    EXPECT_FALSE(page->ModuleMade());
    EXPECT_FALSE(page->BuildPage->Made());
    // The pre-upload group on the "Programming" page is there from the start and writes the project.
    page->BuildPage->ComboPreUpload->lineEdit()->setText(QStringLiteral("pre.sh"));
    EXPECT_EQ(CurrentProject->FCommandPreUpload, "pre.sh");

    // The tree's protocol item as a user clicks it (the tree is filled again as the module changes).
    const auto checkKroItem = [this](bool on) {
        TTreeNode* node =
            Window->ProjectTree->Model.Top(TProjectTree::ModuleNode)->Child(TProjectTree::KroItem);
        Window->ProjectTree->ItemOf(node)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    };
    struct Case {
        const char* Page;
        std::function<bool()> Made;
        std::function<void()> Before; // written while the page is not made
        std::function<void()> Show;   // as the user reaches it
        std::function<void()> After;  // what the made page shows
    } cases[] = {
        {"TR Module", [&] { return page->ModuleMade(); },
         [&] {
             // The device manager reads a module; the tree's protocol item goes on and off; the
             // network manager switches the protocol to another version and on again.
             page->SetModuleAndOS(9, 12, true);
             checkKroItem(true);
             EXPECT_TRUE(CurrentProject->FKRO);
             EXPECT_TRUE(Action("ComboBoxKROVersionButton")->isEnabled());
             checkKroItem(false);
             EXPECT_FALSE(CurrentProject->FKRO);
             EXPECT_FALSE(Action("ComboBoxKROVersionButton")->isEnabled());
             CurrentProject->Terminal.KROVersionID = 2;
             page->ShowKROVersion(2);
             page->ShowKROChecked(true);
             EXPECT_TRUE(CurrentProject->FKRO);
             EXPECT_TRUE(Action("ComboBoxKROVersionButton")->isEnabled());
             EXPECT_EQ(CurrentProject->FModuleType, 9);
         },
         [&] { Window->Pages->ShowProjectProperties(ppModule, true); },
         [&] {
             EXPECT_EQ(page->ComboBoxDevice->currentIndex(), 9);
             EXPECT_EQ(page->ComboBoxDeviceOS->count(), ModuleOSChoice(SetupIDE.OS, 9).Texts.size());
             EXPECT_EQ(page->ComboBoxDeviceOS->currentIndex(),
                       ComboIndexFromModuleOS(9, CurrentProject->FModuleOS, page->ComboBoxDeviceOS->count()));
             EXPECT_EQ(page->ComboBoxDeviceMCU->count(), 1);
             EXPECT_TRUE(page->GroupBoxKROVersion->isChecked());
             EXPECT_TRUE(page->ComboBoxKROVersion->isEnabled());
             EXPECT_EQ(page->ComboBoxKROVersion->currentIndex(), 2);
             EXPECT_EQ(page->ButtonKROVersionGet->defaultAction(), Action("ComboBoxKROVersionButton"));
             // Made, the page's box and the tree's item still go together.
             checkKroItem(false);
             EXPECT_FALSE(page->GroupBoxKROVersion->isChecked());
             EXPECT_FALSE(page->ComboBoxKROVersion->isEnabled());
         }},
        {"Build", [&] { return page->BuildPage->Made(); },
         [&] {
             // The project's values change as a load writes them.
             CurrentProject->FCompilerOptions = QStringLiteral("-Q -b");
             CurrentProject->FCommandPreBuild = QStringLiteral("make gen");
             CurrentProject->Histories.PreBuildH = QStringList{"make gen", "make old"};
             CurrentProject->FShowBuildWindow = 4;
             CurrentProject->FBuildAllowUpload = true;
             page->SetViewProjectProperties();
         },
         [&] {
             // The right press on Build Target opens the " Build" page.
             QWidget* build = Button("ProjectToolButton6");
             ASSERT_NE(build, nullptr);
             const QPoint at(4, 4);
             QMouseEvent press(QEvent::MouseButtonPress, at, build->mapToGlobal(at), Qt::RightButton,
                               Qt::RightButton, Qt::NoModifier);
             QApplication::sendEvent(build, &press);
         },
         [&] {
             TBuildSettingsPage* b = page->BuildPage;
             EXPECT_EQ(b->EditCompiler->currentText(), CurrentProject->FCompiler);
             EXPECT_EQ(b->ComboOptionsCompiler->currentText(), "-Q -b");
             EXPECT_EQ(b->ComboPreBuild->currentText(), "make gen");
             EXPECT_EQ(b->ComboPreBuild->History(), QStringList({"make gen", "make old"}));
             EXPECT_EQ(b->ComboPreUpload->currentText(), "pre.sh");
             EXPECT_TRUE(b->RadioShowBuild[3]->isChecked());
             EXPECT_TRUE(b->CheckBuildAllowUpload->isChecked());
             EXPECT_TRUE(b->EditCompiler->isVisible());
             // Made, the page's boxes write the project again.
             b->ComboOptionsCompiler->lineEdit()->setText(QStringLiteral("-a"));
             EXPECT_EQ(CurrentProject->FCompilerOptions, "-a");
             EXPECT_TRUE(CurrentProject->FModifi);
         }},
        {"File", [&] { return page->FileMade(); },
         [&] {
             CurrentProject->Description = QStringList{"one", "two"};
             page->SetViewProjectProperties();
         },
         [&] { Window->Pages->ShowProjectProperties(ppFile, true); },
         [&] {
             EXPECT_EQ(page->LabelPrjName->text(), CurrentProject->FName);
             EXPECT_EQ(page->MemoPrjDescription->toPlainText(), "one\ntwo");
             EXPECT_TRUE(page->MemoPrjDescription->isVisible());
             // Made, a description loaded later shows at once.
             CurrentProject->Description = QStringList{"three"};
             page->SetViewProjectProperties();
             EXPECT_EQ(page->MemoPrjDescription->toPlainText(), "three");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Page);
        ASSERT_FALSE(c.Made());
        c.Before();
        ASSERT_FALSE(c.Made());
        CurrentProject->FModifi = false;
        c.Show();
        QApplication::processEvents();
        ASSERT_TRUE(c.Made());
        EXPECT_FALSE(CurrentProject->FModifi) << "making the page changed the project";
        EXPECT_EQ(Window->Docks->WinDocument->currentWidget(), page);
        c.After();
    }
}

// The debugger's buffers and register lists belong to the module: choosing another module type in
// the page's box, or the device manager setting the read module into the project, sets them up for
// the new one at once.
TEST_F(ProjectPagesTest, ChangingTheModuleSetsUpTheDebugBuffersForIt) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    QApplication::processEvents();
    TProjectPropertiesPage* page = Window->Pages->Properties;
    TDebugger& debugger = Window->Debugger->Debugger();
    int older = -1;
    for (int i = 0; i < SetupIDE.TypeModule.size() && older < 0; ++i)
        if (SetupIDE.TypeModule[i].Procesor.PIC == PIC16F886)
            older = i;
    ASSERT_GE(older, 0);
    const int newer = CurrentProject->FModuleType;
    ASSERT_EQ(SetupIDE.TypeModule[newer].Procesor.PIC, PIC16LF1938);
    const auto expectPlacement = [&](int type, uint16_t infoStart, bool bank4Hidden) {
        EXPECT_EQ(debugger.Buffers.Buffers[1].Start, infoStart);
        EXPECT_EQ(debugger.Buffers.Buffers[kFirstRamBuffer + 4].Hidden, bank4Hidden);
        // The INFO grid shows the cleared table of the new size.
        EXPECT_EQ(debugger.Buffers.Grids[1].Rows, (debugger.Buffers.Buffers[1].Size + 15) / 16 + 1);
        const auto& mcu = SetupIDE.TypeModule[type].TypeRegister.MCU;
        ASSERT_EQ(debugger.PickerMCU.size(), size_t(mcu.size()));
        EXPECT_EQ(debugger.PickerMCU.front().Name, mcu.front().Name);
    };
    expectPlacement(newer, 0x320, false);

    // The user picks the older module in the page's box.
    Window->Pages->ShowProjectProperties(ppModule, true);
    page->ComboBoxDevice->setCurrentIndex(older);
    emit page->ComboBoxDevice->activated(older);
    EXPECT_EQ(CurrentProject->FModuleType, older);
    expectPlacement(older, 0x020, true);

    // The device manager's "Set to Project" with the newer module.
    page->SetModuleAndOS(newer, 12, true);
    expectPlacement(newer, 0x320, false);
}
