// The head's motions of a frame: spin, look and gaze with the head's servo, bow and open mouth;
// and the head markers. The eye point is the origin (no eye-level node) unless a test builds
// the head nodes. Values worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "FrameTestSupport.h"
#include "character/PoseC.h"
#include "scene/Prop.h"

using qorv::JointData;
using qorvtest::FrameCharacter;

namespace {

// Gives a test character one head command at a time, runs its head step a counted number of frames
// and compares angles, targets and status flags with hand-worked numbers. Results are read from
// the motion state or the working joints; the figure's own joints are read only after Composemove
// has run. Look and gaze steer the same servo target, so tests that expect a target to be kept
// plant a value there first. The pose tests run CalcPose before Calchead, because a look can only
// take joints that a pose already drives. The marker tests need no frames: they set up the root or
// scene nodes and ask for the points. The speeds and degree of 1 below leave the worked gains
// unscaled.
const std::map<std::string, float> kHeadModel = {{"watch_speed", 1.0f},
                                                 {"openmouth_degree", 1.0f},
                                                 {"talk_lipsync_jaw", -0.05f},
                                                 {"talk_lipsync_skull_rotation", 15.0f}};

// Fixture for the tests that need one character at the default rate. Calchead runs here without
// Composemove, so a test that wants the composed figure has to call that itself.
class JointHead : public ::testing::Test {
protected:
    JointHead() : f_(kHeadModel) {}
    // The clock moves on before each head step, as in the body tests' frame, but no body step
    // runs, so the root stays where the test put it.
    void Frame(int n = 1) {
        for (int i = 0; i < n; ++i) {
            f_.Tick();
            f_.a().Calchead();
        }
    }
    // Replaces the fixture's prop, which destroys the one from an earlier call: a reference kept
    // from before is dead afterwards. To move a target that a look already holds, call Position on
    // the same prop instead.
    qorv::Prop &PropAt(float x, float y, float z) {
        qorv::QorvObjectArgument argument;
        argument.device = f_.device().get();
        prop_.reset(new qorv::Prop(argument));
        prop_->Position(x, y, z, 0.0f, 0.0f, 0.0f, 1.0f);
        return *prop_;
    }
    // The working joints are what the head step writes. Index 7 is the chest, 17 the head, 19 and
    // 20 the left and right eye.
    JointData &W(int n) { return f_.working().joints[n]; }
    qorv::HeadData &head() { return f_.s().head; }

