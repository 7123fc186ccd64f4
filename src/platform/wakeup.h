#pragma once

#include "platform/clock.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// A wake-up a thread sleeps on until another thread signals a change or its time runs out, so that a
// wait for a reply or a command costs no turns while nothing happens. The waiting goes through the
// program's clock: on the real clock it blocks; on a test clock it advances that clock in steps.
class TWakeUp {
public:
    // Input a waiter can read by itself while it waits (a socket), instead of sleeping until the
    // thread that would read it has done so and signalled: one thread wake-up per answer, not two.
    // Await blocks for up to ns for its input, hands what came to its handlers (which signal this
    // wake-up) and returns true; it returns false when it cannot wait now.
    class TSource {
    public:
        virtual bool Await(int64_t ns, const TWakeUp& wake, uint64_t seen) = 0;

    protected:
        ~TSource() = default;
    };

    // Wakes every thread waiting now. Call it after changing what the waiters test.
    void Notify();
    // Waits on the real clock go through the source while one is set (nullptr: none).
    void SetSource(TSource* source) { FSource.store(source, std::memory_order_release); }
    // Whether Notify() was called since the signal count seen was read.
    bool SignalledSince(uint64_t seen) const { return FSignals.load(std::memory_order_acquire) != seen; }

    // Waits until ready() holds or ms milliseconds have passed on the program's clock; returns
    // ready()'s last answer. Conditions that nobody signals are tested again at least every pollMs.
    template <typename TReady> bool WaitFor(int64_t ms, TReady&& ready, int64_t pollMs = 20) {
        TClock& clock = Clock();
        const int64_t end = clock.NowNs() + ms * 1000000;
        int64_t unblockedNs = 0;
        for (;;) {
            const uint64_t seen = FSignals.load(std::memory_order_acquire);
            if (ready())
                return true;
            const int64_t left = end - clock.NowNs();
            if (left <= 0)
                return false;
            Pause(clock, seen, std::min(left, pollMs * 1000000), unblockedNs);
        }
    }

private:
    // One step of a wait: on the real clock it blocks for up to ns, or until a Notify() after the
    // signal count seen was read. A test clock is stepped by a millisecond; on the virtual clock the
    // step first blocks for a short real time (which such a Notify() ends) whenever the wait has
    // used up the ns it was given at the last block, which unblockedNs keeps.
    void Pause(TClock& clock, uint64_t seen, int64_t ns, int64_t& unblockedNs);

    std::mutex FMutex;
    std::condition_variable FCond;
    std::atomic<uint64_t> FSignals{0};
    std::atomic<TSource*> FSource{nullptr};
};
