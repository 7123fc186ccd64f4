/*
 * Sets the working mode of the attached tool and runs its service-mode sessions: listening,
 * starting a session, exchanging commands, scanning, and the periodic steps that keep a session
 * alive or notice its end. Frames go out through ToolFrame or SendData, and replies are fetched by
 * PacketWait, which polls the tool's status until it offers a packet. HandleKSMStart takes the
 * session values from an announcement into d.FKSM, and HandleKSMCommand builds each later request
 * from them, so a start has to come before commands. Requests and replies share the device's KRO
 * block, whose Abort flag the handlers clear on entry and test between steps.
 */
#include "device/ksmsession.h"

#include "common/checksums.h"
#include "common/displaynames.h"
#include "common/protocolconstants.h"
#include "device/kroexchange.h"
#include "device/myusbdevice.h"
#include "platform/clock.h"
#include "state/project.h"

#include <QDateTime>

#include <cstring>

namespace {

// Command byte of the tool frames. Their data begins with 0xF1 and a mode number, such as F1 03
// for the scanner, or with F1 FF in HandleRemoveRAKT.
constexpr uint8_t CmdTool = 0xFB;
// The scrambler scrambles with any mode other than 0 and unscrambles with 0.
constexpr uint8_t ModeScramble = 1, ModeUnscramble = 0;

// Splits the two packet formats used below. From version 20 on, payloads travel unscrambled and
// carry all four MID bytes; before that they are scrambled with a key and a check byte, and carry
// only the low MID byte.
bool NewTool(const TDeviceProjectView& v) {
    return v.RAKTVersion >= 20;
}

// A tool frame of n prepared data bytes, sent as `write` bytes (the rest of the prepared bytes go
// out behind the frame when the frame is shorter than the transfer).
TStatusUSB ToolFrame(TmyUSBDevice& d, uint8_t cmd, const QByteArray& data, int n, int write) {
    d.ClearBuffers();
    d.TxUSBBuffer[0] = 0x01;
    d.TxUSBBuffer[1] = cmd;
    d.TxUSBBuffer[2] = uint8_t(n | SpiWriteBit);
    // Copies all prepared data, not just n bytes, so that a longer transfer has the remaining
    // bytes to send behind the frame.
    std::memcpy(d.TxUSBBuffer + 3, data.constData(), size_t(std::min<qsizetype>(data.size(), 60)));
    d.DLEN = uint8_t(n);
    // Has to follow the copy, because the check byte takes the place of data[n] when more than n
    // bytes were prepared. With n = 4 it lies at index 7, where the fifth data byte was; with n =
    // 21 it lies at index 24, just inside a 26-byte transfer.
    d.TxUSBBuffer[n + 3] = d.CalcCRCM();
    TStatusUSB s = NO;
    d.TransferUSBThread(write, write - 1, 200, 1000, s);
    return s;
}

// The five setting bytes shared by both forms of the programmer command. Channel B becomes 0xFF
// without dual channel, the repeat count is sent one higher (2 goes out as 3), and the last byte
// holds the system packet flag in bit 0 and LP mode in bit 1.
QByteArray RFProgBytes(const TRFProgrammer& p) {
    QByteArray b;
    b.append(char(p.ChannelA));
    b.append(char(p.DualChannel ? p.ChannelB : 0xFF));
    b.append(char(p.Power));
    b.append(char(p.RepeatCount + 1));
    b.append(char((p.SystemPacket ? 1 : 0) + (p.LPMode ? 2 : 0)));
    return b;
}

// The service-mode setting frame with the given mode: n = 4 below tool version 19, 5 for 19, 21 from 20.
TStatusUSB KSMSettings(TmyUSBDevice& d, uint8_t mode) {
    const TProject& p = *CurrentProject;
    QByteArray b;
    b.append(char(0xF1));
    b.append(char(mode));
    b.append(char(SensitivityValue(p.RAKT.KSM.Sensitivity, p.RAKT.RFProgrammer.RM4x)));
    b.append(char(p.RAKT.KSM.Power));
    b.append(char(p.RAKT.KSM.Channel));
    // The password comes from the device's session data, while the other settings come from the
    // project. All 21 bytes are prepared for each tool version, so the masking below is needed
    // even when n is 4 or 5.
    b.append(reinterpret_cast<const char*>(d.FKSM.PWDAccess), 16);
    const int n = p.RAKT.Version < 19 ? 4 : p.RAKT.Version == 19 ? 5 : 21;
    d.SetMaskPacketData(true); // the access password never reaches a packet log
    const TStatusUSB s = ToolFrame(d, CmdTool, b, n, 26);
    d.SetMaskPacketData(false);
    d.ClearBuffers();
    return s;
}

// Data for mode 3: the lowest and highest channel, then 1 to run or 0 to stop. Both callers send
// it with n = 5, which must change along with the bytes here.
QByteArray ScannerBytes(const TRFScanner& s) {
    QByteArray b;
    b.append(char(0xF1));
    b.append(char(3));
    b.append(char(s.RFChannelMin));
    b.append(char(s.RFChannelMax));
    b.append(char(s.Run ? 1 : 0));
    return b;
}

// The received packet starts behind two leading bytes, the first of which the handlers test after
// a send. This points into the receive buffer and is no copy, so take what is needed before the
// next transfer.
const uint8_t* Data(TmyUSBDevice& d) {
    return d.RxUSBBuffer64 + 2;
}

// Reads the status (5/4) with the 0xA1 follow-up; returns it.
uint8_t ReadStatus5(TmyUSBDevice& d) {
    d.ClearBuffers();
    d.TxUSBBuffer[0] = 0x01;
    // The transfer status is kept in d.StatusUSB, where PacketWait looks for a lost link after
    // this call.
    d.TransferUSBThread(5, 4, 200, 200, d.StatusUSB);
    uint8_t status = d.RxUSBBuffer[3];
    if (status == SpiStatusError)
        status = d.RecoverFromSpiError();
    d.SetModuleStatus(status);
    return status;
}

// Fetches the packet that the last status offered, with PocInDat as its length. The zeros only
// fill the outgoing side while the packet is shifted in.
bool ReadPacket(TmyUSBDevice& d) {
    const uint8_t zeros[SpiMaxData] = {};
    TStatusUSB s = NO;
    return d.SendFrame(0x01, SpiCmdData, uint8_t(d.PocInDat & 0x7F), zeros, 200, 200, s);
}

// The programmer itself no longer takes packets: unplugged, or its link closed.
bool LinkGone(TStatusUSB s) {
    return s == USB_WRITE_ERROR || s == USB_PIPE_ERROR;
}

// Waits for the tool to offer a packet (2000 ms from t0, or without end); true when one was read.
// The status is read at least once, also when the time is already up. A programmer that goes away
// ends the wait at once, with its transfer status in CmdStatus.
bool PacketWait(TmyUSBDevice& d, bool endless, bool scanning, int64_t t0 = Clock().NowNs()) {
    TKROExchange& k = d.KRO();
    // Drops an old mark, so that only a packet offered during this wait ends it.
    d.DataInBuf = false;
    for (;;) {
        const uint8_t status = ReadStatus5(d);
        if (LinkGone(d.StatusUSB)) {
            d.SetCmdStatus(d.StatusUSB);
            return false;
        }
        // While scanning, a zero status counts as an abort: the flag ends this endless wait below
        // and makes HandleKSMScanning report KRO_BREAK.
        if (scanning && status == 0x00)
            k.Abort = true;
        // The text is not used here. Once the status has been evaluated, DataInBuf tells whether
        // the tool offers a packet.
        QString text;
        d.ModuleStatusToStr(status, text);
        Clock().SleepMs(1);
        // Moving the start along keeps the 2000 ms limit from ever being reached.
        if (endless)
            t0 = Clock().NowNs();
        if (d.DataInBuf)
            break;
        // Abort is looked at only in an endless wait. A limited wait runs until a packet or its
        // time limit, so its callers test Abort themselves afterwards; ScanStop counts only for a
        // scan.
        if (endless && (k.Abort.load() || (scanning && k.ScanStop.load())))
            break;
        if (Clock().NowNs() - t0 > 2000 * int64_t(1000000))
            break;
    }
    // False stands for a time-out, an abort and a failed read alike; callers tell them apart by
    // Abort and CmdStatus.
    return d.DataInBuf && ReadPacket(d);
}

// The 12 announcement bytes of a new tool's packet, or an unknown module when a check fails.
QByteArray NewToolAnnouncement(const uint8_t* data) {
    // Both XOR sums reach past the 12 bytes handed on, so the packet has to be checked here,
    // before it is cut. For the first sum, bytes 4 and 5 of 0x10 and 0x20 give 0x30, and bytes 15
    // to 17 must then combine to 0x6F to reach 0x5F.
    const bool valid = data[0] == 0x02 && data[1] == ProtocolConstants::ServiceAnnouncementMarker &&
                       data[3] == 0x02 && data[8] >= 0x40 &&
                       (data[4] ^ data[5] ^ data[15] ^ data[16] ^ data[17]) == 0x5F &&
                       (data[6] ^ data[7] ^ data[16] ^ data[18] ^ data[19]) == 0x7E;
    if (valid)
        return QByteArray(reinterpret_cast<const char*>(data), 12);
    // The leading 0xFF is the mark by which AddKSMLogRow recognises an unknown module.
    QByteArray unknown(12, '\0');
    unknown[0] = char(0xFF);
    return unknown;
}

// Works on a copy, so the receive buffer keeps the scrambled bytes. ScrambleFrame takes the index
// of the last byte, hence 11 for 12 bytes.
QByteArray Unscrambled(const uint8_t* data, uint8_t seed) {
    QByteArray a(reinterpret_cast<const char*>(data), 12);
    ScrambleFrame(a, 11, seed, ModeUnscramble);
    return a;
}

// The row is added through Synchronize because it changes the project's log and notifies the host.
// The lambda holds references to the caller's data, so the call has to be finished before this
// returns.
void LogAnnouncement(TmyUSBDevice& d, const QByteArray& a, TKSMHost& host) {
    d.Synchronize([&] { AddKSMLogRow(reinterpret_cast<const uint8_t*>(a.constData()), host); });
}

// Low byte first: 78 56 34 12 at offsets 4 to 7 gives 0x12345678, the same digits AddKSMLogRow
// shows as the module's ID.
uint32_t MIDOf(const uint8_t* a) {
    return uint32_t(a[4]) | uint32_t(a[5]) << 8 | uint32_t(a[6]) << 16 | uint32_t(a[7]) << 24;
}

// Builds the request that makes the tool listen, 10 bytes for a new tool and 15 for an older one,
// which also gets VID and USEC. The kind is 0x03 for listening; for a scan it is 0x00 on a new
// tool and 0x02 on an older one.
QByteArray ListenRequest(const TmyUSBDevice& d, bool newTool, uint8_t kind) {
    QByteArray r;
    const TKSMsecurity& s = d.FKSM;
    if (newTool) {
        r = QByteArray::fromHex("eeee00");
        r.append(char(kind));
    } else {
        r = QByteArray::fromHex("eeeeee00");
        r.append(char(kind));
        r.append(char(s.VID & 0xFF)).append(char(s.VID >> 8));
        r.append(char(s.USEC & 0xFF)).append(char(s.USEC >> 8));
    }
    for (int i = 0; i < 4; ++i)
        r.append(char(s.MID >> (8 * i)));
    r.append(char(0x02)).append(char(0x00));
    return r;
}

// Returns only the transfer status. Whether the module took the packet shows in RxUSBBuffer64[0],
// which callers test separately.
TStatusUSB SendData(TmyUSBDevice& d, const QByteArray& data) {
    TStatusUSB s = NO;
    d.SendFrame(0x01, SpiCmdData, uint8_t(data.size() | SpiWriteBit),
                reinterpret_cast<const uint8_t*>(data.constData()), 200, 200, s);
    return s;
}

// Turns the error byte of a 0xFE reply into the state shown to the user.
TTerminalError ErrorCodeState(uint8_t c, uint16_t kroVersion) {
    switch (c) {
    case 0:
        return ERRNO;
    case 1:
        return ERRKRO_FAIL;
    case 2:
        return ERRKRO_PCMD;
    case 3:
        return ERRKRO_PNUM;
    case 4:
        return ERRKRO_ADDR;
    case 5:
        return ERRKRO_PDATA_LEN;
    case 6:
        return ERRKRO_PDATA;
    case 7:
        return ERRKRO_HWPROFILE;
    case 8:
        return ERRKRO_NADR;
    case 9:
        return ERRKRO_IFACE_CUSTOM_HANDLER;
    case 10:
        return ERRKRO_MISSING_CUSTOM_KRO_HANDLER;
    default:
        break;
    }
    // The meaning of this range depends on the protocol: 0x25 is a user error from version 3.00 on
    // and a general error before it.
    if (c >= 0x20 && c <= 0x3F)
        return KROIsV3(kroVersion) ? ERRKRO_USER : ERRKRO;
    if (c >= 0x80 && c <= 0xFE)
        return ERRKRO_USER;
    // Codes without a meaning of their own end here, among them the 0xFF that HandleKSMCommand
    // passes for an error reply with no bytes.
    return ERRKRO;
}

} // namespace

