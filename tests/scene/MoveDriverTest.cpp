// The timed straight move and the throw on a stepped clock: ends, endless moves, floors,
// bounces and pauses.
#include <gtest/gtest.h>

#include <cmath>

#include "FakeClock.h"
#include "foundation/QorvTimer.h"
#include "scene/Move.h"

namespace {

using qorvtest::FakeClock;

// Fixture that puts a stepped clock under the timer the motion reads, so each test decides how
// many milliseconds pass between two frames. Tests start a motion, advance the clock, read a
// position through Uniform or Throw, and only then check whether the motion still runs.
class MoveDriver : public ::testing::Test {
protected:
    // The timer's state is static and outlives a test, so it is cleared on both sides; otherwise a
    // pause or an offset could leak into the next case. The members already exist when SetUp runs
    // and still do in TearDown, so both clears happen with the fake clock in place.
    void SetUp() override { qorv::QorvTimer::ClearTimer(); }
    void TearDown() override { qorv::QorvTimer::ClearTimer(); }

    struct Point {
        float x, y, z;
    };
    Point Uniform() {
        Point p{};
        move_.CalcUniform(&p.x, &p.y, &p.z);
        return p;
    }
    // A call counts as a frame, not as a plain read: the throw remembers the heights its frames
    // saw, so an extra or a left-out call can change whether it bounces or ends.
    Point Throw() {
        Point p{};
        move_.CalcThrow(&p.x, &p.y, &p.z);
        return p;
    }

