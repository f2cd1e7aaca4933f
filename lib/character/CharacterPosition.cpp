// Placing a character at once, standing or sitting, with the body measures of its model.
#include <cmath>

#include "character/Character.h"
#include "character/Model.h"
#include "foundation/FiniteNumbers.h"

namespace qorv {

namespace {

//! The body measures of the model's description at `scale`. A measure that the scale takes
//! past a float keeps its last value.
void ScaleMeasures(BodyDimensions &body, std::map<CSTRING, float> &parameters, float scale) {
    // Each row pairs a key of the description with the member it fills, so the loop below treats
    // them all alike; another measure needs only a row here.
    const struct {
        const CHAR8 *key;
        float BodyDimensions::*measure;
    } measures[] = {
        {"sit_hiplevel", &BodyDimensions::sitHipLevel},
        {"sit_hipposition", &BodyDimensions::sitHipPosition},
        {"root_level", &BodyDimensions::rootLevel},
        {"initpose_hiplevel", &BodyDimensions::initposeHipLevel},
        {"length_foot", &BodyDimensions::lengthFoot},
        {"length_legUpper", &BodyDimensions::lengthLegUpper},
        {"length_legLower", &BodyDimensions::lengthLegLower},
        {"walk_stride", &BodyDimensions::walkStride},
        {"walk_raise", &BodyDimensions::walkRaise},
        {"walk_updown", &BodyDimensions::walkUpdown},
        {"walk_waistlevel", &BodyDimensions::walkWaistLevel},
    };
    // Indexing the map with a key the description lacks inserts it as 0, so a missing measure
    // becomes 0 rather than keeping its last value.
    for (const auto &m : measures)
        KeepFinite(body.*m.measure, parameters[m.key] * scale);
}

} // namespace

std::int32_t Character::Position(float x, float y, float z, float rx, float ry, float rz,
                                 float scale, E_CHARACTER_LOCATE_POSTURE posture) {
    CutOff(E_CUTTING_LINE_POSITION);
    JointData &root = manData.joints[E_JOINT_ROOT];
    root.rx = rx;
    root.ry = ry;
    root.rz = rz;
    root.mx = x;
    root.mz = z;
    // The height is not written to the root here: each posture below adds it to its own root
    // level, so without a model root.my stays as it was.
    baseHeight = y;
    root.sx = root.sy = root.sz = scale;
    TumbleData &tumble = actions.tumble;
    tumble.tilt.rx = rx;
    tumble.tilt.rz = rz;
    tumble.previousTilt.rx = tumble.previousTilt.rz = 0.0f;
    tumble.previousTilt.mx = tumble.previousTilt.my = tumble.previousTilt.mz = 0.0f;
    if (!model)
        return 0;

    if (rootNode)
        rootNode->setScale(irr::core::vector3df(scale, scale, scale));
    // A reference, so the lines below read the measures that the next call scales; a copy taken
    // here would still hold the old ones.
    const BodyDimensions &body = bodyDimensions;
    ScaleMeasures(bodyDimensions, model->description.parameters, scale);
    actions.pose.poseLayer = defaultpose(posture, body.sitHipLevel, -body.sitHipPosition);

    GaitData &gait = actions.gait;
    if (posture == E_CHARACTER_LOCATE_POSTURE_STANDING) {
        gait.gaitState = 3;
        gait.gaitRequest = 0;
        KeepFinite(root.my, body.rootLevel + baseHeight);
    } else if (posture == E_CHARACTER_LOCATE_POSTURE_SITTING) {
        // State 8 is what calcpose tests to give the default pose its sitting form.
        gait.gaitState = 8;
        gait.gaitRequest = 0;
        actions.sit.hipLevel = body.sitHipLevel;
        actions.sit.hipPosition = body.sitHipPosition;
        // Seated, the hip sits forward of the place along the heading.
        const double heading = static_cast<double>(ry) * M_PI / 180.0;
        // Heading 0 puts the whole shift on z and heading 90 on x: with a hip position of 2, x =
        // 10 becomes 12. A result that is not finite leaves the plain x set above.
        KeepFinite(root.mx, x + static_cast<float>(std::sin(heading) * body.sitHipPosition));
        KeepFinite(root.mz, z + static_cast<float>(std::cos(heading) * body.sitHipPosition));
        // After a 1.x description root_level equals initpose_hiplevel, so the two cancel: a seat
        // level of 4 and a foot of 1 on base height 0 give 5.
        KeepFinite(root.my, body.sitHipLevel + body.lengthFoot + body.rootLevel -
                                body.initposeHipLevel + baseHeight);
    }
    actions.head.tracking = 0;
    return 0;
}

} // namespace qorv
