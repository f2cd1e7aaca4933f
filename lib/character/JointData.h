#pragma once
// JointData: the state of one joint of a character, also the value of a model's pivot and
// translate tables (where only the move triple counts).
#include "scene/IrrlichtHeaders.h"

namespace qorv {

struct JointData {
    float rx = 0.0f, ry = 0.0f, rz = 0.0f; //!< rotation about X, Y, Z in degrees
    float mx = 0.0f, my = 0.0f, mz = 0.0f; //!< move; for the root the character's position
    float sx = 0.0f, sy = 0.0f, sz = 0.0f; //!< scale; for the root the character's scale
    irr::core::quaternion q;               //!< final rotation of the frame; identity at first

    //! Everything back to construction: zeros and the identity quaternion.
    void Reset() { *this = JointData(); }
};

} // namespace qorv
