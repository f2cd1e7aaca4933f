// The character's records and commands: the joint and pose records, a fresh character's
// records and fields, every command's record, the status and wait accessors, Push and Pop,
// visibility, the voice and the position queries. NULL driver where nodes are needed.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CharacterTestAccess.h"
#include "ModelTestSupport.h"
#include "character/Character.h"
#include "character/MocapChannel.h"
#include "character/MocapMix.h"
#include "character/Model.h"
#include "character/MotionCapture.h"
#include "character/PoseC.h"

using qorv::Character;
using qorv::CharacterTestAccess;
using qorv::JointData;
using qorv::ManData;
using qorvtest::ModelLog;
using qorvtest::NullDevice;
using qorvtest::RecordingVoice;

namespace {

// The default has zeros in sx, sy and sz too, not ones. irr::core::quaternion takes x, y, z, w, so
// (0, 0, 0, 1) is the identity. Comparisons are exact, since defaults are assigned and not
// computed.
bool IsDefaultJoint(const JointData &j) {
    return j.rx == 0 && j.ry == 0 && j.rz == 0 && j.mx == 0 && j.my == 0 && j.mz == 0 &&
           j.sx == 0 && j.sy == 0 && j.sz == 0 && j.q == irr::core::quaternion(0, 0, 0, 1);
}

// The nine numbers run from base to base + 8, so a field that is swapped or dropped in a copy
// shows up as a wrong number. With base 1, rx is 1 and sz is 9. The rotation has unit length but
// is not the identity.
JointData SomeJoint(float base) {
    JointData j;
    j.rx = base;
    j.ry = base + 1;
    j.rz = base + 2;
    j.mx = base + 3;
    j.my = base + 4;
    j.mz = base + 5;
    j.sx = base + 6;
    j.sy = base + 7;
    j.sz = base + 8;
    j.q = irr::core::quaternion(0.5f, 0.5f, 0.5f, 0.5f);
    return j;
}

// ---- Joint and pose records ----

TEST(PoseRecords, AFreshJointIsZeroWithTheIdentityRotation) {
    JointData joint;
    EXPECT_TRUE(IsDefaultJoint(joint));
    joint = SomeJoint(1);
    EXPECT_FALSE(IsDefaultJoint(joint));
    const JointData copy = joint;
    EXPECT_EQ(copy.sz, 9.0f);
    EXPECT_EQ(copy.q, joint.q);
    joint.Reset();
    EXPECT_TRUE(IsDefaultJoint(joint));
}

TEST(PoseRecords, AFreshPoseHas26DefaultJointsAndNothingElse) {
    ManData pose;
    EXPECT_TRUE(pose.named.empty());
    // The count is asserted first because JointName and the joint indices used in the tests rely
    // on 26 slots.
    ASSERT_EQ(sizeof(pose.joints) / sizeof(pose.joints[0]), 26u);
    for (const JointData &joint : pose.joints)
        EXPECT_TRUE(IsDefaultJoint(joint));
    EXPECT_EQ(pose.mouthOpen, 0.0f);
    EXPECT_EQ(pose.expressionDegree, 0.0f);
    EXPECT_EQ(pose.expressionType, 0);
    EXPECT_EQ(pose.eyesClosed, 0);
}

TEST(PoseRecords, ResetEmptiesTheNamesAndTrailingValuesButKeepsTheJoints) {
    ManData pose;
    pose.named["l_eye"] = SomeJoint(1);
    pose.joints[17] = SomeJoint(2);
    pose.mouthOpen = 0.5f;
    pose.expressionDegree = 0.25f;
    pose.expressionType = 4;
    pose.eyesClosed = 1;
    pose.Reset();
    EXPECT_TRUE(pose.named.empty());
    // The joint survives Reset: SomeJoint(2) puts 2 + 5 = 7 into mz. Whoever reuses a pose must
    // overwrite its joints or reset them one by one.
    EXPECT_EQ(pose.joints[17].mz, 7.0f);
    EXPECT_EQ(pose.mouthOpen, 0.0f);
    EXPECT_EQ(pose.expressionDegree, 0.0f);
    EXPECT_EQ(pose.expressionType, 0);
    EXPECT_EQ(pose.eyesClosed, 0);
}

TEST(PoseRecords, ACopyTakesNamesJointsAndTrailingValues) {
    ManData pose;
    pose.named["eye"] = SomeJoint(3);
    pose.joints[0] = SomeJoint(4);
    pose.joints[25] = SomeJoint(5);
    pose.mouthOpen = 0.75f;
    pose.eyesClosed = 1;
    ManData copy(pose);
    // The original is changed after the copy, so a copy that shared its map or joints would show
    // 100. The expected values come from SomeJoint: 3 + 3 = 6 for mx of "eye", 4 + 1 = 5 for ry
    // and 5 + 2 = 7 for rz.
    pose.named["eye"].mx = 100;
    pose.joints[25].rz = 100;
    EXPECT_EQ(copy.named.at("eye").mx, 6.0f);
    EXPECT_EQ(copy.joints[0].ry, 5.0f);
    EXPECT_EQ(copy.joints[25].rz, 7.0f);
    EXPECT_EQ(copy.mouthOpen, 0.75f);
    EXPECT_EQ(copy.eyesClosed, 1);
    // Assigning a pose to itself must keep its contents. An assignment that emptied the map before
    // copying would lose "eye" here.
    ManData &self = copy;
    copy = self;
    EXPECT_EQ(copy.named.at("eye").mx, 6.0f);
    EXPECT_EQ(copy.joints[25].rz, 7.0f);
}

TEST(PoseRecords, JointNamesAndWordsFollowTheJointOrder) {
    // The position in this list is the joint number used to index ManData::joints, so inserting a
    // name would shift every joint after it.
    const std::vector<std::string> names = {
        "root",   "lhip",    "lknee",     "lankle",   "rhip",    "rknee",   "rankle",
        "chest",  "lcollar", "lshoulder", "lelbow",   "lwrist",  "rcollar", "rshoulder",
        "relbow", "rwrist",  "neck",      "head",     "jaw",     "hip",     "leye",
        "reye",   "leyelid", "reyelid",   "leyebrow", "reyebrow"};
    for (int i = 0; i < 26; ++i)
        EXPECT_EQ(ManData::JointName(i), names[i]) << i;
    // One past the end and a negative index both give null, so a caller can use the result as a
    // range check.
    EXPECT_EQ(ManData::JointName(26), nullptr);
    EXPECT_EQ(ManData::JointName(-1), nullptr);
    // The two collars, 8 and 12, have no word, which is why the number jumps from Chest 7 to
    // LeftUpperArm 9 and from LeftHand 11 to RightUpperArm 13.
    const std::vector<std::pair<std::string, int>> words = {
        {"Root", 0},           {"LeftThigh", 1},     {"LeftShin", 2},  {"LeftFoot", 3},
        {"RightThigh", 4},     {"RightShin", 5},     {"RightFoot", 6}, {"Chest", 7},
        {"LeftUpperArm", 9},   {"LeftLowerArm", 10}, {"LeftHand", 11}, {"RightUpperArm", 13},
        {"RightLowerArm", 14}, {"RightHand", 15},    {"Neck", 16},     {"Head", 17},
        {"Jaw", 18},           {"LeftEye", 19},      {"RightEye", 20}};
    // Equal sizes are required before the loop, which would otherwise read past the end of
    // JOINT_WORDS if the table became shorter.
    ASSERT_EQ(ManData::JOINT_WORD_COUNT, words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        EXPECT_EQ(ManData::JOINT_WORDS[i].word, words[i].first);
        EXPECT_EQ(ManData::JOINT_WORDS[i].joint, words[i].second);
    }
}

TEST(PoseRecords, MotionCaptureMixAndChannelsStartAtRest) {
    qorv::MocapMix mix;
    for (const irr::core::quaternion &q : mix.mocapQuats)
        EXPECT_EQ(q, irr::core::quaternion(0, 0, 0, 1));
    // Both weights start at full strength; they are not shares that add up to one.
    EXPECT_EQ(mix.mocapWeight, 1.0f);
    EXPECT_EQ(mix.poseWeight, 1.0f);
    EXPECT_EQ(mix.mocapDrivesRoot, 0);

    qorv::MocapChannel channel;
    // Each field checked below is first given a value other than its rest value, so that Reset has
    // something to undo.
    channel.start = channel.playing = channel.mixing = 1;
    channel.duration = 2.0f;
    channel.deltaZ = 3.0f;
    channel.toFrame = 9;
    channel.yDiff = 1;
    channel.sample.named["root"] = SomeJoint(1);
    channel.sample.mouthOpen = 1.0f;
    channel.Reset();
    EXPECT_EQ(channel.start + channel.playing + channel.mixing, 0);
    EXPECT_EQ(channel.duration, 0.0f);
    EXPECT_EQ(channel.deltaZ, 0.0f);
    EXPECT_EQ(channel.toFrame, 0);
    EXPECT_EQ(channel.yDiff, 0);
    EXPECT_TRUE(channel.sample.named.empty());
    EXPECT_EQ(channel.sample.mouthOpen, 0.0f);
}

TEST(PoseRecords, AFreshDescriptionIsVersionTwoAndEmpty) {
    qorv::ModelDescription description;
    EXPECT_EQ(description.version, 2);
    EXPECT_EQ(description.gestureType, 0);
    EXPECT_EQ(description.justCast, 0);
    EXPECT_TRUE(description.parameters.empty());
    EXPECT_TRUE(description.meshFiles.empty());
    EXPECT_TRUE(description.defaultVoice.empty());
}

// ---- A fresh character ----

class CharacterTest : public ::testing::Test {
protected:
    // The access object holds a reference to the character, so the character has to be created
    // first.
    CharacterTest() {
        qorv::QorvObjectArgument argument;
        argument.device = device_.get();
        character_.reset(new Character(argument));
        access_.reset(new CharacterTestAccess(*character_));
    }
    Character &c() { return *character_; }
    CharacterTestAccess &a() { return *access_; }
    qorv::MotionState &actions() { return access_->Actions(); }

