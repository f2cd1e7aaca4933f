// Motion-capture playback on a character: channels, blend-in, blend-out, ignored joints and the
// root's movement, on a clock the tests step. The mix is read directly (what the frame's
// composition then takes). The expected angles are the files' ramps worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "BvhTestFiles.h"
#include "CharacterTestAccess.h"
#include "ModelTestSupport.h"
#include "TempDir.h"
#include "character/Character.h"
#include "character/MotionCapture.h"
#include "platform/Clock.h"
#include "scene/TransformHelpers.h"

using namespace qorv;
using qorvtest::BvhBodyFile;
using qorvtest::BvhFrameLine;
using qorvtest::NullDevice;

namespace {

std::uint64_t g_now = 0;
std::uint64_t FakeClock() {
    return g_now;
}

irr::core::quaternion Turn(float rx, float ry, float rz) {
    irr::core::quaternion q;
    MakeQuaternionYXZ(q, rx, ry, rz);
    return q;
}

// The same turn: q and -q are one rotation.
void ExpectQuat(const irr::core::quaternion &got, irr::core::quaternion want, const char *what) {
    if (got.dotProduct(want) < 0)
        want *= -1.0f;
    EXPECT_NEAR(got.X, want.X, 2e-6) << what;
    EXPECT_NEAR(got.Y, want.Y, 2e-6) << what;
    EXPECT_NEAR(got.Z, want.Z, 2e-6) << what;
    EXPECT_NEAR(got.W, want.W, 2e-6) << what;
}

const irr::core::quaternion kIdentity;

// A ramp of 11 frames 0.1 s apart: frame i has the root at x = i (after the hip height of
// 0.98) and height 1, the root turned 2i about Y, the left shoulder 48i about Z, the right
// shoulder 10i about Z, the right elbow -5i about X and the head 3i about Y.
std::string RampFile() {
    std::vector<std::string> lines;
    for (int i = 0; i <= 10; ++i)
        lines.push_back(BvhFrameLine({{{"Hips", "Xposition"}, 0.98 * i},
                                      {{"Hips", "Yposition"}, 0.98},
                                      {{"Hips", "Yrotation"}, 2.0 * i},
                                      {{"LeftShoulder", "Zrotation"}, 48.0 * i},
                                      {{"RightShoulder", "Zrotation"}, 10.0 * i},
                                      {{"RightElbow", "Xrotation"}, -5.0 * i},
                                      {{"Head", "Yrotation"}, 3.0 * i}}));
    return BvhBodyFile(lines, "0.1");
}

class MocapPlayback : public ::testing::Test {
protected:
    MocapPlayback() {
        g_now = 1000;
        previousClock_ = platform::Clock::SetClockFunction(&FakeClock);
        Recast();
        EXPECT_EQ(ramp_.Open(dir_.write("ramp.bvh", RampFile()).c_str()), 0);
        EXPECT_EQ(still_.Open(dir_.write("still.bvh", qorvtest::BvhStillFile(11)).c_str()), 0);
    }
    ~MocapPlayback() override { platform::Clock::SetClockFunction(previousClock_); }

    //! A new character: root level 0.9, base height 0.1, root at height 0.5.
    void Recast() {
        access_.reset();
        QorvObjectArgument argument;
        argument.device = device_.get();
        character_.reset(new Character(argument));
        access_.reset(new CharacterTestAccess(*character_));
        access_->Body().rootLevel = 0.9f;
        access_->BaseHeight() = 0.1f;
        access_->Man().joints[E_JOINT_ROOT].my = 0.5f;
    }

