/*
 * Plays a transceiver module's side of the SPI bus. OnFrame logs each frame and offers it to the
 * handler of its command; answers go into FPending, whose length StatusLocked announces and whose
 * bytes ReadForFrame hands out. No thread runs behind it: restarts, busy times, planned actions
 * and breakpoints are deadlines compared with Clock(), and SettleLocked carries out what has come
 * due when the status is read or a restart is asked for. One recursive mutex guards the state,
 * because handlers run with it held and call locking methods such as MarkBusy and Restart again.
 */
#include "sim/simmodule.h"

#include "platform/clock.h"

#include <algorithm>

namespace {
constexpr int64_t MsNs = 1000000;
// The end-of-programming frame: write internal EEPROM 0xDE, one byte, 0xFF.
bool IsLeaveProgramming(const SimModule::Frame& f) {
    return f.Cmd == 0xF3 && f.PType == 0x83 && f.Data.size() == 3 && uint8_t(f.Data[0]) == 0xDE &&
           uint8_t(f.Data[1]) == 0x01 && uint8_t(f.Data[2]) == 0xFF;
}
// Frames that carry a 16-bit address in their first two data bytes, low byte first.
int FrameAddress(const SimModule::Frame& f) {
    // The casts matter: a plain char of 0x80 or more may be negative and would set the upper bits.
    // Bytes 0x00 0x09 give 0x0900.
    return uint8_t(f.Data[0]) | (uint8_t(f.Data[1]) << 8);
}
// 0xF6 writes below this word address go to the external EEPROM; the OS's own Flash lies there.
constexpr int kExtEepromLimit = 0x0800;
// The identity and access password record of the older OS.
constexpr int kSecurityRecord = 0x0900;
} // namespace

SimModule::SimModule() {
    // Handlers run inside OnFrame with FMutex already held, so the locking calls made here nest.
    // Returning false leaves the frame to OnFrame's default, which marks the module busy for a
    // write.
    SetFrameHandler(0xF3, [](SimModule& m, const Frame& f) {
        if (m.GetMode() != Mode::Programming)
            return false;
        // Tested before the EEPROM write, or the frame would be stored as an ordinary byte at 0xDE
        // instead of ending programming mode.
        if (IsLeaveProgramming(f)) {
            m.Restart(Mode::Communication, m.GetTiming().LeaveProgMs);
            return true;
        }
        return m.WriteEepromFrame(f);
    });
    SetFrameHandler(0xF5, [](SimModule& m, const Frame& f) {
        std::lock_guard lock(m.FMutex);
        if (m.FMode != Mode::Programming || f.PType != 0x81 || m.FIdentification.isEmpty())
            return false;
        m.FPending = m.FIdentification;
        return true;
    });
    SetFrameHandler(0xF2, [](SimModule& m, const Frame& f) {
        std::lock_guard lock(m.FMutex);
        if (f.PType != 0x82)
            return false;
        // Goes through QueueReadBackLocked rather than straight into FPending, so that
        // CorruptNextReadBack can reach this answer too.
        m.QueueReadBackLocked(m.FMemories.EepromAt(uint8_t(f.Data[0]), 32));
        return true;
    });
    SetFrameHandler(0xF6, [](SimModule& m, const Frame& f) { return m.FlashOrExtEepromFrame(f); });
    SetFrameHandler(0xF9, [](SimModule& m, const Frame& f) { return m.PluginFrame(f); });
    SetFrameHandler(0xFC, [](SimModule& m, const Frame& f) {
        std::lock_guard lock(m.FMutex);
        if (m.FMode != Mode::Programming || f.PType != 0x82)
            return false;
        m.QueueReadBackLocked(m.FMemories.FlashXor(FrameAddress(f), 32));
        return true;
    });
}

