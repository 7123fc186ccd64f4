/*
 * Plays the coordinator behind a simulated module: it takes request frames, records them and
 * queues the packets that a real network would send back. Take asks the script for an Answer, or
 * uses the default one, Packets turns that into timed byte strings, and the module delivers them
 * later. The script, the recorded requests and the latency total are shared under FMutex.
 */
#include "sim/simcoordinator.h"

#include "platform/clock.h"
#include "sim/simmodule.h"

namespace {

// Cuts or pads with zeros to the exact length, so a 4-byte request still gives a full 6-byte
// header.
QByteArray Header(const QByteArray& request, int length = 6) {
    return request.left(length).leftJustified(length, '\0');
}

QByteArray ResponseOf(const QByteArray& request, uint8_t code, const QByteArray& data, int length = 6,
                      uint8_t value = 0x40) {
    QByteArray r = Header(request, length);
    // The top bit of the command byte marks a response: 0x0F becomes 0x8F.
    r[3] = char(uint8_t(r[3]) | 0x80);
    r.append(char(code));
    r.append(char(value)); // DPA value
    r.append(data);
    return r;
}

} // namespace

SimCoordinator::SimCoordinator(SimModule& module) {
    // Returning false leaves the frame unhandled: it was no write, the module is not in
    // communication mode, or the data are too short for an address, peripheral and command.
    module.SetFrameHandler(0xFA, [this](SimModule& m, const SimModule::Frame& f) {
        if (!f.Write() || m.GetMode() != SimModule::Mode::Communication || f.Data.size() < 4)
            return false;
        return Take(m, f.Data);
    });
}

void SimCoordinator::SetHeaderLength(int length) {
    std::lock_guard lock(FMutex);
    FHeaderLength = length;
}

void SimCoordinator::SetScript(Script script) {
    std::lock_guard lock(FMutex);
    FScript = std::move(script);
}

std::vector<QByteArray> SimCoordinator::Requests() const {
    std::lock_guard lock(FMutex);
    return FRequests;
}

int64_t SimCoordinator::LatencyMsTotal() const {
    std::lock_guard lock(FMutex);
    return FLatencyMs;
}

std::vector<SimCoordinator::Packet> SimCoordinator::Packets(const QByteArray& request, const Answer& a,
                                                            int headerLength) {
    std::vector<Packet> out;
    if (request.size() < 4)
        return out;
    const uint16_t nadr = uint8_t(request[0]) | uint8_t(request[1]) << 8;
    const bool broadcast = nadr == 0x00FF;
    const bool forward = !broadcast && uint8_t(request[2]) == 0x00 && uint8_t(request[3]) == 0x0E;
    // The coordinator itself, address 0, sends no confirmation. A broadcast can be confirmed but
    // gets no response.
    if (nadr != 0 && a.Confirm) {
        QByteArray c = Header(request, headerLength);
        c.append(char(0xFF));
        c.append(char(0x40));
        c.append(char(a.Hops));
        c.append(char(a.Timeslot));
        c.append(char(a.HopsResponse));
        out.push_back({a.ConfirmMs, c});
    }
    if (!broadcast && a.Respond) {
        QByteArray data = a.Data;
        // A forwarded request is first answered with the four routing bytes in place of a.Data;
        // the node's own data follow in a second packet.
        if (forward)
            data =
                QByteArray() + char(a.Hops) + char(a.Timeslot) + char(a.HopsResponse) + char(a.ForwardExtra);
        QByteArray r = ResponseOf(request, a.Code, data, headerLength, a.Value);
        // Flipping one bit of the peripheral byte makes the response fail to match its request.
        if (a.WrongHeader)
            r[2] = char(uint8_t(r[2]) ^ 0x01);
        out.push_back({a.ResponseMs, r});
        if (forward) {
            // The forwarded request starts after the 6-byte outer header. Its response is nested
            // behind the outer header, code and DPA value, so it begins at byte 8.
            const QByteArray inner = request.mid(6);
            QByteArray outer = ResponseOf(request, 0, QByteArray());
            outer.append(ResponseOf(inner, a.Code, a.NodeData));
            out.push_back({a.NodeMs, outer});
        }
    }
    return out;
}

bool SimCoordinator::Take(SimModule& module, const QByteArray& request) {
    Answer a;
    int headerLength = 6;
    {
        // The lock covers the script call but ends before the packets are queued in the module.
        std::lock_guard lock(FMutex);
        headerLength = FHeaderLength;
        FRequests.push_back(request);
        if (FScript)
            a = FScript(request);
    }
    int64_t at = Clock().NowMs();
    int64_t latency = 0;
    for (const Packet& p : Packets(request, a, headerLength)) {
        // Each delay counts from the packet before: a confirmation after 30 ms and a response
        // after 50 arrive at 30 and 80, and add 80 to the latency.
        at += p.DelayMs;
        latency += p.DelayMs;
        module.QueueDataAt(at, p.Bytes);
    }
    std::lock_guard lock(FMutex);
    FLatencyMs += latency;
    return true;
}