void HandleSetRAKTmode(TmyUSBDevice& d) {
    const TProject& p = *CurrentProject;
    TStatusUSB s = NO;
    QString line;
    if (p.RAKT.Mode == 1) {
        QByteArray b = QByteArray::fromHex("f1");
        b.append(char(p.RAKT.Mode)).append(RFProgBytes(p.RFProgrammer));
        s = ToolFrame(d, CmdTool, b, 7, 14);
        line = QStringLiteral("Command: Set RAKT service mode - RF Programmer");
    } else if (p.RAKT.Mode == 3) {
        QByteArray b = ScannerBytes(p.RAKT.RFScanner);
        s = ToolFrame(d, CmdTool, b, 5, 11);
        line = QStringLiteral("Command: Set RAKT service mode - RF Scanner");
    } else {
        // Each remaining mode goes out as a service-mode setting, but only mode 2 gets a log line.
        s = KSMSettings(d, p.RAKT.Mode);
        if (p.RAKT.Mode == 2)
            line = QStringLiteral("Command: Set RAKT service mode - KRO Service Mode");
    }
    // The log line names the mode that was asked for, whatever the outcome; whether the transfer
    // worked is told by CmdStatus alone.
    d.SetCmdStatus(s);
    if (!line.isEmpty())
        d.WriteLogOut(line);
}

