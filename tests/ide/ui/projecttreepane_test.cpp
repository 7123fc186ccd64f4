#include "ide/shell/ui/projecttreepane.h"
#include "project/ui/formfileinfo.h"
#include "state/project.h"
#include "tools/trconfig/trconfigfiles.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QDialog>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

namespace {

struct TPaneFixture : ::testing::Test {
    QTemporaryDir Dir;
    TProject Project;
    TProjectTreePane Pane{Project};
    TMessageRecorder Messages;

    TPaneFixture() {
        Project.FFileName = Dir.filePath("demo.orvaprj");
        Project.FName = "demo";
    }
    QString MakeFile(const QString& name) {
        QFile f(Dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write("x");
        return f.fileName();
    }
    QTreeWidgetItem* Top(int i) { return Pane.topLevelItem(i); }
    QStringList MenuTexts(QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                out << a->text();
        return out;
    }
};

TEST_F(TPaneFixture, ShowsTheFixedNodesAndTheProjectsFilesWithChecks) {
    Project.SourceFile.push_back(
        {"main.c", MakeFile("main.c"), "main.c", {}, cFile, MCUUNKNOWN, true, true, -1, false});
    Project.SourceFile.push_back(
        {"lost.c", Dir.filePath("lost.c"), "lost.c", {}, cFile, MCUUNKNOWN, false, false, -1, false});
    Project.PluginFile.push_back(
        {"p.orva", MakeFile("p.orva"), "p.orva", {}, orvaFile, MCUUNKNOWN, false, true, -1, false});
    Project.ProgMask.HEX.Flash = true;
    Pane.ReloadFromProject();

    ASSERT_EQ(Pane.topLevelItemCount(), 8);
    QStringList captions;
    for (int i = 0; i < 8; ++i)
        captions << Top(i)->text(0);
    EXPECT_EQ(captions, (QStringList{"demo", "TR Module", "Source", "Output HEX", "Plug-ins",
                                     "TR Configuration", "Important Files", ""}));
    EXPECT_EQ(Top(3)->checkState(0), Qt::Checked); // some HEX area is uploaded
    ASSERT_EQ(Top(2)->childCount(), 2);
    EXPECT_EQ(Top(2)->child(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(Top(2)->child(1)->text(0), "<html><B><FONT color=\"#D20000\">lost.c");
    EXPECT_EQ(Top(2)->child(1)->toolTip(0), "File not found - " + Dir.filePath("lost.c"));

    // Checking the second source leaves exactly it checked; a plug-in toggles on its own.
    Top(2)->child(1)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(Top(2)->child(0)->checkState(0), Qt::Unchecked);
    EXPECT_FALSE(Project.SourceFile[0].Using);
    EXPECT_TRUE(Project.SourceFile[1].Using);
    Top(4)->child(0)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(Project.PluginFile[0].Using);

    // Unchecking and checking "Output HEX" restores the mask; an empty saved mask selects all three.
    Top(3)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(Project.ProgMask.HEX.Flash);
    Top(3)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(Project.ProgMask.HEX.Flash);
    EXPECT_FALSE(Project.ProgMask.HEX.EEPROM);
    Project.ProgMask.ZHEX = {};
    Project.ProgMask.HEX = {};
    Pane.ReloadFromProject();
    Top(3)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(Project.ProgMask.HEX.Flash && Project.ProgMask.HEX.EEPROM && Project.ProgMask.HEX.EEEPROM);
    EXPECT_TRUE(Project.FModifi);
}

// A loaded project's sources and configurations show by their pictures whether their files are
// there, and a configuration also the security it sets.
TEST_F(TPaneFixture, LoadedFilesShowTheirStateByTheirPictures) {
    const auto writeConfig = [this](const char* name, const char* access, const char* password) {
        QFile f(Dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray("<ConfigGroup Name=\"TR\" Version=\"3.00\"><ConfigFrameCheck ID=\"300\" "
                           "Name=\"Access Password\" Value=\"") +
                access + "\"/><ConfigEditPwd ID=\"302\" Name=\"Password\" Value=\"" + password +
                "\"/></ConfigGroup>");
        return f.fileName();
    };
    Project.SourceFile.push_back(
        {"main.c", MakeFile("main.c"), "main.c", {}, cFile, MCUUNKNOWN, true, true, -1, false});
    Project.SourceFile.push_back(
        {"lost.c", Dir.filePath("lost.c"), "lost.c", {}, cFile, MCUUNKNOWN, false, false, -1, false});
    const struct {
        QString Path;
        TFileType Type;
        bool Exists;
        int Image;
    } configs[] = {
        {writeConfig("plain.xml", "False", ""), cnfgFile, true, TreeImage::ConfigXml},
        {writeConfig("access.xml", "True", ""), cnfgFile, true, TreeImage::ConfigSecurity1},
        {writeConfig("locked.xml", "True", "pw"), cnfgFile, true, TreeImage::ConfigSecurity2},
        {MakeFile("packed.zip"), cnfgZipFile, true, TreeImage::ConfigZip},
        {Dir.filePath("gone.xml"), cnfgFile, false, TreeImage::ConfigMissing},
    };
    for (const auto& c : configs)
        Project.ConfigFile.push_back({QFileInfo(c.Path).fileName(), c.Path, QFileInfo(c.Path).fileName(), {},
                                      c.Type, MCUUNKNOWN, false, c.Exists, -1, false});
    Pane.Lists.ConfigFileImage = [](const TFileInPrj& file) { return ConfigFileImage(file); };
    Pane.ReloadFromProject();

    // The project node names the project and, as its hint, its file.
    EXPECT_EQ(Top(TProjectTree::ProjectNode)->text(0), "demo");
    EXPECT_EQ(Top(TProjectTree::ProjectNode)->toolTip(0), Project.FFileName);
    const TTreeNode* source = Pane.Model.Top(TProjectTree::SourceRoot);
    ASSERT_EQ(source->Count(), 2);
    EXPECT_EQ(source->Child(0)->Image, TreeImage::CSource);
    EXPECT_EQ(source->Child(1)->Image, TreeImage::CSourceMissing);
    const TTreeNode* config = Pane.Model.Top(TProjectTree::ConfigRoot);
    ASSERT_EQ(config->Count(), int(std::size(configs)));
    for (int i = 0; i < config->Count(); ++i)
        EXPECT_EQ(config->Child(i)->Image, configs[i].Image) << configs[i].Path.toStdString();
}

// What the user folds is what the project file keeps: the settings node and each section.
TEST_F(TPaneFixture, FoldingNodesIsKeptInTheProject) {
    Pane.Lists.AddCsourceFile(MakeFile("main.c"), true, false, false);
    Pane.ReloadFromProject();
    QTreeWidgetItem* module = Top(TProjectTree::ModuleNode);
    QTreeWidgetItem* source = Top(TProjectTree::SourceRoot);
    ASSERT_TRUE(module->isExpanded() && source->isExpanded());
    Project.FModifi = false;
    Pane.collapseItem(module);
    Pane.collapseItem(source);
    EXPECT_FALSE(Project.SettingsExpand);
    EXPECT_FALSE(Project.ListExpand[0]);
    EXPECT_TRUE(Project.ListExpand[1]);
    EXPECT_TRUE(Project.FModifi);
    Pane.ReloadFromProject();
    EXPECT_FALSE(Top(TProjectTree::ModuleNode)->isExpanded());
    EXPECT_FALSE(Top(TProjectTree::SourceRoot)->isExpanded());
    Pane.expandItem(Top(TProjectTree::SourceRoot));
    EXPECT_TRUE(Project.ListExpand[0]);
}

// Opening or closing a node makes it the tree's current node: Remove and File Properties act on it,
// not on the node selected before.
TEST_F(TPaneFixture, FoldingANodeMakesItTheCurrentOne) {
    Pane.Lists.AddCsourceFile(MakeFile("main.c"), true, false, false);
    Pane.ReloadFromProject();
    QTreeWidgetItem* file = Top(TProjectTree::SourceRoot)->child(0);
    QTreeWidgetItem* module = Top(TProjectTree::ModuleNode);
    for (const bool expand : {false, true}) {
        SCOPED_TRACE(expand ? "expand" : "collapse");
        Pane.setCurrentItem(file);
        ASSERT_TRUE(Pane.SelectedIsFile());
        if (expand)
            Pane.expandItem(module);
        else
            Pane.collapseItem(module);
        EXPECT_EQ(Pane.currentItem(), module);
        EXPECT_FALSE(Pane.SelectedIsFile());
    }
}

TEST_F(TPaneFixture, ThePopupOffersTheCommandsOfTheNode) {
    Pane.Lists.AddCsourceFile(MakeFile("main.c"), true, false, false);
    TTreeNode* source = Pane.Model.Top(TProjectTree::SourceRoot)->Child(0);
    bool built = false;
    Pane.OnBuild = [&] { built = true; };
    QMenu* menu = Pane.CreatePopup(source);
    EXPECT_EQ(MenuTexts(menu),
              (QStringList{"Add", "Sort by", "Remove", "Open", "Build", "Build + Upload", "File Properties",
                           "Open File Location", "Command Prompt Here", "Copy Full Path/FileName",
                           "Collapse All (Ctrl+-)", "Expand All (Ctrl++)"}));
    // The items show the keys that reach them from the tree.
    QStringList keys;
    for (QAction* a : menu->actions())
        if (!a->shortcut().isEmpty())
            keys << a->text() + "=" + a->shortcut().toString();
    EXPECT_EQ(keys, (QStringList{"Remove=Del", "Open=Ctrl+O", "Build=F10", "File Properties=Ctrl+I",
                                 "Open File Location=Ctrl+L"}));
    for (QAction* a : menu->actions())
        if (a->text() == "Build")
            a->trigger();
    EXPECT_TRUE(built);
    delete menu;

    menu = Pane.CreatePopup(Pane.Model.Top(TProjectTree::SourceRoot));
    EXPECT_EQ(MenuTexts(menu), (QStringList{"Add", "Sort by", "Remove All Files", "Remove Missing Files",
                                            "Collapse All (Ctrl+-)", "Expand All (Ctrl++)"}));
    delete menu;

    menu = Pane.CreatePopup(Pane.Model.Top(TProjectTree::ProjectNode));
    EXPECT_EQ(MenuTexts(menu),
              (QStringList{"Remove All Files", "Remove Missing Files", "Project to Archive ...",
                           "Properties ...", "Open File Location", "Command Prompt Here",
                           "Copy Full Path/FileName", "Collapse All (Ctrl+-)", "Expand All (Ctrl++)"}));
    delete menu;
}

// The popup's Build, Build + Upload and Upload act on the file the user pressed, not on the one
// that was checked before.
TEST_F(TPaneFixture, ThePopupsBuildAndUploadActOnThePressedFile) {
    Pane.Lists.AddCsourceFile(MakeFile("main.c"), true, false, false);
    Pane.Lists.AddCsourceFile(MakeFile("other.c"), true, false, false);
    Pane.Model.Top(TProjectTree::SourceRoot)->Expanded = true;
    Pane.Lists.SelectInSection(Pane.Model.Top(TProjectTree::SourceRoot)->Child(0));
    Pane.Lists.UpdateProjetTree();
    Pane.resize(300, 400);
    Pane.show();
    QStringList built;
    auto usedSource = [&] {
        for (const TFileInPrj& e : Project.SourceFile)
            if (e.Using)
                return e.Name;
        return QString();
    };
    Pane.OnBuild = [&] { built << usedSource(); };
    Pane.OnBuildUpload = [&] { built << "upload " + usedSource(); };

    // A right press selects the pressed source.
    QTreeWidgetItem* other = Pane.ItemOf(Pane.Model.Top(TProjectTree::SourceRoot)->Child(1));
    ASSERT_TRUE(other);
    QTest::mousePress(Pane.viewport(), Qt::RightButton, {}, Pane.visualItemRect(other).center());
    EXPECT_EQ(usedSource(), "other.c");
    for (QMenu* m : Pane.findChildren<QMenu*>())
        m->close();
    QCoreApplication::processEvents();

    // The commands of a popup select their node when they run.
    const struct {
        int Index;
        const char* Item;
        const char* Expected;
    } cases[] = {{0, "Build", "main.c"}, {1, "Build + Upload", "upload other.c"}};
    for (const auto& k : cases) {
        QMenu* menu = Pane.CreatePopup(Pane.Model.Top(TProjectTree::SourceRoot)->Child(k.Index));
        Pane.Lists.SelectInSection(Pane.Model.Top(TProjectTree::SourceRoot)->Child(1 - k.Index));
        for (QAction* a : menu->actions())
            if (a->text() == k.Item)
                a->trigger();
        delete menu;
        ASSERT_FALSE(built.isEmpty());
        EXPECT_EQ(built.takeLast(), k.Expected);
    }
}

// Ctrl+I on a top-level node shows the project file's properties.
TEST_F(TPaneFixture, CtrlIOnTheProjectNodeShowsTheProjectFile) {
    MakeFile("demo.orvaprj");
    TProject* const previous = CurrentProject;
    CurrentProject = &Project;
    QStringList shown;
    TFormFileInfo::OnShow = [&](TFormFileInfo* form) {
        shown << form->LabelTitle->text();
        return 1;
    };
    for (int top : {int(TProjectTree::ProjectNode), int(TProjectTree::SourceRoot)}) {
        Pane.setCurrentItem(Pane.ItemOf(Pane.Model.Top(top)));
        QKeyEvent key(QEvent::KeyPress, Qt::Key_I, Qt::ControlModifier);
        QApplication::sendEvent(&Pane, &key);
    }
    TFormFileInfo::OnShow = nullptr;
    CurrentProject = previous;
    EXPECT_EQ(shown, (QStringList{"Project File", "Project File"}));
}

// The check boxes of Output HEX, Plug-ins and TR Configuration tell that F5 uploads what they
// select; the rest of the row and the other sections keep their own hints.
TEST_F(TPaneFixture, TheUploadSectionsCheckBoxesHintAtF5) {
    for (int top : {int(TProjectTree::SourceRoot), int(TProjectTree::HexRoot), int(TProjectTree::PluginRoot),
                    int(TProjectTree::ConfigRoot)})
        Pane.Model.Top(top)->Hint = "files";
    Pane.resize(300, 400);
    Pane.show();
    auto hintsAlong = [&](int top) {
        QTreeWidgetItem* item = Pane.ItemOf(Pane.Model.Top(top));
        const QRect row = Pane.visualItemRect(item);
        int f5 = 0, other = 0;
        for (int x = row.left(); x < row.right(); ++x) {
            QToolTip::hideText();
            const QPoint at(x, row.center().y());
            QHelpEvent help(QEvent::ToolTip, at, Pane.viewport()->mapToGlobal(at));
            QApplication::sendEvent(Pane.viewport(), &help);
            (QToolTip::isVisible() && QToolTip::text() == "Check to upload by F5" ? f5 : other)++;
        }
        QToolTip::hideText();
        return std::make_pair(f5, other);
    };
    for (int top : {int(TProjectTree::HexRoot), int(TProjectTree::PluginRoot), int(TProjectTree::ConfigRoot)}) {
        SCOPED_TRACE(top);
        const auto [f5, other] = hintsAlong(top);
        EXPECT_GT(f5, 5);
        EXPECT_GT(other, f5);
    }
    EXPECT_EQ(hintsAlong(TProjectTree::SourceRoot).first, 0);
    // Hints switched off: none.
    Pane.Model.Top(TProjectTree::HexRoot)->Hint.clear();
    EXPECT_EQ(hintsAlong(TProjectTree::HexRoot).first, 0);
}

// Space on a file selects it in its section and reports a missing one once; on an important file
// too, which has no check box.
TEST_F(TPaneFixture, SpaceSelectsAFileAndReportsAMissingOneOnce) {
    Pane.Lists.AddCsourceFile(MakeFile("main.c"), true, false, false);
    Pane.Lists.AddCsourceFile(MakeFile("other.c"), true, false, false);
    const QString notes = MakeFile("notes.txt");
    Pane.Lists.AddAnyFile(notes, true, false);
    Pane.Lists.UpdateProjetTree();
    auto space = [&](TTreeNode* node) {
        Pane.setCurrentItem(Pane.ItemOf(node));
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
        QApplication::sendEvent(&Pane, &key);
    };
    TTreeNode* sources = Pane.Model.Top(TProjectTree::SourceRoot);
    Pane.Model.Top(TProjectTree::SourceRoot)->Expanded = true;
    Pane.Model.Top(TProjectTree::ImportRoot)->Expanded = true;
    Pane.Redraw();
    Pane.Lists.SelectInSection(sources->Child(0));
    space(sources->Child(1));
    EXPECT_TRUE(Project.SourceFile[1].Using);
    EXPECT_FALSE(Project.SourceFile[0].Using);
    Messages.Messages.clear();
    TTreeNode* important = Pane.Model.Top(TProjectTree::ImportRoot)->Child(0);
    // The file goes while it is selected (a selection change would mark it without a report).
    Pane.setCurrentItem(Pane.ItemOf(important));
    QFile::remove(notes);
    space(important);
    space(Pane.Model.Top(TProjectTree::ImportRoot)->Child(0));
    ASSERT_EQ(Messages.Messages.size(), 1u);
    EXPECT_EQ(Messages.Messages[0].Text,
              "Selected project file \"notes.txt\"  is missing.\r\nMake sure both the directory path where the file "
              "should be and the file itself exist.");
    EXPECT_FALSE(Project.ImportFile[0].Exists);
}

// Renaming a folder happens in the tree's own editor. A sibling's name and an empty name are refused
// with their messages and the editor opens again on the folder; Delete edits the name rather than
// removing the folder; Escape ends without a change. The popup's New Folder and Rename open the same
// editor: Enter or the focus leaving it store the name.
TEST_F(TPaneFixture, RenamingAFolderInPlaceRefusesTakenAndEmptyNamesAndReopens) {
    TTreeNode* source = Pane.Model.Top(TProjectTree::SourceRoot);
    Pane.Lists.AddFolder("Lib", TProjectTree::SourceRoot, false);
    Pane.Model.FTreeItem = source;
    TTreeNode* folder = Pane.Lists.AddFolder("Inc", TProjectTree::SourceRoot, false);
    ASSERT_EQ(folder->Parent, source);
    Pane.resize(320, 400);
    Pane.show();
    QApplication::setActiveWindow(&Pane);
    Pane.setFocus();
    // A message box is a window of its own: it takes the focus from the editor while it shows.
    QStringList texts;
    SetMessageHandler([&](const TMessageRequest& r) {
        texts << r.Text;
        EXPECT_EQ(r.TitleMsg, mtError);
        EXPECT_EQ(r.NWidth, 350);
        QDialog box(&Pane);
        QTimer::singleShot(0, &box, &QDialog::accept);
        box.exec();
        return 1;
    });
    const auto enter = [&](const QString& text, Qt::Key key) {
        QLineEdit* edit = Pane.EditProject();
        if (!edit)
            return false;
        edit->clear();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, key);
        QApplication::setActiveWindow(&Pane);
        return true;
    };

    Pane.setCurrentItem(Pane.ItemOf(folder));
    QTest::keyClick(&Pane, Qt::Key_F2);
    ASSERT_TRUE(Pane.EditProject());
    EXPECT_EQ(Pane.EditProject()->text(), "Inc");
    EXPECT_EQ(Pane.EditProject()->selectedText(), "Inc");
    QTest::keyClick(Pane.EditProject(), Qt::Key_Delete);
    EXPECT_EQ(Pane.EditProject()->text(), "");
    ASSERT_EQ(source->Count(), 2);
    ASSERT_TRUE(enter("Lib", Qt::Key_Return));
    // Refused: the editor is open again on the folder's own name.
    ASSERT_TRUE(Pane.EditProject());
    EXPECT_EQ(Pane.EditProject()->text(), "Inc");
    ASSERT_TRUE(enter("", Qt::Key_Return));
    ASSERT_TRUE(Pane.EditProject());
    EXPECT_EQ(texts, (QStringList{"A folder with the name 'Lib' already exists.\rPlease choose another name.",
                                  "You must enter name."}));
    ASSERT_TRUE(enter("Drivers", Qt::Key_Escape));
    EXPECT_FALSE(Pane.EditProject());
    EXPECT_EQ(folder->Caption, "Inc");
    EXPECT_EQ(texts.size(), 2);
    EXPECT_EQ(source->Count(), 2);
    EXPECT_TRUE(Pane.hasFocus());

    // New Folder from the popup: its editor stores the typed name on Enter.
    const auto popupCommand = [&](TTreeNode* node, const QString& menuText, const QString& text) {
        const QRect rect = Pane.visualItemRect(Pane.ItemOf(node));
        QTest::mouseClick(Pane.viewport(), Qt::RightButton, {}, rect.center());
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return false;
        if (!menuText.isEmpty()) {
            QAction* sub = menu->menuAction();
            for (QAction* a : menu->actions())
                if (a->text() == menuText && a->menu())
                    sub = a;
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(sub).center());
            menu = sub->menu();
            if (!menu || !QTest::qWaitFor([menu] { return menu->isVisible(); }, 60000))
                return false;
        }
        for (QAction* a : menu->actions())
            if (a->text() == text) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                return true;
            }
        return false;
    };
    Project.FModifi = false;
    ASSERT_TRUE(popupCommand(source, "Add", "New Folder"));
    ASSERT_TRUE(Pane.EditProject());
    EXPECT_EQ(Pane.EditProject()->text(), "New Folder1");
    ASSERT_TRUE(enter("Drivers", Qt::Key_Enter));
    EXPECT_FALSE(Pane.EditProject());
    ASSERT_EQ(source->Count(), 3);
    TTreeNode* added = Pane.Model.FTreeItem;
    EXPECT_EQ(added->Caption, "Drivers");
    EXPECT_EQ(Project.SourceFile[size_t(added->Tag)].Name, "Drivers");
    EXPECT_TRUE(Project.FModifi);

