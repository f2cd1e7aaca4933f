/*
 * Computes where a cube's corners and face normals lie after its transformation. The constructor
 * does all the work: one rotation matrix serves the corners together with the scale and the
 * normals alone, and the position is added last, so it is neither turned nor scaled. The face
 * table, the corner list and the normal list share one numbering, so a change of order in one must
 * be carried to the others.
 */
#include "CubeGeometry.h"

#include <cmath>

namespace boxsmith {

// Face 1 takes corners 1, 3, 4 and 2, the four at minus half the depth, and so belongs to the
// first normal, (0, 0, -1).
const int CubeGeometry::kFaceCorners[6][4] = {{1, 3, 4, 2}, {1, 5, 7, 3}, {2, 4, 8, 6},
                                              {1, 2, 6, 5}, {3, 7, 8, 4}, {5, 6, 8, 7}};

namespace {

struct Matrix3 {
    float m[3][3];
};

// Every operation below is single precision and rounds on its own; the build keeps the
// compiler from fusing multiplies and adds (-ffp-contract=off), so the results are fixed.
Matrix3 Multiply(const Matrix3 &a, const Matrix3 &b) {
    Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return r;
}

Vector3 Apply(const Matrix3 &a, const Vector3 &v) {
    return {a.m[0][0] * v.x + a.m[0][1] * v.y + a.m[0][2] * v.z,
            a.m[1][0] * v.x + a.m[1][1] * v.y + a.m[1][2] * v.z,
            a.m[2][0] * v.x + a.m[2][1] * v.y + a.m[2][2] * v.z};
}

struct SineCosine {
    float sin, cos;
};

SineCosine Angle(float degrees) {
    float radians = degrees * CubeGeometry::kDegree;
    // Sine and cosine in double, then rounded: the single-precision library functions differ.
    return {static_cast<float>(std::sin(static_cast<double>(radians))),
            static_cast<float>(std::cos(static_cast<double>(radians)))};
}

Matrix3 RotationX(float degrees) {
    SineCosine a = Angle(degrees);
    return {{{1, 0, 0}, {0, a.cos, -a.sin}, {0, a.sin, a.cos}}};
}

Matrix3 RotationY(float degrees) {
    SineCosine a = Angle(degrees);
    return {{{a.cos, 0, a.sin}, {0, 1, 0}, {-a.sin, 0, a.cos}}};
}

Matrix3 RotationZ(float degrees) {
    SineCosine a = Angle(degrees);
    return {{{a.cos, -a.sin, 0}, {a.sin, a.cos, 0}, {0, 0, 1}}};
}

} // namespace

CubeGeometry::CubeGeometry(const CubeRecord &cube) {
    // Vectors stand on the right of the matrix, so the turn about y acts first, then x, then z;
    // swapping factors changes the result.
    Matrix3 rotation = Multiply(Multiply(RotationZ(cube.rotateZ), RotationX(cube.rotateX)),
                                RotationY(cube.rotateY));
    Matrix3 scale = {{{cube.scale, 0, 0}, {0, cube.scale, 0}, {0, 0, cube.scale}}};
    Matrix3 linear = Multiply(rotation, scale);

    // Height is not halved, so the cube stands on its origin: 2 by 3 by 4 spans x -1 to 1, y 0 to
    // 3 and z -2 to 2.
    const float w = cube.width / 2, h = cube.height, d = cube.depth / 2;
    const Vector3 corners[8] = {{-w, 0, -d}, {w, 0, -d}, {-w, h, -d}, {w, h, -d},
                                {-w, 0, d},  {w, 0, d},  {-w, h, d},  {w, h, d}};
    for (int i = 0; i < 8; ++i) {
        Vector3 v = Apply(linear, corners[i]);
        corners_[i] = {v.x + cube.x, v.y + cube.y, v.z + cube.z};
    }

    const Vector3 normals[6] = {{0, 0, -1}, {-1, 0, 0}, {1, 0, 0},
                                {0, -1, 0}, {0, 1, 0},  {0, 0, 1}};
    for (int i = 0; i < 6; ++i)
        normals_[i] = Apply(rotation, normals[i]);
}

} // namespace boxsmith
