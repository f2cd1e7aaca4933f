// The motion math: the natural cubic spline, the gradient noise and the character's table, the
// two-bone and foot solvers (checked by what their results do, not by their formulas) and the
// rotation helpers, with the inputs that used to give non-numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "CharacterTestAccess.h"
#include "ModelTestSupport.h"
#include "character/Character.h"
#include "character/CubicSpline.h"
#include "character/GradientNoise.h"
#include "character/LimbIK.h"
#include "foundation/SysRuntime.h"

using qorv::CubicSpline;
using qorv::GradientNoise;
using qorv::LimbIK;
typedef LimbIK::Vector Vector;
typedef LimbIK::Matrix Matrix;

namespace {

const double kPi = 3.14159265358979323846;

// ---- Cubic spline ----

TEST(MotionMath, SplineThroughAPeakHasTheNaturalCurvature) {
    const float xs[] = {0, 1, 2};
    const float ys[] = {0, 1, 0};
    CubicSpline spline;
    ASSERT_TRUE(spline.Set(xs, ys, 3));
    EXPECT_FLOAT_EQ(spline.GetZ(0), 0.0f);
    // The natural spline through these knots has a second derivative of −3 at the peak, so the
    // stored value is a sixth of it. Halfway up, the line gives 0.5 and the cubic term adds (0.125
    // − 0.5)·(−0.5) = 0.1875, which makes the 0.6875 below.
    EXPECT_FLOAT_EQ(spline.GetZ(1), -0.5f);
    EXPECT_FLOAT_EQ(spline.GetZ(2), 0.0f);
    EXPECT_FLOAT_EQ(spline.Value(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(spline.Value(0.5f), 0.6875f);
    // Symmetric about the peak.
    EXPECT_FLOAT_EQ(spline.Value(1.5f), 0.6875f);
    float out = -1;
    // Get returns the pointer it was handed, and the value lands there too; the −1 above would
    // show a result that was not written.
    EXPECT_EQ(spline.Get(0.5f, &out), &out);
    EXPECT_FLOAT_EQ(out, 0.6875f);
}

TEST(MotionMath, SplineGivesTheKnotValuesAtBothEnds) {
    const float xs[] = {-1, 0.5f, 2, 3};
    const float ys[] = {4, -2, 7, 1.5f};
    CubicSpline spline;
    ASSERT_TRUE(spline.Set(xs, ys, 4));
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(spline.Value(xs[k]), ys[k], 1e-5) << "knot " << k;
}

TEST(MotionMath, SplineThroughALineIsTheLineInsideAndOutside) {
    // y = 2x + 1 on unevenly spaced knots; every value here is exact in binary.
    const float xs[] = {0, 1, 2.5f, 4, 4.5f};
    float ys[5];
    for (int k = 0; k < 5; ++k)
        ys[k] = 2 * xs[k] + 1;
    CubicSpline spline;
    ASSERT_TRUE(spline.Set(xs, ys, 5));
    // −2 and 6 lie outside the knots, where the curve must go on with the slope of its end. The
    // comparison is exact, so a curvature of even one rounding step fails here.
    for (float t : {-2.0f, 0.0f, 0.25f, 1.0f, 1.75f, 2.5f, 3.125f, 4.5f, 6.0f})
        EXPECT_EQ(spline.Value(t), 2 * t + 1) << "t " << t;
}

// Abscissae must rise strictly: two equal ones make an interval of width 0, which the equations
// would divide by. After a refusal the count is 0 and Value gives 0 at each point tried, so a
// caller that ignores the result of Set still gets a number.
TEST(MotionMath, SplineRefusesTablesItCannotSolve) {
    const float two[] = {0, 1};
    const float equal[] = {0, 1, 1, 2};
    const float falling[] = {0, 2, 1};
    const float ys[] = {1, 2, 3, 4};
    struct Case {
        const char *name;
        const float *xs;
        const float *ys;
        int n;
    } cases[] = {
        {"two knots", two, ys, 2},
        {"equal abscissae", equal, ys, 4},
        {"falling abscissae", falling, ys, 3},
        {"no knots", nullptr, nullptr, 3},
        {"negative count", two, ys, -4},
    };
    for (const Case &c : cases) {
        CubicSpline spline;
        EXPECT_FALSE(spline.Set(c.xs, c.ys, c.n)) << c.name;
        EXPECT_EQ(spline.GetCount(), 0) << c.name;
        EXPECT_EQ(spline.Value(0.5f), 0.0f) << c.name;
        EXPECT_EQ(spline.Value(1.0f), 0.0f) << c.name;
    }
    // A refused table also empties a curve that was good before.
    const float xs[] = {0, 1, 2};
    CubicSpline spline;
    ASSERT_TRUE(spline.Set(xs, ys, 3));
    EXPECT_FALSE(spline.Set(equal, ys, 4));
    EXPECT_EQ(spline.Value(0.5f), 0.0f);
}

// ---- Gradient noise ----

class MotionMathNoise : public ::testing::Test {
protected:
    // The seed has to come before Init, which draws the slopes from the SysRand sequence. With a
    // fixed seed each test sees the same table.
    MotionMathNoise() {
        qorv::SysSrand(7);
        noise.Init();
    }
    GradientNoise noise;
};

TEST_F(MotionMathNoise, IsZeroAtEveryIntegerAndPeriodic) {
    for (float t : {0.0f, 1.0f, 3.0f, 128.0f, 255.0f, 256.0f, 1000.0f, -7.0f, -256.0f})
        EXPECT_EQ(noise.Value(t), 0.0f) << "t " << t;
    // −0.5 folds to 255.5 by adding one period of 256. A cast that truncates toward 0 would land
    // in the wrong cell for negative arguments.
    EXPECT_EQ(noise.Value(-0.5f), noise.Value(255.5f));
    // These fractions are exact in binary, also after 256 is added, so both calls get the same
    // position within the cell and can be compared with EXPECT_EQ.
    for (float t : {0.25f, 17.5f, 100.75f, 255.875f})
        EXPECT_EQ(noise.Value(t), noise.Value(t + 256.0f)) << "t " << t;
}

TEST_F(MotionMathNoise, BlendsTheSlopesOfBothEndsAndWrapsAtTheLastPoint) {
    // Between two zero values at s = 0.5 the blend is (m0 − m1) / 8; at s = 0.25 it is
    // (9·m0 − 3·m1) / 64.
    EXPECT_FLOAT_EQ(noise.Value(10.5f), (noise.GetSlope(10) - noise.GetSlope(11)) / 8);
    EXPECT_FLOAT_EQ(noise.Value(10.25f), (9 * noise.GetSlope(10) - 3 * noise.GetSlope(11)) / 64);
    // Cell 255 has slope 0 as its right end, not a 257th entry; this is what closes the period
    // without a jump in slope.
    EXPECT_FLOAT_EQ(noise.Value(255.5f), (noise.GetSlope(255) - noise.GetSlope(0)) / 8);
}

// With slopes between −1 and 1 and zero values at both ends, the blend is at most s(1 − s)² + s²(1
// − s) = s(1 − s), which peaks at 1/4 for s = 0.5. The steps of 3/16 run from −384 to 384, more
// than a full period on each side of 0.
TEST_F(MotionMathNoise, StaysWithinAQuarter) {
    for (int i = -2048; i <= 2048; ++i) {
        const float t = i * 0.1875f;
        const float value = noise.Value(t);
        ASSERT_LE(std::fabs(value), 0.25f) << "t " << t;
    }
    for (int k = 0; k < 256; ++k) {
        ASSERT_GE(noise.GetSlope(k), -1.0f);
        ASSERT_LE(noise.GetSlope(k), 1.0f);
    }
}

TEST_F(MotionMathNoise, FarAndNonFiniteArgumentsReturn) {
    // Far from 0 the fold must not stall: 256 added to 1e12 changes nothing in a float.
    EXPECT_LE(std::fabs(noise.Value(-1.0e12f)), 0.25f);
    // 3e10 is beyond the range of a 32-bit int, so the fold has to happen before a conversion to
    // such an index.
    EXPECT_LE(std::fabs(noise.Value(3.0e10f)), 0.25f);
    EXPECT_EQ(noise.Value(INFINITY), 0.0f);
    EXPECT_EQ(noise.Value(-INFINITY), 0.0f);
    EXPECT_EQ(noise.Value(NAN), 0.0f);
}

TEST(MotionMath, HermiteBlendsValuesAndSlopes) {
    // The arguments are s, then value and slope at the start, then value and slope at the end. At
    // s = 0 and s = 1 the slopes 5 and 11 must drop out entirely.
    EXPECT_FLOAT_EQ(GradientNoise::Hermite(0, 3, 5, 7, 11), 3);
    EXPECT_FLOAT_EQ(GradientNoise::Hermite(1, 3, 5, 7, 11), 7);
    // s = 0.5: (p0 + p1) / 2 + (m0 − m1) / 8.
    EXPECT_FLOAT_EQ(GradientNoise::Hermite(0.5f, 2, 4, 6, 8), 4 + (4 - 8) / 8.0f);
}

TEST(MotionMath, ANewCharactersSlopesAreTheFirstDrawsAfterItsConstruction) {
    qorvtest::NullDevice device;
    qorv::QorvObjectArgument argument;
    argument.device = device.get();
    qorv::SysSrand(1);
    qorv::Character character(argument);
    qorv::CharacterTestAccess access(character);
    const GradientNoise &noise = access.Noise();
    EXPECT_EQ(noise.GetCount(), 256);
    // A draw r becomes the slope 2r / 32767 − 1, which maps 0..32767 onto −1..1. After seed 1 the
    // first draw is 41, giving about −0.9975; the second, 18467, gives about 0.127.
    EXPECT_NEAR(noise.GetSlope(0), 2.0 * 41 / 32767 - 1, 1e-6);
    EXPECT_NEAR(noise.GetSlope(1), 2.0 * 18467 / 32767 - 1, 1e-6);
    EXPECT_NEAR(noise.GetSlope(2), 2.0 * 6334 / 32767 - 1, 1e-6);
    // The constructor draws the 256 slopes and nothing else: the next draw is the 257th.
    qorv::SysSrand(1);
    for (int i = 0; i < 256; ++i)
        qorv::SysRand();
    // The expected number is taken from a bare sequence first, then the seed is set again for the
    // second character. One extra draw in the constructor, or one fewer, would shift the sequence
    // and change the next number.
    const int expectedNext = qorv::SysRand();
    qorv::SysSrand(1);
    qorv::Character second(argument);
    EXPECT_EQ(qorv::SysRand(), expectedNext);
}

// ---- Solvers ----

struct Vec {
    double x, y, z;
};

// Multiplies m by v as a column vector, using the upper left 3×3 part, so column k of m is where
// axis k goes.
Vec Apply(const Matrix &m, Vec v) {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
            m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

double Length(Vec v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

//! Where the limb ends: the upper bone along out·(0, −1, 0), the lower one turned by the bend
//! about the upper bone's local X first.
Vec LimbEnd(const Matrix &out, float bend, float upper, float lower) {
    // Degrees to radians. At 180 degrees the result is within 1e-6 of pi, well below the
    // tolerances the end points are compared with.
    const double b = bend * 0.017453288659453392;
    const Vec rest = {0, -1, 0};
    const Vec bent = {0, -std::cos(b), -std::sin(b)}; // Rx(bend)·(0, −1, 0)
    const Vec u = Apply(out, rest);
    const Vec l = Apply(out, bent);
    return {upper * u.x + lower * l.x, upper * u.y + lower * l.y, upper * u.z + lower * l.z};
}

// Compares the transpose of m times m with the identity: each column must have length 1 and be
// perpendicular to the other two, within the tolerance per entry.
bool IsRotation(const Matrix &m, double tolerance) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double dot = 0;
            for (int k = 0; k < 3; ++k)
                dot += m[k][i] * m[k][j];
            if (std::fabs(dot - (i == j ? 1 : 0)) > tolerance)
                return false;
        }
    }
    return true;
}

// Looks at the 3×3 part alone, because the matrix helpers leave the fourth row and column as they
// find them and those may hold anything.
bool AllFinite(const Matrix &m) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (!std::isfinite(m[i][j]))
                return false;
        }
    }
    return true;
}

