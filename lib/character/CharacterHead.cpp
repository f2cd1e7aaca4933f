// The frame's head motions (spin, look, gaze and the head's servo, bow, open mouth) and the
// head markers the cameras frame a character by.
#include <cmath>

#include "character/Character.h"
#include "character/Model.h"
#include "character/PoseC.h"
#include "foundation/AngleConstants.h"
#include "scene/Camera.h"
#include "scene/Prop.h"
#include "scene/TransformHelpers.h"

namespace qorv {

namespace {

// Caps a servo step's fraction at the whole gap: on a long frame a factor above 1 would carry the
// joint past its target. Only the upper side is limited.
float AtMostOne(float value) {
    return value > 1.0f ? 1.0f : value;
}

//! How much of the head's target the chest, the head and the eyes take, by head type.
struct HeadWeights {
    // Each row WeightsOf returns sums to 1, so the shares together make up the full target angle.
    float chest, head, eyes;
};

// With a target yaw of 40, the default row gives the chest 16 and the head 24, while WITHEYE gives
// 14, 20 and 6 to chest, head and eyes. A weight of 0 still matters in Servo: it draws that joint
// back to zero.
HeadWeights WeightsOf(std::int32_t type) {
    switch (type) {
    case E_CHARACTER_LOOK_TYPE_FACEONLY:
        return {0.0f, 1.0f, 0.0f};
    case E_CHARACTER_LOOK_TYPE_EYEONLY:
        return {0.0f, 0.0f, 1.0f};
    case E_CHARACTER_LOOK_TYPE_WITHEYE:
        return {0.35f, 0.5f, 0.15f};
    default:
        return {0.4f, 0.6f, 0.0f};
    }
}

//! One servo step of a joint's angles towards target × weight; the largest |difference| seen.
float Servo(JointData &joint, const float target[3], float weight, float k) {
    float *values[3] = {&joint.rx, &joint.ry, &joint.rz};
    float largest = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float d = target[i] * weight - *values[i];
        *values[i] += d * k;
        if (std::fabs(d) > largest)
            largest = std::fabs(d);
    }
    return largest;
}

} // namespace

// calclook must come before calcheadservo, which works towards the target angles set there; the
// other way round the head would trail its target by one frame. Spin, bow and open mouth each
// advance their own state.
void Character::calchead() {
    calcspin();
    calclook();
    calcheadservo();
    calcbow();
    calcopenmouth();
}

void Character::calcspin() {
    ActionData &action = actions.action;
    // The switch is consumed even when spinning is off; only a switch to spinning restarts the
    // angle from zero.
    if (action.spinSwitch) {
        action.spinSwitch = 0;
        if (action.spinning)
            action.spinAngle = 0.0f;
    }
    if (action.spinning) {
        action.spinAngle += frameTime * 40.0f;
        actions.pose.poseLayer.joints[E_JOINT_HEAD].ry = action.spinAngle;
    }
}

// Does nothing unless a pose is running with a target. Otherwise it releases the joints the look
// type is meant to turn, so FACEONLY leaves the chest and eyes with the pose.
void Character::releaseHeadJoints(std::int32_t headType) {
    PoseData &pose = actions.pose;
    if (!pose.running || !pose.target)
        return;
    const bool chestAndHead =
        headType == E_CHARACTER_LOOK_TYPE_NORMAL || headType == E_CHARACTER_LOOK_TYPE_WITHEYE;
    const bool eyes =
        headType == E_CHARACTER_LOOK_TYPE_EYEONLY || headType == E_CHARACTER_LOOK_TYPE_WITHEYE;
    if (chestAndHead)
        pose.target->Release(E_JOINT_CHEST);
    if (chestAndHead || headType == E_CHARACTER_LOOK_TYPE_FACEONLY)
        pose.target->Release(E_JOINT_HEAD);
    if (eyes) {
        pose.target->Release(E_JOINT_LEYE);
        pose.target->Release(E_JOINT_REYE);
    }
}

