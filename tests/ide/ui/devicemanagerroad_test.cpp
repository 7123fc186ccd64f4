// The device manager as users reach it in ORVA_IDE_Sim: from the Device menu, its tree rows clicked,
// its buttons pressed. Two instances started side by side share the simulated programmers through
// the instance table and the message bus; one instance connects the serial kit, the loopback
// gateway and the cloud account that run beside it.
#include "mainwindowfixture.h"
#include "processfixture.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

namespace {

class DeviceManagerRoad : public ::testing::Test {
protected:
    void SetUp() override {
        WriteTestSettings(Data);
        CopyTestProject(Data.File("demo.orvaprj"));
    }

    // Starts the launcher on a road; tag names its files (out, state, events, messages).
    std::unique_ptr<QProcess> Start(const QString& tag, const QString& steps,
                                    const QList<std::pair<QString, QString>>& variables,
                                    const QString& display = {}) {
        QProcessEnvironment env = SimFreeEnvironment();
        env.insert("ORVA_DATA_DIR", Data.Path());
        env.insert("ORVA_SIM_INSTANCE_TABLE", QStringLiteral("/orva-ide-devroad-test-%1").arg(getpid()));
        // A loopback gateway listens on an address of this test's own: its port (the default one
        // too) is free beside a simulator the user started with its gateway on 127.0.0.1.
        env.insert("ORVA_SIM_UDP_GATEWAY_HOST", OwnLoopbackHost());
        env.insert("ORVA_SIM_MESSAGES", Data.File(tag + ".messages"));
        env.insert("ORVA_SIM_EVENTS", Data.File(tag + ".events"));
        env.insert("ORVA_SIM_OUTPUT", Data.File(tag + ".out"));
        env.insert("ORVA_SIM_STATE", Data.File(tag + ".state"));
        env.insert("ORVA_SIM_STEPS", steps);
        if (display.isEmpty()) {
            env.insert("QT_QPA_PLATFORM", "offscreen");
        } else {
            env.insert("QT_QPA_PLATFORM", "xcb");
            env.insert("DISPLAY", display);
        }
        for (const auto& [key, value] : variables)
            env.insert(key, value);
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        // The Device menu is a project's.
        p->start(kLauncher, {Data.File("demo.orvaprj")});
        p->waitForStarted(5000);
        return p;
    }
    void Finish(QProcess& p, const QString& tag) {
        ASSERT_TRUE(p.waitForFinished(180000)) << tag.toStdString();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << tag.toStdString();
        const QStringList out = Lines(Data.File(tag + ".out"));
        EXPECT_TRUE(out.filter(QRegularExpression("^error\\|")).isEmpty()) << out.join('\n').toStdString();
        const QStringList events = Lines(Data.File(tag + ".events"));
        EXPECT_TRUE(events.filter(QRegularExpression("^unknown\\|")).isEmpty())
            << events.join('\n').toStdString();
    }
    QStringList Out(const QString& tag) const { return Lines(Data.File(tag + ".out")); }
    static int Count(const QStringList& lines, const QString& pattern) {
        return int(lines.filter(QRegularExpression(pattern)).size());
    }
    static QString ShotDir() {
        const QString dir = QStringLiteral(ORVA_BINARY_DIR "/screenshots");
        QDir().mkpath(dir);
        return dir;
    }

    TTempDataDir Data;
};

// The two programmers both instances list: PK-U2A kits 0EA1B2C3 and 0EA1B2C4.
const QString kRowA = QStringLiteral("ORVA devices>USB>PK-U>0EA1B2C3");
const QString kRowB = QStringLiteral("ORVA devices>USB>PK-U>0EA1B2C4");

} // namespace