// The data are the target, a count and the bytes. mid() stops at the end of the data, so a count
// larger than what arrived stores just the bytes present.
bool SimModule::WriteEepromFrame(const Frame& f) {
    std::lock_guard lock(FMutex);
    if (!f.Write() || f.Data.size() < 2)
        return false;
    const int target = uint8_t(f.Data[0]);
    const QByteArray bytes = f.Data.mid(2, uint8_t(f.Data[1]));
    // With the newer OS, 0xD0 and 0xD1 name password slots, but just for exactly 16 bytes; any
    // other length goes to the EEPROM at that address.
    if (FMemories.NewerOS && bytes.size() == 16 && (target == 0xD0 || target == 0xD1))
        (target == 0xD0 ? FMemories.AccessPassword : FMemories.UserPassword) = bytes;
    else
        FMemories.WriteEeprom(target, bytes);
    // With the default timing 32 bytes cost (32 - 16) * 3 = 48 ms. Up to 16 bytes cost 0 ms, and
    // the module is free again at once.
    MarkBusy(FTiming.EepromByteWriteMs * std::max(0, int(bytes.size()) - FTiming.EepromBufferBytes));
    return true;
}

bool SimModule::FlashOrExtEepromFrame(const Frame& f) {
    std::lock_guard lock(FMutex);
    if (FMode != Mode::Programming || f.Data.size() < 2)
        return false;
    const int address = FrameAddress(f);
    // A frame of the address alone asks for the read-back of an external EEPROM block.
    if (f.PType == 0x82) {
        // A negative offset means the memories have no block for this address; the request is then
        // refused and nothing is announced.
        const int offset = FMemories.ExtEepromReadOffset(address);
        if (offset < 0)
            return false;
        QueueReadBackLocked(FMemories.ExtEepromAt(offset, FMemories.ExtEepromBlock()));
        return true;
    }
    const QByteArray payload = f.Data.mid(2);
    // The record is examined for a MID change and then still stored in Flash below, whether or not
    // it changed the identity.
    if (address == kSecurityRecord)
        TakeMIDChangeLocked(payload);
    // Splits the address space: 0x07FF still goes to the external EEPROM, 0x0800 to Flash. The two
    // branches also differ in how long the module stays busy.
    if (address < kExtEepromLimit && address != kSecurityRecord) {
        FMemories.WriteExtEeprom(FMemories.ExtEepromOffset(address), payload);
        MarkBusy(FTiming.ExtEepromWriteMs);
    } else {
        FMemories.WriteFlash(address, payload);
        MarkBusy(FTiming.FlashWriteMs);
    }
    return true;
}

// Every check comes before the first change, so a rejected record leaves FIdentification whole.
// The layout adds up to 16 + 4 + 4 + 9 + 1 = 34 bytes.
void SimModule::TakeMIDChangeLocked(const QByteArray& record) {
    // The MID change record: 16 bytes of the maker, the new MID and the MID it is meant for (each
    // least significant byte first), 9 zero bytes and 0x57. Any other record here (the access
    // password of the older OS) leaves the identity alone, and so does a record for another module.
    if (record.size() != 34 || uint8_t(record[33]) != 0x57 || FIdentification.size() < 4)
        return;
    for (int i = 24; i < 33; ++i)
        if (record[i] != 0)
            return;
    // The record holds the MID in the reverse order of the identification: one that begins 12 34
    // 56 78 is matched by 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        if (record[20 + i] != FIdentification[3 - i])
            return;
    // Replaces just the first four bytes; the rest of the identification and the extended one stay
    // as they were.
    for (int i = 0; i < 4; ++i)
        FIdentification[3 - i] = record[16 + i];
}

bool SimModule::PluginFrame(const Frame& f) {
    std::lock_guard lock(FMutex);
    if (FMode != Mode::Programming || !f.Write() || f.Data.size() < 2)
        return false;
    const int address = FrameAddress(f);
    FMemories.WriteFlash(address, f.Data.mid(2));
    // Uses up one planned change per frame, the earliest planned for this address. It waits in
    // FOSChangeTaken until Restart applies it, so the module keeps its old identity until then.
    // The loop must end after erase, which invalidates the iterator.
    for (auto it = FOSChanges.begin(); it != FOSChanges.end(); ++it) {
        if (it->WordAddress == address) {
            FOSChangeTaken.push_back(*it);
            FOSChanges.erase(it);
            break;
        }
    }
    MarkBusy(FTiming.FlashWriteMs);
    return true;
}

