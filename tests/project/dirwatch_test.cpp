#include "project/dirwatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using TEvent = std::pair<TWatchAction, QString>;

// A watcher on a temporary folder that records what it reports and on which thread.
struct TWatchFixture {
    QTemporaryDir Dir;
    TDirWatch Watch;
    std::vector<TEvent> Events;
    std::vector<std::pair<int, QString>> Errors;
    int Changes = 0;
    bool OffThread = false;

    TWatchFixture() {
        Watch.OnNotify = [this](TDirWatch*, TWatchAction a, const QString& name) {
            OffThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
            Events.emplace_back(a, name);
        };
        Watch.OnError = [this](TDirWatch*, int code, const QString& text) {
            Errors.emplace_back(code, text);
        };
        Watch.OnChange = [this](TDirWatch*) { ++Changes; };
        Watch.SetDirectory(Dir.path());
    }

    QString Path(const QString& name) const { return Dir.filePath(name); }

    // Serves events until the condition holds; the bound only matters when a test fails, and is
    // generous because a busy machine delivers file events late.
    template <typename F> bool WaitFor(F condition) {
        QElapsedTimer t;
        t.start();
        while (!condition() && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return condition();
    }
    void Settle() {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 150)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    bool Has(TWatchAction a, const QString& name) const {
        return std::find(Events.begin(), Events.end(), TEvent(a, name)) != Events.end();
    }
};

void WriteFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
    f.write(data);
}

} // namespace

TEST(DirWatch, StartNeedsAFolderThatOpens) {
    TDirWatch w;
    try {
        w.Start();
        FAIL() << "no error";
    } catch (const EDirWatchError& e) {
        EXPECT_STREQ(e.what(), "Please specify a directory to watch");
    }
    w.SetDirectory(QStringLiteral("  /nonexistent/orva-watch  "));
    EXPECT_EQ(w.Directory(), QStringLiteral("/nonexistent/orva-watch"));
    try {
        w.Start();
        FAIL() << "no error";
    } catch (const EDirWatchError& e) {
        EXPECT_STREQ(e.what(),
                     "Error trying to create file handle for \"/nonexistent/orva-watch\". Error code: 2");
    }
    EXPECT_FALSE(w.Running());
}

TEST(DirWatch, ReportsAddModifyRenameRemoveOnTheOwningThread) {
    TWatchFixture f;
    f.Watch.Start();
    f.Watch.Start(); // a second start changes nothing
    ASSERT_TRUE(f.Watch.Running());

    WriteFile(f.Path("a.c"), "x");
    ASSERT_TRUE(f.WaitFor([&] { return f.Has(waAdded, "a.c") && f.Has(waModified, "a.c"); }));
    ASSERT_TRUE(QFile::rename(f.Path("a.c"), f.Path("B.c")));
    ASSERT_TRUE(f.WaitFor([&] { return f.Has(waRenamedNew, "B.c"); }));
    const auto old = std::find(f.Events.begin(), f.Events.end(), TEvent(waRenamedOld, "a.c"));
    ASSERT_NE(old, f.Events.end());
    EXPECT_EQ(*(old + 1), TEvent(waRenamedNew, "B.c")) << "old and new names come as a pair, in order";
    ASSERT_TRUE(QFile::remove(f.Path("B.c")));
    ASSERT_TRUE(f.WaitFor([&] { return f.Has(waRemoved, "B.c"); }));

    // Folders made after the start are watched too; names are relative to the watched folder.
    ASSERT_TRUE(QDir(f.Dir.path()).mkdir("src"));
    ASSERT_TRUE(f.WaitFor([&] { return f.Has(waAdded, "src"); }));
    WriteFile(f.Path("src/main.c"), "y");
    EXPECT_TRUE(f.WaitFor([&] { return f.Has(waAdded, "src/main.c"); }));
    EXPECT_FALSE(f.OffThread);
    EXPECT_TRUE(f.Errors.empty());

    f.Watch.Stop();
    EXPECT_FALSE(f.Watch.Running());
    f.Events.clear();
    WriteFile(f.Path("late.c"), "z");
    f.Settle();
    EXPECT_TRUE(f.Events.empty());
}

// A change the worker read just before the stop must not reach the caller afterwards.
TEST(DirWatch, NothingIsReportedAfterStop) {
    TWatchFixture f;
    f.Watch.Start();
    WriteFile(f.Path("pending.c"), "x");
    QThread::msleep(300); // the worker reads and posts the change; nobody serves events meanwhile
    f.Watch.Stop();
    f.Settle();
    EXPECT_TRUE(f.Events.empty());
}

TEST(DirWatch, OnlySelectedActionsAreReported) {
    TWatchFixture f;
    f.Watch.SetWatchActions({waModified});
    f.Watch.Start();
    WriteFile(f.Path("new.c"), "");
    f.Settle();
    EXPECT_FALSE(f.Has(waAdded, "new.c"));
    WriteFile(f.Path("new.c"), "more");
    ASSERT_TRUE(f.WaitFor([&] { return f.Has(waModified, "new.c"); }));
    for (const TEvent& e : f.Events)
        EXPECT_EQ(e.first, waModified);
}

TEST(DirWatch, SettingsRestartARunningWatcherOnlyWhenTheyChange) {
    TWatchFixture f;
    f.Watch.Start();
    const int changes = f.Changes;
    f.Watch.SetDirectory(" " + f.Dir.path() + " ");
    EXPECT_EQ(f.Changes, changes) << "the same folder";
    // Another letter case is another folder here.
    QTemporaryDir other;
    f.Watch.SetDirectory(other.path());
    EXPECT_GT(f.Changes, changes);
    EXPECT_TRUE(f.Watch.Running());
    WriteFile(other.filePath("moved.c"), "1");
    EXPECT_TRUE(f.WaitFor([&] { return f.Has(waAdded, "moved.c"); }));
}

TEST(DirWatch, ChangesThatOverflowTheBufferGiveOneErrorAndNoNotifications) {
    TWatchFixture f;
    f.Watch.SetBufferSize(1); // one entry of 532 bytes
    const QString longA = QString(150, 'a') + ".c";
    const QString longB = QString(150, 'b') + ".c";
    WriteFile(f.Path(longA), "x");
    f.Watch.Start();
    // A rename brings two records at once, which together do not fit.
    ASSERT_TRUE(QFile::rename(f.Path(longA), f.Path(longB)));
    ASSERT_TRUE(f.WaitFor([&] { return !f.Errors.empty(); }));
    f.Settle();
    ASSERT_EQ(f.Errors.size(), 1u);
    EXPECT_EQ(f.Errors[0].first, 1022);
    EXPECT_TRUE(f.Errors[0].second.startsWith("A notify change request is being completed"));
    EXPECT_TRUE(f.Events.empty());
    // The watcher goes on after the error.
    WriteFile(f.Path("s.c"), "x");
    EXPECT_TRUE(f.WaitFor([&] { return f.Has(waAdded, "s.c"); }));
}