void HandleRemoveRAKT(TmyUSBDevice& d) {
    d.SetCmdStatus(ToolFrame(d, CmdTool, QByteArray::fromHex("f1ff"), 2, 8));
}

// Sends mode 0 as a two-byte frame, without the settings that HandleSetRAKTmode would add for that
// mode.
void SetRAKTModeNone(TmyUSBDevice& d) {
    d.SetCmdStatus(ToolFrame(d, CmdTool, QByteArray::fromHex("f100"), 2, 8));
}

// Sends the current settings again with the mode fixed at 2, whatever mode the project holds. The
// transfer status is dropped, so CmdStatus keeps its earlier value.
void HandleSetRFKSM(TmyUSBDevice& d) {
    KSMSettings(d, 2);
}

// The pauses around the frame keep the device busy for at least 400 ms.
void HandleSetScanner(TmyUSBDevice& d) {
    Clock().SleepMs(200);
    ToolFrame(d, CmdTool, ScannerBytes(CurrentProject->RAKT.RFScanner), 5, 11);
    Clock().SleepMs(200);
}

void HandleSetRFProg(TmyUSBDevice& d) {
    const TProject& p = *CurrentProject;
    // An active tool takes the settings as mode 1 of a tool frame, 2 + 5 = 7 data bytes. Otherwise
    // the bare five bytes go out as an ordinary data packet.
    if (p.RAKT.Active) {
        QByteArray b = QByteArray::fromHex("f101");
        b.append(RFProgBytes(p.RFProgrammer));
        ToolFrame(d, CmdTool, b, 7, 14);
    } else {
        ToolFrame(d, SpiCmdData, RFProgBytes(p.RFProgrammer), 5, 10);
    }
}

