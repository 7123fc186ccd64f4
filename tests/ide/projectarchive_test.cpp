/*
 * Archives a small project made on disk, then unpacks the result with the external 7z program and
 * compares the files found. The fixture fills the current project with awkward entries, Request
 * supplies a standard order that each test adjusts, and ArchiveProject does the work in a
 * temporary folder of the fixture's own. The tests then check the archive's contents, what was
 * noted in the project and the log, and that the working folder is empty again. 7z has to be
 * installed for them to run.
 */
#include "ide/shell/projectarchive.h"

#include "state/project.h"
#include "support/outputlines.h"
#include "support/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Creates missing parent folders first. A failed assertion leaves just this helper, not the test
// that called it.
void WriteText(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// The parent is an index into the same list, with -1 for the top level: in SetUp the entry with
// parent 0 lies in the folder "lib", which is entry 0.
TFileInPrj Item(const QString& name, const QString& path, int32_t parent, TFileType type = cFile) {
    TFileInPrj e;
    e.Name = name;
    e.AbsPath = path;
    e.Parent = parent;
    e.FileType = type;
    return e;
}

// Hidden files are included so that stray ones show up as well. The list is sorted because the
// iterator promises no order.
QStringList FilesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Waits up to 30 seconds and returns the exit code of 7z, where 0 means success; a crash gives -1.
int Run7z(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("7z"), args);
    p.waitForFinished(30000);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A project "demo" with a source tree holding a folder, two items named main.c at the top, one in
// the folder, a missing file and an item whose name tries to climb out of the archive.
class ProjectArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid() && Temp.isValid());
        // Stays null when a current project already existed, and TearDown then leaves that one
        // alone. The tests work through P in both cases.
        Project = CurrentProject ? nullptr : CreateCurrentProject();
        P = CurrentProject;
        const QString src = Dir.filePath(QStringLiteral("src"));
        WriteText(src + "/a/main.c", "int a;");
        WriteText(src + "/b/main.c", "int b;");
        WriteText(src + "/lib/main.c", "int lib;");
        WriteText(src + "/evil.c", "int evil;");
        WriteText(Dir.filePath("plug.bin"), "plugin");
        P->FName = QStringLiteral("demo");
        P->FFileName = Dir.filePath(QStringLiteral("demo.orvaprj"));
        // Positions matter: entry 3 is the second main.c at the top level, the one that must be
        // renamed, and a test reads its ArchivePath by that index. Entry 4 has no file on disk.
        P->SourceFile = {Item("lib", QString(), -1, fFolder),   Item("main.c", src + "/lib/main.c", 0),
                         Item("main.c", src + "/a/main.c", -1), Item("main.c", src + "/b/main.c", -1),
                         Item("gone.c", src + "/gone.c", -1),   Item("../../evil.c", src + "/evil.c", -1)};
        P->PluginFile = {Item("plug.bin", Dir.filePath("plug.bin"), -1, orvaFile)};
        // Lowered after the setup, so that a test can see archiving raise it.
        P->FModifi = false;
    }
    void TearDown() override {
        if (Project)
            FreeCurrentProject();
    }

    TArchiveRequest Request(const QString& name) const {
        TArchiveRequest r;
        r.ArchiveFile = Dir.filePath(name);
        r.Groups = agSource | agLogs;
        r.Comment = QStringLiteral("Archived for a test");
        r.TempFolder = Temp.path();
        r.WriteLogs = [](const QString& folder) { WriteText(folder + "/Output.txt", "log"); };
        return r;
    }

    // Dir holds the project and the finished archive, Temp is the working folder that must end up
    // empty, and Out takes the unpacked files.
    QTemporaryDir Dir, Temp, Out;
    TProject* Project = nullptr;
    TProject* P = nullptr;
    // The Output log's lines written since the test began, without their time stamps.
    static QStringList NewLogLines() { return OutputLines(); }
    // The initializer clears the Output log while the fixture is being built, before SetUp, so
    // every test starts with an empty log.
    bool FLogCleared = (OutputLogs().LogOut.Clear(), true);
};

} // namespace

