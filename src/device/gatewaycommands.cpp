/*
 * Runs the gateway commands as blocking request and reply exchanges through the device object's
 * packet buffers. A typical command clears the buffers, puts its code into TxUSBBuffer[0] with the
 * arguments behind it, transfers, and takes the outcome from the echoed code, from reply byte 1 or
 * from both. Longer transfers repeat this chunk by chunk, and a count of 0 in the reply marks the
 * end. Outcomes stay on the device object and data in TGWToolBuffers, so a caller has to collect
 * them before it starts the next command.
 */
#include "device/gatewaycommands.h"

#include "common/protocolconstants.h"
#include "device/myusbdevice.h"
#include "platform/clock.h"

#include <cstring>

namespace {

// Reply byte 1 of a successful log clearing or sleep request; the echoed command code alone is not
// enough there.
constexpr uint8_t Accepted = 17;
// Shares reply byte 1 with the count of chunks still to come, so a count of 255 would read as an
// error.
constexpr uint8_t ErrorReply = 0xFF;

// Overwrites CmdStatus on every call, so a chunked command ends with the status of its last
// transfer. The commands here decide from the reply bytes, not from the returned status.
TStatusUSB Exchange(TmyUSBDevice& d, int n, int m, int writeMs, int readMs) {
    TStatusUSB s = NO;
    d.TransferUSBThread(n, m, writeMs, readMs, s);
    d.SetCmdStatus(s);
    return s;
}

// Puts 62 reply bytes of chunk i at position i x 62.
void Keep(QByteArray& into, int i, const uint8_t* reply) {
    const int at = i * 62;
    // Grows by whole chunks and does not trim the last one: three chunks give 186 bytes however
    // few of them the gateway filled.
    if (into.size() < at + 62)
        into.resize(at + 62);
    // Bytes 0 and 1 are the echo and the count, which leaves 62 of the packet's 64 bytes as data.
    std::memcpy(into.data() + at, reply + 2, 62);
}

// The chunked reads of configuration (limit 20, progress, echo checked after keeping), information
// and online state (limit 200, echo checked first).
void ChunkedRead(TmyUSBDevice& d, uint8_t cmd, QByteArray& into, int limit, bool echoFirst,
                 TGatewayHost* host, bool sleep) {
    // Success is assumed here; the failing exits below turn it to false.
    d.SetResult(true);
    into.clear();
    for (int i = 0;; ++i) {
        d.ClearBuffers();
        d.TxUSBBuffer[0] = cmd;
        d.TxUSBBuffer[1] = uint8_t(i);
        Exchange(d, 2, 64, 1000, 3000);
        if (host) {
            // The configuration read learns its length from the first reply. The information read
            // has set its maximum before the loop.
            if (i == 0 && cmd == 0xC1)
                host->ProgressMaximum(d.RxUSBBuffer[1]);
            host->ProgressStep();
        }
        if (sleep)
            Clock().SleepMs(50);
        // Tested after the exchange, so with limit 20 chunks 0 to 19 can be kept (1240 bytes) and
        // a 21st reply fails whatever it holds.
        if (i == limit || d.RxUSBBuffer[1] == ErrorReply) {
            d.SetResultB(d.RxUSBBuffer[1]);
            d.SetResult(false);
            return;
        }
        // Leaves the chunks kept so far as they are; the configuration read below has already
        // stored the mismatching packet when it fails.
        if (echoFirst && d.RxUSBBuffer[0] != cmd) {
            d.SetResult(false);
            return;
        }
        Keep(into, i, d.RxUSBBuffer);
        if (!echoFirst && d.RxUSBBuffer[0] != cmd) {
            d.SetResult(false);
            return;
        }
        // The last chunk is already kept at this point: counts 2, 1, 0 give three chunks.
        if (d.RxUSBBuffer[1] == 0)
            return;
    }
}

} // namespace

void CommandOpenCfgDevice(TmyUSBDevice& d, const QByteArray& loginData) {
    d.ClearBuffers();
    // One byte of the 64-byte packet goes to the command code; anything beyond 63 bytes is cut
    // off.
    const int n = std::min<int>(int(loginData.size()), 63);
    d.TxUSBBuffer[0] = 0xC0;
    std::memcpy(d.TxUSBBuffer + 1, loginData.constData(), size_t(n));
    d.SetMaskPacketData(true); // the password never reaches a packet log
    Exchange(d, n + 1, 2, 1000, 3000);
    d.SetMaskPacketData(false);
    // Has to be read before the buffers are cleared below. This command leaves Result alone, so
    // the gateway's answer is found in ResultB.
    d.SetResultB(d.RxUSBBuffer[1]);
    d.ClearBuffers();
}

