#include "device/kroexchange.h"

#include "platform/clock.h"

#include <cmath>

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

bool IsV3(uint16_t version) {
    return (version & 0xFF7F) >= 0x300;
}

} // namespace

int KROWaitK(uint16_t version) {
    return (version & 0xFF7F) >= 0x220 ? 0 : 50;
}

int KROPacketTime(int length, int a, int c) {
    return int(std::nearbyint(double(length + a) * c / 256.0 * 10.0)); // default rounding: ties to even
}

int KROConfirmationWaitMs(int length, uint8_t M, bool N, uint16_t version, int h, int t, int r) {
    const int K = KROWaitK(version);
    const bool v3 = IsV3(version);
    if (t == 20)
        return (K + 200) * (h + r + 2);
    const auto pick = [&](auto f) { return N ? (v3 ? f(101, 11) : f(75, 11)) : f(74, 12); };
    const auto pickLP = [&](auto f) { return N ? (v3 ? f(199, 11) : f(201, 11)) : f(178, 12); };
    if (M == 1)
        return pick(
            [&](int a, int c) { return KROPacketTime(length, a, c) * (h + 1) + (r + 1) * 50 + K + 200; });
    if (M == 2)
        return pickLP([&](int a, int c) {
            return (KROPacketTime(length, a, c) + K) * (h + 1) + (r + 1) * (K + 100) + K + 200;
        });
    return (h + r + 1) * 1000;
}

void TKROExchange::Begin(const QByteArray& request, uint8_t S, uint8_t M, bool N, uint16_t version) {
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

int TKROExchange::ConfirmationWait(const QByteArray& r) const {
    return KROConfirmationWaitMs(int(FRequest.size()), FM, FN, FVersion, At(r, 6 + FS), At(r, 7 + FS),
                                 At(r, 8 + FS));
}

int TKROExchange::OuterResponseWait(const QByteArray& r) const {
    const int K = KROWaitK(FVersion);
    const int h = At(r, 6 + FS), t = At(r, 7 + FS), rr = At(r, 8 + FS);
    const int saved = FSavedWait.load();
    if (t == 20)
        return saved + (K + 200) * (h + rr + 2) + K;
    if (FM == 1)
        return saved + (h + 1) * 50 + (rr + 1) * 50 + K;
    if (FM == 2)
        return saved + (K + 100) * (h + rr + 2) + K;
    return saved + (h + 1) * 1000 + At(r, 9 + FS) * 1000;
}

TKROExchange::TPacket TKROExchange::Analyse(const QByteArray& r) {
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

TKROExchange::TWait TKROExchange::Wait(int limitMs, bool noTimeout, const std::function<bool()>& kroError) {
    TClock& clock = Clock();
    int64_t t0 = clock.NowMs();
    while (!FResponded.load()) {
        if (clock.NowMs() - t0 >= int64_t(limitMs) + FExtraWait.load())
            break;
        clock.SleepMs(1);
        if (noTimeout) {
            t0 = clock.NowMs();
            if (Abort.load())
                break;
        }
        if (kroError())
            return TWait::KROError;
    }
    while (FExtraWait.load() > 0 && clock.NowMs() - t0 < FExtraWait.load()) {
        clock.SleepMs(1);
        if (kroError())
            return TWait::KROError;
    }
    return FResponded.load() ? TWait::Response : TWait::NoResponse;
}

uint8_t TKROExchange::RequestByte(int i) const {
    std::lock_guard lock(FMutex);
    return At(FRequest, i);
}

QByteArray TKROExchange::Result() const {
    std::lock_guard lock(FMutex);
    return FSecond.load() ? FResponse.mid(8) : FResponse;
}
