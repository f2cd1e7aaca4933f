// The built-in poses and sequences every character defines when it is made, written out here as
// data and compared with the character's lists both ways: all of these, and nothing else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PoseTestSupport.h"

using namespace qorv;

namespace {

// Checks the poses and sequences of a newly made character against tables written out below. A
// test first asserts that list and table are equally long, which rules out extra entries and
// bounds the loop, then compares entry by entry, so the order of the tables counts. The poses go
// through ExpectPose, which looks at undriven joints too. googletest makes a new fixture for each
// test, so the joint one test moves is not seen by the others.
class BuiltInActions : public ::testing::Test, protected qorvtest::PoseCharacter {};

const int S = E_CHARACTER_POSE_TYPE_SERVO;
const int U = E_CHARACTER_POSE_TYPE_UNIFORM;
const int Gr = E_CHARACTER_POSE_TYPE_GRAVITY;

//! One joint of a built-in pose: rotations with a driven flag each; moves are never driven.
//! Values marked "current" (driven, state 1) are 0 on a fresh character.
struct Joint {
    // ExpectPose looks this index up among 0 to E_JOINT_COUNT - 1. If a pose listed a joint twice,
    // the later entry would be the one compared.
    int joint;
    // A value is compared where its flag below is 1. With the flag at 0 the number here is a mere
    // filler.
    float rx, ry, rz;
    // The flags are compared as numbers with what IsComponentDriven returns, so they must be
    // exactly 0 or 1.
    int rxOn, ryOn, rzOn;
};

// A joint left out of the list is a claim too: it must not be driven.
struct Pose {
    const char *name;
    std::vector<Joint> joints;
};

const int kHead = E_JOINT_HEAD;
const int kRUpper = E_JOINT_RSHOULDER, kRLower = E_JOINT_RELBOW, kRHand = E_JOINT_RWRIST;
const int kLUpper = E_JOINT_LSHOULDER, kLLower = E_JOINT_LELBOW, kLHand = E_JOINT_LWRIST;

// The rows stand in the order the character defines them. A 0 with flag 1 differs from a 0 with
// flag 0: "headwell" turns rx to 0, while "headturnleft" leaves rx alone. The left wave mirrors
// the right one by keeping rx and negating ry and rz: the hand's 0, 40, -40 becomes 0, -40, 40.
// The poses for both hands are the right arm's three joints followed by the left arm's.
const std::vector<Pose> kPoses = {
    {"home", {{kHead, 0, 0, 0, 1, 1, 1}}},
    {"headturnleft", {{kHead, 0, 20, 0, 0, 1, 0}}},
    {"headturnright", {{kHead, 0, -20, 0, 0, 1, 0}}},
    {"headnod", {{kHead, 20, 0, 0, 1, 0, 0}}},
    {"headnod2", {{kHead, 15, 0, 0, 1, 0, 0}}},
    {"headwell", {{kHead, 0, 5, 10, 1, 1, 1}}},
    {"byebyer1",
     {{kRUpper, -20, 0, -30, 1, 1, 1},
      {kRLower, -110, 0, 0, 1, 1, 1},
      {kRHand, 0, 40, -40, 1, 1, 1}}},
    {"byebyer2",
     {{kRUpper, -20, 0, -30, 1, 1, 1},
      {kRLower, -100, -20, 0, 1, 1, 1},
      {kRHand, 0, 20, -40, 1, 1, 1}}},
    {"byebyel1",
     {{kLUpper, -20, 0, 30, 1, 1, 1},
      {kLLower, -110, 0, 0, 1, 1, 1},
      {kLHand, 0, -40, 40, 1, 1, 1}}},
    {"byebyel2",
     {{kLUpper, -20, 0, 30, 1, 1, 1},
      {kLLower, -100, 20, 0, 1, 1, 1},
      {kLHand, 0, -20, 40, 1, 1, 1}}},
    {"byebyeb1",
     {{kRUpper, -20, 0, -30, 1, 1, 1},
      {kRLower, -110, 0, 0, 1, 1, 1},
      {kRHand, 0, 40, -40, 1, 1, 1},
      {kLUpper, -20, 0, 30, 1, 1, 1},
      {kLLower, -110, 0, 0, 1, 1, 1},
      {kLHand, 0, -40, 40, 1, 1, 1}}},
    {"byebyeb2",
     {{kRUpper, -20, 0, -30, 1, 1, 1},
      {kRLower, -100, -20, 0, 1, 1, 1},
      {kRHand, 0, 20, -40, 1, 1, 1},
      {kLUpper, -20, 0, 30, 1, 1, 1},
      {kLLower, -100, 20, 0, 1, 1, 1},
      {kLHand, 0, -20, 40, 1, 1, 1}}},
    {"byebyehome", {{kRHand, 0, 0, 0, 1, 1, 1}}},
};

// One entry of a sequence. It refers to its pose by name, so the name must match a row of kPoses
// letter by letter.
struct Step {
    const char *pose;
    float speed;
    int type;
};

struct Sequence {
    const char *name;
    std::vector<Step> steps;
};

// The three waves share one shape of seven steps: the first pose at 1.5, five changes between the
// two poses at 0.1, then "byebyehome" at 0.5.
const std::vector<Sequence> kSequences = {
    {"no", {{"headturnleft", 0.2f, Gr}, {"headturnright", 0.2f, U}, {"home", 1.0f, S}}},
    {"nono",
     {{"headturnleft", 0.2f, Gr},
      {"headturnright", 0.2f, U},
      {"headturnleft", 0.2f, U},
      {"headturnright", 0.2f, U},
      {"home", 1.0f, S}}},
    {"nod", {{"headnod", 0.2f, U}, {"home", 0.2f, U}}},
    {"nodnod", {{"headnod", 0.2f, U}, {"home", 0.2f, U}, {"headnod2", 0.2f, U}, {"home", 0.2f, U}}},
    {"well", {{"headwell", 0.5f, S}, {"home", 0.5f, S}}},
    {"byebyeright",
     {{"byebyer1", 1.5f, S},
      {"byebyer2", 0.1f, U},
      {"byebyer1", 0.1f, U},
      {"byebyer2", 0.1f, U},
      {"byebyer1", 0.1f, U},
      {"byebyer2", 0.1f, U},
      {"byebyehome", 0.5f, Gr}}},
    {"byebyeleft",
     {{"byebyel1", 1.5f, S},
      {"byebyel2", 0.1f, U},
      {"byebyel1", 0.1f, U},
      {"byebyel2", 0.1f, U},
      {"byebyel1", 0.1f, U},
      {"byebyel2", 0.1f, U},
      {"byebyehome", 0.5f, Gr}}},
    {"byebyeboth",
     {{"byebyeb1", 1.5f, S},
      {"byebyeb2", 0.1f, U},
      {"byebyeb1", 0.1f, U},
      {"byebyeb2", 0.1f, U},
      {"byebyeb1", 0.1f, U},
      {"byebyeb2", 0.1f, U},
      {"byebyehome", 0.5f, Gr}}},
};

// Walks over the joints of the character rather than those of the table, so that a joint driven by
// mistake fails as well.
void ExpectPose(const PoseC &pose, const Pose &expected) {
    SCOPED_TRACE(expected.name);
    for (int joint = 0; joint < E_JOINT_COUNT; ++joint) {
        const Joint *want = nullptr;
        for (const Joint &j : expected.joints) {
            if (j.joint == joint)
                want = &j;
        }
        EXPECT_EQ(pose.IsDriven(joint), want ? 1 : 0) << "joint " << joint;
        // An undriven joint has nothing more to compare, and want is null here.
        if (!want)
            continue;
        const JointData &d = pose.GetDefined().joints[joint];
        const float values[3] = {want->rx, want->ry, want->rz};
        const int on[3] = {want->rxOn, want->ryOn, want->rzOn};
        const float got[3] = {d.rx, d.ry, d.rz};
        for (int c = 0; c < 3; ++c) {
            // Components 0 to 2 are rx, ry and rz; the loop below takes 3 to 5, the moves.
            EXPECT_EQ(pose.IsComponentDriven(c, joint), on[c]) << "joint " << joint << " r" << c;
            if (on[c]) {
                // Exact equality holds because the tables' angles are whole numbers, which a float
                // stores without rounding.
                EXPECT_EQ(got[c], values[c]) << "joint " << joint << " r" << c;
            }
        }
        for (int c = 3; c < 6; ++c)
            EXPECT_EQ(pose.IsComponentDriven(c, joint), 0) << "joint " << joint << " m" << c;
        EXPECT_EQ(pose.IsRelative(joint), 0);
    }
}

TEST_F(BuiltInActions, EveryBuiltInPoseInDefinitionOrderAndNoOther) {
    // ASSERT, not EXPECT: with unequal counts the loop would index past the end of a list.
    ASSERT_EQ(a().Pose2Count(), static_cast<int>(kPoses.size()));
    for (std::size_t i = 0; i < kPoses.size(); ++i) {
        PoseC *pose = a().Pose2(static_cast<int>(i));
        ASSERT_NE(pose, nullptr);
        EXPECT_STREQ(pose->GetNameC(), kPoses[i].name) << "entry " << i;
        ExpectPose(*pose, kPoses[i]);
        // Looking up the name must lead to the very same object as the index, since sequences find
        // their poses by name.
        EXPECT_EQ(a().FindPose2(kPoses[i].name), pose);
    }
}

TEST_F(BuiltInActions, EveryBuiltInSequenceInDefinitionOrderAndNoOther) {
    ASSERT_EQ(a().Sequence2Count(), static_cast<int>(kSequences.size()));
    for (std::size_t i = 0; i < kSequences.size(); ++i) {
        const Sequence &want = kSequences[i];
        SequencePose *sequence = a().Sequence2(static_cast<int>(i));
        ASSERT_NE(sequence, nullptr);
        SCOPED_TRACE(want.name);
        EXPECT_STREQ(sequence->GetNameC(), want.name);
        // Stops before the step loop when the lengths differ, so k stays inside the sequence.
        ASSERT_EQ(sequence->GetCount(), static_cast<int>(want.steps.size()));
        for (std::size_t k = 0; k < want.steps.size(); ++k) {
            EXPECT_STREQ(sequence->GetPoseName(static_cast<int>(k)), want.steps[k].pose) << k;
            // Both sides are floats made from the same kind of literal. Against the double 0.2 the
            // comparison would fail, as 0.2f is slightly larger.
            EXPECT_EQ(sequence->GetSpeed(static_cast<int>(k)), want.steps[k].speed) << k;
            EXPECT_EQ(sequence->GetType(static_cast<int>(k)), want.steps[k].type) << k;
        }
    }
}

TEST_F(BuiltInActions, TheWavesHomeTakesTheRightHandAsItIsWhenTheCharacterIsMade) {
    // On a fresh character that is 0; the pose keeps it even after the hand has moved.
    man().joints[E_JOINT_RWRIST].ry = 25;
    PoseC *home = a().FindPose2("byebyehome");
    ASSERT_NE(home, nullptr);
    // The target is made from a hand that already stands at 25. A pose that read the current angle
    // only now would give 25 instead of 0.
    home->MakeTarget(man());
    EXPECT_EQ(home->GetTarget().joints[E_JOINT_RWRIST].ry, 0.0f);
}

// The lists without the 2 in their names are separate from the built-in ones: they begin with one
// pose that drives no joint and with no sequence.
TEST_F(BuiltInActions, TheScriptsListsStartEmpty) {
    EXPECT_EQ(a().PoseCount(), 1);
    EXPECT_EQ(a().SequenceCount(), 0);
    for (int joint = 0; joint < E_JOINT_COUNT; ++joint)
        EXPECT_EQ(a().Pose(0)->IsDriven(joint), 0);
}

} // namespace