// Only sends the request and judges its acceptance, without waiting for a module. An Abort set
// during the transfer wins over the tool's answer.
void HandleKSMListening(TmyUSBDevice& d) {
    TKROExchange& k = d.KRO();
    d.SetResultKRO(KRO_ERR);
    k.Abort = false;
    const TStatusUSB s = SendData(d, ListenRequest(d, NewTool(d.Host().ProjectView()), 0x03));
    if (k.Abort.load())
        d.SetResultKRO(KRO_BREAK);
    else
        d.SetResultKRO(d.RxUSBBuffer64[0] == 0x80 || d.RxUSBBuffer64[0] == 0x81 ? KRO_OK : KRO_NOSPI);
    d.SetCmdStatus(s);
}

void HandleKSMStart(TmyUSBDevice& d, TKSMHost& host) {
    TKROExchange& k = d.KRO();
    TKSMsecurity& s = d.FKSM;
    const TDeviceProjectView view = d.Host().ProjectView();
    const bool newTool = NewTool(view);
    const bool hi = view.SelectHiPacket;
    d.SetResultKRO(KRO_ERR);
    // PacketWait writes CmdStatus only when the link is gone, so a value left by an earlier
    // command must not be mistaken for that.
    d.SetCmdStatus(USB_OK);
    k.Abort = false;
    for (;;) {
        // An endless wait fails through an abort, a lost link or a failed read; the last leaves
        // KRO_ERR as the result.
        if (!PacketWait(d, true, false)) {
            if (k.Abort.load())
                d.SetResultKRO(KRO_BREAK);
            else if (LinkGone(d.CmdStatus()))
                d.SetResultKRO(KRO_ERRSPI);
            return;
        }
        if (k.Abort.load()) {
            d.SetResultKRO(KRO_BREAK);
            return;
        }
        // The 12 announcement bytes start at a different place in each packet form: 3 without
        // SelectHiPacket, otherwise 2 for a new tool and 6 for an older one.
        const int from = !hi ? 3 : newTool ? 2 : 6;
        QByteArray a(reinterpret_cast<const char*>(Data(d) + from), 12);
        // Restarts the packet counter with the announcement. HandleKSMCommand raises it before
        // use, so the first command carries 1.
        s.Float = 0;
        if (!newTool)
            a = Unscrambled(Data(d) + from, ProtocolConstants::ScramblerOldToolSeed);
        // A marked announcement is logged but starts no session, and the loop goes on listening.
        const bool marked = hi && Data(d)[newTool ? 3 : 4] == 2;
        d.KSMConnect = !marked;
        LogAnnouncement(d, a, host);
        if (!marked) {
            const auto* ab = reinterpret_cast<const uint8_t*>(a.constData());
            // A new tool needs no answer from here: the session byte and the MID are taken over
            // and the module's reply is awaited directly.
            if (newTool) {
                s.Sesions = ab[2];
                s.MID = MIDOf(ab);
            } else {
                s.Key = ab[0];
                s.MID = ab[4];
                if (!hi) {
                    QByteArray block;
                    block.append(char(s.Float)).append(char(s.MID & 0xFF));
                    block.append(char(s.VID & 0xFF)).append(char(s.VID >> 8));
                    block.append(char(s.USEC & 0xFF)).append(char(s.USEC >> 8));
                    // Scrambles the block in place and returns its check byte, so it has to run
                    // before the frame is put together. The request is 02 00, the check and the
                    // six block bytes, nine in all.
                    const uint8_t check = ScrambleFrame(block, 5, s.Key, ModeScramble);
                    QByteArray frame = QByteArray::fromHex("0200");
                    frame.append(char(check)).append(block);
                    d.SetCmdStatus(SendData(d, frame));
                }
            }
            if (k.Abort.load()) {
                d.SetResultKRO(KRO_BREAK);
                return;
            }
            if (d.RxUSBBuffer64[0] == 0x00) {
                d.SetResultKRO(KRO_NOSPI);
            } else if (PacketWait(d, false, false)) {
                const uint8_t* r = Data(d);
                const int m = d.PocInDat;
                // The smallest accepted reply has 14 bytes: three header bytes and the 11 that are
                // copied into the KRO block.
                if (r[0] != 0x02 || r[1] != 0x80 || m < 14) {
                    d.SetResultKRO(KRO_ERR);
                } else if (!newTool) {
                    QByteArray rest(reinterpret_cast<const char*>(r + 3), m - 3);
                    // A check byte that does not match leaves the result at KRO_ERR and the KRO
                    // block untouched.
                    if (ScrambleFrame(rest, int(rest.size()) - 1, s.Key, ModeUnscramble) == r[2]) {
                        std::memcpy(k.Packet, rest.constData(), 11);
                        k.Length = 11;
                        d.SetResultKRO(KRO_OK);
                    }
                } else {
                    std::memcpy(k.Packet, r + 3, 11);
                    k.Length = 11;
                    d.SetResultKRO(KRO_OK);
                }
            }
            d.DataInBuf = false;
        }
        if (!hi || Data(d)[newTool ? 3 : 4] != 2)
            return;
    }
}