// Compares exactly: the identity is expected as a deliberate fallback, not as a rotation that
// happens to be close to it.
bool IsIdentity(const Matrix &m) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (m[i][j] != (i == j ? 1.0f : 0.0f))
                return false;
        }
    }
    return true;
}

enum Limb { kArm, kLeg };

void SolveLimb(LimbIK &ik, Limb limb, const Vector &target, float a, float b, Matrix *out,
               float *bend) {
    if (limb == kArm)
        ik.SolveArm(target, a, b, 0, out, bend);
    else
        ik.SolveLeg(target, a, b, 0, out, bend);
}

// a is the length of the upper bone, b that of the lower one; the target is given relative to the
// limb's root.
struct LimbCase {
    Limb limb;
    float a, b;
    Vector target;
};

// Each target's distance lies strictly between |a − b| and a + b, so an exact solution exists. The
// sixth comes close to the fold: its distance is about 0.088 with |a − b| = 0.03.
const LimbCase kInReach[] = {
    {kArm, 0.30f, 0.25f, Vector(0.2f, -0.3f, 0.1f)},
    {kArm, 0.30f, 0.25f, Vector(-0.1f, -0.2f, 0.25f)},
    {kArm, 0.30f, 0.25f, Vector(0.3f, 0.1f, 0.2f)},
    {kArm, 0.30f, 0.25f, Vector(0.0f, 0.2f, 0.3f)},
    {kArm, 0.30f, 0.25f, Vector(-0.4f, 0.05f, -0.2f)},
    {kArm, 0.28f, 0.31f, Vector(0.06f, -0.05f, 0.04f)},
    {kLeg, 0.45f, 0.40f, Vector(0.0f, -0.7f, 0.1f)},
    {kLeg, 0.45f, 0.40f, Vector(0.0f, -0.5f, -0.3f)},
    {kLeg, 0.45f, 0.40f, Vector(0.1f, -0.75f, 0.05f)},
    {kLeg, 0.45f, 0.40f, Vector(-0.2f, -0.5f, 0.3f)},
    {kLeg, 0.45f, 0.40f, Vector(0.3f, 0.2f, 0.4f)},
};