    // Members are destroyed in reverse order: the access object goes before the character it
    // refers to, and the character before the device. The log is created ahead of the character,
    // so it already holds the voice's start-up lines when a test begins.
    NullDevice device_;
    ModelLog log_;
    std::unique_ptr<Character> character_;
    std::unique_ptr<CharacterTestAccess> access_;
};

using ActionRecords = CharacterTest;

// The 19 status queries and the 21 wait pairs, with the record field each one reads.
struct StatusCase {
    // The name serves only the failure trace. The last member returns a reference, so a test can
    // set the record's flag directly and then see whether the query follows it.
    const char *name;
    std::int32_t (Character::*get)() const;
    std::int32_t &(*field)(qorv::MotionState &);
};
// QORV_STATUS(Walk, walk) expands to "Walk", &Character::GetStatusWalk and a function returning
// s.walk.running. The lambda captures nothing, which lets it convert to the plain function pointer
// in StatusCase.
#define QORV_STATUS(Name, record)                                                                  \
    StatusCase {                                                                                   \
#Name, &Character::GetStatus##Name,                                                        \
            [](qorv::MotionState & s) -> std::int32_t & { return s.record.running; }               \
    }
// Talk and Talkfile have wait flags in kWaits but no entry here. A new status query needs a line
// in this table and a higher count in the test below.
const StatusCase kStatus[] = {
    QORV_STATUS(Walk, walk),
    QORV_STATUS(Step, step),
    QORV_STATUS(Stop, stop),
    QORV_STATUS(Sit, sit),
    QORV_STATUS(Stand, stand),
    QORV_STATUS(Jump, jump),
    QORV_STATUS(Turn, turn),
    QORV_STATUS(Bow, bow),
    QORV_STATUS(Gaze, gaze),
    QORV_STATUS(Look, look),
    QORV_STATUS(Tumble, tumble),
    QORV_STATUS(Openmouth, openmouth),
    QORV_STATUS(Expression, expression),
    QORV_STATUS(Pose, pose),
    QORV_STATUS(Sequencepose, sequencepose),
    QORV_STATUS(Action, action),
    QORV_STATUS(Byebye, byebye),
    QORV_STATUS(Mocap, mocap),
    QORV_STATUS(Move, move),
};

struct WaitCase {
    const char *name;
    void (Character::*set)(std::int32_t);
    std::int32_t (Character::*get)() const;
    std::int32_t &(*field)(qorv::MotionState &);
};
// Like QORV_STATUS, but with a setter as well: QORV_WAIT(Sit, sit) pairs setSitAsync and
// getSitAsync with s.sit.wait.
#define QORV_WAIT(Name, record)                                                                    \
    WaitCase {                                                                                     \
#Name, &Character::set##Name##Async, &Character::get##Name##Async,                         \
            [](qorv::MotionState & s) -> std::int32_t & { return s.record.wait; }                  \
    }
const WaitCase kWaits[] = {
    QORV_WAIT(Walk, walk),
    QORV_WAIT(Step, step),
    QORV_WAIT(Stop, stop),
    QORV_WAIT(Sit, sit),
    QORV_WAIT(Stand, stand),
    QORV_WAIT(Jump, jump),
    QORV_WAIT(Turn, turn),
    QORV_WAIT(Bow, bow),
    QORV_WAIT(Gaze, gaze),
    QORV_WAIT(Look, look),
    QORV_WAIT(Tumble, tumble),
    QORV_WAIT(Openmouth, openmouth),
    QORV_WAIT(Expression, expression),
    QORV_WAIT(Pose, pose),
    QORV_WAIT(Sequencepose, sequencepose),
    QORV_WAIT(Action, action),
    QORV_WAIT(Byebye, byebye),
    QORV_WAIT(Mocap, mocap),
    QORV_WAIT(Move, move),
    QORV_WAIT(Talk, talk),
    QORV_WAIT(Talkfile, talkfile),
};

TEST_F(ActionRecords, StatusQueriesReadTheRunningFlagOfTheirRecord) {
    ASSERT_EQ(sizeof(kStatus) / sizeof(kStatus[0]), 19u);
    for (const StatusCase &s : kStatus) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ((c().*s.get)(), 0);
        // The flag is written straight into the record, past any command, so the test depends on
        // the query alone.
        s.field(actions()) = 1;
        EXPECT_EQ((c().*s.get)(), 1);
        // Only its own record.
        for (const StatusCase &other : kStatus) {
            if (other.get != s.get) {
                EXPECT_EQ((c().*other.get)(), 0) << other.name;
            }
        }
        // The flag has to be lowered again, or the next round would find this query still reading
        // 1 among the others.
        s.field(actions()) = 0;
    }
    // Walk, expression and mocap keep their running flag third.
    actions().walk.unused = 1;
    // Neighbouring fields are set while running stays 0, so a query that read the wrong field of
    // its record would return 1.
    actions().expression.change = 1;
    actions().mocap.flag = 1;
    EXPECT_EQ(c().GetStatusWalk(), 0);
    EXPECT_EQ(c().GetStatusExpression(), 0);
    EXPECT_EQ(c().GetStatusMocap(), 0);
}

