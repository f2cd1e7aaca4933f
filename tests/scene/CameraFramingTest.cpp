// Closeup, twoshot and catch framing on hand-made reference points: the pure maths, then the
// camera's commands on stand-in props and characters, tracking, and the cases that used to
// put NaN into the pose.
#include <cmath>

#include "CameraTestSupport.h"
#include "scene/CameraFraming.h"

namespace {

using cameratest::CameraTest;
using cameratest::Pose;
using irr::core::vector3df;
using qorv::E_CAMERA_TARGET_CHARACTER;
using qorv::E_CAMERA_TARGET_PROP;
using qorv::E_CAMERA_TRANSITION_CONTINUOUS;
using qorv::E_CAMERA_TYPE_SERVO;

constexpr qorv::CloseupShape kCharacterShape = {2.0f, 0.27f, 1.65f};
constexpr qorv::CloseupShape kPropShape = {2.0f, 0.0f, 1.0f};

// Head markers 0.1 around (x, y, z).
qorv::FramingPoints HeadPoints(float x, float y, float z, float yaw) {
    qorv::FramingPoints points;
    points.p[0] = {x, y - 0.1f, z};
    points.p[1] = {x - 0.1f, y, z};
    points.p[2] = {x + 0.1f, y, z};
    points.p[3] = {x, y, z + 0.1f};
    points.p[4] = {x, y, z - 0.1f};
    points.p[5] = {x, y + 0.1f, z};
    points.yaw = yaw;
    return points;
}

// A prop's points from its box corners, as the camera builds them.
qorv::FramingPoints BoxPoints(float x, float y, float z, float h) {
    const float x1 = x - h, y1 = y - h, z1 = z - h, x2 = x + h, y2 = y + h, z2 = z + h;
    qorv::FramingPoints points;
    points.p[0] = {x1, y1, z1};
    points.p[1] = {x1, y2, z2};
    points.p[2] = {x2, y1, z1};
    points.p[3] = {x1, y1, z2};
    points.p[4] = {x2, y2, z1};
    points.p[5] = {x2, y2, z2};
    return points;
}

void ExpectFramed(const qorv::FramingPose &got, const Pose &want, float tolerance,
                  const char *what) {
    cameratest::ExpectPose({got.x, got.y, got.z, got.rx, got.ry, got.rz, got.angle}, want,
                           tolerance, what);
}

TEST(CameraFraming, AimTurnsTowardThePoint) {
    struct Case {
        vector3df eye, centre;
        float pan, tilt;
    };
    const Case cases[] = {
        {{0, 1, 3}, {0, 1, 0}, 0, 0},    {{3, 1, 0}, {0, 1, 0}, 90, 0},
        {{-3, 1, 0}, {0, 1, 0}, -90, 0}, {{0, 2, 1}, {0, 1, 0}, 0, 45},
        {{0, 0, 1}, {0, 1, 0}, 0, -45},  {{0, 2, 0}, {0, 1, 0}, 0, 90},
        {{1, 1, 1}, {0, 1, 0}, 45, 0},
    };
    for (const Case &c : cases) {
        float pan = 7.0f;
        float tilt = 7.0f;
        ASSERT_TRUE(qorv::AimAt(c.eye, c.centre, pan, tilt));
        EXPECT_NEAR(pan, c.pan, 1e-4f);
        EXPECT_NEAR(tilt, c.tilt, 1e-3f);
    }
    float pan = 7.0f;
    float tilt = 7.0f;
    EXPECT_FALSE(qorv::AimAt({1, 2, 3}, {1, 2, 3}, pan, tilt)) << "no aim from the point itself";
    EXPECT_EQ(pan, 7.0f);
    EXPECT_EQ(tilt, 7.0f);
}

TEST(CameraFraming, ProjectionGivesScreenSlopes) {
    struct Case {
        vector3df eye;
        float pan, tilt;
        vector3df point;
        float u, v;
    };
    const Case cases[] = {
        {{0, 1.5f, 2}, 0, 0, {0.1f, 1.5f, 0}, -0.05f, 0},
        {{0, 1.5f, 2}, 0, 0, {0, 1.6f, 0}, 0, -0.05f},
        {{0, 1.5f, 2}, 0, 0, {0, 1.5f, 0.1f}, 0, 0},
        {{3, 1, 0}, 90, 0, {0, 1, 0}, 0, 0},
        {{3, 1, 0}, 90, 0, {0, 1, 1}, 1.0f / 3.0f, 0},
    };
    for (const Case &c : cases) {
        float u = 9.0f;
        float v = 9.0f;
        ASSERT_TRUE(qorv::ProjectSlopes(c.eye, c.pan, c.tilt, c.point, u, v));
        EXPECT_NEAR(u, c.u, 1e-6f);
        EXPECT_NEAR(v, c.v, 1e-6f);
    }
    float u = 0.0f;
    float v = 0.0f;
    EXPECT_FALSE(qorv::ProjectSlopes({0, 1.5f, 2}, 0, 0, {1, 1.5f, 2}, u, v))
        << "a point in the camera's plane has no slope";
}

TEST(CameraFraming, CloseupOfBothKinds) {
    struct Case {
        const char *name;
        qorv::FramingPoints points;
        qorv::CloseupShape shape;
        Pose want;
        float tiltOffset;
    };
    // Head: slopes 0.05 both ways, k = 0.05 x 1.65; box: its front face 1.9 away, k = 0.1 / 1.9.
    const Case cases[] = {
        {"character",
         HeadPoints(0, 1.5f, 0, 0),
         kCharacterShape,
         {0, 1.5f, 2.0f, 1.2760525f, 0, 0, 9.4324425f},
         1.2760525f},
        {"character facing +x",
         HeadPoints(0, 1.5f, 0, 90),
         kCharacterShape,
         {2.0f, 1.5f, 0, 1.2760525f, 90, 0, 9.4324425f},
         1.2760525f},
        {"prop", BoxPoints(0, 1.5f, 0, 0.1f), kPropShape, {0, 1.5f, 2.0f, 0, 0, 0, 6.025575f}, 0},
    };
    for (const Case &c : cases) {
        qorv::CloseupFrame frame;
        const vector3df eye = qorv::CloseupEye(c.points, c.shape.distance);
        ASSERT_TRUE(qorv::FrameCloseup(c.points, c.shape, eye, frame)) << c.name;
        ExpectFramed(frame.pose, c.want, 2e-4f, c.name);
        EXPECT_NEAR(frame.tiltOffset, c.tiltOffset, 1e-5f) << c.name;
    }
}

TEST(CameraFraming, FinishingAddsZoomsPansAndTilts) {
    struct Case {
        const char *name;
        qorv::FramingAdjust adjust;
        Pose want;
        float horizontal;
    };
    // From (0, 1.5, 2, rx 1.276, ry 0, rz 0, 9.432): horizontal 12.5546 on 4:3.
    const Case cases[] = {
        {"none",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
         {0, 1.5f, 2, 1.2760525f, 0, 0, 9.4324425f},
         12.554597f},
        {"zoom 2",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 2},
         {0, 1.5f, 2, 1.2760525f, 0, 0, 4.7242235f},
         6.2961922f},
        {"pan 0.5",
         {0, 0, 0, 0, 0, 0, 0, 0.5f, 0, 1},
         {0, 1.5f, 2, 1.2760525f, 6.2772985f, 0, 9.4324425f},
         12.554597f},
        {"tilt 0.5",
         {0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 1},
         {0, 1.5f, 2, 5.9922738f, 0, 0, 9.4324425f},
         12.554597f},
        {"plain values",
         {1, -1, 0.5f, 2, 3, 4, 10, 0, 0, 1},
         {1, 0.5f, 2.5f, 3.2760525f, 3, 4, 19.4324425f},
         25.720374f},
    };
    for (const Case &c : cases) {
        qorv::FramingPose pose;
        pose.x = 0;
        pose.y = 1.5f;
        pose.z = 2;
        pose.rx = 1.2760525f;
        pose.angle = 9.4324425f;
        const float horizontal = qorv::FinishFraming(pose, c.adjust);
        ExpectFramed(pose, c.want, 5e-4f, c.name);
        EXPECT_NEAR(horizontal, c.horizontal, 2e-3f) << c.name;
    }
}