TEST_F(ProjectArchiveTest, ArchiveHoldsTheChosenGroupsWithDuplicatesRenamed) {
    // The ending typed by the user is replaced: "demo_archive.typed" becomes "demo_archive.zip".
    TArchiveRequest r = Request(QStringLiteral("demo_archive.typed"));
    QString error;
    ASSERT_TRUE(ArchiveProject(*P, r, &error)) << error.toStdString();
    const QString zip = Dir.filePath(QStringLiteral("demo_archive.zip"));
    ASSERT_TRUE(QFileInfo::exists(zip));
    ASSERT_EQ(Run7z({QStringLiteral("x"), QStringLiteral("-o") + Out.path(), zip}), 0);
    // The missing gone.c is left out without failing the archive, the climbing name shrinks to
    // evil.c inside Source, and plug.bin is absent because its group was not chosen. The main.c in
    // lib keeps its name, as it clashes with nothing in its folder.
    EXPECT_EQ(FilesBelow(Out.path()),
              (QStringList{"demo/Logs/Output.txt", "demo/Source/evil.c", "demo/Source/lib/main.c",
                           "demo/Source/main(1).c", "demo/Source/main.c", "demo/demo.orvaprj"}));
    EXPECT_EQ(ReadFileBytes(Out.filePath("demo/Source/main(1).c")), "int b;");
    // The archived project file points at the archived copies.
    const QByteArray prj = ReadFileBytes(Out.filePath("demo/demo.orvaprj"));
    EXPECT_FALSE(prj.isEmpty());
    EXPECT_EQ(P->SourceFile[3].ArchivePath.section('/', -2), QStringLiteral("Source/main(1).c"));
    // Nothing escaped the working folder, which is gone.
    EXPECT_TRUE(QDir(Temp.path()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath("evil.c")));
    // The chosen groups and the target folder are kept in the project, which therefore counts as
    // modified.
    EXPECT_EQ(P->FArchiveData, agSource | agLogs);
    EXPECT_EQ(P->FArchiveDir, Dir.path());
    EXPECT_TRUE(P->FModifi);
    EXPECT_EQ(P->FName, QStringLiteral("demo"));
    EXPECT_EQ(NewLogLines().value(0), QStringLiteral("Project archived: <B>%1</B>").arg(zip));
}

TEST_F(ProjectArchiveTest, PasswordProtectsTheEntries) {
    TArchiveRequest r = Request(QStringLiteral("secret.zip"));
    r.Password = QStringLiteral("pa55word");
    r.Groups = agPlugins;
    QString error;
    ASSERT_TRUE(ArchiveProject(*P, r, &error)) << error.toStdString();
    const QString zip = Dir.filePath(QStringLiteral("secret.zip"));
    // A wrong password must make the integrity test fail, which shows that the entries are
    // encrypted.
    EXPECT_NE(Run7z({QStringLiteral("t"), QStringLiteral("-pwrong"), zip}), 0);
    ASSERT_EQ(
        Run7z({QStringLiteral("x"), QStringLiteral("-ppa55word"), QStringLiteral("-o") + Out.path(), zip}),
        0);
    EXPECT_EQ(FilesBelow(Out.path()), (QStringList{"demo/Plug-ins/plug.bin", "demo/demo.orvaprj"}));
    EXPECT_EQ(ReadFileBytes(Out.filePath("demo/Plug-ins/plug.bin")), "plugin");
    // The file's text may not stand readable in the archive. The check is not upset by the entry
    // names, since neither "Plug-ins" nor "plug.bin" contains "plugin".
    EXPECT_FALSE(ReadFileBytes(zip).contains("plugin"));
}

TEST_F(ProjectArchiveTest, FailureKeepsTheOldArchiveAndRemovesTheWorkingFolder) {
    WriteText(Dir.filePath("old.zip"), "old");
    TArchiveRequest r = Request(QStringLiteral("old.zip"));
    // The exception thrown by the callback does not reach the caller: ArchiveProject returns false
    // and hands its text back as the error.
    r.WriteLogs = [](const QString&) { throw std::runtime_error("log cannot be written"); };
    QString error;
    EXPECT_FALSE(ArchiveProject(*P, r, &error));
    EXPECT_EQ(error, QStringLiteral("log cannot be written"));
    EXPECT_EQ(ReadFileBytes(Dir.filePath("old.zip")), "old");
    EXPECT_TRUE(QDir(Temp.path()).isEmpty());
    EXPECT_TRUE(NewLogLines().isEmpty());

    // A new request brings back the working log writer, so this time the failure comes from the
    // target folder, which does not exist.
    r = Request(QStringLiteral("no/such/folder/x.zip"));
    EXPECT_FALSE(ArchiveProject(*P, r, &error));
    EXPECT_TRUE(QDir(Temp.path()).isEmpty());
}

