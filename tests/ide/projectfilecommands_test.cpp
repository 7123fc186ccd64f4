#include "ide/shell/projectfilecommands.h"
#include "project/desktoplayouts.h"
#include "state/project.h"
#include "testsupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// The project continues under the new name with ".orvaprj", the old file stays as it was, and
// the user's own desktops come along; the built-in ones stay in the settings.
TEST(SaveProjectAs, WritesTheNewFileCopiesOwnDesktopsAndReopensIt) {
    TTempDataDir data;
    TProject project;
    CurrentProject = &project;
    const QString old = data.File("demo.orvaprj");
    QFile::copy(TestDataPath("project/roundtrip.orvaprj"), old);
    QFile::setPermissions(old, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_TRUE(project.LoadFilePrj(old));
    const QStringList names{"<none>", "Edit Default Layout", "Debug Default Layout", "Terminal Default Layout",
                            "Mine"};
    TDesktopLayouts::SaveLayout("Mine", "layout-bytes", names, old);
    const QByteArray oldBytes = [&] {
        QFile f(old);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    QStringList reopened;
    TSaveProjectAs saveAs;
    saveAs.Reopen = [&](const QString& name) {
        reopened << name;
        return project.LoadFilePrj(name);
    };
    TMessageRecorder answers(1);
    EXPECT_TRUE(saveAs.Run(data.File("renamed.txt"), names));
    const QString renamed = data.File("renamed.orvaprj");
    EXPECT_EQ(reopened, QStringList{renamed});
    EXPECT_EQ(project.FFileName, renamed);
    EXPECT_EQ(TDesktopLayouts::LoadLayout("Mine", renamed), "layout-bytes");
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), oldBytes);
    CurrentProject = nullptr;
}

class SaveProjectAsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        CurrentProject = &Project;
        Old = Data.File("demo.orvaprj");
        QFile::copy(TestDataPath("project/roundtrip.orvaprj"), Old);
        QFile::setPermissions(Old, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ASSERT_TRUE(Project.LoadFilePrj(Old));
        TDesktopLayouts::SaveLayout("Mine", "layout-bytes", Names, Old);
        SaveAs.Reopen = [this](const QString& name) { return Project.LoadFilePrj(name); };
    }
    void TearDown() override { CurrentProject = nullptr; }

    TTempDataDir Data;
    TProject Project;
    QString Old;
    const QStringList Names{"<none>", "Edit Default Layout", "Debug Default Layout",
                            "Terminal Default Layout", "Mine"};
    TSaveProjectAs SaveAs;
};

// Saved onto its own file (the replace question answered Yes), the project keeps its own desktops.
TEST_F(SaveProjectAsFixture, OntoItsOwnFileKeepsItsDesktops) {
    TMessageRecorder answers(1);
    EXPECT_TRUE(SaveAs.Run(Old, Names));
    EXPECT_EQ(Project.FFileName, Old);
    EXPECT_EQ(TDesktopLayouts::LoadLayout("Mine", Old), "layout-bytes");
}

// Cancel at the question about the source's edits: no copy is written and the project keeps its
// name and file; a later answer closes without asking it a second time.
TEST_F(SaveProjectAsFixture, CancelAtTheSourceQuestionWritesNothing) {
    int asked = 0;
    bool cancel = true;
    Project.OnCloseEditFiles = [&](TButtonType) {
        ++asked;
        return !cancel;
    };
    const QString name = Project.FName;
    const QString copy = Data.File("copy.orvaprj");
    TMessageRecorder answers(1);
    EXPECT_FALSE(SaveAs.Run(copy, Names));
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_EQ(Project.FName, name);
    EXPECT_EQ(Project.FFileName, Old);
    EXPECT_EQ(asked, 1);

    cancel = false;
    EXPECT_TRUE(SaveAs.Run(copy, Names));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Project.FFileName, copy);
    EXPECT_EQ(Project.FName, "copy");
    EXPECT_TRUE(Project.OnCloseEditFiles);
}

// A write that fails leaves the project under its old name.
TEST_F(SaveProjectAsFixture, FailedWriteKeepsTheName) {
    const QString name = Project.FName;
    TMessageRecorder answers(1);
    EXPECT_FALSE(SaveAs.Run(Data.File("no/such/folder/x.orvaprj"), Names));
    EXPECT_EQ(Project.FName, name);
    EXPECT_EQ(Project.FFileName, Old);
}

} // namespace
