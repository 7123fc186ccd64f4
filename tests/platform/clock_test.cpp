#include "platform/clock.h"
#include "platform/wakeup.h"

#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

TEST(VirtualClock, SleepsAdvanceSharedTimeWithoutWaiting) {
    TVirtualClock clock;
    TScopedClock scope(clock);
    const int64_t start = Clock().NowMs();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 300; ++i)
                Clock().SleepMs(10);
        });
    for (auto& th : threads)
        th.join();
    // Four threads sleeping 3 s each advance the shared clock by their sum; no real time passes.
    EXPECT_EQ(Clock().NowMs() - start, 4 * 3000);
    EXPECT_EQ(clock.SystemMs() - 1767225600000, 12000);
}

TEST(VirtualClock, ScopeRestoresSystemClock) {
    {
        TVirtualClock clock;
        TScopedClock scope(clock);
        EXPECT_EQ(&Clock(), &clock);
    }
    EXPECT_NE(dynamic_cast<TSystemClock*>(&Clock()), nullptr);
}

// A wait on the real clock ends when another thread signals the change it waits for, and a change
// nobody signals is still seen at the next poll; neither wait runs to its long time-out.
TEST(WakeUp, RealWaitsEndOnTheSignalOrThePoll) {
    TWakeUp wake;
    struct {
        const char* Name;
        bool Notify;
        int64_t PollMs;
    } const cases[] = {{"signalled", true, 60000}, {"unsignalled", false, 5}};
    for (const auto& c : cases) {
        std::atomic<bool> ready{false};
        std::thread other([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ready.store(true);
            if (c.Notify)
                wake.Notify();
        });
        const int64_t t0 = Clock().NowMs();
        EXPECT_TRUE(wake.WaitFor(
            120000, [&] { return ready.load(); }, c.PollMs))
            << c.Name;
        EXPECT_LT(Clock().NowMs() - t0, 60000) << c.Name;
        other.join();
    }
}

// On a test clock the wait steps the clock a millisecond at a time, so a time-out costs no real time
// and a condition met part-way ends it there.
TEST(WakeUp, TestClockIsSteppedToTheTimeOut) {
    TVirtualClock clock;
    TScopedClock scope(clock);
    TWakeUp wake;
    EXPECT_FALSE(wake.WaitFor(3000, [] { return false; }));
    EXPECT_EQ(clock.NowMs(), 3000);
    EXPECT_TRUE(wake.WaitFor(3000, [&] { return clock.NowMs() >= 3250; }));
    EXPECT_EQ(clock.NowMs(), 3250);
}

namespace {

int64_t WakeUpTestThreadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

// A thread waiting on the virtual clock for a change that does not come (a device thread between
// commands) blocks for most of the real time its wait takes, rather than keeping a core busy
// stepping the clock; the clock still reaches the time-out. A busy machine only lowers the share.
TEST(WakeUp, VirtualClockWaitLeavesTheProcessorFree) {
    TVirtualClock clock;
    TScopedClock scope(clock);
    TWakeUp wake;
    const auto real0 = std::chrono::steady_clock::now();
    const int64_t cpu0 = WakeUpTestThreadCpuNs();
    EXPECT_FALSE(wake.WaitFor(3000, [] { return false; }));
    const int64_t cpuNs = WakeUpTestThreadCpuNs() - cpu0;
    const int64_t realNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - real0)
            .count();
    EXPECT_EQ(clock.NowMs(), 3000);
    EXPECT_LT(cpuNs, realNs / 2) << "cpu " << cpuNs << " ns of " << realNs << " ns";
}

// Signals that do not meet the waiter's condition (bytes of a stream, say) wake it, but its clock
// still moves on a millisecond per step, so they cannot hold its time-out off.
TEST(WakeUp, SignalsThatMeetNothingDoNotHoldTheVirtualTimeOutOff) {
    TVirtualClock clock;
    TScopedClock scope(clock);
    TWakeUp wake;
    std::atomic<bool> waited{false};
    std::atomic<bool> notifierGaveUp{false};
    std::thread notifier([&] {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!waited.load()) {
            wake.Notify();
            if (std::chrono::steady_clock::now() > giveUp) {
                notifierGaveUp.store(true);
                break;
            }
        }
    });
    EXPECT_FALSE(wake.WaitFor(500, [] { return false; }));
    waited.store(true);
    notifier.join();
    EXPECT_FALSE(notifierGaveUp.load());
    EXPECT_EQ(clock.NowMs(), 500);
}
