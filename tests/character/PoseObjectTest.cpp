// The pose object on its own: joint definitions (states, "RestOfAll", relative joints), targets,
// and the three motions with their completion tests, timed on the fake clock with a pause.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "FakeClock.h"
#include "character/PoseC.h"
#include "foundation/QorvTimer.h"
#include "script/Doit.h"

using qorv::JointData;
using qorv::ManData;
using qorv::PoseC;

namespace {

// Drives PoseC directly, with no character or playback around it. Define builds the pose joint by
// joint, MakeTarget resolves that definition against a body into a target, and the motions then
// move a second ManData towards it. Uniform and gravity motions need their Start call first, which
// takes the start values and the duration, and are then evaluated once per frame against the fake
// clock. Servo needs no start and moves a fraction per call. The root has its own start and
// evaluation calls beside those for the other joints. Every evaluation returns 1 while running and
// 0 once finished.
const std::int32_t G = qorv::E_PARAMETER_STATE_GIVEN;
const std::int32_t C = qorv::E_PARAMETER_STATE_AUTO;
const std::int32_t N = qorv::E_PARAMETER_STATE_DEFAULT;

const int kHead = qorv::E_JOINT_HEAD;
const int kChest = qorv::E_JOINT_CHEST;
const int kRoot = qorv::E_JOINT_ROOT;

// Packs the loose arguments in the order rx, ry, rz, mx, my, mz, which is also the component
// numbering 0 to 5 used by IsComponentDriven. The body passed as current matters for components
// with state C, so tests without one leave it at its default.
void Define(PoseC &pose, const char *word, float rx, float ry, float rz, float mx, float my,
            float mz, std::int32_t s0, std::int32_t s1, std::int32_t s2, std::int32_t s3,
            std::int32_t s4, std::int32_t s5, const ManData &current = ManData(),
            bool relative = false) {
    const float values[6] = {rx, ry, rz, mx, my, mz};
    const std::int32_t states[6] = {s0, s1, s2, s3, s4, s5};
    pose.SetJoint(word, values, states, current, relative);
}

//! Pauses are process-wide: every test starts and ends without one.
class PoseObject : public ::testing::Test {
protected:
    PoseObject() : clock_(1000000) { qorv::QorvTimer::ClearTimer(); }
    ~PoseObject() override { qorv::QorvTimer::ClearTimer(); }
    qorvtest::FakeClock clock_;
};

// ---- Definitions ----

TEST_F(PoseObject, StatesChooseGivenCurrentOrUndrivenComponents) {
    ManData current;
    current.joints[kHead].ry = 33;
    current.joints[kHead].mx = 0.25f;
    PoseC pose;
    // Components 1 and 3 have state C, so the given 2 and 4 are ignored and the values of current
    // are stored: 33 for ry and 0.25 for mx. Both differ from the given numbers, so a mix-up would
    // show.
    Define(pose, "Head", 1, 2, 3, 4, 5, 6, G, C, N, C, G, N, current);
    EXPECT_EQ(pose.IsDriven(kHead), 1);
    const JointData &d = pose.GetDefined().joints[kHead];
    EXPECT_EQ(d.rx, 1.0f);
    EXPECT_EQ(d.ry, 33.0f);
    EXPECT_EQ(d.mx, 0.25f);
    EXPECT_EQ(d.my, 5.0f);
    // G and C both make a component driven, and N leaves it free: the states G, C, N, C, G, N give
    // 1, 1, 0, 1, 1, 0.
    const int driven[6] = {1, 1, 0, 1, 1, 0};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(pose.IsComponentDriven(c, kHead), driven[c]) << "component " << c;
    // The current value is taken now, not when the pose plays.
    current.joints[kHead].ry = 99;
    pose.MakeTarget(current);
    EXPECT_EQ(pose.GetTarget().joints[kHead].ry, 33.0f);
}

TEST_F(PoseObject, RedefiningAJointReplacesItsValuesAndStatesOnly) {
    PoseC pose;
    Define(pose, "Head", 10, 20, 30, 0, 0, 0, G, G, G, N, N, N);
    Define(pose, "Chest", 5, 0, 0, 0, 0, 0, G, N, N, N, N, N);
    // The second definition of the head changes component 1 from G to N, so it must stop being
    // driven instead of keeping its old 20, and rz drops from 30 to the newly given 0. The chest
    // defined in between has to survive this.
    Define(pose, "Head", 11, 0, 0, 0, 0, 0, G, N, G, N, N, N);
    EXPECT_EQ(pose.GetDefined().joints[kHead].rx, 11.0f);
    EXPECT_EQ(pose.IsComponentDriven(1, kHead), 0);
    EXPECT_EQ(pose.IsComponentDriven(2, kHead), 1);
    EXPECT_EQ(pose.GetDefined().joints[kHead].rz, 0.0f);
    EXPECT_EQ(pose.GetDefined().joints[kChest].rx, 5.0f);
    EXPECT_EQ(pose.IsDriven(kChest), 1);
}

TEST_F(PoseObject, UnknownWordsDefineNothing) {
    PoseC pose;
    // Names are matched exactly, including case and a trailing space. All six states are G, so a
    // word that was accepted by mistake would mark its joint as driven.
    for (const char *word : {"head", "LeftCollar", "", "Restofall", "RightEye "})
        Define(pose, word, 1, 1, 1, 1, 1, 1, G, G, G, G, G, G);
    for (int joint = 0; joint < qorv::E_JOINT_COUNT; ++joint)
        EXPECT_EQ(pose.IsDriven(joint), 0) << joint;
}

TEST_F(PoseObject, RestOfAllFillsOnlyTheJointsNotYetInThePose) {
    PoseC pose;
    Define(pose, "Head", 7, 0, 0, 0, 0, 0, G, N, N, N, N, N);
    Define(pose, "RestOfAll", 1, 2, 3, 0, 0, 0, G, G, G, N, N, N);
    // Every joint 0 to 24, collars and spare joints too; 25 is never used.
    for (int joint = 0; joint <= 24; ++joint)
        EXPECT_EQ(pose.IsDriven(joint), 1) << joint;
    EXPECT_EQ(pose.IsDriven(25), 0);
    EXPECT_EQ(pose.GetDefined().joints[kHead].rx, 7.0f);
    // The fill goes by whole joint, not by component: the head is already in the pose, so its free
    // component 1 stays free although "RestOfAll" gives a value for it.
    EXPECT_EQ(pose.IsComponentDriven(1, kHead), 0);
    EXPECT_EQ(pose.GetDefined().joints[8].ry, 2.0f);
    EXPECT_EQ(pose.GetDefined().joints[kRoot].rz, 3.0f);
    // A second one changes nothing.
    Define(pose, "RestOfAll", 9, 9, 9, 9, 9, 9, G, G, G, G, G, G);
    EXPECT_EQ(pose.GetDefined().joints[8].ry, 2.0f);
    // The first "RestOfAll" left component 4 free and the second one gives it, but joint 8 was
    // already in the pose by then, so it stays free.
    EXPECT_EQ(pose.IsComponentDriven(4, 8), 0);
}

TEST_F(PoseObject, RelativeJointsAddTheCurrentValuesAtTheStart) {
    ManData current;
    current.joints[kHead].rx = 5;
    current.joints[kChest].rx = 5;
    PoseC pose;
    Define(pose, "Head", 10, 0, 0, 0, 0, 0, G, G, G, N, N, N, ManData(), true);
    Define(pose, "Chest", 10, 0, 0, 0, 0, 0, G, G, G, N, N, N, ManData(), false);
    EXPECT_EQ(pose.IsRelative(kHead), 1);
    // The addition happens here, with the body passed to MakeTarget, not with the one passed to
    // Define: the relative head gets 10 + 5 = 15, while the chest, defined with the same 10, stays
    // at 10.
    pose.MakeTarget(current);
    EXPECT_EQ(pose.GetTarget().joints[kHead].rx, 15.0f);
    EXPECT_EQ(pose.GetTarget().joints[kChest].rx, 10.0f);
    // "RestOfAll" leaves relative switches alone.
    Define(pose, "RestOfAll", 1, 1, 1, 0, 0, 0, G, G, G, N, N, N, ManData(), true);
    // The neck was in no earlier definition, so this call did fill it, and still its relative
    // switch stays off although true was passed.
    EXPECT_EQ(pose.IsRelative(qorv::E_JOINT_NECK), 0);
}

TEST_F(PoseObject, DriveAllKeepsTheRootsHeadingAndPlace) {
    PoseC pose;
    pose.DriveAll();
    // Components 0, 2 and 4 (rx, rz, my) are driven on the root, while 1, 3 and 5 (ry, mx, mz)
    // stay free, so playing such a pose does not turn the body or carry it elsewhere.
    const int root[6] = {1, 0, 1, 0, 1, 0};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(pose.IsComponentDriven(c, kRoot), root[c]) << c;
        for (int joint = 1; joint <= 24; ++joint)
            ASSERT_EQ(pose.IsComponentDriven(c, joint), 1) << joint;
    }
    pose.Release(kHead);
    EXPECT_EQ(pose.IsDriven(kHead), 0);
}

