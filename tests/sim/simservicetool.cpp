/*
 * Puts a radio service tool, and the remote module it talks to, behind a SimModule by handling two
 * of its frame types. Settings frames (0xFB) select the mode and the access password; request
 * frames (0xF0) go to Take, which logs them, decides on faults, and runs a scan or a session.
 * Newer tools use plain frames, older ones scrambled frames with a check byte in TakeOld, and both
 * get their results from Answer, which reads and changes the state in Module. Replies are queued
 * on the SimModule for a later Clock time. FMutex guards the logs and modes, while a shared token
 * cancels announcements already planned.
 */
#include "sim/simservicetool.h"

#include "common/checksums.h"
#include "platform/clock.h"
#include "sim/simmodule.h"

#include <algorithm>

// Both handlers hold a pointer to this object, so it must live as long as the module may pass them
// frames.
SimServiceTool::SimServiceTool(SimModule& module) {
    module.SetFrameHandler(0xFB, [this](SimModule& m, const SimModule::Frame& f) {
        // Any settings frame ends a running scan, whatever it sets.
        StopScan(m);
        std::lock_guard lock(FMutex);
        FSettings.push_back(f.Data);
        if (f.Data.size() >= 2 && uint8_t(f.Data[0]) == 0xF1) {
            const uint8_t mode = uint8_t(f.Data[1]);
            // The value 0xFF means the tool is taken away: the mode reads 0 and Removed is true
            // until another mode is set.
            FRemoved = mode == 0xFF;
            FMode = FRemoved ? 0 : mode;
            // Service-mode settings: 0xF1, 2, sensitivity, power, channel, then the access
            // password of tools from version 19 on.
            if (mode == 2 && f.Data.size() >= 5)
                FPassword = f.Data.mid(5, 16).leftJustified(16, '\0');
            if (FIdentifies) {
                QByteArray id = m.Identification();
                if (id.size() > 9) {
                    // Byte 9 is where IdentifyAsTool put the mode, so the identification keeps
                    // following the settings.
                    id[9] = char(FMode);
                    m.SetIdentification(id);
                }
            }
        }
        return true;
    });
    // A frame that is not a write is reported as not handled and never reaches Take.
    module.SetFrameHandler(
        0xF0, [this](SimModule& m, const SimModule::Frame& f) { return f.Write() && Take(m, f.Data); });
}

// Keeps the first 8 bytes of the module's identification, padded if there are fewer, so that the
// band always lands in byte 8, the mode in byte 9 and the version in byte 10. The rest is filled
// with zeros up to 32 bytes.
void SimServiceTool::IdentifyAsTool(SimModule& module, uint8_t mode) {
    const uint8_t version = OldTool ? 19 : 20;
    QByteArray id = module.Identification().left(8).leftJustified(8, '\0');
    id.append(char(Band & 3)).append(char(mode)).append(char(version));
    id.append(char(0x16)).append(char(version)).append(char(0x05)); // RF programmer, service mode, scanner
    module.SetIdentification(id.leftJustified(32, '\0'));
    std::lock_guard lock(FMutex);
    FMode = mode;
    FIdentifies = true;
}

uint8_t SimServiceTool::Mode() const {
    std::lock_guard lock(FMutex);
    return FMode;
}

bool SimServiceTool::Removed() const {
    std::lock_guard lock(FMutex);
    return FRemoved;
}

std::vector<QByteArray> SimServiceTool::Settings() const {
    std::lock_guard lock(FMutex);
    return FSettings;
}

std::vector<QByteArray> SimServiceTool::Requests() const {
    std::lock_guard lock(FMutex);
    return FRequests;
}

std::vector<QByteArray> SimServiceTool::PlainRequests() const {
    std::lock_guard lock(FMutex);
    return FPlainRequests;
}

