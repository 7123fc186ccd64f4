#pragma once

#include "platform/clock.h"

#include <chrono>
#include <thread>

// A clock that runs faster than real time by a fixed factor: a 3-second protocol wait costs 3 s /
// factor, while peers on real sockets and pseudo-terminals still answer in real time (a reply that
// takes 1 ms counts as factor ms). For tests of transports whose peers are real processes or threads.
class TScaledClock final : public TClock {
public:
    explicit TScaledClock(int factor = 20) : FFactor(factor), FOrigin(std::chrono::steady_clock::now()) {}
    int64_t NowNs() const override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                    FOrigin)
                   .count() *
               FFactor;
    }
    int64_t SystemMs() const override { return 1767225600000 + NowMs(); }
    void SleepMs(int64_t ms) override {
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(ms * 1000 / FFactor));
    }

private:
    int FFactor;
    std::chrono::steady_clock::time_point FOrigin;
};
