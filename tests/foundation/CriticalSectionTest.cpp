/*
 * Exercises a CriticalSection as a re-entrant lock: the owning thread may enter repeatedly, and
 * other threads get in only once its Leaves match its Enters. Helper threads report through an
 * atomic flag that the main thread waits on, and joins come before the final state checks.
 */
#include "foundation/CriticalSection.h"
#include "ThreadWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using qorv::CriticalSection;

TEST(CriticalSection, NestedEnterIsFreeOnlyAfterTheOutermostLeave) {
    CriticalSection section;
    section.Enter();
    section.Enter();

    std::atomic<bool> otherIn{false};
    std::thread other([&] {
        section.Enter();
        otherIn = true;
        section.Leave();
    });

    section.Leave(); // inner: still held by this thread
    EXPECT_TRUE(section.IsEntered());
    EXPECT_FALSE(otherIn);

    section.Leave(); // outer: the waiting thread gets in
    EXPECT_TRUE(qorvtest::WaitUntil([&] { return otherIn.load(); }));
    // The other thread raises its flag before its own Leave, so only after the join is the section
    // certain to be free.
    other.join();
    EXPECT_FALSE(section.IsEntered());
}

TEST(CriticalSection, LeaveWithoutEnterChangesNothing) {
    CriticalSection section;
    EXPECT_FALSE(section.IsEntered());
    section.Leave();
    EXPECT_FALSE(section.IsEntered());

    // Still usable as before: one Enter, one Leave.
    section.Enter();
    EXPECT_TRUE(section.IsEntered());
    section.Leave();
    EXPECT_FALSE(section.IsEntered());
    section.Leave(); // one too many
    EXPECT_FALSE(section.IsEntered());
}

// A Leave counts only for the thread that holds the section, so the stranger's call leaves the
// depth at one and the owner's hold intact.
TEST(CriticalSection, LeaveByAnotherThreadDoesNotReleaseTheHold) {
    CriticalSection section;
    section.Enter();
    std::thread stranger([&] { section.Leave(); });
    stranger.join();
    EXPECT_TRUE(section.IsEntered());

    std::atomic<bool> otherIn{false};
    std::thread other([&] {
        section.Enter();
        otherIn = true;
        section.Leave();
    });
    EXPECT_FALSE(otherIn);
    section.Leave(); // the one Leave that matches this thread's Enter
    EXPECT_TRUE(qorvtest::WaitUntil([&] { return otherIn.load(); }));
    other.join();
    EXPECT_FALSE(section.IsEntered());
}

TEST(CriticalSection, KeepsThreadsApart) {
    CriticalSection section;
    long counter = 0; // deliberately not atomic: the section is the only guard
    qorvtest::RunOnThreads(4, [&](int) {
        for (int i = 0; i < 2000; ++i) {
            section.Enter();
            section.Enter();
            ++counter;
            section.Leave();
            // This increment runs at depth one, after the inner Leave. Had that Leave freed the
            // section, updates from two threads could overlap and the total would fall short of 4
            // * 2000 * 2 = 16000.
            ++counter;
            section.Leave();
        }
    });
    EXPECT_EQ(4 * 2000 * 2, counter);
    EXPECT_FALSE(section.IsEntered());
}