// Runs one request of an open session. The KRO block holds PNUM, PCMD and data on entry; on
// success the reply's payload and length replace them, so a caller that repeats a request has to
// fill the block again.
void HandleKSMCommand(TmyUSBDevice& d) {
    TKROExchange& k = d.KRO();
    TKSMsecurity& s = d.FKSM;
    const TDeviceProjectView view = d.Host().ProjectView();
    const bool newTool = NewTool(view);
    d.SetResultKRO(KRO_ERR);
    k.State = ERRNO;
    k.Abort = false;
    // The lower limit keeps L - 2 from going negative where the data behind PNUM and PCMD is
    // appended.
    const int L = std::clamp<int>(k.Length, 2, 58);
    const uint8_t pnum = k.Packet[0], pcmd = k.Packet[1];
    ++s.Float;
    QByteArray block;
    // Both forms put six bytes before the request's data: session, counter and four MID bytes for
    // a new tool; counter, low MID byte, VID and USEC for an older one.
    if (newTool) {
        block.append(char(s.Sesions)).append(char(s.Float));
        for (int i = 0; i < 4; ++i)
            block.append(char(s.MID >> (8 * i)));
    } else {
        block.append(char(s.Float)).append(char(s.MID & 0xFF));
        block.append(char(s.VID & 0xFF)).append(char(s.VID >> 8));
        block.append(char(s.USEC & 0xFF)).append(char(s.USEC >> 8));
    }
    block.append(reinterpret_cast<const char*>(k.Packet + 2), L - 2);
    QByteArray frame;
    frame.append(char(pnum)).append(char(pcmd));
    if (!newTool) {
        // Only the block is scrambled. PNUM and PCMD stay readable, and the check byte goes
        // between them and the block.
        const uint8_t check = ScrambleFrame(block, int(block.size()) - 1, s.Key, ModeScramble);
        frame.append(char(check));
    }
    frame.append(block);
    const TStatusUSB sent = SendData(d, frame);
    d.SetCmdStatus(sent);
    // Each exit from here on clears the mark, because KSMPollStep tests DataInBuf without
    // resetting it first and would otherwise try to read a packet already taken.
    auto end = [&d] { d.DataInBuf = false; };
    if (k.Abort.load()) {
        d.SetResultKRO(KRO_BREAK);
        return end();
    }
    if (d.RxUSBBuffer64[0] == 0x00) {
        d.SetResultKRO(KRO_NOSPI);
        return end();
    }
    // An abort during the wait wins over a reply that came in meanwhile. A packet of another command
    // (a late answer to an earlier request) is set aside; the wait goes on for the rest of its time.
    const int64_t t0 = Clock().NowNs();
    // Every wait for this reply counts from the same t0: if a foreign packet arrives after 1500
    // ms, the next wait has 500 ms left.
    bool arrived = PacketWait(d, false, false, t0);
    // A request 02 00 is answered by 02 80. An error reply starts with 0xFE and names no command,
    // so it is accepted for whichever request is open.
    const auto answers = [&d, pnum, pcmd] {
        const uint8_t* r = Data(d);
        return r[0] == 0xFE || (r[0] == pnum && r[1] == uint8_t(pcmd + 0x80));
    };
    while (arrived && !k.Abort.load() && !answers()) {
        d.WriteLogOut(KROSetAsideText(Data(d), d.PocInDat & 0x7F));
        arrived = PacketWait(d, false, false, t0);
    }
    if (k.Abort.load()) {
        d.SetResultKRO(KRO_BREAK);
        return end();
    }
    if (!arrived) {
        d.SetResultKRO(KRO_NO);
        return end();
    }
    const uint8_t* r = Data(d);
    const int m = d.PocInDat;
    // Extracts the bytes behind the three header bytes. For an older tool they are also
    // unscrambled and compared with the check byte in r[2]; false means that comparison failed. An
    // empty payload passes as it is.
    auto payload = [&](QByteArray& out) {
        out = QByteArray(reinterpret_cast<const char*>(r + 3), std::max(0, m - 3));
        return newTool || out.isEmpty() ||
               ScrambleFrame(out, int(out.size()) - 1, s.Key, ModeUnscramble) == r[2];
    };
    QByteArray bytes;
    // An error reply leaves the result at KRO_ERR and gives the reason in State. If its check
    // fails, State stays ERRNO.
    if (r[0] == 0xFE) {
        if (payload(bytes)) {
            k.State = ErrorCodeState(bytes.isEmpty() ? 0xFF : uint8_t(bytes[0]), view.KROVersion);
            k.Length = 0;
        }
        return end();
    }
    if (r[0] != pnum || r[1] != uint8_t(pcmd + 0x80))
        return end();
    // A reply of header bytes alone is a success without data.
    if (m <= 3) {
        k.Length = 0;
        d.SetResultKRO(KRO_OK);
        return end();
    }
    if (!payload(bytes))
        return end();
    // Packet holds 64 bytes, so both the copy and the length are limited to that.
    std::memcpy(k.Packet, bytes.constData(), size_t(std::min<qsizetype>(bytes.size(), 64)));
    k.Length = uint8_t(std::min<qsizetype>(bytes.size(), 64));
    d.SetResultKRO(KRO_OK);
    end();
}