    void Play(MotionCapture &motion, float preResetTime, float resetTime,
              E_CHARACTER_MOCAP_STOPMODE mode, const char *ignored = "", bool skip = false,
              bool yDiff = false) {
        // Played once (repeat 1), frames 0 to 10.
        character_->Mocap(&motion, preResetTime, resetTime, mode, 1, 1, 1, 1, 0, 10, yDiff, ignored,
                          skip);
    }
    //! Runs one frame at `seconds` after the fixture's start.
    void At(double seconds) {
        g_now = 1000 + static_cast<std::uint64_t>(std::lround(seconds * 1000));
        access_->Calcmocap();
    }
    const MocapMix &Mix() const { return access_->Mix(); }
    const irr::core::quaternion &Q(int joint) const { return access_->Mix().mocapQuats[joint]; }
    MocapData &Record() { return access_->Actions().mocap; }

    platform::Clock::Function previousClock_ = nullptr;
    NullDevice device_;
    qorvtest::TempDir dir_;
    MotionCapture ramp_, still_;
    std::unique_ptr<Character> character_;
    std::unique_ptr<CharacterTestAccess> access_;
};

TEST_F(MocapPlayback, SlerpIsIrrlichtsWithItsDefaultThreshold) {
    ManData rest, small, large;
    small.joints[13].rz = 25;
    large.joints[9].rz = 120;
    irr::core::quaternion q[E_JOINT_COUNT];
    // 25 degrees apart the turns are within the threshold: a straight average, not renormalised.
    access_->Mixmocapdata(q, small, rest, 0.5f);
    const irr::core::quaternion t = Turn(0, 0, 25);
    ExpectQuat(q[13],
               irr::core::quaternion((t.X + 0) / 2, (t.Y + 0) / 2, (t.Z + 0) / 2, (t.W + 1) / 2),
               "lerp");
    // 120 degrees apart: the arc, halfway is 60 degrees.
    access_->Mixmocapdata(q, large, rest, 0.5f);
    ExpectQuat(q[9], Turn(0, 0, 60), "slerp");
    access_->Mixmocapdata(q, large, rest, 0.0f);
    ExpectQuat(q[9], Turn(0, 0, 120), "w 0");
    access_->Mixmocapdata(q, large, small, 1.0f);
    ExpectQuat(q[9], kIdentity, "w 1 joint 9");
    ExpectQuat(q[13], Turn(0, 0, 25), "w 1 joint 13");
    access_->Mixmocapdata777(q, large, 0.25f);
    ExpectQuat(q[9], Turn(0, 0, 90), "777 quarter");
    access_->Mixmocapdata777(q, large, 1.0f);
    ExpectQuat(q[9], kIdentity, "777 whole");
    large.joints[18].rx = 30;
    large.joints[19].rx = 30; // the eyes are not among the joints a motion drives
    q[19] = Turn(1, 2, 3);
    access_->Putmocapdata(q, large);
    ExpectQuat(q[18], Turn(30, 0, 0), "put jaw");
    ExpectQuat(q[19], Turn(1, 2, 3), "put leaves the eyes");
}

TEST_F(MocapPlayback, ThePoseFollowsTheFramesAtTheElapsedTime) {
    Play(ramp_, 0, 0, E_CHARACTER_MOCAP_STOPMODE_REMAIN);
    At(0);
    EXPECT_EQ(Record().request, 0);
    EXPECT_EQ(Record().channelIndex, 1);
    EXPECT_EQ(Mix().mocapDrivesRoot, 1);
    EXPECT_EQ(Mix().fadeIn, 1);
    EXPECT_EQ(access_->Channel(0).playing, 1);
    EXPECT_EQ(access_->Channel(0).mixing, 1);
    EXPECT_FLOAT_EQ(access_->Channel(0).duration, 1.1f);
    EXPECT_FLOAT_EQ(access_->Channel(0).startRootHeight, 0.4f);
    At(0.25);
    // Halfway between frames 2 and 3.
    ExpectQuat(Q(0), Turn(0, 5, 0), "root");
    ExpectQuat(Q(9), Turn(0, 0, 120), "left shoulder");
    ExpectQuat(Q(13), Turn(0, 0, 25), "right shoulder");
    ExpectQuat(Q(14), Turn(-12.5f, 0, 0), "right elbow");
    ExpectQuat(Q(17), Turn(0, 7.5f, 0), "head");
    ExpectQuat(Q(7), kIdentity, "chest");
    // The root: 2.5 times the root level from where it was at 0 s, height 1 times it.
    EXPECT_NEAR(Mix().mocapRootX, 2.5f * 0.9f, 1e-5);
    EXPECT_NEAR(Mix().mocapRootY, 0.9f, 1e-6);
    EXPECT_NEAR(Mix().mocapRootZ, 0.0f, 1e-6);
    At(0.3);
    EXPECT_NEAR(Mix().mocapRootX, 0.5f * 0.9f, 1e-5);
    EXPECT_EQ(Record().running, 1);
}

TEST_F(MocapPlayback, WithYdiffTheHeightAddsToTheStartHeight) {
    Play(ramp_, 0, 0, E_CHARACTER_MOCAP_STOPMODE_REMAIN, "", false, true);
    At(0);
    At(0.35);
    // The height does not change: the start height 0.5 - 0.1 and nothing more.
    EXPECT_NEAR(Mix().mocapRootY, 0.4f, 1e-6);
}

TEST_F(MocapPlayback, TheFirstMotionFadesInFromRest) {
    Play(ramp_, 0.5f, 0, E_CHARACTER_MOCAP_STOPMODE_REMAIN);
    At(0);
    EXPECT_EQ(access_->MocapPrimed(), 1);
    EXPECT_FLOAT_EQ(access_->Channel(1).sample.joints[0].my, 0.4f);
    EXPECT_EQ(access_->Channel(0).blendingIn, 1);
    At(0.25);
    // Halfway: the left shoulder's 120 degrees at half the arc, the root height between the
    // character's (0.4 above the base) and the motion's (0.9).
    ExpectQuat(Q(9), Turn(0, 0, 60), "left shoulder");
    EXPECT_NEAR(Mix().mocapRootY, 0.5f * 0.9f + 0.5f * 0.4f, 1e-6);
    At(0.5);
    EXPECT_EQ(access_->Channel(0).blendingIn, 0);
    ExpectQuat(Q(9), Turn(0, 0, 240), "left shoulder at 0.5 s");
    EXPECT_NEAR(Mix().mocapRootY, 0.9f, 1e-6);
}

TEST_F(MocapPlayback, ResetBlendsOutOverTheLastResetTimeAndEndsAtRest) {
    Play(ramp_, 0, 0.4f, E_CHARACTER_MOCAP_STOPMODE_RESET);
    At(0);
    At(0.6);
    ExpectQuat(Q(13), Turn(0, 0, 60), "before the blend-out");
    // The play lasts 1.1 s: at 0.8 s a quarter of the blend-out, 80 degrees turned to 60.
    At(0.8);
    ExpectQuat(Q(13), Turn(0, 0, 60), "a quarter out");
    EXPECT_NEAR(Mix().mocapRootY, 0.75f * 0.9f + 0.25f * 0.9f, 1e-6);
    EXPECT_NEAR(Mix().mocapRootX, 0.75f * 2.0f * 0.9f, 1e-5);
    // The motion ends at frame 9 (0.9 s): every joint at rest at once.
    At(0.95);
    for (int j = 0; j <= E_JOINT_JAW; ++j)
        ExpectQuat(Q(j), kIdentity, ("joint " + std::to_string(j)).c_str());
    EXPECT_FLOAT_EQ(Mix().mocapRootY, 0.9f);
    EXPECT_EQ(Mix().mocapRootX, 0.0f);
    EXPECT_EQ(access_->Channel(0).playing, 0);
    EXPECT_EQ(Record().running, 0);
}

TEST_F(MocapPlayback, RemainHoldsTheLastOutput) {
    Play(ramp_, 0, 0.4f, E_CHARACTER_MOCAP_STOPMODE_REMAIN);
    At(0);
    At(0.85);
    ExpectQuat(Q(13), Turn(0, 0, 85), "at 0.85 s");
    At(0.95);
    At(2.0);
    ExpectQuat(Q(13), Turn(0, 0, 85), "after the end");
    EXPECT_EQ(Record().running, 0);
    EXPECT_EQ(Mix().mocapRootX, 0.0f);
}

TEST_F(MocapPlayback, ASkippedCommandEndsInItsFirstFrame) {
    Play(ramp_, 0.5f, 0.4f, E_CHARACTER_MOCAP_STOPMODE_RESET, "", true);
    At(0);
    for (int j = 0; j <= E_JOINT_JAW; ++j)
        ExpectQuat(Q(j), kIdentity, ("reset joint " + std::to_string(j)).c_str());
    EXPECT_FLOAT_EQ(Mix().mocapRootY, 0.9f);
    EXPECT_EQ(Record().running, 0);

    Recast();
    Play(ramp_, 0.5f, 0.4f, E_CHARACTER_MOCAP_STOPMODE_REMAIN, "", true);
    At(0);
    // The end frame (frame 9) at once, without a blend-in.
    ExpectQuat(Q(13), Turn(0, 0, 90), "remain");
    ExpectQuat(Q(14), Turn(-45, 0, 0), "remain elbow");
    EXPECT_EQ(Record().running, 0);
}

TEST_F(MocapPlayback, IgnoredJointsGetNoRotation) {
    Play(ramp_, 0, 0, E_CHARACTER_MOCAP_STOPMODE_REMAIN, "LeftUpperArm Root");
    At(0);
    At(0.25);
    ExpectQuat(Q(9), kIdentity, "left shoulder");
    ExpectQuat(Q(0), kIdentity, "root");
    ExpectQuat(Q(13), Turn(0, 0, 25), "right shoulder");
}

TEST_F(MocapPlayback, TheRootMovesAlongTheHeading) {
    struct Case {
        float heading, x, z;
    } cases[] = {{0, 1, 0}, {90, 0, -1}, {180, -1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.heading);
        Recast();
        access_->Man().joints[E_JOINT_ROOT].ry = c.heading;
        Play(ramp_, 0, 0, E_CHARACTER_MOCAP_STOPMODE_REMAIN);
        At(0);
        At(0.1);
        EXPECT_NEAR(Mix().mocapRootX, c.x * 0.9f, 1e-5);
        EXPECT_NEAR(Mix().mocapRootZ, c.z * 0.9f, 1e-5);
    }
}

TEST_F(MocapPlayback, ARootScaledPastAFloatKeepsItsLastPlace) {
    // A root level of 1e38: one frame's x (1) scales to 1e38, five frames' past a float.
    access_->Body().rootLevel = 1e38f;
    Play(ramp_, 0, 0, E_CHARACTER_MOCAP_STOPMODE_REMAIN);
    At(0);
    At(0.1);
    EXPECT_FLOAT_EQ(Mix().mocapRootX, 1e38f);
    EXPECT_FLOAT_EQ(Mix().mocapRootY, 1e38f);
    At(0.5);
    // The root stays where the last finite step left it: no move, the same height.
    EXPECT_EQ(Mix().mocapRootX, 0.0f);
    EXPECT_FLOAT_EQ(Mix().mocapRootY, 1e38f);
    EXPECT_FLOAT_EQ(access_->Channel(0).sample.joints[E_JOINT_ROOT].mx, 1e38f);
    ExpectQuat(Q(17), Turn(0, 15, 0), "head");
}

TEST_F(MocapPlayback, ASecondMotionTakesTheOtherChannelAndFadesInFromTheFirst) {
    Play(still_, 0, 0, E_CHARACTER_MOCAP_STOPMODE_REMAIN);
    At(0);
    At(0.2);
    access_->Man().joints[E_JOINT_ROOT].my = 0.3f;
    Play(ramp_, 0.5f, 0, E_CHARACTER_MOCAP_STOPMODE_REMAIN);
    At(0.2);
    EXPECT_EQ(Record().channelIndex, 0);
    EXPECT_EQ(access_->Channel(1).mixing, 1);
    EXPECT_EQ(access_->Channel(0).mixing, 0);
    EXPECT_EQ(access_->Channel(0).playing, 1);
    EXPECT_FLOAT_EQ(access_->Channel(0).startRootHeight, 0.2f);
    At(0.45);
    // The ramp 0.25 s in, halfway from the still motion.
    ExpectQuat(Q(9), Turn(0, 0, 60), "left shoulder");
    EXPECT_NEAR(Mix().mocapRootY, 0.5f * 0.9f + 0.5f * 0.2f, 1e-6);
}

TEST_F(MocapPlayback, RunningFallsOnlyWhenBothChannelsHaveEnded) {
    MotionCapture shortMotion;
    ASSERT_EQ(shortMotion.Open(dir_.write("short.bvh", qorvtest::BvhStillFile(3)).c_str()), 0);
    Play(ramp_, 0, 0, E_CHARACTER_MOCAP_STOPMODE_REMAIN);
    At(0);
    character_->Mocap(&shortMotion, 0, 0, E_CHARACTER_MOCAP_STOPMODE_REMAIN, 1, 1, 1, 1, 0, 2,
                      false, "", false);
    At(0.1);
    // The short motion ends at its frame 1 (0.1 s after its start); the ramp plays on.
    At(0.3);
    EXPECT_EQ(access_->Channel(1).playing, 0);
    EXPECT_EQ(access_->Channel(0).playing, 1);
    EXPECT_EQ(Record().running, 1);
    At(0.95);
    EXPECT_EQ(access_->Channel(0).playing, 0);
    EXPECT_EQ(Record().running, 0);
}

} // namespace

