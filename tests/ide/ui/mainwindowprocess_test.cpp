// ORVA_IDE as a user starts it: the test-only launcher with the simulated programmer bus, as a
// process of its own, under a real X server (Xvfb) where the window's looks matter.
#include "common/instancetable.h"
#include "hextext.h"
#include "mainwindowfixture.h"
#include "platform/sharedmemory.h"
#include "processfixture.h"
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <memory>

namespace {

// A wait ends as soon as the process has done its part: the limit only catches a process that hangs,
// and is wide enough for slow builds (sanitizers) on a busy machine.
constexpr int kProcessLimitMs = 180000;

class MainWindowProcess : public ::testing::Test {
protected:
    void SetUp() override { TableName = QStringLiteral("/orva-ide-window-test-%1").arg(getpid()); }
    std::unique_ptr<QProcess> Start(const QString& tag, const QStringList& args, const QString& display = {},
                                    const QString& dataDir = {}) {
        QProcessEnvironment env = SimFreeEnvironment();
        env.insert("ORVA_DATA_DIR", dataDir.isEmpty() ? Data.Path() : dataDir);
        if (!TableName.isEmpty())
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
        p->waitForStarted(kProcessLimitMs);
        return p;
    }
    TTempDataDir Data;
    QString TableName;
    std::vector<std::pair<QString, QString>> Extra;
};

} // namespace

TEST_F(MainWindowProcess, MissingSettingsFileStopsTheStart) {
    auto p = Start("nosettings", {});
    ASSERT_TRUE(p->waitForFinished(kProcessLimitMs));
    EXPECT_EQ(p->exitCode(), 1);
    EXPECT_EQ(Lines(Data.File("nosettings.messages")), QStringList{"1|Incorrect instalation."});
    EXPECT_TRUE(Lines(Data.File("nosettings.events")).isEmpty()); // no window was shown
}

// The launcher's table is a shared-memory name: a file path is refused with the form it takes.
TEST_F(MainWindowProcess, AFilePathAsTheTableNameIsRefusedWithTheFormItTakes) {
    WriteTestSettings(Data);
    QProcessEnvironment env = SimFreeEnvironment();
    env.insert("ORVA_DATA_DIR", Data.Path());
    env.insert("ORVA_SIM_INSTANCE_TABLE", Data.File("table"));
    env.insert("ORVA_SIM_EVENTS", Data.File("path.events"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(kLauncher, {});
    ASSERT_TRUE(p.waitForFinished(kProcessLimitMs));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(p.readAllStandardError().contains("such as /orva-x"));
    EXPECT_TRUE(Lines(Data.File("path.events")).isEmpty());
}

TEST_F(MainWindowProcess, AFourthInstanceIsRefusedAndTheThirdComesToTheFront) {
    WriteTestSettings(Data);
    std::vector<std::unique_ptr<QProcess>> running;
    for (int i = 1; i <= 3; ++i) {
        running.push_back(Start(QStringLiteral("i%1").arg(i), {}));
        // Each registers before the next starts, so the third is the newest.
        ASSERT_TRUE(
            WaitFor([&] { return Lines(Data.File(QStringLiteral("i%1.events").arg(i))).contains("shown"); },
                    kProcessLimitMs));
    }
    auto fourth = Start("i4", {});
    ASSERT_TRUE(fourth->waitForFinished(kProcessLimitMs));
    EXPECT_EQ(fourth->exitCode(), 1);
    EXPECT_EQ(Lines(Data.File("i4.messages")),
              QStringList{"0|Just 3 IDE instances can run at the same time."});
    EXPECT_FALSE(Lines(Data.File("i4.events")).contains("shown"));
    EXPECT_TRUE(WaitFor([&] { return Lines(Data.File("i3.events")).contains("front"); }, kProcessLimitMs));
    EXPECT_FALSE(Lines(Data.File("i1.events")).contains("front"));

    QFile close(Data.File("close"));
    close.open(QIODevice::WriteOnly);
    close.close();
    for (auto& p : running) {
        ASSERT_TRUE(p->waitForFinished(kProcessLimitMs));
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
    ASSERT_TRUE(p->waitForFinished(kProcessLimitMs));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0); // closed in order after the picture
    const QImage image(shot);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1060, 700));
    EXPECT_TRUE(Lines(Data.File("x.events")).contains("shown"));
}

