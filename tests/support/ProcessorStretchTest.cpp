// The probe of a busy machine: a busy thread on the one core the probe may use doubles the clock
// time of its work.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <pthread.h>
#include <sched.h>

#include "ProcessorStretch.h"

namespace {

TEST(ProcessorStretch, ABusyThreadOnItsOneCoreStretchesItsWork) {
    cpu_set_t before;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof before, &before), 0);
    int core = 0;
    while (core < CPU_SETSIZE && !CPU_ISSET(core, &before)) {
        ++core;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    // Threads started from here on run on that core only.
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
    std::atomic<bool> stop{false};
    std::thread busy([&stop] {
        while (!stop.load(std::memory_order_relaxed)) {
        }
    });
    double stretch = 0.0;
    {
        qorvtest::ProcessorStretch probe;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        stretch = probe.Stretch();
    }
    stop = true;
    busy.join();
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof before, &before), 0);
    // Two busy threads share the core: each gets half of it, or less on a busy machine.
    EXPECT_GE(stretch, 1.6);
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