// ---- Timed motions ----

enum Kind { kUniform, kGravity };

// Body and root are started by separate calls, with the same start values and duration and on the
// same clock reading. Step relies on that when it expects both to end in the same evaluation.
void Start(PoseC &pose, Kind kind, const ManData &start, float duration) {
    if (kind == kUniform) {
        pose.StartUniform(start, duration);
        pose.StartUniformRoot(start.joints[kRoot], duration);
    } else {
        pose.StartGravity(start, duration);
        pose.StartGravityRoot(start.joints[kRoot], duration);
    }
}

//! One evaluation of body and root; 1 while either runs.
std::int32_t Step(PoseC &pose, Kind kind, ManData &body, float duration) {
    // Root and joints are evaluated one after the other without moving the clock, so their flags
    // must agree. Combining them with "or" still reports a running motion if only one of them has
    // ended.
    const std::int32_t root = kind == kUniform ? pose.UniformRoot(body.joints[kRoot], duration)
                                               : pose.GravityRoot(body.joints[kRoot], duration);
    const std::int32_t joints =
        kind == kUniform ? pose.Uniform(body, duration) : pose.Gravity(body, duration);
    EXPECT_EQ(root, joints);
    return root | joints;
}

//! Head rx 0 → 20, head ry 4 left alone (state 2), root my 0 → 1.
void MakeTimedPose(PoseC &pose, ManData &body) {
    Define(pose, "Head", 20, 0, 0, 0, 0, 0, G, N, N, N, N, N);
    Define(pose, "Root", 0, 0, 0, 0, 1, 0, N, N, N, N, G, N);
    // Neither ry nor my of the head is driven by this pose. Their nonzero values let the tests
    // notice when a motion writes to a component it should leave alone.
    body.joints[kHead].ry = 4;
    body.joints[kHead].my = 0.5f;
    // The motions head for the resolved target, so it is made here, before the tests call Start.
    pose.MakeTarget(body);
}