void CommandReadCfgDevice(TmyUSBDevice& d, TGWToolBuffers& b, TGatewayHost& host) {
    // The maximum is still unknown; ChunkedRead sets it from the first reply.
    host.ProgressStart(0);
    ChunkedRead(d, 0xC1, b.ConfigReadData, 20, false, &host, true);
    host.ProgressDone();
}

void CommandInfoDevice(TmyUSBDevice& d, TGWToolBuffers& b, TGatewayHost& host, bool showProgress) {
    if (showProgress)
        host.ProgressStart(b.GWType == 8 || b.GWType == 13 || b.GWType == 17 ? 2 : 1);
    // Without progress the 50 ms pauses between chunks are dropped as well.
    ChunkedRead(d, 0xC3, b.InfoData, 200, true, showProgress ? &host : nullptr, showProgress);
    if (showProgress)
        host.ProgressDone();
}

void CommandInfoOnlineDevice(TmyUSBDevice& d, TGWToolBuffers& b) {
    ChunkedRead(d, 0xC4, b.OnlineData, 200, true, nullptr, false);
}

void CommandWriteCfgDevice(TmyUSBDevice& d, TGWToolBuffers& b, TGatewayHost& host) {
    // The first parameter byte is the number of the last chunk, not the count: 3 sends four
    // packets, numbered 3, 2, 1, 0.
    const int chunks = b.CmdParams.isEmpty() ? 0 : uint8_t(b.CmdParams[0]);
    host.ProgressStart(chunks + 1);
    d.SetResult(true);
    int c = chunks;
    // The gateway counts the chunks down to 0; past the announced count there is nothing left to
    // send, so a gateway that never reaches 0 cannot keep the write going.
    for (int i = 0; i <= chunks; ++i, --c) {
        d.ClearBuffers();
        d.TxUSBBuffer[0] = 0xC2;
        d.TxUSBBuffer[1] = uint8_t(c);
        const int at = i * 62;
        // A packet beyond the end of the data goes out as cleared, and a short last chunk is sent
        // in a full 64-byte packet too.
        if (at < b.ConfigWriteData.size())
            std::memcpy(d.TxUSBBuffer + 2, b.ConfigWriteData.constData() + at,
                        size_t(std::min<qsizetype>(62, b.ConfigWriteData.size() - at)));
        Exchange(d, 64, 2, 1000, 4000);
        host.ProgressStep();
        Clock().SleepMs(50);
        if (d.RxUSBBuffer[0] != 0xC2) {
            d.SetResult(false);
            break;
        }
        // The gateway may end the write before the local count has run out.
        if (d.RxUSBBuffer[1] == 0)
            break;
    }
    // The exits above use break rather than return so that the progress bar is always taken down.
    host.ProgressDone();
}

// Reads the log record by record. An error shows in Result, the user's break in ResultLoad; each
// leaves the other at its success value, so a caller has to look at both. Records read before
// either remain in LogData.
void CommandReadLogDevice(TmyUSBDevice& d, TGWToolBuffers& b, TGatewayHost& host) {
    d.SetResultLoad(LOAD_OK);
    d.SetResult(true);
    b.LogData.clear();
    // The command code and the two index bytes take three of the 64 bytes.
    const int n = std::min<int>(int(b.CmdParams.size()), 61);
    for (int index = 0;; ++index) {
        // The break comes while the events go through between chunks: the read stops before its
        // next request, so nothing more reaches the gateway after the user's key.
        if (d.TakeBreak()) {
            d.SetResultLoad(LOAD_BREAK);
            return;
        }
        d.ClearBuffers();
        d.TxUSBBuffer[0] = 0xC5;
        std::memcpy(d.TxUSBBuffer + 1, b.CmdParams.constData(), size_t(n));
        // The index follows the parameters, low byte first: record 300 is sent as 0x2C, 0x01.
        d.TxUSBBuffer[n + 1] = uint8_t(index & 0xFF);
        d.TxUSBBuffer[n + 2] = uint8_t(index >> 8);
        Exchange(d, n + 3, 64, 1000, 3000);
        const int toCome = d.RxUSBBuffer[1] | d.RxUSBBuffer[2] << 8;
        // 0xFFFF in the count is the error mark. The index limit bounds the log at 20000 records
        // of 61 bytes.
        if ((d.RxUSBBuffer[1] == 0xFF && d.RxUSBBuffer[2] == 0xFF) || index >= 20000 ||
            d.RxUSBBuffer[0] != 0xC5) {
            d.SetResultB(d.RxUSBBuffer[1]);
            d.SetResult(false);
            return;
        }
        // The window appears only when more than 20 records follow the first one.
        if (index == 0 && toCome > 20)
            host.LogWindowShow(toCome - 1);
        b.LogData.resize((index + 1) * 61);
        std::memcpy(b.LogData.data() + index * 61, d.RxUSBBuffer + 3, 61);
        host.LogWindowStep();
        host.ProcessMessages();
        if (toCome == 0)
            return;
    }
}

