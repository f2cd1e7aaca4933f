// Pose, sequence and action playback frame by frame on the fake clock, at several frame rates:
// the built-in nod, servo fractions, timed poses, the default pose seated and standing, head
// release by look type, actions that leave root and look alone, and sequences that cannot play.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "PoseTestSupport.h"

using namespace qorv;
using qorvtest::kCurrent;
using qorvtest::kFree;
using qorvtest::kGiven;

namespace {

// Plays poses, sequences and actions through the character's own calls and checks the recorded
// state after each simulated frame. A test defines its poses, requests one with Pose, Sequencepose
// or Action, and then calls Frame, which is where the request takes effect. Poses and sequences
// write joint angles to one pose layer and the root straight to the body, while actions and Pose2
// write to a second layer and leave the root alone. Time comes from the fake clock, so loops run
// until a status drops to 0 or a measured duration has passed.
class PosePlayback : public ::testing::Test, protected qorvtest::PoseCharacter {};

const int kHead = E_JOINT_HEAD;

TEST_F(PosePlayback, NodTurnsTheHeadDownAndBackInTwoUniformSteps) {
    // The action's speed divides the duration of its timed steps, so 200 ms at speed 1 become 100
    // ms at speed 2.
    const struct {
        float speed;
        int stepMs; //!< each step's duration
    } speeds[] = {{1.0f, 200}, {2.0f, 100}};
    for (const auto &sp : speeds) {
        for (int fps : {30, 60, 144}) {
            SCOPED_TRACE(testing::Message() << "speed " << sp.speed << " at " << fps << " fps");
            // Both action records are cleared between passes, so each one begins with the head at
            // 0, where the expected line starts.
            s().action = ActionData();
            s().actionPose = PoseData();
            SetFps(fps);
            Restart();
            c().Action("nod", sp.speed, 1, false);
            // First step: down to 20 degrees in a straight line, begun in the first frame.
            Frame();
            // The motion's own time starts in the frame just played, so the reference is read
            // after it. Reading it before would shift every expected angle by one frame.
            const std::uint64_t start = Elapsed();
            EXPECT_EQ(s().actionPose.type, E_CHARACTER_POSE_TYPE_UNIFORM);
            EXPECT_FLOAT_EQ(s().actionPose.speed, sp.stepMs / 1000.0f);
            // A timed step still runs when exactly its duration has passed, which is why the
            // comparison includes the equal case.
            while (Elapsed() - start <= static_cast<std::uint64_t>(sp.stepMs)) {
                const double t = (Elapsed() - start) / 1000.0;
                ASSERT_NEAR(s().actionPose.poseLayer.joints[kHead].rx, 20 * t / (sp.stepMs / 1e3),
                            1e-3);
                ASSERT_EQ(s().actionPose.running, 1);
                Frame();
            }
            // The first frame past the step's time is on the target and ends the step.
            EXPECT_EQ(s().actionPose.running, 0);
            EXPECT_FLOAT_EQ(s().actionPose.poseLayer.joints[kHead].rx, 20);
            // The next step starts one frame later and goes back to 0.
            Frame();
            EXPECT_EQ(s().action.step, 1);
            Frame();
            // The step number moves on in one frame and the motion begins in the next, so the
            // reference for the way back is taken only after both.
            const std::uint64_t back = Elapsed();
            EXPECT_EQ(s().actionPose.running, 1);
            while (Elapsed() - back <= static_cast<std::uint64_t>(sp.stepMs)) {
                const double t = (Elapsed() - back) / 1000.0;
                ASSERT_NEAR(s().actionPose.poseLayer.joints[kHead].rx,
                            20 - 20 * t / (sp.stepMs / 1e3), 1e-3);
                Frame();
            }
            EXPECT_EQ(s().actionPose.running, 0);
            EXPECT_NEAR(s().actionPose.poseLayer.joints[kHead].rx, 0.0f, 1e-5);
            // The last pose has ended, but the action notices it one frame later, so its status
            // stays 1 until then.
            EXPECT_EQ(c().GetStatusAction(), 1);
            Frame();
            EXPECT_EQ(c().GetStatusAction(), 0);
        }
    }
}

TEST_F(PosePlayback, ServoMovesAFifthOfTheWayPerSixtiethOfASecond) {
    Rotation("p", "Head", 10, 0, 0);
    // The fraction per frame is speed * 0.2 * 60 / fps. At 60 fps and speed 1, the head goes from
    // 0 to 2 and then 2 + 0.2 * 8 = 3.6. At 144 fps and speed 5 the fraction is about 0.417,
    // giving about 4.17 and 6.60. Speed 8 would be 1.6, but the joint stops at its target.
    const struct {
        int fps;
        float speed;
        float first, second; //!< head rx after one and two frames
    } cases[] = {
        {60, 1.0f, 2.0f, 3.6f}, // 20 % a frame
        {30, 1.0f, 4.0f, 6.4f}, // a frame twice as long: 40 %
        {60, 2.5f, 5.0f, 7.5f}, // 50 %
        {60, 5.0f, 10.0f, 10.0f},
        {60, 8.0f, 10.0f, 10.0f},
        {144, 5.0f, 60.0f / 144 * 10, 10.0f * (1 - (1 - 60.0f / 144) * (1 - 60.0f / 144))},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << k.speed << " at " << k.fps << " fps");
        // The layer keeps its angles from one case to the next, so it is put back to zero for the
        // expected values to hold.
        s().pose.poseLayer = ManData();
        SetFps(k.fps);
        c().Pose("p", k.speed, E_CHARACTER_POSE_TYPE_SERVO, false);
        Frame();
        EXPECT_NEAR(s().pose.poseLayer.joints[kHead].rx, k.first, 1e-4);
        // Still 1 even where the first frame went all the way, because the settled test looks at
        // the differences before that frame's move.
        EXPECT_EQ(c().GetStatusPose(), 1);
        Frame();
        EXPECT_NEAR(s().pose.poseLayer.joints[kHead].rx, k.second, 1e-4);
        if (k.speed * 0.2f * 60 / k.fps >= 1) {
            // All the way in one frame; the next one finds it settled.
            EXPECT_EQ(c().GetStatusPose(), 0);
        }
    }
}

