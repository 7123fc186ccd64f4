/*
 * Supplies real and virtual time through one global pointer, which Clock reads and SetClock swaps.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

void TClock::SleepInStepsMs(int64_t ms, int64_t stepMs) {
    const int64_t t0 = NowNs();
    // The time is read again after each sleep, so the last step can overshoot: 25 ms in steps of
    // 10 takes three sleeps on a real clock.
    while (NowNs() - t0 < ms * 1000000)
        SleepMs(stepMs);
}

int64_t TSystemClock::NowNs() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t TSystemClock::SystemMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void TSystemClock::SleepMs(int64_t ms) {
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    else
        std::this_thread::yield();
}

TVirtualClock::TVirtualClock(int64_t startSystemMs) : FSystemOriginMs(startSystemMs) {}

void TVirtualClock::SleepMs(int64_t ms) {
    // Atomic adding makes concurrent sleeps add up: two threads sleeping 10 ms each move the clock
    // by 20 ms.
    if (ms > 0)
        FNowNs.fetch_add(ms * 1000000, std::memory_order_acq_rel);
    std::this_thread::yield();
}

void TVirtualClock::SleepInStepsMs(int64_t ms, int64_t) {
    SleepMs(ms);
}

void TVirtualClock::AdvanceMs(int64_t ms) {
    if (ms > 0)
        FNowNs.fetch_add(ms * 1000000, std::memory_order_acq_rel);
}

namespace {
TSystemClock gSystemClock;
std::atomic<TClock*> gClock{&gSystemClock};
} // namespace

TClock& Clock() {
    return *gClock.load(std::memory_order_acquire);
}

void SetClock(TClock* clock) {
    // The release pairs with the acquire in Clock, so a thread that gets the new pointer also sees
    // the clock fully constructed.
    gClock.store(clock ? clock : &gSystemClock, std::memory_order_release);
}
