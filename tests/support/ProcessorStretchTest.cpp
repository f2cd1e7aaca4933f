// The probe of a busy machine: a busy process on the one core the probe may use doubles the
// clock time of its work; busy threads of the process that made the probe, the code under test,
// do not stretch it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ProcessorStretch.h"

namespace {

//! The first core this thread may run on.
int FirstCore() {
    cpu_set_t cores;
    if (pthread_getaffinity_np(pthread_self(), sizeof cores, &cores) != 0)
        return 0;
    int core = 0;
    while (core < CPU_SETSIZE && !CPU_ISSET(core, &cores))
        ++core;
    return core;
}

//! The stretch a probe measures over `seconds`.
double StretchOver(qorvtest::ProcessorStretch &&probe, double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return probe.Stretch();
}

TEST(ProcessorStretch, ABusyProcessOnItsOneCoreStretchesItsWork) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(FirstCore(), &one);
    const pid_t busy = fork();
    ASSERT_GE(busy, 0);
    if (busy == 0) {
        sched_setaffinity(0, sizeof one, &one);
        for (volatile unsigned spin = 0;; spin = spin + 1) {
        }
    }
    const double stretch = StretchOver(qorvtest::ProcessorStretch(one), 1.5);
    kill(busy, SIGKILL);
    waitpid(busy, nullptr, 0);
    // The probe and the busy process share the core: each gets half of it, or less on a busy
    // machine.
    EXPECT_GE(stretch, 1.6);
}

// Two busy threads of this process on the test's one core would give a probe there a third of
// it (a stretch of about 3): the probe measures the machine beside the process instead, as it
// does without them before and after.
TEST(ProcessorStretch, BusyThreadsOfItsOwnProcessDoNotStretchIt) {
    cpu_set_t before;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof before, &before), 0);
    if (CPU_COUNT(&before) < 2)
        GTEST_SKIP() << "one core: the probe shares it with every thread";
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(FirstCore(), &one);
    // Threads started from here on run on that core only.
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
    const double idleBefore = StretchOver(qorvtest::ProcessorStretch(), 2.0);
    // On a machine that others keep busy every core the probe may sample is shared already, and
    // two busy threads more on one of them crowd the others onto the rest: too busy to tell.
    if (idleBefore > 1.4) {
        ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof before, &before), 0);
        GTEST_SKIP() << "the machine is busy (stretch " << idleBefore << " without load of ours)";
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    for (int i = 0; i < 2; ++i) {
        busy.emplace_back([&stop] {
            while (!stop.load(std::memory_order_relaxed)) {
            }
        });
    }
    const double withBusy = StretchOver(qorvtest::ProcessorStretch(), 2.0);
    stop = true;
    for (std::thread &thread : busy)
        thread.join();
    const double idleAfter = StretchOver(qorvtest::ProcessorStretch(), 2.0);
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof before, &before), 0);
    EXPECT_LT(withBusy, 1.3 * std::max(idleBefore, idleAfter) + 0.5)
        << "without the busy threads " << idleBefore << " and " << idleAfter;
}

// Waiting for samples returns only once they are taken: each comes after a 100 ms wait, and a
// bound read then holds them (a sample's work on any machine takes a little longer by the
// clock than the 10 ms of processor time it is, so the bound grows past its idle value).
TEST(ProcessorStretch, WaitingForSamplesReturnsOnceTheyAreTaken) {
    const auto start = std::chrono::steady_clock::now(); // before the probe's first wait
    qorvtest::ProcessorStretch probe;
    probe.AwaitSamples(3);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_GT(probe.Bound(1.0), 1.0);
}

} // namespace