// Turns pending look and gaze requests into head target angles. A look aims at an object, once or
// continuously; a gaze supplies fixed angles directly.
void Character::calclook() {
    LookData &look = actions.look;
    GazeData &gaze = actions.gaze;
    HeadData &head = actions.head;
    if (look.request) {
        look.request = 0;
        look.running = 1;
        look.retarget = 1;
        driveHead(look.type, look.speed);
    }
    if (gaze.request) {
        gaze.request = 0;
        gaze.running = 1;
        head.targetRx = gaze.rx;
        head.targetRy = gaze.ry;
        head.targetRz = gaze.rz;
        // Tracking has to stop here, or the next frame would aim at the look target again and
        // overwrite the gaze angles.
        look.track = 0;
        driveHead(gaze.type, gaze.speed);
    }
    // A new look aims once through retarget; only track repeats the aiming on later frames.
    if (!look.track && !look.retarget)
        return;
    // A WORD target has no position: its angles are zero, which brings the head back to straight
    // ahead.
    if (look.targetKind == E_LOOK_TARGET_WORD)
        head.targetRx = head.targetRy = head.targetRz = 0.0f;
    else
        aimAtLookTarget();
    look.retarget = 0;
}

void Character::driveHead(std::int32_t type, float speed) {
    HeadData &head = actions.head;
    head.flag = 1;
    head.lookType = type;
    // Still a rate at this point: calcheadservo multiplies it by frameTime. Speed 1 and watchSpeed
    // 1 give 0.2, so a frameTime of 2 closes 0.4 of the gap.
    head.gain = speed * frameParameters.watchSpeed * 0.2f;
    mocapMix.lookRaised = 1;
    mocapMix.gazeRaised = 1;
    // A spin writes the head's ry outright each frame and would fight the servo over the same
    // angle.
    actions.action.spinning = 0;
    releaseHeadJoints(head.lookType);
}

// The casts are unchecked, so targetKind must match the object behind target. Any kind other than
// prop or camera is taken as a Character and read at its head node 0. With no target the result is
// the origin.
void Character::lookTargetPosition(float &x, float &y, float &z) const {
    const LookData &look = actions.look;
    x = y = z = 0.0f;
    if (!look.target)
        return;
    switch (look.targetKind) {
    case E_LOOK_TARGET_PROP:
        static_cast<Prop *>(look.target)->getPosition(x, y, z);
        break;
    case E_LOOK_TARGET_CAMERA:
        static_cast<Camera *>(look.target)->getPosition(x, y, z);
        break;
    default: {
        const Character *other = static_cast<Character *>(look.target);
        other->getPosition(other->headAlignmentNodes[0], x, y, z);
        break;
    }
    }
}

void Character::aimAtLookTarget() {
    LookData &look = actions.look;
    HeadData &head = actions.head;
    const JointData &root = manData.joints[E_JOINT_ROOT];
    float tx = 0.0f, ty = 0.0f, tz = 0.0f;
    lookTargetPosition(tx, ty, tz);
    float ox = 0.0f, oy = 0.0f, oz = 0.0f;
    getPosition(headAlignmentNodes[0], ox, oy, oz);
    const float dx = tx - ox, dy = ty - oy, dz = tz - oz;
    // Heading relative to the body: a target at dx 1, dz 0 lies at 90, and a root turned by 30
    // leaves 60. The single wrap below is enough as long as root.ry stays within ±180.
    float yaw = std::atan2(dx, dz) * kRadToDegFloatPi - root.ry;
    if (yaw > 180.0f)
        yaw -= 360.0f;
    else if (yaw < -180.0f)
        yaw += 360.0f;
    // A target that crosses behind the head keeps turning the same way.
    const float turn = yaw - look.lastYaw;
    // With lastYaw 175 and a new yaw of -175 the turn is -350, so yaw becomes 175 and the head
    // stays on its side. Once the target has come round to -140, the turn is under 330 and the
    // head swings across.
    if (turn < -330.0f || turn > 330.0f)
        yaw = -yaw;
    // Stored after the flip, so the next frame compares against the side the head is really on. It
    // is also updated when the target angles below are left alone.
    look.lastYaw = yaw;
    const float horizontal = std::sqrt(dx * dx + dz * dz);
    // Negative is upwards: a target 1 higher at a horizontal distance of 1 gives -45.
    const float pitch = -std::atan2(dy, horizontal) * kRadToDegFloatPi;
    // Straight above or below the eyes there is no heading: the old target stays.
    if (horizontal > 0.2f) {
        head.targetRx = pitch - root.rx;
        head.targetRy = yaw;
        head.targetRz = 0.0f;
    }
}