// Holds 16 bytes once service-mode settings have come in: a shorter password is filled up with
// zeros and a longer one cut. Take compares it with the module's own before it opens a session.
QByteArray SimServiceTool::ToolPassword() const {
    std::lock_guard lock(FMutex);
    return FPassword;
}

// The bytes come lowest first, so 78 56 34 12 names 0x12345678. Missing bytes count as 0, and a
// value of 0 matches whatever module is there.
bool SimServiceTool::ListenMatches(const QByteArray& midBytes) const {
    uint32_t mid = 0;
    for (int i = 0; i < 4 && i < midBytes.size(); ++i)
        mid |= uint32_t(uint8_t(midBytes[i])) << (8 * i);
    return mid == 0 || mid == MID;
}

namespace {

QByteArray Le32(uint32_t v) {
    QByteArray b;
    for (int i = 0; i < 4; ++i)
        b.append(char(v >> (8 * i)));
    return b;
}

} // namespace

// Carries out one request for both frame formats. True means that answer holds the reply data,
// which may be empty; false means that error holds the code to send instead. The callers have
// already checked reach, session and address.
bool SimServiceTool::Answer(uint8_t pnum, uint8_t pcmd, const QByteArray& data, QByteArray& answer,
                            uint8_t& error) {
    SimKSMModule& k = Module;
    // The mask ignores bit 7 of the version: 0x0380 counts as 0x0300, and 0x0280 stays below it.
    const bool v3 = (k.KROVersion & 0xFF7F) >= 0x300;
    answer.clear();
    error = 0;
    // The first data byte picks the block and the reply tells how many follow: of three blocks,
    // block 0 reports 2 and block 2 reports 0, and block 3 is error 6. With EndlessBackup the
    // index wraps around and 1 is always reported, so the end never comes. From version 3 on the
    // count follows 48 bytes; before that it precedes 18.
    const auto backup = [&](const std::vector<QByteArray>& blocks) {
        const int b = data.isEmpty() ? 0 : uint8_t(data[0]);
        const int n = int(blocks.size());
        if (b >= n && !k.EndlessBackup) {
            error = 6;
            return false;
        }
        const QByteArray block = n == 0 ? QByteArray() : blocks[size_t(b % n)];
        const uint8_t count = k.EndlessBackup ? 1 : uint8_t(n - 1 - b);
        answer = v3 ? block.leftJustified(48, '\0').left(48) + char(count)
                    : char(count) + block.leftJustified(18, '\0').left(18);
        return true;
    };
    // A refused block is not stored, so the restored lists hold just what was accepted.
    const auto restore = [&](std::vector<QByteArray>& into) {
        if (k.RestoreErrorCode) {
            error = k.RestoreErrorCode;
            return false;
        }
        into.push_back(data);
        return true;
    };
    switch (pnum << 8 | pcmd) {
    case 0xFF3F: {
        answer.append(char(k.KROVersion & 0xFF))
            .append(char(k.KROVersion >> 8))
            .append(char(k.UserPeripherals));
        // One bit for each peripheral, lowest bit first: number 10 sets bit 2 of byte 1. Numbers
        // from 64 on do not fit the 8 bytes.
        QByteArray bitmap(8, '\0');
        for (const auto& [n, info] : k.Peripherals)
            if (n < 64)
                bitmap[n / 8] = char(uint8_t(bitmap[n / 8]) | (1 << (n % 8)));
        answer.append(bitmap).append(char(k.RFFlags));
        return true;
    }
    case 0xFF00:
    case 0xFF0E:
    case 0xFF1C: {
        // The command is itself the first peripheral number of a page of 14, hence the steps 0x00,
        // 0x0E and 0x1C.
        const int first = pcmd;
        int last = -1;
        for (const auto& [n, info] : k.Peripherals)
            if (n >= first)
                last = std::max(last, int(n));
        // The page stops at the highest peripheral present, and gaps before it are four zero
        // bytes. If 9 is the highest, page 0 has 10 entries or 40 bytes; a page with none at or
        // above its start is empty.
        const int end = std::min(first + 13, last);
        for (int n = first; n <= end; ++n) {
            const auto it = k.Peripherals.find(uint8_t(n));
            for (int i = 0; i < 4; ++i)
                answer.append(char(it == k.Peripherals.end() ? 0 : it->second[size_t(i)]));
        }
        return true;
    }
    case 0x0202:
        for (uint8_t c : k.Config)
            answer.append(char(c ^ 0x34)); // the configuration mask of a module's read
        answer.append(char(k.RFPGM)).append(char(k.BandByte));
        return true;
    // Written bytes are stored without the mask of the read, so a written 0x01 reads back as 0x35.
    // A short write leaves the remaining bytes alone, and RFPGM changes only when a 33rd byte is
    // sent.
    case 0x020F:
        for (int i = 0; i < 32 && i < data.size(); ++i)
            k.Config[size_t(i)] = uint8_t(data[i]);
        if (data.size() > 32)
            k.RFPGM = uint8_t(data[32]);
        return true;
    case 0x0200:
        answer = OSInfo.left(11);
        return true;
    case 0x0201: // OS reset: the module restarts and leaves the service mode
    case 0x0203: // RF programming mode
        // The flag is tested before Answer is called, so this request still gets its reply and
        // later ones meet silence.
        SessionEnded = true;
        return true;
    case 0x0206:
        if (data.size() != 2) {
            error = 5;
            return false;
        }
        // Low byte first: 34 12 sets 0x1234. From the next request on, the old frame format must
        // name the new value.
        USEC = uint16_t(uint8_t(data[0]) | uint8_t(data[1]) << 8);
        return true;
    case 0x0205:
        return true;
    case 0x0207: {
        // The record must end with the current MID in bytes 20 to 23, as proof that it is meant
        // for this module; bytes 16 to 19 hold the MID it takes on.
        if (data.size() != 24 || data.mid(20, 4) != Le32(MID)) {
            error = 6;
            return false;
        }
        k.CloneRecord = data;
        MID = uint32_t(uint8_t(data[16])) | uint32_t(uint8_t(data[17])) << 8 |
              uint32_t(uint8_t(data[18])) << 16 | uint32_t(uint8_t(data[19])) << 24;
        // OSInfo starts with the MID, so both have to change together.
        OSInfo.replace(0, 4, Le32(MID));
        SessionEnded = true;
        return true;
    }
    case 0x0100:
        if (!k.Peripherals.count(1)) {
            error = 3;
            return false;
        }
        answer = QByteArray(reinterpret_cast<const char*>(k.NodeInfo.data()), 12);
        return true;
    case 0x010F: // bond: the node takes the next free address of its network
        // An address already held is kept; 0 becomes 1.
        k.NodeInfo[0] = k.NodeInfo[0] ? k.NodeInfo[0] : 1;
        k.NodeInfo[11] |= 0x01;
        return true;
    case 0x0101: // unbond
        // Bit 0 of byte 11 is the bonded mark. Unbonding leaves the address in byte 0, which the
        // remove request below clears as well.
        k.NodeInfo[11] &= uint8_t(~0x01);
        k.NodeInfo[3] = 0;
        return true;
    case 0x0105: // remove address
        k.NodeInfo[0] = 0;
        k.NodeInfo[11] &= uint8_t(~0x01);
        k.NodeInfo[3] = 0;
        return true;
    case 0x000B:
        return backup(k.CoordinatorBlocks);
    case 0x0106:
        return backup(k.NodeBlocks);
    case 0x000C:
        return restore(k.RestoredC);
    case 0x0107:
        return restore(k.RestoredN);
    default:
        break;
    }
    // A peripheral that is not listed gives error 3; 0x02 is let through without being listed.
    if (!k.Peripherals.count(pnum) && pnum != 0x02) {
        error = 3;
        return false;
    }
    answer = data; // requests the module does not model answer with their data
    return true;
}

