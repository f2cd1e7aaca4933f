// The frame's pose work: the pose command and script sequences (pose layer and root), the
// actions (action layer) and the wave (pose layer, after the pose, so a wave wins on the arms).
// Nothing here allocates: poses and layers are fixed, and a start reads the body in place.
#include <cstring>

#include "character/Character.h"
#include "character/PoseC.h"
#include "character/SequencePose.h"

namespace qorv {

namespace {

//! The servo fraction of a frame: speed × 0.2 per 1/60 s, at most all of the distance.
float ServoRate(float speed, float frameTime) {
    const float k = speed * 0.2f * frameTime;
    return k > 1.0f ? 1.0f : k;
}

bool IsTimed(std::int32_t type) {
    return type == E_CHARACTER_POSE_TYPE_UNIFORM || type == E_CHARACTER_POSE_TYPE_GRAVITY;
}

//! Takes a sequence up and steps it: each step hands its pose, type and speed to the pose
//! record and starts it; once that pose is reached the next step follows a frame later. A step
//! whose pose does not exist, or a sequence without steps, counts as reached at once.
//! `defaultWord` lets a step named "default" play the default pose.
template <class Lookup>
void StepSequence(SequencePoseData &sequence, PoseData &pose, bool defaultWord, Lookup lookup) {
    if (sequence.request == 1) {
        sequence.request = 0;
        sequence.running = 1;
        sequence.step = 0;
        sequence.nextStep = 1;
    }
    if (sequence.running != 1)
        return;
    const SequencePose *steps = sequence.sequence;
    const std::int32_t count = steps ? steps->GetCount() : 0;
    bool reached = false;
    if (sequence.nextStep == 1) {
        sequence.nextStep = 0;
        PoseC *target = nullptr;
        bool isDefault = false;
        if (sequence.step < count) {
            const CHAR8 *name = steps->GetPoseName(sequence.step);
            isDefault = defaultWord && std::strcmp(name, "default") == 0;
            if (!isDefault)
                target = lookup(name);
        }
        if (!isDefault && !target) {
            reached = true;
        } else {
            pose.isDefault = isDefault ? 1 : 0;
            if (target)
                pose.target = target;
            pose.type = steps->GetType(sequence.step);
            const float stepSpeed = steps->GetSpeed(sequence.step);
            if (IsTimed(pose.type)) {
                // A duration: a faster sequence makes it shorter.
                const float speed = sequence.speed < 0.001f ? 0.001f : sequence.speed;
                pose.speed = stepSpeed / speed;
            } else {
                pose.speed = stepSpeed * sequence.speed;
            }
            pose.request = 1;
            pose.running = 1;
        }
    }
    if (reached || pose.running == 0) {
        if (sequence.step >= count - 1)
            sequence.running = 0;
        ++sequence.step;
        sequence.nextStep = 1;
    }
}

//! The timed set-up of a layer's start, by the record's type.
void StartLayer(PoseC &target, const PoseData &record, const ManData &layer) {
    if (record.type == E_CHARACTER_POSE_TYPE_UNIFORM)
        target.StartUniform(layer, record.speed);
    else if (record.type == E_CHARACTER_POSE_TYPE_GRAVITY)
        target.StartGravity(layer, record.speed);
}

//! One frame of a layer's motion; 1 while it runs.
std::int32_t MoveLayer(PoseC &target, const PoseData &record, ManData &layer, float k) {
    if (record.type == E_CHARACTER_POSE_TYPE_UNIFORM)
        return target.Uniform(layer, record.speed);
    if (record.type == E_CHARACTER_POSE_TYPE_GRAVITY)
        return target.Gravity(layer, record.speed);
    return target.Servo(layer, k);
}

//! One frame of the root's motion; 1 while it runs.
std::int32_t MoveRoot(PoseC &target, const PoseData &record, JointData &root, float k) {
    if (record.type == E_CHARACTER_POSE_TYPE_UNIFORM)
        return target.UniformRoot(root, record.speed);
    if (record.type == E_CHARACTER_POSE_TYPE_GRAVITY)
        return target.GravityRoot(root, record.speed);
    return target.ServoRoot(root, k);
}

//! The joints a look of each type takes from a pose.
const std::int32_t kLookNormal[] = {E_JOINT_CHEST, E_JOINT_HEAD};
const std::int32_t kLookFaceOnly[] = {E_JOINT_HEAD};
const std::int32_t kLookEyeOnly[] = {E_JOINT_LEYE, E_JOINT_REYE};
const std::int32_t kLookWithEye[] = {E_JOINT_CHEST, E_JOINT_HEAD, E_JOINT_LEYE, E_JOINT_REYE};

template <std::size_t N> bool DrivesAny(const PoseC &pose, const std::int32_t (&joints)[N]) {
    for (std::int32_t joint : joints) {
        if (pose.IsDriven(joint))
            return true;
    }
    return false;
}

//! Whether a pose moves a joint a look of the type holds.
bool TakesLookJoints(const PoseC &pose, std::int32_t lookType) {
    switch (lookType) {
    case E_CHARACTER_LOOK_TYPE_NORMAL:
        return DrivesAny(pose, kLookNormal);
    case E_CHARACTER_LOOK_TYPE_FACEONLY:
        return DrivesAny(pose, kLookFaceOnly);
    case E_CHARACTER_LOOK_TYPE_EYEONLY:
        return DrivesAny(pose, kLookEyeOnly);
    case E_CHARACTER_LOOK_TYPE_WITHEYE:
        return DrivesAny(pose, kLookWithEye);
    default:
        return false;
    }
}

//! Whether two poses drive a joint in common.
bool ShareJoints(const PoseC &a, const PoseC &b) {
    for (std::int32_t joint = 1; joint < E_JOINT_COUNT; ++joint) {
        if (a.IsDriven(joint) && b.IsDriven(joint))
            return true;
    }
    return false;
}

template <class Record> void EndRecord(Record &record) {
    record.request = 0;
    record.running = 0;
}

//! What a pose line takes from the look and the wave under way: a pose that moves what the
//! look holds takes the head from look and gaze (they end, and nothing steers the head against
//! the pose); one that takes a waving arm ends the wave, but a later step of a sequence begun
//! before the wave leaves the wave its arm, as the pose under way did.
void TakeJointsFromLookAndWave(MotionState &actions, PoseC &target, bool laterStep) {
    if (TakesLookJoints(target, actions.head.lookType)) {
        actions.head.tracking = 0;
        actions.head.flag = 0;
        actions.look.track = 0;
        EndRecord(actions.look);
        EndRecord(actions.gaze);
    }
    const PoseData &wave = actions.byebyePose;
    if (actions.byebye.running != 1 || wave.target == nullptr || !ShareJoints(target, *wave.target))
        return;
    if (laterStep) {
        for (std::int32_t joint = 1; joint < E_JOINT_COUNT; ++joint) {
            if (wave.target->IsDriven(joint))
                target.Release(joint);
        }
    } else {
        EndRecord(actions.byebye);
        EndRecord(actions.byebyePose);
    }
}

} // namespace

void Character::calcpose() {
    PoseData &pose = actions.pose;
    // A pose this frame asks for while the sequence already ran is a later step of it, no line.
    const bool laterStep = actions.sequencepose.running == 1 && actions.sequencepose.request == 0;
    StepSequence(actions.sequencepose, pose, true,
                 [this](const CHAR8 *name) { return getPoseByname(name); });
    const float k = ServoRate(pose.speed, frameTime);

    if (pose.request == 1) {
        pose.request = 0;
        pose.running = 1;
        if (pose.isDefault == 1) {
            pose.target = poses.items[0];
            if (actions.gait.gaitState == 8)
                pose.target->SetTarget(defaultpose(E_CHARACTER_LOCATE_POSTURE_SITTING,
                                                   bodyDimensions.sitHipLevel,
                                                   -bodyDimensions.sitHipPosition));
            else
                pose.target->SetTarget(defaultpose(E_CHARACTER_LOCATE_POSTURE_STANDING, 0, 0));
            pose.target->DriveAll();
        } else if (pose.target) {
            // A look took joints from the pose's last run; this run drives them again.
            pose.target->RestoreReleased();
            pose.target->MakeTarget(manData);
        }
        if (pose.target) {
            TakeJointsFromLookAndWave(actions, *pose.target, laterStep);
            // The layer first: both set-ups share the root's slots, the root's own values win.
            StartLayer(*pose.target, pose, pose.poseLayer);
            if (pose.type == E_CHARACTER_POSE_TYPE_UNIFORM)
                pose.target->StartUniformRoot(manData.joints[E_JOINT_ROOT], pose.speed);
            else if (pose.type == E_CHARACTER_POSE_TYPE_GRAVITY)
                pose.target->StartGravityRoot(manData.joints[E_JOINT_ROOT], pose.speed);
        } else {
            pose.running = 0;
        }
    }

    if (pose.running == 1 && pose.target) {
        // Both move every frame; the pose runs while either does.
        const std::int32_t root = MoveRoot(*pose.target, pose, manData.joints[E_JOINT_ROOT], k);
        const std::int32_t layer = MoveLayer(*pose.target, pose, pose.poseLayer, k);
        pose.running = root == 1 || layer == 1 ? 1 : 0;
    }
}

void Character::calcaction() {
    PoseData &pose = actions.actionPose;
    StepSequence(actions.action, pose, false,
                 [this](const CHAR8 *name) { return getPoseByname2(name); });
    if (pose.request == 1) {
        pose.request = 0;
        pose.running = 1;
        if (pose.target) {
            pose.target->MakeTarget(manData);
            StartLayer(*pose.target, pose, pose.poseLayer);
        } else {
            pose.running = 0;
        }
    }
    const float k = ServoRate(pose.speed, frameTime);
    if (pose.running == 1 && pose.target)
        pose.running = MoveLayer(*pose.target, pose, pose.poseLayer, k);
}

void Character::calcbyebye() {
    PoseData &wave = actions.byebyePose;
    ManData &layer = actions.pose.poseLayer;
    StepSequence(actions.byebye, wave, false,
                 [this](const CHAR8 *name) { return getPoseByname2(name); });
    const float k = ServoRate(wave.speed, frameTime);
    if (wave.request == 1) {
        wave.request = 0;
        wave.running = 1;
        if (wave.target) {
            // The wave takes its arm from a pose under way; the pose goes on with the rest.
            PoseData &pose = actions.pose;
            if (pose.running == 1 && pose.target != nullptr) {
                for (std::int32_t joint = 1; joint < E_JOINT_COUNT; ++joint) {
                    if (wave.target->IsDriven(joint))
                        pose.target->Release(joint);
                }
            }
            wave.target->MakeTarget(manData);
            StartLayer(*wave.target, wave, layer);
        } else {
            wave.running = 0;
        }
    }
    if (wave.running == 1 && wave.target)
        wave.running = MoveLayer(*wave.target, wave, layer, k);
}

} // namespace qorv