TEST_F(PosePlayback, AUniformPoseEndsAfterItsDurationAtAnyRate) {
    Rotation("p", "Chest", 0, 30, 0);
    // Adds a second joint to the same pose, so one playback moves both the chest in the pose layer
    // and the root in the body.
    c().Definepose("p", "Root", 0, 0, 0, 0, 0.2f, 0, kFree, kFree, kFree, kFree, kGiven, kFree,
                   false);
    for (int fps : {30, 60, 144}) {
        SCOPED_TRACE(testing::Message() << fps << " fps");
        s().pose.poseLayer = ManData();
        man().joints[E_JOINT_ROOT].my = 0;
        SetFps(fps);
        Restart();
        // For a uniform pose this number is the duration in seconds, not a rate.
        c().Pose("p", 0.5f, E_CHARACTER_POSE_TYPE_UNIFORM, false);
        Frame();
        const std::uint64_t start = Elapsed();
        while (Elapsed() - start <= 500) {
            ASSERT_EQ(c().GetStatusPose(), 1);
            const double t = (Elapsed() - start) / 1000.0;
            // 30 degrees in 0.5 s make 60 per second, and the root's 0.2 makes 0.4 per second.
            // After 250 ms that is 15 degrees and 0.1.
            ASSERT_NEAR(s().pose.poseLayer.joints[E_JOINT_CHEST].ry, 60 * t, 1e-3);
            ASSERT_NEAR(man().joints[E_JOINT_ROOT].my, 0.4 * t, 1e-5);
            Frame();
        }
        EXPECT_EQ(c().GetStatusPose(), 0);
        EXPECT_FLOAT_EQ(s().pose.poseLayer.joints[E_JOINT_CHEST].ry, 30);
        EXPECT_FLOAT_EQ(man().joints[E_JOINT_ROOT].my, 0.2f);
    }
}

