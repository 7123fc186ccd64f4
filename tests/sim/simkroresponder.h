#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// The network behind a coordinator as its packets describe it (node address low byte first, PNUM,
// PCMD, the hardware profile id when the header shift is 2, then data): a request to the coordinator
// (address 0) is answered by its response; a request to a node first by a confirmation (response
// code 0xFF, value, hops, timeslot, hops of the response) and then by the node's response (PCMD +
// 0x80, response code 0, value, the request data); a broadcast (address 0x00FF) only by its
// confirmation. Thread-safe.
class SimKROResponder {
public:
    struct Packet {
        int DelayMs = 0; // after the previous packet (or the request)
        QByteArray Bytes;
    };
    struct Timing {
        int ConfirmMs = 0;
        int ResponseMs = 0;
        uint8_t Hops = 1;
        uint8_t Timeslot = 8;
        uint8_t HopsResponse = 1;
    };
    enum class Fault {
        None,
        Silent,         // nothing comes back
        WrongAddress,   // the response names another node
        NoConfirmation, // a node answers without a confirmation first
        OtherCommand,   // the addressed device's response names another command
        LateAnswer,     // another device's late response comes in before the right one
        ShortResponse,  // the response ends after its header: no response code, no value
    };

    explicit SimKROResponder(int headerShift = 2) : FS(headerShift) {}

    // The packets of a network of another kind (a mesh) in place of the answers above; the Silent
    // fault still keeps it quiet. Called with the responder locked.
    using Script = std::function<std::vector<Packet>(const QByteArray& request)>;
    void SetScript(Script script);
    void SetTiming(const Timing& t);
    void SetFault(Fault f);
    // The packets the network sends back for a request.
    std::vector<Packet> Answer(const QByteArray& request);
    int Requests() const;
    // The last three requests, oldest first.
    std::vector<QByteArray> LastRequests() const;
    // Sum of the delays of every answer given so far, in ms.
    int64_t LatencyMsTotal() const;

private:
    mutable std::mutex FMutex;
    int FS;
    Timing FTiming;
    Fault FFault = Fault::None;
    Script FScript;
    int FRequests = 0;
    std::vector<QByteArray> FLast;
    int64_t FLatencyMs = 0;
};