// The first instance leads and holds the first kit; the second holds the other. The first locks its
// kit in its device manager; the second sees it greyed (hidden while "View Unconnect" is off), with
// its check box and Connect disabled. Unlocked and disconnected there, the kit is free: the second connects
// it, and the first now sees it taken.
TEST_F(DeviceManagerRoad, TwoInstancesShareAndLockTheSimulatedProgrammers) {
    const QString locked = Data.File("p1.locked"), refused = Data.File("p2.refused");
    const QString freed = Data.File("p1.free"), took = Data.File("p2.took"), seen = Data.File("p1.seen");
    const QString first = QStringLiteral("menu Device>ORVA Device Manager\n"
                                         "select %1\n"
                                         "click Lock\n"
                                         "enabled Unlock\n"
                                         "state locked\n"
                                         "signal %2\n"
                                         "await %3\n"
                                         // The second instance took the other kit at its start
                                         // and tells the others a second after its first frame.
                                         "row %7 ~ C0C0C0\n"
                                         // With two instances running a firmware update is refused.
                                         "click Upload FW\n"
                                         "enabled Unlock\n"
                                         "click Unlock\n"
                                         "state unlocked\n"
                                         "click Disconnect\n"
                                         "signal %4\n"
                                         "await %5\n"
                                         "row %1 ~ C0C0C0\n"
                                         "signal %6\n"
                                         "click Close\n")
                              .arg(kRowA, locked, refused, freed, took, seen, kRowB);
    const QString second = QStringLiteral("menu Device>ORVA Device Manager\n"
                                          "await %2\n"
                                          "row %1\n"
                                          "click View Unconnect\n"
                                          "row %1\n"
                                          "click View Unconnect\n"
                                          "select %1\n"
                                          "enabled Connect\n"
                                          "signal %3\n"
                                          "await %4\n"
                                          "click Connect\n"
                                          "until ^log\\|.*Connected to USB: .*ID: 0EA1B2C3\n"
                                          "state took\n"
                                          "row %1\n"
                                          "signal %5\n"
                                          // Running on while the first looks: an instance that ends
                                          // gives its kit back.
                                          "await %6\n"
                                          "click Close\n")
                               .arg(kRowA, locked, refused, freed, took, seen);
    // The same two kits in both processes; one that a process has open is busy for the other.
    QDir().mkpath(Data.File("bus"));
    const QList<std::pair<QString, QString>> devices = {{"ORVA_SIM_DEVICES", "14:0120,14:0120"},
                                                        {"ORVA_SIM_SHARED_BUS", Data.File("bus")}};
    auto p1 = Start("p1", first, devices);
    ASSERT_TRUE(WaitFor([&] { return Lines(Data.File("p1.events")).contains("shown"); }, 60000));
    auto p2 = Start("p2", second, devices);
    Finish(*p1, "p1");
    Finish(*p2, "p2");
    const QStringList out1 = Out("p1"), out2 = Out("p2");
    const std::string all1 = out1.join('\n').toStdString(), all2 = out2.join('\n').toStdString();

    // Locked in the first instance: its status bar says so and only Unlock is offered.
    EXPECT_TRUE(out1.contains("enabled|Unlock|yes")) << all1;
    EXPECT_TRUE(out1.contains("locked|hint|1|Locked to specific USB device")) << all1;
    EXPECT_TRUE(out1.contains("locked|usb|0EA1B2C3|1.20")) << all1;
    // The second instance sees the kit taken: greyed, hidden without "View Unconnect", not to be
    // checked, and Connect refused.
    const QString greyed = "^row\\|" + QRegularExpression::escape(kRowA) +
                           "\\|<html><FONT color=\"#C0C0C0\">0EA1B2C3</FONT>\\|.*\\|";
    EXPECT_EQ(Count(out2, greyed + "hidden\\|disabled$"), 1) << all2;
    EXPECT_EQ(Count(out2, greyed + "shown\\|disabled$"), 1) << all2;
    EXPECT_TRUE(out2.contains("enabled|Connect|no")) << all2;
    // Upload FW while the other instance runs: only the warning, the kit's page stays.
    EXPECT_EQ(
        Lines(Data.File("p1.messages"))
            .filter("Firmware update is possible if just one IDE instance is active.\\rIDE is running in 2 "
                    "instances right now."),
        QStringList{"0|Firmware update is possible if just one IDE instance is active.\\rIDE is running in 2 "
                    "instances right now."});
    EXPECT_EQ(out1.filter("enabled|Unlock|yes").size(), 2) << all1;
    // Unlocked: automatic selection again; then given back.
    EXPECT_TRUE(out1.contains("unlocked|hint|1|Automatic selection of USB device")) << all1;
    // The second instance took the kit through the leader and opened it.
    EXPECT_TRUE(out2.contains("took|usb|0EA1B2C3|1.20")) << all2;
    EXPECT_EQ(
        Count(out2, "^row\\|" + QRegularExpression::escape(kRowA) + "\\|<html><B>0EA1B2C3</B>\\|.*\\|on$"), 1)
        << all2;
    // The first instance's open device manager saw the other kit taken without an Update.
    EXPECT_EQ(
        Count(out1, "^row\\|" + QRegularExpression::escape(kRowB) + "\\|<html><FONT color=\"#C0C0C0\">"), 1)
        << all1;
    // And the first sees it taken now.
    EXPECT_EQ(
        Count(out1, "^row\\|" + QRegularExpression::escape(kRowA) + "\\|<html><FONT color=\"#C0C0C0\">"), 1)
        << all1;
}

