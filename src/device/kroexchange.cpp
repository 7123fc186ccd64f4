/*
 * Carries a KRO request to the module through the USB programmer and collects what comes back.
 * Each command gets its own TKROUsbExchange, whose Run() waits for the module, sends the packet
 * and then calls WaitReply() for the confirmation or response and, where due, for the later ones.
 * Free functions decide whether a reply belongs to the request and how long to wait for it, from
 * the packet bytes and the network settings alone. The reply replaces the request in TKROExchange,
 * and ResultKRO and CmdStatus tell the outcome.
 */
#include "device/kroexchange.h"

#include "device/krosecrets.h"
#include "device/myusbdevice.h"
#include "platform/clock.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

// Drops bit 7 before versions are compared: 0x0380 counts as 0x0300.
constexpr uint16_t VersionMask = 0xFF7F;
constexpr uint8_t SpiCmdKRO = 0xFA;
constexpr uint8_t SpiStatusCommunication = 0x80;
// Stands in the place of a response's error code and marks the packet as a confirmation.
constexpr uint8_t ConfirmationCode = 0xFF;

uint8_t Pnum(const uint8_t* p) {
    return p[2];
}
uint8_t Pcmd(const uint8_t* p) {
    return p[3];
}
uint16_t Nadr(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// P(a, c) of the standard RF mode, rounded half to even.
int RoundedPacketTime(int length, int a, int c) {
    // Length 10 with a = 74 and c = 12 gives 84 x 12 / 256 x 10 = 39.375, so 39 ms.
    return int(std::nearbyint(double(length + a) * c / 256.0 * 10.0));
}

// Sleeps 10 ms of the clock in 1 ms steps.
void Wait10Ms() {
    Clock().SleepInStepsMs(10, 1);
}

// Reads the module's status: 0x01 and one zero byte; recovers from 0xA1 when asked.
uint8_t PollStatus(TmyUSBDevice& d, bool recover) {
    d.ClearBuffers();
    d.TxUSBBuffer[0] = 0x01;
    d.TransferUSBThread(2, 1, 200, 200, d.StatusUSB);
    uint8_t status = d.RxUSBBuffer[0];
    // Recovery is asked for while a reply is awaited, but not by WaitSPIReady, which just goes on
    // polling.
    if (recover) {
        d.SetModuleStatus(status);
        if (status == SpiStatusError)
            status = d.RecoverFromSpiError();
    }
    return status;
}

// Reads the data a status announced into RxUSBBuffer64 (reply byte k at position k + 2).
bool ReadKROData(TmyUSBDevice& d) {
    // SPI shifts bytes in both directions at once, so reading needs something to send: zeros.
    const uint8_t zeros[SpiMaxData] = {};
    return d.SendFrame(0x01, SpiCmdData, uint8_t(d.PocInDat & 0x7F), zeros, 200, 200, d.StatusUSB);
}

// One exchange of CmdKROCommand on the USB interface.
class TKROUsbExchange {
public:
    explicit TKROUsbExchange(TmyUSBDevice& device)
        : d(device), K(device.KRO()), V(device.Host().ProjectView().KROVersion) {}
    void Run();

private:
    using TExpect = std::function<TKROReplyMatch()>;
    // Waits up to W ms (from the start of this wait) for a reply that expect() accepts; the packets
    // it refuses are set aside and the wait goes on for the time that is left. False when none came:
    // KRO_NO, or KRO_ERR when the addressed device answered only something else.
    bool WaitReply(bool stopOnData, const TExpect& expect);
    // Skips the two bytes in front of the data in the frame that was read.
    const uint8_t* Reply() const { return d.RxUSBBuffer64 + 2; }
    int ReplyLength() const { return d.PocInDat; }
    void SetAside();
    void LogRequest(TStatusUSB sendStatus);
    void LogReply();
    void CopyReply(int from, int length);
    void End(TStatusUSB sendStatus);
    // A transfer of this exchange found the programmer gone or taking no packets: nothing more of
    // the request can be had, and whatever was still awaited is lost with it.
    bool LinkGone() const { return d.LinkFailures() != LinkFailuresAtStart; }
    TKROWaitParams Params() const { return {V, K.RFMode, K.CoordinatorRM4x, ReqLen}; }

    TmyUSBDevice& d;
    TKROExchange& K;
    const uint16_t V;
    // The request's own copy: replies are matched against it, while K.Packet is going to receive
    // the result.
    uint8_t Req[64] = {};
    int ReqLen = 0;
    // Length of the next wait in milliseconds; Run() sets it anew for each stage.
    int W = 0;
    // Lets the user's abort end the wait, and restarts the time whenever the module reports one of
    // two particular states.
    bool LongMark = false;
    // Restarts the time on every poll, so a discovery ends by data, by abort or by the loss of the
    // programmer.
    bool DiscoveryMark = false;
    // Has to stay declared after d, which its initializer reads; members are initialized in the
    // order of declaration.
    const unsigned LinkFailuresAtStart = d.LinkFailures();
};

bool TKROUsbExchange::WaitReply(bool stopOnData, const TExpect& expect) {
    // Taken once for the whole wait, so packets set aside do not prolong it.
    int64_t t0 = Clock().NowNs();
    bool sameDevice = false;
    d.DataInBuf = false;
    for (;;) {
        // At least one poll, also when the time is up: a reply that came in behind a packet set
        // aside arrived within the wait.
        do {
            Wait10Ms();
            const uint8_t status = PollStatus(d, true);
            if (LinkGone()) {
                d.SetResultKRO(KRO_NOSPI);
                return false;
            }
            QString text;
            d.ModuleStatusToStr(status, text);
            if ((LongMark && (status == 0x07 || status == SpiStatusCrcmOk)) || DiscoveryMark) {
                t0 = Clock().NowNs();
                d.ShowStatusPanel(TDeviceThreadHost::StatusTextPanel, text);
            }
            // Without stopOnData, data that have arrived do not end the wait; they are read when
            // the time is up.
            if ((K.Abort.load() && LongMark) || (d.DataInBuf && stopOnData))
                break;
        } while (Clock().NowNs() - t0 <= int64_t(W) * 1000000);
        if (!d.DataInBuf) {
            // Silence and a wrong answer are told apart: one packet from the addressed device is
            // enough for KRO_ERR.
            d.SetResultKRO(sameDevice ? KRO_ERR : KRO_NO);
            return false;
        }
        ReadKROData(d);
        if (LinkGone()) {
            d.SetResultKRO(KRO_NOSPI);
            return false;
        }
        const TKROReplyMatch match = expect();
        if (match == TKROReplyMatch::Confirmation || match == TKROReplyMatch::Response)
            return true;
        sameDevice = sameDevice || match == TKROReplyMatch::SameDevice;
        SetAside();
        // An abort that came together with a foreign packet would otherwise go unnoticed for
        // another round.
        if (K.Abort.load() && LongMark) {
            d.SetResultKRO(KRO_NO);
            return false;
        }
    }
}

void TKROUsbExchange::SetAside() {
    LogReply();
    d.WriteLogOut(KROSetAsideText(Reply(), ReplyLength()));
    // Cleared so that the next round does not take the same packet for a new one.
    d.DataInBuf = false;
}

void TKROUsbExchange::LogRequest(TStatusUSB sendStatus) {
    if (!K.LogPackets)
        return;
    TTerminalError error = ERRNO;
    if (sendStatus == USB_READ_ERROR)
        error = ERRSPI;
    else if (d.RxUSBBuffer64[ReqLen + 3] != SpiStatusCrcmOk)
        error = ERRCRCM;
    else if (!d.CheckCRCS64())
        error = ERRCRCS;
    // The record is made from the masked array, not from Req.
    const QByteArray logged = MaskKROSecrets(Req, ReqLen, K.HeaderOffset);
    d.AppendTerminalRecord(false, reinterpret_cast<const uint8_t*>(logged.constData()), int(logged.size()),
                           error, mKROSYS);
}

void TKROUsbExchange::LogReply() {
    if (!K.LogPackets)
        return;
    const int n = ReplyLength();
    TTerminalError error = ERRNO;
    if (!d.CheckCRCS64())
        error = ERRCRCS;
    else if (d.RxUSBBuffer64[n + 3] != SpiStatusCrcmOk)
        error = ERRCRCM;
    d.AppendTerminalRecord(true, Reply(), n, error, mKROSYS);
}

void TKROUsbExchange::CopyReply(int from, int length) {
    // Also turns a negative length into 0, so K.Packet cannot be overrun from either side.
    length = std::clamp(length, 0, int(sizeof K.Packet));
    std::memcpy(K.Packet, Reply() + from, size_t(length));
    K.Length = uint8_t(length);
}

// Common end of every path once the request has been sent; the caller has set ResultKRO by then.
void TKROUsbExchange::End(TStatusUSB sendStatus) {
    d.DataInBuf = false;
    // The failed transfer's status stays the command's: it tells that the programmer went away.
    if (LinkGone())
        d.SetResultKRO(KRO_NOSPI);
    else
        d.SetCmdStatus(sendStatus);
    d.SetStavLED(sendStatus == USB_READ_ERROR ? 1 : 2);
    if (K.ShowStatus) {
        const QString text = QStringLiteral("<> Data send");
        d.SetsModuleStatus(text);
        d.ShowStatusPanel(TDeviceThreadHost::StatusTextPanel, text);
    }
    d.Host().FlashLED(sendStatus == USB_OK ? 1 : 0, 2);
}

void TKROUsbExchange::Run() {
    // Also reads out late replies to earlier requests, so that they do not meet the first wait
    // below.
    if (!WaitSPIReady(d, 500)) {
        d.SetResultKRO(KRO_NOSPI);
        d.SetCmdStatus(d.StatusUSB);
        return;
    }
    d.SetResultKRO(KRO_ERR);
    ReqLen = std::min<int>(K.Length, sizeof Req);
    std::memcpy(Req, K.Packet, size_t(ReqLen));
    const int S = K.HeaderOffset;
    const bool isLong = KROIsLongRequest(Req);
    const bool broadcast = KROIsBroadcast(Req);
    // A request to the coordinator that carries a request for another node from byte 6 on; its
    // answer comes in two stages.
    const bool forward = Pnum(Req) == 0x00 && Pcmd(Req) == 0x0E;
    const int frc = KROFrcTime(Req, K.BondedCount, K.FRCWaitTime, V, K.RFMode);

    TStatusUSB sendStatus = NO;
    d.SendFrame(0x01, SpiCmdKRO, uint8_t(ReqLen | SpiWriteBit), Req, 200, 200, sendStatus);
    LogRequest(sendStatus);
    // The first byte returned is the module's state while the frame went out. Anything else than
    // communication mode means there is no reply to wait for.
    if (d.RxUSBBuffer64[0] != SpiStatusCommunication) {
        d.SetResultKRO(KRO_NOSPI);
        End(sendStatus);
        return;
    }

    const auto reply = [this, S] { return KROMatchReply(Req, Reply(), ReplyLength(), S); };
    // After the confirmation only the response answers; a broadcast has none.
    const auto response = [this, S, broadcast] {
        const TKROReplyMatch m = KROMatchReply(Req, Reply(), ReplyLength(), S);
        if (broadcast)
            return TKROReplyMatch::Foreign;
        return m == TKROReplyMatch::Confirmation ? TKROReplyMatch::Foreign : m;
    };

    // A request without an FRC time waits 2000 ms for its first reply.
    W = frc + 2000;
    LongMark = isLong;
    // Set before waiting, because WaitReply changes the result only when it fails.
    d.SetResultKRO(KRO_OK);
    bool haveReply = WaitReply(true, reply);
    // A reply that is already the response skips this block and is taken as it is.
    if (haveReply && Reply()[S + 4] == ConfirmationCode) {
        LogReply();
        W = KROResponseWait(Params(), Reply()[S + 6], Reply()[S + 7], Reply()[S + 8]);
        LongMark = DiscoveryMark = false;
        // Longer waiting applies to requests sent to a nonzero address; the marks stay off for the
        // coordinator's own.
        if (Nadr(Req) != 0) {
            if (KROIsDiscovery(Req))
                LongMark = DiscoveryMark = true;
            else if (isLong) {
                LongMark = true;
                W += 15000;
            }
        }
        // An ordinary request sits out the whole computed time even if its response comes sooner;
        // a long one goes on as soon as data arrive.
        haveReply = WaitReply(LongMark, response);
        if (broadcast) {
            // The matcher refuses everything after a broadcast's confirmation, so running out of
            // time is the normal end here. A lost programmer keeps its KRO_NOSPI.
            if (d.ResultKRO() == KRO_NO) {
                d.SetResultKRO(KRO_OK);
                // No response follows a broadcast: code 0 stands for it, within the length.
                K.Packet[S + 4] = 0;
                K.Length = std::max<uint8_t>(K.Length, uint8_t(S + 5));
            }
            End(sendStatus);
            return;
        }
    }
    if (!haveReply || broadcast) {
        End(sendStatus);
        return;
    }
    LogReply();
    if (forward) {
        // The coordinator's response: the carried node request is under way now.
        W = KROForwardWait(Params(), W, Reply()[S + 6], Reply()[S + 7], Reply()[S + 8], Reply()[S + 9]);
        // Allows the user to abort while the other node's answer is awaited.
        LongMark = true;
        DiscoveryMark = false;
        if (WaitReply(true, [this, S] { return KROMatchForwardedReply(Req, Reply(), ReplyLength(), S); })) {
            LogReply();
            const int n = ReplyLength();
            // Eight bytes from position 8 are kept, and their byte 2, which holds the 0xFE, is
            // replaced by their byte 7 (byte 15 of the reply).
            if (Reply()[10] == 0xFE) {
                CopyReply(8, 8);
                K.Packet[2] = K.Packet[7];
            } else {
                // Removes the coordinator's wrapping, so the caller sees the node's own packet: 20
                // bytes become 12.
                CopyReply(8, n - 8);
            }
        }
        End(sendStatus);
        return;
    }
    CopyReply(0, ReplyLength());
    End(sendStatus);
}

} // namespace