    // Rename from the popup: a click elsewhere in the tree ends the edit with the typed name.
    ASSERT_TRUE(popupCommand(folder, "", "Rename"));
    ASSERT_TRUE(Pane.EditProject());
    EXPECT_TRUE(Pane.EditProject()->hasFocus());
    Pane.EditProject()->clear();
    QTest::keyClicks(Pane.EditProject(), "Headers");
    QTest::mouseClick(Pane.viewport(), Qt::LeftButton, {}, Pane.visualItemRect(Pane.ItemOf(source)).center());
    EXPECT_FALSE(Pane.EditProject());
    EXPECT_EQ(folder->Caption, "Headers");
    EXPECT_EQ(Pane.ItemOf(folder)->text(0), "Headers");
    EXPECT_EQ(Project.SourceFile[size_t(folder->Tag)].Name, "Headers");
    EXPECT_EQ(texts.size(), 2);
}

TEST_F(TPaneFixture, AnExecutableFromImportantFilesOpensOnlyAfterConfirmation) {
    const QString script = MakeFile("run.sh");
    Pane.Lists.AddAnyFile(script, true, false);
    Pane.Model.FTreeItem = Pane.Model.Top(TProjectTree::ImportRoot)->Child(0);
    Pane.Model.FTreeRoot = Pane.Model.Top(TProjectTree::ImportRoot);
    TMessageRecorder no(2);
    Pane.OpenProjectTreeItem();
    ASSERT_EQ(no.Messages.size(), 1u);
    EXPECT_EQ(no.Messages[0].TitleMsg, mtConfirmation);

    QFile::remove(script);
    TMessageRecorder ok;
    Pane.OpenProjectTreeItem();
    ASSERT_EQ(ok.Messages.size(), 1u);
    EXPECT_EQ(ok.Messages[0].Text,
              "The file run.sh does not exist.\rMake sure both the directory path where the file "
              "should be and the file itself exist.");
}

// Clean Target marks the source's HEX output missing and refreshes the lists: the tree's commands
// hear of it at once, so Remove Missing Files is offered without the tree being touched.
TEST_F(TPaneFixture, CleanTargetAnnouncesTheMissingOutput) {
    Pane.Lists.AddCsourceFile(MakeFile("a.c"), true, false, false);
    Pane.Lists.AddHexaFile(MakeFile("a.hex"), true, false, false, false);
    Pane.ReloadFromProject();
    ASSERT_FALSE(Pane.AnyMissing());
    int announced = 0;
    bool missingWhenAnnounced = false;
    QObject::connect(&Pane, &TProjectTreePane::TreeActionsChanged, [&] {
        ++announced;
        missingWhenAnnounced = Pane.AnyMissing();
    });
    ASSERT_TRUE(Project.CleanTarget(Project.SourceFile[0], false));
    EXPECT_GT(announced, 0);
    EXPECT_TRUE(missingWhenAnnounced);
}

// The Project menu's twins: File Properties is for a file node only, Remove Missing Files for a
// project that lists a missing file, and each change of the selection or the lists is announced.
TEST_F(TPaneFixture, MenuTwinsOfThePopupFollowTheSelectionAndTheLists) {
    int announced = 0;
    QObject::connect(&Pane, &TProjectTreePane::TreeActionsChanged, [&] { ++announced; });
    const QString gone = MakeFile("gone.c");
    Pane.Lists.AddCsourceFile(MakeFile("a.c"), true, false, false);
    Pane.Lists.AddCsourceFile(gone, true, false, false);
    Pane.ReloadFromProject();
    EXPECT_GT(announced, 0);
    EXPECT_FALSE(Pane.AnyMissing());
    QFile::remove(gone);
    Project.SourceFile[1].Exists = false; // as the folder watcher finds it
    EXPECT_TRUE(Pane.AnyMissing());

    TTreeNode* source = Pane.Model.Top(TProjectTree::SourceRoot);
    const int before = announced;
    Pane.setCurrentItem(Pane.ItemOf(source->Child(0)));
    EXPECT_GT(announced, before);
    EXPECT_TRUE(Pane.SelectedIsFile());
    Pane.setCurrentItem(Pane.ItemOf(source));
    EXPECT_FALSE(Pane.SelectedIsFile());
    Pane.setCurrentItem(Pane.ItemOf(Pane.Model.Top(TProjectTree::ProjectNode)));
    EXPECT_FALSE(Pane.SelectedIsFile());
    // Without the focus the tree's node commands do nothing.
    EXPECT_FALSE(Pane.ActionFileInfoExecute());
    EXPECT_FALSE(Pane.ActionRemoveItemExecute());

    Messages.Answer = 2; // Cancel
    EXPECT_FALSE(Pane.ActionProjectRemoveMissingExecute());
    EXPECT_EQ(Project.SourceFile.size(), 2u);
    Messages.Answer = 1;
    EXPECT_TRUE(Pane.ActionProjectRemoveMissingExecute());
    EXPECT_EQ(Messages.Messages.back().Text,
              "All missing files from the project will be deleted permanently.");
    ASSERT_EQ(Project.SourceFile.size(), 1u);
    EXPECT_FALSE(Pane.AnyMissing());
}

} // namespace

