// The text commands of the serial transport and its protocol request exchange.
#include "device/com.h"

#include "device/hdlcframe.h"
#include "device/transporthost.h"
#include "platform/clock.h"


// done() is asked before failed(), so when the reply flag and an error show together, the reply
// wins. bad remembers that failed() ended the wait, so a failure and a time-out both come back as
// false.
bool TCOM::WaitFlag(const std::function<bool()>& done, const std::function<bool()>& failed, int timeoutMs) {
    bool bad = false;
    return FKRO.Wake().WaitFor(timeoutMs, [&] {
        bad = !done() && failed();
        return bad || done();
    }) && !bad;
}

// Sends the command text, the data and a CR, then sleeps until flag is set. False means a failed
// write, an error reply, a stop or a time-out; only the failed write sets COM_ERROR here, which
// lets WriteKRO tell it from silence.
bool TCOM::SendCommand(const char* command, const uint8_t* data, int timeoutMs, TCOMReply flag, int n,
                       const std::function<bool()>& stop) {
    {
        std::lock_guard lock(FRxMutex);
        FDataText.clear();
        FInfoText.clear();
    }
    FErrorReply.store(false);
    // The flags must be cleared before the write: the port's thread can set the reply flag before
    // WaitFlag begins, and clearing later would lose that reply.
    for (auto& f : FFlags)
        f.store(false);
    QByteArray out(command);
    // This command states its data length in one byte, followed by a colon: 5 data bytes give
    // ">DS", 0x05, ":", the data and the CR.
    if (out == ">DS") {
        out.append(char(n));
        out.append(':');
    }
    if (data && n > 0)
        out.append(reinterpret_cast<const char*>(data), n);
    out.append('\r');
    if (!FPort->Write(out)) {
        FLineErrors.store(FPort->LineErrors());
        FStatus.store(COM_ERROR);
        return false;
    }
    const bool ok = WaitFlag(
        [&] { return Flag(flag); }, [&] { return FErrorReply.load() || (stop && stop()); }, timeoutMs);
    FLineErrors.store(FPort->LineErrors());
    return ok;
}

namespace {

bool Simple(bool replied, std::atomic<TStatusCOM>& status) {
    status.store(replied ? COM_READY : COM_NORESPONSE);
    return replied;
}

} // namespace

bool TCOM::Blink() {
    return Simple(SendCommand(">B", nullptr, 200, rB, 0), FStatus);
}

bool TCOM::ModuleReset() {
    return Simple(SendCommand(">RT", nullptr, 200, rRT, 0), FStatus);
}

bool TCOM::Check() {
    return Simple(SendCommand(">S", nullptr, 200, rS, 0), FStatus);
}

bool TCOM::ProgMode() {
    FResult.store(false);
    return Simple(SendCommand(">PE", nullptr, 2000, rPE, 0), FStatus);
}

bool TCOM::EndProgMode() {
    return Simple(SendCommand(">PT", nullptr, 2000, rPT, 0), FStatus);
}

bool TCOM::GetTRInfo() {
    {
        // Zeroed first so that bytes left from an earlier module can't pass the test below.
        std::lock_guard lock(FRxMutex);
        FTRInfo.fill(0);
    }
    if (!SendCommand(">IT", nullptr, 3000, rIT, 0))
        return false;
    const std::array<uint8_t, 16> info = TRInfo();
    for (int i = 0; i < 8; ++i)
        if (info[i] != 0)
            return true;
    return false;
}

// With pCDC_ORVA true means that the reply came; with the other protocols, only that the port took
// the bytes.
bool TCOM::Write(const uint8_t* data, int n) {
    FKRO.End();
    FStatus.store(COM_DATA_WRITE_OK);
    switch (Protocol) {
    case pCDC_ORVA:
        return SendCommand(">DS", data, 200, rDS, n);
    case pKRO:
        if (FPort->Write(EncodeHDLCFrame(data, n)))
            return true;
        break;
    default:
        if (FPort->Write(QByteArray(reinterpret_cast<const char*>(data), n)))
            return true;
        break;
    }
    FLineErrors.store(FPort->LineErrors());
    FStatus.store(COM_ERROR);
    return false;
}

bool TCOM::WriteKRO(QByteArray& data, uint8_t S, uint8_t M, bool noTimeout, bool shortWait, int base,
                    bool N) {
    // The destructor ends the request on each return path, after the response has been taken with
    // Result().
    struct TEnd {
        TKROTransportRequest& KRO;
        ~TEnd() { KRO.End(); }
    } end{FKRO};
    if (data.size() > HdlcMaxData) {
        FStatus.store(COM_KRO_ERROR);
        return false;
    }
    // Begun before the bytes go out, as the response may arrive before Wait() is reached.
    FKRO.Begin(data, S, M, N, FHost->KROVersion());
    FStatus.store(COM_DATA_WRITE_OK);
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    const int n = int(data.size());
    const bool toCoordinator = n >= 2 && bytes[0] == 0 && bytes[1] == 0;
    int margin = 0;
    switch (Protocol) {
    case pCDC_ORVA:
        if (toCoordinator)
            Clock().SleepMs(10);
        if (!SendCommand(">DS", bytes, 3000, rDS, n)) {
            if (FStatus.load() != COM_ERROR)
                FStatus.store(COM_KRO_NORESPONSE);
            return false;
        }
        // Data from the module may already follow the reply and have moved Status on.
        if (FDSReply.load() != COM_DATA_WRITE_OK) {
            FStatus.store(FDSReply.load());
            return false;
        }
        margin = 2000;
        break;
    case pKRO:
        if (!FPort->Write(EncodeHDLCFrame(bytes, n))) {
            FLineErrors.store(FPort->LineErrors());
            FStatus.store(COM_ERROR);
            return false;
        }
        margin = 10000;
        break;
    default:
        return false;
    }
    // shortWait means 50 ms whatever base is; otherwise the margin is added: a base of 1000 waits
    // 3000 ms with pCDC_ORVA and 11000 ms with pKRO.
    const TKROTransportRequest::TWait w = FKRO.Wait(shortWait ? 50 : base + margin, noTimeout,
                                                    [this] { return FStatus.load() == COM_KRO_ERROR; });
    if (w == TKROTransportRequest::TWait::KROError) {
        FStatus.store(COM_KRO_ERROR);
        return false;
    }
    if (Protocol == pKRO && toCoordinator && FKRO.RequestByte(2) == 0x02 && FKRO.RequestByte(3) == 0x85)
        Clock().SleepMs(40);
    if (w == TKROTransportRequest::TWait::Response) {
        data = FKRO.Result();
        return true;
    }
    // A request with 0xFF as its first byte isn't held to a response: when the wait runs out it
    // still succeeds, with seven zero bytes as its data.
    if (n >= 1 && bytes[0] == 0xFF) {
        data = QByteArray(7, '\0');
        return true;
    }
    FStatus.store(COM_KRO_NORESPONSE);
    return false;
}