void CommandClearLogDevice(TmyUSBDevice& d) {
    d.ClearBuffers();
    d.TxUSBBuffer[0] = 0xC6;
    Exchange(d, 1, 2, 1000, 4000);
    d.SetResult(d.RxUSBBuffer[0] == 0xC6 && d.RxUSBBuffer[1] == Accepted);
}

void CommandSetDateTimeDevice(TmyUSBDevice& d, const TGWToolBuffers& b) {
    d.ClearBuffers();
    const int n = std::min<int>(int(b.CmdParams.size()), 63);
    d.TxUSBBuffer[0] = 0xC7;
    std::memcpy(d.TxUSBBuffer + 1, b.CmdParams.constData(), size_t(n));
    Exchange(d, n + 1, 2, 1000, 3000);
    // Only the raw answer is handed on; Result is not touched.
    d.SetResultB(d.RxUSBBuffer[1]);
}

void CommandReadWifiApDevice(TmyUSBDevice& d, TGWToolBuffers& b) {
    b.WifiAPs.clear();
    d.SetResult(true);
    for (int i = 0;; ++i) {
        // Indexes 0 to 50 are asked for; a list that still goes on after 51 entries counts as
        // failed, though the entries stay in WifiAPs.
        if (i == 51) {
            d.SetResultB(d.RxUSBBuffer[1]);
            d.SetResult(false);
            return;
        }
        d.ClearBuffers();
        d.TxUSBBuffer[0] = 0xC8;
        d.TxUSBBuffer[1] = uint8_t(i);
        Exchange(d, 2, 64, 1000, 3000);
        if (d.RxUSBBuffer[0] != 0xC8) {
            d.SetResult(false);
            return;
        }
        if (d.RxUSBBuffer[1] == ErrorReply) {
            // An error on the very first index means an empty list, which is a success.
            if (i != 0) {
                d.SetResultB(ErrorReply);
                d.SetResult(false);
            }
            return;
        }
        TWifiAP ap;
        const char* name = reinterpret_cast<const char*>(d.RxUSBBuffer + 4);
        // A name of 32 characters fills its field without a terminating zero, so the length has to
        // be bounded.
        ap.Name = QString::fromLatin1(name, int(strnlen(name, 32)));
        // The two attribute bytes are stored in the reverse of their packet order.
        ap.Attr[0] = d.RxUSBBuffer[3];
        ap.Attr[1] = d.RxUSBBuffer[2];
        b.WifiAPs << ap;
        if (d.RxUSBBuffer[1] == 0)
            return;
    }
}

void CommandScanWifiApDevice(TmyUSBDevice& d, TGWToolBuffers& b) {
    d.ClearBuffers();
    d.TxUSBBuffer[0] = 0xC9;
    d.TxUSBBuffer[1] = b.CmdParams.isEmpty() ? 0 : uint8_t(b.CmdParams[0]);
    Exchange(d, 2, 3, 1000, 3000);
    if (d.RxUSBBuffer[0] != 0xC9) {
        d.SetResult(false);
        return;
    }
    d.SetResult(true);
    d.SetResultB(d.RxUSBBuffer[1]);
    // Reply byte 2 goes back to the caller in the place of the request's parameter, which has to
    // exist even if none was given.
    if (b.CmdParams.isEmpty())
        b.CmdParams.resize(1);
    b.CmdParams[0] = char(d.RxUSBBuffer[2]);
}

void CommandSleepDevice(TmyUSBDevice& d) {
    d.ClearBuffers();
    d.TxUSBBuffer[0] = 0xD0;
    Exchange(d, 1, 2, 1000, 1000);
    d.SetResult(d.RxUSBBuffer[0] == 0xD0 && d.RxUSBBuffer[1] == Accepted);
}

void CommandSetBoot(TmyUSBDevice& d) {
    d.ClearBuffers();
    d.TxUSBBuffer[0] = 0xFA;
    d.TxUSBBuffer[1] = 0x04;
    d.TxUSBBuffer[2] = 0xF0;
    d.TxUSBBuffer[3] = 0xAA;
    // Byte 4 is skipped and stays as cleared; the marker fills bytes 5 to 8 of the ten sent.
    std::memcpy(d.TxUSBBuffer + 5, ProtocolConstants::FirmwareModeMarker, 4);
    TStatusUSB s = NO;
    // Bypasses Exchange, so the status is dropped here instead of being stored in CmdStatus.
    d.TransferUSBThread(10, 64, 500, 3000, s);
    d.SetResult(false);
}