void SimModule::PlanOSChange(int wordAddress, const QByteArray& reply, const QByteArray& extended) {
    std::lock_guard lock(FMutex);
    FOSChanges.push_back({wordAddress, reply, extended});
}

SimMemories SimModule::Memories() const {
    std::lock_guard lock(FMutex);
    return FMemories;
}

// The edit runs with the lock held, so other threads see the memories either before or after it,
// not halfway.
void SimModule::EditMemories(const std::function<void(SimMemories&)>& edit) {
    std::lock_guard lock(FMutex);
    edit(FMemories);
}

int64_t SimModule::BusyMsTotal() const {
    std::lock_guard lock(FMutex);
    return FBusyMsTotal;
}

void SimModule::SetIdentification(const QByteArray& reply, const QByteArray& extended) {
    std::lock_guard lock(FMutex);
    FIdentification = reply;
    FExtendedIdentification = extended;
}

QByteArray SimModule::Identification() const {
    std::lock_guard lock(FMutex);
    return FIdentification;
}

void SimModule::SetArea(uint8_t address, const QByteArray& bytes) {
    std::lock_guard lock(FMutex);
    // Cuts or pads with zeros to exactly 32 bytes, so a short area also overwrites what lay behind
    // it.
    FMemories.WriteEeprom(address, bytes.left(32).leftJustified(32, '\0'));
}

bool SimModule::RestartingLocked() const {
    // Zero stands for no restart. A deadline that has passed but is not yet settled stays nonzero,
    // which is how SettleLocked finds it.
    return FRestartUntilNs != 0 && Clock().NowNs() < FRestartUntilNs;
}

void SimModule::PlanAt(int64_t atMs, std::function<void(SimModule&)> action) {
    std::lock_guard lock(FMutex);
    // upper_bound places a new entry behind those of the same time, so actions planned for one
    // moment run in the order they were planned.
    const auto at = std::upper_bound(FPlan.begin(), FPlan.end(), atMs * MsNs,
                                     [](int64_t ns, const auto& entry) { return ns < entry.first; });
    FPlan.emplace(at, atMs * MsNs, std::move(action));
}

void SimModule::PlanPresence(int64_t atMs, bool present) {
    PlanAt(atMs, [present](SimModule& m) { m.SetPresentLocked(present); });
}

void SimModule::SetPresentLocked(bool present) {
    // A module in the middle of a restart counts as present, so plugging it again does not cut the
    // restart short, while pulling it does.
    if (present == (FMode != Mode::Absent || FRestartUntilNs != 0))
        return;
    // Sets both modes and drops the deadline, or a restart under way would bring a pulled module
    // back. Memories, identification and outbox survive.
    FMode = FModeAfterRestart = present ? Mode::Communication : Mode::Absent;
    FRestartUntilNs = 0;
    FPending.clear();
    FSpiError = false;
    FBusyUntilNs = 0;
    FBusyPolls = 0;
}

void SimModule::ApplyPlanLocked() {
    const int64_t now = Clock().NowNs();
    while (!FPlan.empty() && FPlan.front().first <= now) {
        // The action is moved out and its entry erased before the call, because it may itself call
        // PlanAt and shift the vector. An entry it adds that is already due runs in this same
        // loop.
        const auto action = std::move(FPlan.front().second);
        FPlan.erase(FPlan.begin());
        action(*this);
    }
}

void SimModule::CorruptNextReadBack() {
    std::lock_guard lock(FMutex);
    ++FCorruptReadBacks;
}

void SimModule::QueueReadBackLocked(QByteArray data) {
    if (FCorruptReadBacks > 0 && data.size() >= 2) {
        --FCorruptReadBacks;
        // For 32 bytes this is index 15, for 2 bytes index 0. Inverting the byte guarantees a
        // difference whatever its value was. Shorter data leave the request standing for a later
        // read-back.
        const int at = int(data.size()) / 2 - 1; // inside what every read-back compares
        data[at] = char(~uint8_t(data[at]));
    }
    FPending = data;
}

