#pragma once

#include "platform/clock.h"

#include <chrono>
#include <mutex>
#include <thread>

// A clock that runs at real speed or faster by a factor the test sets: peers on real sockets and
// pseudo-terminals answer in real time, so the paths where they answer run at factor 1 (a busy
// machine cannot make a reply miss its window), and the paths that wait out a time-out run faster
// (a 3-second wait costs 3 s / factor).
class TScaledClock final : public TClock {
public:
    explicit TScaledClock(int factor = 1) : FFactor(factor), FMark(std::chrono::steady_clock::now()) {}
    int64_t NowNs() const override {
        std::lock_guard lock(FMutex);
        return FBaseNs + Elapsed() * FFactor;
    }
    int64_t SystemMs() const override { return 1767225600000 + NowMs(); }
    void SleepMs(int64_t ms) override {
        int factor;
        {
            std::lock_guard lock(FMutex);
            factor = FFactor;
        }
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(ms * 1000 / factor));
    }
    void SetFactor(int factor) {
        std::lock_guard lock(FMutex);
        FBaseNs += Elapsed() * FFactor;
        FMark = std::chrono::steady_clock::now();
        FFactor = factor;
    }
    // Moves the time on at once.
    void AdvanceMs(int64_t ms) { AdvanceNs(ms * 1000000); }
    // Moves the time on (or, to undo a sleep that must not count, back) at once.
    void AdvanceNs(int64_t ns) {
        std::lock_guard lock(FMutex);
        FBaseNs += ns;
    }

private:
    int64_t Elapsed() const {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - FMark)
            .count();
    }
    mutable std::mutex FMutex;
    int FFactor;
    int64_t FBaseNs = 0;
    std::chrono::steady_clock::time_point FMark;
};

// Runs the clock faster for a scope (a time-out that is waited out).
class TFastClock {
public:
    TFastClock(TScaledClock& clock, int factor = 20) : FClock(clock) { FClock.SetFactor(factor); }
    ~TFastClock() { FClock.SetFactor(1); }

private:
    TScaledClock& FClock;
};
