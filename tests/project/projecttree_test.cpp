#include "project/dirwatch.h"
#include "project/projectfilelists.h"
#include "project/projecttree.h"
#include "state/project.h"
#include "state/setupide.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using T = TProjectTree;

struct TTreeFixture : ::testing::Test {
    QTemporaryDir Dir;
    TProject Project;
    TProjectTree Tree;
    TProjectFileLists Lists{Project, Tree};
    QStringList Messages;

    TTreeFixture() {
        Project.FFileName = Dir.filePath("demo.orvaprj");
        Project.FName = "demo";
        Lists.OnMessage = [this](const QString& text, const QString&, int) { Messages << text; };
        // The module check of HEX images has tests of its own.
        SetupIDE.ControlFile = false;
    }
    ~TTreeFixture() override { SetupIDE.ControlFile = true; }

    QString MakeFile(const QString& rel, qint64 ageSeconds = 0) {
        const QString path = Dir.filePath(rel);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("x");
        f.flush(); // the write must not land after the time is set
        if (ageSeconds)
            f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                          QFileDevice::FileModificationTime);
        f.close();
        return path;
    }

    // The list holds the section's nodes in pre-order, each node's Tag is its entry's index and
    // each entry's Parent is the Tag of its folder node, -1 directly below the section root.
    void ExpectInvariants(int section) {
        const TListFile& list = *Lists.SectionList(section);
        int index = 0;
        TProjectTree::ForEachBelow(Tree.Top(section), [&](TTreeNode* node) {
            ASSERT_LT(size_t(index), list.size());
            EXPECT_EQ(node->Tag, index);
            EXPECT_EQ(list[size_t(index)].Name, node->Caption);
            EXPECT_EQ(list[size_t(index)].Parent, node->Parent == Tree.Top(section) ? -1 : node->Parent->Tag);
            EXPECT_EQ(list[size_t(index)].FileType == fFolder, node->IsFolder());
            ++index;
        });
        EXPECT_EQ(size_t(index), list.size());
    }

    QStringList Captions(TTreeNode* parent) {
        QStringList out;
        for (auto& c : parent->Children)
            out << c->Caption;
        return out;
    }
};

TEST_F(TTreeFixture, NewNodesGoIntoTheCurrentFolderBesideTheCurrentFileOrToTheirSection) {
    Lists.AddCsourceFile(MakeFile("a.c"), true, false, false);
    TTreeNode* lib = Lists.AddFolder("Lib", T::SourceRoot, false);
    ASSERT_EQ(Tree.FTreeItem, lib); // the new folder is current
    Lists.AddCsourceFile(MakeFile("lib/b.c"), true, false, false);
    EXPECT_EQ(Captions(lib), QStringList{"b.c"});

    Tree.FTreeItem = lib->Child(0); // a file in a folder: its sibling
    Lists.AddCsourceFile(MakeFile("lib/c.c"), true, false, false);
    EXPECT_EQ(Captions(lib), (QStringList{"b.c", "c.c"}));

    Lists.AddAnyFile(MakeFile("notes.txt"), true, false); // current node in another section
    EXPECT_EQ(Captions(Tree.Top(T::ImportRoot)), QStringList{"notes.txt"});

    // The first source is the build target; later ones are not used unless selected.
    EXPECT_TRUE(Project.SourceFile[0].Using);
    EXPECT_FALSE(Project.SourceFile[2].Using);
    Lists.AddCsourceFile(MakeFile("d.c"), true, true, false);
    int used = 0;
    for (auto& e : Project.SourceFile)
        used += e.Using;
    EXPECT_EQ(used, 1);
    EXPECT_TRUE(Project.SourceFile.back().Using);
    EXPECT_EQ(Project.SourceFile.back().RelPath, "d.c");
    EXPECT_TRUE(Project.FModifi);
    ExpectInvariants(T::SourceRoot);
    ExpectInvariants(T::ImportRoot);
}