TEST(MotionMath, ALimbInReachEndsOnItsTarget) {
    for (const LimbCase &c : kInReach) {
        LimbIK ik;
        Matrix out;
        float bend = -1;
        SolveLimb(ik, c.limb, c.target, c.a, c.b, &out, &bend);
        const Vec end = LimbEnd(out, bend, c.a, c.b);
        SCOPED_TRACE(testing::Message() << (c.limb == kArm ? "arm" : "leg") << " to " << c.target.X
                                        << ", " << c.target.Y << ", " << c.target.Z);
        EXPECT_TRUE(IsRotation(out, 1e-5));
        EXPECT_NEAR(end.x, c.target.X, 1e-5);
        EXPECT_NEAR(end.y, c.target.Y, 1e-5);
        EXPECT_NEAR(end.z, c.target.Z, 1e-5);
        // Inside the reach the joint is neither straight (0) nor fully folded (180), so both
        // bounds are strict. The start value −1 would fail here if the solver wrote no bend.
        EXPECT_GT(bend, 0.0f);
        EXPECT_LT(bend, 180.0f);
    }
}

TEST(MotionMath, ALimbBeyondReachPointsAtItsTarget) {
    const LimbCase cases[] = {
        {kArm, 0.30f, 0.25f, Vector(0.5f, -0.4f, 0.3f)},
        {kArm, 0.30f, 0.25f, Vector(-2.0f, 1.0f, 0.5f)},
        {kLeg, 0.45f, 0.40f, Vector(0.0f, -1.2f, 0.3f)},
        {kLeg, 0.45f, 0.40f, Vector(0.5f, -1.2f, 0.3f)},
    };
    for (const LimbCase &c : cases) {
        LimbIK ik;
        Matrix out;
        float bend = -1;
        SolveLimb(ik, c.limb, c.target, c.a, c.b, &out, &bend);
        const Vec end = LimbEnd(out, bend, c.a, c.b);
        const double reach = Length(end);
        const double distance =
            std::sqrt(c.target.X * c.target.X + c.target.Y * c.target.Y + c.target.Z * c.target.Z);
        SCOPED_TRACE(testing::Message() << (c.limb == kArm ? "arm" : "leg") << " to " << c.target.X
                                        << ", " << c.target.Y << ", " << c.target.Z);
        // Single precision: the bend plane comes from a small difference here.
        EXPECT_TRUE(IsRotation(out, 1e-4));
        // The target cannot be met, so the end is checked in two parts: its distance is the full
        // limb length, and its unit vector equals the target's.
        EXPECT_NEAR(reach, c.a + c.b, 1e-4);
        EXPECT_NEAR(end.x / reach, c.target.X / distance, 1e-4);
        EXPECT_NEAR(end.y / reach, c.target.Y / distance, 1e-4);
        EXPECT_NEAR(end.z / reach, c.target.Z / distance, 1e-4);
        EXPECT_GE(bend, 0.0f);
        // The bend may stay slightly above 0, since a limb can be stopped a little short of full
        // reach.
        EXPECT_LT(bend, 2.0f);
    }
}