    // Declared before move_, so the clock is there before the motion is built and goes only after
    // it.
    FakeClock clock_{5000};
    qorv::Move move_;
};

TEST_F(MoveDriver, IdleAfterConstruction) {
    EXPECT_EQ(move_.IsMoving(), 0);
    EXPECT_EQ(move_.IsThrowing(), 0);
}

// A duration of 0 behaves as 1 ms: at 1 ms the end point is reached but the move still runs, and
// at 2 ms it is over and gives the end point exactly.
TEST_F(MoveDriver, ZeroDurationEndsOnTheFirstFrameMoreThanOneMillisecondLater) {
    move_.InitUniform(1.0f, 2.0f, 3.0f, 4.0f, 6.0f, 8.0f, 0.0f);
    Point p = Uniform();
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    EXPECT_FLOAT_EQ(p.y, 2.0f);
    EXPECT_FLOAT_EQ(p.z, 3.0f);
    EXPECT_EQ(move_.IsMoving(), 1);
    FakeClock::Advance(1);
    p = Uniform();
    EXPECT_NEAR(p.x, 4.0f, 1e-4f);
    EXPECT_EQ(move_.IsMoving(), 1) << "t = 1 ms is not past the 1 ms duration";
    FakeClock::Advance(1);
    p = Uniform();
    EXPECT_EQ(p.x, 4.0f);
    EXPECT_EQ(p.y, 6.0f);
    EXPECT_EQ(p.z, 8.0f);
    EXPECT_EQ(move_.IsMoving(), 0);
    EXPECT_EQ(move_.IsThrowing(), 0);
}

// With a negative duration the offset from start to end, here (2, 0, -1), is covered once a second
// without end. The size of the -3 plays no part: after 3 s x is 6, not 2.
TEST_F(MoveDriver, NegativeDurationMovesTheDistanceEachSecondForEver) {
    move_.InitUniform(0.0f, 1.0f, 0.0f, 2.0f, 1.0f, -1.0f, -3.0f);
    const struct {
        std::uint64_t ms;
        float x, z;
    } cases[] = {
        {500, 1.0f, -0.5f}, {1000, 2.0f, -1.0f}, {3000, 6.0f, -3.0f}, {100000, 200.0f, -100.0f}};
    std::uint64_t now = 0;
    for (const auto &c : cases) {
        // The table holds times since the start, while Advance takes a step, so the time already
        // passed is subtracted.
        FakeClock::Advance(c.ms - now);
        now = c.ms;
        const Point p = Uniform();
        EXPECT_NEAR(p.x, c.x, 1e-3f) << c.ms;
        EXPECT_FLOAT_EQ(p.y, 1.0f) << c.ms;
        EXPECT_NEAR(p.z, c.z, 1e-3f) << c.ms;
        EXPECT_EQ(move_.IsMoving(), 1) << c.ms;
    }
}

TEST_F(MoveDriver, AtExactlyTheDurationStillActiveThenEnds) {
    move_.InitUniform(0.0f, 0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.5f);
    FakeClock::Advance(250);
    EXPECT_FLOAT_EQ(Uniform().x, 5.0f);
    FakeClock::Advance(250);
    EXPECT_FLOAT_EQ(Uniform().x, 10.0f);
    EXPECT_EQ(move_.IsMoving(), 1);
    FakeClock::Advance(1);
    EXPECT_EQ(Uniform().x, 10.0f);
    EXPECT_EQ(move_.IsMoving(), 0);
}

// Half of the second move's 2 s takes x from -1 to -2; nothing of the first move's 5 remains.
TEST_F(MoveDriver, NewStartReplacesTheRunningMotion) {
    move_.InitUniform(0.0f, 0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 1.0f);
    FakeClock::Advance(500);
    move_.InitUniform(-1.0f, 0.0f, 0.0f, -3.0f, 0.0f, 0.0f, 2.0f);
    FakeClock::Advance(1000);
    EXPECT_FLOAT_EQ(Uniform().x, -2.0f);
    EXPECT_EQ(move_.IsMoving(), 1);
}

TEST_F(MoveDriver, ThrowWithoutDirectionFallsStraightDownAtItsSpeed) {
    move_.InitThrow(1.0f, 5.0f, 2.0f, 0.0f, 0.0f, 0.0f, 2.0f, -100.0f, 1.0f, 0.0f);
    FakeClock::Advance(1000);
    const Point p = Throw();
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    EXPECT_FLOAT_EQ(p.y, 3.0f);
    EXPECT_FLOAT_EQ(p.z, 2.0f);
    EXPECT_EQ(move_.IsThrowing(), 1);
}

// The direction's length of 5 is divided out before the speed applies. Gravity takes 1.2258 off
// the 4 climbed in half a second, leaving y at about 2.774.
TEST_F(MoveDriver, ThrowDirectionIsNormalisedAndGravityPulls) {
    // Direction (3, 4, 0) at speed 10: (6, 8, 0) a second; standard gravity over 0.5 s.
    move_.InitThrow(0.0f, 0.0f, 0.0f, 3.0f, 4.0f, 0.0f, 10.0f, -100.0f, 1.0f, 1.0f);
    FakeClock::Advance(500);
    const Point p = Throw();
    EXPECT_FLOAT_EQ(p.x, 3.0f);
    EXPECT_NEAR(p.y, 4.0f - 0.5f * 9.80665f * 0.25f, 1e-5f);
    EXPECT_FLOAT_EQ(p.z, 0.0f);
}

TEST_F(MoveDriver, StartBelowTheFloorWhileFallingEndsAtOnceOnTheFloor) {
    move_.InitThrow(2.0f, -1.0f, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f);
    const Point p = Throw();
    EXPECT_FLOAT_EQ(p.x, 2.0f);
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_EQ(move_.IsThrowing(), 0);
}

// After 10 ms the height is still about -0.9, so being below the floor does not end a throw that
// is moving up.
TEST_F(MoveDriver, StartBelowTheFloorWhileRisingFliesOn) {
    move_.InitThrow(0.0f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 10.0f, 0.0f, 1.0f, 1.0f);
    FakeClock::Advance(10);
    Throw();
    EXPECT_EQ(move_.IsThrowing(), 1);
}

TEST_F(MoveDriver, BounceFrameShowsTheOvershootAndTheNextArcStartsThere) {
    // From 1 above the floor, forward at 1: at 0.5 s it lies 0.2258 below the floor.
    move_.InitThrow(0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f);
    Throw(); // the start frame sees the apex
    FakeClock::Advance(500);
    Point p = Throw();
    EXPECT_NEAR(p.y, -0.225831f, 1e-5f);
    EXPECT_FLOAT_EQ(p.z, 0.5f);
    EXPECT_EQ(move_.IsThrowing(), 1);
    // Rising again at half of 4.903 from -0.2258, forward at half the speed.
    FakeClock::Advance(100);
    p = Throw();
    // -0.225831 + 2.4517 * 0.1 - 0.5 * 9.80665 * 0.01 = -0.029698: still under the floor, yet
    // rising, so the throw goes on.
    EXPECT_NEAR(p.y, -0.029698f, 1e-5f);
    EXPECT_NEAR(p.z, 0.55f, 1e-6f);
    EXPECT_EQ(move_.IsThrowing(), 1);
}

TEST_F(MoveDriver, BouncesLoseThreeQuartersOfTheirHeightAndEndOnTheFloor) {
    move_.InitThrow(0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f);
    std::vector<float> apexes;
    // A negative value means that the current arc's top has not been found yet.
    float arcTop = -1.0f;
    float previousY = 1.0f;
    float lastZ = 0.0f;
    Point p{};
    int frames = 0;
    // The cap of 5000 frames keeps a throw that never ends from hanging the test; the assertion
    // after the loop then reports it.
    for (; frames < 5000 && move_.IsThrowing() == 1; ++frames) {
        p = Throw();
        EXPECT_GE(p.z, lastZ);
        lastZ = p.z;
        if (p.y < previousY && arcTop < 0.0f) {
            arcTop = previousY;
        }
        // A new arc begins when the height turns from falling to rising.
        if (p.y > previousY && arcTop >= 0.0f) {
            apexes.push_back(arcTop);
            arcTop = -1.0f;
        }
        previousY = p.y;
        FakeClock::Advance(1);
    }
    ASSERT_EQ(move_.IsThrowing(), 0);
    EXPECT_EQ(p.y, 0.0f);
    ASSERT_GE(apexes.size(), 4u);
    EXPECT_NEAR(apexes[0], 1.0f, 1e-6f);
    for (std::size_t i = 1; i < 4; ++i) {
        // Half the speed gives a quarter of the height. The tolerance is needed because each arc
        // starts from the overshoot of a 1 ms frame, slightly under the floor.
        EXPECT_NEAR(apexes[i] / apexes[i - 1], 0.25f, 0.03f) << i;
    }
    // Arcs fly 0.4516 s, then 0.4516, 0.2258, 0.1129, ... at 1, 1/2, 1/4, ... forward; the arc
    // after 1/1024 of the height ends at its contact.
    EXPECT_NEAR(lastZ, 0.7524f, 0.01f);
    EXPECT_GT(frames, 1300);
    EXPECT_LT(frames, 1360);
}

TEST_F(MoveDriver, ArcWhoseOnlyFrameIsBelowTheFloorEnds) {
    // The apex is what the frames saw: a first frame already below the floor ends the throw.
    move_.InitThrow(0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    FakeClock::Advance(500);
    EXPECT_EQ(Throw().y, 0.0f);
    EXPECT_EQ(move_.IsThrowing(), 0);
}

// The contact frame still shows the overshoot of -0.2258 and keeps the throw active even without
// any bounce; the frame 16 ms later puts it on the floor and ends it.
TEST_F(MoveDriver, ZeroBounceEndsOneFrameAfterTheFirstContact) {
    move_.InitThrow(0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    Throw();
    FakeClock::Advance(500);
    EXPECT_LT(Throw().y, 0.0f);
    EXPECT_EQ(move_.IsThrowing(), 1);
    FakeClock::Advance(16);
    EXPECT_EQ(Throw().y, 0.0f);
    EXPECT_EQ(move_.IsThrowing(), 0);
}

TEST_F(MoveDriver, UpwardThrowWithoutGravityNeverEnds) {
    move_.InitThrow(0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f);
    FakeClock::Advance(1000000);
    EXPECT_NEAR(Throw().y, 1000.0f, 1e-2f);
    EXPECT_EQ(move_.IsThrowing(), 1);
}

// Paused time does not count: 200 ms before the pause and 300 ms after it make half of the 1 s
// move, so x is 5 although 5.5 s passed on the clock.
TEST_F(MoveDriver, ReadsStandStillWhilePaused) {
    move_.InitUniform(0.0f, 0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 1.0f);
    FakeClock::Advance(200);
    EXPECT_FLOAT_EQ(Uniform().x, 2.0f);
    qorv::QorvTimer::SetPause();
    FakeClock::Advance(5000);
    EXPECT_FLOAT_EQ(Uniform().x, 2.0f);
    EXPECT_EQ(move_.IsMoving(), 1);
    qorv::QorvTimer::SetResume();
    FakeClock::Advance(300);
    EXPECT_FLOAT_EQ(Uniform().x, 5.0f);

    move_.InitThrow(0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, -100.0f, 1.0f, 0.0f);
    FakeClock::Advance(400);
    EXPECT_FLOAT_EQ(Throw().x, 0.4f);
    qorv::QorvTimer::SetPause();
    FakeClock::Advance(9000);
    EXPECT_FLOAT_EQ(Throw().x, 0.4f);
    qorv::QorvTimer::SetResume();
}

} // namespace