TEST_F(TTreeFixture, ADuplicateIsRefusedWithTheMessageAndAHexImageBecomesTheUsedOne) {
    const QString a = MakeFile("a.c");
    EXPECT_TRUE(Lists.AddCsourceFile(a, true, false, false));
    EXPECT_FALSE(Lists.AddCsourceFile(a, true, false, false));
    EXPECT_FALSE(Lists.AddCsourceFile(a, false, false, false));
    EXPECT_EQ(Messages, (QStringList{"File \"a.c\"\ralready exists in the project.",
                                     "This file already exists in the project."}));
    EXPECT_EQ(Project.SourceFile.size(), 1u);

    const QString h1 = MakeFile("one.hex"), h2 = MakeFile("two.hex");
    Lists.AddHexaFile(h1, true, false, false, false);
    Lists.AddHexaFile(h2, true, false, false, false);
    EXPECT_TRUE(Project.HexaFile[0].Using); // a second image without Select leaves the first used
    EXPECT_FALSE(Project.HexaFile[1].Using);
    Messages.clear();
    Lists.AddHexaFile(h2, true, false, false, false); // quietly re-selected without MessageView
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_FALSE(Project.HexaFile[0].Using);
    EXPECT_TRUE(Project.HexaFile[1].Using);
    EXPECT_EQ(Project.HexaFile.size(), 2u);
}

TEST_F(TTreeFixture, TagLookupAndFolderNamesFollowTheRules) {
    TTreeNode* root = Tree.Top(T::SourceRoot);
    EXPECT_EQ(T::FindTreeItemByTag(root, 0), nullptr); // no children
    TTreeNode* lib = Lists.AddFolder("Lib", T::SourceRoot, false);
    Lists.AddCsourceFile(MakeFile("lib/x.c"), true, false, false);
    EXPECT_EQ(T::FindTreeItemByTag(root, -1), nullptr);
    EXPECT_EQ(T::FindTreeItemByTag(root, 1), lib->Child(0));
    EXPECT_EQ(T::FindTreeItemByTag(root, 7), root);
    EXPECT_TRUE(Tree.FolderNameExists(root, -1, "Lib"));
    EXPECT_FALSE(Tree.FolderNameExists(root, -1, "lib"));
    EXPECT_FALSE(Tree.FolderNameExists(root, Tree.AbsoluteIndex(lib), "Lib")); // the node itself
    EXPECT_EQ(T::GetTreeItemRoot(lib->Child(0)), root);
    EXPECT_EQ(T::GetTreeItemRoot(nullptr), nullptr);
}

TEST_F(TTreeFixture, DraggingMovesWithinASectionAndRefusesTwinFolders) {
    Lists.AddCsourceFile(MakeFile("a.c"), true, false, false);
    Lists.AddCsourceFile(MakeFile("b.c"), true, false, false);
    TTreeNode* root = Tree.Top(T::SourceRoot);
    Tree.FTreeItem = root;
    TTreeNode* lib = Lists.AddFolder("Lib", T::SourceRoot, false);
    TTreeNode* inner = Lists.AddFolder("Lib", T::SourceRoot, false); // inside the first Lib
    ASSERT_EQ(inner->Parent, lib);
    Tree.FTreeItem = root;
    TTreeNode* other = Lists.AddFolder("Other", T::SourceRoot, false);
    Lists.AddCsourceFile(MakeFile("o.c"), true, false, false);
    Tree.FTreeItem = root;
    TTreeNode* lower = Lists.AddFolder("lib", T::SourceRoot, false);
    Lists.AddHexaFile(MakeFile("h.hex"), true, false, false, false);

    TTreeNode* b = root->Child(1);
    EXPECT_TRUE(Lists.Drop(root->Child(0), b).isEmpty()); // a file onto a file: before it
    EXPECT_EQ(Captions(root).mid(0, 2), (QStringList{"b.c", "a.c"}));
    ExpectInvariants(T::SourceRoot);

    EXPECT_TRUE(Lists.Drop(other, b).isEmpty()); // onto a folder: its last child
    EXPECT_EQ(Captions(other), (QStringList{"o.c", "b.c"}));
    ExpectInvariants(T::SourceRoot);

    // "Lib" into a parent that already has a "Lib" is refused; "lib" is another name.
    EXPECT_EQ(Lists.Drop(root, inner), "Cannot move the folder 'Lib'.\rA folder with the same name already "
                                       "exists in the destination folder.");
    EXPECT_EQ(inner->Parent, lib);
    EXPECT_TRUE(Lists.Drop(lower, inner).isEmpty());
    EXPECT_EQ(inner->Parent, lower);
    ExpectInvariants(T::SourceRoot);

    // Into its own subtree, onto itself, or into another section: nothing moves.
    Lists.Drop(inner, lower);
    Lists.Drop(lower, lower);
    TTreeNode* hex = Tree.Top(T::HexRoot)->Child(0);
    Lists.Drop(root, hex);
    EXPECT_EQ(lower->Parent, root);
    EXPECT_EQ(hex->Parent, Tree.Top(T::HexRoot));
    EXPECT_FALSE(Lists.DragOver(root, T::HexRoot));
    EXPECT_TRUE(Lists.DragOver(Tree.Top(T::HexRoot), T::HexRoot));
    ExpectInvariants(T::SourceRoot);
    ExpectInvariants(T::HexRoot);
}