TEST(CameraFraming, TwoshotOfAPairSideBySide) {
    const qorv::FramingPoints left = BoxPoints(-1, 1, 0, 0.1f);
    const qorv::FramingPoints right = BoxPoints(1, 1, 0, 0.1f);
    // 2 x their distance in front of the mid-point, 0.3 x their height below it.
    const vector3df eye = qorv::TwoshotEye(left, right);
    EXPECT_NEAR(eye.X, 0.0f, 1e-6f);
    EXPECT_NEAR(eye.Y, 0.94f, 1e-6f);
    EXPECT_NEAR(eye.Z, 4.0f, 1e-6f);
    qorv::TwoshotFrame frame;
    ASSERT_TRUE(qorv::FrameTwoshot(left, right, eye, frame));
    // Close to 0: of the right box's outer corners only the upper front one is a reference point.
    EXPECT_NEAR(frame.panOffset, 0.0f, 0.01f);
    EXPECT_NEAR(frame.tiltOffset, 0.0f, 0.05f);
    EXPECT_NEAR(frame.extraTilt, frame.pose.angle * 0.13f, 1e-5f);
    EXPECT_NEAR(frame.pose.ry, frame.panOffset, 1e-5f);
    EXPECT_NEAR(frame.pose.rx, -0.8593722f + frame.tiltOffset + frame.extraTilt, 1e-3f);
    // The pair's outer edges: the nearest outer corners at 1.1 across, 3.9 away, fill three
    // quarters of the horizontal tangent.
    const float horizontal = qorv::HorizontalViewAngle(frame.pose.angle);
    const float edge = std::tan(horizontal * 0.008726646f) * 0.75f;
    float u = 0.0f;
    float v = 0.0f;
    ASSERT_TRUE(qorv::ProjectSlopes(eye, 0.0f, -0.8593722f, {1.1f, 1.1f, 0.1f}, u, v));
    EXPECT_NEAR(std::fabs(u), edge, 2e-3f * edge);
}

