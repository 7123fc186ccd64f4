/*
 * Drops files and folders from disk onto a project's tree and checks which lists they land in,
 * which sources open and what is asked or refused. MakeFile creates the files, and Drop builds the
 * request and passes it to DropFilesOnProject; the callbacks record opened names, refusals and the
 * number of questions for the tests to read.
 */
#include "ide/shell/projectdrop.h"
#include "project/projectfilelists.h"
#include "project/projecttree.h"
#include "state/project.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using T = TProjectTree;

// Files and folders on disk dropped onto a project's tree.
struct ProjectDropTest : ::testing::Test {
    QTemporaryDir Dir;
    TProject Project;
    TProjectTree Tree;
    // Built from Project and Tree, so it must be declared after them.
    TProjectFileLists Lists{Project, Tree};
    QStringList Opened, Taken;
    int Questions = 0;

    ProjectDropTest() {
        Project.FFileName = Dir.filePath("demo.orvaprj");
        Project.FName = "demo";
        Lists.OnMessage = [](const QString&, const QString&, int) {};
        Lists.OnOpenSource = [this](const TFileInPrj& e) { Opened << e.Name; };
    }
    QString MakeFile(const QString& rel) {
        const QString path = Dir.filePath(rel);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("x");
        return path;
    }
    // The answer applies to every question of this drop; a null target means empty space in the
    // tree.
    void Drop(const QStringList& paths, TTreeNode* target, bool answer = true) {
        TProjectDrop d;
        d.Paths = paths;
        d.Target = target;
        d.AutoOpenEditor = true;
        d.AskOpen = [this, answer] {
            ++Questions;
            return answer;
        };
        d.ShowTaken = [this](const QString& text) { Taken << text; };
        DropFilesOnProject(Lists, Tree, d);
    }
    QStringList Names(const TListFile& list) const {
        QStringList names;
        for (const TFileInPrj& e : list)
            names << e.Name;
        return names;
    }
};

} // namespace

TEST_F(ProjectDropTest, OneSourceOpensWithoutAQuestionSeveralAskOnce) {
    Drop({MakeFile("main.c")}, nullptr);
    EXPECT_EQ(Questions, 0);
    EXPECT_EQ(Opened, QStringList{"main.c"});

    Opened.clear();
    // The HEX file goes to its own list although it was dropped on the source section: the kind of
    // file decides. With two sources one question covers both.
    Drop({MakeFile("a.c"), MakeFile("b.c"), MakeFile("out.hex")}, Tree.Top(T::SourceRoot), false);
    EXPECT_EQ(Questions, 1);
    EXPECT_TRUE(Opened.isEmpty()); // answered No
    EXPECT_EQ(Names(Project.SourceFile), (QStringList{"main.c", "a.c", "b.c"}));
    EXPECT_EQ(Names(Project.HexaFile), QStringList{"out.hex"});
}

TEST_F(ProjectDropTest, FolderWhoseNameIsTakenIsRefusedTheOthersAreAdded) {
    MakeFile("one/Lib/x.c");
    MakeFile("two/Lib/y.c");
    Drop({Dir.filePath("one/Lib")}, Tree.Top(T::SourceRoot));
    ASSERT_EQ(Names(Project.SourceFile), (QStringList{"Lib", "x.c"}));
    TTreeNode* lib = Tree.Top(T::SourceRoot)->Child(0);
    ASSERT_TRUE(lib->IsFolder());

    // Dropped onto the section again (a folder Lib is among its children) with another file.
    Drop({Dir.filePath("two/Lib"), MakeFile("z.c")}, Tree.Top(T::SourceRoot), true);
    EXPECT_EQ(Taken, QStringList{"A folder with the name 'Lib' already exists."});
    EXPECT_EQ(Names(Project.SourceFile), (QStringList{"Lib", "x.c", "z.c"}));
}

TEST_F(ProjectDropTest, FolderOnEmptySpaceMakesAFolderPerKindOfFile) {
    MakeFile("kit/main.c");
    MakeFile("kit/image.hex");
    MakeFile("kit/plug.orva");
    MakeFile("kit/config.xml");
    MakeFile("kit/readme.txt");
    Drop({Dir.filePath("kit")}, nullptr);
    for (const TListFile* list :
         {&Project.SourceFile, &Project.HexaFile, &Project.PluginFile, &Project.ConfigFile}) {
        ASSERT_FALSE(list->empty());
        EXPECT_EQ(list->front().Name, QStringLiteral("kit"));
        EXPECT_EQ(list->front().FileType, fFolder);
        // Two entries in each list: the folder "kit" and the one file of that kind.
        EXPECT_EQ(list->size(), 2u);
    }
    EXPECT_TRUE(Project.ImportFile.empty()); // other files come only with a drop on their section
    // The folder holds a single source, so it opens without a question.
    EXPECT_EQ(Opened, QStringList{"main.c"});
}
