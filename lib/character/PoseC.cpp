/*
 * Moves the driven components of a character's joints towards a target pose, along a timed
 * straight line, along a timed curve that grows with the square of time, or by a fraction of the
 * remaining distance per call. SetJoint collects a definition that MakeTarget turns into the
 * target; SetTarget with DriveAll takes a whole pose instead. A timed motion then needs a Start
 * call, which works out coefficients from start and target and resets the one timer that root and
 * body share. The per-frame calls read that timer, while the servo calls need only the target and
 * the pose passed in.
 */
#include "character/PoseC.h"

#include <cmath>
#include <cstring>

#include "foundation/FiniteNumbers.h"
#include "script/Doit.h"

namespace qorv {

namespace {

// The order matters: indices 0 to 2 are rotations and 3 to 5 moves, which ServoJoint's choice of
// tolerance and DriveAll's root mask rely on.
float JointData::*const kComponent[PoseC::kComponents] = {
    &JointData::rx, &JointData::ry, &JointData::rz, &JointData::mx, &JointData::my, &JointData::mz};

//! Joints a definition or a set-up covers; 25 is never used.
const std::int32_t kLastJoint = 24;

//! Within these a component counts as on its target: degrees for rotations, units for moves.
const float kSettledRotation = 0.5f;
const float kSettledMove = 0.001f;

//! A uniform or gravity motion this short is a jump to the target.
const float kJumpDuration = 0.01f;

std::int32_t JointOfWord(const CHAR8 *word) {
    for (std::size_t i = 0; i < ManData::JOINT_WORD_COUNT; ++i) {
        if (std::strcmp(ManData::JOINT_WORDS[i].word, word) == 0)
            return ManData::JOINT_WORDS[i].joint;
    }
    return -1;
}

} // namespace

bool PoseC::NamesJoint(const CHAR8 *word) {
    return word != nullptr && (std::strcmp(word, "RestOfAll") == 0 || JointOfWord(word) >= 0);
}

PoseC::PoseC() = default;

PoseC::~PoseC() = default;

// An AUTO component is driven towards the value it has in `current` at this moment, so it is held
// there. A DEFAULT one is switched off again and its entry in `defined` stays as it was.
void PoseC::DefineJoint(std::int32_t joint, const float values[kComponents],
                        const std::int32_t states[kComponents], const ManData &current) {
    jointOn[joint] = 1;
    for (std::int32_t c = 0; c < kComponents; ++c) {
        componentOn[c][joint] = 1;
        if (states[c] == E_PARAMETER_STATE_AUTO)
            defined.joints[joint].*kComponent[c] = current.joints[joint].*kComponent[c];
        else if (states[c] == E_PARAMETER_STATE_DEFAULT)
            componentOn[c][joint] = 0;
        else
            defined.joints[joint].*kComponent[c] = values[c];
    }
}

void PoseC::SetJoint(const CHAR8 *word, const float values[kComponents],
                     const std::int32_t states[kComponents], const ManData &current,
                     bool isRelative) {
    if (!word)
        return;
    if (std::strcmp(word, "RestOfAll") == 0) {
        // Only joints that are not yet on are filled, so the words for single joints have to come
        // before RestOfAll to keep their own values out of its reach.
        for (std::int32_t joint = 0; joint <= kLastJoint; ++joint) {
            if (jointOn[joint] == 0)
                DefineJoint(joint, values, states, current);
        }
        return;
    }
    const std::int32_t joint = JointOfWord(word);
    if (joint < 0)
        return;
    DefineJoint(joint, values, states, current);
    relative[joint] = isRelative ? 1 : 0;
}

// A relative joint's definition is an offset: 10 defined on a current 30 gives a target of 40.
// `defined` is left unchanged, so another call with a newer pose starts from the same offsets.
// Undriven components get a target too, but the motions skip them by their flags.
void PoseC::MakeTarget(const ManData &current) {
    for (std::int32_t joint = 0; joint <= kLastJoint; ++joint) {
        for (std::int32_t c = 0; c < kComponents; ++c) {
            float value = defined.joints[joint].*kComponent[c];
            if (relative[joint] == 1)
                value += current.joints[joint].*kComponent[c];
            target.joints[joint].*kComponent[c] = value;
        }
    }
}

void PoseC::SetTarget(const ManData &pose) {
    target = pose;
}

void PoseC::DriveAll() {
    // The root keeps the character's heading and place: only its tilt and height move.
    const std::int32_t root[kComponents] = {1, 0, 1, 0, 1, 0};
    jointOn[E_JOINT_ROOT] = 1;
    for (std::int32_t c = 0; c < kComponents; ++c)
        componentOn[c][E_JOINT_ROOT] = root[c];
    for (std::int32_t joint = 1; joint <= kLastJoint; ++joint) {
        jointOn[joint] = 1;
        for (std::int32_t c = 0; c < kComponents; ++c)
            componentOn[c][joint] = 1;
    }
}

std::int32_t PoseC::IsDriven(std::int32_t joint) const {
    return joint >= 0 && joint < E_JOINT_COUNT ? jointOn[joint] : 0;
}

// Only a joint that is on gets marked, so RestoreReleased cannot switch on one that was not
// driven. The component flags stay, and the joint comes back with the same components.
void PoseC::Release(std::int32_t joint) {
    if (joint >= 0 && joint < E_JOINT_COUNT && jointOn[joint] == 1) {
        jointOn[joint] = 0;
        released[joint] = 1;
    }
}

void PoseC::RestoreReleased() {
    for (std::int32_t joint = 0; joint < E_JOINT_COUNT; ++joint) {
        if (released[joint] == 1)
            jointOn[joint] = 1;
        released[joint] = 0;
    }
}

std::int32_t PoseC::IsComponentDriven(std::int32_t component, std::int32_t joint) const {
    if (component < 0 || component >= kComponents || joint < 0 || joint >= E_JOINT_COUNT)
        return 0;
    return componentOn[component][joint];
}

std::int32_t PoseC::IsRelative(std::int32_t joint) const {
    return joint >= 0 && joint < E_JOINT_COUNT ? relative[joint] : 0;
}

bool PoseC::Drives(std::int32_t joint, std::int32_t component) const {
    return jointOn[joint] == 1 && componentOn[component][joint] == 1;
}

// Uniform motion is rate * t + start, gravity motion coefficient * t * t + start. From 10 to 40 in
// 2 seconds the rate is 15 and the coefficient 30 / 4 = 7.5, so after 1 second they stand at 25
// and 17.5, and both reach 40 at 2.
void PoseC::SetUp(std::int32_t joint, const JointData &start, float duration, bool gravity) {
    if (jointOn[joint] != 1)
        return;
    float span = duration;
    if (gravity) {
        span = duration * duration;
        // The square of a tiny duration can underflow to zero, so the test is on the span and not
        // on the duration.
        if (span <= 0.0f)
            span = 0.0000001f;
    } else if (span <= 0.0f) {
        span = 0.0001f;
    }
    for (std::int32_t c = 0; c < kComponents; ++c) {
        if (componentOn[c][joint] != 1)
            continue;
        const float s = start.*kComponent[c];
        const float g = target.joints[joint].*kComponent[c];
        float *k = coeff[joint][c];
        k[gravity ? E_GRAVITY_COEFF : E_UNIFORM_RATE] = (g - s) / span;
        k[gravity ? E_GRAVITY_START : E_UNIFORM_START] = s;
    }
}

void PoseC::StartUniformRoot(const JointData &root, float duration) {
    SetUp(E_JOINT_ROOT, root, duration, false);
    timer.Reset();
}

// This prepares the root as well, but Uniform advances joints from 1 on; the root moves only
// through UniformRoot.
void PoseC::StartUniform(const ManData &start, float duration) {
    for (std::int32_t joint = 0; joint <= kLastJoint; ++joint)
        SetUp(joint, start.joints[joint], duration, false);
    timer.Reset();
}

void PoseC::StartGravityRoot(const JointData &root, float duration) {
    SetUp(E_JOINT_ROOT, root, duration, true);
    timer.Reset();
}

void PoseC::StartGravity(const ManData &start, float duration) {
    for (std::int32_t joint = 0; joint <= kLastJoint; ++joint)
        SetUp(joint, start.joints[joint], duration, true);
    timer.Reset();
}

// Time is cut to the duration and the callers still evaluate after a 0, so the last call puts the
// pose on its target and does not run past it.
std::int32_t PoseC::Elapsed(float duration, float &t) {
    t = timer.GetTime();
    if (t > duration) {
        t = duration;
        return 0;
    }
    return 1;
}

// `duration` must be the one given to the Start call: the 10 to 40 motion set up for 2 seconds but
// evaluated with 1 would end at 25.
void PoseC::Evaluate(std::int32_t joint, JointData &value, float t, float duration, bool gravity) {
    for (std::int32_t c = 0; c < kComponents; ++c) {
        if (!Drives(joint, c))
            continue;
        const float *k = coeff[joint][c];
        const float goal = target.joints[joint].*kComponent[c];
        float next = goal;
        if (duration > kJumpDuration) {
            next = gravity ? k[E_GRAVITY_COEFF] * t * t + k[E_GRAVITY_START]
                           : k[E_UNIFORM_RATE] * t + k[E_UNIFORM_START];
            // A start and a goal too far apart for their difference: the same path as a
            // blend of the two, which stays between them.
            if (!std::isfinite(next)) {
                const float f = gravity ? (t / duration) * (t / duration) : t / duration;
                const float start = k[gravity ? E_GRAVITY_START : E_UNIFORM_START];
                next = start * (1.0f - f) + goal * f;
            }
        }
        KeepFinite(value.*kComponent[c], next);
    }
}

std::int32_t PoseC::UniformRoot(JointData &root, float duration) {
    float t = 0.0f;
    const std::int32_t running = Elapsed(duration, t);
    Evaluate(E_JOINT_ROOT, root, t, duration, false);
    return running;
}

std::int32_t PoseC::Uniform(ManData &pose, float duration) {
    float t = 0.0f;
    const std::int32_t running = Elapsed(duration, t);
    for (std::int32_t joint = 1; joint <= kLastJoint; ++joint)
        Evaluate(joint, pose.joints[joint], t, duration, false);
    return running;
}

std::int32_t PoseC::GravityRoot(JointData &root, float duration) {
    float t = 0.0f;
    const std::int32_t running = Elapsed(duration, t);
    Evaluate(E_JOINT_ROOT, root, t, duration, true);
    return running;
}

std::int32_t PoseC::Gravity(ManData &pose, float duration) {
    float t = 0.0f;
    const std::int32_t running = Elapsed(duration, t);
    for (std::int32_t joint = 1; joint <= kLastJoint; ++joint)
        Evaluate(joint, pose.joints[joint], t, duration, true);
    return running;
}

// The distance is measured before the step, so a joint reports settled on the call that starts
// within tolerance. A rotation from 0 to 10 at rate 0.5 has distances 10, 5, 2.5, 1.25, 0.625 and
// 0.3125, and settles on the sixth call. An undriven joint counts as settled and does not keep the
// motion running.
bool PoseC::ServoJoint(std::int32_t joint, JointData &value, float rate) {
    if (jointOn[joint] != 1)
        return true;
    bool settled = true;
    for (std::int32_t c = 0; c < kComponents; ++c) {
        if (componentOn[c][joint] != 1)
            continue;
        float &v = value.*kComponent[c];
        const float goal = target.joints[joint].*kComponent[c];
        const float d = goal - v;
        // Too far apart for their difference: the same step as a blend of the two.
        KeepFinite(v, std::isfinite(d) ? v + d * rate : v * (1.0f - rate) + goal * rate);
        if (std::fabs(d) > (c < 3 ? kSettledRotation : kSettledMove))
            settled = false;
    }
    return settled;
}

std::int32_t PoseC::ServoRoot(JointData &root, float rate) {
    return ServoJoint(E_JOINT_ROOT, root, rate) ? 0 : 1;
}

std::int32_t PoseC::Servo(ManData &pose, float rate) {
    // A rate of 1 lands on the goal in one step; a larger one would overshoot it.
    if (rate > 1.0f)
        rate = 1.0f;
    std::int32_t running = 0;
    for (std::int32_t joint = 1; joint <= kLastJoint; ++joint) {
        if (!ServoJoint(joint, pose.joints[joint], rate))
            running = 1;
    }
    return running;
}

} // namespace qorv
