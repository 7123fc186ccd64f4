// The peers behind the device manager, the gateway tool and the terminal (the serial kit, the
// loopback gateway, the cloud, the network behind them and the USB gateways) under the faults of
// their plans, in the table of faultroadfixture.h. The serial kit, the loopback gateway and the
// cloud answer in real time, so their rows leave the clock real.
#include "faultroadfixture.h"

#include <QFile>

namespace faultroads {
namespace {

// A firmware file for the PK-U2A, version 1.20, as the device makers deliver them: two text lines
// make one 50-byte record, four records in the first section and one in the second.
void KitFirmwareFile(const TTempDataDir& data) {
    QStringList lines{"#$14", "#$xxxxxxxxx1.20", "#$a", "#$b"};
    for (int i = 0; i < 8; ++i)
        lines << QString(50, QLatin1Char('A'));
    lines << "#----" << QString(50, QLatin1Char('B')) << QString(50, QLatin1Char('B'));
    QFile file(data.File("kit120.orvafw"));
    file.open(QIODevice::WriteOnly);
    file.write(lines.join("\r\n").toLatin1() + "\r\n");
}

// The serial kit connected from its row of the device manager, the manager closed again.
#define KIT_CONNECTED                                                                                        \
    "menu Device>ORVA Device Manager\nselect ORVA devices>COM>SIM kit - CDC ORVA\nclick Connect\n"           \
    "until ^panel\\|2\\|COM$\nclick Close\n"
// The loopback gateway connected from its row of the device manager, the manager closed again.
#define UDP_CONNECTED                                                                                        \
    "menu Device>ORVA Device Manager\nselect ORVA devices>UDP>SIM gateway\nclick Connect\n"                  \
    "until ^panel\\|2\\|UDP$\nclick Close\n"
// The loopback gateway on a port of its own (on the row's own loopback address, "@gateway"), and a
// gateway search from the device manager's add page asking that port from a free local port, every
// row of its list written.
#define UDP_AT(port) "ORVA_SIM_UDP_GATEWAY=" #port "\n"
#define UDP_SEARCH(port)                                                                                     \
    "menu Device>ORVA Device Manager\nclick Add UDP device\nset EditUDPRemotePort " #port "\n"               \
    "set EditUDPLocalPort 0\nclick Search\ncells ListUDPSearch *\nclick Close\n"
// The terminal shown and one line typed and sent with Enter (a gateway's terminal sends it as a
// protocol packet): the send ends once its answer or its error is in, and the next step waits for it.
#define TERMINAL_SEND "menu View>Terminal\ntype ComboBoxTermSend hello\n"
#define MODULE_INFO "menu Programming>Show TR Module Info\nclick OK\n"
// The gateway tool over the USB gateway, logged in; it reads the gateway at once.
#define GW_TOOL "menu Tools>GW Tool\nset EditPassword secret\nclick Login\n"
// The cloud gateway "Garage" connected from its row of the device manager, the manager closed again.
#define CLOUD_CONNECTED                                                                                      \
    "menu Device>ORVA Device Manager\nselect ORVA devices>ORVA Cloud>SIM cloud>Garage\n"                     \
    "type CloudEditGWPwd gw1\nclick Connect\nuntil ^panel\\|2\\|Cloud$\nclick Close\n"
// A kit that programs its module (an NG-U6); the project's image uploaded, and the configuration
// editor's transfers, over it.
#define KIT_PROGRAMS "ORVA_SIM_SERIAL_KIT=text\nORVA_SIM_SERIAL_KIT_ID=14C0FFEE\n"
#define KIT_UPLOAD "menu Programming>Upload Selected Items\n"
#define KIT_CONFIG(button) "menu Programming>TR Configuration\nclick " button "\nclick Close\n"
#define USB_GATEWAY "ORVA_SIM_CLOCK=virtual\nORVA_SIM_PROGRAMMERS=0\nORVA_SIM_GATEWAYS=wifi\n"
#define GW_READY "until ^usb\\|\n"
// The programmer (a PK-U2A on firmware 1.14) that this instance holds, and its firmware update from
// the device manager with the file of KitFirmwareFile chosen through Browse.
#define KIT "ORVA_SIM_CLOCK=virtual\nORVA_SIM_DEVICES=14:0114\n"
#define FW_CHOSEN                                                                                            \
    "click Upload FW\nset ComboBoxVersion File\nclick Browse...\nset fileNameEdit @data/kit120.orvafw\n"     \
    "click Open\n"
#define FW_UPDATE                                                                                            \
    "menu Device>ORVA Device Manager\nselect ORVA devices>USB>PK-U>0EA1B2C3\n" FW_CHOSEN "click Upload\n"
// The page's result and the device as the tree lists it, after the update ended: once the tree has
// taken the device's change (in its bootloader, or gone: no check box, or a disabled one).
#define FW_ENDED "text LabelFinall\nrow ORVA devices>USB>PK-U>0EA1B2C3 ~ \\|(none|disabled)$\n"
// The update once more, from the device's row.
#define FW_AGAIN                                                                                             \
    "select ORVA devices>USB\nselect ORVA devices>USB>PK-U>0EA1B2C3\n" FW_CHOSEN                             \
    "click Upload\ntext LabelFinall\n"                                                                       \
    "click Close\n"
#define FW_CAUTION "^box\\|2\\|Do not connect or disconnect any USB device during firmware update!$"
#define FW_FAILED                                                                                            \
    FW_CAUTION, "^text\\|LabelFinall\\|Update process failed!$",                                             \
        "^after\\|log\\|.*Update FW <B>PK-U2A ID:0EA1B2C3</B> failed"
// The device's row: in its bootloader (no check box), or gone (greyed, its check box disabled).
#define FW_IN_BOOTLOADER "^row\\|ORVA devices>USB>PK-U>0EA1B2C3\\|0EA1B2C3\\|PK-U2A\\|.*\\|shown\\|none$"
#define FW_GONE                                                                                              \
    "^row\\|ORVA devices>USB>PK-U>0EA1B2C3\\|<html><FONT color=\"#C0C0C0\">0EA1B2C3.*\\|shown\\|disabled$"
#define FW_DONE "^text\\|LabelFinall\\|Update process completed\\.\\\\[rn]Current version: 1\\.20$"
// The update under one fault of the programmer's plan ("cmd=kind"), which it does not survive.
#define FW_FAULT(name, fault)                                                                                \
    {                                                                                                        \
        name, KIT "ORVA_SIM_FAULTS=" fault, FW_UPDATE FW_ENDED, FW_AGAIN,                                    \
            {FW_FAILED, FW_IN_BOOTLOADER, FW_DONE}, {}, "", false, KitFirmwareFile                           \
    }
// The mesh behind the loopback gateway or the serial kit, every answer a little slow (within its
// time-outs) so that a batch lasts seconds and an Abort falls while it runs; the network manager
// opened on it once the peer is connected.
#define PEER_MESH "ORVA_SIM_MESH=12:4\nORVA_SIM_MESH_FAULT=*=delay:100\n"
#define UDP_MESH "ORVA_SIM_UDP_GATEWAY=free\n" PEER_MESH
#define KIT_MESH "ORVA_SIM_SERIAL_KIT=text\n" PEER_MESH
// A mesh whose acknowledged broadcast takes seconds, so that an Abort falls while its answer is awaited.
#define UDP_FRC_MESH "ORVA_SIM_UDP_GATEWAY=free\nORVA_SIM_MESH=120:6\n"
#define KIT_FRC_MESH "ORVA_SIM_SERIAL_KIT=text\nORVA_SIM_MESH=120:6\n"
#define PEER_ABORTED "^after\\|log\\|.*ORVNET Network Manager: Communication aborted"
// The next Update reads the whole map again (its second reading in the log).
#define PEER_MAP_AGAIN                                                                                       \
    UPDATE "until 2 ^log\\|.*Update map - Zones: 3, Bonded Nodes: 12, Discovered Nodes: 12\n"
// A batch over the peer aborted at once: the nodes are not read, the next Update reads the map.
#define PEER_ABORTED_AT_ONCE(name, peers, connected, op)                                                     \
    {                                                                                                        \
        name, peers, connected NETWORK BATCH(op) "click Abort\n" TABLE "row 12\n", PEER_MAP_AGAIN,           \
            {PEER_ABORTED, "^row\\|12\\|12 *\\|\\?\\|"}, {"^box\\|[12]\\|"}, "network", true                 \
    }
// Aborted once the batch has gone past node 1: node 1 read before the Abort is in the table, node 12
// is not.
#define PEER_ABORTED_HALF_WAY(name, peers, connected, op)                                                    \
    {                                                                                                        \
        name, peers, connected NETWORK TABLE BATCH(op) AT_NODE("0[2-9AB]") "click Abort\nrow 1\nrow 12\n",   \
            PEER_MAP_AGAIN, {PEER_ABORTED, NODE_POLLED(1), "^row\\|12\\|12 *\\|\\?\\|"}, {"^box\\|[12]\\|"}, \
            "network", true                                                                                  \
    }
// Aborted while node 5's answer is late beyond its time-out: that answer comes while the next
// batch waits for node 5 again, and is set aside, not taken for the new request's.
#define PEER_ABORTED_WHILE_LATE(name, peers, connected)                                                      \
    {                                                                                                        \
        name, peers,                                                                                         \
            connected NETWORK TABLE BATCH("Poll Nodes") AT_NODE("05") "click Abort\nrow 4\nrow 6\n",         \
            BATCH("Poll Nodes") "click OK\nrow 5\nrow 6\n",                                                  \
            {PEER_ABORTED, NODE_POLLED(4), "^row\\|6\\|6 *\\|\\?\\|", NODE_POLLED(6),                        \
             "^next\\|log\\|.*KRO reply of another request set aside: 05\\.00\\.02\\.80\\."},                \
            {"^box\\|[12]\\|", NODE_READ(5)}, "network", true                                                \
    }
#define PEER_FRC_MAP_AGAIN UPDATE "until 2 ^log\\|.*Update map - Zones: 20, Bonded Nodes: 120\n"
// An acknowledged broadcast over the peer aborted half way.
#define PEER_ACK_BROADCAST_ABORTED(name, peers, connected)                                                   \
    {                                                                                                        \
        name, peers,                                                                                         \
            connected NETWORK                                                                                \
            "click Map View\ntext EditNodes\n" BATCH("Send Packet from KRO Test Terminal as Acknowledge "    \
                                                     "Broadcast - Bits") AT_FRC "click Abort\n",             \
            PEER_FRC_MAP_AGAIN, {PEER_ABORTED}, {"^box\\|[12]\\|"}, "network", true                          \
    }

// Aborted while node 5's confirmation, naming the slowest route there and back, stretches the wait
// for its response (which never comes) by over 100 s: the batch ends at once, nothing more reaches
// the network, and the next Update reads the map.
#define PEER_ABORTED_WHILE_FAR(name, peer, connected)                                                        \
    {                                                                                                        \
        name, peer "ORVA_SIM_MESH=12:4\nORVA_SIM_MESH_FAULT=5=hops:255,5=silent\n",                          \
            connected NETWORK TABLE BATCH("Poll Nodes") "wait 2000\nclick Abort\nrow 4\nrow 6\n",           \
            PEER_MAP_AGAIN, {PEER_ABORTED, NODE_POLLED(4), "^row\\|6\\|6 *\\|\\?\\|"}, {"^box\\|[12]\\|"},      \
            "network", true                                                                                  \
    }
// The serial kit speaking frames connected from its row of the device manager, the manager closed.
#define KIT_FRAMED_CONNECTED                                                                                 \
    "menu Device>ORVA Device Manager\nselect ORVA devices>COM>SIM kit - KRO HDLC\nclick Connect\n"          \
    "until ^panel\\|2\\|COM$\nclick Close\n"

const std::vector<TFaultRow> kPeerRows = {
    // ---- the serial kit: its data refused as busy ----------------------------------------------
    {"KitTerminalSendBusy",
     "ORVA_SIM_SERIAL_KIT=text\nORVA_SIM_SERIAL_KIT_FAULT=dsbusy",
     KIT_CONNECTED TERMINAL_SEND,
     MODULE_INFO,
     {"^after\\|term\\|tx\\|SPI error\\|68\\.65\\.6C\\.6C\\.6F\\.$", "^after\\|panel\\|2\\|COM$"},
     {"^after\\|term\\|tx\\|\\|"},
     "kit"},
    // ---- the serial kit in programming mode: its packets refused, one of them unanswered --------
    // The internal EEPROM's first packet is refused twice and the upload goes on; the Flash's first
    // packet is refused twice and ends it: nothing more is written.
    {"KitUploadRefused",
     KIT_PROGRAMS "ORVA_SIM_SERIAL_KIT_FAULT=pmerror*4",
     KIT_CONNECTED KIT_UPLOAD,
     KIT_UPLOAD,
     {"^box\\|1\\|Uploading Flash error\\.$", "^after\\|log\\|.*Internal EEPROM uploading error",
      "^after\\|log\\|.*Uploading Flash error", "^after\\|sent\\|kitprog\\|4$",
      "^next\\|log\\|.*Flash uploaded: .*main\\.hex.* OK"},
     {"^after\\|log\\|.*Flash uploaded", "USB device is not connected"},
     "kitprog",
     false,
     UploadProject},
    {"KitUploadUnansweredOnce",
     KIT_PROGRAMS "ORVA_SIM_SERIAL_KIT_FAULT=pmsilentonce",
     KIT_CONNECTED KIT_UPLOAD,
     KIT_UPLOAD,
     {"^after\\|log\\|.*Internal EEPROM uploaded", "^after\\|log\\|.*Flash uploaded: .*main\\.hex.* OK",
      "^next\\|log\\|.*Flash uploaded: .*main\\.hex.* OK"},
     {"uploading error", "Uploading Flash error"},
     "kitprog",
     false,
     UploadProject},
    {"KitConfigUploadRefused",
     KIT_PROGRAMS "ORVA_SIM_SERIAL_KIT_FAULT=pmerror*2",
     KIT_CONNECTED KIT_CONFIG("Upload"),
     KIT_CONFIG("Upload"),
     {"^box\\|1\\|TR configuration uploaded error\\.$", "^after\\|log\\|.*TR configuration uploaded error",
      "^after\\|sent\\|kitprog\\|2$", "^next\\|log\\|.*TR configuration uploaded: .* OK"},
     {"USB device is not connected"},
     "kitprog"},
    // The read of the image goes unanswered: the kit does not respond, which the user is told; the
    // next transfer reaches the kit again.
    {"KitConfigDownloadUnansweredOnce",
     KIT_PROGRAMS "ORVA_SIM_SERIAL_KIT_FAULT=pmsilentonce",
     KIT_CONNECTED KIT_CONFIG("Download"),
     KIT_CONFIG("Upload"),
     {"^box\\|1\\|USB device is not connected or does not respond\\.$",
      "^after\\|log\\|.*TR configuration downloaded error",
      "^next\\|log\\|.*TR configuration uploaded: .* OK"},
     {"^box\\|1\\|TR configuration download error"},
     "kitprog"},
    // ---- the kit's upload cancelled at once and half way: no packet follows the Cancel ---------
    {"KitUploadCancelledAtOnce",
     KIT_PROGRAMS,
     KIT_CONNECTED KIT_UPLOAD "click Cancel\n",
     KIT_UPLOAD,
     {"^after\\|log\\|.*Uploading aborted by user", "^box\\|1\\|Uploading aborted by user\\.$",
      "^next\\|log\\|.*Flash uploaded: .*main\\.hex.* OK"},
     {"^after\\|log\\|.*Flash uploaded", "^after\\|upload\\|"},
     "kitprog",
     true,
     UploadProject},
    {"KitUploadCancelledHalfWay",
     KIT_PROGRAMS "ORVA_SIM_SERIAL_KIT_FAULT=pmslow:100",
     KIT_CONNECTED KIT_UPLOAD "until ^log\\|.*Internal EEPROM uploaded\nclick Cancel\n",
     KIT_UPLOAD,
     {"^after\\|log\\|.*Internal EEPROM uploaded", "^after\\|log\\|.*Uploading aborted by user",
      "^box\\|1\\|Uploading aborted by user\\.$", "^next\\|log\\|.*Flash uploaded: .*main\\.hex.* OK"},
     {"^after\\|log\\|.*Flash uploaded"},
     "kitprog",
     true,
     UploadProject},
    // ---- the serial kit speaking frames: its answers carry a wrong check byte -------------------
    {"KitFramedAnswerBadCheck",
     "ORVA_SIM_SERIAL_KIT=hdlc\nORVA_SIM_SERIAL_KIT_FAULT=badframecrc",
     "menu Device>ORVA Device Manager\nselect ORVA devices>COM>SIM kit - KRO HDLC\nclick Connect\n"
     "until ^panel\\|2\\|COM$\nclick Close\n" TERMINAL_SEND,
     "type ComboBoxTermSend hello\n",
     {"^after\\|term\\|tx\\|\\|00\\.00\\.00\\.00\\.FF\\.FF\\.$", "^after\\|term\\|rx\\|CRC error\\|"},
     {"^after\\|term\\|rx\\|\\|"},
     "kit"},
    // ---- the loopback gateway as the device manager adds it: answers from elsewhere, an error
    // answer; searched while it keeps silent or floods; its data refused ------------------------
    {"UdpAddAnswersFromElsewhere",
     UDP_AT(55431) "ORVA_SIM_UDP_GATEWAY_FAULT=othersender",
     "menu Device>ORVA Device Manager\nclick Close\n",
     UDP_SEARCH(55431),
     // The search lists the address the gateway's answer gives, not the one it came from.
     {"^box\\|2\\|\"@gateway\" is not accessible\\.$", "^cells\\|ListUDPSearch\\|0\\|@gateway\\|ORVA-GW\\|"},
     {"^after\\|udp\\|"},
     "udp"},
    {"UdpAddErrorAnswer",
     UDP_AT(55432) "ORVA_SIM_UDP_GATEWAY_FAULT=erroranswer",
     "menu Device>ORVA Device Manager\nclick Close\n",
     UDP_SEARCH(55432),
     // An error answer gives no address: the row's caption is the sender's.
     {"^box\\|2\\|GW communication error\\.$", "^cells\\|ListUDPSearch\\|0\\|\\|@gateway\\|"},
     {"^after\\|udp\\|"},
     "udp"},
    {"UdpSearchSilent",
     UDP_AT(55433) "ORVA_SIM_UDP_GATEWAY_FAULT=silent",
     UDP_SEARCH(55433),
     UDP_SEARCH(55433),
     {"^box\\|2\\|\"@gateway\" is not accessible\\.$"},
     {"^cells\\|ListUDPSearch\\|"},
     "udp"},
    {"UdpSearchFlood",
     UDP_AT(55434) "ORVA_SIM_UDP_GATEWAY_FAULT=flood",
     UDP_SEARCH(55434),
     UDP_CONNECTED,
     {"^cells\\|ListUDPSearch\\|0\\|@gateway\\|ORVA-GW\\|NG-E2A$", "^next\\|panel\\|2\\|UDP$"},
     // The forged and damaged answers are no gateways, and the list keeps its bound.
     {"^cells\\|ListUDPSearch\\|[0-9]+\\|[^|]*\\|(?!ORVA-GW\\|)", "^cells\\|ListUDPSearch\\|256\\|"},
     "udp"},
    {"UdpTerminalSendRefused",
     "ORVA_SIM_UDP_GATEWAY=free\nORVA_SIM_UDP_GATEWAY_FAULT=refuse:0x61",
     UDP_CONNECTED TERMINAL_SEND,
     MODULE_INFO,
     {"^after\\|term\\|tx\\|SPI error\\|", "^after\\|panel\\|2\\|UDP$"},
     {"^after\\|term\\|tx\\|\\|"},
     "udp"},
    // ---- the network behind the loopback gateway keeps silent: the request went out, nothing came
    // Nothing comes back a while after the send either.
    {"UdpTerminalSendNetworkSilent",
     "ORVA_SIM_UDP_GATEWAY=free\nORVA_SIM_NETWORK_FAULT=silent",
     UDP_CONNECTED TERMINAL_SEND "wait 1500\n",
     MODULE_INFO,
     {"^after\\|term\\|tx\\|\\|00\\.00\\.00\\.00\\.FF\\.FF\\.$", "^after\\|panel\\|2\\|UDP$"},
     {"^after\\|term\\|rx\\|"},
     "udp"},
    // ---- the cloud: a service that refuses the account, or never answers its list --------------
    {"CloudAccountRefused",
     "ORVA_SIM_CLOUD=1\nORVA_SIM_CLOUD_FAULT=denied",
     "menu Device>ORVA Device Manager\nclick Close\n",
     "",
     {"^box\\|2\\|ERROR 4: Data access denied\\.$"},
     {"^after\\|cloud\\|"}},
    {"CloudAccountListStalls",
     "ORVA_SIM_CLOUD=1\nORVA_SIM_CLOUD_FAULT=stall",
     "menu Device>ORVA Device Manager\nclick Close\n",
     "",
     {"^box\\|2\\|127\\.0\\.0\\.1 did not answer within 30 s\\.$"},
     {"^after\\|cloud\\|", "Operation canceled"}},
    // ---- the cloud refuses, or never answers, the data sent to the gateway once ----------------
    {"CloudTerminalSendRefused",
     "ORVA_SIM_CLOUD=1\nORVA_SIM_CLOUD_FAULT=denied:uplc*1",
     CLOUD_CONNECTED TERMINAL_SEND,
     "type ComboBoxTermSend hello\n",
     {"^after\\|term\\|tx\\|Cloud error\\|", "^after\\|panel\\|2\\|Cloud$", "^next\\|term\\|tx\\|\\|"},
     {"^after\\|term\\|tx\\|\\|"},
     "cloud"},
    {"CloudTerminalSendStalls",
     "ORVA_SIM_CLOUD=1\nORVA_SIM_CLOUD_FAULT=stall:uplc*1",
     CLOUD_CONNECTED TERMINAL_SEND "until ^term\\|tx\\|\n",
     "type ComboBoxTermSend hello\n",
     {"^after\\|term\\|tx\\|Cloud error\\|", "^after\\|panel\\|2\\|Cloud$", "^next\\|term\\|tx\\|\\|"},
     {"^after\\|term\\|tx\\|\\|"},
     "cloud"},
    // ---- the USB gateway: its configuration unanswered once, the gateway unplugged -------------
    {"GatewayToolReadUnanswered",
     USB_GATEWAY "ORVA_SIM_FAULTS=0xC1=noreply",
     GW_READY GW_TOOL,
     GW_TOOL "click Close\n",
     {"^box\\|1\\|Communication error\\.$", "^ok\\|click Close$"},
     {}},
    // ---- the programmer's firmware update: the bootloader's erase unanswered, the programmer
    // unplugged half way, its new firmware's launch unanswered, the user's Abort while the
    // bootloader is searched for ---------------------------------------------------------------
    {"FirmwareUpdateEraseUnanswered",
     KIT "ORVA_SIM_FAULTS=0xF3=noreply",
     FW_UPDATE FW_ENDED,
     FW_AGAIN,
     {FW_FAILED, FW_IN_BOOTLOADER, FW_DONE},
     {},
     "",
     false,
     KitFirmwareFile},
    {"FirmwareUpdateProgrammerUnpluggedHalfWay",
     KIT "ORVA_SIM_FAULTS=0xF3=disconnect",
     FW_UPDATE FW_ENDED,
     "click Close\n",
     {FW_FAILED, FW_GONE},
     {},
     "",
     false,
     KitFirmwareFile},
    {"FirmwareUpdateLaunchUnanswered",
     KIT "ORVA_SIM_FAULTS=0xFC=noreply",
     FW_UPDATE FW_ENDED,
     FW_AGAIN,
     {FW_FAILED, FW_IN_BOOTLOADER, FW_DONE},
     {},
     "",
     false,
     KitFirmwareFile},
    // On the real clock: the search's waits give the user the time to reach Abort.
    {"FirmwareUpdateAborted",
     "ORVA_SIM_DEVICES=14:0114",
     FW_UPDATE "click Abort\n" FW_ENDED,
     FW_AGAIN,
     {FW_CAUTION, "^text\\|LabelFinall\\|Update process aborted!$",
      "^after\\|log\\|.*Update FW <B>PK-U2A ID:0EA1B2C3</B> aborted", FW_IN_BOOTLOADER, FW_DONE},
     {},
     "",
     false,
     KitFirmwareFile},
    // ---- the firmware update under the programmer's other faults: a record answered short or too
    // late or unanswered, the erase answered too late, the programmer pulled out while the records go out. The
    // update fails, the device waits in its bootloader (or is gone), and the update once more goes
    // through. -----------------------------------------------------------------------------------
    FW_FAULT("FirmwareUpdateRecordUnanswered", "0xAA=noreply"),
    FW_FAULT("FirmwareUpdateRecordAnsweredShort", "0xAA=short:0"),
    FW_FAULT("FirmwareUpdateRecordAnsweredLate", "0xAA=delay:1500"),
    FW_FAULT("FirmwareUpdateSecondPartUnanswered", "0xBB=noreply"),
    FW_FAULT("FirmwareUpdateEraseAnsweredLate", "0xF3=delay:3500"),
    {"FirmwareUpdateProgrammerUnpluggedInRecords",
     KIT "ORVA_SIM_FAULTS=0xAA=disconnect",
     FW_UPDATE FW_ENDED,
     "click Close\n",
     {FW_FAILED, FW_GONE},
     {},
     "",
     false,
     KitFirmwareFile},
    // ---- the network manager's batches through the loopback gateway and the serial kit, aborted
    // at once and half way through: the nodes read before the Abort are in the table, the rest are
    // not, nothing reaches the network after the batch has ended, and the next Update reads the map
    // again. ---------------------------------------------------------------------------------------
    PEER_ABORTED_AT_ONCE("UdpPollNodesAbortedAtOnce", UDP_MESH, UDP_CONNECTED, "Poll Nodes"),
    PEER_ABORTED_HALF_WAY("UdpPollNodesAbortedHalfWay", UDP_MESH, UDP_CONNECTED, "Poll Nodes"),
    PEER_ABORTED_AT_ONCE("KitEnumerateAbortedAtOnce", KIT_MESH, KIT_CONNECTED, "Enumerate"),
    PEER_ABORTED_HALF_WAY("KitEnumerateAbortedHalfWay", KIT_MESH, KIT_CONNECTED, "Enumerate"),
    PEER_ABORTED_HALF_WAY("UdpEnumerateAbortedHalfWay", UDP_MESH, UDP_CONNECTED, "Enumerate"),
    PEER_ABORTED_HALF_WAY("KitPollNodesAbortedHalfWay", KIT_MESH, KIT_CONNECTED, "Poll Nodes"),
    // Every other answer a little slow too, so that the next batch is still asking when node 5's
    // late answer comes, however long the road took to start it.
    PEER_ABORTED_WHILE_LATE(
        "KitPollNodesAbortedWhileANodeIsLate",
        "ORVA_SIM_SERIAL_KIT=text\nORVA_SIM_MESH=12:4\nORVA_SIM_MESH_FAULT=*=delay:100,5=delay:6000\n",
        KIT_CONNECTED),
    PEER_ABORTED_WHILE_LATE(
        "UdpPollNodesAbortedWhileANodeIsLate",
        "ORVA_SIM_UDP_GATEWAY=free\nORVA_SIM_MESH=12:4\nORVA_SIM_MESH_FAULT=5=delay:9000\n", UDP_CONNECTED),
    // An acknowledged broadcast aborted while its answer is awaited: the answer that comes is its
    // own, the extra result is not asked for any more.
    PEER_ACK_BROADCAST_ABORTED("UdpAckBroadcastBitsAbortedHalfWay", UDP_FRC_MESH, UDP_CONNECTED),
    PEER_ACK_BROADCAST_ABORTED("KitAckBroadcastBitsAbortedHalfWay", KIT_FRC_MESH, KIT_CONNECTED),
    {"GatewayToolGatewayUnplugged",
     USB_GATEWAY "ORVA_SIM_FAULTS=0xC1=disconnect",
     GW_READY GW_TOOL "until ^log\\|.*USB device disconnected\n",
     "",
     {"^box\\|1\\|USB device is not connected or does not respond\\.$", "^after\\|panel\\|0\\|$"},
     {"Communication error", "^after\\|usb\\|"}},
    // ---- a Cancel or an Abort while a packet waits for its answer: the wait ends at once and
    // nothing more is sent --------------------------------------------------------------------------
    // The kit's second programming packet waits 1.5 s for its late reply when the user cancels: it
    // is the last packet the kit gets.
    {"KitUploadCancelledWhileAPacketWaits",
     KIT_PROGRAMS "ORVA_SIM_SERIAL_KIT_FAULT=pmslow:1500*2",
     KIT_CONNECTED KIT_UPLOAD "until ^sent\\|kitprog\\|2$\nclick Cancel\n",
     KIT_UPLOAD,
     {"^after\\|sent\\|kitprog\\|2$", "^after\\|log\\|.*Uploading aborted by user",
      "^box\\|1\\|Uploading aborted by user\\.$", "^next\\|log\\|.*Flash uploaded: .*main\\.hex.* OK"},
     {"^after\\|log\\|.*Flash uploaded"},
     "kitprog",
     true,
     UploadProject},
    PEER_ABORTED_WHILE_FAR("UdpPollNodesAbortedWhileANodeIsFar", "ORVA_SIM_UDP_GATEWAY=free\n", UDP_CONNECTED),
    PEER_ABORTED_WHILE_FAR("KitPollNodesAbortedWhileANodeIsFar", "ORVA_SIM_SERIAL_KIT=text\n", KIT_CONNECTED),
    PEER_ABORTED_WHILE_FAR("KitFramedPollNodesAbortedWhileANodeIsFar", "ORVA_SIM_SERIAL_KIT=hdlc\n",
                           KIT_FRAMED_CONNECTED),
    // A damaged datagram right behind the gateway's accept: the request stays accepted and the
    // network's answer is its answer.
    {"UdpTerminalSendNoiseAfterAccept",
     "ORVA_SIM_UDP_GATEWAY=free\nORVA_SIM_UDP_GATEWAY_FAULT=noiseafteraccept",
     UDP_CONNECTED TERMINAL_SEND,
     MODULE_INFO,
     {"^after\\|term\\|tx\\|\\|00\\.00\\.00\\.00\\.FF\\.FF\\.$", "^after\\|term\\|rx\\|\\|",
      "^after\\|panel\\|2\\|UDP$"},
     {"^after\\|term\\|tx\\|[^|]+\\|"},
     "udp"},
};

// The unity build compiles this file with others: the firmware update's road words end here.
#undef KIT
#undef FW_CHOSEN
#undef FW_UPDATE
#undef FW_ENDED
#undef FW_AGAIN
#undef FW_CAUTION
#undef FW_FAILED
#undef FW_IN_BOOTLOADER
#undef FW_GONE
#undef FW_DONE
#undef FW_FAULT
#undef PEER_MESH
#undef UDP_MESH
#undef KIT_MESH
#undef UDP_FRC_MESH
#undef KIT_FRC_MESH
#undef PEER_ABORTED
#undef PEER_MAP_AGAIN
#undef PEER_ABORTED_AT_ONCE
#undef PEER_ABORTED_HALF_WAY
#undef PEER_ABORTED_WHILE_LATE
#undef PEER_FRC_MAP_AGAIN
#undef PEER_ACK_BROADCAST_ABORTED
#undef PEER_ABORTED_WHILE_FAR
#undef KIT_FRAMED_CONNECTED

} // namespace

INSTANTIATE_TEST_SUITE_P(Peers, FaultRoad, ::testing::ValuesIn(kPeerRows), RowName);

} // namespace faultroads
