// The frame's last step: the current pose from the working and action poses plus every motion's
// offsets, the joint quaternions with the motion capture's, its fade weights and the root.
#include "character/Character.h"
#include "character/Model.h"
#include "foundation/FiniteNumbers.h"
#include "scene/TransformHelpers.h"

namespace qorv {

namespace {

const float kMocapStep = 0.034f; // 0.017 / 0.5 a frame, whatever the frame rate

float Parameter(const ModelDescription &description, const CHAR8 *key) {
    const auto found = description.parameters.find(key);
    return found == description.parameters.end() ? 0.0f : found->second;
}

//! The eye's limit: a limit below zero from a file is taken as it comes, compared twice.
float Limit(float value, float limit) {
    if (value < -limit)
        value = -limit;
    if (value > limit)
        value = limit;
    return value;
}

//! The head, chest and arms take every motion's offsets; the jaw is set, not added.
void AddMotionOffsets(const MotionState &s, const JointData *W, JointData *J) {
    JointData &head = J[E_JOINT_HEAD];
    head.rx += s.talk.talkRotation.rx;
    head.rx += s.openmouth.skull.rx;
    head.rx += s.bow.head.rx;
    head.rx += s.gesture.head.rx;
    head.ry += s.talk.talkRotation.ry;
    head.ry += s.gait.offsets[8].ry;
    head.rz += s.talk.talkRotation.rz;
    JointData &chest = J[E_JOINT_CHEST];
    chest.rx += s.shake.shiver.rx;
    chest.rx += s.swing.chestSway.rx;
    chest.rx += s.bow.chest.rx;
    chest.rx += s.gesture.chest.rx;
    chest.ry += s.shake.shiver.ry;
    chest.ry += s.swing.chestSway.ry;
    chest.ry += s.gait.offsets[9].ry;
    chest.ry += s.gesture.chest.ry;
    chest.rz += s.swing.chestSway.rz;
    chest.rz += s.gesture.chest.rz;
    J[E_JOINT_LSHOULDER].rx += s.gait.offsets[6].rx;
    J[E_JOINT_RSHOULDER].rx += s.gait.offsets[7].rx;
    J[E_JOINT_LSHOULDER].rz += s.gesture.leftUpperArm.rz;
    J[E_JOINT_RSHOULDER].rz += s.gesture.rightUpperArm.rz;
    J[E_JOINT_LELBOW].rx += s.gesture.leftLowerArm.rx;
    J[E_JOINT_RELBOW].rx += s.gesture.rightLowerArm.rx;
    J[E_JOINT_LELBOW].ry += -s.gesture.leftLowerArm.rx;
    J[E_JOINT_RELBOW].ry += s.gesture.rightLowerArm.rx;

    JointData &jaw = J[E_JOINT_JAW];
    jaw.mx = s.talk.talkOffset.mx + W[E_JOINT_JAW].mx;
    jaw.my = s.talk.talkOffset.my + s.openmouth.jaw.my + W[E_JOINT_JAW].my;
    jaw.mz = s.talk.talkOffset.mz + W[E_JOINT_JAW].mz;
}

//! The motion capture's and the pose's weights move a step towards whichever drives the
//! root. A finished fade-in ends a walk that was under way.
void StepMocapWeights(MocapMix &mix, WalkData &walk) {
    float &w1 = mix.mocapWeight;
    float &w2 = mix.poseWeight;
    if (!mix.mocapDrivesRoot) {
        if (!mix.ending) {
            w1 = 0.0f;
            w2 = 1.0f;
        } else if (mix.fadeOut) {
            w1 -= kMocapStep;
            if (w1 < 0.0f)
                w1 = 0.0f;
            w2 += kMocapStep;
            if (w2 > 1.0f)
                w2 = 1.0f;
            if (w1 == 0.0f && w2 == 1.0f)
                mix.fadeOut = 0;
        } else {
            w1 = 0.0f;
            w2 = 1.0f;
        }
    } else if (mix.fadeIn) {
        w1 += kMocapStep;
        if (w1 > 1.0f)
            w1 = 1.0f;
        w2 -= kMocapStep;
        if (w2 < 0.0f)
            w2 = 0.0f;
        if (w1 == 1.0f && w2 == 0.0f) {
            mix.fadeIn = 0;
            walk.running = 0;
        }
    } else {
        w1 = 1.0f;
        w2 = 0.0f;
    }
}

} // namespace

void Character::composemove() {
    MotionState &s = actions;
    JointData *J = manData.joints;
    composeJointAngles();
    AddMotionOffsets(s, s.pose.poseLayer.joints, J);
    manData.mouthOpen = s.talk.lipsyncLevel + s.openmouth.level;

    MocapMix &mix = mocapMix;
    for (int n = 0; n <= E_JOINT_JAW; ++n)
        MakeQuaternionZXY(mix.jointQuats[n], J[n].rx, J[n].ry, J[n].rz);
    if (eyesPaired) {
        for (int n = E_JOINT_LEYE; n <= E_JOINT_REYE; ++n)
            MakeQuaternionZXY(J[n].q, J[n].rx, J[n].ry, J[n].rz);
    }
    for (int n = 0; n <= E_JOINT_JAW; ++n)
        J[n].q = mixq2(mix.mocapQuats[n], mix.jointQuats[n], 1.0f, 1.0f);
    StepMocapWeights(mix, s.walk);
    composeRoot();
}

void Character::composeJointAngles() {
    JointData *J = manData.joints;
    const JointData *W = actions.pose.poseLayer.joints;
    const JointData *A = actions.actionPose.poseLayer.joints;
    // A sum past a float keeps the joint's last angle.
    for (int n = 1; n <= E_JOINT_JAW; ++n) {
        KeepFinite(J[n].rx, W[n].rx + A[n].rx);
        KeepFinite(J[n].ry, W[n].ry + A[n].ry);
        KeepFinite(J[n].rz, W[n].rz + A[n].rz);
    }
    if (!eyesPaired)
        return;
    const FrameParameters &p = frameParameters;
    for (int n = E_JOINT_LEYE; n <= E_JOINT_REYE; ++n) {
        J[n].rx = W[n].rx;
        J[n].ry = W[n].ry;
        J[n].rz = W[n].rz;
    }
    J[E_JOINT_LEYE].rx = Limit(J[E_JOINT_LEYE].rx, p.leftEyeLimitRx);
    J[E_JOINT_LEYE].ry = Limit(J[E_JOINT_LEYE].ry, p.leftEyeLimitRy);
    J[E_JOINT_REYE].rx = Limit(J[E_JOINT_REYE].rx, p.rightEyeLimitRx);
    J[E_JOINT_REYE].ry = Limit(J[E_JOINT_REYE].ry, p.rightEyeLimitRy);
}

void Character::composeRoot() {
    const MotionState &s = actions;
    const MocapMix &mix = mocapMix;
    JointData &placed = manData.joints[E_JOINT_ROOT];
    // Worked on a copy: a component that the sums below take past a float keeps its last value.
    JointData root = placed;
    if (!s.mocap.jointIgnored[E_JOINT_ROOT]) {
        root.mx += mix.mocapRootX;
        root.mz += mix.mocapRootZ;
        root.my = (mix.mocapRootY + baseHeight) * mix.mocapWeight + root.my * mix.poseWeight;
    }
    // The root's quaternion was made before the fall and the sway move the root.
    const JointData &fall = s.tumble.output;
    root.rx += fall.rx;
    root.rz += fall.rz;
    root.mx += fall.mx;
    root.my += fall.my;
    root.mz += fall.mz;
    const JointData &sway = s.swing.hipSwayChange;
    root.mx += sway.mx;
    root.my += sway.my;
    root.rz += sway.rz;
    KeepFinite(placed.rx, root.rx);
    KeepFinite(placed.rz, root.rz);
    KeepFinite(placed.mx, root.mx);
    KeepFinite(placed.my, root.my);
    KeepFinite(placed.mz, root.mz);
}

void Character::readFrameParameters() {
    frameParameters = FrameParameters();
    if (!model)
        return;
    const ModelDescription &d = model->description;
    FrameParameters &p = frameParameters;
    p.turnSpeed = Parameter(d, "turn_speed");
    p.watchSpeed = Parameter(d, "watch_speed");
    p.shakeDegree = Parameter(d, "shake_degree");
    p.openmouthDegree = Parameter(d, "openmouth_degree");
    p.talkLipsync = Parameter(d, "talk_lipsync");
    p.talkLipsyncJaw = Parameter(d, "talk_lipsync_jaw");
    p.talkLipsyncSkullRotation = Parameter(d, "talk_lipsync_skull_rotation");
    p.lengthArmUpper = Parameter(d, "length_armUpper");
    p.lengthArmLower = Parameter(d, "length_armLower");
    p.leftEyeLimitRx = Parameter(d, "l_eye_limit_rx");
    p.leftEyeLimitRy = Parameter(d, "l_eye_limit_ry");
    p.rightEyeLimitRx = Parameter(d, "r_eye_limit_rx");
    p.rightEyeLimitRy = Parameter(d, "r_eye_limit_ry");
}

irr::core::quaternion Character::mixq2(irr::core::quaternion a, irr::core::quaternion b, float wa,
                                       float wb) const {
    irr::core::quaternion a2(wa * a.X, wa * a.Y, wa * a.Z, wa * a.W + (1.0f - wa));
    irr::core::quaternion b2(wb * b.X, wb * b.Y, wb * b.Z, wb * b.W + (1.0f - wb));
    a2.normalize();
    b2.normalize();
    return a2 * b2;
}

} // namespace qorv
