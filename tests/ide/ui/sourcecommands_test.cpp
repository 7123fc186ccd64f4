// The main window's commands on the C source in the editor: File > Save, the Edit menu's Undo, Redo
// and search, Project > Add New Item, and the source's edits on the roads that end a project.
#include "common/messagebox.h"
#include "filedialoganswer.h"
#include "ide/build/ui/buildcommands.h"
#include "ide/build/ui/sourcedocuments.h"
#include "ide/build/ui/sourceeditor.h"
#include "ide/build/ui/sourcefind.h"
#include "ide/build/ui/sourcepage.h"
#include "ide/shell/ui/dockpanes.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/mainactions.h"
#include "ide/shell/ui/projecttreepane.h"
#include "mainwindowfixture.h"
#include "project/projecttree.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

class SourceCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteTestSettings(Data);
        CopyTestProject(Data.File("demo.orvaprj"));
        Window = std::make_unique<TFormMain>(QStringList{});
        Window->show();
        QApplication::processEvents();
        QFile f(Data.File("main.c"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("int led;\r\nvoid main(void) {}\r\n");
        f.close();
        ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
        // The project's note on its other missing files is not what these tests look at.
        Messages.Messages.clear();
    }
    void TearDown() override {
        Messages.Answer = 7;
        Window.reset();
    }
    QAction* Action(const char* name) const { return Window->Actions->Action(QString::fromLatin1(name)); }
    // The menu as the user opens it: its commands are brought up to date first.
    QAction* Opened(const char* menu, const char* name) const {
        emit Window->Actions->Menu(QString::fromLatin1(menu))->aboutToShow();
        return Action(name);
    }
    TSourceEditor* OpenMain() {
        Window->OpenSource(Data.File("main.c"), QStringLiteral("main.c"));
        TSourceEditor* e = Window->Documents->PageSource()->Editor;
        e->setFocus();
        QApplication::processEvents();
        return e;
    }
    QByteArray OnDisk(const QString& name) const {
        QFile f(Data.File(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    TTempDataDir Data;
    TMessageRecorder Messages{1};
    std::unique_ptr<TFormMain> Window;
};

} // namespace

// Ctrl+S and File > Save write the edited source; Save is offered only while there are edits.
TEST_F(SourceCommandsTest, SaveWritesTheEditedSource) {
    TSourceEditor* e = OpenMain();
    EXPECT_FALSE(Opened("MFile", "ActionSave")->isEnabled());
    EXPECT_EQ(Action("ActionSave")->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    QTest::keyClicks(e, "int a;");
    EXPECT_TRUE(Opened("MFile", "ActionSave")->isEnabled());
    QTest::keyClick(e, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(OnDisk("main.c").startsWith("int a;int led;"));
    EXPECT_FALSE(CurrentProject->FEditModifi);
    EXPECT_FALSE(Opened("MFile", "ActionSave")->isEnabled());
    QTest::keyClicks(e, "b");
    Opened("MFile", "ActionSave")->trigger();
    EXPECT_TRUE(OnDisk("main.c").startsWith("int a;bint led;"));
    EXPECT_TRUE(Messages.Messages.empty());
}

// Undo, Redo, Find, Replace and Incremental Find serve the source editor while it has the focus.
TEST_F(SourceCommandsTest, EditMenuUndoRedoAndSearchServeTheFocusedSource) {
    const char* const search[] = {"ActionFind", "ActionReplace", "ActionIncrementalFind"};
    TSourceEditor* e = OpenMain();
    EXPECT_FALSE(Opened("Edit1", "ActionUndo")->isEnabled());
    for (const char* name : search)
        EXPECT_TRUE(Action(name)->isEnabled()) << name;
    QTest::keyClicks(e, "x");
    ASSERT_TRUE(Opened("Edit1", "ActionUndo")->isEnabled());
    Action("ActionUndo")->trigger();
    EXPECT_TRUE(e->text().startsWith("int led;"));
    ASSERT_TRUE(Opened("Edit1", "ActionRedo")->isEnabled());
    Action("ActionRedo")->trigger();
    EXPECT_TRUE(e->text().startsWith("xint led;"));

    Opened("Edit1", "ActionReplace")->trigger();
    QApplication::processEvents();
    // Found via the Find window, which acts on the editor it was opened for.
    TSourceFindDialog* find = Window->findChild<TSourceFindDialog*>();
    ASSERT_NE(find, nullptr);
    EXPECT_TRUE(find->isVisible());
    find->EditFind->setText("led");
    find->EditReplace->setText("lamp");
    EXPECT_EQ(find->ReplaceAll(), 1);
    EXPECT_TRUE(e->text().startsWith("xint lamp;"));
    find->close();

    // Focus elsewhere: the commands wait for the editor.
    Window->ProjectTree->setFocus();
    QApplication::processEvents();
    for (const char* name : {"ActionUndo", "ActionFind", "ActionReplace", "ActionIncrementalFind"})
        EXPECT_FALSE(Opened("Edit1", name)->isEnabled()) << name;
}

// Add New Item makes an empty C source where the user names it, adds it to the project and shows it
// in the editor; a name that is taken is refused and that file left alone.
TEST_F(SourceCommandsTest, AddNewItemMakesAndAddsACSource) {
    ASSERT_TRUE(Opened("MProject", "ActionAddNewItem")->isEnabled());
    const size_t before = CurrentProject->SourceFile.size();
    QString answer = Data.File("blink");
    QTimer dialogs;
    QObject::connect(&dialogs, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
            AnswerFileDialog(dialog, answer);
    });
    dialogs.start(20);
    Action("ActionAddNewItem")->trigger();
    ASSERT_TRUE(QFile::exists(Data.File("blink.c")));
    ASSERT_EQ(CurrentProject->SourceFile.size(), before + 1);
    EXPECT_EQ(CurrentProject->SourceFile.back().AbsPath, Data.File("blink.c"));
    EXPECT_EQ(Window->Documents->PageSource()->Path, Data.File("blink.c"));
    EXPECT_EQ(Window->Docks->WinDocument->currentWidget(), Window->Documents->PageSource());
    EXPECT_TRUE(Messages.Messages.empty());

    answer = Data.File("main.c");
    Action("ActionAddNewItem")->trigger();
    EXPECT_EQ(CurrentProject->SourceFile.size(), before + 1);
    EXPECT_TRUE(OnDisk("main.c").startsWith("int led;"));
    ASSERT_EQ(Messages.Messages.size(), 1u);
    EXPECT_TRUE(Messages.Messages[0].Text.contains("already exists"));
}

// Every road that ends the project settles the source's edits first: Cancel keeps project and
// edits, Yes writes them; a build writes them before it compiles.
TEST_F(SourceCommandsTest, TheRoadsThatEndAProjectSettleTheSourcesEdits) {
    const std::pair<const char*, std::function<void()>> roads[] = {
        {"Close Project", [&] { Action("ActionProjectClose")->trigger(); }},
        {"exit", [&] { Window->close(); }},
    };
    for (const auto& [road, run] : roads) {
        SCOPED_TRACE(road);
        if (CurrentProject->FName.isEmpty()) {
            ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
        }
        TSourceEditor* e = OpenMain();
        QTest::keyClicks(e, "k");
        Messages.Messages.clear();
        Messages.Answer = mrBoxCancel;
        run();
        ASSERT_FALSE(Messages.Messages.empty());
        EXPECT_EQ(Messages.Messages[0].Text, "Save changes you made to the source file \"main.c\"?");
        EXPECT_FALSE(CurrentProject->FName.isEmpty());
        EXPECT_TRUE(e->isModified());
        EXPECT_TRUE(Window->Documents->PageVisible(Window->Documents->PageSource()));
        Messages.Answer = mrBoxFirst;
        run();
        EXPECT_TRUE(OnDisk("main.c").startsWith("kint led;"));
        EXPECT_TRUE(CurrentProject->FName.isEmpty());
        QFile f(Data.File("main.c"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("int led;\r\nvoid main(void) {}\r\n");
    }
}

// Taking the edited source out of the project closes its page: every road asks about the edits as
// closing the page does. Cancel keeps the file in the project and the edits in the editor; No drops
// the edits; Yes writes them. Clean Target leaves the page and its edits alone.
TEST_F(SourceCommandsTest, RemovingTheEditedSourceFromTheTreeAsksAboutItsEdits) {
    TProjectTreePane* tree = Window->ProjectTree;
    auto mainNode = [&]() -> TTreeNode* {
        TTreeNode* root = tree->Model.Top(TProjectTree::SourceRoot);
        for (size_t i = 0; i < CurrentProject->SourceFile.size(); ++i)
            if (CurrentProject->SourceFile[i].AbsPath == Data.File("main.c"))
                return TProjectTree::FindTreeItemByTag(root, int(i));
        return nullptr;
    };
    auto key = [&](TTreeNode* node, Qt::KeyboardModifiers mods) {
        tree->setFocus();
        tree->setCurrentItem(tree->ItemOf(node));
        QTest::keyClick(tree, Qt::Key_Delete, mods);
    };
    const struct {
        const char* Road;
        std::function<void()> Run;
        int Answer;
    } roads[] = {
        {"Delete key", [&] { key(mainNode(), Qt::NoModifier); }, mrBoxSecond},
        {"popup Remove",
         [&] {
             std::unique_ptr<QMenu> menu(tree->CreatePopup(mainNode()));
             for (QAction* a : menu->actions())
                 if (a->text() == "Remove")
                     a->trigger();
         },
         mrBoxSecond},
        {"Remove All Files", [&] { key(tree->Model.Top(TProjectTree::SourceRoot), Qt::ControlModifier); },
         mrBoxFirst},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.Road);
        if (!mainNode()) {
            ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
        }
        ASSERT_NE(mainNode(), nullptr);
        TSourceEditor* e = OpenMain();
        QTest::keyClicks(e, "k");
        ASSERT_TRUE(e->isModified());

        // Clean Target closes nothing and asks nothing about the edits.
        Messages.Messages.clear();
        Action("ActionCleanTarget")->trigger();
        EXPECT_TRUE(e->isModified());
        EXPECT_TRUE(Window->Documents->PageVisible(Window->Documents->PageSource()));

        if (r.Answer != mrBoxFirst) {
            Messages.Messages.clear();
            Messages.Answer = mrBoxCancel;
            r.Run();
            ASSERT_EQ(Messages.Messages.size(), 1u);
            EXPECT_EQ(Messages.Messages[0].Text, "Save changes you made to the source file \"main.c\"?");
            EXPECT_NE(mainNode(), nullptr);
            EXPECT_TRUE(e->isModified());
            EXPECT_TRUE(Window->Documents->PageVisible(Window->Documents->PageSource()));
        }
        Messages.Messages.clear();
        Messages.Answer = r.Answer;
        r.Run();
        ASSERT_FALSE(Messages.Messages.empty());
        EXPECT_EQ(Messages.Messages.back().Text, "Save changes you made to the source file \"main.c\"?");
        EXPECT_EQ(mainNode(), nullptr);
        EXPECT_FALSE(Window->Documents->PageVisible(Window->Documents->PageSource()));
        EXPECT_EQ(OnDisk("main.c").startsWith("kint led;"), r.Answer == mrBoxFirst);
        QFile f(Data.File("main.c"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("int led;\r\nvoid main(void) {}\r\n");
    }
}

// A build of the edited source compiles what the editor shows: the edits are written first.
TEST_F(SourceCommandsTest, ABuildCompilesTheEditsOfItsSource) {
    CurrentProject->FCompiler = QCoreApplication::applicationDirPath() + QStringLiteral("/orva_fakecc5x");
    // The project's main.c is the source its build compiles.
    for (TFileInPrj& f : CurrentProject->SourceFile)
        f.Using = f.AbsPath == Data.File("main.c");
    TSourceEditor* e = OpenMain();
    QTest::keyClicks(e, "int typed; ");
    ASSERT_TRUE(Opened("MProject", "ActionBuildTarget")->isEnabled());
    Action("ActionBuildTarget")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(Data.File("main.lst")); }, 30000));
    EXPECT_TRUE(OnDisk("main.lst").contains("int typed; int led;"));
    EXPECT_TRUE(OnDisk("main.c").startsWith("int typed; int led;"));
    EXPECT_FALSE(e->isModified());
}
