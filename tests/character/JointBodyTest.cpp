// The body's motions of a frame: turn, tumble, shake, swing and the timed move and throw, each
// with the composition after it where the root takes the motion. Values worked by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "FrameTestSupport.h"
#include "foundation/SysRuntime.h"
#include "script/Doit.h"

using qorv::JointData;
using qorvtest::FrameCharacter;

namespace {

class JointBody : public ::testing::Test {
protected:
    explicit JointBody(const std::map<std::string, float> &parameters = {{"turn_speed", 1.0f},
                                                                         {"shake_degree", 1.0f}})
        : f_(parameters) {}
    //! One frame of the body step and the composition; the clock moves on first.
    void Frame() {
        f_.Tick();
        f_.a().Calcbody();
        f_.a().Composemove();
    }
    JointData &root() { return f_.man().joints[0]; }

    FrameCharacter f_;
};

TEST_F(JointBody, TurnGainIsSpeedTimesModelSpeedTimesRateCappedAtOne) {
    const struct {
        float turnSpeed, speed;
        int fps;
        qorv::E_CHARACTER_TURN_MODE mode;
        float startRy, d;
        float afterOne; // root ry after the first frame
    } cases[] = {
        // 10 x 1 x 0.3 = 3, capped to 1: there at once.
        {1.0f, 10.0f, 60, qorv::E_CHARACTER_TURN_MODE_ABSOLUTE, 0.0f, 90.0f, 90.0f},
        // 1 x 1 x 0.3 x 1 = 0.3 of 90.
        {1.0f, 1.0f, 60, qorv::E_CHARACTER_TURN_MODE_ABSOLUTE, 0.0f, 90.0f, 27.0f},
        // At 30 frames a second the ratio 2 doubles the gain: 0.6 of 90.
        {1.0f, 1.0f, 30, qorv::E_CHARACTER_TURN_MODE_ABSOLUTE, 0.0f, 90.0f, 54.0f},
        // Relative: 30 + 90 = 120, 0.3 of the 90 to go.
        {1.0f, 1.0f, 60, qorv::E_CHARACTER_TURN_MODE_RELATIVE, 30.0f, 90.0f, 57.0f},
        // Absolute from 30 to -60.
        {1.0f, 1.0f, 60, qorv::E_CHARACTER_TURN_MODE_ABSOLUTE, 30.0f, -60.0f, 3.0f},
    };
    for (const auto &c : cases) {
        FrameCharacter f({{"turn_speed", c.turnSpeed}}, c.fps);
        f.man().joints[0].ry = c.startRy;
        f.c().Turn(c.d, c.speed, qorv::E_CHARACTER_TURN_TYPE_SPIN, c.mode, false);
        f.a().Calcbody();
        EXPECT_NEAR(f.man().joints[0].ry, c.afterOne, 1e-4f) << c.speed << " " << c.fps;
        EXPECT_EQ(f.c().GetStatusTurn(), 1);
    }
}

TEST_F(JointBody, AFullGainTurnEndsInTheNextFrame) {
    f_.c().Turn(90.0f, 10.0f, qorv::E_CHARACTER_TURN_TYPE_WALK,
                qorv::E_CHARACTER_TURN_MODE_ABSOLUTE, false);
    Frame();
    EXPECT_EQ(root().ry, 90.0f);
    EXPECT_EQ(f_.c().GetStatusTurn(), 1);
    Frame();
    EXPECT_EQ(root().ry, 90.0f);
    EXPECT_EQ(f_.c().GetStatusTurn(), 0);
}

TEST(JointBodyTurn, WithoutTheModelsTurnSpeedItNeverMovesNorEnds) {
    FrameCharacter f({{"turn_speed", 0.0f}});
    f.c().Turn(90.0f, 10.0f, qorv::E_CHARACTER_TURN_TYPE_SPIN, qorv::E_CHARACTER_TURN_MODE_ABSOLUTE,
               false);
    for (int i = 0; i < 200; ++i)
        f.a().Calcbody();
    EXPECT_EQ(f.man().joints[0].ry, 0.0f);
    EXPECT_EQ(f.c().GetStatusTurn(), 1);
}

// Tumble to rx 90 at speed 1 from upright: the tilt falls by 0.0001 x 90 x t^2 a frame with t
// = 1.5 x (frame - 1), so frame k adds 0.02025 x (k - 1)^2. After 24 frames 87.56 (gap 2.44),
// the 25th would reach 99.2 (gap 9.2, grown): it arrives at 90; the 26th ends it.
TEST_F(JointBody, TumbleAcceleratesArrivesAndEndsAndIgnoresRy) {
    f_.a().Body().rootLevel = 0.9f;
    root().my = 0.9f;
    root().ry = 0.0f;
    f_.c().Tumble(90.0f, 45.0f, 0.0f, 1.0f, false);
    float total = 0.0f;
    for (int k = 1; k <= 24; ++k) {
        Frame();
        const float change = f_.s().tumble.output.rx;
        EXPECT_NEAR(change, 0.02025f * (k - 1) * (k - 1), 1e-4f) << k;
        total += change;
        ASSERT_EQ(f_.c().GetStatusTumble(), 1) << k;
    }
    EXPECT_NEAR(total, 87.561f, 1e-2f);
    Frame();
    EXPECT_EQ(f_.s().tumble.tilt.rx, 90.0f);
    EXPECT_EQ(f_.c().GetStatusTumble(), 1);
    Frame();
    EXPECT_EQ(f_.c().GetStatusTumble(), 0);
    EXPECT_EQ(f_.s().tumble.output.rx, 0.0f);
    // The root took the whole fall about the point 0.9 below it: forward and down.
    EXPECT_NEAR(root().rx, 90.0f, 1e-3f);
    EXPECT_EQ(root().ry, 0.0f);
    EXPECT_NEAR(root().mx, 0.0f, 1e-5f);
    EXPECT_NEAR(root().my, 0.0f, 1e-5f);
    EXPECT_NEAR(root().mz, 0.9f, 1e-5f);
    // Nothing more falls onto the root.
    Frame();
    EXPECT_NEAR(root().rx, 90.0f, 1e-3f);
}

TEST_F(JointBody, ATumbleArrivesWhenBothGapsAreBelowOne) {
    // A small tumble: rz to -2 at speed 100, so rz falls by 0.01 x 2 x t^2 a frame.
    f_.c().Tumble(0.0f, 0.0f, -2.0f, 100.0f, false);
    int frames = 0;
    while (f_.c().GetStatusTumble() && frames < 100) {
        Frame();
        ++frames;
    }
    // Frame 2: rz = -0.045; frame 3: -0.045 - 0.18 = -0.225; frame 4: -0.225 - 0.405 = -0.63;
    // frame 5: -0.63 - 0.72 = -1.35, gap 0.65 < 1: arrives at -2; frame 6 ends.
    EXPECT_EQ(frames, 6);
    EXPECT_NEAR(root().rz, -2.0f, 1e-5f);
}

TEST_F(JointBody, ShakeDrawsTwoUnitRandomsEachFrame) {
    f_.c().Shake(true, 2.0f);
    qorv::SysSrand(1);
    f_.a().Calcbody();
    // The generator's first two values after seed 1 are 41 and 18467.
    const float r1 = 41.0f / 32767.0f - 0.5f;
    const float r2 = 18467.0f / 32767.0f - 0.5f;
    EXPECT_FLOAT_EQ(f_.s().shake.shiver.rx, 1.0f * r1 * 2.0f * 1.8f);
    EXPECT_FLOAT_EQ(f_.s().shake.shiver.ry, 1.0f * -r2 * 2.0f * 1.8f);
    f_.a().Composemove();
    EXPECT_FLOAT_EQ(f_.man().joints[7].rx, 1.0f * r1 * 2.0f * 1.8f);
    f_.c().Shake(false, 2.0f);
    f_.a().Calcbody();
    EXPECT_EQ(f_.s().shake.shiver.rx, 0.0f);
    EXPECT_EQ(f_.s().shake.shiver.ry, 0.0f);
}

TEST_F(JointBody, ADanceSwingFadesOutWithTheRootBackAtItsStart) {
    root().mx = 1.0f;
    root().my = 0.98f;
    root().mz = -2.0f;
    f_.c().Swing(true, 1.0f, 1.0f, qorv::E_CHARACTER_SWING_TYPE_DANCE);
    float largest = 0.0f;
    for (int i = 0; i < 100; ++i) {
        Frame();
        largest = std::max(largest, std::fabs(root().mx - 1.0f));
    }
    // The sway reaches about 0.05 to each side.
    EXPECT_GT(largest, 0.04f);
    f_.c().Swing(false, 1.0f, 1.0f, qorv::E_CHARACTER_SWING_TYPE_DANCE);
    int frames = 0;
    while ((f_.s().swing.fading || f_.s().swing.request) && frames < 1000) {
        Frame();
        ++frames;
    }
    EXPECT_LT(frames, 1000);
    // The fade stops once the sway is below 0.001 and drops that frame's change: what stays on
    // the root is the frame before's sway, below 0.001 / 0.9.
    EXPECT_NEAR(root().mx, 1.0f, 0.001f / 0.9f);
    EXPECT_NEAR(root().my, 0.98f, 0.001f / 0.9f);
    EXPECT_EQ(root().mz, -2.0f);
    EXPECT_NEAR(root().rz, 0.0f, 0.1f);
    EXPECT_EQ(f_.s().swing.hipSwayChange.mx, 0.0f);
}

TEST_F(JointBody, ANormalSwingSwaysTheChestAndFadesBelowATenth) {
    f_.c().Swing(true, 10.0f, 1.0f, qorv::E_CHARACTER_SWING_TYPE_NORMAL);
    float largest = 0.0f;
    for (int i = 0; i < 300; ++i) {
        Frame();
        largest = std::max(largest, std::fabs(f_.s().swing.chestSway.rx));
    }
    EXPECT_GT(largest, 0.1f);
    // The noise is within 0.25: the sway within 50 x 0.25 x 0.25.
    EXPECT_LE(largest, 50.0f * 0.25f * 0.25f);
    f_.c().Swing(false, 10.0f, 1.0f, qorv::E_CHARACTER_SWING_TYPE_NORMAL);
    int frames = 0;
    while ((f_.s().swing.fading || f_.s().swing.request) && frames < 1000) {
        Frame();
        ++frames;
    }
    EXPECT_LT(frames, 1000);
    EXPECT_EQ(f_.s().swing.chestSway.rx, 0.0f);
    EXPECT_EQ(f_.s().swing.chestSway.ry, 0.0f);
    EXPECT_EQ(f_.s().swing.chestSway.rz, 0.0f);
}

TEST_F(JointBody, AStraightMoveIsThereAfterItsTimeAndLeavesUnwrittenValues) {
    root().ry = 15.0f;
    qorv::MoveRequest move; // ry not given
    move.x = 1.0f;
    move.y = 2.0f;
    move.z = 3.0f;
    move.rx = 10.0f;
    move.rz = 30.0f;
    move.speed = 2.0f;
    move.type = qorv::E_CHARACTER_MOVE_TYPE_UNIFORM;
    f_.c().Move(move);
    f_.a().Calcbody(); // starts at the clock as it is
    // 16 ms frames: the 125th is at 2000 ms, on the target; the move ends once past it.
    for (int frame = 1; frame <= 125; ++frame) {
        f_.Tick();
        f_.a().Calcbody();
        ASSERT_EQ(f_.c().GetStatusMove(), 1) << frame;
    }
    EXPECT_NEAR(root().mx, 1.0f, 1e-6f);
    EXPECT_NEAR(root().rz, 30.0f, 1e-5f);
    f_.Tick();
    f_.a().Calcbody();
    EXPECT_EQ(f_.c().GetStatusMove(), 0);
    EXPECT_EQ(root().mx, 1.0f);
    EXPECT_EQ(root().my, 2.0f);
    EXPECT_EQ(root().mz, 3.0f);
    EXPECT_EQ(root().rx, 10.0f);
    EXPECT_EQ(root().ry, 15.0f);
    EXPECT_EQ(root().rz, 30.0f);
    EXPECT_EQ(f_.a().BaseHeight(), 2.0f);
}

TEST_F(JointBody, AThrowLandsOnItsLevelPlusTheStandingHipLevel) {
    f_.a().Body().initposeHipLevel = 0.93f;
    root().my = 2.0f;
    f_.c().MoveThrow(1.0f, 1.0f, 0.0f, 2.0f, 0.5f, 0.0f, 1.0f);
    int frames = 0;
    while (f_.c().GetStatusMove() && frames < 1000) {
        f_.Tick();
        f_.a().Calcbody();
        ++frames;
    }
    EXPECT_LT(frames, 1000);
    EXPECT_GT(root().mx, 0.5f);
    EXPECT_EQ(root().my, 0.5f + 0.93f);
    EXPECT_EQ(f_.a().BaseHeight(), 0.5f);
}

TEST_F(JointBody, AGrabIsKeptButNotApplied) {
    f_.c().Grab(nullptr, false);
    f_.a().Calcarm();
    EXPECT_EQ(f_.s().grab.request, 0);
    EXPECT_EQ(f_.s().grab.running, 1);
    f_.a().Composemove();
    for (int n = 8; n <= 15; ++n)
        EXPECT_EQ(f_.man().joints[n].rz, 0.0f) << n;
}

} // namespace
