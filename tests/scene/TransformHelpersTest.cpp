// Script angles to engine matrices and quaternions and back, and the hand-over to scene nodes.
#include <gtest/gtest.h>

#include <irrlicht.h>

#include <cmath>

#include "scene/TransformHelpers.h"

namespace {

using irr::core::matrix4;
using irr::core::quaternion;
using irr::core::vector3df;

// transformVect applies the translation as well as the rotation, so tests that mix the two can
// check both with one point.
vector3df Apply(const matrix4 &m, const vector3df &p) {
    vector3df out;
    m.transformVect(out, p);
    return out;
}

// EXPECT rather than ASSERT, so a failure in X still reports Y and Z. A tolerance of 0 demands
// exact equality.
void ExpectNear(const vector3df &got, const vector3df &want, float tolerance, const char *what) {
    EXPECT_NEAR(got.X, want.X, tolerance) << what;
    EXPECT_NEAR(got.Y, want.Y, tolerance) << what;
    EXPECT_NEAR(got.Z, want.Z, tolerance) << what;
}

TEST(TransformHelpers, SingleAxisRotationsTurnPointsAsTheEngineBlocksSay) {
    struct Case {
        const char *name;
        void (*rotate)(matrix4 &, float);
        float angle;
        vector3df point, want;
    };
    const Case cases[] = {
        {"Y 90", &qorv::MatrixRotateY, 90.0f, {0, 0, -1}, {-1, 0, 0}},
        {"Y -90", &qorv::MatrixRotateY, -90.0f, {0, 0, -1}, {1, 0, 0}},
        {"X 90", &qorv::MatrixRotateX, 90.0f, {0, 1, 0}, {0, 0, 1}},
        {"X 90 on -z", &qorv::MatrixRotateX, 90.0f, {0, 0, -1}, {0, 1, 0}},
        {"Z 90", &qorv::MatrixRotateZ, 90.0f, {1, 0, 0}, {0, 1, 0}},
        {"Z 180", &qorv::MatrixRotateZ, 180.0f, {1, 2, 3}, {-1, -2, 3}},
    };
    for (const Case &c : cases) {
        // A new matrix4 is the identity, so the result is the work of the one helper under test.
        matrix4 m;
        c.rotate(m, c.angle);
        ExpectNear(Apply(m, c.point), c.want, 1e-6f, c.name);
    }
}

TEST(TransformHelpers, MatrixRotateTurnsByZThenXThenY) {
    struct Case {
        float a, b, c;
        vector3df point, want;
    };
    const Case cases[] = {
        {0, 90, 0, {0, 0, -1}, {-1, 0, 0}},
        {90, 0, 90, {1, 0, 0}, {0, 0, 1}},  // Rz: (0,1,0), then Rx: (0,0,1)
        {90, 90, 0, {0, 1, 0}, {1, 0, 0}},  // Rx: (0,0,1), then Ry: (1,0,0)
        {0, 90, 90, {1, 0, 0}, {0, 1, 0}},  // Rz: (0,1,0); Ry leaves it
        {90, 90, 90, {1, 0, 0}, {1, 0, 0}}, // (0,1,0), (0,0,1), (1,0,0)
    };
    for (const Case &c : cases) {
        matrix4 m;
        qorv::MatrixRotate(m, c.a, c.b, c.c);
        ExpectNear(Apply(m, c.point), c.want, 1e-6f, "MatrixRotate");
        matrix4 steps;
        // Called in the reverse of the order in which a point is turned: each helper multiplies on
        // the right, so the last one called, Z, acts on the point first.
        qorv::MatrixRotateY(steps, c.b);
        qorv::MatrixRotateX(steps, c.a);
        qorv::MatrixRotateZ(steps, c.c);
        // One point per case cannot pin down the whole matrix; comparing all 16 elements with the
        // step-by-step product does.
        for (int i = 0; i < 16; ++i) {
            EXPECT_FLOAT_EQ(m[i], steps[i]) << i;
        }
    }
}

TEST(TransformHelpers, HelpersPostMultiply) {
    // Translate, then rotate: on a point the rotation acts first.
    matrix4 m;
    qorv::MatrixTranslate(m, 1.0f, 2.0f, 3.0f);
    qorv::MatrixRotateY(m, 90.0f);
    // The point turns to (-1, 0, 0) and then moves by (1, 2, 3), giving (0, 2, 3). In the other
    // order it would move to (1, 2, 2) first and end at (2, 2, -1).
    ExpectNear(Apply(m, {0, 0, -1}), {0, 2, 3}, 1e-6f, "T then Ry");
    // Rotate, then translate: the translation is turned too.
    matrix4 n;
    qorv::MatrixRotateY(n, 90.0f);
    qorv::MatrixTranslate(n, 0.0f, 0.0f, -1.0f);
    // The origin is not moved by a rotation, so what comes out is the translation alone, turned
    // from (0, 0, -1) to (-1, 0, 0).
    ExpectNear(Apply(n, {0, 0, 0}), {-1, 0, 0}, 1e-6f, "Ry then T");
    // Rotation keeps the translation already there.
    matrix4 t;
    qorv::MatrixTranslate(t, 4.0f, 5.0f, 6.0f);
    qorv::MatrixRotate(t, 10.0f, 20.0f, 30.0f);
    ExpectNear(t.getTranslation(), {4, 5, 6}, 0.0f, "translation kept");
}

TEST(TransformHelpers, QuaternionsOfOneAngleAgreeAndOfTwoDiffer) {
    // Sine and cosine of 45 degrees, the half angle that a 90 degree turn puts in a quaternion.
    const float h = 0.70710677f;
    struct Case {
        float x, y, z;
        // Components are in the order X, Y, Z, W. With only one angle set the two orders agree.
        // For 90, 90, 0 the factors are (h, 0, 0, h) and (0, -h, 0, h); X, Y and W come out the
        // same either way, but Z is the cross term h * h = 0.5, whose sign depends on which factor
        // comes first.
        quaternion zxy, yxz;
    };
    // Hand products: y and z turn the other way in engine space.
    const Case cases[] = {
        {90, 0, 0, {h, 0, 0, h}, {h, 0, 0, h}},
        {0, 90, 0, {0, -h, 0, h}, {0, -h, 0, h}},
        {0, 0, 90, {0, 0, -h, h}, {0, 0, -h, h}},
        {90, 90, 0, {0.5f, -0.5f, 0.5f, 0.5f}, {0.5f, -0.5f, -0.5f, 0.5f}},
        {0, 0, 0, {0, 0, 0, 1}, {0, 0, 0, 1}},
    };
    for (const Case &c : cases) {
        quaternion zxy;
        quaternion yxz;
        qorv::MakeQuaternionZXY(zxy, c.x, c.y, c.z);
        qorv::MakeQuaternionYXZ(yxz, c.x, c.y, c.z);
        const quaternion *got[] = {&zxy, &yxz};
        const quaternion *want[] = {&c.zxy, &c.yxz};
        for (int k = 0; k < 2; ++k) {
            // Components are compared directly, so the overall sign counts too: q and -q are the
            // same rotation, but only one of them passes.
            EXPECT_NEAR(got[k]->X, want[k]->X, 1e-6f) << c.x << " " << c.y << " " << c.z;
            EXPECT_NEAR(got[k]->Y, want[k]->Y, 1e-6f) << c.x << " " << c.y << " " << c.z;
            EXPECT_NEAR(got[k]->Z, want[k]->Z, 1e-6f) << c.x << " " << c.y << " " << c.z;
            EXPECT_NEAR(got[k]->W, want[k]->W, 1e-6f) << c.x << " " << c.y << " " << c.z;
        }
    }
}

TEST(TransformHelpers, QuaternionsAreOfUnitLength) {
    quaternion q;
    qorv::MakeQuaternionZXY(q, 33.0f, -71.0f, 140.0f);
    EXPECT_NEAR(q.X * q.X + q.Y * q.Y + q.Z * q.Z + q.W * q.W, 1.0f, 1e-6f);
}

TEST(TransformHelpers, OneAngleComesBackFromTheQuaternion) {
    // Kept short of 90 degrees, where y would reach the pole and the Euler angles would no longer
    // be unique. Since one axis turns at a time, the order of the rotations plays no part.
    const float angles[] = {-89.0f, -45.0f, -0.5f, 0.0f, 30.0f, 89.0f};
    for (float a : angles) {
        const vector3df inputs[] = {{a, 0, 0}, {0, a, 0}, {0, 0, a}};
        for (const vector3df &in : inputs) {
            quaternion q;
            qorv::MakeQuaternionYXZ(q, in.X, in.Y, in.Z);
            // Starting at 1 shows that the call writes all three outputs, as at least two of them
            // must come back as 0.
            float x = 1.0f;
            float y = 1.0f;
            float z = 1.0f;
            qorv::ConvertQuaternionToEuler(q, x, y, z);
            ExpectNear({x, y, z}, in, 2e-4f, "round trip");
        }
    }
}

// Gives each test its own null device, which opens no window, and one empty node under the root,
// so no pose carries over between tests.
class TransformHelpersNode : public ::testing::Test {
protected:
    void SetUp() override {
        device_ = irr::createDevice(irr::video::EDT_NULL);
        // A failed ASSERT leaves SetUp before the null device is used. The test body is then
        // skipped, but TearDown still runs, which is why it checks the pointer.
        ASSERT_NE(device_, nullptr);
        node_ = device_->getSceneManager()->addEmptySceneNode();
        ASSERT_NE(node_, nullptr);
    }
    void TearDown() override {
        if (device_ != nullptr) {
            // Dropping the device also frees the scene manager and node_, which holds no reference
            // of its own.
            device_->drop();
        }
    }
    irr::IrrlichtDevice *device_ = nullptr;
    irr::scene::ISceneNode *node_ = nullptr;
};

TEST_F(TransformHelpersNode, NodeRotationTakesTheEulerDegrees) {
    struct Case {
        vector3df axis;
        float degrees;
        vector3df plain, flipped;
    };
    const Case cases[] = {
        {{1, 0, 0}, 30.0f, {30, 0, 0}, {-30, 0, 0}},
        {{0, 1, 0}, 40.0f, {0, 40, 0}, {0, 40, 0}},
        {{0, 0, 1}, -50.0f, {0, 0, -50}, {0, 0, 50}},
    };
    for (const Case &c : cases) {
        quaternion q;
        q.fromAngleAxis(c.degrees * irr::core::DEGTORAD, c.axis);
        qorv::SetNodeRotation(q, node_);
        ExpectNear(node_->getRotation(), c.plain, 1e-4f, "SetNodeRotation");
        // Replaces the rotation set just above rather than adding to it: 30 about x becomes -30,
        // not 0.
        qorv::SetNodeRotationFlipXZ(q, node_);
        ExpectNear(node_->getRotation(), c.flipped, 1e-4f, "SetNodeRotationFlipXZ");
        float x = 0;
        float y = 0;
        float z = 0;
        qorv::ConvertQuaternionToEuler(q, x, y, z);
        // Back in script angles y and z change sign, matching the way the quaternion builders take
        // them: 40 about the engine's y reads as -40, and -50 about z as 50.
        ExpectNear({x, y, z}, {c.plain.X, -c.plain.Y, -c.plain.Z}, 1e-4f, "Convert");
    }
}

TEST_F(TransformHelpersNode, NullNodeIsLeftAlone) {
    // node_ is a bystander here: its pose differs from the values passed below, so a write that
    // landed on it would show.
    node_->setPosition({1, 2, 3});
    node_->setRotation({4, 5, 6});
    quaternion q;
    qorv::MakeQuaternionZXY(q, 10, 20, 30);
    matrix4 m;
    qorv::MatrixTranslate(m, 7, 8, 9);
    qorv::SetNodeRotation(q, nullptr);
    qorv::SetNodeRotationFlipXZ(q, nullptr);
    qorv::SetNodeTransform(m, nullptr);
    ExpectNear(node_->getPosition(), {1, 2, 3}, 0.0f, "position");
    ExpectNear(node_->getRotation(), {4, 5, 6}, 0.0f, "rotation");
}

TEST_F(TransformHelpersNode, TransformSetsPositionAndUnscaledRotation) {
    matrix4 m;
    qorv::MatrixTranslate(m, 1.0f, 2.0f, 3.0f);
    qorv::MatrixRotateY(m, 30.0f);
    matrix4 scale;
    scale.setScale(vector3df(2.0f, 2.0f, 2.0f));
    // Multiplied on the right, the scale acts on a point first and leaves the translation at (1,
    // 2, 3); on the left it would double it to (2, 4, 6). It stretches the rotation's axes to
    // length 2, which must not disturb the angles read from them.
    m *= scale;
    qorv::SetNodeTransform(m, node_);
    ExpectNear(node_->getPosition(), {1, 2, 3}, 1e-6f, "position");
    ExpectNear(node_->getRotation(), {0, 30, 0}, 1e-3f, "rotation");
    ExpectNear(node_->getScale(), {1, 1, 1}, 0.0f, "scale untouched");
    // The node caches its absolute transformation, and nothing is drawn here to refresh it, so
    // SetNodeTransform has to do so itself. The parent is the root at the origin, hence the same
    // numbers as the relative position.
    ExpectNear(node_->getAbsolutePosition(), {1, 2, 3}, 1e-6f, "absolute position updated");
}

// Near y = +-90 the Euler angles lose a degree of freedom; the node must still turn points as the
// quaternion does. Within 1e-6 of the pole (about 0.08 degrees) the engine's conversion puts the
// whole turn in z with y at exactly +-90, so only angles within 0.005 degrees of the pole keep
// 1e-4 there; farther in the zone the node is off by the distance to the pole.
TEST_F(TransformHelpersNode, NodeMatrixTurnsAsTheQuaternionNearGimbalLock) {
    // The mix covers the exact pole, its near side within 0.005 degrees, angles such as 89.9 just
    // outside the zone, and ordinary ones. At 0.005 degrees a unit vector is off by about 8.7e-5,
    // just under the 1e-4 allowed.
    const vector3df angles[] = {
        {30, 89.9995f, 0}, {0, 89.9995f, 40}, {30, 90, 0},    {0, -90, 40},     {25, -89.9999f, 0},
        {0, 89.999f, -60}, {-70, 89.997f, 0}, {10, 45, 20},   {-15, 89.9f, 35}, {50, -89.85f, -10},
        {0, 0, 0},         {120, 60, -150},   {20, 89.5f, 0}, {0, -89.5f, 15},
    };
    // The three axes determine a rotation completely; the fourth point mixes them as a
    // cross-check.
    const vector3df points[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.3f, -0.7f, 0.5f}};
    for (const vector3df &a : angles) {
        for (int kind = 0; kind < 2; ++kind) {
            quaternion q;
            if (kind == 0) {
                qorv::MakeQuaternionZXY(q, a.X, a.Y, a.Z);
            } else {
                qorv::MakeQuaternionYXZ(q, a.X, a.Y, a.Z);
            }
            qorv::SetNodeRotation(q, node_);
            const matrix4 nodeMatrix = node_->getRelativeTransformation();
            // Turned points are compared instead of angles because near the pole different Euler
            // triples can describe the same rotation.
            const matrix4 own = q.getMatrix();
            for (const vector3df &p : points) {
                // rotateVect overwrites its argument, so each matrix needs its own copy of the
                // point.
                vector3df byNode = p;
                vector3df byQuaternion = p;
                nodeMatrix.rotateVect(byNode);
                own.rotateVect(byQuaternion);
                EXPECT_NEAR(byNode.X, byQuaternion.X, 1e-4f) << a.X << " " << a.Y << " " << a.Z;
                EXPECT_NEAR(byNode.Y, byQuaternion.Y, 1e-4f) << a.X << " " << a.Y << " " << a.Z;
                EXPECT_NEAR(byNode.Z, byQuaternion.Z, 1e-4f) << a.X << " " << a.Y << " " << a.Z;
            }
        }
    }
}

TEST_F(TransformHelpersNode, PoleZoneTurnsEverythingAboutZ) {
    // 0.05 degrees from the pole: y becomes exactly 90 and x is folded into z.
    quaternion q;
    // 0.05 degrees is about 8.7e-4 radians, so the sine falls short of 1 by about 3.8e-7, inside
    // the 1e-6 zone.
    qorv::MakeQuaternionZXY(q, 30.0f, 89.95f, 0.0f);
    qorv::SetNodeRotation(q, node_);
    EXPECT_EQ(node_->getRotation().X, 0.0f);
    // Negative because the builder turns y the other way in engine space.
    EXPECT_NEAR(node_->getRotation().Y, -90.0f, 1e-4f);
    // The script's z was 0, so this whole turn comes from x. Only its size is checked, and the
    // tolerance leaves room for the 0.05 degrees lost by snapping y to the pole.
    EXPECT_NEAR(std::fabs(node_->getRotation().Z), 30.0f, 0.1f);
}

} // namespace
