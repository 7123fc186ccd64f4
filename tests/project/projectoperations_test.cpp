/*
 * Exercises closing a project, adding HEX images and cleaning build outputs, on real files in a
 * temporary folder. Two fixtures prepare a named project; the tests then call CloseProject,
 * AddHexaFile or CleanTarget and check the project's lists, its tree nodes, the output lines and
 * the disk. A TMessageRecorder plays the user: it is built with the answer to give (1 agrees, 2
 * cancels, 7 declines) and keeps the messages shown. SetupIDE and CurrentProject outlive a single
 * test, so the fixtures reset what they change there and the tests set the values they depend on.
 */
#include "outputlines.h"
#include "project/projectfilelists.h"
#include "project/projecttree.h"
#include "state/project.h"
#include "state/setupide.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

struct TCloseFixture : ::testing::Test {
    TTempDataDir Data;
    TProject Project;
    TCloseFixture() {
        // The global points into this fixture, so the destructor has to clear it before Project is
        // gone.
        CurrentProject = &Project;
        Project.FName = "demo";
        Project.FModifi = true;
        Project.Files->AddCsourceFile(Data.File("main.c"), false, true, false);
        // Set again after the add, so the tests start from a changed project whatever the add left
        // in the flag.
        Project.FModifi = true;
    }
    ~TCloseFixture() override { CurrentProject = nullptr; }
};

// The user asked to save; when the file cannot be written the project and its changes stay.
TEST_F(TCloseFixture, ASaveThatFailsKeepsTheProjectOpen) {
    // The parent folder is not created, so the file cannot be opened for writing and the save
    // fails.
    Project.FFileName = Data.File("no-such-folder/demo.orvaprj");
    TMessageRecorder yes(1);
    EXPECT_FALSE(Project.CloseProject(false, cbCancelNoYes));
    EXPECT_EQ(Project.FName, "demo");
    EXPECT_TRUE(Project.FModifi);
    EXPECT_EQ(Project.SourceFile.size(), 1u);
    EXPECT_EQ(Project.Tree->Top(TProjectTree::SourceRoot)->Count(), 1);
}

TEST_F(TCloseFixture, CancelKeepsItOpenAndNoClosesWithoutSaving) {
    Project.FFileName = Data.File("demo.orvaprj");
    int closed = 0;
    // Starts as true so that the final false can only come from the callback, which receives
    // CloseProject's first argument.
    bool reopened = true;
    Project.OnClosed = [&](bool open) {
        ++closed;
        reopened = open;
    };
    {
        TMessageRecorder cancel(2);
        EXPECT_FALSE(Project.CloseProject(false, cbCancelNoYes));
        EXPECT_EQ(Project.FName, "demo");
        EXPECT_EQ(closed, 0);
    }
    TMessageRecorder no(7);
    EXPECT_TRUE(Project.CloseProject(false, cbCancelNoYes));
    EXPECT_TRUE(Project.FName.isEmpty());
    EXPECT_TRUE(Project.SourceFile.empty());
    EXPECT_EQ(Project.Tree->Top(TProjectTree::SourceRoot)->Count(), 0);
    EXPECT_EQ(Project.Tree->FTreeItem, nullptr);
    // Answering no leaves nothing on disk, yet the path is still remembered as the recent project
    // and named in the closing line.
    EXPECT_FALSE(QFile::exists(Data.File("demo.orvaprj")));
    EXPECT_EQ(SetupIDE.ProjectRecentFile, Data.File("demo.orvaprj"));
    EXPECT_TRUE(OutputLines().contains("Project closed: <B>" + Data.File("demo.orvaprj") + "</B>"));
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(reopened);
}

// With no project open only the recent file is forgotten; the window still hears of it.
TEST_F(TCloseFixture, ClosingWithoutAProjectForgetsTheLastOne) {
    Project.FName.clear();
    Project.FModifi = false;
    SetupIDE.ProjectRecentFile = "old.orvaprj";
    // The opposite start value to the test above, because here true is passed to CloseProject and
    // must arrive in the callback.
    bool reopened = false;
    Project.OnClosed = [&](bool open) { reopened = open; };
    EXPECT_TRUE(Project.CloseProject(true, cbCancelNoYes));
    EXPECT_TRUE(SetupIDE.ProjectRecentFile.isEmpty());
    EXPECT_TRUE(reopened);
}