namespace {

// A response sets the top bit of byte 3, so 0x03 is answered by 0x83; a confirmation repeats the
// byte unchanged. The cast keeps the sum within one byte for the comparison.
bool HeaderAnswers(const uint8_t* request, const uint8_t* reply, bool response) {
    return reply[0] == request[0] && reply[1] == request[1] && reply[2] == request[2] &&
           reply[3] == uint8_t(request[3] + (response ? 0x80 : 0));
}

bool SameNadr(const uint8_t* request, const uint8_t* reply) {
    return reply[0] == request[0] && reply[1] == request[1];
}

} // namespace

// Sorts a packet by its header first and its length second. With S = 2, byte 6 tells a
// confirmation from a response, and a response needs at least 8 bytes. A packet with the right
// address but another header is SameDevice, which later turns a time-out into KRO_ERR.
TKROReplyMatch KROMatchReply(const uint8_t* request, const uint8_t* reply, int replyLength, int S) {
    if (replyLength < 4)
        return TKROReplyMatch::Foreign;
    const bool confirmation = replyLength > S + 4 && reply[S + 4] == ConfirmationCode;
    if (HeaderAnswers(request, reply, !confirmation)) {
        if (confirmation)
            return TKROReplyMatch::Confirmation;
        // A response carries its error code and value behind the header; one cut short before them
        // is the addressed device's, but no usable response.
        return replyLength >= S + 6 ? TKROReplyMatch::Response : TKROReplyMatch::SameDevice;
    }
    return SameNadr(request, reply) ? TKROReplyMatch::SameDevice : TKROReplyMatch::Foreign;
}