TEST(CameraFraming, TwoshotOfAStackedPairIsDecidedByTheHeight) {
    const qorv::FramingPoints low = BoxPoints(0, 0.5f, 0, 0.2f);
    const qorv::FramingPoints high = BoxPoints(0, 2.5f, 0, 0.2f);
    const vector3df eye(0.0f, 1.5f, 5.0f);
    qorv::TwoshotFrame frame;
    ASSERT_TRUE(qorv::FrameTwoshot(low, high, eye, frame));
    // Straight in front of the middle: symmetric, no offsets; the 2.4 high pair (its nearest
    // corners 4.8 away) fills three quarters of the vertical tangent.
    EXPECT_NEAR(frame.panOffset, 0.0f, 1e-3f);
    EXPECT_NEAR(frame.tiltOffset, 0.0f, 1e-3f);
    const float slope = 1.2f / 4.8f;
    EXPECT_NEAR(std::tan(frame.pose.angle * 0.008726646f) * 0.75f, slope, 1e-4f);
    EXPECT_NEAR(frame.pose.rx, frame.pose.angle * 0.13f, 1e-3f);
}

TEST(CameraFraming, DegenerateFramingsGiveNoResult) {
    qorv::TwoshotFrame two;
    const qorv::FramingPoints box = BoxPoints(0, 1, 0, 0.1f);
    // The same prop twice with dolly: the eye lies inside the box; a result, if any, is finite.
    if (qorv::FrameTwoshot(box, box, qorv::TwoshotEye(box, box), two)) {
        EXPECT_TRUE(cameratest::Finite({two.pose.x, two.pose.y, two.pose.z, two.pose.rx,
                                        two.pose.ry, two.pose.rz, two.pose.angle}));
    }
    EXPECT_FALSE(qorv::FrameTwoshot(box, box, {0, 1, 0}, two)) << "from the centre";
    qorv::CloseupFrame one;
    EXPECT_FALSE(qorv::FrameCloseup(box, kPropShape, {0, 1, 0}, one));
    EXPECT_FALSE(qorv::FrameCloseup(box, kPropShape, {0, 1, 0.1f}, one)) << "corner in plane";
}

