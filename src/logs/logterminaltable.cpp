#include "logs/logterminaltable.h"

#include "common/messagesink.h"
#include "platform/clock.h"
#include "state/project.h"
#include "state/projectopened.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>
#include <thread>

namespace {
constexpr uint64_t kClosed = 1ull << 63;
constexpr int64_t kOffsetUnset = INT64_MIN;
constexpr int64_t kNoMark = INT64_MIN;
constexpr double kNsPerDay = 86400e9;
constexpr double kUnixEpochDays = 25569.0; // 1970-01-01 as days since 1899-12-30

int32_t IndexOf(uint64_t reserve) {
    return static_cast<int32_t>(reserve & 0xFFFFFFFFu);
}
uint32_t GenerationOf(uint64_t reserve) {
    return static_cast<uint32_t>(reserve >> 32) & 0x7FFFFFFFu;
}
// The local time zone's offset now. Taken by the owner of the table (at creation and on a clear), so
// that writers on other threads never consult the time-zone database.
int64_t LocalUtcOffsetMs() {
    return int64_t{QDateTime::fromMSecsSinceEpoch(Clock().SystemMs()).offsetFromUtc()} * 1000;
}
} // namespace

struct TLogTerminalTable::TSlot {
    TData Rec;
    std::atomic<uint32_t> Stamp{0}; // generation in which the record was published
    bool Completed = false;
};

TLogTerminalTable::TLogTerminalTable()
    : FBlocks(new std::atomic<TSlot*>[BlockCount]), FReserve(uint64_t{1} << 32), FOffsetNs(kOffsetUnset) {
    for (int32_t b = 0; b < BlockCount; ++b)
        FBlocks[b].store(nullptr, std::memory_order_relaxed);
    FUtcOffsetMs.store(LocalUtcOffsetMs());
}

TLogTerminalTable::~TLogTerminalTable() {
    for (int32_t b = 0; b < BlockCount; ++b)
        delete[] FBlocks[b].load();
}

TLogTerminalTable::TSlot* TLogTerminalTable::SlotAt(int32_t index) const {
    if (index < 0 || index >= MaxRecords)
        return nullptr;
    TSlot* block = FBlocks[index / BlockRecords].load(std::memory_order_acquire);
    return block ? &block[index % BlockRecords] : nullptr;
}

TLogTerminalTable::TSlot* TLogTerminalTable::SlotFor(int32_t index) {
    std::atomic<TSlot*>& entry = FBlocks[index / BlockRecords];
    TSlot* block = entry.load(std::memory_order_acquire);
    if (!block) {
        // Two writers may reach a new block at once: one block wins, the other is given back.
        const int32_t first = index / BlockRecords * BlockRecords;
        auto* fresh = new TSlot[static_cast<size_t>(std::min(BlockRecords, MaxRecords - first))];
        if (entry.compare_exchange_strong(block, fresh, std::memory_order_acq_rel))
            block = fresh;
        else
            delete[] fresh;
    }
    return &block[index % BlockRecords];
}

int32_t TLogTerminalTable::Allocated() const {
    int32_t n = 0;
    for (int32_t b = 0; b < BlockCount; ++b)
        if (FBlocks[b].load(std::memory_order_acquire))
            n += std::min(BlockRecords, MaxRecords - b * BlockRecords);
    return n;
}

int32_t TLogTerminalTable::Line() const {
    return std::min(IndexOf(FReserve.load(std::memory_order_acquire)), MaxRecords);
}

const TData& TLogTerminalTable::Record(int32_t index) const {
    static const TData empty;
    const TSlot* slot = SlotAt(index);
    return slot ? slot->Rec : empty;
}

TLogTerminalTable::TSlot* TLogTerminalTable::Reserve(int32_t& index, uint32_t& generation) {
    for (;;) {
        uint64_t v = FReserve.load();
        if (v & kClosed) {
            std::this_thread::yield(); // a clear is in progress
            continue;
        }
        if (IndexOf(v) >= MaxRecords)
            break;
        // Announce this writer before reserving, so that a clear can wait for it.
        FInFlight.fetch_add(1);
        v = FReserve.load();
        while (!(v & kClosed) && IndexOf(v) < MaxRecords) {
            if (FReserve.compare_exchange_weak(v, v + 1)) {
                index = IndexOf(v);
                generation = GenerationOf(v);
                if (index == MaxRecords - 1) {
                    int room = 0;
                    FFullState.compare_exchange_strong(room, 1);
                }
                return SlotFor(index);
            }
        }
        FInFlight.fetch_sub(1);
        if (!(v & kClosed))
            break;
    }
    int room = 0;
    FFullState.compare_exchange_strong(room, 1);
    return nullptr;
}

void TLogTerminalTable::Publish(TSlot* slot, uint32_t generation) {
    TData& r = slot->Rec;
    // Length is the packet's own, which may pass what Data holds; a short packet must never be read
    // with an older record's bytes behind it.
    r.Length = std::max<int32_t>(r.Length, 0);
    std::fill(r.Data.begin() + std::min<int32_t>(r.Length, TerminalDataSize), r.Data.end(), uint8_t{0});
    slot->Stamp.store(generation);
    // Advance the count over every published record that directly follows it; whichever writer
    // publishes the record that closes a gap moves the count past the records behind it.
    int32_t c = FCount.load();
    for (const TSlot* next = SlotAt(c); next && next->Stamp.load() == generation; next = SlotAt(c)) {
        if (FCount.compare_exchange_weak(c, c + 1))
            ++c;
    }
    FInFlight.fetch_sub(1);
}

