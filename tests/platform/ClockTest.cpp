/*
 * Checks the replaceable millisecond clock: its default follows the steady clock, a swapped
 * function is seen by other threads, and swaps may run alongside reads. The clock function is
 * shared by the whole process, so tests that swap it restore the default.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using qorv::platform::Clock;

namespace {
std::uint64_t Fixed() {
    return 1000;
}
std::uint64_t Other() {
    return 2000;
}
} // namespace

TEST(Clock, DefaultIsTheSteadyClockInMilliseconds) {
    const std::uint64_t a = Clock::NowMilliseconds();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const std::uint64_t b = Clock::NowMilliseconds();
    const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
    // The sleep lasts at least 30 ms. Cutting both readings to whole milliseconds can add one:
    // 10.9 and 41.0 give 31 for 30.1 passed.
    EXPECT_GE(b - a, 30u);
    EXPECT_LE(b - a, static_cast<std::uint64_t>(passed) + 1);
}

TEST(Clock, SwappedFunctionServesEveryThreadUntilRestored) {
    // Each swap returns the function it replaced, which the later calls use to check the restore
    // as well.
    EXPECT_EQ(Clock::SetClockFunction(&Fixed), &Clock::SteadyMilliseconds);
    EXPECT_EQ(Clock::NowMilliseconds(), 1000u);
    std::uint64_t seen = 0;
    std::thread([&] { seen = Clock::NowMilliseconds(); }).join();
    EXPECT_EQ(seen, 1000u);
    EXPECT_EQ(Clock::SetClockFunction(&Other), &Fixed);
    EXPECT_EQ(Clock::NowMilliseconds(), 2000u);
    Clock::RestoreDefaultClock();
    EXPECT_NE(Clock::NowMilliseconds(), 2000u);
    EXPECT_EQ(Clock::SetClockFunction(nullptr), &Clock::SteadyMilliseconds);
}

TEST(Clock, SwappingWhileOthersReadIsSafe) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    std::atomic<int> bad{0};
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const std::uint64_t t = Clock::NowMilliseconds();
                // Neither test function returns 0, so a zero reading marks a failed read.
                if (t == 0) {
                    ++bad;
                }
            }
        });
    }
    for (int i = 0; i < 1000; ++i) {
        Clock::SetClockFunction(i % 2 ? &Fixed : &Other);
    }
    // Restored while the readers still run, so that this change is exercised too.
    Clock::RestoreDefaultClock();
    stop = true;
    for (auto &t : readers) {
        t.join();
    }
    EXPECT_EQ(bad.load(), 0);
}