class CameraFramingCommands : public CameraTest {
protected:
    std::int32_t CloseupOn(qorv::FramingTarget *target, qorv::E_CAMERA_TARGET kind, bool dolly,
                           bool track, bool skip, float adjzoom = 1.0f) {
        return camera_->Closeup(target, kind, 1.0f, dolly, track, E_CAMERA_TYPE_SERVO,
                                E_CAMERA_TRANSITION_CONTINUOUS, 0, 0, 0, 0, 0, 0, 0, 0, 0, adjzoom,
                                skip);
    }
    std::int32_t TwoshotOn(qorv::FramingTarget *a, qorv::FramingTarget *b,
                           qorv::E_CAMERA_TARGET kindA, qorv::E_CAMERA_TARGET kindB, bool dolly,
                           bool track, bool skip) {
        return camera_->Twoshot(a, b, kindA, kindB, 1.0f, dolly, track, E_CAMERA_TYPE_SERVO,
                                E_CAMERA_TRANSITION_CONTINUOUS, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f,
                                skip);
    }
    void ExpectFiniteFrames(int n) {
        for (int i = 0; i < n; ++i) {
            Frames(1);
            ASSERT_TRUE(cameratest::Finite(Now())) << "frame " << i;
            irr::scene::ICameraSceneNode *node = camera_->GetSceneNode();
            const irr::core::vector3df look = node->getTarget() - node->getPosition();
            ASSERT_TRUE(std::isfinite(look.X) && std::isfinite(look.Y) && std::isfinite(look.Z));
            ASSERT_TRUE(std::isfinite(node->getFOV()));
        }
    }
};

TEST_F(CameraFramingCommands, CharacterCloseupWithDolly) {
    qorv::Character *head = Head(0, 1.5f, 0, 0);
    EXPECT_EQ(CloseupOn(head, E_CAMERA_TARGET_CHARACTER, true, false, true), 0);
    cameratest::ExpectPose(Now(), {0, 1.5f, 2.0f, 1.2760525f, 0, 0, 9.4324425f}, 2e-4f,
                           "skipped closeup");
    EXPECT_EQ(camera_->GetStatusCloseup(), 0);
    float x = 0, y = 0, z = 0;
    access_->CloseupCentre(x, y, z);
    EXPECT_FLOAT_EQ(y, 1.5f);
}

TEST_F(CameraFramingCommands, CloseupWithoutDollyOnlyTurnsAndZooms) {
    qorv::Prop *box = BoxProp(1, 1, 0);
    camera_->Position(0, 1, 3, 0, 0, 0, 50);
    CloseupOn(box, E_CAMERA_TARGET_PROP, false, false, false);
    EXPECT_EQ(camera_->GetStatusCloseup(), 1);
    const auto target = access_->TargetPose();
    EXPECT_FLOAT_EQ(target.x, 0.0f);
    EXPECT_FLOAT_EQ(target.y, 1.0f);
    EXPECT_FLOAT_EQ(target.z, 3.0f);
    EXPECT_NEAR(target.ry, -18.434949f, 1e-3f);
    EXPECT_LT(target.angle, 10.0f);
    int guard = 0;
    while (camera_->GetStatusCloseup() == 1 && guard++ < 500) {
        Frames(1);
    }
    EXPECT_EQ(camera_->GetStatusCloseup(), 0);
    EXPECT_NEAR(Now().ry, -18.434949f, 0.1f);
    EXPECT_FLOAT_EQ(Now().x, 0.0f);
}

TEST_F(CameraFramingCommands, ZoomAdjustHalvesTheTangent) {
    qorv::Character *head = Head(0, 1.5f, 0, 0);
    CloseupOn(head, E_CAMERA_TARGET_CHARACTER, true, false, true, 2.0f);
    EXPECT_NEAR(Now().angle, 4.7242235f, 2e-4f);
}