// Three targets on one line, at full reach, far beyond it and 0.00001 short of it, must give the
// same pose within rounding. Ending 0.00001 short costs little: with a = 0.3 and b = 0.25, 1 −
// cos(bend) is 0.000011 / 0.15, so the bend is about 0.7 degrees, inside the limit of 2 below.
TEST(MotionMath, AnArmAtFullReachIsHeldJustShortOfIt) {
    const float a = 0.3f, b = 0.25f;
    const Vector direction(0.6f, -0.64f, 0.48f); // unit length
    LimbIK ik;
    Matrix atReach, far, held;
    float bendAtReach = -1, bendFar = -1, bendHeld = -1;
    ik.SolveArm(direction * (a + b), a, b, 0, &atReach, &bendAtReach);
    ik.SolveArm(direction * 3.0f, a, b, 0, &far, &bendFar);
    ik.SolveArm(direction * ((a + b) - 0.00001f), a, b, 0, &held, &bendHeld);
    EXPECT_TRUE(std::isfinite(bendAtReach));
    EXPECT_GT(bendAtReach, 0.0f);
    EXPECT_LT(bendAtReach, 2.0f);
    EXPECT_FLOAT_EQ(bendFar, bendHeld);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(far[i][j], held[i][j], 1e-5);
            EXPECT_NEAR(atReach[i][j], held[i][j], 1e-5);
        }
    }
}

