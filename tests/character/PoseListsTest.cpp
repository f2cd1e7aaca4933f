// The character's pose and sequence lists and the commands that fill and start them: lookups,
// the default pose's word, extending definitions, full lists, and what each command stores.
#include <gtest/gtest.h>

#include <string>

#include "PoseTestSupport.h"
#include "foundation/Log.h"

using namespace qorv;
using qorvtest::kFree;
using qorvtest::kGiven;

namespace {

// Each test gets a new character whose pose list already holds the default pose as entry 0. The
// first script pose therefore becomes entry 1 and brings the count to 2, while the list of
// sequences starts empty.
class PoseLists : public ::testing::Test, protected qorvtest::PoseCharacter {};

TEST_F(PoseLists, DefaultWinsOverAScriptPoseOfThatName) {
    Rotation("default", "Head", 10, 0, 0);
    EXPECT_EQ(a().PoseCount(), 2);
    // The word "default" is tested before the names are searched, so the command takes entry 0
    // although a script pose of that name exists.
    c().Pose("default", 1, E_CHARACTER_POSE_TYPE_SERVO, false);
    EXPECT_EQ(s().pose.isDefault, 1);
    EXPECT_EQ(s().pose.target, a().Pose(0));
    c().Pose("p", 1, E_CHARACTER_POSE_TYPE_SERVO, false); // unknown: nothing changes
    EXPECT_EQ(s().pose.isDefault, 1);
    Rotation("p", "Head", 1, 0, 0);
    c().Pose("p", 1, E_CHARACTER_POSE_TYPE_SERVO, false);
    EXPECT_EQ(s().pose.isDefault, 0);
    EXPECT_EQ(s().pose.target, a().FindPose("p"));
}

TEST_F(PoseLists, EntryZeroIsNeverFoundByName) {
    EXPECT_STREQ(a().Pose(0)->GetNameC(), "");
    // Entry 0 has an empty name too, so a search that began there would return the default pose.
    EXPECT_EQ(a().FindPose(""), nullptr);
    // A script pose with the empty name is a pose of its own.
    Rotation("", "Head", 1, 2, 3);
    EXPECT_EQ(a().PoseCount(), 2);
    EXPECT_EQ(a().FindPose(""), a().Pose(1));
    // The definition went to the new entry 1; had it landed in the default pose, the head would be
    // driven here.
    EXPECT_EQ(a().Pose(0)->IsDriven(E_JOINT_HEAD), 0);
}

TEST_F(PoseLists, RedefinitionsExtendPosesAndSequences) {
    Rotation("wave", "Head", 10, 0, 0);
    Rotation("wave", "Chest", 5, 0, 0);
    Rotation("wave", "Head", 12, 0, 0);
    // Three definitions but one new pose: the second adds the chest, and the third replaces the
    // head's 10 with 12.
    EXPECT_EQ(a().PoseCount(), 2);
    PoseC *wave = a().FindPose("wave");
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->IsDriven(E_JOINT_CHEST), 1);
    EXPECT_EQ(wave->GetDefined().joints[E_JOINT_HEAD].rx, 12.0f);

    c().Definesequencepose("s", "wave", 0.7f, E_CHARACTER_POSE_TYPE_UNIFORM);
    c().Definesequencepose("s", "default", 2.5f, E_CHARACTER_POSE_TYPE_GRAVITY);
    c().Definesequencepose("s", "nothing", 1, E_CHARACTER_POSE_TYPE_SERVO);
    EXPECT_EQ(a().SequenceCount(), 1);
    SequencePose *s = a().FindSequence("s");
    ASSERT_NE(s, nullptr);
    // The third step named a pose that does not exist, so it was left out and the count stays at
    // 2.
    ASSERT_EQ(s->GetCount(), 2);
    EXPECT_STREQ(s->GetPoseName(0), "wave");
    EXPECT_EQ(s->GetSpeed(0), 0.7f); // as given, not times the speed factor
    EXPECT_EQ(s->GetType(0), E_CHARACTER_POSE_TYPE_UNIFORM);
    EXPECT_STREQ(s->GetPoseName(1), "default");
    EXPECT_EQ(s->GetType(1), E_CHARACTER_POSE_TYPE_GRAVITY);
    // A step with an unknown pose still makes the sequence.
    c().Definesequencepose("empty", "nothing", 1, E_CHARACTER_POSE_TYPE_SERVO);
    ASSERT_NE(a().FindSequence("empty"), nullptr);
    EXPECT_EQ(a().FindSequence("empty")->GetCount(), 0);
    // The script's lists and the built-in ones are apart.
    EXPECT_EQ(a().FindSequence("nod"), nullptr);
    EXPECT_EQ(a().FindPose("home"), nullptr);
    // Steps look their poses up in the script's list only, so "home" counts as unknown and the new
    // sequence stays empty.
    c().Definesequencepose("t", "home", 1, E_CHARACTER_POSE_TYPE_SERVO);
    EXPECT_EQ(a().FindSequence("t")->GetCount(), 0);
}

