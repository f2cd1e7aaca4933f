/*
 * Poses a two-bone limb so that its end meets a target, then turns the foot to match. SolveArm and
 * SolveLeg pass their reference direction to Solve, which gets the bend from the law of cosines
 * and builds the upper bone's rotation from the elbow point. SolveFoot needs the thigh matrix and
 * knee angle of a leg already solved, and MatrixToEuler turns a matrix into angles. The members
 * are scratch space overwritten by the next solution, and an early return leaves the later ones
 * with older values.
 */
#include "character/LimbIK.h"

#include <cmath>

#include "foundation/AngleConstants.h"

namespace qorv {

namespace {

// The character code's angle constants, as single-precision literals give them.
const double kDegToRad = 0.017453288659453392;
const float kDegToRadFloat = 0.01745329238474369f;
const float kPi = 3.1415927410125732f;

typedef LimbIK::Vector Vector;

float Dot(const Vector &a, const Vector &b) {
    return a.X * b.X + a.Y * b.Y + a.Z * b.Z;
}

Vector Cross(const Vector &a, const Vector &b) {
    return Vector(a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X);
}

//! Scales v to unit length; false (v unchanged) when its length is 0 or not a number.
bool Normalise(Vector &v) {
    const float length = std::sqrt(Dot(v, v));
    // The negated comparison also catches NaN, and an infinite length is refused because dividing
    // by it could not give a unit vector.
    if (!(length > 0.0f) || !std::isfinite(length))
        return false;
    v = Vector(v.X / length, v.Y / length, v.Z / length);
    return true;
}

//! A cosine into [-1, 1]; a non-number (a bone of length 0) reads as 1.
float ClampCosine(float c) {
    if (c >= 1.0f || c != c)
        return 1.0f;
    return c < -1.0f ? -1.0f : c;
}

void SetRows(LimbIK::Matrix *out, const Vector &r0, const Vector &r1, const Vector &r2) {
    const Vector *rows[3] = {&r0, &r1, &r2};
    for (int i = 0; i < 3; ++i) {
        (*out)[i][0] = rows[i]->X;
        (*out)[i][1] = rows[i]->Y;
        (*out)[i][2] = rows[i]->Z;
    }
}

} // namespace

LimbIK::LimbIK()
    : direction(0, 0, 0), centre(0, 0, 0), reference(0, 0, 0), referenceOnto(0, 0, 0),
      side(0, 0, 0), elbow(0, 0, 0), elbowDirection(0, 0, 0), bendPlane(0, 0, 0), sideAxis(0, 0, 0),
      shin(0, 0, 0), foot(0, 0, 0) {}

LimbIK::~LimbIK() = default;

void LimbIK::SolveArm(const Vector &target, float upper, float lower, float swivel, Matrix *out,
                      float *bend) {
    Solve(target, upper, lower, swivel, Vector(0.0f, -1.0f, 0.0f), false, out, bend);
}

void LimbIK::SolveLeg(const Vector &target, float upper, float lower, float swivel, Matrix *out,
                      float *bend) {
    Solve(target, upper, lower, swivel, Vector(0.0f, 0.0f, 1.0f), true, out, bend);
}

void LimbIK::Solve(const Vector &p, float a, float b, float swivel, const Vector &v, bool leg,
                   Matrix *out, float *bend) {
    const float reach = std::sqrt(Dot(p, p));
    float length = reach;
    // At exactly a + b the elbow circle would shrink to a point and leave no bend plane, so a far
    // target counts as slightly short of full reach.
    if (length >= a + b)
        length = (a + b) - 0.00001f;
    distance = length;
    // Law of cosines for the inner elbow angle. Bones of 3 and 4 with the target at 5 give (9 + 16
    // - 25) / 24 = 0, a bend of 90 degrees. A target nearer than the difference of the bones gives
    // a cosine above 1, which is clamped and folds the limb to 180.
    cosElbow = ClampCosine((a * a + b * b - length * length) / (2.0f * a * b));
    bendRadians = kPi - std::acos(cosElbow);
    if (bend)
        *bend = bendRadians * kRadToDegFloatPi;
    // The bend is already stored, so a caller may pass no matrix and still get the angle.
    if (!out)
        return;
    // Written first so that each early return below leaves a valid rotation.
    Identity(out);
    if (!(reach > 0.0f) || !std::isfinite(reach))
        return;

    // The unit direction: a target out of reach is aimed at, posed as one just within reach.
    direction = Vector(p.X / reach, p.Y / reach, p.Z / reach);
    cosUpper = ClampCosine((a * a + length * length - b * b) / (2.0f * a * length));
    // The points at distance a from the root and b from the target form a circle around the target
    // line. With 3, 4 and 5, cosUpper is (9 + 25 - 16) / 30 = 0.6, so the centre lies 1.8 along
    // the line and the radius is 3 * 0.8 = 2.4.
    centre = direction * (a * cosUpper);
    radius = a * std::sqrt(1.0f - cosUpper * cosUpper);

    reference = v;
    referenceOnto = v - direction * Dot(v, direction);
    if (!Normalise(referenceOnto))
        return; // the target lies on the reference line: no bend plane
    side = Cross(direction, referenceOnto);

    // A leg in the hip's y-z plane stays exactly in it.
    const bool planar = leg && swivel == 0.0f && p.X == 0.0f;
    // The exact zeros matter later: SolveFoot and MatrixToEuler compare the matrix entries with 0
    // to choose their X-only branches, and rounding noise would send them down the general path.
    if (leg && swivel == 0.0f) {
        elbow = referenceOnto * radius + centre;
    } else {
        const double theta = swivel * kDegToRad;
        const float c = static_cast<float>(std::cos(theta));
        const float s = static_cast<float>(std::sin(theta));
        // The swivel moves the elbow around the circle from referenceOnto at 0 degrees to side at
        // 90. For an arm reaching along +Z, that carries the elbow from -Y to +X.
        elbow = (referenceOnto * c + side * s) * radius + centre;
    }
    if (planar)
        elbow.X = 0.0f;
    elbowDirection = elbow;
    if (!Normalise(elbowDirection))
        return;
    // Runs from the target to the nearest point on the upper bone's line, so it is perpendicular
    // to elbowDirection.
    bendPlane = elbowDirection * Dot(elbowDirection, p) - p;
    if (planar)
        bendPlane.X = 0.0f;
    if (!Normalise(bendPlane))
        return; // the target lies on the upper bone's line
    sideAxis = planar ? Vector(1.0f, 0.0f, 0.0f) : Cross(bendPlane, elbowDirection);

    // Columns g, −ê, f: the bone's rest direction (0, −1, 0) goes onto ê, its local +Z onto f.
    const Vector &g = sideAxis;
    const Vector &e = elbowDirection;
    const Vector &f = bendPlane;
    SetRows(out, Vector(g.X, -e.X, f.X), Vector(g.Y, -e.Y, f.Y), Vector(g.Z, -e.Z, f.Z));
}

void LimbIK::SolveFoot(const Vector &ankle, const Vector &toe, const Matrix *thigh, float knee,
                       Matrix *out) {
    if (!out)
        return;
    Identity(out);
    if (!thigh)
        return;
    const Matrix &m = *thigh;
    if (m[0][1] == 0.0f && m[0][2] == 0.0f && m[1][0] == 0.0f && m[2][0] == 0.0f) {
        // The thigh turns about X only: solve in the y-z plane.
        const float k = knee * kDegToRadFloat;
        const float ck = std::cos(k);
        const float sk = std::sin(k);
        shin = Vector(0.0f, -m[1][1] * ck - m[1][2] * sk, -m[2][1] * ck - m[2][2] * sk);
        foot = Vector(0.0f, toe.Y - ankle.Y, toe.Z - ankle.Z);
        if (!Normalise(shin) || !Normalise(foot))
            return;
        // The part of the reversed shin direction that is perpendicular to the foot, used as the
        // foot's up axis.
        Vector up = foot * Dot(shin, foot) - shin;
        up.X = 0.0f;
        if (!Normalise(up))
            return;
        // q and c are the sine and cosine of the ankle turn, taken as dot products of up with the
        // shin's local Z and Y axes. With an identity thigh, a knee of 0 and a toe straight ahead
        // on +Z, up is (0, 1, 0), q is 0, c is 1 and the ankle stays unturned.
        const float q =
            ck * (up.Y * m[1][2] + up.Z * m[2][2]) - sk * (up.Y * m[1][1] + up.Z * m[2][1]);
        const float c =
            ck * (up.Y * m[1][1] + up.Z * m[2][1]) + sk * (up.Y * m[1][2] + up.Z * m[2][2]);
        SetRows(out, Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, c, -q), Vector(0.0f, q, c));
        return;
    }

