// The last step of a character's frame: the joints of manData go onto the body's nodes, for a
// skinned body or for separate parts, then the face is updated. The character's x axis is the
// engine's mirrored, so every placed position has its x negated.
#include "character/Character.h"
#include "character/Model.h"
#include "scene/TransformHelpers.h"

namespace qorv {

namespace {

// The nodes of joints 1 to 17 by joint number; a skinned body turns joints 1 to 16 only and
// puts joint 17 on "skullbase".
const CHAR8 *const kJointNodes[] = {nullptr,   "l_hip",   "l_knee",   "l_ankle",    "r_hip",
                                    "r_knee",  "r_ankle", "chest",    "l_collar",   "l_shoulder",
                                    "l_elbow", "l_wrist", "r_collar", "r_shoulder", "r_elbow",
                                    "r_wrist", "neck",    "head"};

irr::core::quaternion YXZ(float x, float y, float z) {
    irr::core::quaternion q;
    MakeQuaternionYXZ(q, x, y, z);
    return q;
}

} // namespace

void Character::placeNode(irr::scene::ISceneNode *node, float x, float y, float z) {
    if (!node)
        return;
    irr::core::matrix4 m;
    MatrixTranslate(m, -x, y, z);
    SetNodeTransform(m, node);
}

irr::scene::ISceneNode *Character::findPartNode(const CSTRING &name) const {
    const auto found = partsNodes.find(name);
    return found == partsNodes.end() ? nullptr : found->second;
}

void Character::Setgraphics() {
    if (!model)
        return;
    if (model->GetKind() == 4)
        calcNodeOneskin();
    else
        calcNodeSeparates();
}

void Character::calcNodeOneskin() {
    irr::core::quaternion q[19];
    for (int i = 0; i < 19; ++i)
        q[i] = manData.joints[i].q;
    if (model && model->tPose) {
        // The skin was drawn with its arms out: shoulders down by a quarter turn, and the
        // elbows and wrists turned into the arm's own frame.
        q[E_JOINT_LSHOULDER] = YXZ(0.0f, 0.0f, -90.0f) * q[E_JOINT_LSHOULDER];
        q[E_JOINT_LSHOULDER].normalize();
        q[E_JOINT_RSHOULDER] = YXZ(0.0f, 0.0f, 90.0f) * q[E_JOINT_RSHOULDER];
        q[E_JOINT_RSHOULDER].normalize();
        for (int joint : {E_JOINT_LELBOW, E_JOINT_LWRIST, E_JOINT_RELBOW, E_JOINT_RWRIST}) {
            float a = 0.0f, b = 0.0f, c = 0.0f;
            ConvertQuaternionToEuler(q[joint], a, b, c);
            const bool left = joint == E_JOINT_LELBOW || joint == E_JOINT_LWRIST;
            MakeQuaternionYXZ(q[joint], left ? -b : b, left ? a : -a, c);
            q[joint].normalize();
        }
    }
    const JointData &root = manData.joints[E_JOINT_ROOT];
    placeNode(rootNode, root.mx, root.my, root.mz);
    SetNodeRotation(root.q, rootNode);
    // The skeleton's joint nodes only turn.
    for (int joint = E_JOINT_LHIP; joint <= E_JOINT_NECK; ++joint)
        SetNodeRotationFlipXZ(q[joint], findPartNode(kJointNodes[joint]));
    const JointData &chest = manData.joints[E_JOINT_CHEST];
    placeNode(skinPivotNodes[0], chest.mx, chest.my, chest.mz);
    SetNodeRotation(q[E_JOINT_CHEST], skinPivotNodes[0]);
    const JointData &neck = manData.joints[E_JOINT_NECK];
    placeNode(skinPivotNodes[1], neck.mx, neck.my, neck.mz);
    SetNodeRotation(q[E_JOINT_NECK], skinPivotNodes[1]);
    const JointData &head = manData.joints[E_JOINT_HEAD];
    irr::scene::ISceneNode *skullbase = findPartNode("skullbase");
    placeNode(skullbase, head.mx, head.my, head.mz);
    SetNodeRotation(YXZ(0.0f, 180.0f, 0.0f) * q[E_JOINT_HEAD], skullbase);
    const JointData &jaw = manData.joints[E_JOINT_JAW];
    placeNode(findPartNode("jaw"), jaw.mx, jaw.my, jaw.mz);
    placeEyes();
    faceMophing();
}

void Character::calcNodeSeparates() {
    const JointData &root = manData.joints[E_JOINT_ROOT];
    placeNode(rootNode, root.mx, root.my, root.mz);
    SetNodeRotation(root.q, rootNode);
    for (int joint = E_JOINT_LHIP; joint <= E_JOINT_HEAD; ++joint) {
        irr::scene::ISceneNode *node = findPartNode(kJointNodes[joint]);
        const JointData &data = manData.joints[joint];
        placeNode(node, data.mx, data.my, data.mz);
        SetNodeRotation(data.q, node);
    }
    const JointData &jaw = manData.joints[E_JOINT_JAW];
    placeNode(findPartNode("jaw"), jaw.mx, jaw.my, jaw.mz);
    placeEyes();
    faceMophing();
}

void Character::placeEyes() {
    // The eye-level node marks the eyes' height for the looks.
    float eyeLevel = 0.0f;
    if (model) {
        const auto found = model->description.parameters.find("ypos_eye");
        if (found != model->description.parameters.end())
            eyeLevel = found->second;
    }
    placeNode(headAlignmentNodes[0], 0.0f, eyeLevel, 0.0f);
    const auto named = [&](const CHAR8 *name) {
        const auto found = manData.named.find(name);
        return found == manData.named.end() ? JointData() : found->second;
    };
    if (eyesPaired) {
        const std::pair<const CHAR8 *, int> eyes[] = {{"l_eye", E_JOINT_LEYE},
                                                      {"r_eye", E_JOINT_REYE}};
        for (const auto &eye : eyes) {
            irr::scene::ISceneNode *node = findPartNode(eye.first);
            if (!node)
                continue;
            const JointData at = named(eye.first);
            placeNode(node, at.mx, at.my, at.mz);
            SetNodeRotationFlipXZ(manData.joints[eye.second].q, node);
        }
        return;
    }
    for (const CHAR8 *name : {"eye", "eyelid", "eyebrow"}) {
        irr::scene::ISceneNode *node = findPartNode(name);
        if (!node)
            continue;
        const JointData at = named(name);
        placeNode(node, at.mx, at.my, at.mz);
    }
}

} // namespace qorv