    FrameCharacter f_;
    // Declared after f_, so it is destroyed first, while the device it was built with still
    // exists.
    std::unique_ptr<qorv::Prop> prop_;
};

TEST_F(JointHead, BowNodsAndEnds) {
    // The normal bow shares its 30 degrees between head and chest, 17.1 + 12.825 = 29.925; the
    // casual one puts all 30 into the head.
    const struct {
        qorv::E_CHARACTER_BOW_TYPE type;
        float peakHead, peakChest;
    } cases[] = {{qorv::E_CHARACTER_BOW_TYPE_NORMAL, 17.1f, 12.825f},
                 {qorv::E_CHARACTER_BOW_TYPE_CASUAL, 30.0f, 0.0f}};
    for (const auto &c : cases) {
        // Phase step 10, depth 30. The nod rises and falls in straight lines: phase 10 gives 10/30
        // of the peak, 30 the peak, and 50 gives (60 - 50)/30, a third again. For the normal bow
        // that is 5.7, 17.1 and 5.7.
        f_.c().Bow(10.0f, 30.0f, c.type, false);
        Frame(); // phase 10: a third of the way
        EXPECT_FLOAT_EQ(f_.s().bow.head.rx, c.peakHead / 3.0f) << c.type;
        Frame(2); // phase 30: the peak
        EXPECT_FLOAT_EQ(f_.s().bow.head.rx, c.peakHead) << c.type;
        EXPECT_FLOAT_EQ(f_.s().bow.chest.rx, c.peakChest) << c.type;
        Frame(2); // phase 50
        EXPECT_FLOAT_EQ(f_.s().bow.head.rx, c.peakHead / 3.0f) << c.type;
        EXPECT_EQ(f_.c().GetStatusBow(), 1);
        Frame(); // phase 60: over
        // The status and both outputs drop in the same frame, so the second case starts from rest
        // on the same character.
        EXPECT_EQ(f_.c().GetStatusBow(), 0);
        EXPECT_EQ(f_.s().bow.head.rx, 0.0f);
        EXPECT_EQ(f_.s().bow.chest.rx, 0.0f);
    }
}

TEST_F(JointHead, TheBowsPhaseRunsOnTheTimeBase) {
    f_.SetFps(30); // ratio 2: phase 20 a frame
    f_.c().Bow(10.0f, 30.0f, qorv::E_CHARACTER_BOW_TYPE_CASUAL, false);
    Frame();
    EXPECT_FLOAT_EQ(f_.s().bow.head.rx, 20.0f);
    // Phases 40 and 60: the bow is over after three frames instead of six, the same length in real
    // time.
    Frame(2);
    EXPECT_EQ(f_.c().GetStatusBow(), 0);
}

TEST_F(JointHead, SpinTurnsTheWorkingHeadFortyDegreesAFrame) {
    f_.c().Action("kuruon", 1.0f, 1.0f, false);
    Frame(3);
    EXPECT_FLOAT_EQ(W(17).ry, 120.0f);
    // A second kuruon starts again from 0.
    f_.c().Action("kuruon", 1.0f, 1.0f, false);
    Frame();
    // 40 and not 160: the angle restarts rather than adding to the 120 already reached.
    EXPECT_FLOAT_EQ(W(17).ry, 40.0f);
    f_.c().Action("kuruoff", 1.0f, 1.0f, false);
    Frame(2);
    // Switching the spin off freezes the head where it is; it does not turn back to 0.
    EXPECT_FLOAT_EQ(W(17).ry, 40.0f);
    // A look stops the spin.
    f_.c().Action("kuruon", 1.0f, 1.0f, false);
    f_.c().Look("lookforward", 1.0f, qorv::E_CHARACTER_LOOK_TYPE_NORMAL, false, false);
    // No frame has run since the look was given, so the command itself must clear the spin.
    EXPECT_EQ(f_.s().action.spinning, 0);
}

// A prop at 45 degrees to the left front: the head servo brings each joint to 45 x its weight.
TEST_F(JointHead, ALookConvergesToTheTargetTimesEachJointsWeight) {
    // The weights of a type add up to 1, so chest, head and eyes together cover the whole 45
    // degrees. With eyes: 15.75 + 22.5 + 6.75 = 45.
    const struct {
        qorv::E_CHARACTER_LOOK_TYPE type;
        float chest, head, eyes;
    } cases[] = {{qorv::E_CHARACTER_LOOK_TYPE_NORMAL, 0.4f, 0.6f, 0.0f},
                 {qorv::E_CHARACTER_LOOK_TYPE_FACEONLY, 0.0f, 1.0f, 0.0f},
                 {qorv::E_CHARACTER_LOOK_TYPE_EYEONLY, 0.0f, 0.0f, 1.0f},
                 {qorv::E_CHARACTER_LOOK_TYPE_WITHEYE, 0.35f, 0.5f, 0.15f}};
    for (const auto &c : cases) {
        // A fresh character for each type: joints moved by the case before would otherwise still
        // hold their angles where the new type has weight 0.
        FrameCharacter f(kHeadModel);
        // Without paired eyes the servo leaves joints 19 and 20 alone, and the two types that use
        // the eyes would miss their values.
        f.a().EyesPaired() = true;
        qorv::QorvObjectArgument argument;
        argument.device = f.device().get();
        qorv::Prop prop(argument);
        prop.Position(1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
        f.c().Look(&prop, 1.0f, c.type, false, false);
        // The clock stands still here; the servo moves by a share of the gap per call. At 0.8 of
        // the gap left each frame, 200 frames leave nothing measurable of 45 degrees.
        for (int i = 0; i < 200; ++i)
            f.a().Calchead();
        const JointData *w = f.working().joints;
        EXPECT_NEAR(w[17].ry, 45.0f * c.head, 1e-3f) << c.type;
        EXPECT_NEAR(w[7].ry, 45.0f * c.chest, 1e-3f) << c.type;
        EXPECT_NEAR(w[19].ry, 45.0f * c.eyes, 1e-3f) << c.type;
        EXPECT_NEAR(w[20].ry, 45.0f * c.eyes, 1e-3f) << c.type;
        EXPECT_NEAR(w[17].rx, 0.0f, 1e-5f) << c.type;
        EXPECT_EQ(f.c().GetStatusLook(), 0) << c.type;
    }
}

TEST_F(JointHead, TheLooksStatusFallsWhenHeadAndChestAreWithinAHalfDegree) {
    qorv::Prop &prop = PropAt(1.0f, 0.0f, 1.0f);
    f_.c().Look(&prop, 1.0f, qorv::E_CHARACTER_LOOK_TYPE_FACEONLY, false, false);
    // Gain 1 x 1 x 0.2: the gap shrinks by 0.8 a frame from 45; 45 x 0.8^n < 0.5 from n = 21.
    for (int n = 1; n <= 21; ++n) {
        Frame();
        ASSERT_EQ(f_.c().GetStatusLook(), 1) << n;
    }
    // 45 x 0.8^20 = 0.519 and 45 x 0.8^21 = 0.415, so the 21st gap is the first below 0.5. The
    // status falls one frame after that, in the 22nd.
    Frame();
    EXPECT_EQ(f_.c().GetStatusLook(), 0);
    // The head is still on: it keeps the target.
    EXPECT_EQ(head().flag, 1);
    // A fallen status ends only the waiting, not the motion: the last fraction of a degree still
    // closes.
    Frame(100);
    EXPECT_NEAR(W(17).ry, 45.0f, 1e-3f);
}

TEST_F(JointHead, ATrackingLookFollowsAMovedPropAndAPlainOneDoesNot) {
    qorv::Prop &prop = PropAt(1.0f, 0.0f, 1.0f);
    f_.c().Look(&prop, 1.0f, qorv::E_CHARACTER_LOOK_TYPE_FACEONLY, false, false);
    Frame(100);
    prop.Position(-1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    Frame(100);
    // The prop now stands at -45, but an untracked look took its heading once and keeps it.
    EXPECT_NEAR(W(17).ry, 45.0f, 1e-3f);
    // The fourth argument turns tracking on; from here the target is worked out anew as the prop
    // moves.
    f_.c().Look(&prop, 1.0f, qorv::E_CHARACTER_LOOK_TYPE_FACEONLY, true, false);
    Frame(100);
    EXPECT_NEAR(W(17).ry, -45.0f, 1e-3f);
    // Up and to the front: pitch -atan2(1, 1).
    prop.Position(0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    Frame(100);
    EXPECT_NEAR(W(17).ry, 0.0f, 1e-3f);
    // Looking up is a negative rx.
    EXPECT_NEAR(W(17).rx, -45.0f, 1e-3f);
}

TEST_F(JointHead, TheLookTargetTakesTheRootsHeadingAndTilt) {
    f_.man().joints[0].ry = 30.0f;
    f_.man().joints[0].rx = 5.0f;
    qorv::Prop &prop = PropAt(1.0f, 0.0f, 1.0f);
    f_.c().Look(&prop, 1.0f, qorv::E_CHARACTER_LOOK_TYPE_FACEONLY, false, false);
    // One frame is enough: the target is set in full at once, and only the joints approach it
    // gradually.
    Frame();
    // The prop's heading is 45 and the root already faces 30, so 15 remain for the head. The prop
    // is level with the eye, so the pitch is 0 - 5 = -5, which cancels the root's tilt.
    EXPECT_NEAR(head().targetRy, 15.0f, 1e-4f);
    EXPECT_NEAR(head().targetRx, -5.0f, 1e-4f);
    EXPECT_EQ(head().targetRz, 0.0f);
}

TEST_F(JointHead, YawWrapsAndATurnPastTheBackKeepsItsSide) {
    // The first two rows differ from the last yaw by 358 degrees. Taking the angle's size with the
    // old sign keeps the head on its side instead of swinging it across the front.
    const struct {
        float propAngle, rootRy, lastYaw, yaw;
    } cases[] = {
        {-179.0f, 0.0f, 179.0f, 179.0f},  // -179 after 179: taken as +179
        {179.0f, 0.0f, -179.0f, -179.0f}, // and the other way
        {-179.0f, 0.0f, 0.0f, -179.0f},   // without a jump: as it is
        {170.0f, -30.0f, 0.0f, -160.0f},  // 200 wraps to -160
        {-170.0f, 30.0f, 0.0f, 160.0f},   // -200 wraps to 160
    };
    for (const auto &c : cases) {
        const float radians = c.propAngle * 3.14159265f / 180.0f;
        // Sine for x and cosine for z put the prop on the unit circle at that heading, with 0
        // straight ahead.
        qorv::Prop &prop = PropAt(std::sin(radians), 0.0f, std::cos(radians));
        f_.man().joints[0].ry = c.rootRy;
        // Planted by hand in place of an earlier frame's result; the first two rows come out right
        // only if this value is still there when the frame works out the yaw.
        f_.s().look.lastYaw = c.lastYaw;
        f_.c().Look(&prop, 1.0f, qorv::E_CHARACTER_LOOK_TYPE_NORMAL, false, false);
        Frame();
        EXPECT_NEAR(head().targetRy, c.yaw, 1e-3f) << c.propAngle << " " << c.lastYaw;
        // The corrected yaw is stored, not the raw one, so the next frame compares against the
        // side the head is really on.
        EXPECT_NEAR(f_.s().look.lastYaw, c.yaw, 1e-3f);
    }
}

TEST_F(JointHead, ATargetStraightAboveKeepsTheOldTarget) {
    // Values no computation here would give, so finding them again shows that the target was left
    // untouched.
    head().targetRx = 3.0f;
    head().targetRy = 33.0f;
    qorv::Prop &prop = PropAt(0.1f, 5.0f, 0.1f); // 0.141 from the eye's vertical
    f_.c().Look(&prop, 1.0f, qorv::E_CHARACTER_LOOK_TYPE_NORMAL, false, false);
    Frame();
    EXPECT_EQ(head().targetRx, 3.0f);
    EXPECT_EQ(head().targetRy, 33.0f);
    // The request counts as handled although no heading came of it, so the look does not try again
    // in the next frame.
    EXPECT_EQ(f_.s().look.retarget, 0);
}

TEST_F(JointHead, LookingForwardAndAMissingTargetAimAhead) {
    head().targetRy = 33.0f;
    f_.c().Look("lookforward", 1.0f, qorv::E_CHARACTER_LOOK_TYPE_NORMAL, false, false);
    Frame();
    EXPECT_EQ(head().targetRy, 0.0f);
    // A null prop is the origin, the eye point itself: too close to give a heading.
    head().targetRy = 33.0f;
    // The cast picks the overload that takes a prop rather than the one that takes a name.
    f_.c().Look(static_cast<qorv::Prop *>(nullptr), 1.0f, qorv::E_CHARACTER_LOOK_TYPE_NORMAL, false,
                false);
    Frame();
    EXPECT_EQ(head().targetRy, 33.0f);
}

TEST_F(JointHead, LookAndGazeRaiseTheMixFlagsAndGazeEndsTracking) {
    qorv::Prop &prop = PropAt(1.0f, 0.0f, 1.0f);
    f_.c().Look(&prop, 1.0f, qorv::E_CHARACTER_LOOK_TYPE_NORMAL, true, false);
    Frame();
    EXPECT_EQ(f_.a().Mix().lookRaised, 1);
    EXPECT_EQ(f_.a().Mix().gazeRaised, 1);
    // Cleared by hand, so that the flags seen after the next frame must come from the gaze and not
    // from the look before it.
    f_.a().MixRef().lookRaised = 0;
    f_.a().MixRef().gazeRaised = 0;
    f_.c().Gaze(10.0f, 20.0f, 0.0f, 1.0f, qorv::E_CHARACTER_GAZE_TYPE_NORMAL, false);
    Frame();
    EXPECT_EQ(f_.a().Mix().lookRaised, 1);
    EXPECT_EQ(f_.a().Mix().gazeRaised, 1);
    // If tracking stayed on, the next frame would overwrite the gaze's angles with the prop's
    // heading.
    EXPECT_EQ(f_.s().look.track, 0);
    // The prop moves; the gaze's own target holds.
    prop.Position(-3.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    Frame(200);
    // The gaze of 10 and 20 is shared like a normal look, 0.6 to the head and 0.4 to the chest: 6
    // and 12, 4 and 8.
    EXPECT_NEAR(W(17).rx, 6.0f, 1e-3f);
    EXPECT_NEAR(W(17).ry, 12.0f, 1e-3f);
    EXPECT_NEAR(W(7).rx, 4.0f, 1e-3f);
    EXPECT_NEAR(W(7).ry, 8.0f, 1e-3f);
    EXPECT_EQ(f_.c().GetStatusGaze(), 0);
    // Without paired eyes the eyes stay where they are.
    EXPECT_EQ(W(19).ry, 0.0f);
}

TEST(JointHeadPose, ALookTakesItsJointsFromARunningPose) {
    const std::int32_t given = qorv::E_PARAMETER_STATE_GIVEN;
    const std::int32_t free = qorv::E_PARAMETER_STATE_DEFAULT;
    // 1 means the pose still drives the joint. A look takes exactly the joints to which its type
    // gives a weight, so face only leaves the chest and eyes to the pose.
    const struct {
        qorv::E_CHARACTER_LOOK_TYPE type;
        int chest, head, eyes; // still driven afterwards
    } cases[] = {{qorv::E_CHARACTER_LOOK_TYPE_NORMAL, 0, 0, 1},
                 {qorv::E_CHARACTER_LOOK_TYPE_FACEONLY, 1, 0, 1},
                 {qorv::E_CHARACTER_LOOK_TYPE_EYEONLY, 1, 1, 0},
                 {qorv::E_CHARACTER_LOOK_TYPE_WITHEYE, 0, 0, 0}};
    for (const auto &c : cases) {
        FrameCharacter f(kHeadModel);
        for (const char *joint : {"Chest", "Head", "LeftEye", "RightEye"})
            f.c().Definepose("p", joint, 10, 0, 0, 0, 0, 0, given, given, given, free, free, free,
                             false);
        // The low speed keeps the pose from finishing in its first step; the running check below
        // depends on that.
        f.c().Pose("p", 0.01f, qorv::E_CHARACTER_POSE_TYPE_SERVO, false);
        f.a().CalcPose(); // starts: drives its four joints
        qorv::PoseC *pose = f.s().pose.target;
        ASSERT_NE(pose, nullptr);
        ASSERT_EQ(pose->IsDriven(7), 1);
        ASSERT_EQ(f.s().pose.running, 1);
        f.c().Look("lookforward", 1.0f, c.type, false, false);
        f.a().Calchead();
        EXPECT_EQ(pose->IsDriven(7), c.chest) << c.type;
        EXPECT_EQ(pose->IsDriven(17), c.head) << c.type;
        EXPECT_EQ(pose->IsDriven(19), c.eyes) << c.type;
        EXPECT_EQ(pose->IsDriven(20), c.eyes) << c.type;
    }
    // A pose that is not running keeps its joints.
    FrameCharacter f(kHeadModel);
    f.c().Definepose("p", "Chest", 10, 0, 0, 0, 0, 0, given, given, given, free, free, free, false);
    f.c().Pose("p", 0.01f, qorv::E_CHARACTER_POSE_TYPE_SERVO, false);
    f.a().CalcPose();
    // The target pointer stays set and only the flag is cleared, so the flag alone decides whether
    // the gaze takes the joints.
    f.s().pose.running = 0;
    f.c().Gaze(1, 2, 3, 1.0f, qorv::E_CHARACTER_GAZE_TYPE_NORMAL, false);
    f.a().Calchead();
    EXPECT_EQ(f.s().pose.target->IsDriven(7), 1);
}

TEST(JointHeadPose, ARestartedPoseDrivesTheJointsALookTookAgain) {
    const std::int32_t given = qorv::E_PARAMETER_STATE_GIVEN;
    const std::int32_t free = qorv::E_PARAMETER_STATE_DEFAULT;
    FrameCharacter f(kHeadModel);
    f.c().Definepose("p", "Chest", 10, 0, 0, 0, 0, 0, given, given, given, free, free, free, false);
    f.c().Definepose("p", "Head", 10, 0, 0, 0, 0, 0, given, given, given, free, free, free, false);
    f.c().Pose("p", 0.01f, qorv::E_CHARACTER_POSE_TYPE_SERVO, false);
    f.a().CalcPose();
    qorv::PoseC *pose = f.s().pose.target;
    ASSERT_NE(pose, nullptr);
    f.c().Look("lookforward", 1.0f, qorv::E_CHARACTER_LOOK_TYPE_FACEONLY, false, false);
    f.a().Calchead();
    ASSERT_EQ(pose->IsDriven(17), 0);
    // The same pose again: both of its joints are driven, the one the look took too.
    f.c().Pose("p", 0.01f, qorv::E_CHARACTER_POSE_TYPE_SERVO, false);
    f.a().CalcPose();
    // The restart uses the same pose object, whose head joint was released above. Starting must
    // therefore set the driven joints again from the pose's definition.
    ASSERT_EQ(f.s().pose.target, pose);
    EXPECT_EQ(pose->IsDriven(7), 1);
    EXPECT_EQ(pose->IsDriven(17), 1);
    // A joint the pose never had stays undriven.
    EXPECT_EQ(pose->IsDriven(19), 0);
}

TEST_F(JointHead, OpenMouthConvergesToItsTargetsAndBackToZero) {
    f_.c().Openmouth(true, 1.0f, 1.0f, false);
    int frames = 0;
    // The limit keeps a mouth that never settles from hanging the test.
    while (f_.c().GetStatusOpenmouth() && frames < 500) {
        Frame();
        ++frames;
    }
    EXPECT_LT(frames, 500);
    // k = 0.4: the gaps shrink by 0.6 a frame, below 0.001 of 15 after 21 frames.
    EXPECT_NEAR(f_.s().openmouth.jaw.my, -0.05f, 1e-3f);
    EXPECT_NEAR(f_.s().openmouth.skull.rx, 15.0f, 1e-3f);
    EXPECT_NEAR(f_.s().openmouth.level, 1.0f, 1e-3f);
    f_.c().Openmouth(false, 1.0f, 1.0f, false);
    frames = 0;
    while (f_.c().GetStatusOpenmouth() && frames < 500) {
        Frame();
        ++frames;
    }
    // Closing ends on exactly 0, not merely near it, so no trace of the opening is left to be
    // composed.
    EXPECT_EQ(f_.s().openmouth.jaw.my, 0.0f);
    EXPECT_EQ(f_.s().openmouth.skull.rx, 0.0f);
    EXPECT_EQ(f_.s().openmouth.level, 0.0f);
    // The composition shows both on the jaw, the skull and the mouth.
    f_.c().Openmouth(true, 1.0f, 1000.0f, false);
    // At speed 1000 the gain is capped at 1, so a single frame reaches the targets without
    // overshooting.
    Frame();
    f_.a().Composemove();
    EXPECT_NEAR(f_.man().joints[18].my, -0.05f, 1e-6f);
    EXPECT_NEAR(f_.man().joints[17].rx, 15.0f, 1e-5f);
    EXPECT_NEAR(f_.man().mouthOpen, 1.0f, 1e-6f);
}

// ---- Head markers ----

TEST(JointHeadMarkers, UncastTheyAreAllTheRoot) {
    FrameCharacter f;
    // Clearing the model makes the character uncast, and the markers then have no head to measure.
    f.a().Model() = nullptr;
    f.man().joints[0].mx = 1.0f;
    f.man().joints[0].my = 2.0f;
    f.man().joints[0].mz = 3.0f;
    f.man().joints[0].ry = 40.0f;
    float m[6][3];
    float heading = 0.0f;
    f.c().getHeadAlignment2(m[0], m[1], m[2], m[3], m[4], m[5], heading);
    for (auto &point : m) {
        EXPECT_EQ(point[0], 1.0f);
        EXPECT_EQ(point[1], 2.0f);
        EXPECT_EQ(point[2], 3.0f);
    }
    EXPECT_EQ(heading, 40.0f);
}

TEST(JointHeadMarkers, WithoutAHeadMeshTheyTakeTheFixedSizes) {
    FrameCharacter f;
    irr::scene::ISceneManager *scene = f.device().get()->getSceneManager();
    // The scene manager owns the nodes, so the test does not release them. The root stays at the
    // origin unturned, which makes the head's local position its absolute one.
    irr::scene::ISceneNode *root = scene->addEmptySceneNode(nullptr, -1);
    f.a().RootNode() = root;
    // The head in script space at (1, 1.5, 2): the engine's x is mirrored.
    irr::scene::ISceneNode *head = scene->addEmptySceneNode(root, -1);
    head->setPosition(irr::core::vector3df(-1.0f, 1.5f, 2.0f));
    f.a().PartsNodes()["head"] = head;
    for (int i = 0; i < 7; ++i)
        f.a().HeadAlignmentNode(i) = scene->addEmptySceneNode(head, -1);
    f.man().joints[0].ry = -20.0f;
    float m[6][3];
    float heading = 0.0f;
    f.c().getHeadAlignment2(m[0], m[1], m[2], m[3], m[4], m[5], heading);
    // (0, 0, 0), (-0.05, 0.05, 0), (0.05, 0.05, 0), (0, 0.05, 0.05), (0, 0.05, -0.05),
    // (0, 0.1, 0) from the head, x mirrored.
    const float want[6][3] = {{1.0f, 1.5f, 2.0f},   {1.05f, 1.55f, 2.0f}, {0.95f, 1.55f, 2.0f},
                              {1.0f, 1.55f, 2.05f}, {1.0f, 1.55f, 1.95f}, {1.0f, 1.6f, 2.0f}};
    // Second marker: the engine's x is -1 - 0.05 = -1.05, mirrored to 1.05, and y is 1.5 + 0.05 =
    // 1.55.
    for (int i = 0; i < 6; ++i) {
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(m[i][k], want[i][k], 1e-6f) << i << " " << k;
    }
    // The heading comes from the root joint's ry, not from the nodes, which are unturned here; the
    // points above are not rotated by it.
    EXPECT_EQ(heading, -20.0f);
}

} // namespace