TEST_F(ActionRecords, WaitFlagsAreStoredInTheirRecord) {
    ASSERT_EQ(sizeof(kWaits) / sizeof(kWaits[0]), 21u);
    for (const WaitCase &w : kWaits) {
        SCOPED_TRACE(w.name);
        EXPECT_EQ((c().*w.get)(), 0);
        (c().*w.set)(1);
        // Checking the record as well as the getter matters: a setter and getter that both used
        // the same wrong field would still agree with each other.
        EXPECT_EQ(w.field(actions()), 1);
        EXPECT_EQ((c().*w.get)(), 1);
        for (const WaitCase &other : kWaits) {
            if (other.get != w.get) {
                EXPECT_EQ((c().*other.get)(), 0) << other.name;
            }
        }
        (c().*w.set)(0);
    }
}

TEST_F(ActionRecords, AFreshCharacterHoldsItsDefaults) {
    const qorv::MotionState &s = actions();
    EXPECT_EQ(s.mocap.stopMode, 1);
    // Both frame limits start at -1, so 0 remains usable as a real frame number.
    EXPECT_EQ(s.mocap.fromFrame, -1);
    EXPECT_EQ(s.mocap.toFrame, -1);
    // The pushed copy of the records starts with the same default, so it does not depend on an
    // earlier Push.
    EXPECT_EQ(a().PushedActions().mocap.stopMode, 1);
    EXPECT_EQ(s.jump.speed, 0.0f);
    EXPECT_EQ(s.jump.height, 0.0f);
    EXPECT_EQ(s.gait.gaitState, 0);
    EXPECT_TRUE(IsDefaultJoint(s.gait.offsets[11]));
    EXPECT_TRUE(IsDefaultJoint(s.pose.poseLayer.joints[3]));
    EXPECT_FALSE(c().IsCasting());
    // A fresh character already owns one pose but no sequence, so code that counts poses must not
    // expect zero.
    EXPECT_EQ(a().PoseCount(), 1);
    EXPECT_NE(a().Pose(0), nullptr);
    EXPECT_EQ(a().SequenceCount(), 0);
    EXPECT_EQ(a().ExpressionName(), "expression_neutral");
    EXPECT_EQ(a().SpeedFactor(), 1.0f);
    EXPECT_EQ(a().BaseHeight(), 0.0f);
    EXPECT_EQ(a().HeadDriver(), 0);
    EXPECT_EQ(a().PushedHeadDriver(), 0);
    EXPECT_EQ(a().NoiseCount(), 256);
    EXPECT_EQ(a().MocapPrimed(), 0);
    EXPECT_NE(a().Voice(), nullptr);
    EXPECT_EQ(c().GetQorvObjectClass(), qorv::E_QORVOBJECT_CLASS_CHARACTER);
    EXPECT_FALSE(c().GetAutogestureSwitch());
    EXPECT_EQ(c().GetAutogestureType(), nullptr);
    EXPECT_STREQ(Character::EXPRESSION_TYPE_KEYS[3], "expression_sad");
    EXPECT_STREQ(Character::EXPRESSION_TYPE_KEYS[12], "expression_kiai");
}