// A restart that has run out takes effect when the module is next looked at; so does the next
// packet of the outbox once the buffer is free.
void SimModule::SettleLocked() {
    // The order counts: a planned action may pull the module or change its mode, so it goes first;
    // then a finished restart sets the mode that the breakpoint and outbox checks below rely on.
    ApplyPlanLocked();
    if (FRestartUntilNs != 0 && !RestartingLocked()) {
        FMode = FModeAfterRestart;
        FRestartUntilNs = 0;
        if (FMode == Mode::Communication)
            StartApplicationLocked();
    }
    // A stop waits until announced data have been read, because the debug requests reuse FPending
    // for their answers.
    if (FDebugRunOn && FMode == Mode::Communication && FPending.isEmpty() && !FRunStops.empty() &&
        Clock().NowNs() >= FNextStopNs)
        StopAtBreakpointLocked();
    // One packet moves per free buffer, so packets that came due together are still offered one
    // after another.
    if (FPending.isEmpty() && !FOutbox.empty() && FOutbox.front().first <= Clock().NowNs() &&
        FMode != Mode::Absent && !RestartingLocked()) {
        FPending = FOutbox.front().second;
        FOutbox.erase(FOutbox.begin());
    }
}

void SimModule::QueueDataAt(int64_t atMs, const QByteArray& data) {
    std::lock_guard lock(FMutex);
    const int64_t at = atMs * MsNs;
    const auto pos = std::upper_bound(FOutbox.begin(), FOutbox.end(), at,
                                      [](int64_t ns, const auto& entry) { return ns < entry.first; });
    // Copies at most 64 bytes into an array of its own, as QueueData does; longer data are cut.
    FOutbox.emplace(pos, at, QByteArray(data.constData(), std::min<qsizetype>(data.size(), 64)));
}

void SimModule::DropQueuedData(const std::function<bool(const QByteArray&)>& match) {
    std::lock_guard lock(FMutex);
    FOutbox.erase(
        std::remove_if(FOutbox.begin(), FOutbox.end(), [&](const auto& e) { return match(e.second); }),
        FOutbox.end());
}

int SimModule::OutboxSize() const {
    std::lock_guard lock(FMutex);
    return int(FOutbox.size());
}

SimModule::Mode SimModule::GetMode() const {
    std::lock_guard lock(FMutex);
    // Applies due actions even from this const query, but does not settle a restart. The mode
    // returned during a restart is therefore the one it leads to, while Status still reads 0x00.
    const_cast<SimModule*>(this)->ApplyPlanLocked();
    return FRestartUntilNs != 0 ? FModeAfterRestart : FMode;
}

void SimModule::SetMode(Mode mode) {
    std::lock_guard lock(FMutex);
    // Takes effect at once and cancels a running restart, but keeps announced data, busy time and
    // an SPI error.
    FMode = FModeAfterRestart = mode;
    FRestartUntilNs = 0;
}

SimModule::Timing SimModule::GetTiming() const {
    std::lock_guard lock(FMutex);
    return FTiming;
}

void SimModule::SetTiming(const Timing& timing) {
    std::lock_guard lock(FMutex);
    FTiming = timing;
}

uint8_t SimModule::StatusLocked() const {
    // The order of the checks is the priority: a silent module hides everything, an SPI error
    // hides busy, and busy hides announced data until the write is done.
    if (FMode == Mode::Absent || RestartingLocked())
        return 0x00;
    if (FSpiError)
        return 0xA1;
    if (FBusyPolls > 0 || Clock().NowNs() < FBusyUntilNs)
        return FLastCrcmOk ? 0x3F : 0x3E;
    // Five waiting bytes read 0x45. A full buffer of 64 reads 0x40, since 64 does not fit into the
    // six length bits.
    if (!FPending.isEmpty())
        return static_cast<uint8_t>(0x40 | (FPending.size() & 0x3F));
    switch (FMode) {
    case Mode::Communication:
        return 0x80;
    case Mode::CommunicationSlow:
        return 0x83;
    case Mode::Programming:
        return 0x81;
    case Mode::Debug:
        return 0x82;
    case Mode::Boot:
        return 0x84;
    case Mode::PluginReady:
        return 0x88;
    case Mode::UserStop:
        return 0x07;
    case Mode::Absent:
        break;
    }
    return 0x00;
}

