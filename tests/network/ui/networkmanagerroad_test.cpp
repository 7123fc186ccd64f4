// The network manager as a user reaches it: ORVA_IDE_Sim started with the shipped settings and a
// project, its programmer's module a coordinator with a simulated mesh. The View menu opens the
// manager, its Update button reads the network, and the Perform button runs the discovery and the
// enumeration of every node checked in its menu.
#include "ide/ui/mainwindowfixture.h"
#include "ide/ui/processfixture.h"
#include "hextext.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class NetworkManagerRoad : public ::testing::Test {
protected:
    // Runs the road to its end; the launcher closes the window after the last step.
    void Run(const QString& steps, const QString& display = {}) {
        WriteTestSettings(Data);
        CopyTestProject(Data.File("demo.orvaprj"));
        QProcessEnvironment env = SimFreeEnvironment();
        env.insert("ORVA_DATA_DIR", Data.Path());
        env.insert("ORVA_SIM_INSTANCE_TABLE", QStringLiteral("/orva-ide-road-test-%1").arg(getpid()));
        env.insert("ORVA_SIM_MESSAGES", Data.File("messages"));
        env.insert("ORVA_SIM_OUTPUT", Data.File("out"));
        env.insert("ORVA_SIM_TRACE", Data.File("trace"));
        env.insert("ORVA_SIM_CONNECT", "1");
        env.insert("ORVA_SIM_MESH", "12:4");
        env.insert("ORVA_SIM_MESH_UNREACHED", "2");
        env.insert("ORVA_SIM_STEPS", steps);
        env.insert("ORVA_SIM_CLOCK", "virtual");
        if (display.isEmpty()) {
            env.insert("QT_QPA_PLATFORM", "offscreen");
        } else {
            env.insert("QT_QPA_PLATFORM", "xcb");
            env.insert("DISPLAY", display);
        }
        // Longer than the road's own limit (180 s), so a stuck road reports its step.
        ASSERT_TRUE(RunLauncher(env, Data.File("demo.orvaprj"), Data.File("out"), 240000));
        Out = Lines(Data.File("out"));
        Trace = Lines(Data.File("trace"));
    }
    bool Has(const QStringList& lines, const QString& start) const {
        return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(start); });
    }
    void ExpectMeshMapped() {
        const QString all = Out.join('\n');
        EXPECT_FALSE(Has(Out, "error|")) << all.toStdString();
        // 12 nodes in 3 zones of 4, and 2 bonded nodes out of reach.
        EXPECT_TRUE(Out.contains("text|EditNodes|14")) << all.toStdString();
        EXPECT_TRUE(Out.contains("text|EditDiscoveredNodes|12")) << all.toStdString();
        EXPECT_TRUE(Out.contains("text|EditZones|3")) << all.toStdString();
        // The discovery ran at the coordinator, and each reached node was enumerated (the last one
        // of the farthest zone too).
        EXPECT_TRUE(Has(Trace, "coordinator 00 00 00 07")) << Trace.join('\n').toStdString();
        EXPECT_TRUE(Has(Trace, "coordinator 0c 00 ff 3f")) << Trace.join('\n').toStdString();
        EXPECT_TRUE(Lines(Data.File("messages")).filter("Error", Qt::CaseInsensitive).isEmpty())
            << Lines(Data.File("messages")).join('\n').toStdString();
    }

    TTempDataDir Data;
    QStringList Out, Trace;
};

// The map update first; then the discovery with the project's own limit and the enumeration of
// every node from the Perform menu, whose progress dialog waits for its OK.
const QString kRoad = QStringLiteral("menu View>ORVNET Network Manager\n"
                                     "click ORVNET Network Map Update\n"
                                     "click Control\n"
                                     "check Perform selected operations>Run Discovery\n"
                                     "check Perform selected operations>Enumerate\n"
                                     "click Perform selected operations\n"
                                     "click OK\n"
                                     "click Map View\n"
                                     "text EditZones\n"
                                     "text EditNodes\n"
                                     "text EditDiscoveredNodes\n");

} // namespace

TEST_F(NetworkManagerRoad, ViewMenuUpdateAndPerformMapTheSimulatedMesh) {
    Run(kRoad);
    ExpectMeshMapped();
}

// A name the windows do not show ends the road with its error, and nothing after it runs.
TEST_F(NetworkManagerRoad, AnUnknownMenuItemOrButtonEndsTheRoad) {
    for (const char* step : {"menu View>No Such Window", "click No Such Button"}) {
        QFile::remove(Data.File("out"));
        Run(QString::fromLatin1(step) + "\ntext EditNodes");
        ASSERT_EQ(Out.size(), 1) << Out.join('\n').toStdString();
        EXPECT_TRUE(Out[0].startsWith(QStringLiteral("error|") + step + '|')) << Out[0].toStdString();
    }
}

// The map after the road under a real X server: build/screenshots/networkmanager_mesh.png.
TEST_F(NetworkManagerRoad, MapOfTheSimulatedMeshUnderARealXServer) {
    TXvfb x;
    if (x.Display.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    const QString dir = QStringLiteral(ORVA_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    const QString shot = dir + "/networkmanager_mesh.png";
    QFile::remove(shot);
    Run(kRoad + "shot " + shot, x.Display);
    // The window shows the map with its zones beside the project.
    ExpectMeshMapped();
    EXPECT_FALSE(QImage(shot).isNull());
}

// The three steps of an upload over the air as a user takes them on the Control page's Upload tab:
// a Custom KRO Handler typed as the source file, node 3 as the destination, Upload, then Verify,
// which the node answers with the checksum of what its external EEPROM holds.
TEST_F(NetworkManagerRoad, UploadAndVerifyCodeInANode) {
    QByteArray handler;
    for (int i = 0; i < 5 * 32; ++i)
        handler.append(char(i * 3 + 1));
    handler[0] = char(0x64); // the handler's presence mark, clrwdt
    handler[1] = 0;
    const QString hex = Data.File("handler.hex");
    QFile f(hex);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(HexText({{2 * 0x3A00, QByteArray::fromHex("0102")}, {2 * 0x3A20, handler}}));
    f.close();
    Run(QStringLiteral("menu View>ORVNET Network Manager\n"
                       "click ORVNET Network Map Update\n"
                       "click Control\n"
                       "click Upload\n"
                       "type ComboBoxUploadFile ") +
        hex +
        QStringLiteral("\n"
                       "click Node\n"
                       "type ComboBoxNAddress 3\n"
                       "click Upload\n"
                       "click OK\n"
                       "click Verify\n"));
    const QString all = Out.join('\n');
    EXPECT_FALSE(Has(Out, "error|")) << all.toStdString();
    // The image went into node 3's external EEPROM, and the node found it valid.
    EXPECT_TRUE(Has(Trace, "coordinator 03 00 04 03")) << Trace.join('\n').toStdString();
    EXPECT_TRUE(Has(Trace, "coordinator 03 00 02 0a ff ff 00 00 00 c0 00")) << Trace.join('\n').toStdString();
    const QStringList messages = Lines(Data.File("messages"));
    EXPECT_TRUE(messages.filter("Incorrect PCMD").isEmpty()) << messages.join('\n').toStdString();
    EXPECT_FALSE(messages.filter("The data in the external EEPROM at range 0x0000 to 0x00BF is valid.").isEmpty())
        << messages.join('\n').toStdString();
}