namespace {

// The tree's keys: Del removes the node, Shift+Del the missing files of the whole project (after
// its question), Ctrl+Del every file of the node's section.
TEST_F(TPaneFixture, DeleteKeysRemoveTheNodeTheMissingFilesOrTheSection) {
    auto press = [this](TTreeNode* node, Qt::KeyboardModifiers mods) {
        Pane.setCurrentItem(Pane.ItemOf(node));
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Delete, mods);
        QCoreApplication::sendEvent(&Pane, &key);
    };
    const QString gone = MakeFile("gone.c");
    Pane.Lists.AddCsourceFile(MakeFile("a.c"), true, false, false);
    Pane.Lists.AddCsourceFile(MakeFile("b.c"), true, false, false);
    Pane.Lists.AddCsourceFile(gone, true, false, false);
    Pane.Lists.AddAnyFile(MakeFile("notes.txt"), true, false);
    QFile::remove(gone);
    TTreeNode* source = Pane.Model.Top(TProjectTree::SourceRoot);

    press(source->Child(1), Qt::NoModifier);
    EXPECT_EQ(Project.SourceFile.size(), 2u);
    const size_t asked = Messages.Messages.size();
    press(Pane.Model.Top(TProjectTree::ImportRoot)->Child(0), Qt::ShiftModifier);
    ASSERT_EQ(Messages.Messages.size(), asked + 1);
    EXPECT_EQ(Messages.Messages.back().Text,
              "All missing files from the project will be deleted permanently.");
    ASSERT_EQ(Project.SourceFile.size(), 1u);
    EXPECT_EQ(Project.SourceFile[0].Name, "a.c");
    EXPECT_EQ(Project.ImportFile.size(), 1u);

