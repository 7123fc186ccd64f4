#include "platform/folderfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The folder reading answers as a look at each path would: regular files and links to them are
// files; folders, broken links and names that are not there are not.
TEST(FolderFiles, AnswersAsAStatOfEachPath) {
    QTemporaryDir dir;
    const QString root = dir.path();
    QDir(root).mkpath("sub/inner");
    for (const char* name : {"a.c", "sub/b.c", ".hidden"}) {
        QFile f(root + '/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(root + "/a.c", root + "/sub/link.c"));
    ASSERT_TRUE(QFile::link(root + "/gone.c", root + "/sub/broken.c"));
    const struct {
        const char* Path;
        bool IsFile;
    } cases[] = {
        {"a.c", true},          {"sub/b.c", true},    {".hidden", true},        {"sub/link.c", true},
        {"sub/broken.c", false}, {"sub/inner", false}, {"sub/missing.c", false}, {"nofolder/x.c", false},
        {"sub/./b.c", true},
    };
    TFolderFiles files;
    for (int round = 0; round < 2; ++round) // the second round answers from the folders read
        for (const auto& c : cases)
            EXPECT_EQ(files.IsFile(root + '/' + c.Path), c.IsFile) << c.Path << " round " << round;

    // A folder that can be passed through but not listed still has its files found.
    QFile::setPermissions(root + "/sub", QFileDevice::ExeOwner);
    TFolderFiles unlisted;
    EXPECT_TRUE(unlisted.IsFile(root + "/sub/b.c"));
    EXPECT_FALSE(unlisted.IsFile(root + "/sub/missing.c"));
    QFile::setPermissions(root + "/sub", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