TEST_F(TTreeFixture, SortingReordersOnlyTheChosenLevelAndRewritesTheList) {
    Lists.AddAnyFile(MakeFile("c.TXT", 10), true, false);
    Lists.AddAnyFile(MakeFile("b.c", 30), true, false);
    Lists.AddAnyFile(MakeFile("a.txt", 20), true, false);
    TTreeNode* root = Tree.Top(T::ImportRoot);
    Lists.SortCommand(root->Child(0), TTreeSortMode::Name); // a file: its siblings
    EXPECT_EQ(Captions(root), (QStringList{"a.txt", "b.c", "c.TXT"}));
    ExpectInvariants(T::ImportRoot);
    Lists.SortCommand(root, TTreeSortMode::Type); // b.c first; .txt and .TXT are equal, kept in order
    EXPECT_EQ(Captions(root), (QStringList{"b.c", "a.txt", "c.TXT"}));
    Lists.SortCommand(root, TTreeSortMode::Modified);
    EXPECT_EQ(Captions(root), (QStringList{"b.c", "a.txt", "c.TXT"}));
    ExpectInvariants(T::ImportRoot);

    // In a file section "type" puts folders first and leaves deeper levels alone.
    Lists.AddCsourceFile(MakeFile("z.c"), true, false, false);
    Tree.FTreeItem = Tree.Top(T::SourceRoot);
    TTreeNode* f = Lists.AddFolder("F", T::SourceRoot, false);
    Lists.AddCsourceFile(MakeFile("f/y.c"), true, false, false);
    Lists.AddCsourceFile(MakeFile("f/x.c"), true, false, false);
    Lists.SortCommand(Tree.Top(T::SourceRoot), TTreeSortMode::Type);
    EXPECT_EQ(Captions(Tree.Top(T::SourceRoot)), (QStringList{"F", "z.c"}));
    EXPECT_EQ(Captions(f), (QStringList{"y.c", "x.c"}));
    ExpectInvariants(T::SourceRoot);
    // A missing file compares equal to everything by modification time.
    QFile::remove(Dir.filePath("z.c"));
    EXPECT_EQ(
        Lists.Compare(T::SourceRoot, TTreeSortMode::Modified, Tree.Top(T::SourceRoot)->Child(1), f->Child(0)),
        0);
}

TEST_F(TTreeFixture, RenamingStoresTheName) {
    TTreeNode* a = Lists.AddFolder("A", T::PluginRoot, false);
    Tree.FTreeItem = Tree.Top(T::PluginRoot);
    TTreeNode* b = Lists.AddFolder("B", T::PluginRoot, false);
    b->Caption = "Renamed";
    Lists.EndEdit(b);
    EXPECT_EQ(Project.PluginFile[size_t(b->Tag)].Name, "Renamed");
    (void)a;
    ExpectInvariants(T::PluginRoot);
}

