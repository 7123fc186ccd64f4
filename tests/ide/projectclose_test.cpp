/*
 * Closes a project with unsaved changes under each answer to the save question, and checks whether
 * its data is kept or cleared.
 */
#include "ide/shell/projectclose.h"
#include "state/project.h"
#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

struct TCloseFixture : ::testing::Test {
    TTempDataDir Data;
    TProject Project;
    TCloseFixture() {
        // The global points at a member of the fixture, so the destructor has to reset it.
        CurrentProject = &Project;
        Project.FName = "demo";
        Project.FModifi = true;
        // One entry gives the close something to clear.
        Project.SourceFile.push_back({});
    }
    ~TCloseFixture() override { CurrentProject = nullptr; }
};

// The user asked to save; when the file cannot be written the project and its changes stay.
TEST_F(TCloseFixture, ASaveThatFailsKeepsTheProjectOpen) {
    Project.FFileName = Data.File("no-such-folder/demo.orvaprj");
    // The recorder's number is the answer given to the question: 1 is yes, 2 cancel and 7 no.
    TMessageRecorder yes(1);
    EXPECT_FALSE(CloseCurrentProject(cbCancelNoYes));
    EXPECT_EQ(Project.FName, "demo");
    EXPECT_TRUE(Project.FModifi);
    EXPECT_EQ(Project.SourceFile.size(), 1u);
}

TEST_F(TCloseFixture, CancelKeepsItOpenAndNoClosesWithoutSaving) {
    Project.FFileName = Data.File("demo.orvaprj");
    {
        TMessageRecorder cancel(2);
        EXPECT_FALSE(CloseCurrentProject(cbCancelNoYes));
        EXPECT_EQ(Project.FName, "demo");
    }
    TMessageRecorder no(7);
    EXPECT_TRUE(CloseCurrentProject(cbCancelNoYes));
    EXPECT_TRUE(Project.FName.isEmpty());
    EXPECT_TRUE(Project.SourceFile.empty());
    EXPECT_FALSE(QFile::exists(Data.File("demo.orvaprj")));
}

} // namespace
