// The camera's placement, the four motion curves, the per-frame order of requests and the
// hand-over to the engine node, on the NULL driver.
#include <cmath>

#include "CameraTestSupport.h"

namespace {

using cameratest::CameraTest;
using cameratest::Pose;
using qorv::E_CAMERA_STYLE_NORMAL;
using qorv::E_CAMERA_STYLE_REVOLVE;
using qorv::E_CAMERA_TRANSITION_CONTINUOUS;
using qorv::E_CAMERA_TRANSITION_IMMEDIATE;
using qorv::E_CAMERA_TYPE_HUMANLIKE;
using qorv::E_CAMERA_TYPE_SERVO;
using qorv::E_CAMERA_TYPE_UNIFORM;

// Drives one camera frame by frame and checks its pose in script coordinates, its status flags and
// what its engine node receives. Requests such as Move, Closeup and Catch set up motion that later
// frames carry out, unless they are skipped, which applies the end pose inside the call.
// Setgraphics passes the pose to the node, mirroring x. Many expected values are worked out from
// the step size per frame, which scales with a ratio of 60 to the set frame rate, so a change to a
// curve's constants or to its arrival test shows up here as a different frame count or position.
class Camera : public CameraTest {};

TEST_F(Camera, NewCameraStandsAtTheDefaultPoseAndIsActive) {
    // The pose is compared with no tolerance and before any frame has run, so it has to come from
    // construction itself.
    cameratest::ExpectPose(Now(), {0, 1, 3, 0, 0, 0, 50}, 0.0f, "new camera");
    irr::scene::ICameraSceneNode *node = camera_->GetSceneNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(device_->getSceneManager()->getActiveCamera(), node);
    EXPECT_FLOAT_EQ(node->getNearValue(), 0.01f);
    EXPECT_EQ(camera_->GetStatusMove(), 0);
    EXPECT_EQ(camera_->GetStatusCloseup(), 0);
    EXPECT_EQ(camera_->GetStatusTwoshot(), 0);
    EXPECT_EQ(camera_->GetStatusCatch(), 0);
    // Looks along -z once the pose reaches the node.
    Frames(1);
    const irr::core::vector3df look = node->getTarget() - node->getPosition();
    EXPECT_NEAR(look.X, 0.0f, 1e-6f);
    EXPECT_NEAR(look.Y, 0.0f, 1e-6f);
    EXPECT_NEAR(look.Z, -1.0f, 1e-6f);
}

TEST_F(Camera, PositionDoesNotReachTheNodeBeforeSetgraphics) {
    irr::scene::ICameraSceneNode *node = camera_->GetSceneNode();
    // One frame first gives the node the default pose, so the x of 0 checked below shows that
    // Position left the node alone.
    Frames(1);
    camera_->Position(4, 5, 6, 0, 0, 0, 30);
    EXPECT_NEAR(node->getPosition().X, 0.0f, 1e-6f);
    camera_->Setgraphics();
    EXPECT_NEAR(node->getPosition().X, -4.0f, 1e-6f);
}

// Constructing a camera makes its node the active one. Destroying it leaves the scene with no
// active camera; the first camera does not get its place back, although it still exists.
TEST_F(Camera, SecondCameraTakesOverTheSceneAndDestructionUnsetsIt) {
    auto second = std::make_unique<qorv::Camera>(Argument());
    EXPECT_EQ(device_->getSceneManager()->getActiveCamera(), second->GetSceneNode());
    second.reset();
    EXPECT_EQ(device_->getSceneManager()->getActiveCamera(), nullptr);
}

TEST_F(Camera, SetgraphicsHandsThePoseToTheNode) {
    struct Case {
        const char *name;
        Pose pose;
        irr::core::vector3df look, up;
    };
    // Uses the same shortened pi as the field of view check below. For the tilt of 10 degrees this
    // gives a look of about (0, -0.174, -0.985).
    const float s10 = std::sin(10.0f * 3.141592f / 180.0f);
    const float c10 = std::cos(10.0f * 3.141592f / 180.0f);
    const Case cases[] = {
        {"ahead", {1, 2, 3, 0, 0, 0, 50}, {0, 0, -1}, {0, 1, 0}},
        // Pan 90 turns the view to script -x, engine +x.
        {"pan 90", {1, 2, 3, 0, 90, 0, 50}, {1, 0, 0}, {0, 1, 0}},
        {"pan -90", {1, 2, 3, 0, -90, 0, 50}, {-1, 0, 0}, {0, 1, 0}},
        // A positive tilt looks down.
        {"tilt 10", {1, 2, 3, 10, 0, 0, 50}, {0, -s10, -c10}, {0, c10, -s10}},
        {"roll 90", {1, 2, 3, 0, 0, 90, 50}, {0, 0, -1}, {-1, 0, 0}},
    };
    irr::scene::ICameraSceneNode *node = camera_->GetSceneNode();
    for (const Case &c : cases) {
        camera_->Position(c.pose.x, c.pose.y, c.pose.z, c.pose.rx, c.pose.ry, c.pose.rz,
                          c.pose.angle);
        camera_->Setgraphics();
        const irr::core::vector3df position = node->getPosition();
        EXPECT_FLOAT_EQ(position.X, -c.pose.x) << c.name;
        EXPECT_FLOAT_EQ(position.Y, c.pose.y) << c.name;
        EXPECT_FLOAT_EQ(position.Z, c.pose.z) << c.name;
        // The target is expected one unit from the camera, so this difference can be compared with
        // the unit vectors in the table without normalising.
        const irr::core::vector3df look = node->getTarget() - position;
        EXPECT_NEAR(look.X, c.look.X, 1e-5f) << c.name;
        EXPECT_NEAR(look.Y, c.look.Y, 1e-5f) << c.name;
        EXPECT_NEAR(look.Z, c.look.Z, 1e-5f) << c.name;
        const irr::core::vector3df up = node->getUpVector();
        EXPECT_NEAR(up.X, c.up.X, 1e-5f) << c.name;
        EXPECT_NEAR(up.Y, c.up.Y, 1e-5f) << c.name;
        EXPECT_NEAR(up.Z, c.up.Z, 1e-5f) << c.name;
        // The node takes radians: an angle of 50 becomes about 0.8727.
        EXPECT_FLOAT_EQ(node->getFOV(), c.pose.angle * 3.141592f / 180.0f) << c.name;
    }
}

// The immediate transition overrides the servo curve, which at speed 1 would cover a tenth of the
// way. Move itself leaves the pose alone and reports 1; the next frame puts the camera on the
// target and clears the status.
TEST_F(Camera, ImmediateMoveArrivesOnTheNextFrame) {
    camera_->Move(1, 2, 4, 5, 6, 7, 40, 1.0f, E_CAMERA_TYPE_SERVO, E_CAMERA_STYLE_NORMAL,
                  E_CAMERA_TRANSITION_IMMEDIATE, false);
    EXPECT_EQ(camera_->GetStatusMove(), 1);
    cameratest::ExpectPose(Now(), {0, 1, 3, 0, 0, 0, 50}, 0.0f, "before the frame");
    Frames(1);
    EXPECT_EQ(camera_->GetStatusMove(), 0);
    cameratest::ExpectPose(Now(), {1, 2, 4, 5, 6, 7, 40}, 1e-4f, "after one frame");
    Frames(3);
    EXPECT_EQ(camera_->GetStatusMove(), 0);
}

// With the skip flag the end pose is set inside Move, so no frame is run here and the status never
// shows 1 to the caller.
TEST_F(Camera, SkippedMoveJumpsAtOnce) {
    camera_->Move(1, 2, 4, 5, 6, 7, 40, 1.0f, E_CAMERA_TYPE_UNIFORM, E_CAMERA_STYLE_NORMAL,
                  E_CAMERA_TRANSITION_CONTINUOUS, true);
    EXPECT_EQ(camera_->GetStatusMove(), 0);
    cameratest::ExpectPose(Now(), {1, 2, 4, 5, 6, 7, 40}, 0.0f, "skipped");
}

TEST_F(Camera, ServoStepsByATenthOfTheSpeedTimesTheRatio) {
    struct Case {
        float speed;
        std::int32_t fps;
        float fraction; // of the way covered by the first frame
    };
    // The fraction is 0.1 x speed x (60 / fps), capped at 1. Speed 1 at 30 fps gives 0.1 x 1 x 2 =
    // 0.2; speed 30 at 60 fps would give 3 and overshoot, so it is held to the full way.
    const Case cases[] = {{1.0f, 60, 0.1f}, {1.0f, 30, 0.2f}, {5.0f, 60, 0.5f}, {30.0f, 60, 1.0f}};
    for (const Case &c : cases) {
        cameratest::SetRatioFps(c.fps);
        camera_->Position(0, 1, 3, 0, 0, 0, 50);
        camera_->Move(10, 1, 3, 0, 20, 0, 50, c.speed, E_CAMERA_TYPE_SERVO, E_CAMERA_STYLE_NORMAL,
                      E_CAMERA_TRANSITION_CONTINUOUS, false);
        Frames(1);
        EXPECT_NEAR(Now().x, 10.0f * c.fraction, 1e-5f) << c.speed << " " << c.fps;
        EXPECT_NEAR(Now().ry, 20.0f * c.fraction, 1e-5f) << c.speed << " " << c.fps;
        // Holds even for the case that covers the whole way, because arrival is judged by the
        // difference before the step.
        EXPECT_EQ(camera_->GetStatusMove(), 1);
    }
}

// Speed 10 gives a step of 0.1 x 10 = 1, the full distance. The first frame still saw a large
// difference, so the status falls to 0 on the second, which finds nothing left to cover.
TEST_F(Camera, ServoAtSpeedTenArrivesInOneStepAndReportsOnTheNext) {
    camera_->Move(2, 3, 1, 10, -20, 5, 30, 10.0f, E_CAMERA_TYPE_SERVO, E_CAMERA_STYLE_NORMAL,
                  E_CAMERA_TRANSITION_CONTINUOUS, false);
    Frames(1);
    cameratest::ExpectPose(Now(), {2, 3, 1, 10, -20, 5, 30}, 1e-3f, "one step");
    EXPECT_EQ(camera_->GetStatusMove(), 1);
    Frames(1);
    EXPECT_EQ(camera_->GetStatusMove(), 0);
}

TEST_F(Camera, ServoZoomsInTheLogTangentDomain) {
    camera_->Move(0, 1, 3, 0, 0, 0, 20, 5.0f, E_CAMERA_TYPE_SERVO, E_CAMERA_STYLE_NORMAL,
                  E_CAMERA_TRANSITION_CONTINUOUS, false);
    Frames(1);
    // Half way between ln tan(25) and ln tan(10) degrees, not between 50 and 20.
    const double mid =
        0.5 * (std::log(std::tan(50 * 0.0087266)) + std::log(std::tan(20 * 0.0087266)));
    EXPECT_NEAR(Now().angle, std::atan(std::exp(mid)) * 114.59, 1e-3);
    // A plain average of 50 and 20 would give 35, so this bound fails if the zoom is ever done on
    // the angle itself.
    EXPECT_LT(Now().angle, 35.0f - 1.0f);
}

TEST_F(Camera, ServoDoesNotSnapOnArrival) {
    camera_->Move(1, 1, 3, 0, 0, 0, 50, 1.0f, E_CAMERA_TYPE_SERVO, E_CAMERA_STYLE_NORMAL,
                  E_CAMERA_TRANSITION_CONTINUOUS, false);
    int frames = 0;
    // The frame limit keeps a camera that never arrives from hanging the test.
    while (camera_->GetStatusMove() == 1 && frames < 1000) {
        Frames(1);
        ++frames;
    }
    EXPECT_EQ(camera_->GetStatusMove(), 0);
    // 0.9^n of the way left: arrival once the difference before a step is under 0.001.
    EXPECT_EQ(frames, 67); // 0.9^65 = 0.00106, 0.9^66 = 0.00095: the 67th frame sees it
    // A gap must remain: the servo stops short of the target and does not copy it in, unlike the
    // uniform and humanlike curves.
    EXPECT_GT(1.0f - Now().x, 0.0f);
    EXPECT_LT(1.0f - Now().x, 0.001f);
}

TEST_F(Camera, UniformTakesTheDurationInFrames) {
    // 3.75 over 2 s: 120 steps of 0.03125, exact in binary; the last one is the snap.
    camera_->Move(3.75f, 1, 3, 0, 0, 0, 50, 2.0f, E_CAMERA_TYPE_UNIFORM, E_CAMERA_STYLE_NORMAL,
                  E_CAMERA_TRANSITION_CONTINUOUS, false);
    // Half of the 120 steps: 60 x 0.03125 = 1.875.
    Frames(60);
    EXPECT_FLOAT_EQ(Now().x, 1.875f);
    EXPECT_EQ(camera_->GetStatusMove(), 1);
    Frames(58);
    // After 118 steps x is 3.6875 and two steps are left, so the move still runs.
    EXPECT_FLOAT_EQ(Now().x, 118 * 0.03125f);
    EXPECT_EQ(camera_->GetStatusMove(), 1);
    // The 119th step leaves exactly one step: the channel counts as arrived and all snap.
    Frames(1);
    // Compared exactly, since 119 plain steps would give 3.71875; the missing 0.03125 comes from
    // the snap.
    EXPECT_EQ(Now().x, 3.75f);
    EXPECT_EQ(Now().angle, 50.0f);
    EXPECT_EQ(camera_->GetStatusMove(), 0);
}

// A duration of zero must not upset the step size: every channel reaches its target exactly in one
// frame, and the status clears in that same frame.
TEST_F(Camera, UniformOfSpeedZeroJumpsInOneStep) {
    camera_->Move(-2, 4, 1, 30, 60, 0, 25, 0.0f, E_CAMERA_TYPE_UNIFORM, E_CAMERA_STYLE_NORMAL,
                  E_CAMERA_TRANSITION_CONTINUOUS, false);
    Frames(1);
    cameratest::ExpectPose(Now(), {-2, 4, 1, 30, 60, 0, 25}, 0.0f, "one step");
    EXPECT_EQ(camera_->GetStatusMove(), 0);
}

TEST_F(Camera, UniformStepPastTheTargetSnaps) {
    // 1 s: steps of 1/60; after 58 frames 2 steps are left, then a frame at ratio 5 passes by 3.
    camera_->Move(1, 1, 3, 0, 0, 0, 50, 1.0f, E_CAMERA_TYPE_UNIFORM, E_CAMERA_STYLE_NORMAL,
                  E_CAMERA_TRANSITION_CONTINUOUS, false);
    Frames(58);
    EXPECT_NEAR(Now().x, 58.0f / 60.0f, 1e-5f);
    EXPECT_EQ(camera_->GetStatusMove(), 1);
    // At 12 fps the ratio is 60 / 12 = 5, so this one frame moves five steps. Without the snap x
    // would end at 63 / 60 = 1.05.
    cameratest::SetRatioFps(12);
    Frames(1);
    EXPECT_EQ(Now().x, 1.0f);
    EXPECT_EQ(camera_->GetStatusMove(), 0);
}

TEST_F(Camera, HumanlikeAcceleratesThenClosesIn) {
    camera_->Move(5, 1, 3, 0, 0, 0, 50, 1.0f, E_CAMERA_TYPE_HUMANLIKE, E_CAMERA_STYLE_NORMAL,
                  E_CAMERA_TRANSITION_CONTINUOUS, false);
    // t = 1.5 a frame; the speed grows by 0.00015 a frame from 0, after the step.
    Frames(1);
    // The first frame moves by the starting speed of 0 and raises the speed afterwards, so the
    // camera has not left its place yet.
    EXPECT_FLOAT_EQ(Now().x, 0.0f);
    Frames(2);
    EXPECT_NEAR(Now().x, 0.00015f * 1.5f * 3.0f, 1e-7f); // 0 + 1 + 2 steps of speed
    Frames(98);
    // 101 frames: speeds 0 .. 0.015 (reached after 100), 0.000225 x (0 + 1 + ... + 100).
    EXPECT_NEAR(Now().x, 0.000225f * 5050.0f, 1e-4f);
    Frames(1);
    // The speed has reached its top of 0.015, so this frame adds 0.015 x 1.5 = 0.0225, the same as
    // the frame before it.
    EXPECT_NEAR(Now().x, 0.000225f * 5050.0f + 0.0225f, 1e-4f);
    // Run on to the near zone: each frame closes 0.075 x 1.5 of what is left.
    float before = Now().x;
    int guard = 0;
    // Stops with at most 0.2 left, where the closing rule applies. The position is kept in before,
    // as the next step is measured from it.
    while (5.0f - before > 0.2f && guard++ < 1000) {
        Frames(1);
        before = Now().x;
    }
    ASSERT_LT(guard, 1000);
    Frames(1);
    // The factor 0.1125 is 0.075 x 1.5, so a gap of 0.2 would shrink by 0.0225 in one frame.
    EXPECT_NEAR(Now().x, before + (5.0f - before) * 0.1125f, 1e-5f);
    EXPECT_EQ(camera_->GetStatusMove(), 1);
    guard = 0;
    while (camera_->GetStatusMove() == 1 && guard++ < 1000) {
        Frames(1);
    }
    EXPECT_EQ(camera_->GetStatusMove(), 0);
    EXPECT_EQ(Now().x, 5.0f) << "arrival snaps";
}

// At 30 fps the distance per frame doubles but the gain in speed does not. Three frames give (0 +
// 0.00015 + 0.0003) x 3 = 0.00135; a scaled gain would give twice that.
TEST_F(Camera, HumanlikeAccelerationIgnoresTheRatio) {
    cameratest::SetRatioFps(30);
    camera_->Move(5, 1, 3, 0, 0, 0, 50, 1.0f, E_CAMERA_TYPE_HUMANLIKE, E_CAMERA_STYLE_NORMAL,
                  E_CAMERA_TRANSITION_CONTINUOUS, false);
    Frames(3);
    // t = 3: speeds 0, 0.00015, 0.0003 a frame.
    EXPECT_NEAR(Now().x, 0.00015f * 3.0f * 3.0f, 1e-7f);
}

// The closeup centre (0, 1, 0) comes from a skipped closeup on a box there; the camera then
// goes back to (0, 1, 3).
class CameraRevolve : public CameraTest {
protected:
    // The closeup serves to set the centre of the orbit. Position then puts the camera three units
    // from it, which makes 3 the radius in the tests below.
    void SetUp() override {
        CameraTest::SetUp();
        qorv::Prop *box = BoxProp(0.0f, 1.0f, 0.0f);
        camera_->Closeup(box, qorv::E_CAMERA_TARGET_PROP, 1.0f, true, false, E_CAMERA_TYPE_SERVO,
                         E_CAMERA_TRANSITION_CONTINUOUS, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f, true);
        camera_->Position(0, 1, 3, 0, 0, 0, 50);
    }
    // With the revolve style the ry argument is the turn in degrees, relative to where the camera
    // stands. The sevens stand in places that must not matter: height and angle are expected to
    // stay as they were.
    void Revolve(float by, float speed, bool skip) {
        camera_->Move(7, 7, 7, 7, by, 7, 7, speed, E_CAMERA_TYPE_UNIFORM, E_CAMERA_STYLE_REVOLVE,
                      E_CAMERA_TRANSITION_CONTINUOUS, skip);
    }
};

TEST_F(CameraRevolve, SkippedRevolveJumpsToTheEndOfTheOrbit) {
    struct Case {
        float by;
        Pose want;
    };
    // From (0, 1, 3) a turn by a ends at x = 3 sin a, z = 3 cos a. A turn of 750 is two full
    // circles plus 30, so x = 1.5 and z = 2.598; a turn of 270 ends where -90 does, with its pan
    // reported as -90.
    const Case cases[] = {
        {90, {3, 1, 0, 0, 90, 0, 50}},
        {-90, {-3, 1, 0, 0, -90, 0, 50}},
        {135, {2.1213203f, 1, -2.1213203f, 0, 135, 0, 50}},
        {-135, {-2.1213203f, 1, -2.1213203f, 0, -135, 0, 50}},
        {270, {-3, 1, 0, 0, -90, 0, 50}},
        {-270, {3, 1, 0, 0, 90, 0, 50}},
        {360, {0, 1, 3, 0, 0, 0, 50}},
        {750, {1.5f, 1, 2.598076f, 0, 30, 0, 50}},
        {0, {0, 1, 3, 0, 0, 0, 50}},
    };
    for (const Case &c : cases) {
        camera_->Position(0, 1, 3, 0, 0, 0, 50);
        Revolve(c.by, 1.0f, true);
        cameratest::ExpectPose(Now(), c.want, 2e-4f, "skipped revolve");
        EXPECT_EQ(camera_->GetStatusMove(), 0) << c.by;
    }
}

TEST_F(CameraRevolve, RyIsNormalisedFromTheStartingPan) {
    struct Case {
        float startRy, by, want;
    };
    // The final pan is the start plus the turn, brought back within 180 degrees either way: 100 +
    // 100 = 200 becomes -160, and -30 - 400 = -430 becomes -70. The starting pan need not point at
    // the centre.
    const Case cases[] = {
        {100, 100, -160}, {-100, -100, 160}, {170, 5, 175},  {-170, -5, -175}, {0, 530, 170},
        {0, -530, -170},  {45, 360, 45},     {-30, 400, 10}, {-30, -400, -70}, {10, 200, -150},
    };
    for (const Case &c : cases) {
        camera_->Position(0, 1, 3, 0, c.startRy, 0, 50);
        Revolve(c.by, 1.0f, true);
        EXPECT_NEAR(Now().ry, c.want, 2e-3f) << c.startRy << " by " << c.by;
    }
}

TEST_F(CameraRevolve, OrbitsStepByStepAroundTheCentre) {
    for (float by : {90.0f, -90.0f}) {
        camera_->Position(0, 1, 3, 0, 0, 0, 50);
        // 0.03 x speed radians a frame: 30.5 frames to a quarter turn.
        const float speed = 1.5707964f / 30.5f / 0.03f;
        Revolve(by, speed, false);
        int frames = 0;
        while (camera_->GetStatusMove() == 1 && frames < 100) {
            Frames(1);
            ++frames;
            const Pose p = Now();
            // The distance to the centre is checked on each frame, as a straight path between the
            // end points would cut inside the circle.
            EXPECT_NEAR(std::sqrt(p.x * p.x + p.z * p.z), 3.0f, 1e-4f);
            EXPECT_FLOAT_EQ(p.y, 1.0f);
            EXPECT_FLOAT_EQ(p.angle, 50.0f);
            // It looks at the centre: the pan from its place is its ry.
            EXPECT_NEAR(p.ry, -std::atan2(-p.x, p.z) * 57.29578f, 1e-3f);
        }
        // The frame that passes the end still shows the angle before it; no snap.
        EXPECT_EQ(frames, 31) << by;
        // Each step is 90 / 30.5 = 2.951 degrees, so 30 steps show 88.52. The 31st would reach
        // 91.48, past the end, and is not drawn.
        EXPECT_NEAR(Now().ry, (by > 0 ? 30.0f : -30.0f) * 90.0f / 30.5f, 1e-3f);
    }
}

// A turn of zero still counts as a running move until a frame has handled it; that frame must
// leave the pose exactly as it was.
TEST_F(CameraRevolve, ZeroRevolveEndsAfterOneFrameWithoutMoving) {
    Revolve(0.0f, 1.0f, false);
    Frames(1);
    EXPECT_EQ(camera_->GetStatusMove(), 0);
    cameratest::ExpectPose(Now(), {0, 1, 3, 0, 0, 0, 50}, 0.0f, "no turn");
}

// The zeros for position and angle are ignored as well: the camera keeps its height of 1 and its
// angle of 50, and the whole quarter turn is done in one frame.
TEST_F(CameraRevolve, ImmediateRevolveJumpsOnTheNextFrame) {
    camera_->Move(0, 0, 0, 0, 90, 0, 0, 1.0f, E_CAMERA_TYPE_SERVO, E_CAMERA_STYLE_REVOLVE,
                  E_CAMERA_TRANSITION_IMMEDIATE, false);
    Frames(1);
    cameratest::ExpectPose(Now(), {3, 1, 0, 0, 90, 0, 50}, 2e-4f, "immediate revolve");
    EXPECT_EQ(camera_->GetStatusMove(), 0);
}

TEST_F(Camera, RevolveWithoutCloseupOrbitsTheOrigin) {
    camera_->Move(0, 0, 0, 0, 90, 0, 0, 1.0f, E_CAMERA_TYPE_SERVO, E_CAMERA_STYLE_REVOLVE,
                  E_CAMERA_TRANSITION_CONTINUOUS, true);
    // Radius sqrt(10) in three dimensions, drawn in the horizontal plane.
    const float r = std::sqrt(10.0f);
    // From (0, 1, 3) the radius is sqrt(1 + 9) = 3.162. It is laid off horizontally from z = 3, so
    // the camera circles z = -0.162 and a quarter turn ends at x = 3.162, z = -0.162 with the
    // height unchanged.
    cameratest::ExpectPose(Now(), {3 + r - 3, 1, 3 - r, 0, 90, 0, 50}, 2e-4f, "origin");
}

TEST_F(Camera, StopEndsCloseupTrackingAndPositionPlacesTheCamera) {
    qorv::Prop *box = BoxProp(0.0f, 1.0f, 0.0f);
    camera_->Closeup(box, qorv::E_CAMERA_TARGET_PROP, 1.0f, true, true, E_CAMERA_TYPE_SERVO,
                     E_CAMERA_TRANSITION_CONTINUOUS, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f, true);
    Frames(1);
    // The framed pose is the reference for the exact comparison below, where even one tracking
    // step toward the moved box would show.
    const Pose framed = Now();
    camera_->Stop();
    EXPECT_FALSE(access_->CloseupTracking());
    // The box moves far to the side: the stopped camera stays where it is.
    MoveBox(box, 1.0f, 1.0f, 0.0f);
    Frames(3);
    cameratest::ExpectPose(Now(), framed, 0.0f, "after Stop");
    // Placing the camera by hand must not wake the tracking again, so the new pose has to survive
    // several frames unchanged.
    camera_->Position(0, 1, 2, 0, 0, 0, 50);
    EXPECT_FALSE(access_->CloseupTracking());
    Frames(3);
    cameratest::ExpectPose(Now(), {0, 1, 2, 0, 0, 0, 50}, 0.0f, "after Position");
}

TEST_F(Camera, PositionLeavesARunningCatchForOneMoreStep) {
    qorv::Prop *box = BoxProp(1.0f, 1.0f, 0.0f);
    camera_->Catch(box, qorv::E_CAMERA_TARGET_PROP, false, 1.0f, false, 0, 0, 0, 0, 0, 0, 0, false);
    Frames(1);
    EXPECT_EQ(camera_->GetStatusCatch(), 1);
    // Sets the pan back to 0, so the step measured next starts from a known value. Unlike Stop,
    // Position leaves the catch status at 1.
    camera_->Position(0, 1, 3, 0, 0, 0, 50);
    EXPECT_EQ(camera_->GetStatusCatch(), 1);
    Frames(1);
    // One servo step of a tenth toward the pan of -18.43 degrees, then the catch is over.
    EXPECT_NEAR(Now().ry, -1.843495f, 1e-4f);
    EXPECT_EQ(camera_->GetStatusCatch(), 0);
    // One more frame with the same pan shows that the catch has really ended and that the camera
    // does not go on turning toward the box.
    Frames(1);
    EXPECT_NEAR(Now().ry, -1.843495f, 1e-4f);
}

// Each new request takes over from the one running before it: after the next frame the older
// status is 0 and the newer one is 1. Tracking is checked apart from the status, since a closeup
// that kept following its prop would fight with the catch.
TEST_F(Camera, NewRequestsCancelTheRunningOthers) {
    qorv::Prop *box = BoxProp(0.0f, 1.0f, 0.0f);
    camera_->Move(1, 1, 3, 0, 0, 0, 50, 1.0f, E_CAMERA_TYPE_SERVO, E_CAMERA_STYLE_NORMAL,
                  E_CAMERA_TRANSITION_CONTINUOUS, false);
    Frames(1);
    EXPECT_EQ(camera_->GetStatusMove(), 1);
    camera_->Closeup(box, qorv::E_CAMERA_TARGET_PROP, 1.0f, true, true, E_CAMERA_TYPE_SERVO,
                     E_CAMERA_TRANSITION_CONTINUOUS, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f, false);
    Frames(1);
    EXPECT_EQ(camera_->GetStatusMove(), 0);
    EXPECT_EQ(camera_->GetStatusCloseup(), 1);
    camera_->Catch(box, qorv::E_CAMERA_TARGET_PROP, false, 1.0f, true, 0, 0, 0, 0, 0, 0, 0, false);
    Frames(1);
    EXPECT_EQ(camera_->GetStatusCloseup(), 0);
    EXPECT_FALSE(access_->CloseupTracking());
    EXPECT_EQ(camera_->GetStatusCatch(), 1);
    EXPECT_TRUE(access_->CatchTracking());
    // Stop needs no frame: status and tracking are both cleared when it returns.
    camera_->Stop();
    EXPECT_EQ(camera_->GetStatusCatch(), 0);
    EXPECT_FALSE(access_->CatchTracking());
}

// Two of the four flags are set and all four are read back, so a flag shared between actions would
// show up.
TEST_F(Camera, WaitFlagsAreKeptPerAction) {
    camera_->setMoveAsync(1);
    camera_->setCatchAsync(1);
    EXPECT_EQ(camera_->getMoveAsync(), 1);
    EXPECT_EQ(camera_->getCloseupAsync(), 0);
    EXPECT_EQ(camera_->getTwoshotAsync(), 0);
    EXPECT_EQ(camera_->getCatchAsync(), 1);
}

} // namespace
