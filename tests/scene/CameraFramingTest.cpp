// Closeup, twoshot and catch framing on hand-made reference points: the pure maths, then the
// camera's commands on stand-in props and characters, tracking, and the cases that used to
// put NaN into the pose.
#include <cmath>
#include <vector>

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

irr::core::aabbox3df Box(float x1, float y1, float z1, float x2, float y2, float z2) {
    return irr::core::aabbox3df(x1, y1, z1, x2, y2, z2);
}

TEST(CameraFraming, ASegmentMeetsABoxItCrossesOrStartsIn) {
    struct Case {
        const char *name;
        vector3df from, to;
        bool meets;
    };
    const irr::core::aabbox3df box = Box(-0.2f, 0, 0.9f, 0.2f, 2, 1.1f);
    const Case cases[] = {
        {"straight through", {0, 1, 2}, {0, 1, 0}, true},
        {"past the side", {0.3f, 1, 2}, {0.3f, 1, 0}, false},
        {"over the top", {0, 2.5f, 2}, {0, 2.1f, 0}, false},
        {"ends before it", {0, 1, 2}, {0, 1, 1.2f}, false},
        {"starts behind it", {0, 1, 0.8f}, {0, 1, 0}, false},
        {"starts inside", {0, 1, 1}, {0, 1, 0}, true},
        {"slanted through a corner", {-0.5f, 1, 2}, {0.5f, 1, 0}, true},
        {"slanted past a corner", {0.1f, 1, 2}, {1.1f, 1, 0}, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(qorv::SegmentMeetsBox(c.from, c.to, box), c.meets) << c.name;
    }
}

// A face at (0, 0, 0.1) seen from 2 m along +z, the pivot at the origin; another body stands
// across the line 0.9 to 1.1 in front. Swung by a degrees the eye is (2 sin a, 0, 2 cos a),
// and the line clears the body's near corner (0.2, 0.9) from 1.6 sin a > 0.4 cos a - 0.02 on:
// 13 degrees are short of it, 14 are past.
TEST(CameraFraming, ABlockedEyeSwingsToTheNearestClearAngle) {
    const vector3df eye(0, 0, 2);
    const vector3df pivot(0, 0, 0);
    const vector3df face(0, 0, 0.1f);
    const std::vector<vector3df> faces = {face};
    const float s = std::sin(14.0f * 0.017453292f);
    const float c = std::cos(14.0f * 0.017453292f);
    struct Case {
        const char *name;
        std::vector<qorv::FramingBody> bodies;
        vector3df current;
        qorv::FramingSight sight;
        vector3df seen;
    };
    const irr::core::aabbox3df across = Box(-0.2f, -1, 0.9f, 0.2f, 1, 1.1f);
    const Case cases[] = {
        {"nothing in the way", {}, {5, 5, 5}, qorv::FramingSight::Clear, eye},
        {"beside the line",
         {{Box(0.3f, -1, 0.9f, 0.7f, 1, 1.1f), -1}},
         {},
         qorv::FramingSight::Clear,
         eye},
        {"the target's own body", {{across, 0}}, {}, qorv::FramingSight::Clear, eye},
        {"across, the camera to the right",
         {{across, -1}},
         {1, 0, 2},
         qorv::FramingSight::Swung,
         {2 * s, 0, 2 * c}},
        {"across, the camera to the left",
         {{across, -1}},
         {-1, 0, 2},
         qorv::FramingSight::Swung,
         {-2 * s, 0, 2 * c}},
        // Wider on the right: the left is nearer whatever the camera's side.
        {"wider on the right",
         {{Box(-0.2f, -1, 0.9f, 0.6f, 1, 1.1f), -1}},
         {1, 0, 2},
         qorv::FramingSight::Swung,
         {-2 * s, 0, 2 * c}},
        {"the eye inside it",
         {{Box(-0.2f, -1, 1.9f, 0.2f, 1, 2.1f), -1}},
         {1, 0, 2},
         qorv::FramingSight::Swung,
         {2 * std::sin(7.0f * 0.017453292f), 0, 2 * std::cos(7.0f * 0.017453292f)}},
        // Walls in front and to both sides: no angle up to 90 is clear; the eye comes forward
        // until it stands in front of the front wall (z under 0.3).
        {"walled in",
         {{Box(-3, -1, 0.3f, 3, 1, 3), -1},
          {Box(0.3f, -1, -3, 3, 1, 3), -1},
          {Box(-3, -1, -3, -0.3f, 1, 3), -1}},
         {1, 0, 2},
         qorv::FramingSight::Advanced,
         {0, 0, 0.29f}},
        {"the face inside it",
         {{Box(-0.2f, -1, -0.2f, 0.2f, 1, 2.5f), -1}},
         {1, 0, 2},
         qorv::FramingSight::Blocked,
         eye},
    };
    for (const Case &c : cases) {
        vector3df seen(9, 9, 9);
        const qorv::FramingSight sight =
            qorv::SightedEye(eye, pivot, face, c.current, faces, c.bodies, seen);
        EXPECT_EQ(static_cast<int>(sight), static_cast<int>(c.sight)) << c.name;
        EXPECT_NEAR(seen.X, c.seen.X, 1e-4f) << c.name;
        EXPECT_NEAR(seen.Y, c.seen.Y, 1e-4f) << c.name;
        EXPECT_NEAR(seen.Z, c.seen.Z, 0.011f) << c.name;
    }
}

// Two faces: each line may pass only its own target's body.
TEST(CameraFraming, EachFaceOfATwoshotNeedsItsOwnClearLine) {
    const std::vector<vector3df> faces = {{-1, 0, 0.1f}, {1, 0, 0.1f}};
    const irr::core::aabbox3df first = Box(-1.2f, -1, -0.2f, -0.8f, 1, 0.2f);
    const irr::core::aabbox3df second = Box(0.8f, -1, -0.2f, 1.2f, 1, 0.2f);
    EXPECT_TRUE(qorv::FacesInSight({0, 0, 4}, faces, {{first, 0}, {second, 1}}));
    EXPECT_FALSE(qorv::FacesInSight({0, 0, 4}, faces, {{first, 1}, {second, 0}}))
        << "each face behind the other's body";
    // Seen from the side, the near one stands in front of the far one's face.
    EXPECT_FALSE(qorv::FacesInSight({4, 0, 0.1f}, faces, {{first, 0}, {second, 1}}));
    EXPECT_FALSE(qorv::FacesInSight(
        {0, 0, 4}, faces, {{first, 0}, {second, 1}, {Box(-0.9f, -1, 1, -0.5f, 1, 1.4f), -1}}))
        << "a third body before the first face";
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

// Two heads face to face 1.4 apart (the stand-in's face marker sits toward +z whatever the
// heading). The closeup of the right one would stand 2 m in front of it, 0.6 behind the left
// head: it swings around the head instead, at the same distance, height, tilt and view angle,
// toward the side the camera is on. With the left one hidden it stands where it always stood.
TEST_F(CameraFramingCommands, CloseupLooksPastAnotherCharacter) {
    qorv::Character *left = Head(-0.7f, 1.5f, 0, 90);
    qorv::Character *right = Head(0.7f, 1.5f, 0, -90);
    const Pose straight = {-1.3f, 1.5f, 0, 1.2760525f, -90, 0, 9.4324425f};
    left->Visible(false);
    CloseupOn(right, E_CAMERA_TARGET_CHARACTER, true, false, true);
    cameratest::ExpectPose(Now(), straight, 2e-4f, "nothing in the way");
    left->Visible(true);
    camera_->Position(0, 1, 3, 0, 0, 0, 50);
    CloseupOn(right, E_CAMERA_TARGET_CHARACTER, true, false, true);
    const Pose p = Now();
    EXPECT_NEAR(std::hypot(p.x - 0.7f, p.z), 2.0f, 1e-4f);
    EXPECT_FLOAT_EQ(p.y, 1.5f);
    EXPECT_NEAR(p.rx, straight.rx, 1e-4f);
    EXPECT_NEAR(p.angle, straight.angle, 1e-4f);
    EXPECT_NEAR(p.ry, -std::atan2(0.7f - p.x, p.z) * 57.29578f, 1e-3f) << "aimed at the head";
    EXPECT_GT(p.z, 0.2f) << "swung toward the camera's side";
    EXPECT_LT(p.z, 1.0f) << "no further than it takes";
    qorv::FramingPoints face;
    right->GetFramingPoints(face);
    irr::core::aabbox3df body;
    ASSERT_TRUE(left->GetFramingBody(body));
    EXPECT_FALSE(qorv::SegmentMeetsBox({p.x, p.y, p.z}, face.p[3], body));
    // Tracking keeps aiming from there.
    CloseupOn(right, E_CAMERA_TARGET_CHARACTER, true, true, true);
    Frames(3);
    EXPECT_NEAR(Now().ry, p.ry, 1e-3f);
}

// One head behind the other along the twoshot's line: the camera swings around the pair's
// mid-point at the same distance and height, and frames both anew from there.
TEST_F(CameraFramingCommands, TwoshotLooksPastTheNearerOne) {
    qorv::Character *front = Head(0, 1.5f, 0, 0);
    qorv::Character *back = Head(0, 1.5f, -1.4f, 0);
    TwoshotOn(front, back, E_CAMERA_TARGET_CHARACTER, E_CAMERA_TARGET_CHARACTER, true, false, true);
    const Pose p = Now();
    EXPECT_NEAR(std::hypot(p.x, p.z + 0.7f), 2.8f, 1e-4f);
    EXPECT_NEAR(p.y, 1.44f, 1e-5f);
    EXPECT_GT(std::fabs(p.x), 0.1f);
    qorv::FramingPoints points[2];
    front->GetFramingPoints(points[0]);
    back->GetFramingPoints(points[1]);
    irr::core::aabbox3df frontBody;
    ASSERT_TRUE(front->GetFramingBody(frontBody));
    EXPECT_FALSE(qorv::SegmentMeetsBox({p.x, p.y, p.z}, points[1].p[3], frontBody));
    // Both heads inside the frame.
    const float halfV = std::tan(p.angle * 0.008726646f);
    const float halfH = std::tan(qorv::HorizontalViewAngle(p.angle) * 0.008726646f);
    for (const qorv::FramingPoints &head : points) {
        for (const vector3df &point : head.p) {
            float u = 0.0f;
            float v = 0.0f;
            ASSERT_TRUE(qorv::ProjectSlopes({p.x, p.y, p.z}, p.ry, p.rx, point, u, v));
            EXPECT_LT(std::fabs(u), halfH);
            EXPECT_LT(std::fabs(v), halfV);
        }
    }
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
