#include "platform/wakeup.h"

#include <chrono>

void TWakeUp::Notify() {
    {
        std::lock_guard lock(FMutex);
        FSignals.fetch_add(1, std::memory_order_acq_rel);
    }
    FCond.notify_all();
}

void TWakeUp::Pause(TClock& clock, uint64_t seen, int64_t ns) {
    if (!dynamic_cast<TSystemClock*>(&clock)) {
        clock.SleepMs(1);
        return;
    }
    std::unique_lock lock(FMutex);
    FCond.wait_for(lock, std::chrono::nanoseconds(ns),
                   [&] { return FSignals.load(std::memory_order_acquire) != seen; });
}