QByteArray SimServiceTool::Announcement() const {
    QByteArray a(12, '\0');
    a[0] = char(OldTool ? Key : 0);
    a[2] = char(Session);
    for (int i = 0; i < 4; ++i)
        a[4 + i] = char(MID >> (8 * i));
    a[8] = char(OSVersion);
    a[9] = char(MCU);
    a[10] = 0x08;
    a[11] = 0x04;
    return a;
}

// Stays true after the last planned announcement, until another request or a settings frame stops
// the scan.
bool SimServiceTool::Scanning() const {
    return FScanToken->load() != 0;
}

int SimServiceTool::ScanRequests() const {
    std::lock_guard lock(FMutex);
    return FScanRequests;
}

// Builds what the tool passes on for one announcing module. The old format is 6 plain bytes and 12
// scrambled with Seed, 18 in all; the newer one is 20 plain bytes with two XOR checks.
QByteArray SimServiceTool::ScanPacket(const SimAnnouncer& a) const {
    if (OldTool) {
        QByteArray b(12, '\0');
        b[0] = char(Key);
        for (int i = 0; i < 4; ++i)
            b[4 + i] = char(a.MID >> (8 * i));
        b[8] = char(a.OS);
        b[9] = char(a.MCU);
        b[10] = char(a.Build & 0xFF);
        b[11] = char(a.Build >> 8);
        ScrambleFrame(b, 11, Seed, 1);
        return QByteArray::fromHex("020000000000") + b;
    }
    QByteArray p(20, '\0');
    p[0] = 0x02;
    p[1] = char(0xA5); // the marker byte of a service-mode announcement
    p[2] = char(Session);
    p[3] = 0x02;
    for (int i = 0; i < 4; ++i)
        p[4 + i] = char(a.MID >> (8 * i));
    p[8] = char(a.OS);
    p[9] = char(a.MCU);
    p[10] = char(a.Build & 0xFF);
    p[11] = char(a.Build >> 8);
    // Filler that still counts in the checks: 0xCC, 0xDD, 0xEE, 0xFF and, cut to a byte, 0x10.
    for (int i = 12; i < 17; ++i)
        p[i] = char(0x11 * i);
    // Bytes 4, 5, 15, 16, 17 XOR to 0x5F and bytes 6, 7, 16, 18, 19 to 0x7E.
    p[17] = char(0x5F ^ uint8_t(p[4]) ^ uint8_t(p[5]) ^ uint8_t(p[15]) ^ uint8_t(p[16]));
    // Has to be set before byte 19, which is worked out from it.
    p[18] = 0x3C;
    // For the MID 0x12345678 bytes 6 and 7 are 0x34 and 0x12, which gives 0x74 here. An
    // announcement that is not Valid gets 0x75, and its XOR comes to 0x7F instead of 0x7E.
    p[19] = char(0x7E ^ uint8_t(p[6]) ^ uint8_t(p[7]) ^ uint8_t(p[16]) ^ uint8_t(p[18]));
    if (!a.Valid)
        p[19] = char(uint8_t(p[19]) ^ 0x01);
    return p;
}

