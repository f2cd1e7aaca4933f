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

} // namespace