TEST_F(PoseLists, StepsOutsideASequenceReadAsDefaults) {
    SequencePose sequence;
    sequence.Add("a", 3, E_CHARACTER_POSE_TYPE_GRAVITY);
    // Valid indexes run from 0 to 999, so 1000 is the first one past the end; -1 checks the lower
    // side.
    for (int index : {1000, 1001, 5000, -1}) {
        EXPECT_STREQ(sequence.GetPoseName(index), "default") << index;
        EXPECT_EQ(sequence.GetSpeed(index), 1.0f) << index;
        EXPECT_EQ(sequence.GetType(index), 0) << index;
    }
    // An unused step inside the 1000 has no name and the step defaults.
    EXPECT_STREQ(sequence.GetPoseName(999), "");
    EXPECT_EQ(sequence.GetSpeed(999), 1.0f);
    // One step is already there, so these 999 fill the sequence to exactly 1000.
    for (int i = 1; i < 1000; ++i)
        sequence.Add("b", 1, 0);
    EXPECT_EQ(sequence.GetCount(), 1000);
    // The step too many is dropped without replacing anything, so the last one is still "b".
    sequence.Add("c", 2, 1);
    EXPECT_EQ(sequence.GetCount(), 1000);
    EXPECT_STREQ(sequence.GetPoseName(999), "b");
}

TEST_F(PoseLists, AFullListRefusesTheNextDefinitionWithOneWarning) {
    qorvtest::ModelLog log;
    // The default pose takes one of the 1000 places, so 999 names fill the pose list. The sequence
    // list has no such entry and needs one more definition after the loop.
    for (int i = 1; i < 1000; ++i) {
        const std::string name = "p" + std::to_string(i);
        Rotation(name.c_str(), "Head", 1, 0, 0);
        c().Definesequencepose(name.c_str(), "default", 1, E_CHARACTER_POSE_TYPE_SERVO);
    }
    c().Definesequencepose("s1000", "default", 1, E_CHARACTER_POSE_TYPE_SERVO);
    EXPECT_EQ(a().PoseCount(), 1000);
    EXPECT_EQ(a().SequenceCount(), 1000);
    EXPECT_TRUE(log.Messages().empty());

    // Warnings are written at level 3 and not at level 2.
    Log::SetLevel(2);
    // This definition is refused like the next one, but at level 2 the refusal leaves no message.
    Rotation("one too many", "Head", 1, 0, 0);
    EXPECT_TRUE(log.Messages().empty());
    Log::SetLevel(3);
    Rotation("one more", "Chest", 1, 0, 0);
    // The step's pose p5 exists, so the full sequence list is the only reason for the refusal.
    c().Definesequencepose("another", "p5", 1, E_CHARACTER_POSE_TYPE_SERVO);
    EXPECT_EQ(a().PoseCount(), 1000);
    EXPECT_EQ(a().SequenceCount(), 1000);
    EXPECT_EQ(a().FindPose("one more"), nullptr);
    EXPECT_EQ(a().FindSequence("another"), nullptr);
    const std::vector<std::string> messages = log.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("poses"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("'one more'"), std::string::npos) << messages[0];
    EXPECT_NE(messages[1].find("sequences"), std::string::npos) << messages[1];
    EXPECT_NE(messages[1].find("'another'"), std::string::npos) << messages[1];
    // Existing entries still take definitions and steps.
    Rotation("p7", "Chest", 2, 0, 0);
    // p7 got one step in the loop, so this one makes two; a full list stops new names, not new
    // steps.
    c().Definesequencepose("p7", "p8", 1, E_CHARACTER_POSE_TYPE_SERVO);
    EXPECT_EQ(a().FindPose("p7")->IsDriven(E_JOINT_CHEST), 1);
    EXPECT_EQ(a().FindSequence("p7")->GetCount(), 2);
    EXPECT_EQ(log.Messages().size(), 2u);
}

TEST_F(PoseLists, PoseStoresTheSpeedAndStopsTheSpin) {
    a().SpeedFactor() = 2;
    Rotation("p", "Head", 10, 0, 0);
    // The spin is set by hand so that the test can see Pose clear it.
    s().action.spinning = 1;
    s().action.spinSwitch = 1;
    c().Pose("p", 1.5f, E_CHARACTER_POSE_TYPE_GRAVITY, false);
    EXPECT_EQ(s().pose.request, 1);
    EXPECT_EQ(s().pose.running, 1);
    EXPECT_EQ(s().pose.type, E_CHARACTER_POSE_TYPE_GRAVITY);
    // The given speed times the speed factor: 1.5 * 2 = 3.
    EXPECT_EQ(s().pose.speed, 3.0f);
    EXPECT_EQ(s().action.spinning, 0);
    EXPECT_EQ(c().GetStatusPose(), 1);
    c().Pose("default", 1.5f, E_CHARACTER_POSE_TYPE_SERVO, true);
    // With skip the speed is a fixed 1000; neither the given 1.5 nor the factor 2 enters into it.
    EXPECT_EQ(s().pose.speed, 1000.0f);
    EXPECT_EQ(s().pose.type, E_CHARACTER_POSE_TYPE_SERVO);
}

