#include "platform/sharedmemory.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

// A process that has ended is not alive, also while its parent has not waited for it yet: the
// instance table gives back the slot (and the programmer) such a process held.
TEST(ProcessAlive, AnEndedProcessIsNotAliveBeforeItIsWaitedFor) {
    EXPECT_TRUE(ProcessAlive(unsigned(getpid())));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(0);
    // Until it has ended, leaving it for the parent to collect.
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(ProcessAlive(unsigned(child)));
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(ProcessAlive(unsigned(child)));
}