TEST(MotionMath, ALegStraightBelowTheHipBendsTheKneeForward) {
    LimbIK ik;
    Matrix out;
    float bend = -1;
    // By the cosine rule cos(bend) = (0.49 − 0.2025 − 0.16) / 0.36, about 0.354, so the knee bends
    // by about 69 degrees. The angle alone does not tell front from back; the sign of knee.z does.
    ik.SolveLeg(Vector(0, -0.7f, 0), 0.45f, 0.40f, 0, &out, &bend);
    EXPECT_GT(bend, 0.0f);
    // Side axis (1, 0, 0) in column 0; the knee (upper bone end) in front, at +Z.
    EXPECT_EQ(out[0][0], 1.0f);
    EXPECT_EQ(out[1][0], 0.0f);
    EXPECT_EQ(out[2][0], 0.0f);
    // These zeros are compared exactly because the target has no x part. A thigh turned purely
    // about X is what the planar case of SolveFoot relies on.
    EXPECT_EQ(out[0][1], 0.0f);
    EXPECT_EQ(out[0][2], 0.0f);
    const Vec knee = Apply(out, {0, -1, 0});
    EXPECT_GT(knee.z, 0.0);
    const Vec end = LimbEnd(out, bend, 0.45f, 0.40f);
    EXPECT_NEAR(end.x, 0.0, 1e-6);
    EXPECT_NEAR(end.y, -0.7, 1e-5);
    EXPECT_NEAR(end.z, 0.0, 1e-5);
}

