#pragma once
// Checks of the targets whose readers take numbers from the input: what was read, sampled or
// placed in the scene is finite. A value that is not stops the run like any other fault.
#include <cmath>
#include <string>

#include <irrlicht.h>

#include "FuzzSupport.h"
#include "character/ManData.h"

namespace qorvfuzz {

//! Fails when `value` is infinite or not a number; `what` says where it came from.
inline void CheckFinite(float value, const char *what, const std::string &detail = {}) {
    if (!std::isfinite(value))
        Fail(what, detail + " = " + std::to_string(value));
}

//! Every rotation, move and scale of the joint.
inline void CheckJoint(const qorv::JointData &joint, const char *what,
                       const std::string &detail = {}) {
    for (float v :
         {joint.rx, joint.ry, joint.rz, joint.mx, joint.my, joint.mz, joint.sx, joint.sy, joint.sz})
        CheckFinite(v, what, detail);
}

//! Every indexed and named joint of the pose.
inline void CheckPose(const qorv::ManData &pose, const char *what) {
    for (int j = 0; j < qorv::E_JOINT_COUNT; ++j)
        CheckJoint(pose.joints[j], what, "joint " + std::to_string(j));
    for (const auto &entry : pose.named)
        CheckJoint(entry.second, what, entry.first);
}

//! Every node below `node`, and it: position, rotation, scale and the whole transformation.
inline void CheckNodes(irr::scene::ISceneNode *node) {
    const irr::core::vector3df parts[] = {node->getPosition(), node->getRotation(),
                                          node->getScale()};
    for (const irr::core::vector3df &v : parts)
        for (float c : {v.X, v.Y, v.Z})
            CheckFinite(c, "a node transform that is not finite", node->getName());
    const irr::core::matrix4 &m = node->getAbsoluteTransformation();
    for (int i = 0; i < 16; ++i)
        CheckFinite(m[i], "a node transform that is not finite", node->getName());
    for (irr::scene::ISceneNode *child : node->getChildren())
        CheckNodes(child);
}

} // namespace qorvfuzz
