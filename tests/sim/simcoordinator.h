#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class SimModule;

// A coordinator module in communication mode with a scripted network behind it. It takes KRO
// requests (SPI command 0xFA: NADR low/high, PNUM, PCMD, HWPID low/high, data) and answers as the
// network would: a request to a node or a broadcast first gets a confirmation (the request header,
// 0xFF, a DPA value, hops, timeslot, response hops), then the node's response (the header with
// PCMD + 0x80, a response code, a DPA value, the data); a broadcast gets no response; a request to
// the coordinator gets its response at once. A forward request (PNUM 0x00, PCMD 0x0E) carries a node
// request from its data byte 0 on: the forwarding coordinator's response comes first (after a
// confirmation when that coordinator is a node of this network, the coordinator of a nested one),
// the node's response later behind an outer header of 8 bytes.
class SimCoordinator {
public:
    // How the network answers one request. Delays are ms of Clock() time.
    struct Answer {
        bool Confirm = true; // requests to a node or a broadcast
        int ConfirmMs = 20;
        uint8_t Hops = 1, Timeslot = 8, HopsResponse = 1;
        bool Respond = true;
        int ResponseMs = 100; // after the confirmation (or the request when there is none)
        uint8_t Code = 0;
        uint8_t Value = 0x40; // the DPA value byte of the response
        QByteArray Data;
        // A response with another header, as from a different request.
        bool WrongHeader = false;
        // Forward requests: the coordinator's own response carries hops, timeslot, response hops and
        // this byte; the node's response follows NodeMs later.
        uint8_t ForwardExtra = 0;
        int NodeMs = 150;
        QByteArray NodeData;
    };
    using Script = std::function<Answer(const QByteArray& request)>;
    // One packet the network sends back, DelayMs after the one before it (the first after the request).
    struct Packet {
        int DelayMs = 0;
        QByteArray Bytes;
    };
    // What the network sends back for a request under an answer, in order: the confirmation, the
    // response and, for a forward request, the node's response behind the outer header. headerLength
    // as SetHeaderLength takes it. Coordinators reached another way (a kit, a gateway) answer so too.
    static std::vector<Packet> Packets(const QByteArray& request, const Answer& a, int headerLength = 6);

    explicit SimCoordinator(SimModule& module);

    // 6 for the header with the hardware profile id, 4 for the older form without it.
    void SetHeaderLength(int length);
    // The default answers every request with Answer{}.
    void SetScript(Script script);
    std::vector<QByteArray> Requests() const;
    // The time the network took for what it answered (confirmation, response and node delays).
    int64_t LatencyMsTotal() const;

private:
    bool Take(SimModule& module, const QByteArray& request);

    mutable std::mutex FMutex;
    Script FScript;
    std::vector<QByteArray> FRequests;
    int64_t FLatencyMs = 0;
    int FHeaderLength = 6;
};