// Where no bend plane can be found the result must be exactly the identity. Which direction has no
// plane depends on the limb: straight below for an arm, straight ahead for a leg, while a leg
// straight below is solved normally.
TEST(MotionMath, UnsolvableInputsGiveFiniteResults) {
    struct Case {
        const char *name;
        Limb limb;
        Vector target;
        bool identity; //!< no bend plane can be found
    } cases[] = {
        {"arm, target at the shoulder", kArm, Vector(0, 0, 0), true},
        {"arm, target nearer than |a - b|", kArm, Vector(0.01f, -0.01f, 0.02f), false},
        {"arm, target straight below", kArm, Vector(0, -0.4f, 0), true},
        {"leg, target at the hip", kLeg, Vector(0, 0, 0), true},
        {"leg, target nearer than |a - b|", kLeg, Vector(0.01f, -0.02f, 0.01f), false},
        {"leg, target straight ahead", kLeg, Vector(0, 0, 0.6f), true},
    };
    for (const Case &c : cases) {
        LimbIK ik;
        Matrix out;
        // Starting from NAN makes a bend that the solver left unwritten fail the finite check.
        float bend = NAN;
        // Both pairs differ by 0.05, and the near targets are about 0.024 away, so they lie inside
        // the hollow the limb cannot reach into.
        const float a = c.limb == kArm ? 0.30f : 0.45f;
        const float b = c.limb == kArm ? 0.25f : 0.40f;
        SolveLimb(ik, c.limb, c.target, a, b, &out, &bend);
        EXPECT_TRUE(std::isfinite(bend)) << c.name;
        EXPECT_TRUE(AllFinite(out)) << c.name;
        if (c.identity) {
            EXPECT_TRUE(IsIdentity(out)) << c.name;
        }
        // The foot below such a leg, and a foot whose ankle is on its toe.
        Matrix foot;
        ik.SolveFoot(c.target, c.target + Vector(0.03f, -0.02f, 0.12f), &out, bend, &foot);
        EXPECT_TRUE(AllFinite(foot)) << c.name;
        // Ankle and toe coincide, so the foot has no direction; the identity is expected whatever
        // thigh and bend come in.
        ik.SolveFoot(c.target, c.target, &out, bend, &foot);
        EXPECT_TRUE(IsIdentity(foot)) << c.name;
    }
    // A nearer-than-|a - b| target folds the limb completely.
    LimbIK ik;
    Matrix out;
    float bend = 0;
    ik.SolveArm(Vector(0.01f, -0.01f, 0.02f), 0.30f, 0.25f, 0, &out, &bend);
    EXPECT_FLOAT_EQ(bend, 180.0f);
    // Bones of length 0.
    ik.SolveArm(Vector(0.1f, -0.1f, 0), 0, 0, 0, &out, &bend);
    // The cosine of the bend is a quotient over 2ab, which is 0 for these bones, so the solver has
    // to get by without that division.
    EXPECT_TRUE(std::isfinite(bend));
    EXPECT_TRUE(AllFinite(out));
}

// SolveFoot has a shorter path for a thigh turned about X alone. Both paths are run on practically
// the same input and must agree, so a change to one of them has to be carried over to the other.
TEST(MotionMath, PlanarFootAgreesWithTheGeneralFoot) {
    const struct {
        Vector hipToAnkle;
        Vector toe; //!< same x as the ankle
    } cases[] = {
        {Vector(0, -0.7f, 0.1f), Vector(0, -0.78f, 0.25f)},
        {Vector(0, -0.6f, -0.2f), Vector(0, -0.72f, -0.08f)},
        {Vector(0, -0.8f, 0.0f), Vector(0, -0.8f, 0.15f)},
        {Vector(0.1f, -0.65f, 0.2f), Vector(0.1f, -0.7f, 0.33f)},
    };
    for (const auto &c : cases) {
        LimbIK ik;
        Matrix thigh;
        float knee = 0;
        ik.SolveLeg(c.hipToAnkle, 0.45f, 0.40f, 0, &thigh, &knee);
        if (c.hipToAnkle.X == 0.0f) {
            // Asserted exactly, since otherwise the first SolveFoot call could take the general
            // path and the test would compare that path with itself.
            ASSERT_EQ(thigh[0][1], 0.0f);
            ASSERT_EQ(thigh[1][0], 0.0f);
        } else {
            // A thigh turned about X only, so the planar case applies.
            LimbIK::RotationX(&thigh, -30);
            knee = 40;
        }
        Matrix planar, general;
        ik.SolveFoot(c.hipToAnkle, c.toe, &thigh, knee, &planar);
        // An entry of 1e-30 changes no product here but takes the general path.
        Matrix nudged;
        LimbIK::CopyMatrix(&nudged, &thigh);
        nudged[0][1] = 1e-30f;
        ik.SolveFoot(c.hipToAnkle, c.toe, &nudged, knee, &general);
        EXPECT_TRUE(IsRotation(planar, 1e-5));
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(planar[i][j], general[i][j], 1e-6) << i << "," << j;
        }
    }
}