// Without a model, Animation polls the voice once per call and leaves the rest alone. The frame
// time stays 0, and the turn keeps both its request and its running flag after two calls.
TEST_F(ActionRecords, AnUncastCharacterOnlyPollsItsVoice) {
    // The character owns the recording voice from here on, so the pointer may be used only while
    // the character lives.
    RecordingVoice *voice = a().RecordVoice();
    c().Turn(90, 1, qorv::E_CHARACTER_TURN_TYPE_SPIN, qorv::E_CHARACTER_TURN_MODE_ABSOLUTE, false);
    c().Animation();
    c().Animation();
    EXPECT_EQ(voice->polls, 2);
    EXPECT_EQ(a().FrameTime(), 0.0f);
    EXPECT_EQ(actions().turn.request, 1);
    EXPECT_EQ(actions().turn.running, 1);
}

TEST_F(ActionRecords, SpeechStopPauseAndResumeGoToTheVoice) {
    RecordingVoice *voice = a().RecordVoice();
    c().Stop();
    c().Pause();
    c().Pause();
    c().Resume();
    EXPECT_EQ(voice->stops, 1);
    // Two Pause calls reach the voice as two: the character passes repeats on without filtering
    // them.
    EXPECT_EQ(voice->pauses, 2);
    EXPECT_EQ(voice->resumes, 1);
}