    press(source, Qt::ControlModifier);
    EXPECT_TRUE(Project.SourceFile.empty());
    EXPECT_EQ(source->Count(), 0);
    EXPECT_EQ(Project.ImportFile.size(), 1u);
    EXPECT_EQ(Pane.topLevelItem(TProjectTree::SourceRoot)->childCount(), 0);
}

} // namespace

namespace {

// The item commands follow the tree after a removal: when they are told to, the view's current item
// stands for a node the tree still has (a removed node is freed, and its item must be gone first).
TEST_F(TPaneFixture, TheItemCommandsFollowARemovalOnlyOnceTheViewIsRebuilt) {
    Pane.Lists.AddCsourceFile(MakeFile("a.c"), true, false, false);
    Pane.Lists.AddCsourceFile(MakeFile("b.c"), true, false, false);
    Pane.Lists.AddFolder("lib", TProjectTree::SourceRoot, false);
    Pane.Lists.AddAnyFile(MakeFile("notes.txt"), true, false);
    Pane.Lists.UpdateProjetTree();
    int told = 0;
    QStringList stale;
    QObject::connect(&Pane, &TProjectTreePane::TreeActionsChanged, [&] {
        ++told;
        const TTreeNode* node = Pane.NodeOf(Pane.currentItem());
        bool live = !node;
        for (int top = 0; top < TProjectTree::TopCount; ++top) {
            live = live || node == Pane.Model.Top(top);
            TProjectTree::ForEachBelow(Pane.Model.Top(top), [&](TTreeNode* n) { live = live || n == node; });
        }
        if (!live)
            stale << Pane.currentItem()->text(0);
    });
    auto press = [this](TTreeNode* node, Qt::KeyboardModifiers mods) {
        Pane.setCurrentItem(Pane.ItemOf(node));
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Delete, mods);
        QCoreApplication::sendEvent(&Pane, &key);
    };
    TTreeNode* source = Pane.Model.Top(TProjectTree::SourceRoot);
    ASSERT_EQ(source->Count(), 3);
    press(source->Child(2), Qt::NoModifier); // the folder
    press(source->Child(0), Qt::NoModifier); // a file
    press(Pane.Model.Top(TProjectTree::ImportRoot), Qt::ControlModifier);
    EXPECT_EQ(source->Count(), 1);
    EXPECT_TRUE(Project.ImportFile.empty());
    EXPECT_GT(told, 0);
    EXPECT_TRUE(stale.isEmpty()) << stale.join(", ").toStdString();
}