TEST(MotionMath, FootFollowsTheToeInTheShinsFrame) {
    // Thigh and shin straight down (identity, no bend): the foot's forward axis (column 2) is
    // the toe direction and its up axis (column 1) is up.
    Matrix thigh;
    LimbIK::Identity(&thigh);
    // With an exact identity the planar path would run instead; the tiny entry is too small to
    // change the expected axes.
    thigh[0][1] = 1e-30f; // the general case
    LimbIK ik;
    Matrix foot;
    ik.SolveFoot(Vector(0, -0.85f, 0), Vector(0, -0.85f, 0.2f), &thigh, 0, &foot);
    // Toe minus ankle is (0, 0, 0.2), so forward is +Z and the foot keeps the shin's axes: each
    // diagonal entry is 1.
    EXPECT_NEAR(foot[2][2], 1.0, 1e-6);
    EXPECT_NEAR(foot[1][1], 1.0, 1e-6);
    EXPECT_NEAR(foot[0][0], 1.0, 1e-6);
}

// ---- Rotation helpers ----

void Rx(Matrix *m, double deg) {
    const double r = deg * kPi / 180;
    LimbIK::Identity(m);
    (*m)[1][1] = std::cos(r);
    (*m)[1][2] = -std::sin(r);
    (*m)[2][1] = std::sin(r);
    (*m)[2][2] = std::cos(r);
}

// The minus sign sits below the diagonal here, unlike in Rx and Rz: Ry(90) takes +Z to +X.
void Ry(Matrix *m, double deg) {
    const double r = deg * kPi / 180;
    LimbIK::Identity(m);
    (*m)[0][0] = std::cos(r);
    (*m)[0][2] = std::sin(r);
    (*m)[2][0] = -std::sin(r);
    (*m)[2][2] = std::cos(r);
}

// Rz(90) takes +X to +Y.
void Rz(Matrix *m, double deg) {
    const double r = deg * kPi / 180;
    LimbIK::Identity(m);
    (*m)[0][0] = std::cos(r);
    (*m)[0][1] = -std::sin(r);
    (*m)[1][0] = std::sin(r);
    (*m)[1][1] = std::cos(r);
}

// The x angles stay strictly between −90 and 90 and the others between −180 and 180, so each
// matrix has one set of angles in these ranges and the input can be expected back.
TEST(MotionMath, MatrixToEulerReadsRyRxRz) {
    const struct {
        float x, y, z;
    } cases[] = {{0, 0, 0},    {30, 0, 0},     {-89, 0, 0},      {0, 40, 0},   {0, 0, -70},
                 {20, 30, 40}, {-45, 120, 10}, {60, -150, -100}, {85, 170, 5}, {-10, -5, 179}};
    for (const auto &c : cases) {
        Matrix y, x, z;
        Ry(&y, c.y);
        Rx(&x, c.x);
        Rz(&z, c.z);
        // MulMatrix leaves the product in its first argument, so y holds Ry·Rx and after the next
        // call Ry·Rx·Rz. Swapping the calls would give another rotation.
        LimbIK::MulMatrix(&y, &x);
        LimbIK::MulMatrix(&y, &z);
        float ax = NAN, ay = NAN, az = NAN;
        LimbIK::MatrixToEuler(&y, &ax, &ay, &az);
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.z);
        EXPECT_NEAR(ax, c.x, 1e-3);
        EXPECT_NEAR(ay, c.y, 1e-3);
        EXPECT_NEAR(az, c.z, 1e-3);
    }
}

