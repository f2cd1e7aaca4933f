// The gait state machine: which request starts which motion, the phase step and its limits,
// the step ends, the order of the states of each motion, and legs that stay numbers when the
// hip comes nearer the ankle than the bones reach. sep30 on the NULL driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "GaitTestSupport.h"

using namespace qorv;
using namespace qorvtest;

namespace {

class GaitStates : public ::testing::Test, protected GaitCharacter {
protected:
    //! The states the frames pass through until the gait stands or sits again and the
    //! commands are over (at most `limit` frames), each once however long it lasts.
    std::vector<int> States(int limit = 2000) {
        std::vector<int> seen;
        for (int i = 0; i < limit; ++i) {
            Frame();
            const int state = gait().gaitState;
            if (seen.empty() || seen.back() != state)
                seen.push_back(state);
            const bool busy = c().GetStatusWalk() || c().GetStatusStep() || c().GetStatusStand() ||
                              c().GetStatusJump() || c().GetStatusStop();
            if ((state == 3 || state == 8) && !busy)
                break;
        }
        return seen;
    }
};

TEST_F(GaitStates, RequestsStartMotionsFromStandingAndSeatedOnly) {
    const struct {
        int state, request, next;
    } cases[] = {
        {3, 0, 3}, {3, 1, 2}, {3, 2, 2}, {3, 3, 5}, {3, 4, 3}, {3, 5, 7}, {3, 6, 3},   {3, 7, 10},
        {3, 9, 3}, {8, 0, 8}, {8, 1, 9}, {8, 2, 9}, {8, 3, 9}, {8, 4, 8}, {8, 5, 8},   {8, 6, 9},
        {8, 7, 9}, {8, 9, 8}, {1, 3, 1}, {1, 7, 1}, {5, 1, 5}, {2, 5, 2}, {12, 1, 12}, {7, 6, 7},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(testing::Message() << row.state << " " << row.request);
        gait().gaitState = row.state;
        gait().gaitRequest = row.request;
        gait().gaitPhase = 0.5f;
        gait().gaitPhaseSpeed = 0.0f; // no step ends
        g().Smachine();
        EXPECT_EQ(gait().gaitState, row.next);
        EXPECT_EQ(gait().gaitRequest, row.request);
    }
}

TEST_F(GaitStates, APhaseStepIsCutTo09AndTripledInTheLanding) {
    // A skipping sit's speed of 1000: each state of the motion lasts two frames.
    gait().gaitRequest = 1;
    gait().gaitPhaseSpeed = 1000.0f * kPhaseUnit;
    gait().gaitStride = kStride;
    gait().gaitHipHeight = kWaist - kFoot;
    g().Smachine();
    EXPECT_EQ(gait().gaitState, 2);
    EXPECT_FLOAT_EQ(gait().gaitPhase, 0.9f);
    g().Smachine();
    EXPECT_EQ(gait().gaitState, 1);
    EXPECT_EQ(gait().gaitPhase, 0.0f);

    // At 24 frames a second a phase speed of 0.5 would step 1.25.
    SetRatio(2.5f);
    gait().gaitPhaseSpeed = 0.5f;
    g().Smachine();
    EXPECT_FLOAT_EQ(gait().gaitPhase, 0.9f);

    // The landing triples the cut step: 2.7 ends it in its first frame.
    gait().gaitState = 12;
    gait().gaitRequest = 7;
    gait().gaitPhase = 0.0f;
    gait().gaitPhaseSpeed = 1000.0f * kPhaseUnit;
    g().Smachine();
    EXPECT_EQ(gait().gaitState, 3);
    EXPECT_EQ(gait().gaitRequest, 0);
    EXPECT_EQ(gait().gaitPhase, 0.0f);
    // A landing step of 0.3 becomes 0.9.
    gait().gaitState = 12;
    gait().gaitPhaseSpeed = 0.3f / 2.5f;
    g().Smachine();
    EXPECT_EQ(gait().gaitState, 12);
    EXPECT_NEAR(gait().gaitPhase, 0.9f, 1e-6);
}

TEST_F(GaitStates, APhaseOfExactlyOneDoesNotEndTheStepAndTheOvershootIsDropped) {
    gait().gaitState = 1;
    gait().gaitRequest = 1;
    gait().gaitStride = kStride;
    gait().gaitHipHeight = kWaist - kFoot;
    gait().gaitPhase = 0.75f;
    gait().gaitPhaseSpeed = 0.25f; // exact in binary
    gait().swingFoot = 0;
    g().Smachine();
    EXPECT_EQ(gait().gaitPhase, 1.0f);
    EXPECT_EQ(gait().stepCounter, 0);
    EXPECT_EQ(gait().swingFoot, 0);
    g().Smachine();
    EXPECT_EQ(gait().gaitPhase, 0.0f);
    EXPECT_EQ(gait().stepCounter, 1);
    EXPECT_EQ(gait().swingFoot, 1);
    EXPECT_EQ(gait().gaitState, 1);
    g().Smachine();
    EXPECT_EQ(gait().gaitPhase, 0.25f);
}

TEST_F(GaitStates, TheWalkingFootReachesHalfAStrideAtBothEnds) {
    // The hip is half the swinging foot's way: a quarter stride behind at 0, ahead at 1.
    const float strides[] = {kStride, -kStride, 1.7f};
    for (float stride : strides) {
        SCOPED_TRACE(stride);
        gait().gaitState = 1;
        gait().gaitRequest = 1;
        gait().gaitStride = stride;
        gait().gaitHipHeight = kWaist - kFoot;
        gait().gaitPhaseSpeed = 0.0f;
        gait().gaitPhase = 0.0f;
        g().Smachine();
        EXPECT_NEAR(gait().prevHipForward, -stride / 4.0f, 1e-6);
        gait().gaitPhase = 1.0f;
        g().Smachine();
        EXPECT_NEAR(gait().prevHipForward, stride / 4.0f, 1e-6);
        gait().gaitPhase = 0.5f;
        g().Smachine();
        EXPECT_NEAR(gait().prevHipForward, 0.0f, 1e-6);
    }
}

TEST_F(GaitStates, TheMotionsRunTheirStatesInOrder) {
    EXPECT_EQ(States(), (std::vector<int>{3}));

    WalkSteps(4);
    EXPECT_EQ(States(), (std::vector<int>{2, 1, 4, 3}));
    EXPECT_EQ(gait().stepCounter, 4);

    StepTo(root().mx + 0.1f, root().mz + 0.3f);
    EXPECT_EQ(States(), (std::vector<int>{5, 6, 3}));
    EXPECT_EQ(gait().gaitRequest, 0);

    c().Sit(SitRequest());
    EXPECT_EQ(States(), (std::vector<int>{7, 8}));
    c().Stand(1, false);
    EXPECT_EQ(States(), (std::vector<int>{9, 3}));

    c().Jump(0, 0, 0.5f, 0, 0.3f, 1, 0, E_CHARACTER_JUMP_MODE_RELATIVE, false);
    EXPECT_EQ(States(), (std::vector<int>{10, 11, 12, 3}));
    EXPECT_EQ(gait().gaitRequest, 0);

    // Seated, a walk first stands the character up, then starts from standing.
    c().Sit(SitRequest());
    EXPECT_EQ(States(), (std::vector<int>{7, 8}));
    WalkSteps(1);
    EXPECT_EQ(States(), (std::vector<int>{9, 3, 2, 4, 3}));
}

TEST_F(GaitStates, AStopDuringTheStartStepLeavesTheRootWhereItIs) {
    WalkSteps(6);
    Frame();
    for (int i = 0; i < 5; ++i)
        Frame();
    ASSERT_EQ(gait().gaitState, 2);
    c().Stop(1, false);
    float z = root().mz;
    std::vector<int> states;
    for (int i = 0; i < 200 && gait().gaitState != 3; ++i) {
        Frame();
        if (states.empty() || states.back() != gait().gaitState)
            states.push_back(gait().gaitState);
        // The hip goes on from a quarter stride behind the new stance foot: never back.
        EXPECT_GE(root().mz, z - 1e-6f) << i;
        z = root().mz;
    }
    EXPECT_EQ(states, (std::vector<int>{2, 4, 3}));
    // The start step's quarter stride and the stop step's, within a frame's travel.
    EXPECT_NEAR(root().mz, kStride / 2.0f, kStride * kPhaseUnit);
    EXPECT_EQ(c().GetStatusWalk(), 0);
    EXPECT_EQ(c().GetStatusStop(), 0);
}

TEST_F(GaitStates, ABackwardStrideWalksTheSameProfilesBackward) {
    std::vector<float> forward;
    WalkSteps(3);
    while (c().GetStatusWalk() == 1 && forward.size() < 1000) {
        Frame();
        forward.push_back(root().mz);
    }
    c().Position(0, 0, 0, 0, 0, 0, 1, E_CHARACTER_LOCATE_POSTURE_STANDING);
    WalkSteps(-3);
    for (size_t i = 0; i < forward.size(); ++i) {
        Frame();
        EXPECT_NEAR(root().mz, -forward[i], 1e-5) << i;
        EXPECT_NEAR(root().mx, 0.0f, 1e-6) << i;
        EXPECT_TRUE(LegsFinite(layer())) << i;
    }
    EXPECT_EQ(c().GetStatusWalk(), 0);
    EXPECT_NEAR(forward.back(), 3 * kStride / 2, 0.05f);
}

TEST_F(GaitStates, TheSwingAnglesKeepTheirLastValuesAtRest) {
    WalkRequest walk;
    walk.steps = 2;
    walk.gait.chestSwing = 10;
    walk.gait.armSwing = 20;
    walk.gait.hipSwing = 0;
    walk.gait.headSwing = 30;
    c().Walk(walk);
    float last[4] = {};
    for (int n = 0; n < 1000 && (gait().gaitState != 3 || c().GetStatusWalk() == 1); ++n) {
        const float before[4] = {gait().armSwingLeft(), gait().armSwingRight(),
                                 gait().chestSwingAngle(), gait().headSwingAngle()};
        Frame();
        if (gait().gaitState == 3) {
            for (int i = 0; i < 4; ++i)
                last[i] = before[i];
        }
    }
    // The stop step's last frame: a small part of each amplitude, left and right opposite.
    EXPECT_NE(last[0], 0.0f);
    EXPECT_EQ(last[0], -last[1]);
    EXPECT_LT(std::fabs(last[0]), 20.0f * 0.05f);
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_EQ(gait().armSwingLeft(), last[0]);
    EXPECT_EQ(gait().armSwingRight(), last[1]);
    EXPECT_EQ(gait().chestSwingAngle(), last[2]);
    EXPECT_EQ(gait().headSwingAngle(), last[3]);
}

TEST_F(GaitStates, StandingAndSeatedWriteNothing) {
    // Placing is not undone while the character stands or sits.
    c().Position(2, 0.5f, -1, 0, 30, 0, 1, E_CHARACTER_LOCATE_POSTURE_STANDING);
    root().mx = 7.0f;
    layer().joints[E_JOINT_LKNEE].rx = 12.0f;
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(root().mx, 7.0f);
    EXPECT_EQ(layer().joints[E_JOINT_LKNEE].rx, 12.0f);
    c().Position(1, 0, 1, 0, 0, 0, 1, E_CHARACTER_LOCATE_POSTURE_SITTING);
    const JointData seated = root();
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(root().mx, seated.mx);
    EXPECT_EQ(root().my, seated.my);
    EXPECT_EQ(root().mz, seated.mz);
    EXPECT_EQ(gait().gaitState, 8);
}

TEST_F(GaitStates, HipsNearerTheAnkleThanTheBonesReachGiveFoldedLegs) {
    // Thigh .45 and shin .40 cannot bring the hip nearer the ankle than .05.
    struct Motion {
        const char *name;
        std::function<void()> start;
    };
    const Motion motions[] = {
        {"sit at .02 over the ankle",
         [this] {
             SitRequest sit;
             sit.hipLevel = 0.02f;
             sit.hipPosition = 0.0f;
             c().Sit(sit);
         }},
        {"jump with a crouch of .01",
         [this] {
             a().Body().sitHipLevel = 0.01f;
             c().Jump(0, 0, 0.4f, 0, 0.2f, 1, 0, E_CHARACTER_JUMP_MODE_RELATIVE, false);
         }},
    };
    for (const Motion &motion : motions) {
        SCOPED_TRACE(motion.name);
        motion.start();
        float deepest = 0.0f;
        for (int i = 0; i < 400; ++i) {
            Frame();
            ASSERT_TRUE(LegsFinite(layer())) << i;
            for (int knee : {E_JOINT_LKNEE, E_JOINT_RKNEE}) {
                EXPECT_GE(layer().joints[knee].rx, 0.0f);
                EXPECT_LE(layer().joints[knee].rx, 180.0f);
                deepest = std::max(deepest, layer().joints[knee].rx);
            }
            if (gait().gaitState == 8 || (gait().gaitState == 3 && i > 0))
                break;
        }
        // Folded shut at the bottom.
        EXPECT_FLOAT_EQ(deepest, 180.0f);
        if (gait().gaitState == 8) {
            c().Stand(1, false);
            States();
        }
        EXPECT_EQ(gait().gaitState, 3);
    }
}

} // namespace