// Ctrl with the numeric pad's − and + collapses and expands the whole device tree while the device
// manager is open, wherever its focus is.
TEST_F(DeviceManagerRoad, NumericPadKeysCollapseAndExpandTheDeviceTree) {
    const QString steps = QStringLiteral("menu Device>ORVA Device Manager\n"
                                         "select %1\n"
                                         "press Ctrl+Num+-\n"
                                         "row %1\n"
                                         "press Ctrl+Num++\n"
                                         "row %1\n"
                                         "click Close\n")
                              .arg(kRowA);
    auto p = Start("keys", steps, {{"ORVA_SIM_DEVICES", "14:0120"}});
    Finish(*p, "keys");
    const QStringList rows = Out("keys").filter(QRegularExpression("^row\\|"));
    ASSERT_EQ(rows.size(), 2) << Out("keys").join('\n').toStdString();
    EXPECT_EQ(rows[0].section('|', -2, -2), "hidden") << rows[0].toStdString();
    EXPECT_EQ(rows[1].section('|', -2, -2), "shown") << rows[1].toStdString();
}

// The status bar as the user uses it: the verification panel says what the loaded project checks
// after an upload, a click on the USB panel locks the kit and a second one unlocks it, and a double
// click on the device panel opens the device manager, which pauses Check Mode while it is open (the
// panel says so) and gives it back as it closes. The terminal's auto-repeat, started by the user,
// stops before the device manager opens and when Check Mode goes off.
TEST_F(DeviceManagerRoad, StatusBarLocksTheKitAndTheTerminalRepeatStops) {
    const QString steps = QStringLiteral("state loaded\n"
                                         "mouse StatusPanel1\n"
                                         "state locked\n"
                                         "mouse StatusPanel1\n"
                                         "state unlocked\n"
                                         "menu View>Terminal\n"
                                         "click Auto Repeat\n"
                                         "checked CheckTermRepeat\n"
                                         "double StatusPanel2\n"
                                         "state manager\n"
                                         "click Close\n"
                                         "state back\n"
                                         "checked CheckTermRepeat\n"
                                         "click Auto Repeat\n"
                                         "checked CheckTermRepeat\n"
                                         "menu Device>Check Mode\n"
                                         "state checkmode\n"
                                         "checked CheckTermRepeat\n");
    auto p = Start("bar", steps, {{"ORVA_SIM_DEVICES", "14:0120"}});
    Finish(*p, "bar");
    const QStringList out = Out("bar");
    const std::string all = out.join('\n').toStdString();
    EXPECT_EQ(Count(out, "^loaded\\|hint\\|11\\|Upload Verification (enabled|disabled)$"), 1) << all;
    EXPECT_TRUE(out.contains("locked|hint|1|Locked to specific USB device")) << all;
    EXPECT_TRUE(out.contains("unlocked|hint|1|Automatic selection of USB device")) << all;
    EXPECT_TRUE(out.contains("ok|click Close")) << all;
    EXPECT_EQ(out.filter(QRegularExpression("^checked\\|")),
              (QStringList{"checked|CheckTermRepeat|yes", "checked|CheckTermRepeat|no",
                           "checked|CheckTermRepeat|yes", "checked|CheckTermRepeat|no"}))
        << all;
    EXPECT_TRUE(out.contains("manager|hint|10|Check Mode disabled")) << all;
    EXPECT_TRUE(out.contains("back|hint|10|Check Mode enabled")) << all;
    EXPECT_TRUE(out.contains("checkmode|hint|10|Check Mode disabled")) << all;
}

