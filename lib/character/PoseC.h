#pragma once
// qorv::PoseC: a named pose. It keeps, joint by joint, the values a definition gave, which
// components it drives and whether they add to the character's own values; at a start it
// makes its targets, and each frame one of three motions moves a body towards them: servo (a
// fraction of the remaining distance), uniform (a straight line in a given time) or gravity
// (from rest, quadratic in time). Timed motions run on the pose's own stopwatch, which leaves
// out the engine's pauses. Joint numbers are those of ManData.
#include <cstdint>

#include "character/ManData.h"
#include "foundation/QorvBase.h"
#include "foundation/QorvTimer.h"

namespace qorv {

class PoseC : public QorvBase {
public:
    //! Components of a joint in the order of the definitions: rx, ry, rz, mx, my, mz.
    static const std::int32_t kComponents = 6;

    //! Nothing defined, nothing driven.
    PoseC();
    ~PoseC() override;

    //! Whether `word` names a joint a pose can define: a joint's script word (as written, case
    //! and all) or "RestOfAll". False for null.
    static bool NamesJoint(const CHAR8 *word);

    //! Defines one joint from its script word (or, for "RestOfAll", every joint 0 to 24 not yet
    //! in the pose). Per component a state 1 takes the character's current value, a state 2
    //! leaves the component undriven, any other state takes the value given. An unknown word
    //! changes nothing.
    void SetJoint(const CHAR8 *word, const float values[kComponents],
                  const std::int32_t states[kComponents], const ManData &current, bool relative);
    //! Targets from the defined values, relative joints added to `current`.
    void MakeTarget(const ManData &current);
    //! Targets = `pose` (the default pose).
    void SetTarget(const ManData &pose);
    //! Drives the root's rx, rz and my (heading and place stay) and all of joints 1 to 24.
    void DriveAll();
    //! 1 when the pose drives the joint.
    std::int32_t IsDriven(std::int32_t joint) const;
    //! The pose lets go of the joint.
    void Release(std::int32_t joint);
    //! Drives again the joints released since the pose last started (a restart of the pose).
    void RestoreReleased();

    //! Uniform and gravity set-ups: record start values and rates, restart the stopwatch. The
    //! root forms take the root joint, the others joints 0 to 24 of a whole body.
    void StartUniformRoot(const JointData &root, float duration);
    void StartUniform(const ManData &start, float duration);
    void StartGravityRoot(const JointData &root, float duration);
    void StartGravity(const ManData &start, float duration);

    //! One servo step of rate k on the root (k as given) or on joints 1 to 24 (k at most 1);
    //! 1 while some driven joint is not yet within 0.5 degrees and 0.001 units of its target.
    std::int32_t ServoRoot(JointData &root, float rate);
    std::int32_t Servo(ManData &pose, float rate);
    //! The values at the time run on the stopwatch; 1 until the duration has passed. A duration
    //! of 0.01 or less puts every driven component on its target at once.
    std::int32_t UniformRoot(JointData &root, float duration);
    std::int32_t Uniform(ManData &pose, float duration);
    std::int32_t GravityRoot(JointData &root, float duration);
    std::int32_t Gravity(ManData &pose, float duration);

    // ---- What a definition made of the pose ----
    const ManData &GetDefined() const { return defined; }
    const ManData &GetTarget() const { return target; }
    //! 1 when the pose drives `component` (0 rx ... 5 mz) of the joint.
    std::int32_t IsComponentDriven(std::int32_t component, std::int32_t joint) const;
    std::int32_t IsRelative(std::int32_t joint) const;

private:
    enum E_COEFF { E_UNIFORM_RATE = 0, E_UNIFORM_START, E_GRAVITY_COEFF, E_GRAVITY_START };

    void DefineJoint(std::int32_t joint, const float values[kComponents],
                     const std::int32_t states[kComponents], const ManData &current);
    bool Drives(std::int32_t joint, std::int32_t component) const;
    void SetUp(std::int32_t joint, const JointData &start, float duration, bool gravity);
    //! Timed evaluation of one joint at t seconds.
    void Evaluate(std::int32_t joint, JointData &value, float t, float duration, bool gravity);
    //! One servo step of one joint; true when it was settled before the step.
    bool ServoJoint(std::int32_t joint, JointData &value, float rate);
    //! The time run and the motion's result: 1 while running.
    std::int32_t Elapsed(float duration, float &t);

    ManData defined;
    ManData target;
    float coeff[E_JOINT_COUNT][kComponents][4] = {};
    std::int32_t jointOn[E_JOINT_COUNT] = {};
    std::int32_t released[E_JOINT_COUNT] = {}; //!< taken away by Release
    std::int32_t componentOn[kComponents][E_JOINT_COUNT] = {};
    std::int32_t relative[E_JOINT_COUNT] = {};
    QorvTimer timer;
};

} // namespace qorv