TEST_F(PoseObject, TimedMotionsFollowTheStopwatchAtAnyFrameRateAndStopWhilePaused) {
    // Uniform progress is the elapsed share of the duration, 1 / 2 = 0.5. Gravity progress at that
    // moment is the square of it, 0.25. Head rx is then 10 or 5 out of 20, and root my 0.5 or 0.25
    // out of 1.
    const struct {
        Kind kind;
        float at1s; //!< fraction of the way after 1 s of 2
    } kinds[] = {{kUniform, 0.5f}, {kGravity, 0.25f}};
    for (const auto &k : kinds) {
        for (int fps : {30, 60, 144}) {
            SCOPED_TRACE(testing::Message() << (k.kind == kUniform ? "uniform" : "gravity")
                                            << " at " << fps << " fps");
            const std::uint64_t t0 = 5000000;
            qorvtest::FakeClock::Set(t0);
            PoseC pose;
            ManData body;
            MakeTimedPose(pose, body);
            Start(pose, k.kind, body, 2.0f);
            // Frames up to 1 s; the values only ever grow.
            float last = -1;
            // Frame times are cut to whole milliseconds: at 30 fps they are 33, 66 and so on up to
            // 966. The condition leaves out the full second, which is set exactly below so that
            // all frame rates are compared at the same instant.
            for (int frame = 1; frame * 1000 / fps < 1000; ++frame) {
                qorvtest::FakeClock::Set(t0 + frame * 1000 / fps);
                ASSERT_EQ(Step(pose, k.kind, body, 2.0f), 1);
                ASSERT_GE(body.joints[kHead].rx, last);
                last = body.joints[kHead].rx;
            }
            qorvtest::FakeClock::Set(t0 + 1000);
            EXPECT_EQ(Step(pose, k.kind, body, 2.0f), 1);
            EXPECT_NEAR(body.joints[kHead].rx, 20 * k.at1s, 1e-4);
            EXPECT_NEAR(body.joints[kRoot].my, k.at1s, 1e-6);
            EXPECT_EQ(body.joints[kHead].ry, 4.0f);
            EXPECT_EQ(body.joints[kHead].my, 0.5f);
            // Half a second of pause does not count.
            qorv::QorvTimer::SetPause();
            qorvtest::FakeClock::Set(t0 + 1500);
            qorv::QorvTimer::SetResume();
            EXPECT_EQ(Step(pose, k.kind, body, 2.0f), 1);
            EXPECT_NEAR(body.joints[kHead].rx, 20 * k.at1s, 1e-4);
            // Exactly the duration still runs; a millisecond more ends on the target.
            qorvtest::FakeClock::Set(t0 + 2500);
            // The clock is 2500 ms past the start, but 500 of them were paused, so the stopwatch
            // reads 2000 ms, equal to the duration. A motion ends only when the reading is
            // greater, hence the extra millisecond below.
            EXPECT_EQ(Step(pose, k.kind, body, 2.0f), 1);
            EXPECT_NEAR(body.joints[kHead].rx, 20, 1e-4);
            qorvtest::FakeClock::Set(t0 + 2501);
            EXPECT_EQ(Step(pose, k.kind, body, 2.0f), 0);
            EXPECT_NEAR(body.joints[kHead].rx, 20, 1e-4);
            EXPECT_NEAR(body.joints[kRoot].my, 1, 1e-6);
            EXPECT_EQ(body.joints[kHead].ry, 4.0f);
            // The next pass sets the clock back to the same start time, so the pause collected in
            // this one must be dropped first.
            qorv::QorvTimer::ClearTimer();
        }
    }
}