// Clearing the token stops announcements still planned, and the drop removes those already queued;
// either step alone would let some through. Without a running scan the queue is left untouched.
void SimServiceTool::StopScan(SimModule& m) {
    // The tool forgets the announcements it has not passed on yet.
    if (FScanToken->exchange(0) != 0)
        m.DropQueuedData([](const QByteArray& d) {
            return d.startsWith(QByteArray::fromHex("02a5")) ||
                   (d.size() == 18 && d.startsWith(QByteArray::fromHex("020000000000")));
        });
}

void SimServiceTool::StartScan(SimModule& m) {
    int generation = 0;
    {
        // The lock ends with this block because Reached locks the same mutex again through
        // FaultNow.
        std::lock_guard lock(FMutex);
        generation = ++FScanGeneration;
        ++FScanRequests;
    }
    // A new number makes the plans of an earlier scan stale. It is stored even when nothing will
    // be announced, so Scanning is true for a tool that hears no one.
    FScanToken->store(generation);
    if (!Reached() || ScanModules.empty())
        return;
    const int64_t now = Clock().NowMs();
    // The planned announcements hold the token, not the tool: they may outlive it.
    for (int k = 0; k < ScanCount; ++k) {
        // The modules take turns: two modules and a ScanCount of 5 give first, second, first,
        // second, first, one interval apart. The packet is built now, so later changes to the
        // modules or keys do not reach it.
        const QByteArray packet = ScanPacket(ScanModules[size_t(k) % ScanModules.size()]);
        m.PlanAt(now + int64_t(k + 1) * ScanIntervalMs,
                 [token = FScanToken, generation, packet](SimModule& module) {
                     if (token->load() == generation)
                         module.QueueDataAt(Clock().NowMs(), packet);
                 });
    }
}

