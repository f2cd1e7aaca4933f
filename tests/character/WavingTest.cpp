// Waving: which sequence each hand plays, the home pose that brings the arms back to where they
// were, the step speeds, a wave over a pose on the same joints, and what skip and degree do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PoseTestSupport.h"

using namespace qorv;
using qorvtest::kGiven;

namespace {

class Waving : public ::testing::Test, protected qorvtest::PoseCharacter {
protected:
    //! Frames until the wave ends (at most `limit`); the speed and type of each step as it
    //! starts.
    void WaveToTheEnd(int limit = 2000) {
        speeds.clear();
        types.clear();
        for (int frame = 0; frame < limit && c().GetStatusByebye(); ++frame) {
            const bool starting = s().byebye.nextStep == 1 || s().byebye.request == 1;
            Frame();
            if (starting && s().byebyePose.request == 0 && s().byebye.running &&
                s().byebyePose.running) {
                speeds.push_back(s().byebyePose.speed);
                types.push_back(s().byebyePose.type);
            }
        }
    }
    std::vector<float> speeds;
    std::vector<int> types;
};

const int kRUpper = E_JOINT_RSHOULDER, kRLower = E_JOINT_RELBOW, kRHand = E_JOINT_RWRIST;
const int kLUpper = E_JOINT_LSHOULDER, kLLower = E_JOINT_LELBOW, kLHand = E_JOINT_LWRIST;
const int kRight[] = {kRUpper, kRLower, kRHand};
const int kLeft[] = {kLUpper, kLLower, kLHand};

TEST_F(Waving, EachHandPlaysItsSequenceAndRedefinesItsHome) {
    const struct {
        int hand;
        const char *sequence;
        std::vector<int> homeJoints;
    } cases[] = {
        {E_CHARACTER_BYEBYE_HAND_RIGHT, "byebyeright", {kRUpper, kRLower, kRHand}},
        {E_CHARACTER_BYEBYE_HAND_BOTH,
         "byebyeboth",
         {kLUpper, kLLower, kLHand, kRUpper, kRLower, kRHand}},
        {7, "byebyeright", {kRUpper, kRLower, kRHand}},
        {-1, "byebyeright", {kRUpper, kRLower, kRHand}},
        {E_CHARACTER_BYEBYE_HAND_LEFT, "byebyeleft", {kLUpper, kLLower, kLHand, kRHand}},
    };
    for (const auto &k : cases) {
        PoseCharacter fresh;
        fresh.c().Byebye(static_cast<E_CHARACTER_BYEBYE_HAND>(k.hand), 1, 1, false);
        SCOPED_TRACE(k.sequence);
        EXPECT_EQ(fresh.s().byebye.sequence, fresh.a().FindSequence2(k.sequence));
        EXPECT_EQ(fresh.s().byebye.request, 1);
        EXPECT_EQ(fresh.c().GetStatusByebye(), 1);
        const PoseC *home = fresh.a().FindPose2("byebyehome");
        for (int joint = 0; joint < E_JOINT_COUNT; ++joint) {
            bool expected = false;
            for (int j : k.homeJoints)
                expected = expected || j == joint;
            EXPECT_EQ(home->IsDriven(joint), expected ? 1 : 0) << joint;
            if (expected) {
                EXPECT_EQ(home->IsComponentDriven(0, joint), 1);
                EXPECT_EQ(home->IsComponentDriven(3, joint), 0);
            }
        }
    }
}

TEST_F(Waving, StepSpeedsFollowTheWaveSpeed) {
    const struct {
        float speed, factor;
        float servo, swing, home;
    } cases[] = {
        {1, 1, 1.5f, 0.1f, 0.5f},
        {2, 1, 3.0f, 0.05f, 0.25f},
        {1, 2, 3.0f, 0.05f, 0.25f}, // the model's overall speed counts the same
        {0.5f, 1, 0.75f, 0.2f, 1.0f},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << k.speed << " x " << k.factor);
        a().SpeedFactor() = k.factor;
        c().Byebye(E_CHARACTER_BYEBYE_HAND_RIGHT, k.speed, 1, false);
        EXPECT_FLOAT_EQ(s().byebye.speed, k.speed * k.factor);
        WaveToTheEnd();
        EXPECT_EQ(c().GetStatusByebye(), 0);
        const std::vector<float> want = {k.servo, k.swing, k.swing, k.swing,
                                         k.swing, k.swing, k.home};
        ASSERT_EQ(speeds.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_FLOAT_EQ(speeds[i], want[i]) << "step " << i;
        EXPECT_EQ(types, (std::vector<int>{0, 1, 1, 1, 1, 1, 2}));
    }
}

TEST_F(Waving, TheArmComesBackToWhereItWasWhenTheWaveWasCommanded) {
    // The arm as the frame left it: the values the home pose records are the body's.
    const float right[3][3] = {{-5, 2, 10}, {-15, 0, 0}, {0, 8, -3}};
    for (int i = 0; i < 3; ++i) {
        man().joints[kRight[i]].rx = right[i][0];
        man().joints[kRight[i]].ry = right[i][1];
        man().joints[kRight[i]].rz = right[i][2];
    }
    c().Byebye(E_CHARACTER_BYEBYE_HAND_RIGHT, 1, 1, false);
    // Later changes to the body do not move the home.
    man().joints[kRUpper].rx = 40;
    Frame();
    // The first step raises the arm by servo towards "byebyer1": 30 % of the way at 60 fps.
    EXPECT_NEAR(s().pose.poseLayer.joints[kRLower].rx, -110 * 0.3, 1e-4);
    bool swung = false;
    for (int frame = 0; frame < 2000 && c().GetStatusByebye(); ++frame) {
        Frame();
        swung = swung || s().pose.poseLayer.joints[kRLower].ry < -19.9f;
    }
    EXPECT_TRUE(swung);
    EXPECT_EQ(c().GetStatusByebye(), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(s().pose.poseLayer.joints[kRight[i]].rx, right[i][0], 1e-4) << i;
        EXPECT_NEAR(s().pose.poseLayer.joints[kRight[i]].ry, right[i][1], 1e-4) << i;
        EXPECT_NEAR(s().pose.poseLayer.joints[kRight[i]].rz, right[i][2], 1e-4) << i;
    }
}

TEST_F(Waving, LeftThenRightBringsTheLeftArmHomeToo) {
    const float left[3] = {-7, -25, 12}; // rx of the left upper arm, lower arm, hand
    for (int i = 0; i < 3; ++i)
        man().joints[kLeft[i]].rx = left[i];
    c().Byebye(E_CHARACTER_BYEBYE_HAND_LEFT, 4, 1, false);
    WaveToTheEnd();
    ASSERT_EQ(c().GetStatusByebye(), 0);
    // Somewhere else now; the right-hand wave leaves the left arm alone until its home step.
    for (int i = 0; i < 3; ++i) {
        man().joints[kLeft[i]].rx = 33;
        s().pose.poseLayer.joints[kLeft[i]].rx = 33;
    }
    c().Byebye(E_CHARACTER_BYEBYE_HAND_RIGHT, 4, 1, false);
    const PoseC *home = a().FindPose2("byebyehome");
    for (int joint : {kLUpper, kLLower, kLHand, kRUpper, kRLower, kRHand})
        EXPECT_EQ(home->IsDriven(joint), 1) << joint;
    for (int frame = 0; frame < 2000 && s().byebye.step < 6; ++frame) {
        Frame();
        ASSERT_FLOAT_EQ(s().pose.poseLayer.joints[kLUpper].rx, 33);
    }
    WaveToTheEnd();
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(s().pose.poseLayer.joints[kLeft[i]].rx, left[i], 1e-4) << i;
}

TEST_F(Waving, AWaveWinsOverAPoseOnTheSameJoints) {
    Rotation("arm", "RightUpperArm", 50, 0, 0);
    c().Pose("arm", 5, E_CHARACTER_POSE_TYPE_SERVO, false);
    c().Byebye(E_CHARACTER_BYEBYE_HAND_RIGHT, 1, 1, false);
    Frame();
    // The pose puts the joint at 50; the wave's servo then takes 30 % of the way to −20.
    EXPECT_FLOAT_EQ(s().pose.poseLayer.joints[kRUpper].rx, 50 + (-20 - 50) * 0.3f);
}

TEST_F(Waving, SkipAndDegreeChangeNothing) {
    const PoseC *home = a().FindPose2("byebyehome");
    man().joints[kLHand].rx = 9;
    c().Byebye(E_CHARACTER_BYEBYE_HAND_BOTH, 1, 1, true);
    EXPECT_EQ(s().byebye.request, 0);
    EXPECT_EQ(s().byebye.speed, 0.0f);
    EXPECT_EQ(c().GetStatusByebye(), 0);
    EXPECT_EQ(home->IsDriven(kLHand), 0);
    // A wave in progress keeps going through a skipped one.
    c().Byebye(E_CHARACTER_BYEBYE_HAND_RIGHT, 1, 1, false);
    Frame();
    c().Byebye(E_CHARACTER_BYEBYE_HAND_LEFT, 3, 1, true);
    EXPECT_EQ(s().byebye.sequence, a().FindSequence2("byebyeright"));
    EXPECT_EQ(s().byebye.speed, 1.0f);
    EXPECT_EQ(c().GetStatusByebye(), 1);

    // Two characters waving with different degrees move the same.
    PoseCharacter one, two;
    one.c().Byebye(E_CHARACTER_BYEBYE_HAND_BOTH, 2, 0, false);
    two.c().Byebye(E_CHARACTER_BYEBYE_HAND_BOTH, 2, 25, false);
    for (int frame = 0; frame < 60; ++frame) {
        one.Frame();
        two.Frame();
    }
    for (int joint = 0; joint < E_JOINT_COUNT; ++joint) {
        EXPECT_EQ(one.s().pose.poseLayer.joints[joint].rx, two.s().pose.poseLayer.joints[joint].rx);
        EXPECT_EQ(one.s().pose.poseLayer.joints[joint].rz, two.s().pose.poseLayer.joints[joint].rz);
    }
    EXPECT_EQ(one.s().byebye.step, two.s().byebye.step);
}

} // namespace