void HandleKSMScanning(TmyUSBDevice& d, TKSMHost& host) {
    TKROExchange& k = d.KRO();
    const bool newTool = NewTool(d.Host().ProjectView());
    d.SetResultKRO(KRO_ERR);
    k.Abort = false;
    k.ScanStop = false;
    const TStatusUSB sent = SendData(d, ListenRequest(d, newTool, newTool ? 0x00 : 0x02));
    if (k.Abort.load()) {
        d.SetResultKRO(KRO_BREAK);
        return;
    }
    // A tool that did not take the scan request hears nothing for it: the scan ends with the
    // request's status instead of listening on.
    if (sent != USB_OK) {
        d.SetResultKRO(KRO_ERRSPI);
        d.SetCmdStatus(sent);
        return;
    }
    TStatusUSB status = sent;
    while (!k.ScanStop.load()) {
        const bool got = PacketWait(d, true, true);
        // Tested before the packet is used, so one that arrived together with an abort is not
        // logged.
        if (k.Abort.load()) {
            d.SetResultKRO(KRO_BREAK);
            break;
        }
        // A programmer that went away hears nothing more: the scan ends with its status.
        if (!got && LinkGone(d.CmdStatus())) {
            status = d.CmdStatus();
            d.SetResultKRO(KRO_ERRSPI);
            break;
        }
        if (got) {
            // A new tool's packet is passed from its first byte because the validity check needs
            // its markers; an older one's announcement begins at byte 6.
            const QByteArray a = newTool ? NewToolAnnouncement(Data(d))
                                         : Unscrambled(Data(d) + 6, ProtocolConstants::ScramblerOldToolSeed);
            d.KSMConnect = false;
            LogAnnouncement(d, a, host);
            d.DataInBuf = false;
        }
    }
    d.SetCmdStatus(status);
}