// Tells whether the latest logged request falls in the fault window. Requests count from 1: a
// start of 3 and a FaultCount of 2 cover requests 3 and 4. A FaultCount of 0 or less leaves the
// window open, and with FaultAt set there is none until a request matches it.
bool SimServiceTool::FaultNow() const {
    std::lock_guard lock(FMutex);
    const int taken = int(FRequests.size());
    const int start = FaultAt.isEmpty() ? 1 : FFaultStart;
    return start > 0 && taken >= start && (FaultCount <= 0 || taken < start + FaultCount);
}

// With InReach set the fault window shows as an error response instead of silence.
bool SimServiceTool::Reached() const {
    return InReach || !FaultNow();
}

QByteArray SimServiceTool::ErrorNow() const {
    return FaultNow() ? ErrorResponse : QByteArray();
}

// The request is logged before anything else, because FaultNow judges by the length of the log and
// must count this one. Returning true without queuing a reply is how silence is played.
bool SimServiceTool::Take(SimModule& m, const QByteArray& data) {
    bool starts = false;
    {
        std::lock_guard lock(FMutex);
        FRequests.push_back(data);
        // The first match alone sets the start, so the window opens once and Unplug is called
        // once.
        if (FFaultStart == 0 && (FaultAt.isEmpty() || data.startsWith(FaultAt))) {
            FFaultStart = int(FRequests.size());
            starts = true;
        }
    }
    if (Unplug && starts)
        Unplug();
    const bool scan = OldTool ? data.startsWith(QByteArray::fromHex("eeeeee0002"))
                              : data.startsWith(QByteArray::fromHex("eeee0000"));
    if (scan) {
        StartScan(m);
        return true;
    }
    // Any request other than a scan ends the scan before it is handled.
    StopScan(m);
    if (OldTool)
        return TakeOld(m, data);
    const int64_t now = Clock().NowMs();
    if (data.startsWith(QByteArray::fromHex("eeee0003"))) {
        if (Reached() && !SessionEnded && ListenMatches(data.mid(4, 4))) {
            // The chosen module's announcement: from data byte 2, data byte 3 not 2 (it starts the
            // session).
            m.QueueDataAt(now + DelayMs, QByteArray::fromHex("0200") + Announcement());
            // The module starts the session only for the tool that knows its access password.
            if (ToolPassword() == Module.AccessPassword)
                m.QueueDataAt(now + 2 * DelayMs,
                              QByteArray::fromHex("028000") + OSInfo.left(11).leftJustified(11, '\0'));
        }
        return true;
    }
    // The header has 8 bytes: peripheral, command, session in byte 2 and MID in bytes 4 to 7. A
    // request that does not fit gets no reply, as if no module had heard it.
    if (data.size() < 8 || !Reached() || SessionEnded)
        return true;
    const uint32_t mid =
        uint8_t(data[4]) | uint8_t(data[5]) << 8 | uint8_t(data[6]) << 16 | uint32_t(uint8_t(data[7])) << 24;
    if (uint8_t(data[2]) != Session || mid != MID)
        return true;
    QByteArray r;
    QByteArray answer;
    uint8_t error = 0;
    // The planned error is looked up first, so a refused request changes nothing in the module.
    if (const QByteArray refusal = ErrorNow(); !refusal.isEmpty()) {
        r = QByteArray::fromHex("fe0000") + refusal;
    } else if (!Answer(uint8_t(data[0]), uint8_t(data[1]), data.mid(8), answer, error)) {
        r = QByteArray::fromHex("fe0000") + char(error);
    } else {
        // A good reply repeats the peripheral and sets bit 7 of the command: 02 00 is answered
        // with 02 80 00 and the data.
        r.append(data[0]).append(char(uint8_t(data[1]) | 0x80)).append(char(0)).append(answer);
    }
    m.QueueDataAt(now + DelayMs, r);
    return true;
}

