// What a read ahead leaves for its owner's thread: steps taken a little each frame once the read
// has ended, on that thread only, and dropped with a cancel.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "TempDir.h"
#include "foundation/LoadAhead.h"

namespace {

using qorv::LoadAhead;

constexpr long long kWeight = 1 << 20; // past the least a read is begun for

struct Steps {
    std::atomic<int> calls{0};
    std::atomic<bool> elsewhere{false}; // a call on another thread than the owner's
    std::thread::id owner = std::this_thread::get_id();
};

// A read whose result is `kind`'s text and which leaves a step that finishes on its `needed`th
// call.
LoadAhead::Work LeavesAStep(std::shared_ptr<Steps> steps, int needed) {
    return [steps, needed](const std::string &, const std::string &,
                           const std::atomic<bool> &) -> LoadAhead::Result {
        LoadAhead::Then([steps, needed](std::chrono::steady_clock::time_point) {
            if (std::this_thread::get_id() != steps->owner)
                steps->elsewhere = true;
            return ++steps->calls >= needed;
        });
        return std::make_shared<std::string>("read");
    };
}

TEST(LoadAhead, StepsRunOnTheOwnersThreadUntilTheyFinish) {
    qorvtest::TempDir dir;
    const std::string file = dir.write("data.bin", "some bytes");
    auto steps = std::make_shared<Steps>();
    LoadAhead reads;
    ASSERT_TRUE(reads.Begin("test", file, file, LeavesAStep(steps, 3), kWeight));
    ASSERT_TRUE(reads.Done(5000));
    EXPECT_EQ(steps->calls, 0); // not on the worker
    EXPECT_FALSE(reads.Finish(10));
    EXPECT_FALSE(reads.Finish(10));
    EXPECT_FALSE(reads.Finish(10)); // the last step takes a call too: its frame is spent
    EXPECT_EQ(steps->calls, 3);
    EXPECT_TRUE(reads.Finish(10));
    EXPECT_TRUE(reads.Finish(10)); // finished steps are not taken again
    EXPECT_EQ(steps->calls, 3);
    EXPECT_FALSE(steps->elsewhere);
    auto result = LoadAhead::Take<std::string>("test", file);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(*result, "read");
    reads.Cancel();
}

TEST(LoadAhead, FinishWaitsForTheReadsThemselves) {
    qorvtest::TempDir dir;
    const std::string file = dir.write("data.bin", "some bytes");
    auto release = std::make_shared<std::atomic<bool>>(false);
    LoadAhead reads;
    ASSERT_TRUE(reads.Begin(
        "slow", file, file,
        [release](const std::string &, const std::string &,
                  const std::atomic<bool> &cancelled) -> LoadAhead::Result {
            while (!*release && !cancelled)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return std::make_shared<int>(1);
        },
        kWeight));
    EXPECT_FALSE(reads.Finish(10));
    *release = true;
    ASSERT_TRUE(reads.Done(5000));
    EXPECT_TRUE(reads.Finish(10));
    reads.Cancel();
}

TEST(LoadAhead, ACancelDropsStepsNotFinished) {
    qorvtest::TempDir dir;
    const std::string file = dir.write("data.bin", "some bytes");
    auto steps = std::make_shared<Steps>();
    std::weak_ptr<Steps> held = steps;
    LoadAhead reads;
    ASSERT_TRUE(reads.Begin("test", file, file, LeavesAStep(steps, 100), kWeight));
    steps.reset();
    ASSERT_TRUE(reads.Done(5000));
    EXPECT_FALSE(reads.Finish(10));
    EXPECT_FALSE(held.expired());
    reads.Cancel();
    EXPECT_TRUE(held.expired()); // the step, and what it held, went with the read
    EXPECT_TRUE(reads.Finish(10));
}

TEST(LoadAhead, AStepOutsideAReadIsNotKept) {
    bool called = false;
    LoadAhead::Then([&called](std::chrono::steady_clock::time_point) {
        called = true;
        return true;
    });
    LoadAhead reads;
    EXPECT_TRUE(reads.Finish(10));
    EXPECT_FALSE(called);
}

// A read that takes a while to see its flag: Cancel returns only once it has ended (its thread
// joined, nothing of it running on beside its owner), and the read is told, within its work and
// below it, that it is not wanted any more.
TEST(LoadAhead, CancelReturnsOnlyOnceEveryReadHasEnded) {
    qorvtest::TempDir dir;
    const std::string file = dir.write("data.bin", "some bytes");
    auto state = std::make_shared<std::atomic<int>>(0); // 1 begun, 2 saw the flag, 3 ended
    auto seenBelow = std::make_shared<std::atomic<bool>>(false);
    LoadAhead reads;
    ASSERT_TRUE(reads.Begin(
        "late", file, file,
        [state, seenBelow](const std::string &, const std::string &,
                           const std::atomic<bool> &cancelled) -> LoadAhead::Result {
            *state = 1;
            while (!cancelled)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            *seenBelow = LoadAhead::Cancelled();
            *state = 2;
            // Longer than a cancel ever waited before it let a read go.
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            *state = 3;
            return std::make_shared<int>(1);
        },
        kWeight));
    while (*state == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(LoadAhead::Cancelled()); // not on the owner's thread
    reads.Cancel();
    EXPECT_EQ(*state, 3);
    EXPECT_TRUE(*seenBelow);
    EXPECT_FALSE(reads.Any());
    EXPECT_EQ(LoadAhead::Take("late", file), nullptr);
}

} // namespace