TEST_F(TCloseFixture, DisconnectedProgrammersAreReportedOnce) {
    // An unchanged project leaves nothing to save, so only the programmer messages matter here.
    Project.FModifi = false;
    Project.FFileName = Data.File("demo.orvaprj");
    Project.FRFProgramingStatus = Project.FViewInfoDisConnectRFProg = true;
    Project.FRAKTStatus = Project.FViewInfoDisConnectRAKT = true;
    TMessageRecorder quiet;
    EXPECT_TRUE(Project.CloseProject(false, cbCancelNoYes));
    const QStringList lines = OutputLines();
    // Guards the subtraction below. Only the tail is compared: with 5 lines, mid(3) yields the
    // last two, and earlier output does not matter.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.mid(lines.size() - 2),
              (QStringList{"<FONT color=\"#D20000\">RF Programmer disconnected</FONT>",
                           "<FONT color=\"#D20000\">RAKT disconnected</FONT>"}));
    // Clearing these flags is what keeps a later close from repeating the messages, while the
    // connect message is armed again.
    EXPECT_FALSE(Project.FViewInfoDisConnectRFProg);
    EXPECT_FALSE(Project.FViewInfoDisConnectRAKT);
    EXPECT_TRUE(Project.FViewInfoConnectRAKT);
}

} // namespace

