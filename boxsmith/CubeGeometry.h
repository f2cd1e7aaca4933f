#pragma once
#include "CubeRecord.h"

namespace boxsmith {

struct Vector3 {
    float x, y, z;
};

//! The eight corners and six face normals of a cube after its transformation
//! M = T(position) · Rz · Rx · Ry · S(scale), all in single precision.
//! Normals are turned by the rotation alone: no scale, no translation, no renormalisation.
class CubeGeometry {
public:
    explicit CubeGeometry(const CubeRecord &cube);

    //! Corner 1 to 8 of the cube table at index 0 to 7.
    const Vector3 &corner(int index) const { return corners_[index]; }
    //! Face 1 to 6 of the face table at index 0 to 5.
    const Vector3 &normal(int index) const { return normals_[index]; }

    //! The corner numbers (1 to 8) of each face, in winding order.
    static const int kFaceCorners[6][4];
    //! Degrees to radians; a single-precision value slightly below pi / 180.
    static constexpr float kDegree = 0.017453288659453392f;

private:
    Vector3 corners_[8];
    Vector3 normals_[6];
};

} // namespace boxsmith