TEST_F(CameraFramingCommands, UnknownKindIsRefusedAfterTheRecordIsStored) {
    qorv::Prop *box = BoxProp(0, 1, 0);
    const auto before = access_->TargetPose();
    EXPECT_EQ(CloseupOn(box, static_cast<qorv::E_CAMERA_TARGET>(7), true, true, false), -1);
    EXPECT_TRUE(access_->CloseupTracking());
    EXPECT_FALSE(access_->CloseupRequest());
    EXPECT_EQ(camera_->GetStatusCloseup(), 0);
    EXPECT_EQ(TwoshotOn(box, box, E_CAMERA_TARGET_PROP, static_cast<qorv::E_CAMERA_TARGET>(7), true,
                        true, false),
              -1);
    EXPECT_TRUE(access_->TwoshotTracking());
    EXPECT_FALSE(access_->TwoshotRequest());
    Frames(3);
    const auto after = access_->TargetPose();
    EXPECT_EQ(after.rx, before.rx);
    EXPECT_EQ(after.ry, before.ry);
    EXPECT_TRUE(cameratest::Finite(Now()));
}

TEST_F(CameraFramingCommands, TwoshotWithDollyStandsInFrontOfThePair) {
    qorv::Prop *left = BoxProp(-1, 1, 0);
    qorv::Prop *right = BoxProp(1, 1, 0);
    EXPECT_EQ(TwoshotOn(left, right, E_CAMERA_TARGET_PROP, E_CAMERA_TARGET_PROP, true, false, true),
              0);
    const Pose p = Now();
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.y, 0.94f, 1e-6f);
    EXPECT_NEAR(p.z, 4.0f, 1e-6f);
    EXPECT_NEAR(p.ry, 0.0f, 0.01f);
    EXPECT_NEAR(access_->TwoshotPanOffset(), 0.0f, 0.01f);
    EXPECT_NEAR(access_->TwoshotExtraTilt(), p.angle * 0.13f, 1e-5f);
    // A character and a prop together.
    qorv::Character *head = Head(-1, 1, 0, 0);
    EXPECT_EQ(
        TwoshotOn(head, right, E_CAMERA_TARGET_CHARACTER, E_CAMERA_TARGET_PROP, true, false, true),
        0);
    EXPECT_NEAR(Now().z, 4.0f, 1e-6f);
}

TEST_F(CameraFramingCommands, TwoshotTrackingFollowsTheMidPoint) {
    qorv::Prop *left = BoxProp(-1, 1, 0);
    qorv::Prop *right = BoxProp(1, 1, 0);
    TwoshotOn(left, right, E_CAMERA_TARGET_PROP, E_CAMERA_TARGET_PROP, true, true, true);
    Frames(1);
    const float framedRy = Now().ry;
    // The right one goes 4 further: the mid-point moves 2 to the right of (0, 0.94, 4).
    MoveBox(right, 5, 1, 0);
    Frames(1);
    const float pan = -std::atan2(2.0f, 4.0f) * 57.29578f;
    EXPECT_NEAR(access_->TargetPose().ry, pan + access_->TwoshotPanOffset(), 1e-3f);
    EXPECT_LT(Now().ry, framedRy);
}

TEST_F(CameraFramingCommands, CatchWithoutDollyTurnsInPlace) {
    qorv::Prop *box = BoxProp(1, 1, 0);
    camera_->Catch(box, E_CAMERA_TARGET_PROP, false, 10.0f, true, 0, 0, 0, 0, 0, 0, 0, false);
    Frames(1);
    cameratest::ExpectPose(Now(), {0, 1, 3, 0, -18.434949f, 0, 50}, 1e-3f, "caught");
    MoveBox(box, 2, 3, -1);
    Frames(1);
    const float tilt = std::asin(-2.0f / std::sqrt(4.0f + 4.0f + 16.0f)) * 57.29578f;
    cameratest::ExpectPose(Now(), {0, 1, 3, tilt, -26.565051f, 0, 50}, 1e-3f, "followed");
    EXPECT_TRUE(access_->CatchTracking());
}

TEST_F(CameraFramingCommands, CatchWithDollyFollowsInXAndZ) {
    qorv::Prop *box = BoxProp(1, 1, 0);
    camera_->Catch(box, E_CAMERA_TARGET_PROP, true, 10.0f, true, 0, 0, 0, 0, 0, 0, 0, false);
    Frames(1);
    MoveBox(box, 2, 3, -1);
    Frames(1);
    // Aimed from where it stood, then moved by the target's (1, -, -1).
    const Pose p = Now();
    EXPECT_NEAR(p.x, 1.0f, 1e-4f);
    EXPECT_NEAR(p.y, 1.0f, 1e-6f);
    EXPECT_NEAR(p.z, 2.0f, 1e-4f);
    EXPECT_NEAR(p.ry, -26.565051f, 1e-3f);
}