// A C source chosen with the mouse, Space or Enter is the one the debugger follows (its symbols and
// breakpoints); a source missing on disk switches nothing. Enter also opens the source.
TEST_F(TPaneFixture, ChoosingASourceSwitchesTheDebuggerToIt) {
    const QString gone = MakeFile("gone.c");
    Pane.Lists.AddCsourceFile(MakeFile("main.c"), true, false, false);
    const QString other = MakeFile("other.c");
    Pane.Lists.AddCsourceFile(other, true, false, false);
    Pane.Lists.AddCsourceFile(gone, true, false, false);
    QFile::remove(gone);
    TTreeNode* sources = Pane.Model.Top(TProjectTree::SourceRoot);
    sources->Expanded = true;
    Pane.Lists.UpdateProjetTree();
    Pane.resize(300, 400);
    Pane.show();
    QStringList switched, opened;
    Pane.OnDebugSourceSwitch = [&](const QString& path) { switched << QFileInfo(path).fileName(); };
    Pane.OnOpenSource = [&](const TFileInPrj& e, bool) { opened << e.Name; };
    auto key = [&](TTreeNode* node, Qt::Key k) {
        Pane.setCurrentItem(Pane.ItemOf(node));
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, k == Qt::Key_Space ? " " : "\r");
        QApplication::sendEvent(&Pane, &press);
    };
    auto click = [&](TTreeNode* node, Qt::MouseButton button) {
        QTest::mouseClick(Pane.viewport(), button, {}, Pane.visualItemRect(Pane.ItemOf(node)).center());
        for (QMenu* m : Pane.findChildren<QMenu*>())
            m->close();
    };
    const struct {
        const char* Road;
        std::function<void(TTreeNode*)> Choose;
    } roads[] = {{"left click", [&](TTreeNode* n) { click(n, Qt::LeftButton); }},
                 {"right press", [&](TTreeNode* n) { click(n, Qt::RightButton); }},
                 {"Space", [&](TTreeNode* n) { key(n, Qt::Key_Space); }},
                 {"Enter", [&](TTreeNode* n) { key(n, Qt::Key_Return); }}};
    for (const auto& road : roads) {
        SCOPED_TRACE(road.Road);
        Pane.Lists.SelectInSection(sources->Child(0));
        Pane.Lists.UpdateProjetTree();
        switched.clear();
        road.Choose(sources->Child(1));
        EXPECT_TRUE(Project.SourceFile[1].Using);
        ASSERT_FALSE(switched.isEmpty());
        EXPECT_EQ(switched.last(), "other.c");
        switched.clear();
        road.Choose(sources->Child(2));
        EXPECT_TRUE(switched.isEmpty());
    }
    EXPECT_EQ(opened, QStringList{"other.c"});
}