uint8_t SimModule::Status() const {
    std::lock_guard lock(FMutex);
    // Settles first, so the byte reflects everything due by now. The count of busy polls is not
    // touched here; OnStatusPoll lowers it.
    const_cast<SimModule*>(this)->SettleLocked();
    return StatusLocked();
}

void SimModule::QueueData(const QByteArray& data) {
    std::lock_guard lock(FMutex);
    // A copy of its own: the module's buffer shares nothing with the test's threads.
    FPending = QByteArray(data.constData(), std::min<qsizetype>(data.size(), 64));
}

QByteArray SimModule::PendingData() const {
    std::lock_guard lock(FMutex);
    return FPending;
}

void SimModule::RaiseSpiError() {
    std::lock_guard lock(FMutex);
    FSpiError = true;
}

void SimModule::SetBusyPolls(int k) {
    std::lock_guard lock(FMutex);
    FBusyPolls = k;
}

std::vector<SimModule::Frame> SimModule::ReceivedFrames() const {
    std::lock_guard lock(FMutex);
    return FFrames;
}

void SimModule::ClearReceivedFrames() {
    std::lock_guard lock(FMutex);
    FFrames.clear();
}

void SimModule::SetFrameHandler(uint8_t cmd, FrameHandler handler) {
    std::lock_guard lock(FMutex);
    // One handler per command: setting one for a command the constructor already serves replaces
    // the built-in behaviour.
    FHandlers[cmd] = std::move(handler);
}

void SimModule::SetDebugFrameHandler(uint8_t cmd, FrameHandler handler) {
    std::lock_guard lock(FMutex);
    FDebugHandlers[cmd] = std::move(handler);
}

void SimModule::EnterProgrammingRequest() {
    Restart(Mode::Programming, GetTiming().EnterProgMs);
}

void SimModule::ResetRequest() {
    std::lock_guard lock(FMutex);
    // Settling first lets the decision below see the mode of a restart that has just run out.
    // While one is still running FMode holds the old mode, so a reset during the way into
    // programming mode returns to communication.
    SettleLocked();
    // A reset starts the application again, also one that stood at a breakpoint.
    const bool restartsApplication = FMode == Mode::Programming || (FDebugRunOn && FMode == Mode::Debug);
    Restart(restartsApplication ? Mode::Communication : FMode, FTiming.ResetMs);
}

void SimModule::Restart(Mode mode, int ms) {
    std::lock_guard lock(FMutex);
    SettleLocked();
    if (FMode == Mode::Absent)
        return;
    // FMode keeps its old value until SettleLocked finds the deadline passed; an absent module
    // never gets here.
    FModeAfterRestart = mode;
    FRestartUntilNs = Clock().NowNs() + int64_t(ms) * MsNs;
    // With several changes taken the last one wins. The new identity is in place from this moment,
    // before the restart has run out.
    for (const TOSChange& c : FOSChangeTaken) {
        FIdentification = c.Reply;
        FExtendedIdentification = c.Extended;
    }
    FOSChangeTaken.clear();
    FPending.clear();
    FSpiError = false;
    FBusyUntilNs = 0;
    FBusyPolls = 0;
}

void SimModule::MarkBusy(int ms) {
    std::lock_guard lock(FMutex);
    FBusyMsTotal += ms;
    // The deadline is replaced, not extended: a later call with a shorter time ends the busy state
    // earlier, while the total adds up every request.
    FBusyUntilNs = Clock().NowNs() + int64_t(ms) * MsNs;
}

void SimModule::OnStatusPoll() {
    std::lock_guard lock(FMutex);
    if (FBusyPolls > 0)
        --FBusyPolls;
}

void SimModule::OnErrorRecovery() {
    std::lock_guard lock(FMutex);
    FSpiError = false;
}

