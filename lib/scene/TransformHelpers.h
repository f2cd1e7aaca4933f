#pragma once
// Script angles (degrees) to the engine's matrices and quaternions and back, and the hand-over of
// a finished transform to an engine scene node. Stateless; drawing thread only; no allocation.
#include "scene/IrrlichtHeaders.h"

namespace qorv {

// Every matrix helper post-multiplies (M := M * R): R acts on a point before what M holds.

//! M := M * T(x, y, z).
void MatrixTranslate(irr::core::matrix4 &m, float x, float y, float z);
//! M := M * Ry(b) * Rx(a) * Rz(c); on a point Rz acts first, then Rx, then Ry.
void MatrixRotate(irr::core::matrix4 &m, float a, float b, float c);
//! M := M * Rz(angle).
void MatrixRotateZ(irr::core::matrix4 &m, float angle);
//! M := M * Ry(angle).
void MatrixRotateY(irr::core::matrix4 &m, float angle);
//! M := M * Rx(angle).
void MatrixRotateX(irr::core::matrix4 &m, float angle);

//! q := normalise(qz * qx * qy) of script angles (y and z mirrored into engine space).
void MakeQuaternionZXY(irr::core::quaternion &q, float x, float y, float z);
//! q := normalise(qy * qx * qz) of script angles (y and z mirrored into engine space).
void MakeQuaternionYXZ(irr::core::quaternion &q, float x, float y, float z);

//! Euler degrees of q back in script space: (x, -y, -z).
void ConvertQuaternionToEuler(irr::core::quaternion q, float &x, float &y, float &z);
//! Node rotation := Euler degrees of q with x and z negated; nothing for a null node.
void SetNodeRotationFlipXZ(irr::core::quaternion q, irr::scene::ISceneNode *node);
//! Node rotation := Euler degrees of q; nothing for a null node.
void SetNodeRotation(irr::core::quaternion q, irr::scene::ISceneNode *node);
//! Node position and rotation (scale divided out) from M, then its absolute position is
//! updated; nothing for a null node.
void SetNodeTransform(irr::core::matrix4 m, irr::scene::ISceneNode *node);

} // namespace qorv
