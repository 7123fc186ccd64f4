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

} // namespace
