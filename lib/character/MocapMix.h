#pragma once
// MocapMix: the motion-capture mixing state of a character: what motion-capture playback hands
// to the frame's composition (a rotation per joint and a root offset) and the weights and flags
// of its fades.
#include <cstdint>

#include "scene/IrrlichtHeaders.h"

#include "character/JointData.h"
#include "character/ManData.h"
#include "foundation/QorvTimer.h"

namespace qorv {

struct MocapMix {
    irr::core::quaternion mocapQuats[E_JOINT_COUNT]; //!< from motion capture; identity at first
    irr::core::quaternion jointQuats[E_JOINT_COUNT]; //!< composed joint rotations
    float mocapWeight = 1.0f;
    float poseWeight = 1.0f;
    float weight = 1.0f;
    float mocapRootX = 0.0f, mocapRootY = 0.0f, mocapRootZ = 0.0f; //!< root offset
    JointData work;
    QorvTimer timers[3];
    // Eleven flags, in this order.
    std::int32_t fadeIn = 0;  //!< the mocap weight rises
    std::int32_t fadeOut = 0; //!< the mocap weight falls (with `ending`)
    std::int32_t flag3 = 0;
    std::int32_t flag4 = 0;
    std::int32_t flag5 = 0;
    std::int32_t ending = 0;          //!< the motion is ending
    std::int32_t lookRaised = 0;      //!< a new look came
    std::int32_t mocapDrivesRoot = 0; //!< a motion plays and gives the root height
    std::int32_t flag9 = 0;
    std::int32_t gazeRaised = 0; //!< a new gaze came
    std::int32_t flag11 = 0;
};

} // namespace qorv
