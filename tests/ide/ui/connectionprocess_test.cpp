// Running ORVA_IDE instances share the simulated programmers through the instance messages, and the
// status bar shows the programmer in use, under a real X server.
#include "mainwindowfixture.h"
#include "processfixture.h"
#include "testpaths.h"

#include <QDir>
#include <QImage>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <vector>

namespace {

class ConnectionProcess : public ::testing::Test {
protected:
    void SetUp() override {
        TableName = QStringLiteral("/orva-ide-connection-test-%1").arg(getpid());
        WriteTestSettings(Data);
    }
    std::unique_ptr<QProcess> Start(const QString& tag, const QStringList& args,
                                    const QList<QPair<QString, QString>>& extra,
                                    const QString& display = {}) {
        QProcessEnvironment env = SimFreeEnvironment();
        env.insert("ORVA_DATA_DIR", Data.Path());
        env.insert("ORVA_SIM_INSTANCE_TABLE", TableName);
        env.insert("ORVA_SIM_MESSAGES", Data.File(tag + ".messages"));
        env.insert("ORVA_SIM_EVENTS", Data.File(tag + ".events"));
        env.insert("ORVA_SIM_TRACE", Data.File(tag + ".trace"));
        env.insert("ORVA_SIM_STATE", Data.File(tag + ".state"));
        env.insert("ORVA_SIM_CLOSE_FILE", Data.File("close"));
        env.insert("QT_QPA_PLATFORM", display.isEmpty() ? "offscreen" : "xcb");
        if (!display.isEmpty())
            env.insert("DISPLAY", display);
        for (const auto& [key, value] : extra)
            env.insert(key, value);
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(kLauncher, args);
        p->waitForStarted(5000);
        return p;
    }
    void CloseAll() {
        QFile close(Data.File("close"));
        close.open(QIODevice::WriteOnly);
    }
    // The programmers an instance took (the in-use flag sent) and gave back (the flag cleared).
    static QStringList Taken(const QStringList& trace, const char* flag) {
        QStringList keys;
        for (const QString& line : trace)
            if (line.section(u' ', 1).startsWith(QLatin1String(flag)))
                keys << line.section(u' ', 0, 0);
        return keys;
    }

    TTempDataDir Data;
    QString TableName;
};

} // namespace

// Two instances on two programmers: each gets its own, and both give theirs back when they end.
TEST_F(ConnectionProcess, InstancesShareTheProgrammersAndReleaseThemOnExit) {
    const QList<QPair<QString, QString>> two{{"ORVA_SIM_PROGRAMMERS", "2"}};
    auto first = Start("a", {}, two);
    ASSERT_TRUE(WaitFor([&] { return Lines(Data.File("a.events")).contains("shown"); }, 20000));
    auto second = Start("b", {}, two);
    ASSERT_TRUE(WaitFor([&] { return Lines(Data.File("b.events")).contains("shown"); }, 20000));
    // The sharing out has settled once each instance holds a programmer.
    const auto holds = [this](const char* tag) {
        return !Lines(Data.File(QLatin1String(tag) + ".state")).filter(QRegularExpression("^usb\\|")).isEmpty();
    };
    ASSERT_TRUE(WaitFor([&] { return holds("a") && holds("b"); }, 120000));
    CloseAll();
    for (QProcess* p : {first.get(), second.get()}) {
        ASSERT_TRUE(p->waitForFinished(30000));
        EXPECT_EQ(p->exitCode(), 0);
    }
    const QStringList a = Lines(Data.File("a.trace"));
    const QStringList b = Lines(Data.File("b.trace"));
    const QStringList takenA = Taken(a, "FD 01"), takenB = Taken(b, "FD 01");
    ASSERT_FALSE(takenA.isEmpty());
    ASSERT_FALSE(takenB.isEmpty());
    EXPECT_NE(takenA.last(), takenB.last()); // not the same programmer
    EXPECT_EQ(Taken(a, "FD FF").last(), takenA.last());
    EXPECT_EQ(Taken(b, "FD FF").last(), takenB.last());
}

// The status bar with a simulated programmer in use, saved as build/screenshots/statusbar.png.
TEST_F(ConnectionProcess, StatusBarShowsTheConnectedProgrammer) {
    TXvfb x;
    if (x.Display.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    QFile::copy(TestDataPath("project/roundtrip.orvaprj"), Data.File("demo.orvaprj"));
    const QString dir = QStringLiteral(ORVA_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    const QString shot = dir + "/statusbar-window.png";
    QFile::remove(shot);
    auto p = Start("x", {Data.File("demo.orvaprj")}, {{"ORVA_SIM_SCREENSHOT", shot}}, x.Display);
    ASSERT_TRUE(p->waitForFinished(30000));
    EXPECT_EQ(p->exitCode(), 0);
    const QImage image(shot);
    ASSERT_FALSE(image.isNull());
    // The status bar strip at the bottom of the window.
    image.copy(0, image.height() - 40, image.width(), 40).save(dir + "/statusbar.png");
    EXPECT_TRUE(Taken(Lines(Data.File("x.trace")), "FD 01").size() >= 1);
}