TEST_F(ProjectArchiveTest, NamesAndComment) {
    const QDateTime at(QDate(2017, 3, 5), QTime(14, 3, 9));
    // The proposed name puts the year first, the comment the day first; single digits get a
    // leading zero in both.
    EXPECT_EQ(ArchiveProposedName(QStringLiteral("demo"), at), QStringLiteral("demo_170305_140309"));
    EXPECT_TRUE(ArchiveDefaultComment(QStringLiteral("demo"), at)
                    .startsWith(QStringLiteral("05.03.2017 14:03:09  Project: demo  ORVA IDE: ")));
    // An ending after the last dot is replaced, and a name without one gets .zip added.
    EXPECT_EQ(ArchiveFileName(QStringLiteral("/d/a.b")), QStringLiteral("/d/a.zip"));
    EXPECT_EQ(ArchiveFileName(QStringLiteral("/d/a")), QStringLiteral("/d/a.zip"));
    // What counts is the part after the last slash or backslash. If that is empty, as in "/abs/",
    // or is "..", the name becomes "_", so an entry cannot climb out of its folder.
    const struct {
        const char* Name;
        const char* Safe;
    } names[] = {{"main.c", "main.c"},  {"../../x.c", "x.c"}, {"..", "_"},
                 {"a\\..\\b.c", "b.c"}, {"/abs/", "_"},       {"", "_"}};
    for (const auto& n : names)
        EXPECT_EQ(ArchiveSafeName(QLatin1String(n.Name)), QLatin1String(n.Safe)) << n.Name;
}

// A project whose name has letters outside ASCII is archived with the comment the dialog proposes;
// the comment reads back as typed.
TEST_F(ProjectArchiveTest, NonAsciiNameAndComment) {
    P->FName = QStringLiteral("Prøj ü");
    TArchiveRequest r = Request(QStringLiteral("Prøj ü_archive.zip"));
    r.Groups = agPlugins;
    r.Comment = ArchiveDefaultComment(P->FName, QDateTime::currentDateTime());
    QString error;
    ASSERT_TRUE(ArchiveProject(*P, r, &error)) << error.toStdString();
    const QString zip = Dir.filePath(QStringLiteral("Prøj ü_archive.zip"));
    ASSERT_EQ(Run7z({QStringLiteral("x"), QStringLiteral("-o") + Out.path(), zip}), 0);
    EXPECT_EQ(FilesBelow(Out.path()), (QStringList{QStringLiteral("Prøj ü/Plug-ins/plug.bin"),
                                                   QStringLiteral("Prøj ü/Prøj ü.orvaprj")}));
    // Run7z returns just the exit code, while this check needs the listing itself, where 7z prints
    // the archive's comment.
    QProcess list;
    list.start(QStringLiteral("7z"), {QStringLiteral("l"), zip});
    list.waitForFinished(30000);
    EXPECT_TRUE(QString::fromUtf8(list.readAllStandardOutput()).contains(r.Comment));
}

// A password with letters beyond ASCII opens the archive when typed into an unpacking tool, as the
// protected configuration files' passwords do.
TEST_F(ProjectArchiveTest, NonAsciiPasswordOpensTheArchive) {
    TArchiveRequest r = Request(QStringLiteral("locked.zip"));
    r.Groups = agPlugins;
    // The euro sign does not exist in Latin-1, so the password tests more than the accented
    // letters would alone.
    r.Password = QStringLiteral("pässwörd€");
    QString error;
    ASSERT_TRUE(ArchiveProject(*P, r, &error)) << error.toStdString();
    const QString zip = Dir.filePath(QStringLiteral("locked.zip"));
    ASSERT_EQ(Run7z({QStringLiteral("x"), QStringLiteral("-p") + r.Password,
                     QStringLiteral("-o") + Out.path(), zip}),
              0);
    EXPECT_EQ(ReadFileBytes(Out.filePath("demo/Plug-ins/plug.bin")), "plugin");
}
