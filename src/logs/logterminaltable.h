#pragma once

#include "logs/terminaldata.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// The terminal log: every packet exchanged with a module, whatever the transport or the part of the
// program that caused it, as one TData record. Several threads append at once; the user-interface
// thread reads, completes and clears.
//
// Appending: a writer reserves an index atomically (no two writers ever get the same index or line),
// fills its record and publishes it. Count() covers only the leading run of published records, so a
// reader that reads Count() first sees every record below it complete.
//
// Storage grows in blocks as records arrive, so an idle program holds none of it; blocks stay until
// the table is destroyed (a clear only restarts the numbering).
class TLogTerminalTable {
public:
    static constexpr int32_t MaxRecords = 200000;
    static constexpr int32_t BlockRecords = 1024;

    TLogTerminalTable();
    ~TLogTerminalTable();
    TLogTerminalTable(const TLogTerminalTable&) = delete;
    TLogTerminalTable& operator=(const TLogTerminalTable&) = delete;

    // Records 0 .. Count() - 1 are complete and may be read.
    int32_t Count() const { return FCount.load(std::memory_order_acquire); }
    // The last line number given out (reserved records included).
    int32_t Line() const;
    // Completed records whose error counts (LogTerminalErrors).
    int32_t Errors() const { return FErrors.load(std::memory_order_relaxed); }
    const TData& Record(int32_t index) const;

    // Derives the packet kind, the protocol error and the numbers flag of a published record once and
    // counts it in Errors(); later calls for the same record change nothing.
    void Complete(int32_t index, const TKROProtocol& protocol);
    // Gives a published record the error that became known only after it was logged (a request
    // whose transport reports its fate once the exchange is over). Nothing when the table was
    // cleared since (generation as the writer's TLogTerminalAppend gave it).
    void SetError(int32_t index, uint32_t generation, TTerminalError error);

    // Empties the table and restarts the terminal clock; the next record gets line 1. Record contents
    // stay until writers overwrite them. Waits for writers that are filling a record. Then tells the
    // view that shows the table, so that whoever clears it, no row of the old records stays.
    void Clear();
    // The view that shows the table (one at a time); nullptr to let go.
    void SetOnCleared(std::function<void()> onCleared) { FOnCleared = std::move(onCleared); }

    // True once after the table became full (until the next clear): the caller then tells the user.
    bool TakeFullNotice();
    bool Full() const { return Line() >= MaxRecords; }

    // Occupancy bar position (0..100) and its hint.
    int Occupancy() const { return Count() / 2000; }
    QString OccupancyHint() const;

    // Records that currently have storage (whole blocks).
    int32_t Allocated() const;

private:
    friend class TLogTerminalAppend;
    struct TSlot;

    static constexpr int32_t BlockCount = (MaxRecords + BlockRecords - 1) / BlockRecords;

    TSlot* Reserve(int32_t& index, uint32_t& generation);
    void Publish(TSlot* slot, uint32_t generation);
    // The slot of an index, or nullptr while its block has no storage yet.
    TSlot* SlotAt(int32_t index) const;
    // The slot of an index, giving its block storage first when it has none.
    TSlot* SlotFor(int32_t index);

    std::unique_ptr<std::atomic<TSlot*>[]> FBlocks;
    // Generation (high 32 bits, 0x80000000 of it = closed for a clear) and next index (low 32 bits).
    std::atomic<uint64_t> FReserve;
    std::atomic<int32_t> FCount{0};
    std::atomic<int32_t> FInFlight{0};
    std::atomic<int32_t> FErrors{0};
    std::atomic<int> FFullState{0}; // 0 room, 1 full and not yet told, 2 told
    // The terminal clock: local wall time minus the counter, fixed by the first record after a clear
    // (so it starts at the wall clock and then advances by measured intervals only), and the counter
    // mark of the last record (0 = none).
    std::atomic<int64_t> FOffsetNs;
    std::atomic<int64_t> FUtcOffsetMs{0};
    std::atomic<int64_t> FMarkNs{INT64_MIN};
    std::function<void()> FOnCleared;
};

// Appends one record. Reserves and time-stamps it on construction (nothing when the table is full:
// the object is then false); the writer fills RX_TX, Length, Error, UseNumbers, TerminalMode, Data
// (and sData for its own terminal text) and the record is published by Publish() or the destructor.
// A record sent in terminal mode without sData gets the text of its bytes when it is published.
// A writer must not wait for another thread between construction and publication.
class TLogTerminalAppend {
public:
    // fixedDeltaMs 0 or more: the record's interval is that many milliseconds instead of the one
    // measured, and the terminal clock moves on by it (the next record measures from the last one
    // measured).
    explicit TLogTerminalAppend(TLogTerminalTable& table, double fixedDeltaMs = -1.0);
    ~TLogTerminalAppend() { Publish(); }
    TLogTerminalAppend(const TLogTerminalAppend&) = delete;
    TLogTerminalAppend& operator=(const TLogTerminalAppend&) = delete;

    explicit operator bool() const { return FSlot != nullptr; }
    TData& operator*() const;
    TData* operator->() const { return &**this; }
    int32_t Index() const { return FIndex; }
    uint32_t Generation() const { return FGeneration; }

    // Copies the packet (at most 72 bytes) and sets Length to the bytes copied, or to length when given
    // (a packet's own length, which may pass 72).
    void SetData(const QByteArray& bytes, int32_t length = -1);
    void Publish();

private:
    TLogTerminalTable& FTable;
    TLogTerminalTable::TSlot* FSlot = nullptr;
    int32_t FIndex = -1;
    uint32_t FGeneration = 0;
};

// The program's terminal log.
TLogTerminalTable& LogTerminal();
inline int32_t LogTerminalCount() {
    return LogTerminal().Count();
}
inline int32_t LogTerminalLine() {
    return LogTerminal().Line();
}
inline int32_t LogTerminalErrors() {
    return LogTerminal().Errors();
}
inline const TData& LogTerminalData(int32_t index) {
    return LogTerminal().Record(index);
}

// The current project's protocol settings for completion (zeros without a project).
TKROProtocol CurrentKROProtocol();

// The terminal log's clear command: empties the program's log and resets the project's log mode.
void ClearTerminalLog();

// Tells the user once that the program's log is full. Returns true when it did; the caller then
// switches Check Mode off.
bool ReportTerminalLogFull();