bool SimServiceTool::TakeOld(SimModule& m, const QByteArray& data) {
    const int64_t now = Clock().NowMs();
    const auto le16 = [](uint16_t v) { return QByteArray(1, char(v & 0xFF)) + char(v >> 8); };
    // The listening request names VID and USEC: the chosen module announces itself (from data byte
    // 6, data byte 4 not 2) and opens the session only when both fit.
    if (data.startsWith(QByteArray::fromHex("eeeeee0003")) && data.size() >= 13) {
        if (Reached() && !SessionEnded && ListenMatches(data.mid(9, 4))) {
            QByteArray a = Announcement();
            // The announcement is scrambled with Seed, while everything inside the session uses
            // Key.
            ScrambleFrame(a, 11, Seed, 1);
            m.QueueDataAt(now + DelayMs, QByteArray::fromHex("020000000000") + a);
            if (data.mid(5, 4) == le16(VID) + le16(USEC)) {
                QByteArray info = OSInfo.left(11);
                const uint8_t check = ScrambleFrame(info, int(info.size()) - 1, Key, 1);
                m.QueueDataAt(now + 2 * DelayMs, QByteArray::fromHex("0280") + char(check) + info);
            }
        }
        return true;
    }
    // Three header bytes and the 6 bytes of the block that name MID, VID and USEC are the least a
    // request can have.
    if (data.size() < 9 || !Reached() || SessionEnded)
        return true;
    QByteArray block = data.mid(3);
    // Works on the block in place, so the checks below read plain bytes. The result must equal the
    // check byte of the header, otherwise the request is dropped.
    if (ScrambleFrame(block, int(block.size()) - 1, Key, 0) != uint8_t(data[2]))
        return true;
    {
        std::lock_guard lock(FMutex);
        // Logged before the address is compared, so PlainRequests also holds well-formed requests
        // meant for another module.
        FPlainRequests.push_back(data.left(2) + block);
    }
    // The old format names just the lowest byte of the MID, followed by VID and USEC, low bytes
    // first.
    if (uint8_t(block[1]) != (MID & 0xFF) || block.mid(2, 4) != le16(VID) + le16(USEC))
        return true;
    QByteArray payload;
    QByteArray head;
    uint8_t error = 0;
    if (const QByteArray refusal = ErrorNow(); !refusal.isEmpty()) {
        head = QByteArray::fromHex("fe00");
        payload = refusal;
    } else if (!Answer(uint8_t(data[0]), uint8_t(data[1]), block.mid(6), payload, error)) {
        head = QByteArray::fromHex("fe00");
        payload = QByteArray(1, char(error));
    } else {
        head.append(data[0]).append(char(uint8_t(data[1]) | 0x80));
    }
    // An empty payload has no last byte to start from, so it is not scrambled and its check byte
    // is 0.
    const uint8_t check = payload.isEmpty() ? 0 : ScrambleFrame(payload, int(payload.size()) - 1, Key, 1);
    m.QueueDataAt(now + DelayMs, head + char(check) + payload);
    return true;
}
