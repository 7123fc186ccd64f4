#include "device/krotransportrequest.h"

#include "device/kroexchange.h"

#include "platform/clock.h"

namespace {

uint8_t At(const QByteArray& b, int i) {
    return i >= 0 && i < b.size() ? uint8_t(b[i]) : 0;
}

bool SameHead(const QByteArray& a, const QByteArray& b, int fromA, int fromB, int n) {
    for (int i = 0; i < n; ++i)
        if (fromA + i >= a.size() || fromB + i >= b.size() || a[fromA + i] != b[fromB + i])
            return false;
    return true;
}

} // namespace

int KROTransportConfirmationWait(int length, uint8_t M, bool N, uint16_t version, int h, int t, int r) {
    // A confirmation in timeslot 20 is not followed by the extra slot of the programmer exchange.
    if (t == 20)
        return (KROExtraT(version) + 200) * (h + r + 2);
    return KROResponseWait(TKROWaitParams{version, M, N, length}, h, t, r);
}

void TKROTransportRequest::Begin(const QByteArray& request, uint8_t S, uint8_t M, bool N, uint16_t version) {
    {
        std::lock_guard lock(FMutex);
        FRequest = request;
        FResponse.clear();
        FS = S;
        FM = M;
        FN = N;
        FVersion = version;
    }
    FConfirmed.store(false);
    FResponded.store(false);
    FSecond.store(false);
    FExtraWait.store(0);
    FSavedWait.store(0);
    FInProgress.store(true);
}

int TKROTransportRequest::ConfirmationWait(const QByteArray& r) const {
    return KROTransportConfirmationWait(int(FRequest.size()), FM, FN, FVersion, At(r, 6 + FS), At(r, 7 + FS),
                                        At(r, 8 + FS));
}

int TKROTransportRequest::OuterResponseWait(const QByteArray& r) const {
    return KROForwardWait(TKROWaitParams{FVersion, FM, FN, int(FRequest.size())}, FSavedWait.load(),
                          At(r, 6 + FS), At(r, 7 + FS), At(r, 8 + FS), At(r, 9 + FS));
}

TKROTransportRequest::TPacket TKROTransportRequest::Analyse(const QByteArray& r) {
    const TPacket packet = AnalyseLocked(r);
    FWake.Notify();
    return packet;
}

TKROTransportRequest::TPacket TKROTransportRequest::AnalyseLocked(const QByteArray& r) {
    std::lock_guard lock(FMutex);
    QByteArray& q = FRequest;
    if (At(r, 4 + FS) == 0xFF) {
        if (!SameHead(r, q, 0, 0, 4))
            return TPacket::KROError;
        const int w = ConfirmationWait(r);
        FExtraWait.store(w);
        FSavedWait.store(w);
        FConfirmed.store(true);
        return TPacket::Confirmation;
    }
    if (FSecond.load()) {
        if (q.size() > 9)
            q[9] = char(uint8_t(q[9]) + 0x80);
        if (!SameHead(q, r, 6, 8, 4))
            return TPacket::KROError;
    } else if (q.size() > 3) {
        q[3] = char(uint8_t(q[3]) + 0x80);
    }
    if (!SameHead(r, q, 0, 0, 4))
        return TPacket::KROError;
    if (!FSecond.load() && At(q, 2) == 0x00 && At(q, 3) == 0x8E) {
        FExtraWait.store(OuterResponseWait(r));
        FSecond.store(true);
        return TPacket::OuterResponse;
    }
    FResponse = r;
    FResponded.store(true);
    return TPacket::Response;
}

TKROTransportRequest::TWait TKROTransportRequest::Wait(int limitMs, bool noTimeout,
                                                       const std::function<bool()>& kroError) {
    TClock& clock = Clock();
    int64_t t0 = clock.NowMs();
    bool failed = false;
    while (!FResponded.load()) {
        const int extra = FExtraWait.load();
        const int64_t left = t0 + limitMs + extra - clock.NowMs();
        if (left <= 0)
            break;
        // Sleeps until a packet changes the marks (a response, or a confirmation that moves the
        // limit), the transport reports a protocol error, or the time is up; without a time-out the
        // wait wakes now and then to look at Abort.
        FWake.WaitFor(noTimeout ? std::min<int64_t>(left, 20) : left, [&] {
            failed = kroError();
            return failed || FResponded.load() || FExtraWait.load() != extra || (noTimeout && Abort.load());
        });
        if (noTimeout) {
            t0 = clock.NowMs();
            if (Abort.load())
                break;
        }
        if (failed || kroError())
            return TWait::KROError;
    }
    for (;;) {
        const int extra = FExtraWait.load();
        const int64_t left = t0 + extra - clock.NowMs();
        if (extra <= 0 || left <= 0)
            break;
        if (FWake.WaitFor(left, [&] { return kroError() || FExtraWait.load() != extra; }) && kroError())
            return TWait::KROError;
    }
    return FResponded.load() ? TWait::Response : TWait::NoResponse;
}

uint8_t TKROTransportRequest::RequestByte(int i) const {
    std::lock_guard lock(FMutex);
    return At(FRequest, i);
}

QByteArray TKROTransportRequest::Result() const {
    std::lock_guard lock(FMutex);
    return FSecond.load() ? FResponse.mid(8) : FResponse;
}