// Enter on a missing C source reports it as the press does (also when it is marked already) and
// then as opening it does.
TEST_F(TPaneFixture, EnterOnAMissingSourceReportsItTwice) {
    const QString gone = MakeFile("gone.c");
    Pane.Lists.AddCsourceFile(gone, true, false, false);
    QFile::remove(gone);
    TTreeNode* node = Pane.Model.Top(TProjectTree::SourceRoot)->Child(0);
    Pane.Lists.MarkMissing(node, true);
    Pane.Model.Top(TProjectTree::SourceRoot)->Expanded = true;
    Pane.Redraw();
    Pane.setCurrentItem(Pane.ItemOf(node));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(&Pane, &enter);
    const QString tail = "\r\nMake sure both the directory path where the file should be and the file itself exist.";
    ASSERT_EQ(Messages.Messages.size(), 2u);
    EXPECT_EQ(Messages.Messages[0].Text, "Selected project file \"gone.c\"  is missing." + tail);
    EXPECT_EQ(Messages.Messages[1].Text, "Selected project file \"gone.c\" is missing." + tail);
    EXPECT_EQ(node->Hint, "File not found - " + gone);
}

// A file that went away or came back shows so when the keyboard selects it, without a report; the
// selection a press makes is the press's own.
TEST_F(TPaneFixture, AKeyboardSelectionShowsAFileGoneOrBack) {
    Pane.Lists.AddCsourceFile(MakeFile("a.c"), true, false, false);
    const QString b = MakeFile("b.c");
    Pane.Lists.AddCsourceFile(b, true, false, false);
    TTreeNode* sources = Pane.Model.Top(TProjectTree::SourceRoot);
    sources->Expanded = true;
    Pane.Lists.UpdateProjetTree();
    Pane.resize(300, 400);
    Pane.show();
    auto down = [&](TTreeNode* from) {
        Pane.setCurrentItem(Pane.ItemOf(from));
        QTest::keyClick(&Pane, Qt::Key_Down);
    };
    QFile::remove(b);
    down(sources->Child(0));
    ASSERT_EQ(Pane.NodeOf(Pane.currentItem()), sources->Child(1));
    EXPECT_FALSE(Project.SourceFile[1].Exists);
    EXPECT_TRUE(sources->Child(1)->Caption.startsWith("<html>"));
    EXPECT_EQ(sources->Child(1)->Hint, "File not found - " + b);
    EXPECT_TRUE(Messages.Messages.empty());

    MakeFile("b.c");
    down(sources->Child(0));
    EXPECT_TRUE(Project.SourceFile[1].Exists);
    EXPECT_EQ(sources->Child(1)->Caption, "b.c");
    EXPECT_EQ(sources->Child(1)->Hint, b);

    // A press reports the missing file once: its own selection change adds nothing.
    QFile::remove(b);
    Pane.setCurrentItem(Pane.ItemOf(sources->Child(0)));
    QTest::mouseClick(Pane.viewport(), Qt::LeftButton, {}, Pane.visualItemRect(Pane.ItemOf(sources->Child(1))).center());
    EXPECT_EQ(Messages.Messages.size(), 1u);
    EXPECT_FALSE(Project.SourceFile[1].Exists);
}