QByteArray SimModule::ReadForFrame(uint8_t cmd, int n) {
    std::lock_guard lock(FMutex);
    if (FMode == Mode::Debug && FPending.isEmpty() && cmd == 0xF0) { // the COM buffer at the stop
        QByteArray com;
        for (int i = 0; i < n; ++i) {
            // Each address is mapped on its own, because a linear COM buffer can run across a bank
            // boundary. Bytes beyond the stored RAM read as zero.
            const int at = DebugRamIndex(FComAddress + i);
            com.append(at < FDebugRam.size() ? FDebugRam[at] : '\0');
        }
        return com;
    }
    const bool extended = FPending.isEmpty() && cmd == 0xF5 && FMode == Mode::Programming;
    // Hands out exactly n bytes, padded with zeros, and leaves FPending alone. OnFrame empties it
    // once the frame is complete and its CRCM correct.
    QByteArray out = (extended ? FExtendedIdentification : FPending).left(n);
    out.append(QByteArray(n - out.size(), '\0'));
    return out;
}

QByteArray SimModule::ReadForWriteFrame(int n) {
    std::lock_guard lock(FMutex);
    QByteArray out = FMode == Mode::Debug ? FPending.left(n) : QByteArray();
    out.append(QByteArray(n - out.size(), '\0'));
    return out;
}

int SimModule::DebugRamIndex(int address) {
    if (address >= 0x2000) {
        // Each bank contributes 80 linear bytes from offset 0x20: 0x2055 gives n = 85, bank 1,
        // offset 0x20 + 5, so index 0xA5.
        const int n = address - 0x2000;
        return (n / 80) * 0x80 + 0x20 + n % 80;
    }
    if (address % 0x80 >= 0x70) // common RAM: the same 16 bytes in every bank
        return 0x70 + address % 0x80 - 0x70;
    return address;
}

void SimModule::SetDebugRam(const QByteArray& ram, uint16_t comAddress) {
    std::lock_guard lock(FMutex);
    // The true argument also cuts longer input, so the RAM is exactly 13 * 0x80 = 1664 bytes.
    FDebugRam = ram.leftJustified(13 * 0x80, '\0', true);
    FComAddress = comAddress;
    FDebugReadDone = false;
}

QByteArray SimModule::DebugRam() const {
    std::lock_guard lock(FMutex);
    return FDebugRam;
}

QByteArray SimModule::SkippedInfo() const {
    std::lock_guard lock(FMutex);
    return FSkippedInfo;
}

QByteArray SimModule::SkippedCom() const {
    std::lock_guard lock(FMutex);
    return FSkippedCom;
}

void SimModule::SetDebugRun(const DebugRun& run) {
    std::lock_guard lock(FMutex);
    FDebugRunOn = true;
    FDebugRun = run;
    // Starts the run at once if the application is already running; otherwise SettleLocked starts
    // it when a restart ends in communication mode.
    if (FMode == Mode::Communication && FRestartUntilNs == 0)
        StartApplicationLocked();
}

int SimModule::DebugStops() const {
    std::lock_guard lock(FMutex);
    return FStops;
}

void SimModule::StartApplicationLocked() {
    if (!FDebugRunOn)
        return;
    // The calls of the debug routine in the application as it stands in Flash now.
    FRunStops.clear();
    // The call holds just the low 11 bits of the address: the default entry 0x0100 gives the word
    // 0x2100.
    const uint16_t call = uint16_t(0x2000 | (FDebugRun.DebugEntry & 0x07FF));
    // Begins at word 1 at the earliest, because the word before each call is read as well.
    for (int word = std::max(FDebugRun.AppStartWord, 1); word < SimMemories::FlashWords; ++word) {
        if (FMemories.Flash[size_t(word)] != call)
            continue;
        // 0x3005 before the call makes it breakpoint 5; a word that is not such a load gives
        // number 0.
        const uint16_t before = FMemories.Flash[size_t(word - 1)];
        FRunStops.emplace_back(word, (before & 0x3F00) == 0x3000 ? uint8_t(before & 0xFF) : uint8_t(0));
    }
    FNextStop = 0;
    FStops = 0;
    FNextStopNs = Clock().NowNs() + int64_t(FDebugRun.RunMs) * MsNs;
}