TEST_F(PosePlayback, TheDefaultPoseKeepsHeadingAndPlaceSeatedOrStanding) {
    BodyDimensions &body = a().Body();
    body.initposeHipLevel = 0.9f;
    body.lengthFoot = 0.1f;
    body.lengthLegUpper = 0.45f;
    body.lengthLegLower = 0.40f;
    body.rootLevel = 0.95f;
    body.sitHipLevel = 0.40f;
    body.sitHipPosition = -0.45f;
    // The three leg angles add up to zero in both cases, which keeps the foot level: -18.5733 +
    // 39.5712 - 20.9979 standing, and -90 + 90 + 0 seated. The seated root height comes to 0.55.
    const struct {
        const char *name;
        int gaitState;
        float rootY;
        float thigh, shin, foot;
    } cases[] = {
        // Standing: a = 0.8, the bent leg worked out in the default pose's own tests.
        {"standing", 3, 0.95f, -18.5733f, 39.5712f, -20.9979f},
        // Seated: sit hip level + foot + root level − standing hip level; thigh forward.
        {"seated", 8, 0.40f + 0.1f + 0.95f - 0.9f, -90, 90, 0},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        a().Gait().gaitState = k.gaitState;
        // All six root components get nonzero values in each pass. The pose must then bring rx and
        // rz to 0 and my to the expected height, while ry, mx and mz keep what was set here.
        JointData &root = man().joints[E_JOINT_ROOT];
        root.rx = 5;
        root.ry = 30;
        root.rz = -4;
        root.mx = 1;
        root.my = 0.3f;
        root.mz = 2;
        // A servo speed of 5 gets there in one frame.
        c().Pose("default", 5, E_CHARACTER_POSE_TYPE_SERVO, false);
        Frame();
        EXPECT_EQ(s().pose.target, a().Pose(0));
        EXPECT_EQ(root.rx, 0.0f);
        EXPECT_EQ(root.rz, 0.0f);
        EXPECT_FLOAT_EQ(root.my, k.rootY);
        EXPECT_EQ(root.ry, 30.0f);
        EXPECT_EQ(root.mx, 1.0f);
        EXPECT_EQ(root.mz, 2.0f);
        // Shin and foot are reached by adding 1 and 2 to the hip's number, so this depends on the
        // three following each other in the joint numbering on both sides.
        for (int thigh : {E_JOINT_LHIP, E_JOINT_RHIP}) {
            EXPECT_NEAR(s().pose.poseLayer.joints[thigh].rx, k.thigh, 1e-3);
            EXPECT_NEAR(s().pose.poseLayer.joints[thigh + 1].rx, k.shin, 1e-3);
            EXPECT_NEAR(s().pose.poseLayer.joints[thigh + 2].rx, k.foot, 1e-3);
        }
        Frame();
        EXPECT_EQ(c().GetStatusPose(), 0);
    }
}

TEST_F(PosePlayback, APoseTakesTheHeadFromTheLookByLookType) {
    Rotation("head", "Head", 10, 0, 0);
    Rotation("eyes", "LeftEye", 10, 0, 0);
    Rotation("chest", "Chest", 10, 0, 0);
    Rotation("arm", "RightUpperArm", 10, 0, 0);
    const int normal = E_CHARACTER_LOOK_TYPE_NORMAL, face = E_CHARACTER_LOOK_TYPE_FACEONLY,
              eye = E_CHARACTER_LOOK_TYPE_EYEONLY, with = E_CHARACTER_LOOK_TYPE_WITHEYE;
    // A head pose ends tracking except when only the eyes look. An eye pose ends it only for the
    // two types that are eye-only or with eyes, and a chest pose only for normal and with eyes.
    // The arm leaves it on in both types tried, and the default pose ends it in all four.
    const struct {
        const char *pose;
        int lookType;
        int trackingAfter;
    } cases[] = {
        {"head", normal, 0},  {"head", face, 0},    {"head", with, 0},      {"head", eye, 1},
        {"eyes", normal, 1},  {"eyes", face, 1},    {"eyes", with, 0},      {"eyes", eye, 0},
        {"chest", normal, 0}, {"chest", face, 1},   {"chest", with, 0},     {"chest", eye, 1},
        {"arm", normal, 1},   {"arm", with, 1},     {"default", normal, 0}, {"default", face, 0},
        {"default", eye, 0},  {"default", with, 0},
    };
    for (const auto &k : cases) {
        // Tracking is switched on again for each case, since an earlier one may have ended it.
        s().head.tracking = 1;
        s().head.lookType = k.lookType;
        c().Pose(k.pose, 1, E_CHARACTER_POSE_TYPE_SERVO, false);
        Frame();
        EXPECT_EQ(s().head.tracking, k.trackingAfter) << k.pose << " look type " << k.lookType;
    }
}