    Matrix kneeTurn;
    RotationX(&kneeTurn, knee);
    // The knee turns the lower bone's rest direction (0, −1, 0) about the thigh's local X.
    const Vector lower(-kneeTurn[0][1], -kneeTurn[1][1], -kneeTurn[2][1]);
    shin = Vector(m[0][0] * lower.X + m[0][1] * lower.Y + m[0][2] * lower.Z,
                  m[1][0] * lower.X + m[1][1] * lower.Y + m[1][2] * lower.Z,
                  m[2][0] * lower.X + m[2][1] * lower.Y + m[2][2] * lower.Z);
    foot = toe - ankle;
    if (!Normalise(shin) || !Normalise(foot))
        return;
    Vector up = foot * Dot(shin, foot) - shin;
    if (!Normalise(up))
        return; // the foot points along the shin
    const Vector across = Cross(up, foot);
    Identity(&work);
    // The foot's axes go in as rows, which is the transpose of its rotation F. Multiplying by
    // thigh and then knee gives the transpose of the wanted result, and the final Transpose yields
    // F relative to the shin. Changing the order of these calls would change the frame.
    SetRows(&work, across, up, foot);
    MulMatrix(&work, thigh);
    MulMatrix(&work, &kneeTurn);
    Transpose(&work);
    CopyMatrix(out, &work);
}

