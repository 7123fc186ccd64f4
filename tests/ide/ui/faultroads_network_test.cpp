// The network manager's batches of the Perform menu and its upload over the air under the mesh's
// faults and the user's Abort: one row per road that differs (a node that keeps silent, sends no
// confirmation, answers with another header, an error code or late; an Abort at once and half way through).
// After each, the nodes around the faulty one show their own readings, the faulty one is drawn as it
// answered, the log says what happened, nothing goes out after an Abort and the next Update reaches the mesh.
#include "faultroadfixture.h"

#include <gtest/gtest.h>

namespace faultroads {
namespace {

// The table in sight and the pictures of the faulty node's row.
#define SEVEN TABLE "row 7\nrow 8\npictures 7\n"
// The discovery's request is the coordinator's last: its answer is awaited.
#define AT_DISCOVERY "until ^coordinator\\|tail\\|(.* )?00\\.00\\.00\\.07\\.[^ ]*$\n"
// The map's statistics.
#define STATISTICS "click Map View\ntext EditNodes\ntext EditDiscoveredNodes\n"
// A Custom KRO Handler uploaded into node 3, and the question on the EEPROM range it overlaps.
#define NETWORK_UPLOAD                                                                                       \
    "click Upload\ntype ComboBoxUploadFile @testdata/network/handler.hex\nclick Node\n"                      \
    "type ComboBoxNAddress 3\nclick Upload\n"
#define OVERLAP "^box\\|0\\|Selected range from 0x0000 to 0x00BF overlaps the Autoexec and IO Setup"
// The FRC value a node's row shows (its FRC Response column).
#define FRC_VALUE(n, value) "^row\\|" #n "\\|" #n " *\\|([^|]*\\|){7}" value "\\|"
#define FRC_TEMPERATURE BATCH("Send FRC Read temperature")
#define FRC_ACK_BITS BATCH("Send Packet from KRO Test Terminal as Acknowledge Broadcast - Bits")
#define FRC_ACK_BYTE BATCH("Send Packet from KRO Test Terminal as Acknowledge Broadcast - Bytes")
#define FRC_FROM_TERMINAL BATCH("Send FRC from KRO Test Terminal")
// The temperature FRC command typed (in decimal) into the terminal once the map is read; its Enter
// sends it to the coordinator as it stands.
#define FRC_TERMINAL_DATA "text EditBonded\nmenu View>Terminal\ntype ComboBoxTermSend 128.0.0\n"
// A mesh whose FRC takes seconds, so that an Abort falls while its answer is awaited.
#define FRC_LONG "ORVA_SIM_MESH=120:6\n"
// Selective FRC switched on and three nodes typed into the selection, once the map is read.
#define FRC_SELECTION                                                                                        \
    "click Map View\nmouse CheckBoxSelectFRC\ntext EditNodes\ntype EditFRCSelectInterval 1, 5, 8\n"
// The extra result of an FRC, asked for after the Abort.
#define FRC_EXTRA_AFTER "^after\\|term\\|tx\\|\\|00\\.00\\.0D\\.01\\."

// The TR configuration editor opened for all nodes from the network manager (a selective upload of
// what the user changes), once the coordinator's FRC response time is set to 320 ms (parameter 0x10).
// Configure TR is looked at before it is clicked, so the setting has ended: a network command
// clicked while another runs does nothing.
#define CFG_ALL_NODES                                                                                        \
    "click KRO Params\nset ComboBoxKROFRCTime 320 ms\nmouse ButtonSetFRC\n"                                  \
    "click TR Config\nclick All Nodes\nenabled Configure TR\nclick Configure TR\nclick Enable after reset\n"
// The upload once more: its FRC transfer ends with the extra result and the parameter given back,
// then the dialog's Close (once its Abort has become Close) and the editor's.
#define CFG_UPLOAD_AGAIN                                                                                     \
    "click Upload\n"                                                                                         \
    "until ^coordinator\\|tail\\|.*00\\.00\\.0D\\.01\\.FF\\.FF 00\\.00\\.0D\\.03\\.FF\\.FF\\.10$\n"          \
    "mouse ButtonAbort5 ~ ^Close$\nclick Close\n"
#define CFG_FRC_BACK(tag) "^" tag "\\|mesh\\|parameters\\|([0-9A-F]{2}\\.){3}10$"
#define CFG_UPLOADED_AGAIN                                                                                   \
    "^box\\|0\\|Please, double check you set correct configuration parameters\\.", CFG_FRC_BACK("next"),     \
        "^next\\|coordinator\\|tail\\|00\\.00\\.0D\\.00\\.[^ ]* 00\\.00\\.0D\\.01\\.FF\\.FF "                \
        "00\\.00\\.0D\\.03\\.FF\\.FF\\.10$"

const std::vector<TFaultRow> kNetworkRows = {
    // ---- a discovery first, then the polling: the silent node is discovered but not accessible --
    {"DiscoveryAndPollSilentNode",
     MESH "ORVA_SIM_MESH_FAULT=7=silent",
     NETWORK "check Perform selected operations>Poll Nodes\ncheck Perform selected operations>Run Discovery\n"
             "click Perform selected operations\nclick OK\n" SEVEN STATISTICS,
     UPDATE,
     {"^after\\|log\\|.*ORVNET Network Manager: Run Discovery",
      "^after\\|log\\|.*ORVNET Network Manager: Poll Nodes", NODE_POLLED(8), "^row\\|7\\|7 *\\|\\?\\|",
      ACCESSIBLE(7, 0), "^text\\|EditNodes\\|12$", "^text\\|EditDiscoveredNodes\\|12$"},
     {"^box\\|[12]\\|"},
     "coordinator"},
    // ---- the enumeration: each fault of one node, its neighbours read all the same -------------
    {"EnumerateSilentNode",
     MESH "ORVA_SIM_MESH_FAULT=7=silent",
     NETWORK BATCH("Enumerate") "click OK\n" SEVEN,
     UPDATE,
     {"^after\\|log\\|.*ORVNET Network Manager: Get Enumerate", NODE_POLLED(8), "^row\\|7\\|7 *\\|\\?\\|",
      ACCESSIBLE(7, 0)},
     {"^box\\|[12]\\|"},
     "coordinator"},
    {"EnumerateNoConfirmation",
     MESH "ORVA_SIM_MESH_FAULT=7=noconfirm",
     NETWORK BATCH("Enumerate") "click OK\n" SEVEN,
     UPDATE,
     {NODE_POLLED(7), NODE_POLLED(8), ACCESSIBLE(7, 1)},
     {"^box\\|[12]\\|"},
     "coordinator"},
    {"EnumerateWrongHeader",
     MESH "ORVA_SIM_MESH_FAULT=7=wrongheader",
     NETWORK BATCH("Enumerate") "click OK\n" SEVEN,
     UPDATE,
     {NODE_POLLED(8), ACCESSIBLE(7, 1), "^after\\|log\\|.*KRO reply of another request set aside: 07\\."},
     {"^box\\|[12]\\|", NODE_READ(7)},
     "coordinator"},
    {"EnumerateErrorCode",
     MESH "ORVA_SIM_MESH_FAULT=7=code:3",
     NETWORK BATCH("Enumerate") "click OK\n" SEVEN,
     UPDATE,
     {NODE_POLLED(8), ACCESSIBLE(7, 1)},
     {"^box\\|[12]\\|", NODE_READ(7)},
     "coordinator"},
    // Node 13's answers come while later requests wait: set aside, never taken for another node's.
    {"EnumerateLateAnswer",
     "ORVA_SIM_CLOCK=virtual\nORVA_SIM_MESH=30:6\nORVA_SIM_MESH_FAULT=13=delay:3000",
     NETWORK BATCH("Enumerate") "click OK\n" TABLE "row 14\nrow 20\n",
     UPDATE,
     {NODE_POLLED(14), NODE_POLLED(20), "^after\\|log\\|.*KRO reply of another request set aside: 0D\\."},
     {"^box\\|[12]\\|"},
     "coordinator"},
    // ---- the user's Abort: at once, and half way through (every answer a little slow, within its
    // time-out, so that node 1 was read and the last one was not) ---------------------------------
    {"PollNodesAbortedAtOnce",
     SLOW_MESH,
     NETWORK BATCH("Poll Nodes") "click Abort\n" TABLE,
     UPDATE,
     {"^after\\|log\\|.*ORVNET Network Manager: Communication aborted"},
     {"^box\\|[12]\\|"},
     "coordinator",
     true},
    {"PollNodesAbortedHalfWay",
     "ORVA_SIM_MESH=12:4\nORVA_SIM_MESH_FAULT=*=delay:100",
     NETWORK TABLE BATCH("Poll Nodes") AT_NODE("0[2-9AB]") "click Abort\nrow 1\nrow 12\n",
     UPDATE,
     {NODE_POLLED(1), "^row\\|12\\|12 *\\|\\?\\|", "^after\\|log\\|.*Communication aborted"},
     {"^box\\|[12]\\|"},
     "coordinator",
     true},
    // Aborted while node 5's answer is late beyond its time-out: that answer comes while the next
    // batch waits for node 5 again, and is set aside, not taken for the new request's.
    {"PollNodesAbortedWhileANodeIsLate",
     "ORVA_SIM_MESH=12:4\nORVA_SIM_MESH_FAULT=5=delay:6000",
     NETWORK TABLE BATCH("Poll Nodes") AT_NODE("05") "click Abort\nrow 4\nrow 6\n",
     BATCH("Poll Nodes") "click OK\nrow 5\nrow 6\n",
     {NODE_POLLED(4), "^row\\|6\\|6 *\\|\\?\\|", NODE_POLLED(6),
      "^next\\|log\\|.*KRO reply of another request set aside: 05\\.00\\.02\\.80\\."},
     {"^box\\|[12]\\|", NODE_READ(5)},
     "coordinator",
     true},
    // An Abort while the discovery runs (its answer seconds late): the coordinator is reset, the map
    // keeps its counts and the next Update reads the mesh again.
    {"DiscoveryAbortedHalfWay",
     "ORVA_SIM_MESH=12:4\nORVA_SIM_MESH_FAULT=*=delay:100,0/00.07=delay:3000",
     NETWORK "check Perform selected operations>Poll Nodes\ncheck Perform selected operations>Run Discovery\n"
             "click Perform selected operations\n" AT_DISCOVERY "click Abort\n" STATISTICS,
     UPDATE STATISTICS,
     {"^after\\|log\\|.*ORVNET Network Manager: Run Discovery", "^after\\|log\\|.*Communication aborted",
      "^text\\|EditNodes\\|12$",
      "^next\\|log\\|.*Update map - Zones: 3, Bonded Nodes: 12, Discovered Nodes: 12"},
     {"^box\\|[12]\\|", "^after\\|log\\|.*ORVNET Network Manager: Poll Nodes"},
     "coordinator",
     true},
    // ---- an upload over the air into node 3's external EEPROM: each fault names its cause, a
    // node without confirmations is written all the same, and an Abort ends the writes -----------
    {"UploadSilentNode",
     MESH "ORVA_SIM_MESH_FAULT=3=silent",
     NETWORK NETWORK_UPLOAD,
     UPDATE,
     {OVERLAP, "^box\\|1\\|KRO error: no response$"},
     {"^after\\|log\\|.*Upload data from"},
     "coordinator"},
    {"UploadWrongHeader",
     MESH "ORVA_SIM_MESH_FAULT=3=wrongheader",
     NETWORK NETWORK_UPLOAD,
     UPDATE,
     {OVERLAP, "^box\\|1\\|KRO protocol error$",
      "^after\\|log\\|.*KRO reply of another request set aside: 03\\."},
     {"^after\\|log\\|.*Upload data from"},
     "coordinator"},
    {"UploadErrorCode",
     MESH "ORVA_SIM_MESH_FAULT=3=code:3",
     NETWORK NETWORK_UPLOAD,
     UPDATE,
     {OVERLAP, "^box\\|1\\|KRO error: Incorrect PNUM$"},
     {"^after\\|log\\|.*Upload data from"},
     "coordinator"},
    {"UploadNoConfirmation",
     MESH "ORVA_SIM_MESH_FAULT=3=noconfirm",
     NETWORK NETWORK_UPLOAD "click OK\n",
     UPDATE,
     {OVERLAP, "^after\\|log\\|.*Upload data from .*handler\\.hex"},
     {},
     "coordinator"},
    {"UploadAbortedHalfWay",
     "ORVA_SIM_MESH=12:4\nORVA_SIM_MESH_FAULT=*=delay:100",
     NETWORK NETWORK_UPLOAD AT_NODE("03") "click Abort\n",
     UPDATE,
     {OVERLAP, "^after\\|log\\|.*Communication aborted"},
     {"^after\\|log\\|.*Upload data from"},
     "coordinator",
     true},
    // ---- the FRC batches: a node that keeps silent or answers too late gives no value and is not
    // accessible; one whose broadcast request fails heard it all the same --------------------------
    {"FRCReadTemperatureSilentNode",
     MESH "ORVA_SIM_MESH_FAULT=7=silent",
     NETWORK FRC_TEMPERATURE "click OK\n" SEVEN,
     UPDATE,
     {"^after\\|log\\|.*ORVNET Network Manager: Send FRC Read temperature", FRC_VALUE(7, "-"),
      FRC_VALUE(8, "72.C"), ACCESSIBLE(7, 0)},
     {"^box\\|[12]\\|"},
     "coordinator"},
    {"FRCReadTemperatureLateNode",
     MESH "ORVA_SIM_MESH_FAULT=7=delay:3000",
     NETWORK FRC_TEMPERATURE "click OK\n" SEVEN,
     UPDATE,
     {FRC_VALUE(7, "-"), FRC_VALUE(8, "72.C"), ACCESSIBLE(7, 0)},
     {"^box\\|[12]\\|"},
     "coordinator"},
    {"FRCFromTerminalSilentNode",
     MESH "ORVA_SIM_MESH_FAULT=7=silent",
     NETWORK FRC_TERMINAL_DATA FRC_FROM_TERMINAL "click OK\n" SEVEN,
     UPDATE,
     {"^after\\|log\\|.*ORVNET Network Manager: Send FRC$", FRC_VALUE(7, "-"), FRC_VALUE(8, "48"),
      ACCESSIBLE(7, 0)},
     {"^box\\|[12]\\|"},
     "coordinator"},
    {"FRCFromTerminalLateNode",
     MESH "ORVA_SIM_MESH_FAULT=7=delay:3000",
     NETWORK FRC_TERMINAL_DATA FRC_FROM_TERMINAL "click OK\n" SEVEN,
     UPDATE,
     {FRC_VALUE(7, "-"), FRC_VALUE(8, "48"), ACCESSIBLE(7, 0)},
     {"^box\\|[12]\\|"},
     "coordinator"},
    {"AckBroadcastBitsErrorCode",
     MESH "ORVA_SIM_MESH_FAULT=7=code:3",
     NETWORK FRC_ACK_BITS "click OK\n" SEVEN,
     UPDATE,
     {"^after\\|log\\|.*Send Acknowledge Broadcast - Bits", FRC_VALUE(7, "02"), FRC_VALUE(8, "03"),
      ACCESSIBLE(7, 1)},
     {"^box\\|[12]\\|"},
     "coordinator"},
    {"AckBroadcastByteSilentNode",
     MESH "ORVA_SIM_MESH_FAULT=7=silent",
     NETWORK FRC_ACK_BYTE "click OK\n" SEVEN,
     UPDATE,
     {"^after\\|log\\|.*Send Acknowledge Broadcast - Byte", FRC_VALUE(7, "-"), FRC_VALUE(8, "48"),
      ACCESSIBLE(7, 0)},
     {"^box\\|[12]\\|"},
     "coordinator"},
    // The terminal's own FRC request (the temperature, typed in decimal): the answer it logs has
    // no reading of the silent node between those of its neighbours. The Enter in the PNUM field
    // sends the request without data first; the data are typed once its answer is in.
    {"TerminalFRCSilentNode",
     MESH "ORVA_SIM_MESH_FAULT=7=silent",
     "menu View>Terminal\ntype EditTermPNum 0D\nuntil ^term\\|rx\\|\ntype ComboBoxTermSend 128.0.0\n"
     "until 2 ^term\\|rx\\|\n",
     "menu View>ORVNET Network Manager\n" UPDATE,
     {"^after\\|term\\|tx\\|\\|00\\.00\\.0D\\.00\\.FF\\.FF\\.80\\.00\\.00\\.$",
      "^after\\|term\\|rx\\|\\|00\\.00\\.0D\\.80\\.FF\\.FF\\.00\\.40\\.0B\\.00\\.(4[1-6]\\.){6}00\\.48\\."},
     {},
     "coordinator"},
    // ---- an FRC batch aborted while its answer is awaited: the answer that comes is kept, the
    // extra result is not asked for any more, and the next Update reaches the mesh ------------------
    {"AckBroadcastBitsAbortedHalfWay",
     FRC_LONG,
     NETWORK "click Map View\ntext EditNodes\n" FRC_ACK_BITS AT_FRC "click Abort\n",
     UPDATE,
     {"^after\\|log\\|.*ORVNET Network Manager: Communication aborted"},
     {"^box\\|[12]\\|", FRC_EXTRA_AFTER},
     "coordinator",
     true},
    // Selective FRC with a typed selection, aborted half way: the selection stays, and the next
    // selective FRC addresses the selected nodes alone (node 6 gets no value).
    {"SelectiveAckBroadcastAbortedHalfWay",
     FRC_LONG,
     NETWORK FRC_SELECTION FRC_ACK_BITS AT_FRC "click Abort\ntext EditFRCSelect\n",
     FRC_ACK_BITS "click OK\n" TABLE "row 5\nrow 6\n",
     {"^after\\|log\\|.*Send Select Acknowledge Broadcast - Bits", "^after\\|log\\|.*Communication aborted",
      "^text\\|EditFRCSelect\\|3$", "^next\\|term\\|tx\\|\\|00\\.00\\.0D\\.01\\.", FRC_VALUE(5, "03"),
      FRC_VALUE(6, "\\?")},
     {"^box\\|[12]\\|", FRC_EXTRA_AFTER},
     "coordinator",
     true},
    // ---- the TR configuration's selective upload to all nodes, aborted at once and while its FRC
    // answer is awaited: the coordinator gets its FRC parameter back (that request goes last, after
    // the FRC itself and without its extra result), no node is reported uploaded, the next upload
    // goes through -------------------------------------------------------------------------------
    {"ConfigUploadToAllNodesAbortedAtOnce",
     FRC_LONG,
     NETWORK CFG_ALL_NODES "click Upload\nclick Abort\n",
     CFG_UPLOAD_AGAIN,
     {"^after\\|log\\|.*ORVNET Network Manager: Communication aborted", CFG_FRC_BACK("after"),
      CFG_UPLOADED_AGAIN},
     {"^box\\|[12]\\|", "^after\\|log\\|.*TR configuration uploaded",
      "^after\\|coordinator\\|tail\\|.*0D\\.00\\."},
     "coordinator",
     true},
    {"ConfigUploadToAllNodesAbortedHalfWay",
     FRC_LONG,
     NETWORK CFG_ALL_NODES "click Upload\n" AT_FRC "click Abort\n",
     CFG_UPLOAD_AGAIN,
     {"^after\\|log\\|.*ORVNET Network Manager: Communication aborted", CFG_FRC_BACK("after"),
      "^after\\|coordinator\\|tail\\|00\\.00\\.0D\\.03\\.FF\\.FF\\.00 00\\.00\\.0D\\.00\\.[^ ]* "
      "00\\.00\\.0D\\.03\\.FF\\.FF\\.10$",
      CFG_UPLOADED_AGAIN},
     {"^box\\|[12]\\|", "^after\\|log\\|.*TR configuration uploaded"},
     "coordinator",
     true},
    {"FRCReadTemperatureAbortedAtOnce",
     "ORVA_SIM_MESH=12:4",
     NETWORK BATCH("Send FRC Read temperature") "click Abort\n",
     UPDATE,
     {"^after\\|log\\|.*ORVNET Network Manager: Communication aborted"},
     {"^box\\|[12]\\|"},
     "coordinator",
     true},
};

// ---- the programmer pulled out during a batch: the batch fails with the loss, wherever in a request
// it falls, and panel 6 says the USB device is not connected, the batch's progress bar gone (the
// headless FaultRoadSweep pulls it out at every transfer of a batch). The faults name the packet a
// request goes out with, so they fall at one place however many checks went before. ---------------
#define DEVICE_GONE "^next\\|panel\\|6\\|<> USB device not connected$"
#define COORDINATOR_GONE "^box\\|1\\|Coordinator disconnected\\.$"
const std::vector<TFaultRow> kPulledOutRows = {
    // Every answer a little past its time-out (the nodes rightly inaccessible, their late answers
    // set aside), the programmer gone while node 5's answer is awaited.
    {"PollNodesProgrammerPulledOutWhileAnAnswerIsAwaited",
     "ORVA_SIM_CLOCK=virtual\nORVA_SIM_MESH=30:6\nORVA_SIM_MESH_FAULT=*=delay:300\n"
     "ORVA_SIM_FAULTS=^01FA86050002+20=disconnect",
     NETWORK BATCH("Poll Nodes"),
     "wait 3000\n",
     {COORDINATOR_GONE, DEVICE_GONE},
     {"^next\\|progress\\|6$"}},
    // Gone as node 5's peripheral information is asked for: the enumeration of its peripherals that
    // would follow does not go out as if the node had answered.
    {"EnumerateProgrammerPulledOutAsARequestGoesOut",
     MESH "ORVA_SIM_FAULTS=^01FA860500FF00=disconnect",
     NETWORK BATCH("Enumerate"),
     "wait 3000\n",
     {COORDINATOR_GONE, DEVICE_GONE},
     {"^next\\|progress\\|6$"}},
};

// ---- the FRC under the faults that play no part in it (a node's confirmation and response headers
// pass between the coordinator and its host only), with every node too late for its timeslot, and
// a selective FRC after an aborted one: the selection stays and only the selected nodes get values -
#define FRC_TEMPERATURE_OF(n) FRC_VALUE(n, "[0-9]+.C")
const std::vector<TFaultRow> kFRCRows = {
    {"FRCReadTemperatureNoConfirmation",
     MESH "ORVA_SIM_MESH_FAULT=7=noconfirm",
     NETWORK FRC_TEMPERATURE "click OK\n" SEVEN,
     UPDATE,
     {FRC_TEMPERATURE_OF(7), FRC_TEMPERATURE_OF(8), ACCESSIBLE(7, 1)},
     {"^box\\|[12]\\|"},
     "coordinator"},
    {"FRCReadTemperatureWrongHeader",
     MESH "ORVA_SIM_MESH_FAULT=7=wrongheader",
     NETWORK FRC_TEMPERATURE "click OK\n" SEVEN,
     UPDATE,
     {FRC_TEMPERATURE_OF(7), FRC_TEMPERATURE_OF(8), ACCESSIBLE(7, 1)},
     {"^box\\|[12]\\|"},
     "coordinator"},
    {"FRCReadTemperatureEveryNodeLate",
     MESH "ORVA_SIM_MESH_FAULT=*=delay:300",
     NETWORK FRC_TEMPERATURE "click OK\n" SEVEN,
     UPDATE,
     {FRC_VALUE(7, "-"), FRC_VALUE(8, "-"), ACCESSIBLE(7, 0)},
     {"^box\\|[12]\\|"},
     "coordinator"},
    {"SelectiveFRCReadTemperatureAfterAnAbort",
     FRC_LONG,
     NETWORK FRC_SELECTION FRC_TEMPERATURE "wait 1000\nclick Abort\ntext EditFRCSelect\n",
     FRC_TEMPERATURE "click OK\n" TABLE "row 5\nrow 6\n",
     {"^after\\|log\\|.*Send Select FRC Read temperature", "^after\\|log\\|.*Communication aborted",
      "^text\\|EditFRCSelect\\|3$", FRC_TEMPERATURE_OF(5), FRC_VALUE(6, "\\?")},
     {"^box\\|[12]\\|"},
     "coordinator",
     true},
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Network, FaultRoad, ::testing::ValuesIn(kNetworkRows), RowName);
INSTANTIATE_TEST_SUITE_P(ProgrammerPulledOut, FaultRoad, ::testing::ValuesIn(kPulledOutRows), RowName);
INSTANTIATE_TEST_SUITE_P(FRCFaults, FaultRoad, ::testing::ValuesIn(kFRCRows), RowName);

} // namespace faultroads
