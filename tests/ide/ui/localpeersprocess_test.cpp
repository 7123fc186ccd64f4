// ORVA_IDE_Sim with the local peers a user adds in the device manager: the serial kit on a
// pseudo-terminal, the gateway on 127.0.0.1 and the cloud over HTTPS. Each reaches the program's
// device lists through the program's own transports, and leaves its requests in the trace.
#include "mainwindowfixture.h"
#include "processfixture.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class LocalPeersProcess : public ::testing::Test {
protected:
    // Starts the launcher with the variables, waits for its window, closes it and reads its files.
    void Run(const QList<std::pair<QString, QString>>& variables) {
        WriteTestSettings(Data);
        QProcessEnvironment env = SimFreeEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ORVA_DATA_DIR", Data.Path());
        env.insert("ORVA_SIM_INSTANCE_TABLE", QStringLiteral("/orva-ide-peers-test-%1").arg(getpid()));
        env.insert("ORVA_SIM_MESSAGES", Data.File("messages"));
        env.insert("ORVA_SIM_EVENTS", Data.File("events"));
        env.insert("ORVA_SIM_STATE", Data.File("state"));
        env.insert("ORVA_SIM_TRACE", Data.File("trace"));
        env.insert("ORVA_SIM_CLOSE_FILE", Data.File("close"));
        for (const auto& [key, value] : variables)
            env.insert(key, value);
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(kLauncher, {});
        ASSERT_TRUE(WaitFor([&] { return Lines(Data.File("events")).contains("shown"); }, 60000));
        QFile close(Data.File("close"));
        close.open(QIODevice::WriteOnly);
        close.close();
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0);
        State = Lines(Data.File("state"));
        Trace = Lines(Data.File("trace"));
        Messages = Lines(Data.File("messages"));
    }
    QStringList Matching(const QStringList& lines, const QString& pattern) const {
        return lines.filter(QRegularExpression(pattern));
    }

    TTempDataDir Data;
    QStringList State, Trace, Messages;
};

} // namespace

TEST_F(LocalPeersProcess, KitGatewayAndCloudAreInTheDeviceLists) {
    Run({{"ORVA_SIM_SERIAL_KIT", "text"}, {"ORVA_SIM_UDP_GATEWAY", "free"}, {"ORVA_SIM_CLOUD", "1"}});
    const std::string state = State.join('\n').toStdString();
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join('\n').toStdString();
    // The kit answered the identification on its pseudo-terminal: a PK-U2A.
    EXPECT_EQ(Matching(State, "^com\\|SIM kit\\|/.+/ttyKit\\|0EC0FFEE$").size(), 1) << state;
    EXPECT_TRUE(Trace.contains("kit >I%0D")) << Trace.join('\n').toStdString();
    // The gateway identified itself on the loopback: an NG-E2A whose ID ends in its MAC.
    EXPECT_EQ(Matching(State, "^udp\\|SIM gateway\\|127\\.0\\.0\\.1:[1-9][0-9]*\\|12AABBCC$").size(), 1) << state;
    EXPECT_FALSE(Matching(Trace, "^udp ").isEmpty());
    // The account listed its two gateways over HTTPS with the test certificate; no password is traced.
    EXPECT_EQ(Matching(State, "^cloud\\|SIM cloud\\|127\\.0\\.0\\.1:[1-9][0-9]*\\|10A1B2C5 12A1B2C4$").size(), 1)
        << state;
    EXPECT_EQ(Matching(Trace, "^cloud /api/api\\.php\\?uid=orva&upw=\\*\\*\\*&cmd=list$").size(), 1)
        << Trace.join('\n').toStdString();
    EXPECT_TRUE(Matching(Trace, "secret").isEmpty());
}

// Each local peer keeps its fault plan: a silent gateway and a revoked cloud account are not added,
// and the program says why.
TEST_F(LocalPeersProcess, FaultsOfTheLocalPeersReachTheProgram) {
    Run({{"ORVA_SIM_UDP_GATEWAY", "free"},
         {"ORVA_SIM_UDP_GATEWAY_FAULT", "silent"},
         {"ORVA_SIM_CLOUD", "1"},
         {"ORVA_SIM_CLOUD_FAULT", "denied"}});
    EXPECT_TRUE(Matching(State, "^(udp|cloud)\\|").isEmpty()) << State.join('\n').toStdString();
    EXPECT_EQ(Matching(Messages, "Data access denied").size(), 1) << Messages.join('\n').toStdString();
    EXPECT_EQ(Matching(Messages, "127\\.0\\.0\\.1").size(), 1) << Messages.join('\n').toStdString();
    EXPECT_FALSE(Matching(Trace, "^udp 22 01 ").isEmpty()) << Trace.join('\n').toStdString();
}
