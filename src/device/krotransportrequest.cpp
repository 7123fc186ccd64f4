#include "device/krotransportrequest.h"

#include "device/kroexchange.h"

#include "platform/clock.h"

#include <utility>

namespace {

uint8_t At(const QByteArray& b, int i) {
    return i >= 0 && i < b.size() ? uint8_t(b[i]) : 0;
}

// How long an aborted node request is owed its response, and how many are kept.
constexpr int64_t OwedMs = 60000;
constexpr int OwedMax = 32;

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
        FSetAside.clear();
    }
    FConfirmed.store(false);
    FResponded.store(false);
    FSecond.store(false);
    FExtraWait.store(0);
    FSavedWait.store(0);
    FSameDevice.store(false);
    FWaited.store(false);
    FInProgress.store(true);
}

void TKROTransportRequest::End() {
    if (!FInProgress.exchange(false))
        return;
    std::lock_guard lock(FMutex);
    const uint16_t nadr = uint16_t(At(FRequest, 0) | At(FRequest, 1) << 8);
    const bool forward = At(FRequest, 2) == 0x00 && At(FRequest, 3) == 0x0E;
    if (!Abort.load() || !FWaited.load() || FResponded.load() || FRequest.size() < 4 || nadr == 0x00FF ||
        forward)
        return;
    FOwed.append({FRequest.left(4), Clock().NowMs()});
    if (FOwed.size() > OwedMax)
        FOwed.removeFirst();
}

void TKROTransportRequest::Stray(const QByteArray& packet) {
    std::lock_guard lock(FMutex);
    PaysOwedLocked(packet);
}

void TKROTransportRequest::ForgetOwed() {
    std::lock_guard lock(FMutex);
    FOwed.clear();
}

bool TKROTransportRequest::PaysOwedLocked(const QByteArray& r) {
    const int64_t now = Clock().NowMs();
    FOwed.removeIf([now](const TOwed& o) { return now - o.EndedMs > OwedMs; });
    const auto* reply = reinterpret_cast<const uint8_t*>(r.constData());
    for (qsizetype i = 0; i < FOwed.size(); ++i) {
        const auto* owed = reinterpret_cast<const uint8_t*>(FOwed[i].Header.constData());
        if (KROMatchReply(owed, reply, int(r.size()), FS) == TKROReplyMatch::Response) {
            FOwed.removeAt(i);
            return true;
        }
    }
    return false;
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
    const auto* request = reinterpret_cast<const uint8_t*>(q.constData());
    const auto* reply = reinterpret_cast<const uint8_t*>(r.constData());
    if (q.size() < 4 || FResponded.load())
        return SetAsideLocked(r, TKROReplyMatch::Foreign);
    if (FSecond.load()) {
        // After the forwarding coordinator's response only the node's response behind it answers.
        const TKROReplyMatch m = q.size() >= 10 ? KROMatchForwardedReply(request, reply, int(r.size()), FS)
                                                : TKROReplyMatch::Foreign;
        if (m != TKROReplyMatch::Response)
            return SetAsideLocked(r, m);
        q[3] = char(uint8_t(q[3]) + 0x80);
        q[9] = char(uint8_t(q[9]) + 0x80);
        FResponse = r;
        FResponded.store(true);
        return TPacket::Response;
    }
    const TKROReplyMatch m = KROMatchReply(request, reply, int(r.size()), FS);
    if (m == TKROReplyMatch::Confirmation) {
        const int w = ConfirmationWait(r);
        FExtraWait.store(w);
        FSavedWait.store(w);
        FConfirmed.store(true);
        return TPacket::Confirmation;
    }
    if (m != TKROReplyMatch::Response)
        return SetAsideLocked(r, m);
    // The late response of an earlier request of the same kind comes before this one's.
    if (PaysOwedLocked(r)) {
        FSetAside.append(r);
        return TPacket::SetAside;
    }
    if (At(q, 2) == 0x00 && At(q, 3) == 0x0E) {
        FExtraWait.store(OuterResponseWait(r));
        FSecond.store(true);
        return TPacket::OuterResponse;
    }
    q[3] = char(uint8_t(q[3]) + 0x80);
    FResponse = r;
    FResponded.store(true);
    return TPacket::Response;
}

TKROTransportRequest::TPacket TKROTransportRequest::SetAsideLocked(const QByteArray& r, TKROReplyMatch m) {
    PaysOwedLocked(r);
    FSetAside.append(r);
    if (m == TKROReplyMatch::SameDevice)
        FSameDevice.store(true);
    return TPacket::SetAside;
}

QList<QByteArray> TKROTransportRequest::TakeSetAside() {
    std::lock_guard lock(FMutex);
    return std::exchange(FSetAside, {});
}

TKROTransportRequest::TWait TKROTransportRequest::Wait(int limitMs, bool noTimeout,
                                                       const std::function<bool()>& kroError) {
    TClock& clock = Clock();
    int64_t t0 = clock.NowMs();
    bool failed = false;
    // The request went out: a response to it may come, also after the wait.
    FWaited.store(true);
    while (!FResponded.load() && !Abort.load()) {
        const int extra = FExtraWait.load();
        const int64_t left = t0 + limitMs + extra - clock.NowMs();
        if (left <= 0)
            break;
        // Sleeps until a packet changes the marks (a response, or a confirmation that moves the
        // limit), the transport reports a protocol error, the user aborts or the time is up.
        FWake.WaitFor(left, [&] {
            failed = kroError();
            return failed || FResponded.load() || FExtraWait.load() != extra || Abort.load();
        });
        if (noTimeout)
            t0 = clock.NowMs();
        if (failed || kroError())
            return TWait::KROError;
    }
    // The extra wait of a confirmation is waited out (a late confirmation of a coordinator request
    // may still move it), unless the user aborted: what the node answers later is set aside as
    // owed to the aborted request (End), so nothing is left to wait for.
    for (;;) {
        const int extra = FExtraWait.load();
        const int64_t left = t0 + extra - clock.NowMs();
        if (extra <= 0 || left <= 0 || Abort.load())
            break;
        if (FWake.WaitFor(left, [&] { return kroError() || FExtraWait.load() != extra || Abort.load(); }) &&
            kroError())
            return TWait::KROError;
    }
    if (FResponded.load())
        return TWait::Response;
    // The addressed device answered, but never what was asked.
    return FSameDevice.load() && !Abort.load() ? TWait::KROError : TWait::NoResponse;
}

uint8_t TKROTransportRequest::RequestByte(int i) const {
    std::lock_guard lock(FMutex);
    return At(FRequest, i);
}

QByteArray TKROTransportRequest::Result() const {
    std::lock_guard lock(FMutex);
    return FSecond.load() ? FResponse.mid(8) : FResponse;
}