TEST_F(PoseLists, Pose2DrivesTheActionLayerAndIgnoresSkip) {
    a().SpeedFactor() = 2;
    s().action.spinning = 1;
    c().Pose2("headnod", 0.5f, E_CHARACTER_POSE_TYPE_UNIFORM, true);
    EXPECT_EQ(s().actionPose.target, a().FindPose2("headnod"));
    EXPECT_EQ(s().actionPose.request, 1);
    EXPECT_EQ(s().actionPose.running, 1);
    EXPECT_EQ(s().actionPose.isDefault, 0);
    // 0.5 * 2 = 1 although skip was true; Pose would have stored 1000.
    EXPECT_EQ(s().actionPose.speed, 1.0f);
    EXPECT_EQ(s().actionPose.type, E_CHARACTER_POSE_TYPE_UNIFORM);
    // Unlike Pose, this command leaves the spin running, and the script's own pose layer is not
    // touched either.
    EXPECT_EQ(s().action.spinning, 1);
    EXPECT_EQ(s().pose.request, 0);
    c().Pose2("default", 3, E_CHARACTER_POSE_TYPE_SERVO, false);
    // "default" has no special meaning here and names no built-in pose, so the command changes
    // nothing; had it been taken, the speed would be 3 * 2 = 6.
    EXPECT_EQ(s().actionPose.speed, 1.0f);
}

TEST_F(PoseLists, SequenceposeStartsAScriptSequence) {
    a().SpeedFactor() = 2;
    c().Sequencepose("nod", 1, false); // built-in, not the script's
    EXPECT_EQ(s().sequencepose.request, 0);
    c().Definesequencepose("s", "default", 1, E_CHARACTER_POSE_TYPE_SERVO);
    c().Sequencepose("s", 0.25f, false);
    EXPECT_EQ(s().sequencepose.sequence, a().FindSequence("s"));
    EXPECT_EQ(s().sequencepose.request, 1);
    EXPECT_EQ(c().GetStatusSequencepose(), 1);
    // 0.25 * 2 = 0.5, scaled when the sequence starts, whereas the steps keep their speeds as
    // defined.
    EXPECT_EQ(s().sequencepose.speed, 0.5f);
    c().Sequencepose("s", 0.25f, true);
    EXPECT_EQ(s().sequencepose.speed, 1000.0f);
}

TEST_F(PoseLists, ActionStartsBuiltInSequencesAndTheSpin) {
    a().SpeedFactor() = 2;
    // The last column tells a command that was taken from one that was ignored: 1.5 * 2 = 3 when
    // taken, and the 0.5 set beforehand when not. So "kuruoff" is taken although it requests no
    // sequence, while skip makes even a known name do nothing.
    const struct {
        const char *name;
        bool skip;
        int request, spinSwitch, spinning;
        float speed;
    } cases[] = {
        {"nod", false, 1, 0, 0, 3.0f},     {"kuruon", false, 0, 1, 1, 3.0f},
        {"kuruoff", false, 0, 0, 0, 3.0f}, {"nod", true, 0, 0, 0, 0.5f},
        {"kuruon", true, 0, 0, 0, 0.5f},   {"unknown", false, 0, 0, 0, 0.5f},
        {"home", false, 0, 0, 0, 0.5f},    {"byebyeboth", false, 1, 0, 0, 3.0f},
    };
    for (const auto &k : cases) {
        // Starts each case from fresh action data, so the spin or request of the case before
        // cannot show through.
        s().action = ActionData();
        s().action.speed = 0.5f;
        c().Action(k.name, 1.5f, 7, k.skip);
        SCOPED_TRACE(testing::Message() << k.name << (k.skip ? " skip" : ""));
        EXPECT_EQ(s().action.request, k.request);
        EXPECT_EQ(s().action.running, k.request);
        EXPECT_EQ(s().action.spinSwitch, k.spinSwitch);
        EXPECT_EQ(s().action.spinning, k.spinning);
        EXPECT_EQ(s().action.speed, k.speed);
        // Only the cases that request a sequence have one to compare; the spin words work through
        // the switch alone.
        if (k.request == 1) {
            EXPECT_EQ(s().action.sequence, a().FindSequence2(k.name));
        }
    }
}

} // namespace