void Character::calcheadservo() {
    HeadData &head = actions.head;
    // Set by driveHead; until a first look or gaze the servo leaves the pose's joints untouched.
    if (!head.flag)
        return;
    const float k = AtMostOne(head.gain * frameTime);
    const HeadWeights w = WeightsOf(head.lookType);
    const float target[3] = {head.targetRx, head.targetRy, head.targetRz};
    JointData *working = actions.pose.poseLayer.joints;
    const float headGap = Servo(working[E_JOINT_HEAD], target, w.head, k);
    const float chestGap = Servo(working[E_JOINT_CHEST], target, w.chest, k);
    // The eyes' gaps are not kept, so only head and chest decide when the look counts as finished,
    // even for EYEONLY.
    if (eyesPaired) {
        Servo(working[E_JOINT_LEYE], target, w.eyes, k);
        Servo(working[E_JOINT_REYE], target, w.eyes, k);
    }
    // The look ends here, but the head goes on following its target.
    if (headGap < 0.5f && chestGap < 0.5f) {
        actions.look.running = 0;
        actions.gaze.running = 0;
    }
}

// Phase runs from 0 to 60, rising to the full amplitude at 30 and falling back after it. A casual
// bow of level 20 stands at 10 at both phase 15 and phase 45.
void Character::calcbow() {
    BowData &bow = actions.bow;
    if (bow.request) {
        // A request during a running bow starts it over from upright.
        bow.request = 0;
        bow.running = 1;
        bow.phase = 0.0f;
        bow.value = 0.0f;
    }
    if (!bow.running)
        return;
    const bool casual = bow.type == E_CHARACTER_BOW_TYPE_CASUAL;
    // Other bows are shared between head and chest: level 20 peaks at 11.4 for the head and 8.55
    // for the chest, together about the 20 a casual bow gives the head alone.
    const float amplitude = casual ? bow.level : bow.level * 0.57f;
    bow.phase += bow.speed * frameTime;
    bow.value = (bow.phase >= 30.0f ? (60.0f - bow.phase) / 30.0f : bow.phase / 30.0f) * amplitude;
    bow.head.rx = bow.value;
    if (!casual)
        bow.chest.rx = bow.value * 0.75f;
    // The last step can overshoot 60 and leave a slightly negative angle, so the joints are put
    // back to exactly zero.
    if (bow.phase >= 60.0f) {
        bow.running = 0;
        bow.chest.rx = 0.0f;
        bow.head.rx = 0.0f;
    }
}

// Eases jaw, skull and level towards the requested degree. An opened mouth keeps its values once
// the motion stops running.
void Character::calcopenmouth() {
    OpenmouthData &mouth = actions.openmouth;
    if (mouth.request) {
        mouth.request = 0;
        mouth.running = 1;
    }
    if (!mouth.running)
        return;
    const FrameParameters &p = frameParameters;
    const float k = AtMostOne(mouth.speed * frameTime * 0.4f);
    const float open = mouth.degree * p.openmouthDegree;
    const float jawGap = open * p.talkLipsyncJaw - mouth.jaw.my;
    const float skullGap = open * p.talkLipsyncSkullRotation - mouth.skull.rx;
    const float openGap = open - mouth.level;
    mouth.jaw.my += jawGap * k;
    mouth.skull.rx += skullGap * k;
    mouth.level += openGap * k;
    if (std::fabs(jawGap) < 0.001f && std::fabs(skullGap) < 0.001f && std::fabs(openGap) < 0.001f) {
        // Easing only approaches zero, so a closing mouth is snapped shut before the motion ends.
        if (mouth.degree == 0.0f) {
            mouth.jaw.my = 0.0f;
            mouth.skull.rx = 0.0f;
            mouth.level = 0.0f;
        }
        mouth.running = 0;
    }
}

namespace {

//! Absolute positions from the scene's root down to `node`, so that what is read is this
//! frame's.
void UpdateFromTop(irr::scene::ISceneNode *node) {
    if (!node)
        return;
    UpdateFromTop(node->getParent());
    node->updateAbsolutePosition();
}

//! The head's mesh: the part's own mesh, else the first of its list, else the first of "headC".
irr::scene::IAnimatedMesh *HeadMesh(const Model &model) {
    const auto single = model.meshes.find("head");
    if (single != model.meshes.end() && single->second)
        return single->second;
    for (const CHAR8 *name : {"head", "headC"}) {
        const auto list = model.meshGroups.find(name);
        if (list != model.meshGroups.end() && !list->second.empty() && list->second.front())
            return list->second.front();
    }
    return nullptr;
}

//! Absolute positions of `node` and everything under it, from its parent's current ones.
void UpdateDown(irr::scene::ISceneNode *node) {
    node->updateAbsolutePosition();
    for (irr::scene::ISceneNode *child : node->getChildren())
        UpdateDown(child);
}

} // namespace