// The kit connected from the device manager before the Terminal window was ever shown: Check Mode,
// switched off before, stays off while the window is open (the terminal mode the connect forces does
// not start it) and the connect's choice holds as the window closes; the Terminal, made afterwards,
// shows SPI Test unavailable over the serial port.
TEST_F(DeviceManagerRoad, KitConnectedBeforeTheTerminalShowsKeepsItsChoices) {
    const QString steps = QStringLiteral("menu Device>Check Mode\n"
                                         "state off\n"
                                         "menu Device>ORVA Device Manager\n"
                                         "select ORVA devices>COM>SIM kit - CDC ORVA\n"
                                         "click Connect\n"
                                         "until ^panel\\|2\\|COM$\n"
                                         "state open\n"
                                         "click Close\n"
                                         "state closed\n"
                                         "menu View>Terminal\n"
                                         "enabled SPI Test\n"
                                         "enabled KRO Test\n");
    auto p = Start("kit", steps, {{"ORVA_SIM_SERIAL_KIT", "text"}});
    Finish(*p, "kit");
    const QStringList out = Out("kit");
    const std::string all = out.join('\n').toStdString();
    EXPECT_TRUE(out.contains("off|hint|10|Check Mode disabled")) << all;
    EXPECT_TRUE(out.contains("open|panel|2|COM")) << all;
    EXPECT_TRUE(out.contains("open|hint|10|Check Mode disabled")) << all;
    EXPECT_TRUE(out.contains("closed|hint|10|Check Mode enabled")) << all;
    EXPECT_TRUE(out.contains("enabled|SPI Test|no")) << all;
    EXPECT_TRUE(out.contains("enabled|KRO Test|yes")) << all;
}