TEST_F(PoseObject, ShortTimedMotionsJumpAndEndOnceTimeHasPassed) {
    // The motion ends once the elapsed time is greater than the duration. With a clock in whole
    // milliseconds, 0.005 s needs 6 ms and 0 s needs 1 ms, while -1 s is already exceeded at 0 ms.
    const struct {
        float duration;
        std::uint64_t endsAfter; //!< milliseconds on the stopwatch
    } cases[] = {{0.0f, 1}, {-1.0f, 0}, {0.005f, 6}, {0.01f, 11}};
    for (Kind kind : {kUniform, kGravity}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message()
                         << (kind == kUniform ? "uniform " : "gravity ") << c.duration);
            const std::uint64_t t0 = 9000000;
            qorvtest::FakeClock::Set(t0);
            PoseC pose;
            ManData body;
            MakeTimedPose(pose, body);
            Start(pose, kind, body, c.duration);
            // On a clock that does not move, the first evaluation is already on the target.
            const std::int32_t first = Step(pose, kind, body, c.duration);
            // No time has passed, so interpolating would leave the head at 0. Durations up to 0.01
            // s put the target in place at once, and only the running flag still waits for the
            // clock.
            EXPECT_EQ(body.joints[kHead].rx, 20.0f);
            EXPECT_EQ(body.joints[kRoot].my, 1.0f);
            EXPECT_EQ(first, c.endsAfter == 0 ? 0 : 1);
            if (c.endsAfter > 0) {
                qorvtest::FakeClock::Set(t0 + c.endsAfter - 1);
                EXPECT_EQ(Step(pose, kind, body, c.duration), 1);
                qorvtest::FakeClock::Set(t0 + c.endsAfter);
                EXPECT_EQ(Step(pose, kind, body, c.duration), 0);
            }
        }
    }
}

TEST_F(PoseObject, AJustLongerMotionIsInterpolated) {
    PoseC pose;
    ManData body;
    MakeTimedPose(pose, body);
    const std::uint64_t t0 = 7000000;
    qorvtest::FakeClock::Set(t0);
    // Together with the test before, this brackets the limit for jumping: 0.01 s jumps and 0.02 s
    // interpolates, giving 20 * 10 / 20 = 10 after 10 ms.
    pose.StartUniform(body, 0.02f);
    qorvtest::FakeClock::Set(t0 + 10);
    EXPECT_EQ(pose.Uniform(body, 0.02f), 1);
    EXPECT_NEAR(body.joints[kHead].rx, 10, 1e-4);
}

