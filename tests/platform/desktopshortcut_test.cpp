/*
 * Runs CreateDesktopShortcut against a temporary folder standing in for the desktop and reads the
 * launcher file back as text. One test covers the entry's keys, the quoting of arguments and the
 * replacing of an earlier entry. The other covers folders that cannot be used and a name that
 * holds path separators.
 */
#include "platform/desktopshortcut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST(DesktopShortcutTest, WritesALauncherThatStartsTheProgramWithTheProject) {
    QTemporaryDir desktop;
    ASSERT_TRUE(desktop.isValid());
    const QString target = QStringLiteral("/opt/orva ide/ORVA_IDE");
    // The quotes and the dollar sign each get a backslash, which the file format doubles, so a
    // quote is stored as two backslashes and the quote; the percent sign is stored as %%.
    const QString project = QStringLiteral("/home/u/My \"best\" $HOME 100%/demo.orvaprj");
    ASSERT_TRUE(CreateDesktopShortcut(desktop.path(), target, {project},
                                      QStringLiteral("Launch ORVA IDE project. ") + project,
                                      QStringLiteral("demo"), 1));
    const QString file = desktop.filePath("demo.desktop");
    const QString text = ReadText(file);
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("\nName=demo\n"));
    // Quoted for the launcher, then the backslashes of the quoting escaped for the file.
    EXPECT_TRUE(text.contains(
        "\nExec=\"/opt/orva ide/ORVA_IDE\" \"/home/u/My \\\\\"best\\\\\" \\\\$HOME 100%%/demo.orvaprj\"\n"))
        << qPrintable(text);
    EXPECT_TRUE(text.contains("\nPath=/opt/orva ide\n"));
    EXPECT_TRUE(text.contains("\nIcon=/opt/orva ide/orvaprj.ico\n"));
    EXPECT_TRUE(QFileInfo(file).permissions() & QFile::ExeOwner);

    // A second shortcut of the same name replaces the first; icon kind 0 and others.
    ASSERT_TRUE(CreateDesktopShortcut(desktop.path(), "/bin/ide", {}, "d", "demo", 0));
    EXPECT_TRUE(ReadText(file).contains("\nIcon=/bin/raveziv.izi\n"));
    EXPECT_TRUE(ReadText(file).contains("\nExec=/bin/ide\n"));
    ASSERT_TRUE(CreateDesktopShortcut(desktop.path(), "/bin/ide", {}, "d", "demo", 2));
    EXPECT_FALSE(ReadText(file).contains("Icon="));
    // Three calls with one name leave one visible file, so replacing makes no numbered copies.
    EXPECT_EQ(QDir(desktop.path()).entryList(QDir::Files).size(), 1);
}

TEST(DesktopShortcutTest, NoDesktopFolderWritesNothingAndTheNameStaysInTheFolder) {
    QTemporaryDir desktop;
    EXPECT_FALSE(CreateDesktopShortcut(QString(), "/bin/ide", {}, "d", "demo", 1));
    EXPECT_FALSE(CreateDesktopShortcut(desktop.filePath("missing"), "/bin/ide", {}, "d", "demo", 1));
    ASSERT_TRUE(CreateDesktopShortcut(desktop.path(), "/bin/ide", {}, "d", "../up/demo", 1));
    EXPECT_TRUE(QFileInfo::exists(desktop.filePath(".._up_demo.desktop")));
    // The slashes became underscores, but the name still starts with a dot, so a listing without
    // QDir::Hidden would miss it.
    EXPECT_EQ(QDir(desktop.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}