// The first start with the settings as shipped opens the default project that they point at and
// shows its source in the editor with the syntax file's words, all without a message box and without
// a lookup of an unregistered name; under a real X server the window is saved as
// build/screenshots/firststart.png.
TEST_F(MainWindowProcess, FirstStartWithTheShippedSettingsShowsNoMessage) {
    TXvfb x;
    QDir().mkpath(Data.File("ORVA IDE4"));
    QByteArray ini = ReadFileBytes(TestDataPath("../../data/ORVA_IDE.idecnfg"));
    // Kept off the network; everything else as shipped.
    ini.replace("IDEUpdate=1", "IDEUpdate=0").replace("ORVANews=1", "ORVANews=0");
    // The shipped default project beside the programs stays as shipped: the start opens a copy.
    const QString defaultDir = QFileInfo(UseDefaultProjectCopy(Data, ini)).absolutePath();
    QFile settings(Data.File("ORVA IDE4/ORVA_IDE.idecnfg"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(ini);
    settings.close();
    ASSERT_TRUE(QFile::exists(defaultDir + "/default.orvaprj"));
    const QString shot = QStringLiteral(ORVA_BINARY_DIR "/screenshots/firststart.png");
    QDir().mkpath(QFileInfo(shot).path());
    QFile::remove(shot);
    Extra = {{"ORVA_SIM_SCREENSHOT", shot}, {"ORVA_SIM_OPEN_SOURCE", defaultDir + "/default.c"}};
    auto p = Start("first", {}, x.Display);
    ASSERT_TRUE(p->waitForFinished(kProcessLimitMs));
    EXPECT_EQ(p->exitCode(), 0);
    EXPECT_EQ(Lines(Data.File("first.messages")), QStringList{});
    const QStringList events = Lines(Data.File("first.events"));
    EXPECT_TRUE(events.contains("shown"));
    EXPECT_TRUE(events.filter(QRegularExpression("^unknown\\|")).isEmpty())
        << events.join('\n').toStdString();
    EXPECT_FALSE(QImage(shot).isNull());
}

// At its first showing the only instance leads: it lists the simulated programmers and takes the
// first free one for itself.
TEST_F(MainWindowProcess, FirstShowingListsTheProgrammersAndTakesAFreeOne) {
    WriteTestSettings(Data);
    Extra = {{"ORVA_SIM_DEVICES", "14:0114,2:0312"}, {"ORVA_SIM_STATE", Data.File("state")}};
    auto p = Start("usb", {});
    ASSERT_TRUE(WaitFor([&] { return Lines(Data.File("usb.events")).contains("shown"); }, kProcessLimitMs));
    QFile close(Data.File("close"));
    close.open(QIODevice::WriteOnly);
    close.close();
    ASSERT_TRUE(p->waitForFinished(kProcessLimitMs));
    EXPECT_EQ(p->exitCode(), 0);
    const QStringList state = Lines(Data.File("state"));
    EXPECT_TRUE(state.contains("usb|0EA1B2C3|1.14")) << state.join('\n').toStdString();
}

// A launched program that names no table shares none with an installed ORVA_IDE: the installed
// program's table never lists the launched instance (and so is never handed its programmers).
TEST_F(MainWindowProcess, ALaunchedProgramKeepsOutOfTheInstalledProgramsTable) {
    WriteTestSettings(Data);
    TableName.clear();
    auto p = Start("own", {});
    // The launched programs' own table is shared with the simulators a user started by hand: with
    // three of them running it refuses this one, which then ends at once.
    bool shown = false, ended = false;
    ASSERT_TRUE(WaitFor(
        [&] {
            shown = Lines(Data.File("own.events")).contains("shown");
            ended = ended || p->waitForFinished(10);
            return shown || ended;
        },
        kProcessLimitMs));
    if (!shown)
        GTEST_SKIP() << "the launched programs' table is full: three simulators the user started run";
    TSharedMemory installed;
    if (installed.OpenExisting(UserSharedMemoryName(QStringLiteral("ORVA_IDE4_5")), InstanceTableSize,
                               true)) {
        const auto* table = static_cast<const TInstanceTable*>(installed.Data());
        for (const TInstanceSlot& slot : table->Slots)
            EXPECT_NE(slot.Window, uint32_t(p->processId()));
    }
    QFile close(Data.File("close"));
    close.open(QIODevice::WriteOnly);
    close.close();
    ASSERT_TRUE(p->waitForFinished(kProcessLimitMs));
    EXPECT_EQ(p->exitCode(), 0);
}

// "Upload Selected Items" from the menu of ORVA_IDE with the project of the command line: the Output
// and Upload log lines, and the image byte for byte in the simulated module; under a real X server
// also the window as it looks during the upload (build/screenshots/upload.png).
class UploadProcess : public MainWindowProcess {
protected:
    QString Project() {
        WriteTestSettings(Data);
        QByteArray project = ReadFileBytes(TestDataPath("project/roundtrip.orvaprj"));
        project.replace("IDmodule=9", "IDmodule=8").replace("PreUpload=1", "PreUpload=0");
        // A compiler that exists: opening the project asks nothing about it.
        project.replace("Compiler=/opt/cc5x/CC5X.EXE",
                        "Compiler=" + QCoreApplication::applicationFilePath().toUtf8());
        QFile f(Data.File("demo.orvaprj"));
        f.open(QIODevice::WriteOnly);
        f.write(project);
        f.close();
        // The project's main.hex: 48 program words at word 0x3A00 and 32 bytes of internal EEPROM.
        for (int k = 0; k < 96; ++k)
            Words.append(char(k % 2 ? (k * 7) & 0x3F : k * 5 + 1));
        for (int k = 0; k < 32; ++k) {
            Eeprom.append(char(k * 3 + 9));
            EepromWords.append(char(k * 3 + 9)).append(char(0xFF));
        }
        QFile hex(Data.File("main.hex"));
        hex.open(QIODevice::WriteOnly);
        hex.write(HexText({{0x7400, Words}, {0x1E000, EepromWords}}));
        hex.close();
        return Data.File("demo.orvaprj");
    }
    void Check(const QString& tag) {
        const QStringList out = Lines(Data.File(tag + ".out"));
        const QString ok = " .....<B><FONT color=\"#00AA00\"> OK</FONT></B>";
        const QStringList wanted = {
            "Uploading started ....", "Internal EEPROM verification enabled",
            "Internal EEPROM uploaded: <B><FONT color=\"#00AA00\">main.hex</FONT></B>" + ok,
            "Flash uploaded: <B><FONT color=\"#00AA00\">main.hex</FONT></B>" + ok, "Flash verification" + ok};
        for (const QString& w : wanted)
            EXPECT_EQ(out.filter(QRegularExpression("^O\\|.*" + QRegularExpression::escape(w) + "$")).size(),
                      1)
                << w.toStdString() << "\n"
                << out.join('\n').toStdString();
        EXPECT_EQ(
            out.filter(QRegularExpression("^U\\|.*  main\\.hex \\(only FLASH, internal EEPROM\\)$")).size(),
            1)
            << out.join('\n').toStdString();
        // The only box is the project's own note on its missing sources; the upload showed none.
        const QStringList boxes = Lines(Data.File(tag + ".messages"));
        ASSERT_EQ(boxes.size(), 1) << boxes.join('\n').toStdString();
        EXPECT_TRUE(boxes[0].startsWith("0|One or more files from the project are missing."));
        const QByteArray memory = ReadFileBytes(Data.File(tag + ".memory"));
        ASSERT_EQ(memory.size(), 0x8000 + 0x100 + 0x4000);
        EXPECT_EQ(memory.mid(0x3A00 * 2, Words.size()), Words);
        EXPECT_EQ(memory.mid(0x8000, Eeprom.size()), Eeprom);
    }
    std::unique_ptr<QProcess> StartUpload(const QString& tag, const QString& display) {
        Extra = {{"ORVA_SIM_TRIGGER", "ActionUpload"},
                 {"ORVA_SIM_CONNECT", "1"},
                 {"ORVA_SIM_OUTPUT", Data.File(tag + ".out")},
                 {"ORVA_SIM_MEMORY", Data.File(tag + ".memory")},
                 {"ORVA_SIM_MODULE", "8"}};
        if (display.isEmpty())
            Extra.push_back({"ORVA_SIM_CLOCK", "virtual"});
        else
            Extra.push_back(
                {"ORVA_SIM_BUSY_SHOT", QStringLiteral(ORVA_BINARY_DIR "/screenshots/upload.png")});
        return Start(tag, {Project()}, display);
    }
    QByteArray Words, Eeprom, EepromWords;
};

TEST_F(UploadProcess, UploadSelectedItemsLandsInTheSimulatedModule) {
    auto p = StartUpload("up", {});
    ASSERT_TRUE(p->waitForFinished(kProcessLimitMs));
    EXPECT_EQ(p->exitCode(), 0);
    Check("up");
}

TEST_F(UploadProcess, UploadUnderARealXServerShowsProgressAndCancel) {
    TXvfb x;
    if (x.Display.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    QDir().mkpath(QStringLiteral(ORVA_BINARY_DIR "/screenshots"));
    QFile::remove(QStringLiteral(ORVA_BINARY_DIR "/screenshots/upload.png"));
    auto p = StartUpload("ux", x.Display);
    ASSERT_TRUE(p->waitForFinished(kProcessLimitMs));
    EXPECT_EQ(p->exitCode(), 0);
    Check("ux");
    EXPECT_FALSE(QImage(QStringLiteral(ORVA_BINARY_DIR "/screenshots/upload.png")).isNull());
}

// In the simulated IDE with its project open, a module that is ready in programming mode behind the
// connected programmer is identified by the device check and shown in the status panels and the
// Upload log.
TEST_F(MainWindowProcess, ModuleInformationOfASimulatedModuleIsShown) {
    WriteTestSettings(Data);
    QFile::copy(TestDataPath("project/roundtrip.orvaprj"), Data.File("demo.orvaprj"));
    Extra = {{"ORVA_SIM_CONNECT", "1"},
             {"ORVA_SIM_MODULE_MODE", "programming"},
             {"ORVA_SIM_STATE", Data.File("state")}};
    auto p = Start("module", {Data.File("demo.orvaprj")});
    const auto panel8 = [&] {
        for (const QString& line : Lines(Data.File("state")))
            if (line.startsWith("panel|8|MID: "))
                return line.mid(13);
        return QString();
    };
    const bool shown = WaitFor([&] { return !panel8().isEmpty(); }, kProcessLimitMs);
    QFile close(Data.File("close"));
    close.open(QIODevice::WriteOnly);
    close.close();
    ASSERT_TRUE(p->waitForFinished(kProcessLimitMs));
    EXPECT_EQ(p->exitCode(), 0);
    const QStringList state = Lines(Data.File("state"));
    ASSERT_TRUE(shown) << state.join('\n').toStdString();
    const QString mid = panel8();
    EXPECT_EQ(mid, QStringLiteral("81023A5C"));
    EXPECT_TRUE(state.contains(QStringLiteral("panel|9|OS 4.02D (08D7)"))) << state.join('\n').toStdString();
    bool uploadLine = false;
    for (const QString& line : state)
        uploadLine = uploadLine || (line.startsWith("upload|") && line.contains(mid));
    EXPECT_TRUE(uploadLine);
}
