// The network's batches, the service mode, the serial kit and the module's commands under the
// faults of the table in faultroadfixture.h.
#include "faultroadfixture.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

namespace faultroads {
namespace {

const std::vector<TFaultRow> kTableRows = {
    // ---- the network's batches: one node misbehaves, its neighbours are read all the same ----
    {"PollNodesSilentNode",
     MESH "ORVA_SIM_MESH_FAULT=7=silent",
     NETWORK BATCH("Poll Nodes") "click OK\n" TABLE "row 8\nrow 9\npictures 7\npictures 8\n",
     UPDATE,
     {"^after\\|log\\|.*ORVNET Network Manager: Poll Nodes", NODE_READ(8), NODE_READ(9), ACCESSIBLE(7, 0),
      ACCESSIBLE(8, 1)},
     {"^box\\|[12]\\|"},
     "coordinator"},
    {"PollNodesNoConfirmation",
     MESH "ORVA_SIM_MESH_FAULT=7=noconfirm",
     NETWORK BATCH("Poll Nodes") "click OK\n" TABLE "row 8\nrow 9\n",
     UPDATE,
     {NODE_READ(8), NODE_READ(9)},
     {"^box\\|[12]\\|"},
     "coordinator"},
    // A reply whose header names another request is set aside, and the node that answered with
    // something else or with an error code is accessible all the same.
    {"PollNodesWrongHeader",
     MESH "ORVA_SIM_MESH_FAULT=7=wrongheader",
     NETWORK BATCH("Poll Nodes") "click OK\n" TABLE "row 8\nrow 9\npictures 7\n",
     UPDATE,
     {NODE_POLLED(8), NODE_READ(9), ACCESSIBLE(7, 1),
      "^after\\|log\\|.*KRO reply of another request set aside: 07\\."},
     {"^box\\|[12]\\|"},
     "coordinator"},
    {"PollNodesErrorCode",
     MESH "ORVA_SIM_MESH_FAULT=7=code:3",
     NETWORK BATCH("Poll Nodes") "click OK\n" TABLE "row 8\nrow 9\npictures 7\n",
     UPDATE,
     {NODE_READ(8), NODE_READ(9), ACCESSIBLE(7, 1)},
     {"^box\\|[12]\\|"},
     "coordinator"},
    // Node 13's answer comes while node 14's request waits: it is set aside, and every later node
    // shows its own reading.
    {"PollNodesLateAnswer",
     "ORVA_SIM_CLOCK=virtual\nORVA_SIM_MESH=30:6\nORVA_SIM_MESH_FAULT=13=delay:3000",
     NETWORK BATCH("Poll Nodes") "click OK\n" TABLE "row 14\nrow 20\n",
     UPDATE,
     {"^after\\|log\\|.*ORVNET Network Manager: Poll Nodes", NODE_POLLED(14), NODE_POLLED(20),
      "^after\\|log\\|.*KRO reply of another request set aside: 0D\\."},
     {"^box\\|[12]\\|"},
     "coordinator"},
    // ---- the network's batches aborted: at once, and half way through -----------------------
    {"EnumerateAbortedAtOnce",
     SLOW_MESH,
     NETWORK BATCH("Enumerate") "click Abort\n" TABLE,
     UPDATE,
     {},
     {"^box\\|[12]\\|"},
     "coordinator",
     true},
    // Every answer a little slow (within its time-out), so that the Abort comes after node 1 was
    // read and well before the last node; the table in sight all along shows what was read.
    {"EnumerateAbortedHalfWay",
     "ORVA_SIM_MESH=12:4\nORVA_SIM_MESH_FAULT=*=delay:100",
     NETWORK TABLE BATCH("Enumerate") AT_NODE("0[2-9AB]") "click Abort\nrow 1\nrow 12\n",
     UPDATE,
     {NODE_POLLED(1), "^row\\|12\\|12 *\\|\\?\\|", "^after\\|log\\|.*Communication aborted"},
     {"^box\\|[12]\\|"},
     "coordinator",
     true},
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
     "menu Programming>Erase Flash\nuntil ^sent\\|prog\\|[1-9][0-9]*$\nclick Cancel\n",
     "menu Programming>Erase Flash\n",
     {"^after\\|log\\|.*Erasing manually aborted", "^box\\|1\\|Erasing manually aborted\\.$",
      "^next\\|log\\|.*Erasing: .*Flash.* OK"},
     {"^after\\|log\\|.*Erasing: .*Flash.* OK"},
     "spi"},
};

} // namespace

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
        const bool named = std::any_of(row.Expect.begin(), row.Expect.end(),
                                       [&](const char* p) { return Pattern(p).match(line).hasMatch(); });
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
}

INSTANTIATE_TEST_SUITE_P(Table, FaultRoad, ::testing::ValuesIn(kTableRows), RowName);

} // namespace faultroads
