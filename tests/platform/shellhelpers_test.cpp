/*
 * Checks the helpers that start desktop programs and those that report facts about files and the
 * machine. For the first group FakeDesktop puts recording scripts at the front of PATH, the helper
 * under test starts one of them, and Log waits for what it recorded. The other tests work on small
 * files in temporary folders and on the test program's own file.
 */
#include "platform/shellhelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Replaces the content of an existing file. A failed open only leaves this helper, so the calling
// test goes on after the failure is recorded.
void WriteText(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Stand-ins for the desktop's opener and terminal on PATH: each records its working folder and
// arguments, one per line, so the test sees exactly what was started.
class FakeDesktop {
public:
    FakeDesktop() : FOldPath(qgetenv("PATH")) {
        // The log appears whole (written aside, then renamed), so a reader never sees half of it.
        const QByteArray script =
            "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > \"$0.part\" && mv \"$0.part\" \"$0.log\"\n";
        for (const char* name : {"xdg-open", "x-terminal-emulator"}) {
            const QString path = Bin.filePath(QLatin1String(name));
            WriteText(path, script);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // The scripts' folder comes first so that they win over installed programs of the same
        // names; the old path stays behind it because the scripts themselves need mv.
        qputenv("PATH", QFile::encodeName(Bin.path()) + ":" + FOldPath);
    }
    ~FakeDesktop() { qputenv("PATH", FOldPath); }

    // The lines the program recorded, once it has run.
    QStringList Log(const char* name) const {
        const QString path = Bin.filePath(QLatin1String(name) + QStringLiteral(".log"));
        QElapsedTimer t;
        t.start();
        // The helper does not wait for the program it starts, so the log is polled for up to three
        // seconds. A timeout returns an empty list, which the size checks in the tests then
        // report.
        while (t.elapsed() < 3000) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly)) {
                const QByteArray all = f.readAll();
                if (all.endsWith('\n'))
                    return QString::fromUtf8(all).split('\n', Qt::SkipEmptyParts);
            }
            QThread::msleep(20);
        }
        return {};
    }

    QTemporaryDir Bin;

private:
    QByteArray FOldPath;
};

} // namespace

TEST(ShellHelpers, OpenPassesTheTargetAsOneArgument) {
    FakeDesktop desktop;
    QTemporaryDir dir;
    const QString name = dir.filePath("it's a; $(touch pwned) file.txt");
    WriteText(name, "x");
    ASSERT_TRUE(ShellOpen(name));
    const QStringList log = desktop.Log("xdg-open");
    // The working folder and a single argument make two lines; a name split at its spaces would
    // give more.
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[1], QUrl::fromLocalFile(name).toString(QUrl::FullyEncoded));
    EXPECT_FALSE(QFile::exists(QDir::current().filePath("pwned")));
    EXPECT_FALSE(ShellOpen(dir.filePath("missing.txt")));
}

TEST(ShellHelpers, OpenFileFallsBackToItsFolder) {
    FakeDesktop desktop;
    QTemporaryDir dir;
    ShellOpenFile(dir.filePath("sub folder/missing.c"));
    // The folder does not exist either, so nothing could be opened.
    QDir(dir.path()).mkdir("sub folder");
    ShellOpenFile(dir.filePath("sub folder/missing.c"));
    // Each run replaces the log, so this shows the latest start, made once the folder existed.
    const QStringList log = desktop.Log("xdg-open");
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[1], QUrl::fromLocalFile(dir.filePath("sub folder")).toString(QUrl::FullyEncoded));
}

TEST(ShellHelpers, CommandPromptStartsInTheFilesFolder) {
    FakeDesktop desktop;
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("my project");
    ASSERT_TRUE(OpenCommandPrompt(dir.filePath("my project/main.c")));
    const QStringList log = desktop.Log("x-terminal-emulator");
    ASSERT_EQ(log.size(), 1);
    // Both sides are resolved because the temporary folder may be reached through a link, which
    // pwd can report in either form.
    EXPECT_EQ(QDir(log[0]).canonicalPath(), QDir(dir.filePath("my project")).canonicalPath());
}

TEST(ShellHelpers, VirtualMachineFromTheDmiProductName) {
    QTemporaryDir dmi;
    // The folder is still empty here: without a product_name file the answer is no.
    EXPECT_FALSE(IsVirtualMachine(dmi.path()));
    const std::pair<const char*, bool> cases[] = {
        {"VMware Virtual Platform\n", true},
        {"Virtual Machine\n", true},
        {"VirtualBox\n", true},
        {"ThinkPad T14 Gen 3\n", false},
    };
    for (const auto& [name, expected] : cases) {
        WriteText(dmi.filePath("product_name"), name);
        EXPECT_EQ(IsVirtualMachine(dmi.path()), expected) << name;
    }
}

TEST(ShellHelpers, FileFacts) {
    QTemporaryDir dir;
    const QString file = dir.filePath("a.hex");
    WriteText(file, "0123456789");
    EXPECT_EQ(GetSizeOfFile(file), 10);
    // A missing file gives -1, which keeps it apart from an empty one of size 0.
    EXPECT_EQ(GetSizeOfFile(dir.filePath("none")), -1);

    // A file another program holds open for writing still gives its times.
    QFile writer(file);
    ASSERT_TRUE(writer.open(QIODevice::Append));
    QDateTime created, modified, accessed;
    EXPECT_TRUE(GetFileTimes(file, created, modified, accessed));
    EXPECT_TRUE(created.isValid() && modified.isValid() && accessed.isValid());
    EXPECT_LE(qAbs(modified.secsTo(QDateTime::currentDateTime())), 60);
    EXPECT_FALSE(GetFileTimes(dir.filePath("none"), created, modified, accessed));
    // The failed call must also clear the times the earlier successful call left in these
    // variables.
    EXPECT_FALSE(created.isValid() || modified.isValid() || accessed.isValid());

    // Only our own programs carry a version.
    EXPECT_EQ(GetFileVersionStr(file), "-");
    EXPECT_EQ(GetProgramVersion(file), "");
    // The running test program counts as one of them. The two forms differ in the minor number: 05
    // in the short one, plain 5 in the four-part one.
    EXPECT_EQ(GetProgramVersion(QCoreApplication::applicationFilePath()), "4.05");
    EXPECT_EQ(GetFileVersionStr(QCoreApplication::applicationFilePath()), "4.5.0.0");
}