// Ends the session only after two failed attempts. With a reply wait of 2000 ms each and the pause
// of 1000 ms between them, a silent module is given up after about 5 seconds.
void KSMKeepAlive(TmyUSBDevice& d, TKSMHost& host) {
    TKROExchange& k = d.KRO();
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 1)
            Clock().SleepMs(1000);
        // Filled anew for each attempt, since HandleKSMCommand uses the same block for the reply.
        k.Packet[0] = 0x02;
        k.Packet[1] = 0x00;
        k.Length = 2;
        k.ShowStatus = false;
        HandleKSMCommand(d);
        if (d.ResultKRO() == KRO_OK)
            break;
    }
    // Both values are needed: CmdStatus tells of the transfer to the tool, the KRO result of the
    // module's answer.
    if (d.CmdStatus() != USB_OK || d.ResultKRO() != KRO_OK)
        d.Synchronize([&] { host.KSMTerminated(); });
}

// One round of watching between commands: reads the status once, logs an announcement if one is
// waiting, and refreshes the status text.
void KSMPollStep(TmyUSBDevice& d, TKSMHost& host) {
    const bool newTool = NewTool(d.Host().ProjectView());
    uint8_t status = ReadStatus5(d);
    // A zero status is read again after half a second, so a brief one does not reach the display.
    if (status == 0x00) {
        Clock().SleepMs(500);
        status = ReadStatus5(d);
    }
    QString text;
    d.ModuleStatusToStr(status, text);
    if (d.DataInBuf) {
        d.DataInBuf = false;
        if (ReadPacket(d)) {
            const QByteArray a = newTool ? NewToolAnnouncement(Data(d))
                                         : Unscrambled(Data(d) + 3, ProtocolConstants::ScramblerOldToolSeed);
            d.SetModuleStatus(SpiStatusProgramming);
            d.KSMConnect = false;
            LogAnnouncement(d, a, host);
            // The module in service announcing itself again ends the session. Byte 4 is compared
            // as a number with the whole MID: an old tool's session MID is that byte alone; a new
            // tool's session with a wider MID is ended by its failing keep-alive instead.
            if (uint8_t(a[4]) == d.FKSM.MID)
                d.Synchronize([&] { host.KSMTerminated(); });
        }
    }
    if (text != d.sModuleStatus()) {
        // Keeps the display from flickering. Any other new text is shown at once and sets the
        // count to 50; the ready text then has to differ from the shown one in 50 polls before it
        // replaces it.
        if (text == QStringLiteral("<> Module ready - communication mode"))
            --d.ViewStatus;
        else
            d.ViewStatus = 0;
        if (d.ViewStatus == 0) {
            d.ViewStatus = 50;
            d.SetsModuleStatus(text);
            d.ShowStatusUSB();
        }
    }
}

