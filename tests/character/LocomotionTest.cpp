// The frame's locomotion control on sep30: walks by steps and to a point taken up, steered and
// ended; where the root ends; the running flags the wait commands poll; commands of the same
// frame. The gait counts frames, so the tests count frames too.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GaitTestSupport.h"

using namespace qorv;
using namespace qorvtest;

namespace {

const float kPi = 3.14159265f;

class Locomotion : public ::testing::Test, protected GaitCharacter {
protected:
    //! The states the frames pass through, each once however long it lasts, until the walk
    //! stops running (at most `limit` frames).
    std::vector<int> WalkStates(int limit = 3000) {
        std::vector<int> seen;
        for (int i = 0; i < limit && c().GetStatusWalk() == 1; ++i) {
            Frame();
            if (seen.empty() || seen.back() != gait().gaitState)
                seen.push_back(gait().gaitState);
        }
        return seen;
    }
};

TEST_F(Locomotion, ANearTargetIsOneStepWithoutTurning) {
    c().Position(0, 0, 0, 0, 20, 0, 1, E_CHARACTER_LOCATE_POSTURE_STANDING);
    WalkTo(0.3f, 0.4f); // 0.5 away, within the stride of 0.85
    Frame();
    EXPECT_EQ(s().walk.singleStep, 1);
    EXPECT_EQ(gait().gaitState, 5);
    EXPECT_EQ(c().GetStatusWalk(), 1);
    int frames = 1;
    while (gait().gaitState != 3 && frames < 1000) {
        EXPECT_EQ(root().ry, 20.0f);
        EXPECT_EQ(c().GetStatusWalk(), 1) << "running until the step has closed";
        Frame();
        ++frames;
    }
    EXPECT_EQ(c().GetStatusWalk(), 0);
    EXPECT_EQ(root().ry, 20.0f);
    // Onto the point, sideways as much as forward, less the closing step's last bit.
    EXPECT_NEAR(root().mx, 0.3f, 0.5f * kPhaseUnit);
    EXPECT_NEAR(root().mz, 0.4f, 0.5f * kPhaseUnit);
}

TEST_F(Locomotion, ZeroStepsEndInTheFrameTheyAreTakenUp) {
    c().Position(1, 0, 2, 0, 45, 0, 1, E_CHARACTER_LOCATE_POSTURE_STANDING);
    WalkSteps(0);
    EXPECT_EQ(c().GetStatusWalk(), 1);
    Frame();
    EXPECT_EQ(c().GetStatusWalk(), 0);
    EXPECT_EQ(gait().gaitState, 3);
    for (int i = 0; i < 50; ++i)
        Frame();
    EXPECT_EQ(gait().gaitState, 3);
    EXPECT_EQ(gait().stepCounter, 0);
    EXPECT_EQ(root().mx, 1.0f);
    EXPECT_EQ(root().mz, 2.0f);
}

TEST_F(Locomotion, StepCountsWalkHalfAStrideAStepAlongTheHeading) {
    const float heading = 30.0f;
    const float h = heading * kPi / 180.0f;
    for (float steps : {1.0f, 2.0f, 3.0f, 5.0f, -1.0f, -3.0f, 0.0f}) {
        SCOPED_TRACE(steps);
        c().Position(1, 0, -2, 0, heading, 0, 1, E_CHARACTER_LOCATE_POSTURE_STANDING);
        WalkSteps(steps);
        const int frames = WalkFrames();
        EXPECT_LT(frames, 3000);
        EXPECT_EQ(c().GetStatusWalk(), 0);
        const int n = static_cast<int>(std::fabs(steps));
        EXPECT_EQ(gait().stepCounter, n);
        EXPECT_EQ(gait().gaitState, 3);
        // Backward for a negative count; a frame's travel lost or gained at each step end.
        const float distance = steps * kStride / 2.0f;
        const float slack = (n + 1) * kStride * kPhaseUnit;
        EXPECT_NEAR(root().mx, 1.0f + std::sin(h) * distance, slack);
        EXPECT_NEAR(root().mz, -2.0f + std::cos(h) * distance, slack);
        EXPECT_FLOAT_EQ(root().my, kRootLevel);
        EXPECT_EQ(root().ry, heading);
    }
}

TEST_F(Locomotion, MinusThreeStepsRunTheSequenceOfThreeBackward) {
    WalkSteps(3);
    const std::vector<int> forward = WalkStates();
    const int forwardSteps = gait().stepCounter;
    c().Position(0, 0, 0, 0, 0, 0, 1, E_CHARACTER_LOCATE_POSTURE_STANDING);
    WalkSteps(-3);
    Frame();
    EXPECT_EQ(s().walk.stepCount, 3);
    EXPECT_FLOAT_EQ(gait().gaitStride, -kStride);
    std::vector<int> backward = {gait().gaitState};
    const std::vector<int> rest = WalkStates();
    for (int state : rest) {
        if (backward.back() != state)
            backward.push_back(state);
    }
    EXPECT_EQ(backward, forward);
    EXPECT_EQ(forward, (std::vector<int>{2, 1, 4, 3}));
    EXPECT_EQ(gait().stepCounter, forwardSteps);
    EXPECT_LT(root().mz, -1.0f);
}

TEST_F(Locomotion, ATargetStraightBehindIsReached) {
    // The direction differs from the heading by exactly 180: no correction, the heading
    // turns the positive way.
    WalkTo(0.0f, -3 * kStride);
    Frame();
    EXPECT_GT(root().ry, 0.0f);
    EXPECT_LT(root().ry, 180.0f);
    WalkFrames();
    EXPECT_EQ(c().GetStatusWalk(), 0);
    EXPECT_NEAR(root().mx, 0.0f, kStride / 2);
    EXPECT_NEAR(root().mz, -3 * kStride, kStride / 2);
}

TEST_F(Locomotion, ASkippingWalkNeverRuns) {
    WalkTo(2.0f, 1.0f, 1.0f, true);
    EXPECT_EQ(c().GetStatusWalk(), 0);
    const JointData placed = root();
    for (int i = 0; i < 20; ++i) {
        Frame();
        EXPECT_EQ(c().GetStatusWalk(), 0);
    }
    EXPECT_EQ(root().mx, placed.mx);
    EXPECT_EQ(root().mz, placed.mz);
    EXPECT_EQ(root().ry, placed.ry);
    EXPECT_EQ(gait().gaitState, 3);
}

TEST_F(Locomotion, AWalkSpeedOfZeroTakesTheWalkUpButNeverEndsIt) {
    model().description.parameters["walk_speed"] = 0.0f;
    WalkSteps(2);
    for (int i = 0; i < 500; ++i)
        Frame();
    EXPECT_EQ(gait().gaitState, 2);
    EXPECT_EQ(gait().gaitPhase, 0.0f);
    EXPECT_EQ(c().GetStatusWalk(), 1);
    EXPECT_EQ(root().mz, 0.0f);
}

TEST_F(Locomotion, AWalkTakesTheRootHeightFromMotionCapture) {
    g().Mix().mocapDrivesRoot = 1;
    StepTo(0.0f, 0.3f);
    Frame();
    EXPECT_EQ(g().Mix().mocapDrivesRoot, 1) << "only a walk takes the root back";
    WalkSteps(2);
    Frame();
    EXPECT_EQ(g().Mix().mocapDrivesRoot, 0);
}

TEST_F(Locomotion, WalksToAPointArriveFromEveryHeading) {
    const struct {
        const char *name;
        float ratio, scale, speed;
    } cases[] = {
        {"60 fps", 1.0f, 1.0f, 1.0f},
        {"12 fps", 5.0f, 1.0f, 1.0f},
        // The steering gain would be 3.8 here: the heading would swing ever wider.
        {"12 fps, scale 2, speed 3", 5.0f, 2.0f, 3.0f},
    };
    for (const auto &row : cases) {
        SetRatio(row.ratio);
        for (int start = 0; start < 360; start += 45) {
            SCOPED_TRACE(testing::Message() << row.name << ", heading " << start);
            c().Position(0, 0, 0, 0, static_cast<float>(start), 0, row.scale,
                         E_CHARACTER_LOCATE_POSTURE_STANDING);
            const float stride = kStride * row.scale;
            // Three strides away along +z: straight behind at 180.
            WalkTo(0.0f, 3 * stride, row.speed);
            const int frames = WalkFrames(3000);
            EXPECT_LT(frames, 3000);
            EXPECT_EQ(c().GetStatusWalk(), 0);
            const float off = std::hypot(root().mx, root().mz - 3 * stride);
            EXPECT_LT(off, stride / 2);
            EXPECT_EQ(gait().gaitState, 3);
            for (int i = 0; i < 5; ++i)
                Frame();
            EXPECT_TRUE(LegsFinite(layer()));
        }
    }
}

// Turns and walks add up, so the heading leaves (-180, 180]; the walk still turns the short way
// round to its point (from 405, a point in the direction 190 lies 145 degrees up, not 215
// down). From -400 to 20 one turn's correction is enough; 0 to 90 needs none.
TEST_F(Locomotion, HeadingsBeyondOneTurnSteerTheShortWayRound) {
    const struct {
        float start, target, shortWay;
    } cases[] = {
        {405.0f, 190.0f, 145.0f}, {-315.0f, 190.0f, 145.0f}, {765.0f, -100.0f, -145.0f},
        {-400.0f, 20.0f, 60.0f},  {0.0f, 90.0f, 90.0f},
    };
    const float kDegToRad = 3.14159265f / 180.0f;
    for (const auto &row : cases) {
        SCOPED_TRACE(testing::Message() << "heading " << row.start << " to " << row.target);
        c().Position(0, 0, 0, 0, row.start, 0, 1, E_CHARACTER_LOCATE_POSTURE_STANDING);
        WalkTo(3.0f * std::sin(row.target * kDegToRad), 3.0f * std::cos(row.target * kDegToRad));
        Frame();
        const float turn = root().ry - row.start;
        EXPECT_GT(turn * row.shortWay, 0.0f) << "turned " << turn;
        EXPECT_LE(std::fabs(turn), std::fabs(row.shortWay));
        EXPECT_LT(WalkFrames(3000), 3000);
        EXPECT_NEAR(root().ry, row.start + row.shortWay, 10.0f);
    }
}

TEST_F(Locomotion, OfCommandsOfTheSameFrameTheLaterWins) {
    c().Sit(SitRequest());
    c().Stand(2, false);
    c().Jump(0, 0, 0.5f, 0, 0.2f, 4, 0, E_CHARACTER_JUMP_MODE_RELATIVE, false);
    Frame();
    EXPECT_EQ(gait().gaitRequest, 7);
    EXPECT_EQ(gait().gaitState, 10);
    EXPECT_FLOAT_EQ(gait().gaitPhaseSpeed, 4 * kPhaseUnit * 0.5f);
    // The jump ends, and with it the stand.
    for (int i = 0; i < 500 && gait().gaitState != 3; ++i)
        Frame();
    EXPECT_EQ(c().GetStatusJump(), 0);
    EXPECT_EQ(c().GetStatusStand(), 0);

    c().Sit(SitRequest());
    c().Stand(2, false);
    Frame();
    EXPECT_EQ(gait().gaitRequest, 6);
    EXPECT_EQ(gait().gaitState, 3);
    EXPECT_FLOAT_EQ(gait().gaitPhaseSpeed, 2 * kPhaseUnit);
}

TEST_F(Locomotion, AStopEndsAWalkAtItsNextStepEnd) {
    WalkTo(0.0f, 10.0f);
    for (int i = 0; i < 60; ++i)
        Frame();
    ASSERT_EQ(gait().gaitState, 1);
    c().Stop(1, false);
    Frame();
    EXPECT_EQ(c().GetStatusWalk(), 0);
    EXPECT_EQ(c().GetStatusStop(), 1);
    std::vector<int> states;
    for (int i = 0; i < 200 && c().GetStatusStop() == 1; ++i) {
        Frame();
        if (states.empty() || states.back() != gait().gaitState)
            states.push_back(gait().gaitState);
    }
    EXPECT_EQ(states.back(), 3);
    EXPECT_EQ(states[states.size() - 2], 4);
    EXPECT_LT(root().mz, 10.0f - kStride);
}

} // namespace

namespace {

TEST_F(Locomotion, TheFrameCountsFramesAtThePlayersTimeBase) {
    // 0.0494 of phase a frame at 60 fps: a step lasts the 21 frames that pass 1; a walk of two
    // steps is a start step, a walking step and a stop step, and ends in the frame after.
    const struct {
        int fps, frames;
    } cases[] = {{60, 3 * 21 + 1}, {24, 3 * 9 + 1}, {12, 3 * 5 + 1}};
    for (const auto &row : cases) {
        SCOPED_TRACE(row.fps);
        for (int i = 0; i < 5; ++i)
            QorvObject::SetVrate(row.fps);
        c().Position(0, 0, 0, 0, 0, 0, 1, E_CHARACTER_LOCATE_POSTURE_STANDING);
        WalkSteps(2);
        int frames = 0;
        while (c().GetStatusWalk() == 1 && frames < 1000) {
            c().Animation();
            ++frames;
        }
        EXPECT_EQ(frames, row.frames);
        // A frame's travel may be lost at each step end.
        EXPECT_NEAR(root().mz, kStride, 3 * kStride * kPhaseUnit * 60 / row.fps);
    }
}

} // namespace