namespace {

struct THexFixture : ::testing::Test {
    TTempDataDir Data;
    TProject Project;
    TPICType FilePic = MCUUNKNOWN;
    THexFixture() {
        // The module table lives in the global SetupIDE, so it is loaded only if an earlier test
        // has not filled it.
        if (SetupIDE.TypeModule.isEmpty())
            SetupIDE.LoadHWDefinition();
        Project.FName = "demo";
        Project.FFileName = Data.File("demo.orvaprj");
        Project.FModuleType = 9;
        // Reads FilePic at call time, so a test can choose the image's MCU after construction and
        // needs no real HEX content.
        Project.Files->HexPicType = [this](const QString&) { return FilePic; };
    }
    TPICType ProjectPic() const { return SetupIDE.TypeModule[Project.FModuleType].Procesor.PIC; }
    // A test switches the check off in the global setup; without this, later tests would run
    // unchecked.
    ~THexFixture() override { SetupIDE.ControlFile = true; }
};

// An image for another MCU is added only when the user agrees, or when files are not checked.
TEST_F(THexFixture, AnImageForAnotherModuleIsAddedOnlyWhenTheUserAgrees) {
    // Picks an MCU that differs from the project's whichever module is set: PIC16F886 if the
    // project has PIC16LF88, otherwise PIC16LF88.
    FilePic = ProjectPic() == PIC16LF88 ? PIC16F886 : PIC16LF88;
    {
        TMessageRecorder no(7);
        EXPECT_FALSE(Project.AddHexaFile(Data.File("a.hex"), false, false, true, false));
        ASSERT_EQ(no.Messages.size(), 1u);
        EXPECT_TRUE(
            no.Messages[0].Text.startsWith("An inconsistency occurred while adding file \"a.hex\" to "
                                           "the project.\rThe file is intended for TR module of type "));
        EXPECT_TRUE(Project.HexaFile.empty());
    }
    SetupIDE.ControlFile = false;
    // Would decline if asked, so a successful add also proves that no question came up.
    TMessageRecorder none(7);
    EXPECT_TRUE(Project.AddHexaFile(Data.File("a.hex"), false, false, true, false));
    EXPECT_TRUE(none.Messages.empty());
    ASSERT_EQ(Project.HexaFile.size(), 1u);
    EXPECT_EQ(Project.HexaFile[0].ProcType, FilePic);
    EXPECT_EQ(Project.FSelectHexaFileIndex, 0);
}

// A rebuilt image already in the project is used again and no longer missing; a clean without
// deletion marks it missing in the list and on its node.
TEST_F(THexFixture, CleanTargetMarksTheBuiltImageMissingAndARebuildBringsItBack) {
    FilePic = ProjectPic();
    EXPECT_TRUE(Project.AddHexaFile(Data.File("main.hex"), false, false, true, false));
    EXPECT_TRUE(Project.AddHexaFile(Data.File("other.hex"), false, false, true, false));
    TFileInPrj source;
    source.Name = "main.c";
    source.AbsPath = Data.File("main.c");
    // The image is matched through the source's base name: main.c leads to main.hex at index 0.
    EXPECT_TRUE(Project.CleanTarget(source, false));
    EXPECT_FALSE(Project.HexaFile[0].Exists);
    TTreeNode* node = Project.Tree->Top(TProjectTree::HexRoot)->Child(0);
    EXPECT_EQ(node->Caption, "<html><B><FONT color=\"#D20000\">main.hex</FONT></B>");
    EXPECT_EQ(node->Hint, "File not found - " + Data.File("main.hex"));

    TMessageRecorder quiet(1);
    // False means no new entry was made, although the existing one is updated. The file is not on
    // disk here, so Exists comes from the add itself.
    EXPECT_FALSE(Project.AddHexaFile(Data.File("main.hex"), false, false, true, false));
    EXPECT_TRUE(quiet.Messages.empty());
    EXPECT_TRUE(Project.HexaFile[0].Exists);
    EXPECT_TRUE(Project.HexaFile[0].Using);
    EXPECT_FALSE(Project.HexaFile[1].Using);
    EXPECT_EQ(Project.FSelectHexaFileIndex, 0);
    // The pointer taken before the rebuild is still the image's node, so the entry is refreshed in
    // place.
    EXPECT_EQ(node->Caption, "main.hex");

    TFileInPrj stranger;
    stranger.AbsPath = Data.File("nothing.c");
    // The project lists no nothing.hex, so there is no target to clean.
    EXPECT_FALSE(Project.CleanTarget(stranger, false));
}

TEST_F(THexFixture, CleanTargetDeletesOnlyTheOutputsEvenReadOnlyOnes) {
    // Opening for writing creates empty files; each is closed when f leaves the loop body.
    for (const char* name : {"main.c", "main.hex", "main.lst", "main.err", "main.h", "other.hex"}) {
        QFile f(Data.File(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // On some platforms a read-only file cannot be deleted until its permissions change.
    QFile::setPermissions(Data.File("main.hex"), QFileDevice::ReadOwner);
    TFileInPrj source;
    source.Name = "main.c";
    source.AbsPath = Data.File("main.c");
    EXPECT_TRUE(Project.CleanTarget(source, true));
    for (const char* gone : {"main.hex", "main.lst", "main.err"})
        EXPECT_FALSE(QFile::exists(Data.File(gone))) << gone;
    // main.h shares the base name but is no output, and other.hex is an output of another source.
    for (const char* kept : {"main.c", "main.h", "other.hex"})
        EXPECT_TRUE(QFile::exists(Data.File(kept))) << kept;
    EXPECT_EQ(OutputLines().last(), "Target cleaned: <B>main.*</B>");
}

} // namespace

namespace {

// A hand-written file the project lists is never taken for an output; outputs outside the
// project's folder go only when the user agrees.
TEST_F(THexFixture, CleanTargetKeepsListedFilesAndAsksOutsideTheProjectFolder) {
    QDir().mkpath(Data.File("prj"));
    // Moves the project into prj, which makes the sibling folder elsewhere lie outside it.
    Project.FFileName = Data.File("prj/demo.orvaprj");
    QDir().mkpath(Data.File("elsewhere"));
    for (const char* name :
         {"prj/main.c", "prj/main.asm", "prj/main.lst", "elsewhere/far.c", "elsewhere/far.hex"}) {
        QFile f(Data.File(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Shares its base name with main.c, so only this entry in ImportFile tells it apart from a
    // generated listing.
    TFileInPrj asmFile;
    asmFile.Name = "main.asm";
    asmFile.AbsPath = Data.File("prj/main.asm");
    asmFile.FileType = anyFile;
    Project.ImportFile.push_back(asmFile);
    TFileInPrj source;
    source.Name = "main.c";
    source.AbsPath = Data.File("prj/main.c");
    {
        // Declining would keep main.lst, so its removal shows that outputs inside the project
        // folder go without a question.
        TMessageRecorder none(7);
        EXPECT_TRUE(Project.CleanTarget(source, true));
        EXPECT_TRUE(none.Messages.empty());
    }
    EXPECT_TRUE(QFile::exists(Data.File("prj/main.asm")));
    EXPECT_FALSE(QFile::exists(Data.File("prj/main.lst")));

    TFileInPrj far;
    far.Name = "far.c";
    far.AbsPath = Data.File("elsewhere/far.c");
    {
        TMessageRecorder no(7);
        // Refusal makes the whole clean report false and leaves far.hex in place; the same call
        // succeeds below once the answer is 1.
        EXPECT_FALSE(Project.CleanTarget(far, true));
        EXPECT_EQ(no.Messages.size(), 1u);
        EXPECT_TRUE(QFile::exists(Data.File("elsewhere/far.hex")));
    }
    TMessageRecorder yes(1);
    EXPECT_TRUE(Project.CleanTarget(far, true));
    EXPECT_FALSE(QFile::exists(Data.File("elsewhere/far.hex")));
    EXPECT_TRUE(QFile::exists(Data.File("elsewhere/far.c")));
}

} // namespace