namespace {

// The motion plays at its line's speed: the pose of motion time t shows at t / speed of show
// time, and the motion ends at its length over the speed.
TEST_F(MocapPlayback, TheMotionPlaysAtItsSpeed) {
    const struct {
        float speed;
        double at;         //!< seconds of show time
        float rootDegrees; //!< the ramp's root turns 2 degrees a frame of 0.1 s
        double stillPlays; //!< show time at which it still plays
        double ended;      //!< and at which it has ended (its last frame, 0.9 s, passed)
    } cases[] = {
        {0.01f, 25.0, 5.0f, 85.0, 95.0},
        {0.5f, 0.5, 5.0f, 1.7, 1.9},
        {4.0f, 0.05, 4.0f, 0.2, 0.25},
        {600.0f, 0.001, 12.0f, 0.001, 0.002},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.speed);
        Recast();
        character_->Mocap(&ramp_, 0, 0, E_CHARACTER_MOCAP_STOPMODE_REMAIN, 1, 1, c.speed, 1, 0, 10,
                          false, "", false);
        At(0);
        At(c.at);
        ExpectQuat(Q(0), Turn(0, c.rootDegrees, 0), "root");
        At(c.stillPlays);
        EXPECT_EQ(access_->Channel(0).playing, 1);
        At(c.ended);
        EXPECT_EQ(access_->Channel(0).playing, 0);
        EXPECT_EQ(Record().running, 0);
    }
}

// The blend into the motion lasts its seconds of show time at any speed.
TEST_F(MocapPlayback, TheBlendInKeepsItsSecondsAtAnySpeed) {
    // At half speed the blend ends after 0.5 s of show time, a quarter of the motion's way.
    character_->Mocap(&ramp_, 0.5f, 0, E_CHARACTER_MOCAP_STOPMODE_REMAIN, 1, 1, 0.5f, 1, 0, 10,
                      false, "", false);
    At(0);
    At(0.25);
    EXPECT_EQ(access_->Channel(0).blendingIn, 1);
    At(0.5);
    EXPECT_EQ(access_->Channel(0).blendingIn, 0);
}

} // namespace