TEST_F(TTreeFixture, MissingFilesAreFoundOnDiskRemovedAndShownInFolderImages) {
    const QString keep = MakeFile("keep.c");
    Lists.AddCsourceFile(keep, true, false, false);
    TTreeNode* f = Lists.AddFolder("F", T::SourceRoot, false);
    const QString gone = MakeFile("f/gone.c");
    Lists.AddCsourceFile(gone, true, true, false); // the used source
    QFile::remove(gone);

    TTreeNode* node = f->Child(0);
    Lists.MarkMissing(node, true);
    EXPECT_EQ(node->Caption, "<html><B><FONT color=\"#D20000\">gone.c");
    EXPECT_EQ(node->Hint, "File not found - " + gone);
    EXPECT_TRUE(TProjectFileLists::IsMarked(node));
    EXPECT_TRUE(TProjectFileLists::FindInaccessibleFile(Project.SourceFile));
    Lists.UpdateProjetTree();
    EXPECT_EQ(f->Image, TreeImage::FolderBoth);

    // A file deleted on disk whose caption was never marked is still found.
    const QString quiet = MakeFile("quiet.c");
    Tree.FTreeItem = Tree.Top(T::SourceRoot);
    Lists.AddCsourceFile(quiet, true, false, false);
    QFile::remove(quiet);
    EXPECT_TRUE(Lists.DeleteInaccessibleFile(Tree.Top(T::SourceRoot))); // the used one went
    Lists.UpdateFile(T::SourceRoot);
    EXPECT_EQ(Captions(Tree.Top(T::SourceRoot)), (QStringList{"keep.c", "F"}));
    EXPECT_TRUE(f->Children.empty());
    ExpectInvariants(T::SourceRoot);
    Lists.UpdateProjetTree();
    EXPECT_EQ(f->Image, TreeImage::Folder);
}

// The folders of the four used sections show what lies below them; those of the other files stay
// plain whatever their files do.
TEST_F(TTreeFixture, OnlyTheUsedSectionsMarkTheirFolders) {
    for (const int section : {int(T::HexRoot), int(T::ImportRoot)}) {
        SCOPED_TRACE(section);
        Tree.FTreeItem = Tree.Top(section);
        TTreeNode* folder = Lists.AddFolder("F", section, false);
        const QString file = MakeFile(QStringLiteral("f%1/x.hex").arg(section));
        if (section == T::HexRoot)
            Lists.AddHexaFile(file, true, false, false, false);
        else
            Lists.AddAnyFile(file, true, false);
        Lists.MarkMissing(folder->Child(0), true);
        Lists.UpdateProjetTree();
        EXPECT_EQ(folder->Image, section == T::HexRoot ? TreeImage::FolderBoth : TreeImage::Folder);
    }
}

TEST_F(TTreeFixture, AFolderWalkAddsFittingFilesInFoldersAndSurvivesALinkLoop) {
    MakeFile("src/main.c");
    MakeFile("src/readme.txt");
    MakeFile("src/drv/uart.c");
    MakeFile("src/empty/none.h");
    ASSERT_EQ(symlink(Dir.filePath("src").toLocal8Bit().constData(),
                      Dir.filePath("src/drv/loop").toLocal8Bit().constData()),
              0);

    Lists.AddFolderFiles(Dir.filePath("src"), T::SourceRoot, false);
    TTreeNode* root = Tree.Top(T::SourceRoot);
    QStringList all;
    TProjectTree::ForEachBelow(root, [&](TTreeNode* n) { all << n->Caption; });
    all.sort();
    EXPECT_EQ(all, (QStringList{"drv", "main.c", "uart.c"}));
    ExpectInvariants(T::SourceRoot);
    // Walking again adds no second folder of the same name.
    Tree.FTreeItem = nullptr;
    Lists.AddFolderFiles(Dir.filePath("src"), T::SourceRoot, false);
    EXPECT_EQ(Project.SourceFile.size(), 3u);

    int count = 0;
    EXPECT_TRUE(TProjectFileLists::GetCountFilesInFolder(Dir.filePath("src"), count));
    count = 0;
    EXPECT_FALSE(TProjectFileLists::GetCountFilesInFolder(Dir.filePath("src/drv"), count));
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(TProjectFileLists::GetFilesInFolder(Dir.filePath("src/empty"), T::SourceRoot));
    EXPECT_TRUE(TProjectFileLists::GetFilesInFolder(Dir.filePath("src/empty"), T::ImportRoot));
}

