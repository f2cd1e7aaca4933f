/*
 * Builds rotations and translations from script angles in degrees, as matrices or quaternions, and
 * hands finished ones to scene nodes. The matrix helpers accumulate into the caller's matrix, so
 * the order of calls matters, while the quaternion makers overwrite their output. On the way out,
 * EulerDegrees turns a quaternion into degrees, and each caller applies its own signs.
 */
#include "scene/TransformHelpers.h"

#include <cmath>

#include "foundation/AngleConstants.h"

namespace qorv {

namespace {

// The engine library's own single-precision pi, not Irrlicht's.
constexpr float kPi = 3.141592f;

// The 3x3 block only: the caller's matrix keeps its translation and last row.
void PostMultiplyRotation(irr::core::matrix4 &m, irr::core::matrix4 &r, float x, float y, float z) {
    r.setRotationDegrees(irr::core::vector3df(x, y, z));
    m *= r;
}

irr::core::quaternion AxisTurn(float degrees, float ax, float ay, float az) {
    irr::core::quaternion q;
    // fromAngleAxis takes radians, so 90 degrees goes in as about 1.5708.
    q.fromAngleAxis(degrees * kPi / 180.0f, irr::core::vector3df(ax, ay, az));
    return q;
}

// Left as it is when already of unit length, as the engine does it, but never with an estimate.
void Normalise(irr::core::quaternion &q) {
    // The squared length is enough for the test, since 1 is its own root. A q of squared length 4
    // is scaled by 0.5; q must not be all zeros.
    const float n = q.X * q.X + q.Y * q.Y + q.Z * q.Z + q.W * q.W;
    if (n == 1.0f) {
        return;
    }
    const float scale = 1.0f / std::sqrt(n);
    q.X *= scale;
    q.Y *= scale;
    q.Z *= scale;
    q.W *= scale;
}

irr::core::vector3df EulerDegrees(const irr::core::quaternion &q) {
    irr::core::vector3df euler;
    q.toEuler(euler);
    return euler * kRadToDegSevenFigures;
}

} // namespace

void MatrixTranslate(irr::core::matrix4 &m, float x, float y, float z) {
    irr::core::matrix4 t;
    t.setTranslation(irr::core::vector3df(x, y, z));
    // The offset is taken along the axes m already holds: if m scales by 2, an x of 1 moves the
    // origin by 2.
    m *= t;
}

void MatrixRotate(irr::core::matrix4 &m, float a, float b, float c) {
    // One scratch matrix serves all three turns, because each call overwrites its whole 3x3 block
    // and the rest stays identity.
    irr::core::matrix4 r;
    PostMultiplyRotation(m, r, 0.0f, b, 0.0f);
    PostMultiplyRotation(m, r, a, 0.0f, 0.0f);
    PostMultiplyRotation(m, r, 0.0f, 0.0f, c);
}

void MatrixRotateZ(irr::core::matrix4 &m, float angle) {
    irr::core::matrix4 r;
    PostMultiplyRotation(m, r, 0.0f, 0.0f, angle);
}

void MatrixRotateY(irr::core::matrix4 &m, float angle) {
    irr::core::matrix4 r;
    PostMultiplyRotation(m, r, 0.0f, angle, 0.0f);
}

void MatrixRotateX(irr::core::matrix4 &m, float angle) {
    irr::core::matrix4 r;
    PostMultiplyRotation(m, r, angle, 0.0f, 0.0f);
}

void MakeQuaternionZXY(irr::core::quaternion &q, float x, float y, float z) {
    const irr::core::quaternion qx = AxisTurn(x, 1.0f, 0.0f, 0.0f);
    const irr::core::quaternion qy = AxisTurn(-y, 0.0f, 1.0f, 0.0f);
    const irr::core::quaternion qz = AxisTurn(-z, 0.0f, 0.0f, 1.0f);
    // Quaternion products do not commute: this order is all that sets the function apart from
    // MakeQuaternionYXZ.
    q = (qz * qx) * qy;
    Normalise(q);
}

void MakeQuaternionYXZ(irr::core::quaternion &q, float x, float y, float z) {
    const irr::core::quaternion qx = AxisTurn(x, 1.0f, 0.0f, 0.0f);
    const irr::core::quaternion qy = AxisTurn(-y, 0.0f, 1.0f, 0.0f);
    const irr::core::quaternion qz = AxisTurn(-z, 0.0f, 0.0f, 1.0f);
    q = (qy * qx) * qz;
    Normalise(q);
}

void ConvertQuaternionToEuler(irr::core::quaternion q, float &x, float &y, float &z) {
    const irr::core::vector3df euler = EulerDegrees(q);
    x = euler.X;
    // Undoes the mirroring of the makers: a script y of 30 alone is built as a turn of -30 and
    // comes back here as 30.
    y = -euler.Y;
    z = -euler.Z;
}

void SetNodeRotationFlipXZ(irr::core::quaternion q, irr::scene::ISceneNode *node) {
    if (node == nullptr) {
        return;
    }
    const irr::core::vector3df euler = EulerDegrees(q);
    node->setRotation(irr::core::vector3df(-euler.X, euler.Y, -euler.Z));
}

void SetNodeRotation(irr::core::quaternion q, irr::scene::ISceneNode *node) {
    if (node == nullptr) {
        return;
    }
    node->setRotation(EulerDegrees(q));
}

void SetNodeTransform(irr::core::matrix4 m, irr::scene::ISceneNode *node) {
    if (node == nullptr) {
        return;
    }
    node->setPosition(m.getTranslation());
    node->setRotation(m.getRotationDegrees());
    // Has to follow both setters, as it combines the new relative transform with the parent's
    // absolute one, which must itself be up to date. The node's own scale is not touched.
    node->updateAbsolutePosition();
}

} // namespace qorv