TEST_F(ActionRecords, DestructionDeletesTheVoiceButNotTheModel) {
    // The flag lives outside the voice because the voice itself is gone by the time it is checked.
    int deleted = 0;
    a().RecordVoice()->deleted = &deleted;
    std::unique_ptr<qorv::Model> model = device_.NewModel();
    c().casting(model.get());
    // The access object is dropped first, since its reference would dangle once the character is
    // deleted.
    access_.reset();
    character_.reset();
    EXPECT_EQ(deleted, 1);
    // The query runs on the model after the character's end, which works only if the character
    // left the model to its owner, the unique_ptr above.
    EXPECT_EQ(model->GetQorvObjectClass(), qorv::E_QORVOBJECT_CLASS_MODEL);
}

// The model is never opened from a file, yet casting accepts it, marks it as just cast and moves
// the gait from state 0 to 3. A second casting call, here with null, keeps the first model and
// logs its name.
TEST_F(ActionRecords, CastingKeepsTheModelAndStandsTheCharacter) {
    std::unique_ptr<qorv::Model> model = device_.NewModel();
    model->SetName("BOB");
    c().casting(model.get());
    EXPECT_TRUE(c().IsCasting());
    EXPECT_EQ(model->description.justCast, 1);
    EXPECT_EQ(a().Gait().gaitState, 3);
    // Clearing here leaves only what the second call logs for the comparison below.
    log_.Clear();
    c().casting(nullptr);
    EXPECT_EQ(a().Model(), model.get());
    EXPECT_EQ(log_.Messages(),
              std::vector<std::string>{"Character: Modelname has been already set to 'BOB.'"});
}

// The gait changes to 3 even though no model is set, so gaitState 3 alone does not prove that a
// character is cast; IsCasting has to be asked. Nothing is logged in this case.
TEST_F(ActionRecords, CastingNothingOnAnUncastCharacterStandsIt) {
    log_.Clear(); // the voice's own start-up lines
    c().casting(nullptr);
    EXPECT_FALSE(c().IsCasting());
    EXPECT_EQ(a().Gait().gaitState, 3);
    EXPECT_TRUE(log_.Messages().empty());
}

} // namespace