TEST_F(TTreeFixture, ALoadedListBuildsTheSameTree) {
    TTreeNode* f = Lists.AddFolder("F", T::ConfigRoot, false);
    Lists.AddConfigFile(MakeFile("f/a.xml"), true, true, false);
    Lists.AddConfigFile(MakeFile("f/b.xmlzip"), true, true, false);
    EXPECT_EQ(f->Child(0)->Image, TreeImage::ConfigXml);
    EXPECT_EQ(f->Child(1)->Image, TreeImage::ConfigZip);
    EXPECT_EQ(Project.ConfigFile[2].FileType, cnfgZipFile);
    TProjectTree copy;
    copy.FillSection(T::ConfigRoot, Project.ConfigFile);
    ASSERT_EQ(copy.Top(T::ConfigRoot)->Count(), 1);
    EXPECT_EQ(copy.Top(T::ConfigRoot)->Child(0)->Count(), 2);
    EXPECT_TRUE(copy.Top(T::ConfigRoot)->Child(0)->Child(0)->Checked);
}

// A configuration file added again is used and shown anew only when chosen (Select); the folder
// walk's quiet re-add (Info alone) leaves the current node where it is.
TEST_F(TTreeFixture, AConfigurationFileAddedAgainIsUsedAndShownAnewOnlyWhenChosen) {
    int image = TreeImage::ConfigXml;
    Lists.ConfigFileImage = [&](const TFileInPrj&) { return image; };
    const QString a = MakeFile("a.xml"), b = MakeFile("b.xml");
    Lists.AddConfigFile(a, true, true, false);
    Lists.AddConfigFile(b, true, true, false);
    TTreeNode* root = Tree.Top(T::ConfigRoot);
    TTreeNode* nodeB = root->Child(1);
    EXPECT_TRUE(root->Child(0)->Checked);
    image = TreeImage::ConfigSecurity2; // b.xml now sets a security entry
    Tree.FTreeItem = root;
    EXPECT_FALSE(Lists.AddConfigFile(b, true, true, false));
    EXPECT_EQ(Tree.FTreeItem, root);
    EXPECT_FALSE(nodeB->Checked);
    EXPECT_EQ(nodeB->Image, TreeImage::ConfigXml);
    EXPECT_FALSE(Lists.AddConfigFile(b, false, true, true));
    EXPECT_EQ(Tree.FTreeItem, nodeB);
    EXPECT_TRUE(nodeB->Checked);
    EXPECT_FALSE(root->Child(0)->Checked);
    EXPECT_TRUE(Project.ConfigFile[1].Using);
    EXPECT_EQ(nodeB->Image, TreeImage::ConfigSecurity2);
    EXPECT_EQ(Project.ConfigFile.size(), 2u);
}

} // namespace

