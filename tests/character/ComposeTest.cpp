// The frame's composition: working plus action pose, each motion's offset on its one joint,
// the jaw, the mouth, the eyes within their limits, the quaternions with the motion capture's,
// the capture's fade weights and the root's own moves.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "FrameTestSupport.h"
#include "scene/TransformHelpers.h"

using qorv::JointData;
using qorv::MotionState;
using qorvtest::FrameCharacter;

namespace {

// Irrlicht's default quaternion is (0, 0, 0, 1), the identity rotation.
const irr::core::quaternion kIdentity;

// Expected rotations are built with the program's own helper, so these tests check what is
// composed and in which order, not the conversion from angles itself.
irr::core::quaternion ZXY(float rx, float ry, float rz) {
    irr::core::quaternion q;
    qorv::MakeQuaternionZXY(q, rx, ry, rz);
    return q;
}

// q and −q are the same rotation, so a wanted value on the opposite side is negated before the
// components are compared. It is taken by value for that reason.
void ExpectQuat(const irr::core::quaternion &got, irr::core::quaternion want, const char *what) {
    if (got.dotProduct(want) < 0)
        want *= -1.0f;
    EXPECT_NEAR(got.X, want.X, 1e-6) << what;
    EXPECT_NEAR(got.Y, want.Y, 1e-6) << what;
    EXPECT_NEAR(got.Z, want.Z, 1e-6) << what;
    EXPECT_NEAR(got.W, want.W, 1e-6) << what;
}

// Returns a reference, so the same lookup serves to change the expected pose and to read both
// poses. A letter not listed falls through to mz, which is how 'Z' is handled.
float &Field(JointData &j, char c) {
    switch (c) {
    case 'x':
        return j.rx;
    case 'y':
        return j.ry;
    case 'z':
        return j.rz;
    case 'X':
        return j.mx;
    case 'Y':
        return j.my;
    default:
        return j.mz;
    }
}

// One line of the offset table: the source set to 3, and where it must land (joint,
// component: x y z the angles, X Y Z the moves) and by how much.
struct OffsetRow {
    const char *name;
    // Writes a single source into a freshly reset record, so whatever changes in the composed pose
    // comes from that source alone.
    std::function<void(MotionState &)> set;
    int joint;
    char component;
    float change;
};

// Sources that share a target have a row each, so one that is dropped cannot hide behind another.
// The gait offsets count from 0: "gait ninth" is offsets[8]. The lower arms are missing here
// because their gesture lands on two axes, which one component cannot express; they have their own
// test.
const OffsetRow kRows[] = {
    {"talk head rx", [](MotionState &s) { s.talk.talkRotation.rx = 3; }, 17, 'x', 3},
    {"openmouth skull", [](MotionState &s) { s.openmouth.skull.rx = 3; }, 17, 'x', 3},
    {"bow head", [](MotionState &s) { s.bow.head.rx = 3; }, 17, 'x', 3},
    {"gesture head", [](MotionState &s) { s.gesture.head.rx = 3; }, 17, 'x', 3},
    {"talk head ry", [](MotionState &s) { s.talk.talkRotation.ry = 3; }, 17, 'y', 3},
    {"gait ninth", [](MotionState &s) { s.gait.offsets[8].ry = 3; }, 17, 'y', 3},
    {"talk head rz", [](MotionState &s) { s.talk.talkRotation.rz = 3; }, 17, 'z', 3},
    {"shake rx", [](MotionState &s) { s.shake.shiver.rx = 3; }, 7, 'x', 3},
    {"swing chest rx", [](MotionState &s) { s.swing.chestSway.rx = 3; }, 7, 'x', 3},
    {"bow chest", [](MotionState &s) { s.bow.chest.rx = 3; }, 7, 'x', 3},
    {"gesture chest rx", [](MotionState &s) { s.gesture.chest.rx = 3; }, 7, 'x', 3},
    {"shake ry", [](MotionState &s) { s.shake.shiver.ry = 3; }, 7, 'y', 3},
    {"swing chest ry", [](MotionState &s) { s.swing.chestSway.ry = 3; }, 7, 'y', 3},
    {"gait tenth", [](MotionState &s) { s.gait.offsets[9].ry = 3; }, 7, 'y', 3},
    {"gesture chest ry", [](MotionState &s) { s.gesture.chest.ry = 3; }, 7, 'y', 3},
    {"swing chest rz", [](MotionState &s) { s.swing.chestSway.rz = 3; }, 7, 'z', 3},
    {"gesture chest rz", [](MotionState &s) { s.gesture.chest.rz = 3; }, 7, 'z', 3},
    {"gait seventh", [](MotionState &s) { s.gait.offsets[6].rx = 3; }, 9, 'x', 3},
    {"gait eighth", [](MotionState &s) { s.gait.offsets[7].rx = 3; }, 13, 'x', 3},
    {"gesture third", [](MotionState &s) { s.gesture.leftUpperArm.rz = 3; }, 9, 'z', 3},
    {"gesture fourth", [](MotionState &s) { s.gesture.rightUpperArm.rz = 3; }, 13, 'z', 3},
    {"talk jaw mx", [](MotionState &s) { s.talk.talkOffset.mx = 3; }, 18, 'X', 3},
    {"talk jaw my", [](MotionState &s) { s.talk.talkOffset.my = 3; }, 18, 'Y', 3},
    {"openmouth jaw", [](MotionState &s) { s.openmouth.jaw.my = 3; }, 18, 'Y', 3},
    {"talk jaw mz", [](MotionState &s) { s.talk.talkOffset.mz = 3; }, 18, 'Z', 3},
    {"tumble rx", [](MotionState &s) { s.tumble.output.rx = 3; }, 0, 'x', 3},
    {"tumble rz", [](MotionState &s) { s.tumble.output.rz = 3; }, 0, 'z', 3},
    {"tumble mx", [](MotionState &s) { s.tumble.output.mx = 3; }, 0, 'X', 3},
    {"tumble my", [](MotionState &s) { s.tumble.output.my = 3; }, 0, 'Y', 3},
    {"tumble mz", [](MotionState &s) { s.tumble.output.mz = 3; }, 0, 'Z', 3},
    {"swing change mx", [](MotionState &s) { s.swing.hipSwayChange.mx = 3; }, 0, 'X', 3},
    {"swing change my", [](MotionState &s) { s.swing.hipSwayChange.my = 3; }, 0, 'Y', 3},
    {"swing change rz", [](MotionState &s) { s.swing.hipSwayChange.rz = 3; }, 0, 'z', 3},
};

class Compose : public ::testing::Test {
protected:
    // The four limits all differ, so an eye or an axis that took another's limit would give a
    // wrong number.
    Compose()
        : f_({{"l_eye_limit_rx", 15.0f},
              {"l_eye_limit_ry", 20.0f},
              {"r_eye_limit_rx", 10.0f},
              {"r_eye_limit_ry", 5.0f}}) {}
    //! A fresh current pose and record set, then `prepare`, then one composition.
    qorv::ManData Run(const std::function<void(MotionState &)> &prepare) {
        // The root must start afresh because composing adds to the place it already has: without
        // this, the tumble and swing rows would pile up from run to run. The working and action
        // poses and the eye pairing are not reset here and carry over between runs in one test.
        f_.man() = qorv::ManData();
        f_.s() = MotionState();
        prepare(f_.s());
        f_.a().Composemove();
        // Returned by value, so a base pose taken earlier stays as it was when the next run
        // overwrites the character's pose.
        return f_.man();
    }
    // GoogleTest builds a new fixture for each test, so limits, poses and flags set in one test do
    // not reach the next.
    FrameCharacter f_;
};

// Composes once with no offset, then once a row, and expects the base pose with 3 added in one
// place. Comparing all six components of every joint also catches an offset that leaks to a second
// joint or axis.
TEST_F(Compose, EachOffsetReachesOnlyItsJoint) {
    const qorv::ManData base = Run([](MotionState &) {});
    for (const OffsetRow &row : kRows) {
        qorv::ManData got = Run(row.set);
        qorv::ManData want = base;
        Field(want.joints[row.joint], row.component) += row.change;
        for (int n = 0; n < qorv::E_JOINT_COUNT; ++n) {
            for (char c : std::string("xyzXYZ")) {
                EXPECT_EQ(Field(got.joints[n], c), Field(want.joints[n], c))
                    << row.name << ": joint " << n << " " << c;
            }
        }
    }
}

// The left arm turns rx = 3 into (3, −3) and the right arm rx = 5 into (5, 5). The different
// amounts also show that the arms are not exchanged.
TEST_F(Compose, LowerArmsTakeTheGestureOnTwoAxesWithOppositeSigns) {
    const qorv::ManData got = Run([](MotionState &s) {
        s.gesture.leftLowerArm.rx = 3;
        s.gesture.rightLowerArm.rx = 5;
    });
    EXPECT_EQ(got.joints[10].rx, 3.0f);
    EXPECT_EQ(got.joints[10].ry, -3.0f);
    EXPECT_EQ(got.joints[14].rx, 5.0f);
    EXPECT_EQ(got.joints[14].ry, 5.0f);
    EXPECT_EQ(got.joints[10].rz, 0.0f);
    EXPECT_EQ(got.joints[14].rz, 0.0f);
}

TEST_F(Compose, JointsAreWorkingPlusActionAndTheRootKeepsItsPlace) {
    f_.man() = qorv::ManData();
    f_.s() = MotionState();
    // The root and both eyes are filled as well, so that the checks below can tell a joint that
    // was skipped from one that merely had zeros to add.
    for (int n = 0; n <= 20; ++n) {
        f_.working().joints[n].rx = n;
        f_.working().joints[n].ry = 100 + n;
        f_.action().joints[n].rz = 0.5f * n;
        f_.action().joints[n].rx = 1.0f;
    }
    JointData &root = f_.man().joints[0];
    root.mx = 1;
    root.my = 2;
    root.mz = 3;
    root.ry = 45;
    f_.a().Composemove();
    for (int n = 1; n <= 18; ++n) {
        // The working pose gives n and the action pose 1: joint 10 ends with rx 11, ry 110 and rz
        // 5.
        EXPECT_EQ(f_.man().joints[n].rx, n + 1.0f) << n;
        EXPECT_EQ(f_.man().joints[n].ry, 100.0f + n) << n;
        EXPECT_EQ(f_.man().joints[n].rz, 0.5f * n) << n;
    }
    // Had the root been composed like the others, rx would be 0 + 1 = 1 and ry would be 100
    // instead of the 45 it was given.
    EXPECT_EQ(root.rx, 0.0f);
    EXPECT_EQ(root.ry, 45.0f);
    EXPECT_EQ(root.mx, 1.0f);
    EXPECT_EQ(root.my, 2.0f);
    EXPECT_EQ(root.mz, 3.0f);
    // Without paired eyes, the eye joints are left alone.
    EXPECT_EQ(f_.man().joints[19].rx, 0.0f);
    // Composed, this would read 120.
    EXPECT_EQ(f_.man().joints[20].ry, 0.0f);
}

TEST_F(Compose, TheJawIsSetAndTheMouthAddsBothLevels) {
    f_.working().joints[18].mx = 0.5f;
    f_.working().joints[18].my = 0.25f;
    f_.s().talk.talkOffset.my = -0.125f;
    f_.s().openmouth.jaw.my = -0.5f;
    f_.s().talk.lipsyncLevel = 0.75f;
    f_.s().openmouth.level = 0.5f;
    // Stale values that must vanish: the jaw is overwritten at each composition, where the root is
    // added to.
    f_.man().joints[18].mx = 9;
    f_.man().joints[18].my = 9;
    f_.man().joints[18].mz = 9;
    f_.a().Composemove();
    EXPECT_EQ(f_.man().joints[18].mx, 0.5f);
    // 0.25 − 0.125 − 0.5 = −0.375. All the inputs are exact in binary, so equality can be
    // demanded.
    EXPECT_EQ(f_.man().joints[18].my, -0.375f);
    EXPECT_EQ(f_.man().joints[18].mz, 0.0f);
    // 0.75 + 0.5: the sum of the two levels is not held to 1.
    EXPECT_EQ(f_.man().mouthOpen, 1.25f);
}

TEST_F(Compose, PairedEyesAreLimitedOnXAndYButNotZ) {
    f_.a().EyesPaired() = true;
    const struct {
        float rx, ry, rz;
        float lrx, lry, rrx, rry;
    } cases[] = {
        {30, 30, 30, 15, 20, 10, 5},
        {-30, -30, -30, -15, -20, -10, -5},
        {12, -4, 90, 12, -4, 10, -4},
        {0, 0, 0, 0, 0, 0, 0},
    };
    // In the third case rx 12 fits the left limit of 15 but is cut to 10 on the right, while ry −4
    // fits both sides and rz 90 passes untouched.
    for (const auto &c : cases) {
        for (int n = 19; n <= 20; ++n) {
            f_.working().joints[n].rx = c.rx;
            f_.working().joints[n].ry = c.ry;
            f_.working().joints[n].rz = c.rz;
        }
        f_.a().Composemove();
        const JointData &l = f_.man().joints[19];
        const JointData &r = f_.man().joints[20];
        EXPECT_EQ(l.rx, c.lrx);
        EXPECT_EQ(l.ry, c.lry);
        EXPECT_EQ(r.rx, c.rrx);
        EXPECT_EQ(r.ry, c.rry);
        EXPECT_EQ(l.rz, c.rz);
        EXPECT_EQ(r.rz, c.rz);
        // The quaternion must be made from the limited angles; made from the working ones, the
        // first two cases would fail.
        ExpectQuat(l.q, ZXY(c.lrx, c.lry, c.rz), "left eye");
        ExpectQuat(r.q, ZXY(c.rrx, c.rry, c.rz), "right eye");
    }
}

// The order of the comparisons matters: an angle of 30 skips the first but still ends at −5
// through the second. std::clamp is no substitute, since its behaviour is undefined when the lower
// bound, here 5, is above the upper, here −5.
TEST_F(Compose, ANegativeEyeLimitFromAFileIsTakenAsTheTwoComparisonsGive) {
    f_.a().Parameters().leftEyeLimitRx = -5.0f;
    f_.a().EyesPaired() = true;
    // value < 5 becomes 5, then 5 > -5 becomes -5: whatever the angle.
    for (float v : {-30.0f, 0.0f, 30.0f}) {
        f_.working().joints[19].rx = v;
        f_.a().Composemove();
        EXPECT_EQ(f_.man().joints[19].rx, -5.0f) << v;
    }
}

TEST_F(Compose, JointQuaternionsAreTheCaptureTimesTheComposedAngles) {
    f_.working().joints[7].rx = 20;
    f_.working().joints[7].ry = -30;
    f_.working().joints[17].rz = 10;
    const irr::core::quaternion mocap = ZXY(5, 6, 7);
    f_.a().MixRef().mocapQuats[7] = mocap;
    f_.s().tumble.output.rx = 40; // moves the root after its quaternion is made
    f_.a().Composemove();
    // The mix keeps the rotation of the composed angles alone; the joint's own q below has the
    // capture multiplied in from the left. Quaternion products do not commute, so the order
    // counts.
    ExpectQuat(f_.a().Mix().jointQuats[7], ZXY(20, -30, 0), "composed chest");
    ExpectQuat(f_.man().joints[7].q, mocap * ZXY(20, -30, 0), "chest");
    ExpectQuat(f_.man().joints[17].q, ZXY(0, 0, 10), "head");
    // The tumble reaches the root's angles but not its quaternion, so q stays the identity while
    // rx reads 40.
    ExpectQuat(f_.man().joints[0].q, kIdentity, "root before the fall");
    EXPECT_EQ(f_.man().joints[0].rx, 40.0f);
}

// A weight of 0 turns its quaternion into the identity and a weight of 1 keeps it whole; the two
// results are then multiplied, a before b. Weights in between are not pinned down here.
TEST(ComposeMix, ZeroWeightsGiveTheIdentityAndFullWeightsTheProduct) {
    FrameCharacter f;
    const irr::core::quaternion a = ZXY(10, 20, 30);
    const irr::core::quaternion b = ZXY(-40, 5, 60);
    ExpectQuat(f.a().Mixq2(a, b, 0, 0), kIdentity, "0, 0");
    ExpectQuat(f.a().Mixq2(a, b, 1, 1), a * b, "1, 1");
    ExpectQuat(f.a().Mixq2(a, b, 0, 1), b, "0, 1");
    ExpectQuat(f.a().Mixq2(a, b, 1, 0), a, "1, 0");
    // Unnormalised inputs are normalised first.
    ExpectQuat(f.a().Mixq2(irr::core::quaternion(0, 0, 0, 3), b, 1, 1), b, "scaled a");
}

// The mocap fade-in: w1 rises 0.034 a frame whatever the frame rate, and the root height goes
// from the pose's to the motion's.
void FadeIn(int fps) {
    SCOPED_TRACE(fps);
    FrameCharacter f({}, fps);
    qorv::MocapMix &mix = f.a().MixRef();
    mix.mocapWeight = 0.0f;
    mix.poseWeight = 1.0f;
    mix.mocapDrivesRoot = 1;
    mix.fadeIn = 1;
    // The motion's height is 0.5 + 0.25 of base height = 0.75, below the pose's 1.0, so the root
    // must sink on every frame of the fade.
    mix.mocapRootY = 0.5f;
    f.a().BaseHeight() = 0.25f;
    f.s().walk.running = 1;
    const float poseHeight = 1.0f;
    float lastY = poseHeight;
    for (int frame = 1; frame <= 30; ++frame) {
        f.man().joints[0].my = poseHeight; // the pose step writes it every frame
        f.a().Composemove();
        const float y = f.man().joints[0].my;
        EXPECT_LT(y, lastY) << frame;
        lastY = y;
        // After 29 steps the weight is 29 × 0.034 = 0.986; the 30th would make 1.02 and is held at
        // 1, which ends the fade and clears the walk's running flag.
        if (frame < 30) {
            EXPECT_LT(mix.mocapWeight, 1.0f) << frame;
            EXPECT_EQ(mix.fadeIn, 1) << frame;
        }
    }
    EXPECT_EQ(mix.mocapWeight, 1.0f);
    EXPECT_EQ(mix.poseWeight, 0.0f);
    EXPECT_EQ(mix.fadeIn, 0);
    EXPECT_EQ(f.s().walk.running, 0);
    EXPECT_FLOAT_EQ(f.man().joints[0].my, 0.75f);
    // Still running: the motion gives the height outright.
    f.man().joints[0].my = poseHeight;
    // The pose's height was just put back to 1.0, so 0.75 again shows that it no longer has a
    // share.
    f.a().Composemove();
    EXPECT_FLOAT_EQ(f.man().joints[0].my, 0.75f);
}

// A step scaled by the ratio of 2.4 would be 0.0816 and finish at frame 13. Counted in frames, the
// fade lasts 0.5 s at 60 a second and 1.2 s at 25.
TEST(ComposeFade, MocapWeightReachesOneAtFrameThirtyAtAnyRate) {
    FadeIn(60); // ratio 1
    FadeIn(25); // ratio 2.4
}

TEST(ComposeFadeOut, EndingWithFadeOutStepsBackToThePose) {
    FrameCharacter f;
    qorv::MocapMix &mix = f.a().MixRef();
    mix.mocapWeight = 1.0f;
    mix.poseWeight = 0.0f;
    mix.ending = 1;
    mix.fadeOut = 1;
    f.a().Composemove();
    EXPECT_FLOAT_EQ(mix.mocapWeight, 1.0f - 0.034f);
    EXPECT_FLOAT_EQ(mix.poseWeight, 0.034f);
    int frames = 1;
    // The bound keeps a fade that does not end from hanging the test; the count starts at 1 for
    // the composition already made above.
    while (mix.fadeOut && frames < 100) {
        f.a().Composemove();
        ++frames;
    }
    // 29 steps leave 1 − 0.986 = 0.014, and the 30th takes the weight to exactly 0 instead of
    // below it.
    EXPECT_EQ(frames, 30);
    EXPECT_EQ(mix.mocapWeight, 0.0f);
    EXPECT_EQ(mix.poseWeight, 1.0f);
    // Ending without fade-out, or not ending: the pose outright.
    mix.mocapWeight = 0.5f;
    // The ending flag is still set from above, so the half weight must drop to 0 in one
    // composition, not by 0.034.
    mix.fadeOut = 0;
    f.a().Composemove();
    EXPECT_EQ(mix.mocapWeight, 0.0f);
    EXPECT_EQ(mix.poseWeight, 1.0f);
}

TEST(ComposeRoot, TheMotionsRootMoveIsAddedUnlessTheRootIsIgnored) {
    FrameCharacter f;
    qorv::MocapMix &mix = f.a().MixRef();
    mix.mocapRootX = 0.5f;
    mix.mocapRootZ = -0.25f;
    f.man().joints[0].mx = 1.0f;
    f.a().Composemove();
    EXPECT_EQ(f.man().joints[0].mx, 1.5f);
    EXPECT_EQ(f.man().joints[0].mz, -0.25f);
    // The root is not reset between the two compositions: if the move were added again, mx would
    // read 2.0.
    f.s().mocap.jointIgnored[0] = 1;
    f.a().Composemove();
    EXPECT_EQ(f.man().joints[0].mx, 1.5f);
}

} // namespace
