// The direct wait timer against the engine's clock hook.
#include <gtest/gtest.h>

#include "FakeClock.h"
#include "foundation/QorvTimer.h"
#include "player/DirectCommand.h"

namespace {

class DirectWait : public ::testing::Test {
protected:
    void SetUp() override { qorv::QorvTimer::ClearTimer(); }
    void TearDown() override { qorv::QorvTimer::ClearTimer(); }
    qorvtest::FakeClock clock_{100000};
};

TEST_F(DirectWait, PauseInsideAWaitDoesNotUseItUp) {
    qorv::DirectCommand timer;
    timer.Wait(2.0f);
    clock_.Advance(1000);
    qorv::QorvTimer::SetPause();
    clock_.Advance(5000);
    EXPECT_TRUE(timer.GetStatusWait());
    qorv::QorvTimer::SetResume();
    clock_.Advance(999);
    EXPECT_TRUE(timer.GetStatusWait());
    clock_.Advance(1); // exactly 2 s of unpaused time: not greater than the duration
    EXPECT_TRUE(timer.GetStatusWait());
    clock_.Advance(1);
    EXPECT_FALSE(timer.GetStatusWait());
}

TEST_F(DirectWait, AccelerationDividesTheWholeDuration) {
    struct Case {
        unsigned elapsedBefore; // ms before the factor is applied
        float factor;
        unsigned lastHeld; // ms since the start at which the wait still holds (-1: none)
        bool heldAtOnce;
    };
    const Case cases[] = {
        {500, 10.0f, 1000, true}, // 10 s -> 1 s, ends at 1.0 s
        {3000, 10.0f, 0, false},  // already longer than 1 s: ends at once
        {500, 0.5f, 10000, true}, // factors below 1.0 are ignored
        {500, 1.0f, 10000, true}, // 1.0 divides by one
        {0, 4.0f, 2500, true},
    };
    for (const Case &c : cases) {
        clock_.Set(100000);
        qorv::DirectCommand timer;
        timer.Wait(10.0f);
        clock_.Advance(c.elapsedBefore);
        timer.SetTimeAccelerative(c.factor);
        EXPECT_EQ(timer.GetStatusWait(), c.heldAtOnce) << "factor " << c.factor;
        if (c.heldAtOnce) {
            clock_.Set(100000 + c.lastHeld);
            EXPECT_TRUE(timer.GetStatusWait()) << "factor " << c.factor;
            clock_.Advance(1);
            EXPECT_FALSE(timer.GetStatusWait()) << "factor " << c.factor;
        }
    }
}

TEST_F(DirectWait, ZeroAndFreshTimersHoldOnlyAtTheirStart) {
    qorv::DirectCommand fresh;
    EXPECT_TRUE(fresh.GetStatusWait());
    qorv::DirectCommand zero;
    zero.Wait(0.0f);
    EXPECT_TRUE(zero.GetStatusWait());
    clock_.Advance(1);
    EXPECT_FALSE(fresh.GetStatusWait());
    EXPECT_FALSE(zero.GetStatusWait());
}

TEST_F(DirectWait, CopiesKeepDurationAndStart) {
    qorv::DirectCommand timer;
    timer.Wait(1.0f);
    clock_.Advance(600);
    qorv::DirectCommand copy(timer);
    qorv::DirectCommand assigned;
    assigned = timer;
    clock_.Advance(400);
    EXPECT_TRUE(copy.GetStatusWait());
    EXPECT_TRUE(assigned.GetStatusWait());
    clock_.Advance(1);
    EXPECT_FALSE(copy.GetStatusWait());
    EXPECT_FALSE(assigned.GetStatusWait());
}

} // namespace