// The serial kit on its pseudo-terminal, the gateway on the loopback and a gateway of the cloud
// account over HTTPS, each connected from its row in the device manager; every connection first
// lets go of the one before, and Disconnect returns to USB. Under a real X server the window is
// saved at each connection (build/screenshots/devicemanagerroad_*.png).
class DeviceManagerPeersRoad : public DeviceManagerRoad {
protected:
    void Run(const QString& display) {
        const QString dir = ShotDir();
        const auto shot = [&](const QString& name) {
            if (display.isEmpty())
                return QString();
            QFile::remove(dir + "/devicemanagerroad_" + name + ".png");
            return QStringLiteral("shot %1/devicemanagerroad_%2.png *\n").arg(dir, name);
        };
        const QString steps = "menu Device>ORVA Device Manager\n"
                              "select ORVA devices>COM>SIM kit - CDC ORVA\n"
                              "click Connect\n"
                              "state com\n" +
                              shot("com") +
                              "select ORVA devices>UDP>SIM gateway\n"
                              "click Connect\n"
                              "state udp\n" +
                              shot("udp") +
                              "select ORVA devices>ORVA Cloud>SIM cloud>Garage\n"
                              "type CloudEditGWPwd gw1\n"
                              "click Connect\n"
                              "state cloud\n" +
                              shot("cloud") +
                              "row ORVA devices>ORVA Cloud>SIM cloud\n"
                              "click Disconnect\n"
                              "state none\n"
                              "click Close\n";
        auto p = Start(
            "peers", steps,
            {{"ORVA_SIM_SERIAL_KIT", "text"}, {"ORVA_SIM_UDP_GATEWAY", "free"}, {"ORVA_SIM_CLOUD", "1"}},
            display);
        Finish(*p, "peers");
        Out = Lines(Data.File("peers.out"));
        const std::string all = Out.join('\n').toStdString();
        // The only box is the project's own note on its missing sources.
        const QStringList boxes = Lines(Data.File("peers.messages"));
        ASSERT_EQ(boxes.size(), 1) << boxes.join('\n').toStdString();
        EXPECT_TRUE(boxes[0].startsWith("0|One or more files from the project are missing."));

        // The kit: panel 2 "COM", panel 0 its alias with type and ID, and the log line of the port.
        EXPECT_TRUE(Out.contains("com|panel|2|COM")) << all;
        EXPECT_TRUE(Out.contains("com|panel|0|SIM kit")) << all;
        // The device status names the text protocol and the kit's model.
        EXPECT_TRUE(Out.contains("com|hint|0|CDC ORVA | <B>PK-U2A")) << all;
        EXPECT_EQ(Count(Out,
                        "^com\\|log\\|.*<B><FONT color=\"#00AA00\">Connected to </FONT><FONT "
                        "color=\"#005500\">/.+/ttyKit: PK-U2A</FONT>.* ID: 0EC0FFEE.*Protocol: .*CDC ORVA"),
                  1)
            << all;
        // The gateway: the kit's port is closed first.
        EXPECT_EQ(Count(Out, "^udp\\|log\\|.*<FONT color=\"#D20000\">/.+/ttyKit closed</FONT>$"), 1) << all;
        EXPECT_TRUE(Out.contains("udp|panel|2|UDP")) << all;
        EXPECT_TRUE(Out.contains("udp|panel|0|SIM gateway")) << all;
        EXPECT_TRUE(Out.contains("udp|hint|0|NG-E2A <B>[12AABBCC]")) << all;
        // The account row's version column is the service's version.
        EXPECT_EQ(Count(Out, "^row\\|ORVA devices>ORVA Cloud>SIM cloud\\|[^|]*\\|[^|]*\\|v1\\.00\\|"), 1)
            << all;
        EXPECT_EQ(Count(Out, "^udp\\|log\\|.*Connected to UDP device: .*NG-E2A.* ID: 12AABBCC.* FW: "), 1)
            << all;
        // The cloud gateway: the UDP gateway is let go first.
        EXPECT_EQ(Count(Out, "^cloud\\|log\\|.*<FONT color=\"#D20000\">UDP device disconnected</FONT>$"), 1)
            << all;
        EXPECT_TRUE(Out.contains("cloud|panel|2|Cloud")) << all;
        EXPECT_TRUE(Out.contains("cloud|hint|2|SIM cloud - [orva]")) << all;
        EXPECT_TRUE(Out.contains("cloud|panel|0|Garage")) << all;
        EXPECT_EQ(Count(Out, "^cloud\\|log\\|.*Connected to ORVA Cloud: .* ID: 12A1B2C4"), 1) << all;
        // Disconnect: back to USB with no device.
        EXPECT_EQ(
            Count(Out, "^none\\|log\\|.*<FONT color=\"#D20000\">ORVA Cloud device disconnected</FONT>$"), 1)
            << all;
        EXPECT_TRUE(Out.contains("none|panel|2|USB")) << all;
        EXPECT_TRUE(Out.contains("none|panel|0|")) << all;
        EXPECT_TRUE(Out.contains("none|hint|1|No USB device selected")) << all;
    }
    QStringList Out;
};

TEST_F(DeviceManagerPeersRoad, KitGatewayAndCloudConnectFromTheirRows) {
    Run({});
}

