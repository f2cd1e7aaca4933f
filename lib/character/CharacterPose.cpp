// The character's poses and pose sequences: the four lists and their lookups, the commands that
// define and start poses, sequences and actions, the built-in table and the default pose.
#include <cmath>
#include <cstring>

#include "character/Character.h"
#include "character/Model.h"
#include "character/PoseC.h"
#include "character/SequencePose.h"
#include "foundation/AngleConstants.h"
#include "foundation/Log.h"

namespace qorv {

namespace {

// The level handed to Log when a list is full. The definition is then dropped, and the command
// that asked for it still returns 0.
const int kLevelWarning = 3;

//! The entry of that name from `from` on, the first match in definition order.
template <class T> T *Find(const CharacterList<T> &list, std::int32_t from, const CHAR8 *name) {
    // A null name matches nothing, so commands such as Pose2 and Sequencepose can pass their
    // argument straight in and test only the result.
    if (!name)
        return nullptr;
    for (std::int32_t i = from; i < list.count; ++i) {
        if (list.items[i] && list.items[i]->IsItThisName(name))
            return list.items[i];
    }
    return nullptr;
}

//! A new named entry at the end of the list; a full list is left as it is and says so.
template <class T> T *Append(CharacterList<T> &list, const CHAR8 *listName, const CHAR8 *name) {
    // The capacity test comes before the allocation, so a refused name allocates nothing. Callers
    // must handle the null.
    if (list.count >= CharacterList<T>::kCapacity) {
        Log(__FILE__, __LINE__)(kLevelWarning,
                                "Character: The list of %s is full (%d); '%s' is not defined.",
                                listName, static_cast<int>(CharacterList<T>::kCapacity), name);
        return nullptr;
    }
    T *item = new T;
    item->SetName(name);
    // The list keeps the raw pointer, and records such as PoseData hold the same pointer as their
    // target. An entry must therefore outlive every record that refers to it.
    list.items[list.count++] = item;
    return item;
}

// Packs the loose arguments into two arrays that share one component order: rx, ry, rz, mx, my,
// mz. A value and its state must stay at the same index, or a joint would be driven on the wrong
// axis.
void DefineJoint(PoseC &pose, const CHAR8 *joint, float rx, float ry, float rz, float mx, float my,
                 float mz, std::int32_t rxState, std::int32_t ryState, std::int32_t rzState,
                 std::int32_t mxState, std::int32_t myState, std::int32_t mzState,
                 const ManData &current, bool relative) {
    const float values[PoseC::kComponents] = {rx, ry, rz, mx, my, mz};
    const std::int32_t states[PoseC::kComponents] = {rxState, ryState, rzState,
                                                     mxState, myState, mzState};
    pose.SetJoint(joint, values, states, current, relative);
}

// ---- The built-in table ----

const std::int32_t G = E_PARAMETER_STATE_GIVEN;
const std::int32_t C = E_PARAMETER_STATE_AUTO;    // the joint's value at definition time
const std::int32_t N = E_PARAMETER_STATE_DEFAULT; // not driven

// One joint's rotation in a built-in pose. There is no translation here: DefineActions passes
// zeros with state N for mx, my and mz.
struct BuiltInJoint {
    const CHAR8 *pose;
    const CHAR8 *joint;
    float rx, ry, rz;
    std::int32_t rxState, ryState, rzState;
};

// Rows drive only the axes they need. "headnod" gives rx and leaves ry and rz undriven, while
// "home" gives all three, so it also undoes the tilt of "headwell".
const BuiltInJoint kHeadPoses[] = {
    {"home", "Head", 0, 0, 0, G, G, G},
    {"headturnleft", "Head", 0, 20, 0, N, G, N},
    {"headturnright", "Head", 0, -20, 0, N, G, N},
    {"headnod", "Head", 20, 0, 0, G, N, N},
    {"headnod2", "Head", 15, 0, 0, G, N, N},
    {"headwell", "Head", 0, 5, 10, G, G, G},
};

// The two wave poses of each arm; "byebyeb1" and "byebyeb2" take the right's joints, then the
// left's.
const BuiltInJoint kWaveRight1[] = {
    {"", "RightUpperArm", -20, 0, -30, G, G, G},
    {"", "RightLowerArm", -110, 0, 0, G, G, G},
    {"", "RightHand", 0, 40, -40, G, G, G},
};
// The other end of the right arm's swing: against kWaveRight1 the lower arm goes from (-110, 0) to
// (-100, -20) in rx and ry, and the hand's ry from 40 to 20. The upper arm is the same in both, so
// it holds still.
const BuiltInJoint kWaveRight2[] = {
    {"", "RightUpperArm", -20, 0, -30, G, G, G},
    {"", "RightLowerArm", -100, -20, 0, G, G, G},
    {"", "RightHand", 0, 20, -40, G, G, G},
};
// The left arm mirrors the right: rx is kept, ry and rz change sign. A change to one side's table
// needs the same change, with those signs, on the other.
const BuiltInJoint kWaveLeft1[] = {
    {"", "LeftUpperArm", -20, 0, 30, G, G, G},
    {"", "LeftLowerArm", -110, 0, 0, G, G, G},
    {"", "LeftHand", 0, -40, 40, G, G, G},
};
const BuiltInJoint kWaveLeft2[] = {
    {"", "LeftUpperArm", -20, 0, 30, G, G, G},
    {"", "LeftLowerArm", -100, 20, 0, G, G, G},
    {"", "LeftHand", 0, -20, 40, G, G, G},
};

// Gives a pose name to one or two joint tables. The tables are reached through bare pointers and
// read as exactly three rows, so each wave table must keep that length.
struct WavePose {
    const CHAR8 *pose;
    const BuiltInJoint *first;
    const BuiltInJoint *second; //!< null for one arm
};

const WavePose kWavePoses[] = {
    {"byebyer1", kWaveRight1, nullptr},    {"byebyer2", kWaveRight2, nullptr},
    {"byebyel1", kWaveLeft1, nullptr},     {"byebyel2", kWaveLeft2, nullptr},
    {"byebyeb1", kWaveRight1, kWaveLeft1}, {"byebyeb2", kWaveRight2, kWaveLeft2},
};

// One step of a sequence. Rows with the same sequence name are added to it in table order, so
// moving a row changes the order in which steps are added.
struct BuiltInStep {
    const CHAR8 *sequence;
    const CHAR8 *pose;
    float speed;
    E_CHARACTER_POSE_TYPE type;
};

const E_CHARACTER_POSE_TYPE kServo = E_CHARACTER_POSE_TYPE_SERVO;
const E_CHARACTER_POSE_TYPE kUniform = E_CHARACTER_POSE_TYPE_UNIFORM;
const E_CHARACTER_POSE_TYPE kGravity = E_CHARACTER_POSE_TYPE_GRAVITY;

const BuiltInStep kHeadSequences[] = {
    {"no", "headturnleft", 0.2f, kGravity},
    {"no", "headturnright", 0.2f, kUniform},
    {"no", "home", 1.0f, kServo},
    {"nono", "headturnleft", 0.2f, kGravity},
    {"nono", "headturnright", 0.2f, kUniform},
    {"nono", "headturnleft", 0.2f, kUniform},
    {"nono", "headturnright", 0.2f, kUniform},
    {"nono", "home", 1.0f, kServo},
    {"nod", "headnod", 0.2f, kUniform},
    {"nod", "home", 0.2f, kUniform},
    {"nodnod", "headnod", 0.2f, kUniform},
    {"nodnod", "home", 0.2f, kUniform},
    {"nodnod", "headnod2", 0.2f, kUniform},
    {"nodnod", "home", 0.2f, kUniform},
    {"well", "headwell", 0.5f, kServo},
    {"well", "home", 0.5f, kServo},
};

//! A wave: up to the first pose by servo, five swings, then home with gravity.
struct WaveSequence {
    const CHAR8 *sequence;
    const CHAR8 *first;
    const CHAR8 *second;
};

const WaveSequence kWaveSequences[] = {
    {"byebyeright", "byebyer1", "byebyer2"},
    {"byebyeleft", "byebyel1", "byebyel2"},
    {"byebyeboth", "byebyeb1", "byebyeb2"},
};

// The joints that Byebye captures for each arm. They should cover the joints the wave tables move,
// since a joint left out would have no way home in "byebyehome".
const CHAR8 *const kRightArm[] = {"RightUpperArm", "RightLowerArm", "RightHand"};
const CHAR8 *const kLeftArm[] = {"LeftUpperArm", "LeftLowerArm", "LeftHand"};

//! An acos that reads a ratio at or below −1 as −1 (a hip nearer the ankle than the bones'
//! difference) and gives 0 for a ratio at or above 1, or for no number at all (bones of length
//! 0), as a leg out of reach does.
float LegAngle(float ratio) {
    // Written as a negated "less than" because a comparison with NaN is false: NaN takes this
    // return too, where "ratio >= 1" would let it through to acos.
    if (!(ratio < 1.0f))
        return 0.0f;
    return std::acos(ratio <= -1.0f ? -1.0f : ratio);
}

} // namespace

// ---- Lists ----

PoseC *Character::getPoseByname(const CHAR8 *name) const {
    // The search starts at 1 because slot 0 is the default pose, which Pose reaches by index. That
    // slot must be filled before the first Definepose, or the new pose would land there and not be
    // found by name.
    return Find(poses, 1, name);
}

// The built-in list reserves no slot, so its search starts at 0.
PoseC *Character::getPoseByname2(const CHAR8 *name) const {
    return Find(poses2, 0, name);
}

SequencePose *Character::getSequencePoseByname(const CHAR8 *name) const {
    return Find(sequencePoses, 0, name);
}

SequencePose *Character::getSequencePoseByname2(const CHAR8 *name) const {
    return Find(sequencePoses2, 0, name);
}

// ---- Definitions ----

std::int32_t Character::Definepose(const CHAR8 *pose, const CHAR8 *joint, float rx, float ry,
                                   float rz, float mx, float my, float mz, std::int32_t rxState,
                                   std::int32_t ryState, std::int32_t rzState, std::int32_t mxState,
                                   std::int32_t myState, std::int32_t mzState, bool relative) {
    if (!pose)
        return 0;
    // An existing pose is extended: a pose of several joints is built by one call per joint under
    // the same name.
    PoseC *target = getPoseByname(pose);
    if (!target)
        target = Append(poses, "poses", pose);
    if (target)
        DefineJoint(*target, joint, rx, ry, rz, mx, my, mz, rxState, ryState, rzState, mxState,
                    myState, mzState, manData, relative);
    return 0;
}

// The same steps as Definepose on the built-in list, without the relative option. The two lists
// are separate, so a script pose may share a name with a built-in one without replacing it.
std::int32_t Character::Definepose2(const CHAR8 *pose, const CHAR8 *joint, float rx, float ry,
                                    float rz, float mx, float my, float mz, std::int32_t rxState,
                                    std::int32_t ryState, std::int32_t rzState,
                                    std::int32_t mxState, std::int32_t myState,
                                    std::int32_t mzState) {
    if (!pose)
        return 0;
    PoseC *target = getPoseByname2(pose);
    if (!target)
        target = Append(poses2, "built-in poses", pose);
    if (target)
        DefineJoint(*target, joint, rx, ry, rz, mx, my, mz, rxState, ryState, rzState, mxState,
                    myState, mzState, manData, false);
    return 0;
}

std::int32_t Character::Definesequencepose(const CHAR8 *sequence, const CHAR8 *pose, float speed,
                                           E_CHARACTER_POSE_TYPE type) {
    if (!sequence || !pose)
        return 0;
    // The sequence is created before its pose is checked, so a step with an unknown pose is
    // dropped but can leave a new sequence with no steps.
    SequencePose *target = getSequencePoseByname(sequence);
    if (!target)
        target = Append(sequencePoses, "sequences", sequence);
    // "default" is accepted by its word alone, since the name lookup skips slot 0. Any other pose
    // must be defined before the step that uses it.
    if (target && (std::strcmp(pose, "default") == 0 || getPoseByname(pose)))
        target->Add(pose, speed, type);
    return 0;
}

std::int32_t Character::Definesequencepose2(const CHAR8 *sequence, const CHAR8 *pose, float speed,
                                            E_CHARACTER_POSE_TYPE type) {
    if (!sequence || !pose)
        return 0;
    SequencePose *target = getSequencePoseByname2(sequence);
    if (!target)
        target = Append(sequencePoses2, "built-in sequences", sequence);
    // Steps here are checked against the built-in poses only; a pose made by Definepose does not
    // count.
    if (target && (std::strcmp(pose, "default") == 0 || getPoseByname2(pose)))
        target->Add(pose, speed, type);
    return 0;
}

// Fills the built-in lists. Poses go in before the sequences that name them, because
// Definesequencepose2 drops a step whose pose is not yet defined. Run it once: a second call would
// find the same sequences and add every step to them again.
void Character::DefineActions() {
    // The pose name is passed beside the row, so that one wave table can serve several poses:
    // kWaveRight1 builds both "byebyer1" and "byebyeb1".
    const auto define = [this](const CHAR8 *pose, const BuiltInJoint &j) {
        Definepose2(pose, j.joint, j.rx, j.ry, j.rz, 0, 0, 0, j.rxState, j.ryState, j.rzState, N, N,
                    N);
    };
    for (const BuiltInJoint &j : kHeadPoses)
        define(j.pose, j);
    for (const BuiltInStep &step : kHeadSequences)
        Definesequencepose2(step.sequence, step.pose, step.speed, step.type);
    for (const WavePose &wave : kWavePoses) {
        for (int i = 0; i < 3; ++i)
            define(wave.pose, wave.first[i]);
        // A one-arm wave has a null second table, which ends this loop before its first pass.
        for (int i = 0; wave.second && i < 3; ++i)
            define(wave.pose, wave.second[i]);
    }
    // The arm's rest: the right hand as it is now; each wave redefines it for its arms.
    Definepose2("byebyehome", "RightHand", 0, 0, 0, 0, 0, 0, C, C, C, N, N, N);
    for (const WaveSequence &wave : kWaveSequences) {
        Definesequencepose2(wave.sequence, wave.first, 1.5f, kServo);
        // Swings 0, 2 and 4 go to the second pose and 1 and 3 to the first. With the opening step,
        // "byebyeright" runs r1, r2, r1, r2, r1, r2 and then home.
        for (int swing = 0; swing < 5; ++swing)
            Definesequencepose2(wave.sequence, swing % 2 == 0 ? wave.second : wave.first, 0.1f,
                                kUniform);
        Definesequencepose2(wave.sequence, "byebyehome", 0.5f, kGravity);
    }
}

// ---- Commands ----

std::int32_t Character::Pose(const CHAR8 *pose, float speed, E_CHARACTER_POSE_TYPE type,
                             bool skip) {
    if (!pose)
        return 0;
    PoseData &record = actions.pose;
    if (std::strcmp(pose, "default") == 0) {
        record.isDefault = 1;
        record.target = poses.items[0];
    } else {
        // An unknown name returns before the record is touched, so a pose already under way goes
        // on.
        PoseC *target = getPoseByname(pose);
        if (!target)
            return 0;
        record.isDefault = 0;
        record.target = target;
    }
    record.request = 1;
    record.running = 1;
    record.type = type;
    record.speed = Speed(speed, skip);
    // A new pose ends the spin begun by "kuruon", but leaves spinSwitch as it was.
    actions.action.spinning = 0;
    return 0;
}

// Starts a built-in pose in a record of its own, apart from Pose's. The skip argument is ignored,
// "default" has no special meaning, and a spin is not stopped.
std::int32_t Character::Pose2(const CHAR8 *pose, float speed, E_CHARACTER_POSE_TYPE type, bool) {
    PoseC *target = getPoseByname2(pose);
    if (!target)
        return 0;
    PoseData &record = actions.actionPose;
    record.isDefault = 0;
    record.target = target;
    record.request = 1;
    record.running = 1;
    record.type = type;
    record.speed = Speed(speed, false);
    return 0;
}

std::int32_t Character::Sequencepose(const CHAR8 *sequence, float speed, bool skip) {
    SequencePose *target = getSequencePoseByname(sequence);
    if (!target)
        return 0;
    SequencePoseData &record = actions.sequencepose;
    record.sequence = target;
    record.request = 1;
    record.running = 1;
    record.speed = Speed(speed, skip);
    return 0;
}

// Must accept the same words as Action: the two spin words are handled there in code and have no
// entry in the sequence list.
bool Character::HasAction(const CHAR8 *action) const {
    return action != nullptr &&
           (std::strcmp(action, "kuruon") == 0 || std::strcmp(action, "kuruoff") == 0 ||
            getSequencePoseByname2(action) != nullptr);
}

std::int32_t Character::Action(const CHAR8 *action, float speed, float, bool skip) {
    // A skipped action is dropped whole, so even "kuruon" and "kuruoff" change nothing while
    // skipping.
    if (skip || !action)
        return 0;
    ActionData &record = actions.action;
    if (std::strcmp(action, "kuruon") == 0) {
        record.spinSwitch = 1;
        record.spinning = 1;
    } else if (std::strcmp(action, "kuruoff") == 0) {
        record.spinSwitch = 0;
        record.spinning = 0;
    } else {
        SequencePose *target = getSequencePoseByname2(action);
        if (!target)
            return 0;
        record.sequence = target;
        record.request = 1;
        record.running = 1;
    }
    // Reached by the spin words as well, so they also set the speed in the record that the action
    // sequences use.
    record.speed = Speed(speed, false);
    return 0;
}

std::int32_t Character::Byebye(E_CHARACTER_BYEBYE_HAND hand, float speed, float, bool skip) {
    speed *= speedFactor;
    if (skip)
        return 0;
    const CHAR8 *name = hand == E_CHARACTER_BYEBYE_HAND_LEFT   ? "byebyeleft"
                        : hand == E_CHARACTER_BYEBYE_HAND_BOTH ? "byebyeboth"
                                                               : "byebyeright";
    // Looked up before "byebyehome" is redefined, so a missing sequence leaves the home pose as it
    // was.
    SequencePose *sequence = getSequencePoseByname2(name);
    if (!sequence)
        return 0;
    // The arm comes home to where it is now; joints an earlier wave added stay in the pose.
    const bool left = hand == E_CHARACTER_BYEBYE_HAND_LEFT || hand == E_CHARACTER_BYEBYE_HAND_BOTH;
    // Any value other than left counts as right, which agrees with the name chosen above for both
    // hands and for unlisted values.
    const bool right = hand != E_CHARACTER_BYEBYE_HAND_LEFT;
    // State C takes the joint's angles from manData at this moment, so this must be done at the
    // start of each wave, before the arm has moved.
    for (int i = 0; left && i < 3; ++i)
        Definepose2("byebyehome", kLeftArm[i], 0, 0, 0, 0, 0, 0, C, C, C, N, N, N);
    for (int i = 0; right && i < 3; ++i)
        Definepose2("byebyehome", kRightArm[i], 0, 0, 0, 0, 0, 0, C, C, C, N, N, N);
    ByebyeData &record = actions.byebye;
    record.sequence = sequence;
    record.request = 1;
    record.running = 1;
    record.speed = speed;
    return 0;
}

// ---- The default pose ----

ManData Character::defaultpose(E_CHARACTER_LOCATE_POSTURE posture, float hipLevel,
                               float hipPosition) {
    ManData pose;
    const BodyDimensions &body = bodyDimensions;
    float a = 0.0f;
    float b = 0.0f;
    // Only sitting reads hipLevel and hipPosition. Otherwise the ankle is straight below the hip,
    // with b at 0 and a taken from the body's own measures.
    if (posture == E_CHARACTER_LOCATE_POSTURE_SITTING) {
        a = hipLevel;
        b = hipPosition;
        pose.joints[E_JOINT_ROOT].my = body.sitHipLevel + body.lengthFoot + body.rootLevel -
                                       body.initposeHipLevel + baseHeight;
    } else {
        a = body.initposeHipLevel - body.lengthFoot;
        pose.joints[E_JOINT_ROOT].my = body.rootLevel + baseHeight;
    }

    // The leg in its own plane: the ankle at (b, −a) from the hip, forward and down.
    const float l1 = body.lengthLegUpper;
    const float l2 = body.lengthLegLower;
    const float x = -b;
    const float y = a;
    const float d2 = x * x + y * y;
    const float d = std::sqrt(d2);
    const float theta = std::atan2(y, x);
    // Law of cosines for the angle at the ankle between the shin and the hip-ankle line. A leg too
    // short to reach gives a ratio above 1 and so 0, which leaves it straight.
    const float alpha = LegAngle((l2 * l2 + d2 - l1 * l1) / (2.0f * d * l2));
    const float hipAngle = (theta - alpha) * kRadToDegFloatPi - 90.0f;
    // The knee's bend away from straight: 0 for a stretched leg. With both bones 1, a = 1 and b =
    // 1, d2 is 2, theta 135, alpha 45, hipAngle 0 and the knee 90 degrees.
    const float beta = LegAngle((d2 - l1 * l1 - l2 * l2) / (2.0f * l1 * l2));
    const float kneeAngle = beta * kRadToDegFloatPi;
    const float turn = std::atan2(0.0f, y) * kRadToDegFloatPi;

    // The knee and ankle are reached as thigh + 1 and thigh + 2, so the joint numbers of each leg
    // must stay consecutive in the order hip, knee, ankle.
    for (const std::int32_t thigh : {E_JOINT_LHIP, E_JOINT_RHIP}) {
        JointData &hip = pose.joints[thigh];
        // The three rx angles add up to 0, which keeps the foot level whatever the bend. In the
        // example above they are -90, 90 and 0: thigh forward, shin upright.
        hip.rx = -hipAngle - kneeAngle;
        hip.ry = 0.0f;
        hip.rz = turn;
        pose.joints[thigh + 1].rx = kneeAngle;
        JointData &ankle = pose.joints[thigh + 2];
        ankle.rx = hipAngle;
        ankle.ry = 0.0f;
        ankle.rz = -turn;
    }

    // The arms at rest, from the model.
    const auto parameter = [this](const CHAR8 *name) { return GaitParameter(name); };
    // Shoulders take three angles from the model, elbows only rx and wrists only ry. Components
    // not set here keep the values a new ManData starts with.
    JointData &leftUpper = pose.joints[E_JOINT_LSHOULDER];
    leftUpper.rx = parameter("initpose_l_shoulder_rotx");
    leftUpper.ry = parameter("initpose_l_shoulder_roty");
    leftUpper.rz = parameter("initpose_l_shoulder_rotz");
    JointData &rightUpper = pose.joints[E_JOINT_RSHOULDER];
    rightUpper.rx = parameter("initpose_r_shoulder_rotx");
    rightUpper.ry = parameter("initpose_r_shoulder_roty");
    rightUpper.rz = parameter("initpose_r_shoulder_rotz");
    pose.joints[E_JOINT_LELBOW].rx = parameter("initpose_l_elbow_rotx");
    pose.joints[E_JOINT_RELBOW].rx = parameter("initpose_r_elbow_rotx");
    pose.joints[E_JOINT_LWRIST].ry = parameter("initpose_l_wrist_roty");
    pose.joints[E_JOINT_RWRIST].ry = parameter("initpose_r_wrist_roty");
    return pose;
}

} // namespace qorv
