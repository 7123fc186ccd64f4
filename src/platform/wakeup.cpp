#include "platform/wakeup.h"

#include <chrono>

void TWakeUp::Notify() {
    {
        std::lock_guard lock(FMutex);
        FSignals.fetch_add(1, std::memory_order_acq_rel);
    }
    FCond.notify_all();
}

namespace {

// How long a wait on the virtual clock blocks, once per poll interval, for a signal before it moves
// that clock on: long enough that a waiting thread leaves its core to the others, short enough that
// a time-out of seconds costs little real time.
constexpr auto WakeUpVirtualBlock = std::chrono::microseconds(100);

} // namespace

void TWakeUp::Pause(TClock& clock, uint64_t seen, int64_t ns, int64_t& unblockedNs) {
    const auto signalled = [&] { return FSignals.load(std::memory_order_acquire) != seen; };
    if (dynamic_cast<TSystemClock*>(&clock)) {
        if (TSource* source = FSource.load(std::memory_order_acquire); source && source->Await(ns, *this, seen))
            return;
        std::unique_lock lock(FMutex);
        FCond.wait_for(lock, std::chrono::nanoseconds(ns), signalled);
        return;
    }
    auto* virtualClock = dynamic_cast<TVirtualClock*>(&clock);
    if (!virtualClock) {
        clock.SleepMs(1); // a clock that runs by itself: its sleep blocks
        return;
    }
    // The virtual clock only moves when someone moves it, so the waiter moves it itself, a
    // millisecond per step, and tests its condition after each. Were each step to give the core
    // away (a yield), a waiting thread would keep a core busy for as long as it waits, and on a
    // loaded machine every step would cost a scheduler slice. So it gives the core away once per
    // poll interval, blocking briefly for a signal from the thread it waits for, and moves on
    // through the interval without stopping.
    if (unblockedNs <= 0) {
        std::unique_lock lock(FMutex);
        FCond.wait_for(lock, WakeUpVirtualBlock, signalled);
        unblockedNs = ns;
    }
    virtualClock->AdvanceMs(1);
    unblockedNs -= 1000000;
}
