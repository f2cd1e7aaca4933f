// The rest skeleton of a separates body: the joint offsets that the frame's node placement
// starts from, from a 3.0 description's pivots or from a 1.x description's measures and
// translations.
#include "character/BodyMeasures.h"
#include "character/Character.h"
#include "character/Model.h"

namespace qorv {

namespace {

// One row sets one joint's offset from its parent: the child's pivot minus the parent's. Both
// names are keys of the description's pivots.
struct PivotJoint {
    std::int32_t joint;
    const CHAR8 *child;
    const CHAR8 *parent;
};

// Joints placed by the difference of two pivots (version 3.0).
const PivotJoint kPivotJoints[] = {
    {E_JOINT_LHIP, "l_hip", "hip"},
    {E_JOINT_LKNEE, "l_knee", "l_hip"},
    {E_JOINT_LANKLE, "l_ankle", "l_knee"},
    {E_JOINT_RHIP, "r_hip", "hip"},
    {E_JOINT_RKNEE, "r_knee", "r_hip"},
    {E_JOINT_RANKLE, "r_ankle", "r_knee"},
    {E_JOINT_CHEST, "chest", "hip"},
    {E_JOINT_LCOLLAR, "l_collar", "chest"},
    {E_JOINT_LSHOULDER, "l_shoulder", "l_collar"},
    {E_JOINT_LELBOW, "l_elbow", "l_shoulder"},
    {E_JOINT_LWRIST, "l_wrist", "l_elbow"},
    {E_JOINT_RCOLLAR, "r_collar", "chest"},
    {E_JOINT_RSHOULDER, "r_shoulder", "r_collar"},
    {E_JOINT_RELBOW, "r_elbow", "r_shoulder"},
    {E_JOINT_RWRIST, "r_wrist", "r_elbow"},
    {E_JOINT_NECK, "neck", "chest"},
    {E_JOINT_HEAD, "head", "neck"},
};

enum class Axis { X, Y };

// One row writes a single component of a joint and leaves its other two alone, which is why a
// joint placed on both axes needs a row for each.
struct MeasuredJoint {
    std::int32_t joint;
    Axis axis;
    float sign;
    const CHAR8 *parameter; //!< null: the component becomes 0
};

// Joints placed by the measures of a 1.x description; left is +x. The collars take two rows.
const MeasuredJoint kMeasuredJoints[] = {
    {E_JOINT_ROOT, Axis::Y, 1.0f, "initpose_hiplevel"},
    {E_JOINT_LHIP, Axis::X, 1.0f, "length_thigh"},
    {E_JOINT_LKNEE, Axis::Y, -1.0f, "length_legUpper"},
    {E_JOINT_LANKLE, Axis::Y, -1.0f, "length_legLower"},
    {E_JOINT_RHIP, Axis::X, -1.0f, "length_thigh"},
    {E_JOINT_RKNEE, Axis::Y, -1.0f, "length_legUpper"},
    {E_JOINT_RANKLE, Axis::Y, -1.0f, "length_legLower"},
    {E_JOINT_CHEST, Axis::Y, 1.0f, "length_hip"},
    {E_JOINT_LCOLLAR, Axis::Y, 1.0f, "length_chest"},
    {E_JOINT_LCOLLAR, Axis::X, 1.0f, "length_shoulder"},
    {E_JOINT_LSHOULDER, Axis::X, 1.0f, nullptr},
    {E_JOINT_LELBOW, Axis::Y, -1.0f, "length_armUpper"},
    {E_JOINT_LWRIST, Axis::Y, -1.0f, "length_armLower"},
    {E_JOINT_RCOLLAR, Axis::Y, 1.0f, "length_chest"},
    {E_JOINT_RCOLLAR, Axis::X, -1.0f, "length_shoulder"},
    {E_JOINT_RSHOULDER, Axis::X, 1.0f, nullptr},
    {E_JOINT_RELBOW, Axis::Y, -1.0f, "length_armUpper"},
    {E_JOINT_RWRIST, Axis::Y, -1.0f, "length_armLower"},
    {E_JOINT_NECK, Axis::Y, 1.0f, "length_chest"},
    {E_JOINT_HEAD, Axis::Y, 1.0f, "length_neck"},
};

// The translation key of a 1.x description for each joint (the root has none).
const CHAR8 *const kTranslateKeys[E_JOINT_COUNT] = {
    nullptr,
    "legLU_translate",
    "legLD_translate",
    "footL_translate",
    "legRU_translate",
    "legRD_translate",
    "footR_translate",
    "chest_translate",
    "armLU_translate",
    "shoulderL_translate",
    "armLD_translate",
    "handL_translate",
    "armRU_translate",
    "shoulderR_translate",
    "armRD_translate",
    "handR_translate",
    "neck_translate",
    "head_translate",
    "jaw_translate",
    "hip_translate",
    "eyeL_translate",
    "eyeR_translate",
    "eyelidL_translate",
    "eyelidR_translate",
    "eyebrowL_translate",
    "eyebrowR_translate",
};

// Copies the translation only; the rotation and scale of the target stay as they are.
void CopyPosition(JointData &to, const JointData &from) {
    to.mx = from.mx;
    to.my = from.my;
    to.mz = from.mz;
}

} // namespace

// The model must be set before this runs. Version 3 takes the pivots, versions 0 to 2 take the
// measures and then the translations, and any other version leaves the skeleton untouched.
void Character::castingSeparatesSkeleton() {
    ModelDescription &description = model->description;
    std::map<CSTRING, JointData> &pivots = description.pivots;
    const std::int32_t version = description.version;
    if (version == 3) {
        // The root has no parent to subtract, so it takes the hip pivot whole, with its rotation
        // and scale as well as its position.
        manData.joints[E_JOINT_ROOT] = pivots["hip"];
        for (const PivotJoint &row : kPivotJoints) {
            // A reference into a std::map stays valid when the next lookup inserts a key, so
            // holding both at once is sound.
            const JointData &child = pivots[row.child];
            const JointData &parent = pivots[row.parent];
            JointData &joint = manData.joints[row.joint];
            // With the knee's pivot at y 40 and the hip's at y 70, the knee's offset becomes -30,
            // that is 30 below the hip.
            joint.mx = child.mx - parent.mx;
            joint.my = child.my - parent.my;
            joint.mz = child.mz - parent.mz;
        }
        MeasureBody(description);
        CopyPosition(manData.named["l_eye"], pivots["l_eye"]);
        CopyPosition(manData.named["r_eye"], pivots["r_eye"]);
        return;
    }
    if (version < 0 || version > 2)
        return;
    std::map<CSTRING, float> &parameters = description.parameters;
    for (const MeasuredJoint &row : kMeasuredJoints) {
        // The sign turns a length into a direction: an upper leg of 40 with sign -1 puts the knee
        // at my = -40. A measure missing from the description counts as 0.
        const float value = row.parameter ? row.sign * parameters[row.parameter] : 0.0f;
        JointData &joint = manData.joints[row.joint];
        (row.axis == Axis::X ? joint.mx : joint.my) = value;
    }
    CopyPosition(manData.named["l_eye"], pivots["l_eye"]);
    CopyPosition(manData.named["r_eye"], pivots["r_eye"]);
    // Written back into the description because Character::Position reads root_level from there,
    // so a standing 1.x body has its root at the scaled initial hip level plus the base height.
    parameters["root_level"] = parameters["initpose_hiplevel"];
    // The index serves both the key table and the joints, so the table's order must follow the
    // joint enumeration.
    for (std::int32_t index = 0; index < E_JOINT_COUNT; ++index) {
        if (!kTranslateKeys[index])
            continue;
        // Looked up with find so that a key the description lacks is not added to it.
        const auto found = description.translates.find(kTranslateKeys[index]);
        if (found == description.translates.end())
            continue;
        const JointData &t = found->second;
        // A zero translation would change no offset, and skipping it also avoids creating an empty
        // named entry through the indexing below.
        if (t.mx == 0.0f && t.my == 0.0f && t.mz == 0.0f)
            continue;
        // The translation is added to the joint's named entry as well as its indexed one. It has
        // to come after the measures, which assign and would overwrite it: a my of -40 from the
        // table and a t.my of 2 end at -38.
        for (JointData *joint :
             {&manData.named[ManData::JointName(index)], &manData.joints[index]}) {
            joint->mx += t.mx;
            joint->my += t.my;
            joint->mz += t.mz;
        }
    }
}

} // namespace qorv