// A configuration file opened from the tree: the press that follows does nothing at all, the next
// one acts again. A missing one is reported as a file that does not exist.
TEST_F(TPaneFixture, ThePressAfterOpeningAConfigurationFileIsIgnored) {
    const QString cfg = MakeFile("c.xml");
    Pane.Lists.AddConfigFile(cfg, false, false, false);
    Pane.Lists.AddCsourceFile(MakeFile("a.c"), true, false, false);
    Pane.Lists.AddCsourceFile(MakeFile("b.c"), true, false, false);
    QFile::remove(cfg);
    TTreeNode* sources = Pane.Model.Top(TProjectTree::SourceRoot);
    TTreeNode* config = Pane.Model.Top(TProjectTree::ConfigRoot)->Child(0);
    sources->Expanded = true;
    Pane.Model.Top(TProjectTree::ConfigRoot)->Expanded = true;
    Pane.Lists.SelectInSection(sources->Child(0));
    Pane.Lists.UpdateProjetTree();
    Pane.resize(300, 400);
    Pane.show();
    const QPoint c = Pane.visualItemRect(Pane.ItemOf(config)).center();
    QTest::mouseClick(Pane.viewport(), Qt::LeftButton, {}, c);
    QTest::mouseDClick(Pane.viewport(), Qt::LeftButton, {}, c);
    ASSERT_FALSE(Messages.Messages.empty());
    EXPECT_EQ(Messages.Messages.back().Text,
              "The file c.xml does not exist.\rMake sure both the directory path where the file should be and the "
              "file itself exist.");
    const QPoint b = Pane.visualItemRect(Pane.ItemOf(sources->Child(1))).center();
    QTest::mousePress(Pane.viewport(), Qt::LeftButton, {}, b);
    EXPECT_TRUE(Project.SourceFile[0].Using);
    EXPECT_EQ(Pane.Model.FTreeItem, nullptr);
    QTest::mouseRelease(Pane.viewport(), Qt::LeftButton, {}, b);
    QTest::mouseClick(Pane.viewport(), Qt::LeftButton, {}, b, 500);
    EXPECT_TRUE(Project.SourceFile[1].Using);
}