namespace {

// Remove asks only for a folder with contents; a removed used source passes its use to the first
// source left, and with none left the source pages close.
TEST_F(TTreeFixture, RemovingAFolderAsksOnceAndAUsedSourcePassesItsUseOn) {
    int closedPages = 0;
    Project.OnCloseSourceLST = [&] { ++closedPages; };
    Lists.AddCsourceFile(MakeFile("a.c"), true, false, false);
    TTreeNode* lib = Lists.AddFolder("Lib", T::SourceRoot, false);
    Lists.AddCsourceFile(MakeFile("lib/b.c"), true, true, false); // used, inside Lib
    Tree.FTreeItem = Tree.Top(T::SourceRoot);
    TTreeNode* empty = Lists.AddFolder("Empty", T::SourceRoot, false);
    {
        TMessageRecorder nothingAsked;
        EXPECT_TRUE(Lists.RemoveItem(empty));
        EXPECT_TRUE(nothingAsked.Messages.empty());
    }
    ExpectInvariants(T::SourceRoot);
    {
        TMessageRecorder cancel(2);
        EXPECT_FALSE(Lists.RemoveItem(lib));
        ASSERT_EQ(cancel.Messages.size(), 1u);
        EXPECT_EQ(cancel.Messages[0].Text, "'Lib' and all its contents will be deleted permanently.");
        EXPECT_EQ(Project.SourceFile.size(), 3u);
    }
    TMessageRecorder ok(1);
    EXPECT_TRUE(Lists.RemoveItem(lib));
    ExpectInvariants(T::SourceRoot);
    ASSERT_EQ(Project.SourceFile.size(), 1u);
    EXPECT_TRUE(Project.SourceFile[0].Using);
    EXPECT_TRUE(Tree.Top(T::SourceRoot)->Child(0)->Checked);
    EXPECT_EQ(closedPages, 0);

    EXPECT_TRUE(Lists.RemoveItem(Tree.Top(T::SourceRoot)->Child(0)));
    EXPECT_TRUE(Project.SourceFile.empty());
    EXPECT_EQ(closedPages, 1);
    EXPECT_TRUE(QFile::exists(Dir.filePath("a.c"))); // only the project forgets it
}

TEST_F(TTreeFixture, RemoveAllAndRemoveMissingAskByTheirNodeAndKeepTheInvariants) {
    const QString gone1 = MakeFile("x/gone1.c"), gone2 = MakeFile("y/gone2.c");
    Lists.AddFolder("x", T::SourceRoot, false);
    Lists.AddCsourceFile(gone1, true, false, false);
    Tree.FTreeItem = Tree.Top(T::SourceRoot);
    Lists.AddFolder("y", T::SourceRoot, false);
    Lists.AddCsourceFile(gone2, true, true, false);
    Lists.AddCsourceFile(MakeFile("y/kept.c"), true, false, false);
    Lists.AddHexaFile(MakeFile("h.hex"), true, false, false, false);
    QFile::remove(gone1);
    QFile::remove(gone2);
    {
        TMessageRecorder cancel(2);
        EXPECT_FALSE(Lists.RemoveMissing(Tree.Top(T::SourceRoot)->Child(0)));
        EXPECT_FALSE(Lists.RemoveAll(Tree.Top(T::HexRoot)));
        EXPECT_FALSE(Lists.RemoveAll(Tree.Top(T::ProjectNode)));
        ASSERT_EQ(cancel.Messages.size(), 3u);
        EXPECT_EQ(cancel.Messages[0].Text,
                  "All missing files from the Source section will be deleted permanently.");
        EXPECT_EQ(cancel.Messages[1].Text,
                  "All files from the Output HEX section will be deleted permanently.");
        EXPECT_EQ(cancel.Messages[2].Text, "All files from the project will be deleted permanently.");
        EXPECT_EQ(Project.SourceFile.size(), 5u);
    }
    TMessageRecorder ok(1);
    EXPECT_TRUE(Lists.RemoveMissing(Tree.Top(T::ProjectNode)));
    EXPECT_EQ(ok.Messages.back().Text, "All missing files from the project will be deleted permanently.");
    ExpectInvariants(T::SourceRoot);
    EXPECT_EQ(Captions(Tree.Top(T::SourceRoot)), (QStringList{"x", "y"}));
    ASSERT_EQ(Project.SourceFile.size(), 3u);
    EXPECT_EQ(Project.SourceFile[2].Name, "kept.c");
    EXPECT_TRUE(Project.SourceFile[2].Using); // the used source was missing: the first one left takes over

    EXPECT_TRUE(Lists.RemoveAll(Tree.Top(T::HexRoot)->Child(0)));
    EXPECT_TRUE(Project.HexaFile.empty());
    EXPECT_EQ(Tree.Top(T::HexRoot)->Count(), 0);
    EXPECT_EQ(Project.SourceFile.size(), 3u);
    EXPECT_TRUE(Lists.RemoveAll(Tree.Top(T::ProjectNode)));
    for (int section = T::SourceRoot; section <= T::ImportRoot; ++section) {
        EXPECT_EQ(Tree.Top(section)->Count(), 0);
        EXPECT_TRUE(Lists.SectionList(section)->empty());
    }
}

} // namespace

namespace {

// With monitoring on, the watcher follows the used C source: a change another program makes to it
// is reported under the name the build compares with; a source missing on disk is not watched.
TEST_F(TTreeFixture, TheFolderWatcherFollowsTheUsedSource) {
    TDirWatch watch;
    Lists.DirWatch = &watch;
    QStringList changed;
    watch.OnNotify = [&](TDirWatch*, TWatchAction action, const QString& name) {
        if (action == waModified)
            changed << name;
    };
    SetupIDE.AutoMonitorFile.Active = true;
    const QString main = MakeFile("src/main.c");
    Lists.AddCsourceFile(main, false, true, false);
    Lists.UpdateProjetTree();
    EXPECT_TRUE(watch.Running());
    EXPECT_EQ(watch.Directory(), QFileInfo(main).absolutePath());
    EXPECT_EQ(SetupIDE.AutoMonitorFile.SourceFile, "main.c");

    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 150) // the worker starts listening
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QFile f(main);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("int changed;\n");
    f.close();
    QElapsedTimer wait;
    wait.start();
    while (!changed.contains("main.c") && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(changed.contains("main.c"));

    const QString gone = MakeFile("gone.c");
    QFile::remove(gone);
    Lists.AddCsourceFile(gone, false, true, false);
    Lists.UpdateProjetTree();
    EXPECT_FALSE(watch.Running());
    EXPECT_TRUE(SetupIDE.AutoMonitorFile.SourceFile.isEmpty());
    SetupIDE.AutoMonitorFile.Active = false;
}

} // namespace