void SimModule::RunOnLocked() {
    if (!FDebugRunOn || FRunStops.empty())
        return;
    // Wraps after the last stop: with three stops, index 2 is followed by 0. The time to the next
    // stop counts from this release, not from the previous stop.
    FNextStop = (FNextStop + 1) % FRunStops.size();
    FNextStopNs = Clock().NowNs() + int64_t(FDebugRun.RunMs) * MsNs;
}

void SimModule::StopAtBreakpointLocked() {
    // SettleLocked makes sure FRunStops is not empty before it calls this.
    const auto [word, number] = FRunStops[FNextStop];
    if (FDebugRam.size() < 13 * 0x80)
        FDebugRam = FDebugRam.leftJustified(13 * 0x80, '\0', true);
    if (FDebugRun.OlderOS) {
        FDebugRam[DebugRamIndex(0x78)] = char(number);
    } else {
        // Stores the address after the call, low byte first: a call at 0x3A10 leaves 0x11 at 0x6C
        // and 0x3A at 0x6D. Offset 0x7C lies in the common RAM, so the number shows up in every
        // bank.
        FDebugRam[DebugRamIndex(7 * 0x80 + 0x6C)] = char((word + 1) & 0xFF);
        FDebugRam[DebugRamIndex(7 * 0x80 + 0x6D)] = char((word + 1) >> 8);
        FDebugRam[DebugRamIndex(7 * 0x80 + 0x7C)] = char(number);
    }
    FDebugReadDone = false;
    FMode = Mode::Debug;
    ++FStops;
}

bool SimModule::DebugFrameLocked(const Frame& f) {
    auto byteAt = [&f](int i) { return i < f.Data.size() ? uint8_t(f.Data[i]) : uint8_t(0); };
    // The frame being handled has already clocked out the old answer through ReadForFrame or
    // ReadForWriteFrame, so it goes before a new one is built.
    FPending.clear();
    switch (f.Cmd) {
    case 0xF0:
        if (f.Write()) { // the COM buffer back: run on
            FSkippedCom = f.Data;
            FMode = Mode::Communication;
            FDebugReadDone = false;
            // Called after the mode is back in communication; the next stop can come only from
            // there, RunMs later.
            RunOnLocked();
        }
        return true;
    case 0xF1: {
        const int address = byteAt(0) | byteAt(1) << 8;
        for (int i = 0; i < byteAt(2); ++i) {
            const int at = DebugRamIndex(address + i);
            FPending.append(at < FDebugRam.size() ? FDebugRam[at] : '\0');
        }
        return true;
    }
    case 0xF2:
        FPending = FMemories.EepromAt(byteAt(0), byteAt(1));
        return true;
    case 0xF5:
        // The third data byte is the length wanted; the answer is cut or padded with zeros to
        // exactly that.
        FPending = FIdentification.left(byteAt(2)).leftJustified(byteAt(2), '\0');
        return true;
    case 0xF7:
        FSkippedInfo = f.Data;
        return true;
    default:
        return false;
    }
}

void SimModule::OnFrame(const Frame& frame) {
    std::lock_guard lock(FMutex);
    FFrames.push_back(frame);
    FLastCrcmOk = frame.CrcmOk;
    // A damaged frame reaches no handler and leaves FPending in place, so the master can read the
    // same data again. The status reads 0x3E while busy.
    if (!frame.CrcmOk) {
        MarkBusy(FTiming.AppBusyMs);
        return;
    }
    if (FMode == Mode::Debug) {
        auto custom = FDebugHandlers.find(frame.Cmd);
        if (custom != FDebugHandlers.end()) {
            FPending.clear();
            // A debug handler that returns false passes the frame on, first to the built-in debug
            // requests and then to the ordinary handlers below.
            if (custom->second(*this, frame))
                return;
        }
        if (DebugFrameLocked(frame))
            return;
    }
    // Must come before the handler runs, or it would wipe out the answer the handler has just
    // announced.
    if (!frame.Write())
        FPending.clear(); // the master took the announced data
    auto it = FHandlers.find(frame.Cmd);
    if (it != FHandlers.end() && it->second(*this, frame))
        return;
    if (frame.Write())
        MarkBusy(FMode == Mode::Programming ? FTiming.WriteBusyMs : FTiming.AppBusyMs);
}
