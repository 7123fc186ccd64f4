#pragma once

#include <atomic>
#include <cstdint>

// Every wait, sleep and time-out in device, protocol and build code asks this clock, so that tests can
// run a multi-second protocol wait on a virtual clock in no real time.
class TClock {
public:
    virtual ~TClock() = default;
    // Monotonic time in nanoseconds since an arbitrary origin.
    virtual int64_t NowNs() const = 0;
    // Wall-clock time (UTC) in milliseconds since 1970-01-01.
    virtual int64_t SystemMs() const = 0;
    virtual void SleepMs(int64_t ms) = 0;
    // Sleeps in sleeps of stepMs until ms of this clock have passed, whoever moved it on.
    virtual void SleepInStepsMs(int64_t ms, int64_t stepMs);

    int64_t NowMs() const { return NowNs() / 1000000; }
};

// The real clock: steady_clock for intervals, system_clock for dates, a real sleep.
class TSystemClock final : public TClock {
public:
    int64_t NowNs() const override;
    int64_t SystemMs() const override;
    void SleepMs(int64_t ms) override;
};

// A clock that only moves when someone sleeps on it or a test advances it. Thread-safe: a sleep
// advances the shared time at once and yields, so a thread polling every 10 ms for 3 s costs only
// 300 loop turns.
class TVirtualClock final : public TClock {
public:
    explicit TVirtualClock(int64_t startSystemMs = 1767225600000 /* 2026-01-01 */);
    int64_t NowNs() const override { return FNowNs.load(std::memory_order_acquire); }
    int64_t SystemMs() const override { return FSystemOriginMs + NowMs(); }
    void SleepMs(int64_t ms) override;
    // One sleep of ms: steps would each yield and, on a loaded machine, each cost a scheduler slice,
    // and no one is waiting to see the time between them.
    void SleepInStepsMs(int64_t ms, int64_t stepMs) override;
    void AdvanceMs(int64_t ms);

private:
    std::atomic<int64_t> FNowNs{0};
    int64_t FSystemOriginMs;
};

// The clock the program uses; the system clock unless a test installed another one.
TClock& Clock();
// Installs a clock (nullptr restores the system clock). The caller keeps ownership.
void SetClock(TClock* clock);

// Installs a clock for the lifetime of a scope, for tests.
class TScopedClock {
public:
    explicit TScopedClock(TClock& clock) { SetClock(&clock); }
    ~TScopedClock() { SetClock(nullptr); }
    TScopedClock(const TScopedClock&) = delete;
    TScopedClock& operator=(const TScopedClock&) = delete;
};