// On false, box is left as it was. The whole node tree is updated before any position is read,
// ancestors first, so that parts and head markers belong to the same frame.
bool Character::GetFramingBody(irr::core::aabbox3df &box) const {
    if (!model || !rootNode || !rootNode->isVisible())
        return false;
    UpdateFromTop(rootNode->getParent());
    UpdateDown(rootNode);
    FramingPoints head;
    GetFramingPoints(head);
    // Seeded with a real point, since a default box already spans -1 to 1 and would stretch the
    // result.
    irr::core::aabbox3df body(head.p[0]);
    for (const irr::core::vector3df &point : head.p)
        body.addInternalPoint(point);
    for (const auto &entry : partsNodes) {
        if (entry.second) {
            const irr::core::vector3df at = entry.second->getAbsolutePosition();
            body.addInternalPoint(-at.X, at.Y, at.Z); // the engine's x is the script's mirrored
        }
    }
    // The joints are the body's axis: its flesh reaches a hand to the sides and down to the
    // soles.
    body.MinEdge -= irr::core::vector3df(0.1f, 0.08f, 0.1f);
    // No margin on top: the head's markers already include the top of its mesh.
    body.MaxEdge += irr::core::vector3df(0.1f, 0.0f, 0.1f);
    box = body;
    return true;
}

void Character::GetFramingPoints(FramingPoints &points) const {
    float marks[6][3];
    // The order is bottom, two sides, front, back, top; GetFramingBody starts its box from p[0],
    // the bottom.
    getHeadAlignment2(marks[0], marks[1], marks[2], marks[3], marks[4], marks[5], points.yaw);
    for (int i = 0; i < 6; ++i) {
        points.p[i].set(marks[i][0], marks[i][1], marks[i][2]);
    }
}

// Although const, this moves the six marker nodes to the edges of the head's mesh and reads their
// positions back. The heading is the root's and is set even when there is no head.
void Character::getHeadAlignment2(float bottom[3], float side1[3], float side2[3], float front[3],
                                  float back[3], float top[3], float &heading) const {
    float *out[6] = {bottom, side1, side2, front, back, top};
    const JointData &root = manData.joints[E_JOINT_ROOT];
    heading = root.ry;
    const auto headEntry = partsNodes.find("head");
    irr::scene::ISceneNode *head = headEntry == partsNodes.end() ? nullptr : headEntry->second;
    bool markers = head != nullptr;
    // Nodes 1 to 6 are the markers; node 0 is the point looks are aimed from and at.
    for (int i = 1; i <= 6; ++i)
        markers = markers && headAlignmentNodes[i] != nullptr;
    if (!model || !markers) {
        // Uncast (or cast without a head): every marker at the root.
        for (float *point : out) {
            point[0] = root.mx;
            point[1] = root.my;
            point[2] = root.mz;
        }
        return;
    }
    // Extents used when no head mesh is found.
    float left = 0.05f, lowest = 0.0f, near = 0.05f, right = 0.05f, highest = 0.1f, far = 0.05f;
    if (irr::scene::IAnimatedMesh *mesh = HeadMesh(*model)) {
        const irr::core::aabbox3df &box = mesh->getBoundingBox();
        left = std::fabs(box.MinEdge.X);
        lowest = box.MinEdge.Y;
        near = std::fabs(box.MinEdge.Z);
        right = std::fabs(box.MaxEdge.X);
        highest = box.MaxEdge.Y;
        far = std::fabs(box.MaxEdge.Z);
    }
    // Half the height above the head's own origin, not the middle of the box: a top at 0.24 gives
    // 0.12 whatever the lowest point is.
    const float half = highest * 0.5f;
    // Rows follow the order of out. The x signs are swapped against the mesh box, as the script's
    // x mirrors the engine's: a MaxEdge.X of 0.1 becomes -0.1 for side1.
    const float offsets[6][3] = {{0.0f, lowest, 0.0f}, {-right, half, 0.0f}, {left, half, 0.0f},
                                 {0.0f, half, far},    {0.0f, half, -near},  {0.0f, highest, 0.0f}};
    UpdateFromTop(head);
    for (int i = 0; i < 6; ++i) {
        irr::scene::ISceneNode *marker = headAlignmentNodes[i + 1];
        irr::core::matrix4 m;
        MatrixTranslate(m, offsets[i][0], offsets[i][1], offsets[i][2]);
        SetNodeTransform(m, marker);
        getPosition(marker, out[i][0], out[i][1], out[i][2]);
    }
}

} // namespace qorv