void LimbIK::MatrixToEuler(const Matrix *matrix, float *ax, float *ay, float *az) {
    const Matrix &m = *matrix;
    float sine = m[1][2];
    // Rounding can carry an entry of a rotation just past 1.
    if (sine > 1.0f)
        sine = 1.0f;
    else if (sine < -1.0f)
        sine = -1.0f;
    // In Ry·Rx·Rz this entry is minus the sine of ax: an entry of -0.5 gives 30 degrees.
    const float x = -std::asin(sine);
    float y = 0.0f;
    float z = 0.0f;
    if (m[0][1] == 0.0f && m[0][2] == 0.0f && m[1][0] == 0.0f && m[2][0] == 0.0f) {
        // A pure turn about X.
    } else {
        const float ca = std::cos(x);
        // This close to zero, x is within about 0.03 degrees of ±90 and the entries divided by ca
        // below hold mostly rounding. Past this test ca is positive, so the divisions keep the
        // quadrant atan2 sees.
        if (std::fabs(ca) <= 0.0005f) {
            z = std::atan2(m[2][0], m[0][0]);
        } else {
            z = std::atan2(m[1][0] / ca, m[1][1] / ca);
            y = std::atan2(m[0][2] / ca, m[2][2] / ca);
        }
    }
    *ax = x * kRadToDegFloatPi;
    *ay = y * kRadToDegFloatPi;
    *az = z * kRadToDegFloatPi;
}

void LimbIK::CopyMatrix(Matrix *dst, const Matrix *src) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            (*dst)[i][j] = (*src)[i][j];
    }
}

void LimbIK::Transpose(Matrix *m) {
    for (int i = 0; i < 3; ++i) {
        // Starting above the diagonal swaps each pair once; a full loop would swap them back.
        for (int j = i + 1; j < 3; ++j) {
            const float t = (*m)[i][j];
            (*m)[i][j] = (*m)[j][i];
            (*m)[j][i] = t;
        }
    }
}

// For a rotation, multiplying from the left applies the inverse turn: with RotationX(90), (0, 0,
// 1) becomes (0, 1, 0), where the matrix acting on a column gives (0, -1, 0).
void LimbIK::MulRowVector(Vector *out, float x, float y, float z, const Matrix *m) {
    const Matrix &a = *m;
    *out = Vector(x * a[0][0] + y * a[1][0] + z * a[2][0], x * a[0][1] + y * a[1][1] + z * a[2][1],
                  x * a[0][2] + y * a[1][2] + z * a[2][2]);
}

void LimbIK::MulMatrix(Matrix *a, const Matrix *b) {
    // The product is collected apart because a is both factor and result; writing in place would
    // spoil entries still to be read, also when b is the same matrix.
    float product[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            product[i][j] =
                (*a)[i][0] * (*b)[0][j] + (*a)[i][1] * (*b)[1][j] + (*a)[i][2] * (*b)[2][j];
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            (*a)[i][j] = product[i][j];
    }
}

void LimbIK::RotationX(Matrix *out, float degrees) {
    const double angle = degrees * kDegToRad;
    const float c = static_cast<float>(std::cos(angle));
    const float s = static_cast<float>(std::sin(angle));
    // A positive angle turns +Y towards +Z, so the hanging lower bone (0, -1, 0) swings towards -Z
    // as the knee bends.
    SetRows(out, Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, c, -s), Vector(0.0f, s, c));
}

void LimbIK::Identity(Matrix *out) {
    SetRows(out, Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, 1.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f));
}

} // namespace qorv
