#include "platform/clock.h"

#include <gtest/gtest.h>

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
