#pragma once

#include "logs/terminaldata.h"

#include <QString>

#include <atomic>
#include <cstdint>

class TmyUSBDevice;

// The part of the network manager's request block that the device thread reads and writes: one KRO
// request before an exchange, its reply after it, and the flags that steer the exchange. The network
// manager's model extends it; the user interface may set Abort and ScanStop at any time.
struct TKROExchange {
    uint8_t Packet[64] = {};
    uint8_t Length = 0;
    // 2 for the network form with the hardware profile id, 0 for the short form of the service mode;
    // the response code lies at HeaderOffset + 4.
    uint8_t HeaderOffset = 2;
    bool ShowStatus = false; // "<> Data send" on the status bar after the exchange
    bool LogPackets = false; // request and replies go to the terminal log
    std::atomic<bool> Abort{false};
    std::atomic<bool> ScanStop{false}; // ends a service-mode scanning wait
    TTerminalError State = ERRNO;      // response state of a service-mode request
    bool CoordinatorRM4x = false;
    uint8_t BondedCount = 0;
    uint8_t RFMode = 0;      // 1 STD, 2 LP
    int32_t FRCWaitTime = 0; // extra ms of an FRC request
};

// The inputs of the wait formulas.
struct TKROWaitParams {
    uint16_t KROVersion = 0; // bit 7 (demo) is ignored
    uint8_t RFMode = 0;
    bool CoordinatorRM4x = false;
    int Length = 0; // request length
};

// Protocol version 3.00 or later.
bool KROIsV3(uint16_t kroVersion);
// 50 ms per hop before protocol version 2.20, else 0.
int KROExtraT(uint16_t kroVersion);
// Requests that may run long: discovery, bonding, the peripheral enumeration and a 0xC05E profile.
bool KROIsLongRequest(const uint8_t* packet);
bool KROIsBroadcast(const uint8_t* packet);
bool KROIsDiscovery(const uint8_t* packet);
// Extra wait of an FRC command (0 for any other request).
int KROFrcTime(const uint8_t* packet, uint8_t bondedCount, int frcResponseMs, uint16_t kroVersion,
               uint8_t rfMode);
// The response wait after a confirmation with hops h, timeslot t and response hops r.
int KROResponseWait(const TKROWaitParams& p, int h, int t, int r);
// What a coordinator response that carries a node request adds to the wait w (extra: the coordinator
// response's byte after the response hops, used in an unknown RF mode).
int KROForwardWait(const TKROWaitParams& p, int w, int h, int t, int r, int extra);

// What one packet from the coordinator is to the request waited for: its confirmation (header as
// sent), its response (the command with 0x80 added), the same device answering something else, or
// another device's packet (a late answer to an earlier request). A packet that is not the awaited
// one is set aside and the wait goes on for what is left of its time.
enum class TKROReplyMatch { Confirmation, Response, SameDevice, Foreign };
// request and reply from their NADR on (4 header bytes each); S: the header shift, the response
// code lying at S + 4 and the value at S + 5 (a response shorter than that is refused as the same
// device's answer to something else).
TKROReplyMatch KROMatchReply(const uint8_t* request, const uint8_t* reply, int replyLength, int S);
// The node's response that the coordinator hands on behind the outer header of a forward request
// (request: the forward request with the carried node request from byte 6; reply: the coordinator's
// packet).
TKROReplyMatch KROMatchForwardedReply(const uint8_t* request, const uint8_t* reply, int replyLength, int S);
// The Output log's line for a packet set aside.
QString KROSetAsideText(const uint8_t* reply, int length);

// What a transport's KRO writer needs besides the packet (the COM and UDP variants).
struct TKROTransportArgs {
    uint8_t HeaderOffset = 2;
    uint8_t RFMode = 0;
    bool Long = false; // discovery included
    bool Broadcast = false;
    int FrcTime = 0;
    bool CoordinatorRM4x = false;
};
TKROTransportArgs KROTransportArgs(const TKROExchange& kro, uint16_t kroVersion);

// The two waits of the USB exchange and the exchange itself (mailbox code CmdKROCommand, device
// thread). The exchange uses the device's KRO block.
bool WaitSPIReady(TmyUSBDevice& device, int timeoutMs);
void HandleKROCommand(TmyUSBDevice& device);
void RegisterKROHandler(TmyUSBDevice& device);