TEST(MotionMath, MatrixToEulerOfTurnsAboutXAndOfTheIdentity) {
    Matrix m;
    float ax = NAN, ay = NAN, az = NAN;
    LimbIK::Identity(&m);
    LimbIK::MatrixToEuler(&m, &ax, &ay, &az);
    EXPECT_EQ(ax, 0.0f);
    EXPECT_EQ(ay, 0.0f);
    EXPECT_EQ(az, 0.0f);
    // For a plain turn about X the other two angles must be exactly 0, also at ±90, where y and z
    // can no longer be told apart.
    for (float beta : {-90.0f, -45.0f, 10.0f, 89.5f, 90.0f}) {
        LimbIK::RotationX(&m, beta);
        LimbIK::MatrixToEuler(&m, &ax, &ay, &az);
        EXPECT_NEAR(ax, beta, 1e-3) << beta;
        EXPECT_EQ(ay, 0.0f) << beta;
        EXPECT_EQ(az, 0.0f) << beta;
    }
    // Near ±90 about X the heading goes to z.
    Matrix y, x, z;
    // At x = 90 the turns about y and z share an axis and only y − z shows in the matrix: y = 10,
    // z = 40 gives the same one as y = 0, z = 30. The reader settles this by setting y to 0.
    Ry(&y, 0);
    Rx(&x, 90);
    Rz(&z, 30);
    LimbIK::MulMatrix(&y, &x);
    LimbIK::MulMatrix(&y, &z);
    LimbIK::MatrixToEuler(&y, &ax, &ay, &az);
    EXPECT_NEAR(ax, 90, 1e-2);
    EXPECT_EQ(ay, 0.0f);
    EXPECT_NEAR(az, 30, 1e-2);
    // An entry pushed past 1 by rounding still reads as a right angle.
    LimbIK::Identity(&m);
    // In Ry·Rx·Rz this entry is −sin x, so it reads as a sine just above 1, for which an arcsine
    // without a clamp gives NAN. The small entry set next makes the matrix more than a plain turn
    // about X.
    m[1][2] = -1.0000001f;
    m[0][1] = 1e-9f;
    LimbIK::MatrixToEuler(&m, &ax, &ay, &az);
    EXPECT_TRUE(std::isfinite(ax) && std::isfinite(ay) && std::isfinite(az));
}

TEST(MotionMath, MatrixHelpers) {
    Matrix a, b;
    LimbIK::RotationX(&a, 90);
    EXPECT_NEAR(a[1][2], -1.0, 1e-7);
    EXPECT_NEAR(a[2][1], 1.0, 1e-7);
    // Sentinels in the fourth row and column are left alone.
    a[3][3] = 42;
    // The two sentinels sit at different places: a transpose or product over the full 4×4 would
    // move or mix 43 even if 42 on the diagonal survived.
    a[0][3] = 43;
    LimbIK::CopyMatrix(&b, &a);
    b[3][3] = 7;
    LimbIK::Transpose(&b);
    EXPECT_NEAR(b[1][2], 1.0, 1e-7);
    EXPECT_EQ(b[3][3], 7.0f);
    // The product replaces a, so each row of a has to be read before it is overwritten. The
    // transpose of a rotation is its inverse, which is why the identity comes out.
    LimbIK::MulMatrix(&a, &b); // Rx(90)·Rx(−90)
    EXPECT_TRUE(IsRotation(a, 1e-6));
    EXPECT_NEAR(a[1][1], 1.0, 1e-6);
    EXPECT_EQ(a[3][3], 42.0f);
    EXPECT_EQ(a[0][3], 43.0f);
    Vector out;
    Matrix m = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {0, 0, 0, 0}};
    // The vector stands on the left: X is 1·1 + 0.5·4 − 1·7 = −4, taken down column 0. With the
    // vector on the right X would be 1 + 1 − 3 = −1, so the test tells the two conventions apart.
    LimbIK::MulRowVector(&out, 1, 0.5f, -1, &m);
    EXPECT_FLOAT_EQ(out.X, 1 + 2 - 7);
    EXPECT_FLOAT_EQ(out.Y, 2 + 2.5f - 8);
    EXPECT_FLOAT_EQ(out.Z, 3 + 3 - 9);
}

} // namespace
