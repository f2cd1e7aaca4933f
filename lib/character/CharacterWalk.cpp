// The commands that start the legs (walk by steps or to a point, step, stop) and initialize,
// which reads the model's idle-motion switches after casting. The commands only fill their
// records; calcwalk takes them up in the next frame.
#include <algorithm>
#include <cmath>

#include "character/Character.h"
#include "character/Model.h"
#include "foundation/AngleConstants.h"

namespace qorv {

namespace {

//! The model's gesture words and the gesture bits of the talk motion they mean. The two sets
//! number the words differently, so the bits are mapped word by word.
struct GestureBit {
    std::int32_t model;
    std::int32_t talk;
};

const GestureBit kGestureBits[] = {
    {E_MODEL_GESTURE_STRESS, 1},    {E_MODEL_GESTURE_HAND, 2},   {E_MODEL_GESTURE_SWING, 16},
    {E_MODEL_GESTURE_TWIST, 32},    {E_MODEL_GESTURE_PITCH, 64}, {E_MODEL_GESTURE_TILTLEFT, 4},
    {E_MODEL_GESTURE_TILTRIGHT, 8},
};

//! A step count: the whole part, toward zero. A count beyond what an int holds walks as far as
//! one can; not a number walks none.
std::int32_t StepCount(float steps) {
    if (!(steps == steps))
        return 0;
    const float limit = 2147483520.0f; // the largest float below 2^31
    if (steps >= limit)
        return 2147483520;
    if (steps <= -limit)
        return -2147483520;
    return static_cast<std::int32_t>(steps);
}

//! A walk's or a step's gait values: each one given, else the model's default.
template <class Record, class Defaults>
void FillGaitValues(Record &record, const GaitValues &given, const Defaults &defaults) {
    record.raise = given.raise.value_or(defaults.raise);
    record.updown = given.updown.value_or(defaults.updown);
    record.chestSwing = given.chestSwing.value_or(defaults.bodySwing);
    record.armSwing = given.armSwing.value_or(defaults.armSwing);
    record.hipSwing = given.hipSwing.value_or(defaults.hipSwing);
    record.headSwing = given.headSwing.value_or(defaults.headSwing);
    record.hipHeight = given.waistLevel.value_or(defaults.hipHeight);
}

} // namespace

float Character::GaitParameter(const CHAR8 *name) const {
    if (!model)
        return 0.0f;
    const std::map<CSTRING, float> &parameters = model->description.parameters;
    const auto found = parameters.find(name);
    return found == parameters.end() ? 0.0f : found->second;
}

Character::GaitDefaults Character::gaitDefaults() const {
    const BodyDimensions &body = bodyDimensions;
    GaitDefaults defaults;
    defaults.stride = body.walkStride == 0.0f ? 0.4f : body.walkStride;
    defaults.raise = body.walkRaise == 0.0f ? 0.1f : body.walkRaise;
    defaults.updown = body.walkUpdown;
    defaults.bodySwing = GaitParameter("walk_chestswing") + GaitParameter("walk_hipswing");
    defaults.armSwing = GaitParameter("walk_armswing");
    defaults.hipSwing = GaitParameter("walk_hipswing");
    defaults.headSwing = GaitParameter("walk_headswing");
    defaults.hipHeight = body.walkWaistLevel == 0.0f ? 0.3f : body.walkWaistLevel - body.lengthFoot;
    return defaults;
}

std::int32_t Character::Walk(const WalkRequest &request) {
    WalkData &walk = actions.walk;
    if (!request.steps && request.skip) {
        standOnPoint(request.x, request.z);
        return 0;
    }
    // Skipping a walk by steps takes no shortcut: the walk runs, and the skipping frames run it
    // fast.
    TakeLegs(E_LEGS_WALK);
    walk.request = 1;
    walk.running = 1;
    walk.speed = request.speed * speedFactor;
    if (request.steps) {
        walk.stepCount = StepCount(*request.steps);
        walk.bySteps = 1;
    } else {
        walk.bySteps = 0;
        walk.targetX = request.x;
        walk.targetY = request.y;
        walk.targetZ = request.z;
    }
    const GaitDefaults defaults = gaitDefaults();
    walk.stride = request.stride.value_or(defaults.stride);
    FillGaitValues(walk, request.gait, defaults);
    return 0;
}

double Character::WalkSeconds(const WalkRequest &request) const {
    if (!request.steps && request.skip)
        return 0.0;
    // A frame advances the phase by at most so much: at 60 frames a second a fast walk goes no
    // faster than that.
    const double paced =
        double(GaitParameter("walk_speed")) * kGaitPhaseUnit * 60.0 * request.speed * speedFactor;
    const double stepsPerSecond = std::min(paced, double(kGaitMostPhasePerFrame) * 60.0);
    double steps = 0.0;
    if (request.steps) {
        steps = std::fabs(double(*request.steps)) + 1.0; // and the closing step
    } else {
        // The strides to the point, with the first step and the approach onto it.
        const JointData &root = manData.joints[E_JOINT_ROOT];
        const double stride = request.stride.value_or(gaitDefaults().stride);
        const double distance =
            std::hypot(double(request.x) - root.mx, double(request.z) - root.mz);
        steps = stride > 0.0 ? distance / stride + 2.0 : HUGE_VAL;
    }
    if (!(stepsPerSecond > 0.0))
        return HUGE_VAL;
    return steps / stepsPerSecond;
}

void Character::standOnPoint(float x, float z) {
    // At the point at once, facing the way the walk would have gone, standing at rest.
    WalkData &walk = actions.walk;
    JointData &root = manData.joints[E_JOINT_ROOT];
    TakeLegs(E_LEGS_WALK);
    walk.bySteps = 0;
    walk.request = 0;
    walk.running = 0;
    float direction = std::atan2(x - root.mx, z - root.mz) * kRadToDegFloatPi;
    while (direction - root.ry > 180.0f)
        direction -= 360.0f;
    while (direction - root.ry < -180.0f)
        direction += 360.0f;
    root.ry = direction;
    root.mx = x;
    root.mz = z;
    actions.pose.poseLayer = defaultpose(E_CHARACTER_LOCATE_POSTURE_STANDING, 0.0f, 0.0f);
    actions.gait.gaitState = 3;
    actions.gait.gaitRequest = 0;
    root.my = bodyDimensions.rootLevel + baseHeight;
}

std::int32_t Character::Step(const StepRequest &request) {
    StepData &step = actions.step;
    GaitData &gait = actions.gait;
    if (request.skip) {
        // On the point at once. The root stands at its standing height, as after a played
        // step: the script's y is a floor point, not the root's height. What held the legs
        // ends with it.
        TakeLegs(E_LEGS_STEP);
        step.request = 0;
        step.running = 0;
        JointData &root = manData.joints[E_JOINT_ROOT];
        root.mx = request.x;
        root.mz = request.z;
        root.my = bodyDimensions.rootLevel + baseHeight;
        gait.gaitState = 3;
        gait.gaitRequest = 0;
        gait.gaitPhase = 0.0f;
        return 0;
    }
    TakeLegs(E_LEGS_STEP);
    step.request = 1;
    step.running = 1;
    step.targetX = request.x;
    step.targetY = request.y;
    step.targetZ = request.z;
    step.speed = request.speed * speedFactor;
    step.type = request.type;
    FillGaitValues(step, request.gait, gaitDefaults());
    return 0;
}

std::int32_t Character::Stop(float /*speed*/, bool skip) {
    StopData &stop = actions.stop;
    GaitData &gait = actions.gait;
    if (skip) {
        // Standing at once where it is; a walk under way ends with it, as it does at the end
        // of a played stop (a point walk would otherwise steer on with no gait request).
        TakeLegs(E_LEGS_STOP);
        stop.request = 0;
        stop.running = 0;
        actions.walk.request = 0;
        gait.gaitState = 3;
        gait.gaitRequest = 0;
        gait.gaitPhase = 0.0f;
    } else {
        TakeLegs(E_LEGS_STOP);
        stop.request = 1;
        stop.running = 1;
    }
    Stop();
    return 0;
}

void Character::initialize() {
    if (!model)
        return;
    GestureData &gesture = actions.gesture;
    if (GaitParameter("gesture_switch") == 1.0f) {
        gesture.switchOn = 1;
        const std::int32_t words = model->description.gestureType;
        gesture.bits = 0;
        for (const GestureBit &bit : kGestureBits) {
            if (words & bit.model)
                gesture.bits |= bit.talk;
        }
        const float degree = GaitParameter("gesture_degree");
        const float speed = GaitParameter("gesture_speed");
        gesture.gains[0] = degree * 4.0f;
        gesture.gains[1] = speed * 0.03f;
        gesture.gains[2] = degree * 5.0f;
        gesture.gains[3] = degree * 30.0f;
        gesture.gains[4] = speed * 0.05f;
    } else {
        gesture.switchOn = 0;
    }

    SwingData &swing = actions.swing;
    if (GaitParameter("swing_switch") == 1.0f) {
        swing.switchOn = 1;
        swing.request = 1;
        swing.speed = GaitParameter("swing_speed");
        swing.degree = GaitParameter("swing_degree");
    } else {
        swing.switchOn = 0;
    }

    BlinkData &blink = actions.blink;
    if (GaitParameter("blink_switch") == 1.0f) {
        blink.switchOn = 1;
        blink.request = 1;
        blink.interval = GaitParameter("blink_interval_time");
        blink.closedTime = GaitParameter("blink_duration_closed");
    } else {
        blink.switchOn = 0;
    }

    // Last: the commands read it from the next one on.
    speedFactor = GaitParameter("speed_all");
}

} // namespace qorv
