// ORVA_IDE as a user starts it: the test-only launcher with the simulated programmer bus, as a
// process of its own, under a real X server (Xvfb) where the window's looks matter.
#include "mainwindowfixture.h"
#include "processfixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <memory>

namespace {

class MainWindowProcess : public ::testing::Test {
protected:
    void SetUp() override { TableName = QStringLiteral("/orva-ide-window-test-%1").arg(getpid()); }
    std::unique_ptr<QProcess> Start(const QString& tag, const QStringList& args, const QString& display = {},
                                    const QString& dataDir = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ORVA_DATA_DIR", dataDir.isEmpty() ? Data.Path() : dataDir);
        env.insert("ORVA_SIM_INSTANCE_TABLE", TableName);
        env.insert("ORVA_SIM_MESSAGES", Data.File(tag + ".messages"));
        env.insert("ORVA_SIM_EVENTS", Data.File(tag + ".events"));
        env.insert("ORVA_SIM_CLOSE_FILE", Data.File("close"));
        if (display.isEmpty()) {
            env.insert("QT_QPA_PLATFORM", "offscreen");
        } else {
            env.insert("QT_QPA_PLATFORM", "xcb");
            env.insert("DISPLAY", display);
        }
        for (const auto& [key, value] : Extra)
            env.insert(key, value);
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(kLauncher, args);
        p->waitForStarted(5000);
        return p;
    }
    TTempDataDir Data;
    QString TableName;
    std::vector<std::pair<QString, QString>> Extra;
};

} // namespace

TEST_F(MainWindowProcess, MissingSettingsFileStopsTheStart) {
    auto p = Start("nosettings", {});
    ASSERT_TRUE(p->waitForFinished(20000));
    EXPECT_EQ(p->exitCode(), 1);
    EXPECT_EQ(Lines(Data.File("nosettings.messages")), QStringList{"1|Incorrect instalation."});
    EXPECT_TRUE(Lines(Data.File("nosettings.events")).isEmpty()); // no window was shown
}

TEST_F(MainWindowProcess, AFourthInstanceIsRefusedAndTheThirdComesToTheFront) {
    WriteTestSettings(Data);
    std::vector<std::unique_ptr<QProcess>> running;
    for (int i = 1; i <= 3; ++i) {
        running.push_back(Start(QStringLiteral("i%1").arg(i), {}));
        // Each registers before the next starts, so the third is the newest.
        ASSERT_TRUE(WaitFor(
            [&] { return Lines(Data.File(QStringLiteral("i%1.events").arg(i))).contains("shown"); }, 20000));
    }
    auto fourth = Start("i4", {});
    ASSERT_TRUE(fourth->waitForFinished(20000));
    EXPECT_EQ(fourth->exitCode(), 1);
    EXPECT_EQ(Lines(Data.File("i4.messages")),
              QStringList{"0|Just 3 IDE instances can run at the same time."});
    EXPECT_FALSE(Lines(Data.File("i4.events")).contains("shown"));
    EXPECT_TRUE(WaitFor([&] { return Lines(Data.File("i3.events")).contains("front"); }, 5000));
    EXPECT_FALSE(Lines(Data.File("i1.events")).contains("front"));

    QFile close(Data.File("close"));
    close.open(QIODevice::WriteOnly);
    close.close();
    for (auto& p : running) {
        ASSERT_TRUE(p->waitForFinished(20000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
    }
}

// The main window as a user sees it, saved as build/screenshots/mainwindow.png.
TEST_F(MainWindowProcess, ScreenshotUnderARealXServer) {
    TXvfb x;
    if (x.Display.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    WriteTestSettings(Data);
    QFile::copy(TestDataPath("project/roundtrip.orvaprj"), Data.File("demo.orvaprj"));
    const QString dir = QStringLiteral(ORVA_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    const QString shot = dir + "/mainwindow.png";
    QFile::remove(shot);
    // The project tree beside an open source with its colouring.
    QFile source(Data.File("demo.c"));
    source.open(QIODevice::WriteOnly);
    source.write("// Blinks the red LED\r\nvoid APPLICATION(void)\r\n{\r\n    uns8 i = 0x10;\r\n"
                 "    while (1) {\r\n        pulseLEDR();\r\n        waitDelay(i);\r\n    }\r\n}\r\n");
    source.close();
    Extra = {{"ORVA_SIM_SCREENSHOT", shot}, {"ORVA_SIM_OPEN_SOURCE", Data.File("demo.c")}};
    auto p = Start("x", {Data.File("demo.orvaprj")}, x.Display);
    ASSERT_TRUE(p->waitForFinished(30000));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0); // closed in order after the picture
    const QImage image(shot);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1060, 700));
    EXPECT_TRUE(Lines(Data.File("x.events")).contains("shown"));
}
