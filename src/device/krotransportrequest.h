#pragma once

#include "device/kroexchange.h"
#include "platform/wakeup.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

// One protocol request over a transport whose packets arrive on a receive thread of their own (the
// serial port, the gateway socket): the request copy, the confirmation and response marks, and the
// extra wait computed from the confirmation's hops and timeslot. The receive thread analyses every
// packet with Analyse(); the waiting thread sleeps in Wait() until a packet or its time wakes it.
class TKROTransportRequest {
public:
    // SetAside: a packet that answers no part of this request (another device's, another command's,
    // a late answer to an earlier request); the wait goes on without it.
    enum class TPacket { SetAside, Confirmation, OuterResponse, Response };
    enum class TWait { Response, NoResponse, KROError };

    // S: header shift (2 with the hardware profile id); M: RF mode (1 STD, 2 LP); N: the coordinator
    // is of the newer series; version: the project's protocol version word.
    void Begin(const QByteArray& request, uint8_t S, uint8_t M, bool N, uint16_t version);
    // The request is over. A request to the coordinator or a node that the user aborted while it
    // waited, and that had no response, is owed one: the device answers its requests in turn, so the
    // first response of that device to that command which comes later belongs to it, not to a new
    // request of the same kind.
    void End();
    // Receive thread: a packet that came while no request was under way (a late answer pays what
    // is owed).
    void Stray(const QByteArray& packet);
    // The link closed: what its aborted requests were owed will not come through another.
    void ForgetOwed();
    bool InProgress() const { return FInProgress.load(); }

    // Receive thread: matches a packet to the request. A confirmation sets the extra wait; the
    // outer response of a coordinator request carrying a node request extends it and waits on;
    // the final response is kept; any other packet is set aside.
    TPacket Analyse(const QByteArray& packet);
    // What a transport's waits sleep on: the receive thread signals it after each packet it handled
    // (Analyse does so itself), so a waiting request sees a reply as soon as it is there.
    TWakeUp& Wake() const { return FWake; }

    // The response wait: limitMs (plus the extra wait, read anew each round) since the start, the
    // start moving along while noTimeout is set (only a response or Abort ends that); then the
    // extra wait is waited out. Abort ends either wait at once (NoResponse unless the response had
    // come). kroError() ends the wait at once with KROError; so does the end of the time when the
    // addressed device sent only packets that answer something else.
    TWait Wait(int limitMs, bool noTimeout, const std::function<bool()>& kroError);

    // The packets set aside since the request began (for the waiting thread to log).
    QList<QByteArray> TakeSetAside();
    bool Responded() const { return FResponded.load(); }
    bool SecondResponse() const { return FSecond.load(); }
    int ExtraWait() const { return FExtraWait.load(); }
    // The request as the analysis left it (its command byte carries 0x80 after a response).
    uint8_t RequestByte(int i) const;
    // The response to hand back: from byte 8 on when it is the node response inside a coordinator
    // response.
    QByteArray Result() const;

    std::atomic<bool> Abort{false};

private:
    TPacket AnalyseLocked(const QByteArray& packet);
    TPacket SetAsideLocked(const QByteArray& packet, TKROReplyMatch match);
    // Crosses off the owed response that the packet is; false when it is none.
    bool PaysOwedLocked(const QByteArray& packet);
    int ConfirmationWait(const QByteArray& r) const;
    int OuterResponseWait(const QByteArray& r) const;

    mutable std::mutex FMutex; // the request copy and the response
    QByteArray FRequest;
    QByteArray FResponse;
    QList<QByteArray> FSetAside;
    // The headers of the aborted node requests still owed a response, with the time each request
    // ended; a response later than OwedMs is not waited for any more.
    struct TOwed {
        QByteArray Header;
        int64_t EndedMs = 0;
    };
    QList<TOwed> FOwed;
    uint8_t FS = 0, FM = 0;
    bool FN = false;
    uint16_t FVersion = 0;
    std::atomic<bool> FInProgress{false};
    std::atomic<bool> FConfirmed{false};
    std::atomic<bool> FResponded{false};
    std::atomic<bool> FSecond{false};
    std::atomic<bool> FSameDevice{false};
    std::atomic<bool> FWaited{false}; // the request was sent and its response waited for
    std::atomic<int> FExtraWait{0};
    std::atomic<int> FSavedWait{0};
    mutable TWakeUp FWake;
};

// The wait for a node's response after its confirmation (hops h, timeslot t, hops of the response r)
// as the transports compute it.
int KROTransportConfirmationWait(int length, uint8_t M, bool N, uint16_t version, int h, int t, int r);
