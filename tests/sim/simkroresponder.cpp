/*
 * Works out which packets come back for a request and after what delays; it neither waits nor
 * sends, which is left to the caller. Answer takes a script's packets when one is set, and
 * otherwise builds a confirmation and a response that the chosen fault bends. One mutex is held
 * for the whole of Answer, the script included.
 */
#include "sim/simkroresponder.h"

void SimKROResponder::SetTiming(const Timing& t) {
    std::lock_guard lock(FMutex);
    FTiming = t;
}

void SimKROResponder::SetScript(Script script) {
    std::lock_guard lock(FMutex);
    FScript = std::move(script);
}

void SimKROResponder::SetFault(Fault f) {
    std::lock_guard lock(FMutex);
    FFault = f;
}

int SimKROResponder::Requests() const {
    std::lock_guard lock(FMutex);
    return FRequests;
}

int64_t SimKROResponder::LatencyMsTotal() const {
    std::lock_guard lock(FMutex);
    return FLatencyMs;
}

std::vector<QByteArray> SimKROResponder::LastRequests() const {
    std::lock_guard lock(FMutex);
    return FLast;
}

std::vector<SimKROResponder::Packet> SimKROResponder::Answer(const QByteArray& request) {
    std::lock_guard lock(FMutex);
    ++FRequests;
    FLast.push_back(request);
    if (FLast.size() > 3)
        FLast.erase(FLast.begin());
    std::vector<Packet> out;
    const int head = 4 + FS;
    // A request shorter than its header is counted and remembered but gets no answer.
    if (FFault == Fault::Silent || request.size() < head)
        return out;
    if (FScript) {
        out = FScript(request);
        for (const Packet& p : out)
            FLatencyMs += p.DelayMs;
        return out;
    }
    const uint8_t nadrLo = uint8_t(request[0]), nadrHi = uint8_t(request[1]);
    const bool coordinator = nadrLo == 0 && nadrHi == 0;
    const bool broadcast = nadrLo == 0xFF && nadrHi == 0;
    if (!coordinator && FFault != Fault::NoConfirmation) {
        QByteArray c = request.left(head);
        c.append(char(0xFF));
        c.append(char(0x01));
        c.append(char(FTiming.Hops));
        c.append(char(FTiming.Timeslot));
        c.append(char(FTiming.HopsResponse));
        out.push_back({FTiming.ConfirmMs, c});
        FLatencyMs += FTiming.ConfirmMs;
    }
    if (broadcast)
        return out;
    QByteArray r = request.left(head);
    // A PCMD of 0x06 is answered as 0x86, which the OtherCommand fault below turns into 0x87.
    r[3] = char(uint8_t(r[3]) | 0x80);
    if (FFault == Fault::WrongAddress)
        r[0] = char(uint8_t(r[0]) + 1);
    if (FFault == Fault::OtherCommand)
        r[3] = char(uint8_t(r[3]) ^ 0x01);
    if (FFault != Fault::ShortResponse) {
        r.append('\0');       // response code: no error
        r.append(char(0x40)); // value
        r.append(request.mid(head));
    }
    if (FFault == Fault::LateAnswer) {
        // Another device's response to an earlier request, which comes in just before this one's.
        QByteArray late = r;
        // One flipped address bit makes node 0x05 into 0x15, and the added byte makes the length
        // differ as well.
        late[0] = char(uint8_t(late[0]) ^ 0x10);
        late.append(char(0xEE));
        out.push_back({FTiming.ResponseMs / 2, late});
        // The two delays add up to ResponseMs (101 gives 50 and 51), so the right response keeps
        // its time and the total below holds for both branches.
        out.push_back({FTiming.ResponseMs - FTiming.ResponseMs / 2, r});
    } else {
        out.push_back({FTiming.ResponseMs, r});
    }
    FLatencyMs += FTiming.ResponseMs;
    return out;
}