// The password given for one protected configuration file is forgotten by a press on another one
// and kept by a press on the same file.
TEST_F(TPaneFixture, APressOnAnotherConfigurationFileForgetsItsPassword) {
    const QString one = MakeFile("one.xmlzip");
    Pane.Lists.AddConfigFile(one, false, false, false);
    Pane.Lists.AddConfigFile(MakeFile("two.xmlzip"), false, false, false);
    TTreeNode* root = Pane.Model.Top(TProjectTree::ConfigRoot);
    root->Expanded = true;
    Pane.Lists.UpdateProjetTree();
    Pane.resize(300, 400);
    Pane.show();
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        SCOPED_TRACE(button);
        Project.FCfgFileName = one;
        Project.FCfgFilePassword = "secret";
        QTest::mouseClick(Pane.viewport(), button, {}, Pane.visualItemRect(Pane.ItemOf(root->Child(0))).center(), 500);
        EXPECT_EQ(Project.FCfgFileName, one);
        QTest::mouseClick(Pane.viewport(), button, {}, Pane.visualItemRect(Pane.ItemOf(root->Child(1))).center(), 500);
        EXPECT_TRUE(Project.FCfgFileName.isEmpty());
        for (QMenu* m : Pane.findChildren<QMenu*>())
            m->close();
    }
}

// The popup's Upload of a file is offered while the file is on disk and programming (for a TR
// configuration: the configuration editor) is possible; the command itself takes that state.
// Export is shown for every configuration file and offered for one on disk.
TEST_F(TPaneFixture, ThePopupsUploadFollowsTheFileAndTheCommand) {
    QAction uploadHex("Upload"), uploadXml("Upload TR Configuration"), configuration("TR Configuration");
    Pane.UploadCommand = [&](int section) -> QAction* {
        return section == TProjectTree::HexRoot ? &uploadHex : section == TProjectTree::ConfigRoot ? &uploadXml : nullptr;
    };
    bool programming = false;
    Pane.UploadEnabled = [&] { return programming; };
    Pane.ConfigurationCommand = [&] { return &configuration; };
    Pane.OnExportConfig = [](const TFileInPrj&) {};
    Pane.Lists.AddHexaFile(MakeFile("a.hex"), true, false, false, false);
    const QString gone = MakeFile("gone.xml");
    Pane.Lists.AddConfigFile(MakeFile("c.xml"), false, false, false);
    Pane.Lists.AddConfigFile(gone, false, false, false);
    QFile::remove(gone);
    auto itemState = [&](TTreeNode* node, const QString& text) {
        std::unique_ptr<QMenu> menu(Pane.CreatePopup(node));
        for (QAction* a : menu->actions())
            if (a->text() == text)
                return std::optional<bool>(a->isEnabled());
        return std::optional<bool>();
    };
    TTreeNode* hex = Pane.Model.Top(TProjectTree::HexRoot)->Child(0);
    TTreeNode* cfg = Pane.Model.Top(TProjectTree::ConfigRoot)->Child(0);
    TTreeNode* missing = Pane.Model.Top(TProjectTree::ConfigRoot)->Child(1);
    const struct {
        TTreeNode* Node;
        QAction* Upload;
        bool Programming, Configuration, Expected;
    } cases[] = {{hex, &uploadHex, true, false, true},      {hex, &uploadHex, false, true, false},
                 {cfg, &uploadXml, false, true, true},      {cfg, &uploadXml, true, false, false},
                 {missing, &uploadXml, true, true, false}};
    for (const auto& k : cases) {
        programming = k.Programming;
        configuration.setEnabled(k.Configuration);
        k.Upload->setEnabled(!k.Expected);
        EXPECT_EQ(itemState(k.Node, k.Upload->text()), std::optional<bool>(k.Expected));
        EXPECT_EQ(k.Upload->isEnabled(), k.Expected);
    }
    EXPECT_EQ(itemState(cfg, "Export"), std::optional<bool>(true));
    EXPECT_EQ(itemState(missing, "Export"), std::optional<bool>(false));
}

// Space and a left press on an output image let the Upload command send it exactly while the image
// is on disk and programming is possible.
TEST_F(TPaneFixture, SpaceOrAPressOnAnImageLetsUploadSendIt) {
    QAction uploadHex("Upload");
    Pane.UploadCommand = [&](int section) { return section == TProjectTree::HexRoot ? &uploadHex : nullptr; };
    bool programming = true;
    Pane.UploadEnabled = [&] { return programming; };
    const QString gone = MakeFile("gone.hex");
    Pane.Lists.AddHexaFile(MakeFile("a.hex"), true, false, false, false);
    Pane.Lists.AddHexaFile(gone, true, false, false, false);
    QFile::remove(gone);
    TTreeNode* root = Pane.Model.Top(TProjectTree::HexRoot);
    root->Expanded = true;
    Pane.Lists.UpdateProjetTree();
    Pane.resize(300, 400);
    Pane.show();
    const auto space = [&](TTreeNode* node) {
        Pane.setCurrentItem(Pane.ItemOf(node));
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
        QApplication::sendEvent(&Pane, &key);
    };
    const auto press = [&](TTreeNode* node) {
        QTest::mouseClick(Pane.viewport(), Qt::LeftButton, {}, Pane.visualItemRect(Pane.ItemOf(node)).center(),
                          500);
    };
    for (const auto& choose : {std::function<void(TTreeNode*)>(space), std::function<void(TTreeNode*)>(press)}) {
        const struct {
            int Child;
            bool Programming, Expected;
        } cases[] = {{0, true, true}, {0, false, false}, {1, true, false}};
        for (const auto& k : cases) {
            programming = k.Programming;
            uploadHex.setEnabled(!k.Expected);
            choose(root->Child(k.Child));
            EXPECT_EQ(uploadHex.isEnabled(), k.Expected) << k.Child << k.Programming;
            EXPECT_TRUE(Project.HexaFile[size_t(k.Child)].Using);
        }
    }
}

} // namespace