// Matches in two layers: the outer header has to be the coordinator's response to the carrying
// request, and the packet inside is then compared with the request inside.
TKROReplyMatch KROMatchForwardedReply(const uint8_t* request, const uint8_t* reply, int replyLength, int S) {
    if (replyLength < 4 || !HeaderAnswers(request, reply, true))
        return TKROReplyMatch::Foreign;
    if (replyLength > 10 && reply[10] == 0xFE)
        return TKROReplyMatch::Response;
    // Eight bytes of wrapping and a four-byte inner header are the least that can be compared.
    if (replyLength < 12)
        return TKROReplyMatch::Foreign;
    // The carried request starts at byte 6, the carried reply at byte 8. A confirmation in there
    // does not end the wait, since the node's response is still to come.
    const TKROReplyMatch inner = KROMatchReply(request + 6, reply + 8, replyLength - 8, S);
    return inner == TKROReplyMatch::Confirmation ? TKROReplyMatch::SameDevice : inner;
}

QString KROSetAsideText(const uint8_t* reply, int length) {
    QStringList bytes;
    // Bytes 0x01 and 0xA0 appear as "01.A0".
    for (int i = 0; i < length; ++i)
        bytes << QStringLiteral("%1").arg(reply[i], 2, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("KRO reply of another request set aside: ") + bytes.join(u'.');
}

bool KROIsV3(uint16_t kroVersion) {
    return (kroVersion & VersionMask) >= 0x300;
}

// Milliseconds added to the waits below for versions before 0x220.
int KROExtraT(uint16_t kroVersion) {
    return (kroVersion & VersionMask) < 0x220 ? 50 : 0;
}

// Recognizes the requests that get a longer, abortable wait, by bytes 2 and 3; one of them also
// needs a particular value in bytes 4 and 5.
bool KROIsLongRequest(const uint8_t* p) {
    const uint16_t hwpid = uint16_t(p[4] | p[5] << 8);
    return (Pnum(p) == 0x00 && Pcmd(p) == 0x07) || (Pnum(p) == 0x02 && Pcmd(p) == 0x0A) ||
           (Pnum(p) == 0x20 && Pcmd(p) == 0x00 && hwpid == 0xC05E) || (Pnum(p) == 0x00 && Pcmd(p) == 0x04);
}

bool KROIsBroadcast(const uint8_t* p) {
    return Nadr(p) == 0x00FF;
}

bool KROIsDiscovery(const uint8_t* p) {
    return Pnum(p) == 0x00 && Pcmd(p) == 0x07;
}

// Time grows with the number of bonded nodes: 10 nodes and a response time of 40 ms on a version 3
// network give 1400 + 40 + 500 = 1940 ms in mode 1, and 1900 + 40 + 640 = 2580 ms otherwise. Other
// requests add nothing.
int KROFrcTime(const uint8_t* p, uint8_t bondedCount, int frcResponseMs, uint16_t kroVersion,
               uint8_t rfMode) {
    if (Pnum(p) != 0x0D || (Pcmd(p) != 0x00 && Pcmd(p) != 0x02))
        return 0;
    const int b = bondedCount;
    const bool v3 = KROIsV3(kroVersion);
    if (rfMode == 1)
        return v3 ? 140 * b + frcResponseMs + 500 : 150 * b + frcResponseMs + 290;
    return v3 ? 190 * b + frcResponseMs + 640 : 200 * b + frcResponseMs + 390;
}

// Turns three bytes of the confirmation into milliseconds. Mode 1 with length 10, h = 2, t other
// than 20, r = 1, version 3 and CoordinatorRM4x false gives 3 x 39 + 2 x 50 + 200 = 417 ms. A mode
// other than 1 or 2 falls back to whole seconds.
int KROResponseWait(const TKROWaitParams& p, int h, int t, int r) {
    const int T = KROExtraT(p.KROVersion);
    const bool v3 = KROIsV3(p.KROVersion);
    const bool n = p.CoordinatorRM4x;
    if (t == 20)
        return (T + 200) * (h + r + 2) + T + 200;
    if (p.RFMode == 1) {
        const int a = n ? (v3 ? 101 : 75) : 74;
        const int c = n ? 11 : 12;
        return (h + 1) * RoundedPacketTime(p.Length, a, c) + (r + 1) * 50 + T + 200;
    }
    if (p.RFMode == 2) {
        const int a = n ? (v3 ? 199 : 201) : 178;
        const int c = n ? 11 : 12;
        return (h + 1) * (RoundedPacketTime(p.Length, a, c) + T) + (r + 1) * (T + 100) + T + 200;
    }
    return (h + r + 1) * 1000;
}

// Adds to the wait already in force instead of replacing it: w = 2000, h = 2, r = 1 in mode 1 with
// T = 0 gives 2250 ms. extra counts only in the last fallback.
int KROForwardWait(const TKROWaitParams& p, int w, int h, int t, int r, int extra) {
    const int T = KROExtraT(p.KROVersion);
    if (t == 20)
        return w + (T + 200) * (h + r + 2) + T;
    if (p.RFMode == 1)
        return w + (h + 1) * 50 + (r + 1) * 50 + T;
    if (p.RFMode == 2)
        return w + (T + 100) * (h + r + 2) + T;
    return w + (h + 1) * 1000 + extra * 1000;
}

// Has to be called while kro.Packet still holds the request, because the flags and the FRC time
// are derived from its bytes.
TKROTransportArgs KROTransportArgs(const TKROExchange& kro, uint16_t kroVersion) {
    TKROTransportArgs a;
    a.HeaderOffset = kro.HeaderOffset;
    a.RFMode = kro.RFMode;
    a.Long = KROIsLongRequest(kro.Packet);
    a.Broadcast = KROIsBroadcast(kro.Packet);
    a.FrcTime = KROFrcTime(kro.Packet, kro.BondedCount, kro.FRCWaitTime, kroVersion, kro.RFMode);
    a.CoordinatorRM4x = kro.CoordinatorRM4x;
    return a;
}

// Polls until the module is in communication mode. Time is checked after a poll, so there is at
// least one even with a time-out of 0.
bool WaitSPIReady(TmyUSBDevice& d, int timeoutMs) {
    const int64_t t0 = Clock().NowNs();
    const unsigned linkFailures = d.LinkFailures();
    for (;;) {
        const uint8_t status = PollStatus(d, false);
        if (status == SpiStatusCommunication)
            return true;
        // A programmer that is gone will not become ready.
        if (d.LinkFailures() != linkFailures)
            return false;
        QString text;
        d.ModuleStatusToStr(status, text);
        if (d.DataInBuf) {
            // Data nobody asks for now (a late reply to an earlier request): read out, logged as
            // set aside and dropped, never taken for the request about to go out.
            if (ReadKROData(d))
                d.WriteLogOut(KROSetAsideText(d.RxUSBBuffer64 + 2, d.PocInDat & 0x7F));
            d.DataInBuf = false;
        }
        if (Clock().NowNs() - t0 > int64_t(timeoutMs) * 1000000)
            return false;
        Wait10Ms();
    }
}

void HandleKROCommand(TmyUSBDevice& device) {
    // A new object for every command starts with cleared marks and a fresh count of link failures.
    TKROUsbExchange(device).Run();
}

void RegisterKROHandler(TmyUSBDevice& device) {
    device.SetHandler(iUSB, CmdKROCommand, false, HandleKROCommand);
}