namespace {

// Chosen files go to the lists of their extensions: into the current folder when it is of their
// section, else to their section; with several files the messages name each one.
TEST_F(TTreeFixture, AddedFilesGoByExtensionAndNewFoldersTakeTheNextFreeNumber) {
    TTreeNode* hexFolder = Lists.AddFolder("Images", T::HexRoot, false);
    Tree.FTreeItem = hexFolder;
    const QStringList files{MakeFile("a.c"), MakeFile("b.hex"), MakeFile("notes.txt")};
    Lists.AddFilesByExtension(files);
    ExpectInvariants(T::HexRoot);
    EXPECT_EQ(Captions(hexFolder), QStringList{"b.hex"});
    EXPECT_EQ(Captions(Tree.Top(T::SourceRoot)), QStringList{"a.c"});
    EXPECT_EQ(Captions(Tree.Top(T::ImportRoot)), QStringList{"notes.txt"});
    Messages.clear();
    Lists.AddFilesByExtension({files[0], files[2]});
    EXPECT_EQ(Messages, (QStringList{"File \"a.c\"\ralready exists in the project.",
                                     "File \"notes.txt\"\ralready exists in the project."}));

    // A file node's new folder goes beside it, after the names already taken there.
    TTreeNode* hex = hexFolder->Child(0);
    EXPECT_EQ(Lists.NewFolderName(hex), "New Folder1");
    Tree.FTreeItem = hexFolder;
    Lists.AddFolder("New Folder1", T::HexRoot, false);
    EXPECT_EQ(Lists.NewFolderName(hex), "New Folder2");
    EXPECT_EQ(Lists.NewFolderName(Tree.Top(T::HexRoot)), "New Folder1");
}

} // namespace

namespace {

// A plug-in for any series without an MCU is always added; one for another series asks; one whose
// header cannot be read is not added.
TEST_F(TTreeFixture, PluginsAreCheckedAgainstTheProjectsModule) {
    if (SetupIDE.TypeModule.isEmpty())
        SetupIDE.LoadHWDefinition();
    SetupIDE.ControlFile = true;
    Project.FModuleType = 9; // an RM-4x module
    uint8_t series = 255;
    TPICType mcu = MCUUNKNOWN;
    bool readable = true;
    Lists.PluginHeader = [&](const QString&, uint8_t& s, TPICType& m) {
        s = series;
        m = mcu;
        return readable;
    };
    {
        TMessageRecorder none(7);
        EXPECT_TRUE(Lists.AddPlugFile(MakeFile("any.orva"), false, false));
        EXPECT_TRUE(none.Messages.empty());
    }
    series = 0; // RM-2x
    mcu = SetupIDE.TypeModule[9].Procesor.PIC;
    {
        TMessageRecorder no(7);
        EXPECT_FALSE(Lists.AddPlugFile(MakeFile("old.orva"), false, false));
        ASSERT_EQ(no.Messages.size(), 1u);
        EXPECT_EQ(
            no.Messages[0].Text,
            "An inconsistency occurred while adding file \"old.orva\" to the project.\rThe file is intended "
            "for TR module of type RM-2xMx, but RM-4xMx is selected at the project.\rAdd the file only if "
            "you plan to select a compatible TR type at the project in the future.\rDo you want to add the "
            "file to the project?");
    }
    readable = false;
    TMessageRecorder quiet(1);
    EXPECT_FALSE(Lists.AddPlugFile(MakeFile("bad.orva"), false, false));
    EXPECT_TRUE(quiet.Messages.empty());
    ASSERT_EQ(Project.PluginFile.size(), 1u);
    EXPECT_EQ(Project.PluginFile[0].Name, "any.orva");
    ExpectInvariants(T::PluginRoot);
}

} // namespace