void TLogTerminalTable::Complete(int32_t index, const TKROProtocol& protocol) {
    if (index < 0 || index >= Count())
        return;
    TSlot& slot = *SlotAt(index);
    if (slot.Completed)
        return;
    slot.Completed = true;
    if (CompleteRecord(slot.Rec, protocol))
        FErrors.fetch_add(1, std::memory_order_relaxed);
}

void TLogTerminalTable::SetError(int32_t index, uint32_t generation, TTerminalError error) {
    if (index < 0 || index >= Count())
        return;
    TSlot& slot = *SlotAt(index);
    if (slot.Stamp.load() != generation)
        return;
    const auto counts = [](TTerminalError e) { return e != ERRNO && e != ERRKRO_IFACE_CUSTOM_HANDLER; };
    // A record already completed is in Errors(): keep the count in step with the new error.
    if (slot.Completed && counts(slot.Rec.Error) != counts(error))
        FErrors.fetch_add(counts(error) ? 1 : -1, std::memory_order_relaxed);
    slot.Rec.Error = error;
}

void TLogTerminalTable::Clear() {
    const uint64_t v = FReserve.fetch_or(kClosed);
    while (FInFlight.load() != 0)
        std::this_thread::yield();
    FCount.store(0);
    FErrors.store(0);
    FFullState.store(0);
    FMarkNs.store(kNoMark);
    FOffsetNs.store(kOffsetUnset);
    FUtcOffsetMs.store(LocalUtcOffsetMs());
    FReserve.store(uint64_t{(GenerationOf(v) + 1) & 0x7FFFFFFFu} << 32);
    if (FOnCleared)
        FOnCleared();
}

bool TLogTerminalTable::TakeFullNotice() {
    int full = 1;
    return FFullState.compare_exchange_strong(full, 2);
}

QString TLogTerminalTable::OccupancyHint() const {
    return QStringLiteral("Buffer occupancy: %1 / %2").arg(Count()).arg(MaxRecords);
}

TLogTerminalAppend::TLogTerminalAppend(TLogTerminalTable& table, double fixedDeltaMs) : FTable(table) {
    FSlot = table.Reserve(FIndex, FGeneration);
    if (!FSlot)
        return;
    TData& r = FSlot->Rec;
    r = TData();
    FSlot->Completed = false;
    r.Line = FIndex + 1;

    const int64_t last = table.FMarkNs.load();
    if (fixedDeltaMs >= 0 && last != kNoMark && table.FOffsetNs.load() != kOffsetUnset) {
        // Not measured: the record lies the given interval after the previous one.
        const auto deltaNs = static_cast<int64_t>(fixedDeltaMs * 1e6);
        const int64_t offset = table.FOffsetNs.fetch_add(deltaNs) + deltaNs;
        r.DeltaTime = fixedDeltaMs;
        r.DateTime = kUnixEpochDays + static_cast<double>(last + offset) / kNsPerDay;
        return;
    }
    const int64_t now = Clock().NowNs();
    const int64_t prev = table.FMarkNs.exchange(now);
    r.DeltaTime = prev == kNoMark ? 0.0 : static_cast<double>(std::max<int64_t>(now - prev, 0)) / 1e6;
    int64_t offset = table.FOffsetNs.load();
    if (offset == kOffsetUnset) {
        // The first record after a clear starts the terminal clock at the local wall time.
        const int64_t localMs = Clock().SystemMs() + table.FUtcOffsetMs.load();
        const int64_t candidate = localMs * 1000000 - now;
        if (table.FOffsetNs.compare_exchange_strong(offset, candidate))
            offset = candidate;
    }
    r.DateTime = kUnixEpochDays + static_cast<double>(now + offset) / kNsPerDay;
}

TData& TLogTerminalAppend::operator*() const {
    return FSlot->Rec;
}

void TLogTerminalAppend::SetData(const QByteArray& bytes, int32_t length) {
    TData& r = FSlot->Rec;
    const auto n = std::min<qsizetype>(bytes.size(), TerminalDataSize);
    std::memcpy(r.Data.data(), bytes.constData(), static_cast<size_t>(n));
    r.Length = length < 0 ? static_cast<int32_t>(n) : length;
}

void TLogTerminalAppend::Publish() {
    if (!FSlot)
        return;
    // A record sent in terminal mode shows its own text, never one made by completion: a writer
    // without typed text gets the text of the bytes it sent.
    TData& r = FSlot->Rec;
    if (!r.RX_TX && r.TerminalMode == mTerminal && r.sData.isEmpty())
        SetSentTerminalText(r);
    FTable.Publish(FSlot, FGeneration);
    FSlot = nullptr;
}

TLogTerminalTable& LogTerminal() {
    static TLogTerminalTable table;
    return table;
}

TKROProtocol CurrentKROProtocol() {
    TKROProtocol protocol;
    if (CurrentProject) {
        protocol.KROVersionID = CurrentProject->Terminal.KROVersionID;
        protocol.KROVersion = CurrentProject->Terminal.KROVersion;
    }
    return protocol;
}

void ClearTerminalLog() {
    LogTerminal().Clear();
    if (CurrentProject) {
        CurrentProject->Terminal.TimeCount = 0;
        CurrentProject->Terminal.LogTerminalMode = mNo;
    }
}

namespace {
// The terminal log of the previous project goes with it.
[[maybe_unused]] const bool kTerminalLogGoesWithTheProject = [] {
    AddProjectOpenedStep(TProjectOpenedStage::ForgetLogs, [] { ClearTerminalLog(); });
    return true;
}();
} // namespace

bool ReportTerminalLogFull() {
    if (!LogTerminal().TakeFullNotice())
        return false;
    ShowWarning(QStringLiteral("Terminal buffer is full.\r\nTo re-enable data receiving,\r\nthe Terminal Log "
                               "window must be cleared."),
                350);
    return true;
}