TEST_F(DeviceManagerPeersRoad, KitGatewayAndCloudUnderARealXServer) {
    TXvfb x;
    if (x.Display.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    Run(x.Display);
    for (const char* name : {"com", "udp", "cloud"})
        EXPECT_FALSE(QImage(ShotDir() + "/devicemanagerroad_" + name + ".png").isNull()) << name;
}

// A gateway password mistyped, then corrected in its editor and Update pressed at once (the button
// takes no focus, so the editor is not left first): the update asks with the corrected password,
// and the gateway can be connected. A wrong one typed the same way is refused once, with one box.
TEST_F(DeviceManagerRoad, CloudUpdateAsksWithThePasswordJustTyped) {
    auto p = Start("pwd",
                   "menu Device>ORVA Device Manager\n"
                   "select ORVA devices>ORVA Cloud>SIM cloud>Garage\n"
                   "type CloudEditGWPwd bad\nenabled Connect\n"
                   "fill CloudEditGWPwd gw1\nmouse ActionCloudUpdateGWButton\nenabled Connect\n"
                   "fill CloudEditGWPwd xyz\nmouse ActionCloudUpdateGWButton\nenabled Connect\nclick Close\n",
                   {{"ORVA_SIM_CLOUD", "1"}});
    Finish(*p, "pwd");
    const QStringList out = Out("pwd");
    EXPECT_EQ(out.filter(QRegularExpression("^enabled\\|Connect\\|")),
              QStringList({"enabled|Connect|no", "enabled|Connect|yes", "enabled|Connect|no"}))
        << out.join('\n').toStdString();
    // One refusal for each wrong password, none for the right one.
    const QStringList boxes = Lines(Data.File("pwd.messages"));
    EXPECT_EQ(Count(boxes, "^2\\|ERROR 4: Data access denied\\.$"), 2) << boxes.join('\n').toStdString();
}

// A firmware update as the user starts it: the kit's row, "Upload FW", the version "File" with a
// firmware file chosen in the open dialog, and Upload. The update runs its four steps against the
// simulated bootloader while the kit leaves the bus and comes back twice; the kit then runs the new
// firmware and is this instance's again. Under a real X server the window is saved while the
// update runs (build/screenshots/firmwareupdate.png).
class FirmwareUpdateRoad : public DeviceManagerRoad {
protected:
    void Run(const QString& display) {
        // Two text lines make one 50-byte record; four records in the first section, one in the
        // second.
        QStringList lines{"#$14", "#$xxxxxxxxx1.20", "#$a", "#$b"};
        for (int i = 0; i < 8; ++i)
            lines << QString(50, QLatin1Char('A'));
        lines << "#----" << QString(50, QLatin1Char('B')) << QString(50, QLatin1Char('B'));
        QFile file(Data.File("kit120.orvafw"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines.join("\r\n").toLatin1() + "\r\n");
        file.close();
        const QString shot = ShotDir() + "/firmwareupdate.png";
        QFile::remove(shot);
        const QString steps =
            QStringLiteral("menu Device>ORVA Device Manager\n"
                           "select %1\n"
                           "click Upload FW\n"
                           "set ComboBoxVersion File\n"
                           "click Browse...\n"
                           "set fileNameEdit %2\n"
                           "click Open\n"
                           "text LabelFileVersion\n"
                           "click Upload\n")
                .arg(kRowA, file.fileName()) +
            (display.isEmpty() ? QString()
                               : QStringLiteral("until ^log\\|.*Update FW .*Bootloader version\n"
                                                "shot %1 *\n")
                                     .arg(shot)) +
            "text LabelFinall\n"
            "until ^usb\\|0EA1B2C3\\|\n"
            "state after\n"
            "click Close\n";
        auto p = Start("fw", steps,
                       {{"ORVA_SIM_DEVICES", "14:0114"}, {"ORVA_SIM_TRACE", Data.File("fw.trace")}}, display);
        Finish(*p, "fw");
        Out = Lines(Data.File("fw.out"));
        Trace = Lines(Data.File("fw.trace"));
    }
    QStringList Trace;
    QStringList Out;
};

TEST_F(FirmwareUpdateRoad, UploadFWRunsTheUpdateToItsEnd) {
    TXvfb x;
    Run(x.Display);
    const std::string all = Out.join('\n').toStdString();
    EXPECT_TRUE(Out.contains("text|LabelFileVersion|1.20")) << all;
    EXPECT_EQ(Count(Out, "^text\\|LabelFinall\\|Update process completed\\.\\\\[rn]Current version: 1\\.20$"),
              1)
        << all;
    const QString head = "^after\\|log\\|.*Update FW <B>PK-U2A ID:0EA1B2C3</B>";
    EXPECT_EQ(Count(Out, head + ", Current version: 1\\.14, New version: 1\\.20$"), 1) << all;
    EXPECT_EQ(Count(Out, head + ", Bootloader version: "), 1) << all;
    EXPECT_EQ(Count(Out, head + " completed , Current version: 1\\.20$"), 1) << all;
    // Back in its application and connected again (the simulated kit keeps the version it was made
    // with), with the records of the file written after the erase.
    EXPECT_TRUE(Out.contains("after|usb|0EA1B2C3|1.14")) << all;
    const auto records = [&](const QString& byte) {
        return int(Trace
                       .filter(QRegularExpression(QStringLiteral(" (%1 ){49}%1 ->").arg(byte),
                                                  QRegularExpression::CaseInsensitiveOption))
                       .size());
    };
    EXPECT_EQ(records("aa"), 4) << Trace.join('\n').toStdString();
    EXPECT_EQ(records("bb"), 1);
    // The boxes: the project's note on its missing sources, the caution before the update, and at
    // the end the question on the project whose firmware folder the open dialog changed. The newer
    // firmware the list names is not offered at the connection: its file is not installed beside
    // the program.
    const QStringList boxes = Lines(Data.File("fw.messages"));
    ASSERT_EQ(boxes.size(), 3) << boxes.join('\n').toStdString();
    EXPECT_TRUE(boxes[0].startsWith("0|One or more files from the project are missing."));
    EXPECT_EQ(boxes[1], "2|Do not connect or disconnect any USB device during firmware update!");
    EXPECT_EQ(boxes[2], "3|Save changes you made to the project file?");
    if (!x.Display.isEmpty()) {
        EXPECT_FALSE(QImage(ShotDir() + "/firmwareupdate.png").isNull());
    }
}

// The loopback gateway started as the README shows it is where a gateway search asks: the add page's
// Search with its default ports lists it. The gateway is on the default port of a loopback address
// of the test's own, which the search asks, so a simulator that holds 127.0.0.1:55300 may run beside.
TEST_F(DeviceManagerRoad, ASearchWithTheDefaultPortsFindsTheSimulatedGateway) {
    auto p = Start("search",
                   "menu Device>ORVA Device Manager\n"
                   "click Add UDP device\n"
                   "click Search\n"
                   "cells ListUDPSearch 0\n"
                   "click Close\n",
                   {{"ORVA_SIM_UDP_GATEWAY", "1"}});
    Finish(*p, "search");
    const QStringList out = Out("search");
    EXPECT_EQ(Count(out, "^cells\\|ListUDPSearch\\|0\\|" + QRegularExpression::escape(OwnLoopbackHost()) +
                             "\\|.*\\|NG-E2A$"),
              1)
        << out.join('\n').toStdString();
}

// A programmer the system refuses is named, with "access denied" and the udev steps, once in the
// Output log and in the device manager, where it is in no list of the tree.
TEST_F(DeviceManagerRoad, ARefusedProgrammerIsNamedInTheOutputLogAndTheDeviceManager) {
    auto p = Start("refused",
                   "menu Device>ORVA Device Manager\n"
                   "text LabelUSBAccessDenied\n"
                   "click Update\n"
                   "state refused\n"
                   "click Close\n",
                   {{"ORVA_SIM_DEVICES", "14:0114,14:0114:denied"}});
    Finish(*p, "refused");
    const QStringList out = Out("refused");
    const QString named = "USB device 1DE6:0001 at USB port \\S+: access denied\\. Copy "
                          "packaging/udev/60-orva-programmers\\.rules into /etc/udev/rules\\.d/";
    EXPECT_EQ(Count(out, "^text\\|LabelUSBAccessDenied\\|" + named), 1) << out.join('\n').toStdString();
    // Told once, though the rescan lists the device again.
    EXPECT_EQ(Count(out, "^refused\\|log\\|.*" + named), 1) << out.join('\n').toStdString();
}

// A USB layer that cannot start leaves every programmer out: what failed is said once in the Output
// log, though the device manager's Update lists the bus again, and in the device manager.
TEST_F(DeviceManagerRoad, AFailingUsbLayerIsNamedOnceInTheOutputLogAndTheDeviceManager) {
    auto p = Start("unavailable",
                   "menu Device>ORVA Device Manager\n"
                   "text LabelUSBAccessDenied\n"
                   "click Update\n"
                   "state unavailable\n"
                   "click Close\n",
                   {{"ORVA_SIM_USB", "unavailable"}});
    Finish(*p, "unavailable");
    const QStringList out = Out("unavailable");
    const QString named = "USB access is not available \\(LIBUSB_ERROR_OTHER\\)";
    EXPECT_EQ(Count(out, "^text\\|LabelUSBAccessDenied\\|" + named), 1) << out.join('\n').toStdString();
    EXPECT_EQ(Count(out, "^unavailable\\|log\\|.*" + named), 1) << out.join('\n').toStdString();
}
