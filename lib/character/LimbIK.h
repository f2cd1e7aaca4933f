#pragma once
// qorv::LimbIK: the two-bone solver of arms and legs, the foot solver and the 3x3 rotation
// helpers they share. Matrices are the upper-left 3x3 block of a row-major float[4][4]
// (m[row][column], acting on column vectors); the fourth row and column are never touched.
// Angles are in degrees, lengths in the model's units. Every result is finite: a cosine
// outside [-1, 1] is clamped, and where a direction cannot be normalised (a target at the
// joint, on the reference line, an ankle on its toe) the rotation written is the identity.
#include "scene/IrrlichtHeaders.h"

namespace qorv {

class LimbIK {
public:
    typedef float Matrix[4][4];
    typedef irr::core::vector3df Vector;

    //! Every vector and scalar of the last solution zero.
    LimbIK();
    virtual ~LimbIK();

    //! Upper-arm rotation for a wrist at `target` (relative to the shoulder) and the elbow
    //! bend in degrees; the elbow is pushed towards −Y. A target out of reach is pointed at.
    void SolveArm(const Vector &target, float upper, float lower, float swivel, Matrix *out,
                  float *bend);
    //! The same for hip, knee and ankle; the knee is pushed towards +Z.
    void SolveLeg(const Vector &target, float upper, float lower, float swivel, Matrix *out,
                  float *bend);
    //! Ankle rotation relative to the shin, for ankle and toe positions relative to the hip,
    //! the thigh rotation and the knee bend (degrees) from SolveLeg.
    void SolveFoot(const Vector &ankle, const Vector &toe, const Matrix *thigh, float knee,
                   Matrix *out);

    //! The angles (degrees) of a matrix read as Ry(ay)·Rx(ax)·Rz(az).
    static void MatrixToEuler(const Matrix *m, float *ax, float *ay, float *az);
    static void CopyMatrix(Matrix *dst, const Matrix *src);
    static void Transpose(Matrix *m);
    //! out = (x, y, z)·m.
    static void MulRowVector(Vector *out, float x, float y, float z, const Matrix *m);
    //! a := a·b.
    static void MulMatrix(Matrix *a, const Matrix *b);
    //! The rotation about X by `degrees`.
    static void RotationX(Matrix *out, float degrees);
    static void Identity(Matrix *out);

private:
    void Solve(const Vector &target, float upper, float lower, float swivel,
               const Vector &reference, bool leg, Matrix *out, float *bend);

    // The last solution's intermediates.
    Vector direction;      //!< unit target direction
    Vector centre;         //!< centre of the elbow circle
    Vector reference;      //!< reference vector
    Vector referenceOnto;  //!< its part perpendicular to the direction, normalised
    Vector side;           //!< direction × referenceOnto
    Vector elbow;          //!< elbow point
    Vector elbowDirection; //!< unit elbow vector
    Vector bendPlane;      //!< unit vector from the target towards the upper bone's line
    Vector sideAxis;       //!< bendPlane × elbowDirection
    float distance = 0.0f; //!< target distance
    float cosElbow = 0.0f; //!< cosine of the inner elbow angle
    float cosUpper = 0.0f; //!< cosine between upper bone and target direction
    float bendRadians = 0.0f;
    float radius = 0.0f; //!< radius of the elbow circle
    Vector shin;         //!< foot solver: shin direction
    Vector foot;         //!< foot solver: forward axis
    Matrix work = {};    //!< foot solver: work matrix
};

} // namespace qorv