TEST_F(CameraFramingCommands, CatchAddsItsAdjustValues) {
    qorv::Prop *box = BoxProp(0, 1, 0);
    camera_->Catch(box, E_CAMERA_TARGET_PROP, false, 10.0f, false, 0.5f, 0.25f, -1, 2, 3, 4, 5,
                   false);
    Frames(1);
    const Pose p = Now();
    cameratest::ExpectPose({p.x, p.y, p.z, p.rx, p.ry, p.rz, 55}, {0.5f, 1.25f, 2, 2, 3, 4, 55},
                           1e-3f, "adjusted catch");
    // The zoom's round trip through 0.0087266 and 114.59 loses a little.
    EXPECT_NEAR(p.angle, 55.0f, 2e-3f);
}

TEST_F(CameraFramingCommands, CloseupTrackingHasADeadBand) {
    qorv::Prop *box = BoxProp(0, 1.5f, 0);
    CloseupOn(box, E_CAMERA_TARGET_PROP, true, true, true);
    Frames(2);
    const Pose framed = Now();
    // 0.286 degrees to the side is inside a tenth of the 8.03 degree horizontal angle.
    MoveBox(box, 0.01f, 1.5f, 0);
    Frames(5);
    const Pose held = Now();
    cameratest::ExpectPose({held.x, held.y, held.z, held.rx, held.ry, held.rz, framed.angle},
                           framed, 0.0f, "inside the dead band");
    // 1.43 degrees is outside: the aim jumps to the new pan.
    MoveBox(box, 0.05f, 1.5f, 0);
    Frames(1);
    EXPECT_NEAR(access_->TargetPose().ry, -std::atan2(0.05f, 2.0f) * 57.29578f, 1e-3f);
    EXPECT_LT(Now().ry, framed.ry);
    // Vertically: 0.86 degrees against a tenth of the 6.03 degree view angle.
    MoveBox(box, 0.05f, 1.53f, 0);
    Frames(1);
    const float tilt = std::asin(-0.03f / std::sqrt(0.0025f + 0.0009f + 4.0f)) * 57.29578f;
    EXPECT_NEAR(access_->TargetPose().rx, tilt, 1e-3f);
}

TEST_F(CameraFramingCommands, CloseupWithoutDollyFromTheTargetCentreStaysFinite) {
    qorv::Prop *box = BoxProp(0, 1, 0);
    camera_->Position(0, 1, 0, 0, 0, 0, 50);
    EXPECT_EQ(CloseupOn(box, E_CAMERA_TARGET_PROP, false, true, false), 0);
    ExpectFiniteFrames(10);
    cameratest::ExpectPose(Now(), {0, 1, 0, 0, 0, 0, 50}, 0.02f, "held");
}

TEST_F(CameraFramingCommands, CloseupWithACornerInTheCameraPlaneStaysFinite) {
    qorv::Prop *box = BoxProp(0, 1, 0);
    camera_->Position(0, 1, 0.1f, 0, 0, 0, 50);
    EXPECT_EQ(CloseupOn(box, E_CAMERA_TARGET_PROP, false, false, true), 0);
    ExpectFiniteFrames(5);
}

TEST_F(CameraFramingCommands, TwoshotOfOnePropWithItselfStaysFinite) {
    qorv::Prop *box = BoxProp(0, 1, 0);
    EXPECT_EQ(TwoshotOn(box, box, E_CAMERA_TARGET_PROP, E_CAMERA_TARGET_PROP, true, true, false),
              0);
    ExpectFiniteFrames(10);
}

TEST_F(CameraFramingCommands, CatchFromTheTargetCentreStaysFinite) {
    qorv::Prop *box = BoxProp(0, 1, 3);
    camera_->Catch(box, E_CAMERA_TARGET_PROP, true, 1.0f, true, 0, 0, 0, 0, 0, 0, 0, false);
    ExpectFiniteFrames(10);
    // The target moves away: the camera aims at it again.
    MoveBox(box, 0, 1, 0);
    ExpectFiniteFrames(1);
    EXPECT_NE(access_->TargetPose().z, 3.0f);
}

} // namespace