// Adds one announcement to the project's log. The bytes must be the 12 readable ones that
// NewToolAnnouncement or Unscrambled deliver.
void AddKSMLogRow(const uint8_t* a, TKSMHost& host) {
    if (!CurrentProject)
        return;
    TKSM& ksm = CurrentProject->RAKT.KSM;
    TLogKSMData row;
    const int64_t nowMs = Clock().NowMs();
    // The first row takes the system time as its start and gets a difference of 0.
    if (ksm.LogData.empty()) {
        ksm.TimeStart = QDateTime::fromMSecsSinceEpoch(Clock().SystemMs());
        ksm.TimeCount = nowMs;
    }
    row.Line = int32_t(ksm.LogData.size() + 1);
    // Milliseconds since the previous row, not since the first: rows at 1000 and 1250 give 250.
    // TimeStart moves along too, so each date is the first row's time plus all differences so far.
    row.DeltaTime = double(nowMs - ksm.TimeCount);
    ksm.TimeCount = nowMs;
    row.DateTime = ksm.TimeStart.addMSecs(qint64(row.DeltaTime));
    ksm.TimeStart = row.DateTime;
    row.Connect = false;
    TModuleInfo& info = row.ModuleInfo;
    if (a[0] == 0xFF) {
        info.ID = QStringLiteral("unknown ");
        info.OS.clear();
        info.OS_Build.clear();
        info.OS_B = 0;
    } else {
        info.ID = QString::asprintf("%02X%02X%02X%02X", a[7], a[6], a[5], a[4]);
        info.OS_B = a[8];
        info.MCU = CodeToPICType(a[9]);
        // Needs info.MCU from the line before to decide on the "D" suffix.
        info.OS = ByteVersionToStr(a[8]) + (info.MCU == PIC16LF1938 ? QStringLiteral("D") : QString());
        info.OS_Build = QString::asprintf("%02X%02X", a[11], a[10]);
        // Either condition is enough: 0x41 in byte 8, or 0x40 there with the top bit of byte 7
        // set.
        info.KRM = a[8] > 0x40 || (a[7] & 0x80);
        info.FCC = a[9] & 0x08;
        info.MType = MTypeToModuleIndex(a[9]);
    }
    ksm.LogData.push_back(row);
    host.KSMLogRowAdded(info.ID);
}

// Connects the handlers and the two periodic steps with the device. Without a host, a static
// default one is used; a host passed in is kept as a bare pointer by the lambdas and has to
// outlive their use.
void RegisterKSMHandlers(TmyUSBDevice& d, TKSMHost* host) {
    static TKSMHost defaultHost;
    TKSMHost* h = host ? host : &defaultHost;
    d.SetHandler(iUSB, CmdSetRAKTmode, false, HandleSetRAKTmode);
    d.SetHandler(iUSB, CmdRemoveRAKT, false, HandleRemoveRAKT);
    d.SetHandler(iUSB, CmdSetRFProg, true, HandleSetRFProg);
    d.SetHandler(iUSB, CmdSetRFKSM, true, HandleSetRFKSM);
    d.SetHandler(iUSB, CmdSetScanner, true, HandleSetScanner);
    d.SetHandler(iUSB, CmdKSMListening, false, HandleKSMListening);
    d.SetHandler(iUSB, cmdKSMStart, false, [h](TmyUSBDevice& dev) { HandleKSMStart(dev, *h); });
    d.SetHandler(iUSB, CmdKSMCommand, false, HandleKSMCommand);
    d.SetHandler(iUSB, CmdKSMScanning, false, [h](TmyUSBDevice& dev) { HandleKSMScanning(dev, *h); });
    d.SetKSMSteps([h](TmyUSBDevice& dev) { KSMKeepAlive(dev, *h); },
                  [h](TmyUSBDevice& dev) { KSMPollStep(dev, *h); });
}