TEST_F(PosePlayback, ActionsLeaveTheRootAndTheLookAlone) {
    JointData &root = man().joints[E_JOINT_ROOT];
    root.rx = 3;
    root.my = 0.6f;
    root.ry = 45;
    s().head.tracking = 1;
    s().head.lookType = E_CHARACTER_LOOK_TYPE_NORMAL;
    // A built-in pose on the root as well, to be sure the action still leaves it.
    c().Definepose2("rootnod", "Root", 0, 0, 0, 0, 1, 0, kFree, kFree, kFree, kFree, kGiven, kFree);
    c().Definepose2("rootnod", "Head", 30, 0, 0, 0, 0, 0, kGiven, kFree, kFree, kFree, kFree,
                    kFree);
    c().Definesequencepose2("rootnodding", "rootnod", 5, E_CHARACTER_POSE_TYPE_SERVO);
    for (const char *action : {"nod", "no", "well", "rootnodding"}) {
        c().Action(action, 3, 1, false);
        // The frame limit keeps an action that never finishes from hanging the test; the status
        // check below then fails instead.
        for (int frame = 0; frame < 200 && c().GetStatusAction(); ++frame)
            Frame();
        EXPECT_EQ(c().GetStatusAction(), 0) << action;
        EXPECT_EQ(root.rx, 3.0f) << action;
        EXPECT_EQ(root.my, 0.6f) << action;
        EXPECT_EQ(s().head.tracking, 1) << action;
        // The head angle of an action belongs in the other layer, so this one has to stay at 0
        // after each of them.
        EXPECT_EQ(s().pose.poseLayer.joints[kHead].rx, 0.0f) << action;
    }
    // Shows that the last action really played its head joint, so the unmoved root above is not
    // just the result of an action that did nothing.
    EXPECT_FLOAT_EQ(s().actionPose.poseLayer.joints[kHead].rx, 30);
    // Pose2 moves the action layer only, too.
    c().Pose2("headturnleft", 5, E_CHARACTER_POSE_TYPE_SERVO, false);
    Frame();
    EXPECT_FLOAT_EQ(s().actionPose.poseLayer.joints[kHead].ry, 20);
    EXPECT_EQ(s().head.tracking, 1);
}

TEST_F(PosePlayback, SequencesStepThroughTheirPosesWithTheSequenceSpeed) {
    Rotation("up", "Head", 10, 0, 0);
    Rotation("side", "Head", 0, 10, 0, kFree, kGiven, kFree);
    c().Definesequencepose("s", "up", 5, E_CHARACTER_POSE_TYPE_SERVO);
    c().Definesequencepose("s", "side", 0.3f, E_CHARACTER_POSE_TYPE_UNIFORM);
    c().Definesequencepose("s", "default", 0.6f, E_CHARACTER_POSE_TYPE_GRAVITY);
    // The sequence speed multiplies a servo step's speed but divides a timed step's duration, so a
    // higher value is faster for both. At speed 2 this gives 5 * 2 = 10, 0.3 / 2 = 0.15 and 0.6 /
    // 2 = 0.3; at 0.5 it gives 2.5, 0.6 and 1.2.
    const struct {
        float speed;
        float servo, uniform, gravity; //!< the pose record's speed at each step
    } cases[] = {
        {2, 10, 0.15f, 0.3f},
        {0.5f, 2.5f, 0.6f, 1.2f},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.speed);
        c().Sequencepose("s", k.speed, false);
        std::vector<float> speeds;
        std::vector<int> types;
        for (int frame = 0; frame < 4000 && c().GetStatusSequencepose(); ++frame) {
            // Read before the frame, which acts on these marks. The running check afterwards drops
            // the final advance, which ends the sequence without starting another pose, so exactly
            // three entries are collected.
            const bool starting = s().sequencepose.nextStep == 1 || s().sequencepose.request == 1;
            Frame();
            if (starting && s().sequencepose.running) {
                speeds.push_back(s().pose.speed);
                types.push_back(s().pose.type);
            }
        }
        ASSERT_EQ(speeds.size(), 3u);
        EXPECT_FLOAT_EQ(speeds[0], k.servo);
        EXPECT_FLOAT_EQ(speeds[1], k.uniform);
        EXPECT_FLOAT_EQ(speeds[2], k.gravity);
        EXPECT_EQ(types, (std::vector<int>{0, 1, 2}));
        c().Pose("default", 1, E_CHARACTER_POSE_TYPE_SERVO, true); // back to rest
        s().sequencepose.running = 0;
        for (int frame = 0; frame < 5; ++frame)
            Frame();
    }
}

TEST_F(PosePlayback, ATimedStepDividesByASequenceSpeedOfAtLeastAThousandth) {
    Rotation("side", "Head", 0, 10, 0, kFree, kGiven, kFree);
    c().Definesequencepose("t", "side", 0.3f, E_CHARACTER_POSE_TYPE_UNIFORM);
    for (float speed : {0.0001f, 0.0f, -2.0f}) {
        c().Sequencepose("t", speed, false);
        Frame();
        // All three speeds, including zero and the negative one, are raised to 0.001, so the
        // duration is 0.3 / 0.001 = 300 s and the pose is still running after this frame.
        EXPECT_FLOAT_EQ(s().pose.speed, 300) << speed;
        EXPECT_EQ(c().GetStatusPose(), 1) << speed;
    }
}