TEST_F(GaitStates, CommandsOverriddenInTheirFrameEndTheirWaits) {
    using Command = std::function<void(Character &)>;
    const Command sit = [](Character &c) { c.Sit(SitRequest()); };
    const Command stand = [](Character &c) { c.Stand(1.0f, false); };
    const Command stop = [](Character &c) { c.Stop(1.0f, false); };
    const Command jump = [](Character &c) {
        c.Jump(0, 0, 0.2f, 0, 0.1f, 1.0f, 0, E_CHARACTER_JUMP_MODE_RELATIVE, false);
    };
    const struct {
        const char *name;
        std::vector<Command> commands; // all in one frame, from standing
        int rest; // the state the gait comes to rest in: the later line has the legs
    } cases[] = {
        {"sit and stand", {sit, stand}, 3},
        {"stand and sit", {stand, sit}, 8},
        {"sit and jump", {sit, jump}, 3},
        {"stop and sit", {stop, sit}, 8},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        for (const Command &command : row.commands)
            command(c());
        States();
        // A few frames more: nothing is left waiting.
        for (int i = 0; i < 5; ++i)
            Frame();
        EXPECT_EQ(gait().gaitState, row.rest);
        EXPECT_EQ(c().GetStatusSit(), 0);
        EXPECT_EQ(c().GetStatusStand(), 0);
        EXPECT_EQ(c().GetStatusStop(), 0);
        EXPECT_EQ(c().GetStatusJump(), 0);
        // Back to standing for the next row.
        c().Stand(1000.0f, true);
        States();
        ASSERT_EQ(gait().gaitState, 3);
    }
}

TEST_F(GaitStates, ASkippedStopEndsAPointWalk) {
    WalkTo(0.0f, 5.0f);
    for (int i = 0; i < 40; ++i)
        Frame();
    ASSERT_EQ(c().GetStatusWalk(), 1);
    c().Stop(1.0f, true);
    Frame();
    EXPECT_EQ(c().GetStatusWalk(), 0);
    EXPECT_EQ(c().GetStatusStop(), 0);
    EXPECT_EQ(gait().gaitState, 3);
}