TEST_F(PoseObject, StartAndGoalTooFarApartForTheirDifferenceStillMoveBetweenThem) {
    // From -3e38 to 3e38 the difference is past a float: each motion still passes between the
    // two and ends on the goal, never on an infinity.
    const float from = -3e38f, to = 3e38f;
    // The difference would be 6e38, beyond the largest float of about 3.4e38, so a blend has to
    // weight the two ends separately. At a quarter of the way that is -2.25e38 + 0.75e38 =
    // -1.5e38.
    const struct {
        const char *what;
        float afterHalf; //!< head rx at half the duration
    } cases[] = {
        {"uniform", 0.0f}, {"gravity", -1.5e38f}, // a quarter of the way
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The first letter of the label selects the motion, so renaming a case can change what it
        // tests.
        const bool gravity = c.what[0] == 'g';
        PoseC pose;
        ManData body;
        body.joints[kHead].rx = from;
        Define(pose, "Head", to, 0, 0, 0, 0, 0, G, N, N, N, N, N);
        pose.MakeTarget(body);
        const std::uint64_t t0 = 9000000;
        qorvtest::FakeClock::Set(t0);
        gravity ? pose.StartGravity(body, 1.0f) : pose.StartUniform(body, 1.0f);
        qorvtest::FakeClock::Set(t0 + 500);
        EXPECT_EQ(gravity ? pose.Gravity(body, 1.0f) : pose.Uniform(body, 1.0f), 1);
        EXPECT_FLOAT_EQ(body.joints[kHead].rx, c.afterHalf);
        qorvtest::FakeClock::Set(t0 + 1000);
        EXPECT_EQ(gravity ? pose.Gravity(body, 1.0f) : pose.Uniform(body, 1.0f), 1);
        EXPECT_FLOAT_EQ(body.joints[kHead].rx, to);
    }
    PoseC servo;
    ManData body;
    body.joints[kHead].rx = from;
    Define(servo, "Head", to, 0, 0, 0, 0, 0, G, N, N, N, N, N);
    servo.MakeTarget(body);
    // Servo meets the same overflow. Each call covers half of what is left: from -3e38 to 0, then
    // from 0 to 1.5e38.
    EXPECT_EQ(servo.Servo(body, 0.5f), 1);
    EXPECT_FLOAT_EQ(body.joints[kHead].rx, 0.0f);
    EXPECT_EQ(servo.Servo(body, 0.5f), 1);
    EXPECT_FLOAT_EQ(body.joints[kHead].rx, 1.5e38f);
}

// ---- Servo ----

TEST_F(PoseObject, ServoMovesAFractionAndOnlyTheRootOvershoots) {
    // The value moves by rate times the remaining difference. A rate of 2 would carry the head to
    // 20, but joints are held at their target of 10, while the root goes on to 0 + 2 * 1 = 2.
    const struct {
        float rate;
        float jointAfter; //!< head rx, from 0 towards 10
        float rootAfter;  //!< root my, from 0 towards 1
    } cases[] = {
        {0.5f, 5.0f, 0.5f},
        {0.25f, 2.5f, 0.25f},
        {1.0f, 10.0f, 1.0f},
        {2.0f, 10.0f, 2.0f}, // the joint stops at its target, the root does not
    };
    for (const auto &c : cases) {
        PoseC pose;
        ManData body;
        Define(pose, "Head", 10, 0, 0, 0, 0, 0, G, N, N, N, N, N);
        Define(pose, "Root", 0, 0, 0, 0, 1, 0, N, N, N, N, G, N);
        pose.MakeTarget(body);
        // This returns 1 even at a rate of 1, where the head lands on its target: the flag comes
        // from the differences found before the move, so it takes one more call to report 0.
        EXPECT_EQ(pose.Servo(body, c.rate), 1) << c.rate;
        EXPECT_EQ(pose.ServoRoot(body.joints[kRoot], c.rate), 1) << c.rate;
        EXPECT_FLOAT_EQ(body.joints[kHead].rx, c.jointAfter) << c.rate;
        EXPECT_FLOAT_EQ(body.joints[kRoot].my, c.rootAfter) << c.rate;
    }
    // Halving again and again.
    PoseC pose;
    ManData body;
    Define(pose, "Head", 16, 0, 0, 0, 0, 0, G, N, N, N, N, N);
    pose.MakeTarget(body);
    // The fraction is per call and not per elapsed time: the clock stands still here and the head
    // still goes from 0 to 8, 12, 14 and 15 on its way to 16.
    for (float expected : {8.0f, 12.0f, 14.0f, 15.0f}) {
        pose.Servo(body, 0.5f);
        EXPECT_EQ(body.joints[kHead].rx, expected);
    }
}