TEST_F(PosePlayback, AnEmptySequenceEndsAtOnceAndStartsNothing) {
    // The pose name is not defined, so no step is added and the sequence stays empty.
    c().Definesequencepose("empty", "nothing", 1, E_CHARACTER_POSE_TYPE_SERVO);
    Rotation("slow", "Head", 40, 0, 0);
    // The speed is so low that the pose cannot settle within the few frames played here, and it is
    // still running when the empty sequence is requested.
    c().Pose("slow", 0.01f, E_CHARACTER_POSE_TYPE_SERVO, false);
    Frame();
    PoseC *const running = s().pose.target;
    c().Sequencepose("empty", 1, false);
    Frame();
    EXPECT_EQ(c().GetStatusSequencepose(), 0);
    // The pose that was running goes on untouched.
    EXPECT_EQ(s().pose.target, running);
    EXPECT_EQ(c().GetStatusPose(), 1);
    // Actions and waves alike.
    c().Definesequencepose2("nothing", "nowhere", 1, E_CHARACTER_POSE_TYPE_SERVO);
    c().Action("nothing", 1, 1, false);
    Frame();
    EXPECT_EQ(c().GetStatusAction(), 0);
    EXPECT_EQ(s().actionPose.target, nullptr);
}

TEST_F(PosePlayback, AStepWithoutItsPoseCountsAsReached) {
    Rotation("up", "Head", 10, 0, 0);
    c().Definesequencepose("s", "up", 5, E_CHARACTER_POSE_TYPE_SERVO);
    // A step that names no pose (only a sequence's own Add lets one in).
    a().FindSequence("s")->Add("ghost", 1, E_CHARACTER_POSE_TYPE_UNIFORM);
    c().Definesequencepose("s", "up", 5, E_CHARACTER_POSE_TYPE_SERVO);
    c().Sequencepose("s", 1, false);
    std::vector<int> steps;
    for (int frame = 0; frame < 50 && c().GetStatusSequencepose(); ++frame) {
        Frame();
        steps.push_back(s().sequencepose.step);
    }
    EXPECT_EQ(c().GetStatusSequencepose(), 0);
    // Up in one frame, settled the next, on to the ghost a frame later; the ghost passes in its
    // own frame; up again, already there; the end.
    EXPECT_EQ(steps, (std::vector<int>{0, 0, 1, 2, 2, 3}));
    // In an action, "default" is just a name no built-in pose has.
    c().Definesequencepose2("act", "default", 1, E_CHARACTER_POSE_TYPE_SERVO);
    // The only step that can play, as the name before it finds no pose. Had "default" been taken
    // as the default pose here, the isDefault check below would fail.
    c().Definesequencepose2("act", "headnod", 5, E_CHARACTER_POSE_TYPE_SERVO);
    c().Action("act", 1, 1, false);
    for (int frame = 0; frame < 50 && c().GetStatusAction(); ++frame)
        Frame();
    EXPECT_EQ(c().GetStatusAction(), 0);
    EXPECT_EQ(s().actionPose.isDefault, 0);
    EXPECT_FLOAT_EQ(s().actionPose.poseLayer.joints[kHead].rx, 20);
}

TEST_F(PosePlayback, AStartResolvesRelativeJointsFromTheBodyAsItIsThen) {
    c().Definepose("more", "Chest", 10, 0, 0, 0, 0, 0, kGiven, kGiven, kGiven, kFree, kFree, kFree,
                   true);
    man().joints[E_JOINT_CHEST].rx = 5;
    // The chest was set to 5 after the pose was defined and before it starts, so the relative 10
    // has to be added at the start to reach 15.
    c().Pose("more", 5, E_CHARACTER_POSE_TYPE_SERVO, false);
    Frame();
    EXPECT_FLOAT_EQ(s().pose.poseLayer.joints[E_JOINT_CHEST].rx, 15);
    // A "*" component keeps the value from when the pose was defined.
    man().joints[E_JOINT_NECK].ry = 7;
    c().Definepose("held", "Neck", 0, 0, 0, 0, 0, 0, kGiven, kCurrent, kGiven, kFree, kFree, kFree,
                   false);
    // Changed after the definition to show the contrast with the relative joint: the 7 was stored
    // when the pose was defined, so neither this 50 nor the given 0 reaches the target.
    man().joints[E_JOINT_NECK].ry = 50;
    c().Pose("held", 5, E_CHARACTER_POSE_TYPE_SERVO, false);
    Frame();
    EXPECT_FLOAT_EQ(s().pose.poseLayer.joints[E_JOINT_NECK].ry, 7);
}

} // namespace
