// The commands that talk to a device, walked as a user walks them in ORVA_IDE_Sim while the peer
// behind them misbehaves (a node that keeps silent, sends no confirmation, answers with another
// header, an error code or late; the programmer unplugged; the module in service answering with an
// error; a serial kit that keeps silent) or while the user aborts them. One row of the table is one
// command under one fault: what the program must say and show afterwards, which peer must hear
// nothing more once the command has ended, and the next command, which must reach the peer again.
//
// Each row runs the launcher once, on the virtual clock where only the programmers and the mesh
// take part (the serial kit, the loopback gateway and the cloud answer in real time). The road
// writes the state after the command ("after|..."), a second state a little later when nothing may
// follow an Abort ("later|..."), and the state after the next command ("next|..."). Message boxes
// come as "box|<kind>|<text>" lines.
#include "mainwindowfixture.h"
#include "processfixture.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <vector>

namespace {

struct TFaultRow {
    const char* Name;
    // The peers and their faults, "VARIABLE=value" lines.
    const char* Peers;
    // The command up to its end (its dialog closed), then the next command.
    const char* Steps;
    const char* Next;
    // Patterns of which each must match a line, and patterns no line may match.
    std::vector<const char*> Expect;
    std::vector<const char*> Refuse;
    // The peer ("spi", "coordinator", "service", "kit", "udp", "cloud") the command talks to: it must
    // hear the next command, and with Quiet nothing between the command's end and the next one.
    const char* Peer = "";
    bool Quiet = false;
    // A behaviour being mended elsewhere: its patterns are reported while they do not hold yet, and
    // they fail the row once kEnforcePending is on.
    const char* Pending = "";
    std::vector<const char*> PendingExpect = {};
    std::vector<const char*> PendingRefuse = {};
};

// A row is named by its name alone in the test's messages.
void PrintTo(const TFaultRow& row, std::ostream* os) {
    *os << row.Name;
}

// The boxes any road may show: the demo project's note on its missing files, the question to save
// the project a session changed, and the erase's question.
const char* const kUsualBoxes =
    "^box\\|(0\\|One or more files from the project are missing|3\\|Save changes you "
    "made to the project file\\?|0\\|Are you sure to erase TR module memory)";

// Rows whose pending behaviour has been mended on another branch; flipped to true once merged.
constexpr bool kEnforcePending = false;

// The network manager opened on the mesh and its map read.
#define NETWORK "menu View>ORVNET Network Manager\nclick ORVNET Network Map Update\nclick Control\n"
// A batch of the Perform menu, only the operation named checked; its dialog waits for OK.
#define BATCH(op)                                                                                            \
    "uncheck Perform selected operations>Run Discovery\ncheck Perform selected operations>" op "\n"          \
    "click Perform selected operations\n"
#define TABLE "click Table View\n"
#define UPDATE "click ORVNET Network Map Update\n"
#define MESH "ORVA_SIM_CLOCK=virtual\nORVA_SIM_MESH=12:4\n"
// A node's row of the network table with its MID read.
#define NODE_READ(n) "^row\\|" #n "\\|" #n " *\\|810000[0-9A-F]{2}\\|"

const std::vector<TFaultRow> kRows = {
    // ---- the network's batches: one node misbehaves, its neighbours are read all the same ----
    {"PollNodesSilentNode",
     MESH "ORVA_SIM_MESH_FAULT=7=silent",
     NETWORK BATCH("Poll Nodes") "click OK\n" TABLE "row 8\nrow 9\n",
     UPDATE,
     {"^after\\|log\\|.*ORVNET Network Manager: Poll Nodes", NODE_READ(8), NODE_READ(9)},
     {"^box\\|[12]\\|"},
     "coordinator"},
    {"PollNodesNoConfirmation",
     MESH "ORVA_SIM_MESH_FAULT=7=noconfirm",
     NETWORK BATCH("Poll Nodes") "click OK\n" TABLE "row 8\nrow 9\n",
     UPDATE,
     {NODE_READ(8), NODE_READ(9)},
     {"^box\\|[12]\\|"},
     "coordinator"},
    {"PollNodesWrongHeader",
     MESH "ORVA_SIM_MESH_FAULT=7=wrongheader",
     NETWORK BATCH("Poll Nodes") "click OK\n" TABLE "row 8\nrow 9\n",
     UPDATE,
     {NODE_READ(8), NODE_READ(9)},
     {"^box\\|[12]\\|"},
     "coordinator",
     false,
     "a reply whose header names another request is set aside; the node is marked accessible",
     {NODE_READ(8)}},
    {"PollNodesErrorCode",
     MESH "ORVA_SIM_MESH_FAULT=7=code:3",
     NETWORK BATCH("Poll Nodes") "click OK\n" TABLE "row 8\nrow 9\n",
     UPDATE,
     {NODE_READ(8), NODE_READ(9)},
     {"^box\\|[12]\\|"},
     "coordinator",
     false,
     "a node answering with an error code is marked accessible",
     {NODE_READ(8)}},
    {"PollNodesLateAnswer",
     "ORVA_SIM_CLOCK=virtual\nORVA_SIM_MESH=30:6\nORVA_SIM_MESH_FAULT=13=delay:3000",
     NETWORK BATCH("Poll Nodes") "click OK\n" TABLE "row 14\nrow 20\n",
     UPDATE,
     {"^after\\|log\\|.*ORVNET Network Manager: Poll Nodes"},
     {"^box\\|[12]\\|"},
     "coordinator",
     false,
     "a late answer of one node is not taken for the next node's",
     {"^row\\|20\\|20 *\\|810000[0-9A-F]{2}\\|[^?]*$"},
     {"^row\\|20\\|.*\\|\\?\\|"}},
    // ---- the network's batches aborted: at once, and half way through -----------------------
    {"EnumerateAbortedAtOnce",
     MESH,
     NETWORK BATCH("Enumerate") "click Abort\n" TABLE,
     UPDATE,
     {},
     {"^box\\|[12]\\|"},
     "coordinator",
     true},
    {"EnumerateAbortedHalfWay",
     "ORVA_SIM_MESH=12:4\nORVA_SIM_MESH_FAULT=*=delay:400",
     NETWORK BATCH("Enumerate") "wait 2500\nclick Abort\n" TABLE "row 1\n",
     UPDATE,
     {},
     {"^box\\|[12]\\|"},
     "coordinator",
     true,
     "the nodes read before an Abort are shown in the table at once",
     {"^row\\|1\\|1 *\\|810000[0-9A-F]{2}\\|[^?]*$"}},
    // ---- the service mode: the module in service answers with an error code -----------------
    {"ServiceModeConnectErrorReply",
     "ORVA_SIM_CLOCK=virtual\nORVA_SIM_SERVICE_TOOL=new\nORVA_SIM_SERVICE_FAULT=error:5",
     "click OK\nmenu RAKT Service Tool>KRO Service Mode\nclick Connect\n",
     "click Connect\n",
     {"^box\\|1\\|KRO error: Incorrect Data length$", "^after\\|panel\\|2\\|USB$"},
     {"^after\\|log\\|.*KSM access allowed"},
     "service"},
    // ---- the device manager: a serial kit that keeps silent ------------------------------------
    {"SerialKitConnectSilent",
     "ORVA_SIM_SERIAL_KIT=text\nORVA_SIM_SERIAL_KIT_FAULT=silent",
     "menu Device>ORVA Device Manager\nselect ORVA devices>COM>SIM kit - CDC ORVA\nclick Connect\n",
     "click Close\n",
     {"^box\\|2\\|CDC ORVA protocol not detected in connected device\\.$", "^after\\|panel\\|2\\|USB$"},
     {"^after\\|panel\\|2\\|COM$"}},
    // ---- the module: the programmer unplugged while programming mode is entered --------------
    {"ModuleInfoProgrammerUnplugged",
     "ORVA_SIM_CLOCK=virtual\nORVA_SIM_FAULTS=0x02=disconnect",
     "menu Programming>Show TR Module Info\n",
     "",
     {"^box\\|1\\|USB device is not connected or does not respond\\.$",
      "^after\\|log\\|.*Programming mode can not be activated"},
     {"missing or corrupted"}},
    {"EraseProgrammerUnplugged",
     "ORVA_SIM_CLOCK=virtual\nORVA_SIM_FAULTS=0x02=disconnect",
     "menu Programming>Erase Flash\n",
     "",
     {"^box\\|1\\|USB device is not connected or does not respond\\.$", "^after\\|log\\|.*Erasing aborted"},
     {"missing or corrupted", "Erasing: .* OK"}},
    // ---- the module: an erase cancelled half way, then erased again ----------------------------
    {"EraseCancelledHalfWay",
     "",
     "menu Programming>Erase Flash\nwait 300\nclick Cancel\n",
     "menu Programming>Erase Flash\n",
     {"^after\\|log\\|.*Erasing manually aborted", "^box\\|1\\|Erasing manually aborted\\.$",
      "^next\\|log\\|.*Erasing: .*Flash.* OK"},
     {"^after\\|log\\|.*Erasing: .*Flash.* OK"},
     "spi"},
};

class FaultRoad : public ::testing::TestWithParam<TFaultRow> {
protected:
    void Run(const TFaultRow& row) {
        WriteTestSettings(Data);
        CopyTestProject(Data.File("demo.orvaprj"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& key : env.keys())
            if (key.startsWith(QLatin1String("ORVA_SIM_")))
                env.remove(key);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ORVA_DATA_DIR", Data.Path());
        env.insert("ORVA_SIM_INSTANCE_TABLE", QStringLiteral("/orva-ide-faultroad-%1").arg(getpid()));
        env.insert("ORVA_SIM_MESSAGES", Data.File("messages"));
        env.insert("ORVA_SIM_EVENTS", Data.File("events"));
        env.insert("ORVA_SIM_OUTPUT", Data.File("out"));
        env.insert("ORVA_SIM_CONNECT", "1");
        env.insert("ORVA_SIM_ROAD_LIMIT_MS", "90000");
        for (const QString& line : QString::fromLatin1(row.Peers).split(u'\n', Qt::SkipEmptyParts))
            env.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
        QString steps = QString::fromLatin1(row.Steps) + QStringLiteral("state after\n");
        if (row.Quiet)
            steps += QStringLiteral("wait 1500\nstate later\n");
        steps += QString::fromLatin1(row.Next) + QStringLiteral("state next\n");
        env.insert("ORVA_SIM_STEPS", steps);
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(kLauncher, {Data.File("demo.orvaprj")});
        ASSERT_TRUE(p.waitForFinished(120000)) << Lines(Data.File("out")).join('\n').toStdString();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        All = Lines(Data.File("out"));
        for (const QString& box : Lines(Data.File("messages")))
            All << QStringLiteral("box|") + box;
        Events = Lines(Data.File("events"));
    }
    bool Matches(const char* pattern) const {
        return !All.filter(QRegularExpression(QString::fromLatin1(pattern))).isEmpty();
    }
    // The count of requests the peer had by the state of that tag.
    int Sent(const QString& tag, const QString& peer) const {
        const QStringList lines = All.filter(QRegularExpression("^" + tag + "\\|sent\\|" + peer + "\\|"));
        return lines.isEmpty() ? -1 : lines.last().section(u'|', 3).toInt();
    }

    TTempDataDir Data;
    QStringList All, Events;
};

TEST_P(FaultRoad, SaysTheCauseShowsTheStateAndTheNextCommandWorks) {
    const TFaultRow& row = GetParam();
    Run(row);
    const std::string all = All.join('\n').toStdString();
    // Every step went through, the next command included, and no name was looked up in vain.
    EXPECT_FALSE(Matches("^error\\|")) << all;
    EXPECT_TRUE(Events.filter(QRegularExpression("^unknown\\|")).isEmpty())
        << Events.join('\n').toStdString();
    for (const char* pattern : row.Expect)
        EXPECT_TRUE(Matches(pattern)) << "no line matches " << pattern << "\n" << all;
    for (const char* pattern : row.Refuse)
        EXPECT_FALSE(Matches(pattern)) << "a line matches " << pattern << "\n" << all;
    // No box but the usual ones unless the row names it.
    for (const QString& line : All.filter(QRegularExpression("^box\\|"))) {
        const bool named = std::any_of(row.Expect.begin(), row.Expect.end(), [&](const char* p) {
            return QRegularExpression(QString::fromLatin1(p)).match(line).hasMatch();
        });
        EXPECT_TRUE(named || QRegularExpression(kUsualBoxes).match(line).hasMatch()) << line.toStdString();
    }
    if (*row.Peer) {
        const QString peer = QString::fromLatin1(row.Peer);
        EXPECT_GE(Sent("after", peer), 0) << all;
        // The next command reached the peer again.
        EXPECT_GT(Sent("next", peer), Sent(row.Quiet ? "later" : "after", peer)) << peer.toStdString() << "\n"
                                                                                 << all;
        if (row.Quiet) {
            EXPECT_EQ(Sent("after", peer), Sent("later", peer))
                << peer.toStdString() << " heard more after the command had ended\n"
                << all;
        }
    }
    if (*row.Pending) {
        QStringList missing;
        for (const char* pattern : row.PendingExpect)
            if (!Matches(pattern))
                missing << QStringLiteral("no line matches ") + QString::fromLatin1(pattern);
        for (const char* pattern : row.PendingRefuse)
            if (Matches(pattern))
                missing << QStringLiteral("a line matches ") + QString::fromLatin1(pattern);
        if (kEnforcePending)
            EXPECT_TRUE(missing.isEmpty()) << missing.join('\n').toStdString() << "\n" << all;
        else if (!missing.isEmpty())
            std::cout << "pending (" << row.Pending << "): " << missing.join("; ").toStdString() << "\n";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FaultRoad, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<TFaultRow>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