TEST_F(PoseObject, ServoSettlesWithinHalfADegreeAndAThousandth) {
    // Exactly 0.5 degrees still counts as settled, and the sign does not matter. The small
    // position difference is a power of two, 1/1024, so taking it from the target of 1 is exact
    // and no rounding pushes it over the limit.
    const struct {
        const char *name;
        int component;
        float difference;
        std::int32_t running;
    } cases[] = {
        {"ry 0.5", 1, 0.5f, 0},       {"ry 0.51", 1, 0.51f, 1},   {"rx -0.5", 0, -0.5f, 0},
        {"rz -0.6", 2, -0.6f, 1},     {"mz 0.002", 5, 0.002f, 1}, {"mz 0.001", 5, 0.0009765625f, 0},
        {"mx -0.002", 3, -0.002f, 1},
    };
    // Indexed by the case's component number, in the same order as the arguments of Define.
    float JointData::*const member[6] = {&JointData::rx, &JointData::ry, &JointData::rz,
                                         &JointData::mx, &JointData::my, &JointData::mz};
    for (const auto &c : cases) {
        for (int joint : {kRoot, kHead}) {
            PoseC pose;
            ManData body;
            Define(pose, joint == kRoot ? "Root" : "Head", 10, 10, 10, 1, 1, 1, G, G, G, G, G, G);
            pose.MakeTarget(body);
            // The body joint is first put exactly on the target, so the one component shifted on
            // the next line is the only thing that can keep the servo running.
            body.joints[joint] = pose.GetTarget().joints[joint];
            body.joints[joint].*member[c.component] -= c.difference;
            // Rate 0: the test reads the differences and moves nothing.
            const std::int32_t running =
                joint == kRoot ? pose.ServoRoot(body.joints[kRoot], 0) : pose.Servo(body, 0);
            EXPECT_EQ(running, c.running) << c.name << (joint == kRoot ? " root" : " head");
        }
    }
}

TEST_F(PoseObject, UndrivenComponentsAndJointsAreNeverMoved) {
    for (int motion = 0; motion < 3; ++motion) {
        PoseC pose;
        ManData body;
        body.joints[kHead].my = 0.7f;
        body.joints[kChest].rx = 3;
        body.joints[kRoot].my = 0.2f;
        // Only head my is left free, between driven neighbours, and chest and root are not in the
        // pose at all. The body values set above differ from what the pose would give, so a stray
        // write shows.
        Define(pose, "Head", 10, 10, 10, 1, 1, 1, G, G, G, G, N, G);
        pose.MakeTarget(body);
        const std::uint64_t t0 = 3000000;
        qorvtest::FakeClock::Set(t0);
        if (motion == 1) {
            pose.StartUniform(body, 0.5f);
            pose.StartUniformRoot(body.joints[kRoot], 0.5f);
        } else if (motion == 2) {
            pose.StartGravity(body, 0.5f);
            pose.StartGravityRoot(body.joints[kRoot], 0.5f);
        }
        // Forty frames of 17 ms reach 663 ms, well past the 500 ms duration, so the timed motions
        // are also evaluated after their end.
        for (int frame = 0; frame < 40; ++frame) {
            qorvtest::FakeClock::Set(t0 + 17 * frame);
            if (motion == 0) {
                pose.Servo(body, 0.5f);
                pose.ServoRoot(body.joints[kRoot], 0.5f);
            } else if (motion == 1) {
                pose.Uniform(body, 0.5f);
                pose.UniformRoot(body.joints[kRoot], 0.5f);
            } else {
                pose.Gravity(body, 0.5f);
                pose.GravityRoot(body.joints[kRoot], 0.5f);
            }
        }
        EXPECT_EQ(body.joints[kHead].my, 0.7f) << motion;
        EXPECT_EQ(body.joints[kChest].rx, 3.0f) << motion;
        EXPECT_EQ(body.joints[kRoot].my, 0.2f) << motion;
        // The driven mz must arrive, or the checks above would pass for a motion that did nothing.
        EXPECT_NEAR(body.joints[kHead].mz, 1.0f, 1e-3) << motion;
    }
    // A root the pose does not drive counts as settled.
    PoseC pose;
    ManData body;
    EXPECT_EQ(pose.ServoRoot(body.joints[kRoot], 0.5f), 0);
}

} // namespace
