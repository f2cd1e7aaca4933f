// The commands that start the legs (walk by steps and to a point, step, stop) and what
// initialize reads of the model: the records they fill, the model's defaults for what a line
// leaves out, skipping, and the gesture words carried into the talk motion's bits. sep30 on
// the NULL driver; expected values worked by hand from its measures.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "GaitTestSupport.h"
#include "TempDir.h"

using namespace qorv;
using namespace qorvtest;

namespace {

// GoogleTest builds a new fixture object for each test, so each starts from its own GaitCharacter.
// The protected base keeps s(), c(), a() and gait() usable inside the test bodies.
class WalkCommands : public ::testing::Test, protected GaitCharacter {};

//! The eight gait values of a record.
struct Values {
    // The tests fill this by position, so the order is part of the contract: stride, raise,
    // updown, chest, arm, hip, head, hip height. All eight are floats, so swapping two fields
    // would still compile and would compare the wrong pairs.
    float stride, raise, updown, chest, arm, hip, head, hipHeight;
};

// Puts a walk record into the order of Values. Step records have no such helper: the tests spell
// them out in place, with 0 where the stride goes.
Values WalkValues(const WalkData &walk) {
    return {walk.stride,   walk.raise,    walk.updown,    walk.chestSwing,
            walk.armSwing, walk.hipSwing, walk.headSwing, walk.hipHeight};
}

// Pass withStride as false for a step record, whose stride slot holds only a filler 0. The checks
// are EXPECTs, so one wrong value does not hide the others.
void ExpectValues(const Values &got, const Values &want, bool withStride = true) {
    if (withStride) {
        EXPECT_FLOAT_EQ(got.stride, want.stride);
    }
    EXPECT_FLOAT_EQ(got.raise, want.raise);
    EXPECT_FLOAT_EQ(got.updown, want.updown);
    EXPECT_FLOAT_EQ(got.chest, want.chest);
    EXPECT_FLOAT_EQ(got.arm, want.arm);
    EXPECT_FLOAT_EQ(got.hip, want.hip);
    EXPECT_FLOAT_EQ(got.head, want.head);
    EXPECT_FLOAT_EQ(got.hipHeight, want.hipHeight);
}

TEST_F(WalkCommands, StepCountsTruncateTowardZero) {
    const struct {
        float steps;
        // The fraction is dropped, not rounded: 2.9 gives 2 and -1.5 gives -1. 1e30 does not fit
        // an int, where a plain cast is undefined, so the count has to be limited: 2147483520 is
        // 2^31 - 128, the largest float below 2^31.
        int stored;
    } cases[] = {{2.9f, 2}, {-1.5f, -1}, {0.99f, 0}, {-0.5f, 0}, {3.0f, 3}, {1e30f, 2147483520}};
    for (const auto &row : cases) {
        SCOPED_TRACE(row.steps);
        // No frame runs between the command and the checks, so they see the record just as Walk
        // leaves it. Even a count of 0 or -1 raises request and running.
        WalkSteps(row.steps);
        EXPECT_EQ(s().walk.stepCount, row.stored);
        EXPECT_EQ(s().walk.bySteps, 1);
        EXPECT_EQ(s().walk.request, 1);
        EXPECT_EQ(s().walk.running, 1);
    }
}

TEST_F(WalkCommands, LeftOutValuesTakeTheModelsDefaults) {
    // sep30: stride .85, raise .0425, no updown, waist .8875 over a foot of .08; the swings
    // are model parameters as they are.
    model().description.parameters["walk_chestswing"] = 3.0f;
    model().description.parameters["walk_hipswing"] = 2.0f;
    model().description.parameters["walk_armswing"] = 7.0f;
    model().description.parameters["walk_headswing"] = 4.0f;
    // The last value is the waist less the foot: 0.8875 - 0.08 = 0.8075. It is the hip height that
    // gets stored, not the waist level itself.
    const Values sep30 = {0.85f, 0.0425f, 0.0f, 5.0f, 7.0f, 2.0f, 4.0f, 0.8075f};

    WalkSteps(4);
    ExpectValues(WalkValues(s().walk), sep30);
    WalkTo(1, 2);
    ExpectValues(WalkValues(s().walk), sep30);
    StepTo(1, 2);
    // A reference to the live record, not a copy, so the second comparison further down sees what
    // the later StepTo writes.
    const StepData &step = s().step;
    ExpectValues({0, step.raise, step.updown, step.chestSwing, step.armSwing, step.hipSwing,
                  step.headSwing, step.hipHeight},
                 sep30, false);

    // Measures of 0: stride 0.4, raise 0.1, waist 0.3 whatever the foot; updown stays 0.
    BodyDimensions &body = a().Body();
    body.walkStride = body.walkRaise = body.walkUpdown = body.walkWaistLevel = 0.0f;
    // A foot of 0.2 makes the fallback case tell: were it taken off the default waist as well, the
    // hip height would be 0.1 instead of 0.3.
    body.lengthFoot = 0.2f;
    const Values zero = {0.4f, 0.1f, 0.0f, 5.0f, 7.0f, 2.0f, 4.0f, 0.3f};
    WalkSteps(4);
    ExpectValues(WalkValues(s().walk), zero);
    WalkTo(1, 2);
    ExpectValues(WalkValues(s().walk), zero);
    StepTo(1, 2);
    ExpectValues({0, step.raise, step.updown, step.chestSwing, step.armSwing, step.hipSwing,
                  step.headSwing, step.hipHeight},
                 zero, false);
}

TEST_F(WalkCommands, GivenValuesAreKeptAndSpeedsTakeTheOverallSpeed) {
    // Each command below asks for speed 2, so the records must hold 2 * 0.5 = 1.
    a().SpeedFactor() = 0.5f;
    // One set of values serves all three commands. No two of them are equal, so a value stored in
    // the wrong field shows up.
    GaitValues given;
    given.raise = 0.2f;
    given.updown = 0.05f;
    given.chestSwing = 6;
    given.armSwing = 7;
    given.hipSwing = 8;
    given.headSwing = 9;
    given.waistLevel = 0.7f;
    WalkRequest bySteps;
    bySteps.steps = 3;
    bySteps.speed = 2;
    bySteps.stride = 1.1f;
    bySteps.gait = given;
    c().Walk(bySteps);
    ExpectValues(WalkValues(s().walk), {1.1f, 0.2f, 0.05f, 6, 7, 8, 9, 0.7f});
    EXPECT_FLOAT_EQ(s().walk.speed, 1.0f);

    // Only the point is set here and steps is left alone, which is what selects a walk to a point:
    // bySteps must fall from the 1 of the walk before to 0.
    WalkRequest toPoint;
    toPoint.x = 1;
    toPoint.y = 0;
    toPoint.z = 2;
    toPoint.speed = 2;
    toPoint.stride = 1.1f;
    toPoint.gait = given;
    c().Walk(toPoint);
    ExpectValues(WalkValues(s().walk), {1.1f, 0.2f, 0.05f, 6, 7, 8, 9, 0.7f});
    EXPECT_FLOAT_EQ(s().walk.speed, 1.0f);
    EXPECT_EQ(s().walk.bySteps, 0);
    EXPECT_FLOAT_EQ(s().walk.targetX, 1.0f);
    EXPECT_FLOAT_EQ(s().walk.targetY, 0.0f);
    EXPECT_FLOAT_EQ(s().walk.targetZ, 2.0f);

    StepRequest oneStep;
    oneStep.x = 1;
    // Unlike the walk above, the step is given a y other than 0, so this also shows that a played
    // step records the height it was asked for.
    oneStep.y = 0.5f;
    oneStep.z = 2;
    oneStep.speed = 2;
    oneStep.type = E_CHARACTER_STEP_TYPE_CROSS;
    oneStep.gait = given;
    c().Step(oneStep);
    const StepData &step = s().step;
    EXPECT_EQ(step.request, 1);
    EXPECT_EQ(step.running, 1);
    EXPECT_FLOAT_EQ(step.speed, 1.0f);
    EXPECT_EQ(step.type, E_CHARACTER_STEP_TYPE_CROSS);
    EXPECT_FLOAT_EQ(step.targetX, 1.0f);
    EXPECT_FLOAT_EQ(step.targetY, 0.5f);
    EXPECT_FLOAT_EQ(step.targetZ, 2.0f);
    ExpectValues({0, step.raise, step.updown, step.chestSwing, step.armSwing, step.hipSwing,
                  step.headSwing, step.hipHeight},
                 {0, 0.2f, 0.05f, 6, 7, 8, 9, 0.7f}, false);
}

TEST_F(WalkCommands, TheStepCountWalkTakesNoShortcutWhenSkipping) {
    WalkSteps(2);
    // Cleared by hand so that the 1 checked below can only come from the skipped walk. The count
    // likewise has to change from 2 to 5, while the gait state stays at 3 because no frame has
    // run.
    s().walk.request = 0;
    WalkRequest skipped;
    skipped.steps = 5;
    skipped.skip = true;
    c().Walk(skipped);
    EXPECT_EQ(s().walk.request, 1);
    EXPECT_EQ(s().walk.running, 1);
    EXPECT_EQ(s().walk.stepCount, 5);
    EXPECT_EQ(gait().gaitState, 3);
}

TEST_F(WalkCommands, StopEndsTheSpeechWithAndWithoutSkip) {
    // Puts the gait in the middle of a movement. A plain Stop must only record its request and
    // leave this state alone, while a skipped one must reset state, request and phase at once.
    gait().gaitState = 1;
    gait().gaitPhase = 0.5f;
    c().Stop(1.0f, false);
    EXPECT_EQ(voice().stops, 1);
    EXPECT_EQ(s().stop.request, 1);
    EXPECT_EQ(s().stop.running, 1);
    EXPECT_EQ(gait().gaitState, 1); // the gait brings the legs to rest

    // Shows that a skipped Stop raises no request of its own. The running flag is still 1 from the
    // first Stop, so its 0 below is the skip's doing.
    s().stop.request = 0;
    gait().gaitRequest = 1;
    c().Stop(1.0f, true);
    EXPECT_EQ(voice().stops, 2);
    EXPECT_EQ(s().stop.request, 0);
    EXPECT_EQ(s().stop.running, 0);
    EXPECT_EQ(gait().gaitState, 3);
    EXPECT_EQ(gait().gaitRequest, 0);
    EXPECT_EQ(gait().gaitPhase, 0.0f);
}

TEST_F(WalkCommands, ASkippedStepStandsTheRootAtItsHeightOnThePoint) {
    // The script's y is not the root's height: a played step ends at the standing height.
    const struct {
        float floor, y;
        // The standing root height of 0.98 plus the floor given to Position: 0.5 + 0.98 = 1.48.
        // The second row asks for y = 7 and still ends at 0.98.
        float rootY;
    } cases[] = {{0.0f, 0.0f, 0.98f}, {0.0f, 7.0f, 0.98f}, {0.5f, 0.0f, 1.48f}};
    for (const auto &row : cases) {
        SCOPED_TRACE(row.floor);
        c().Position(0, row.floor, 0, 0, 0, 0, 1, E_CHARACTER_LOCATE_POSTURE_STANDING);
        // Gait and step are made to look busy first; otherwise the resets checked below could pass
        // without the skip doing anything.
        gait().gaitState = 1;
        gait().gaitRequest = 1;
        gait().gaitPhase = 0.3f;
        s().step.running = 1;
        StepRequest skipped;
        skipped.x = 3;
        skipped.y = row.y;
        skipped.z = 4;
        skipped.skip = true;
        c().Step(skipped);
        EXPECT_FLOAT_EQ(root().mx, 3.0f);
        EXPECT_FLOAT_EQ(root().my, row.rootY);
        EXPECT_FLOAT_EQ(root().mz, 4.0f);
        EXPECT_EQ(s().step.running, 0);
        EXPECT_EQ(s().step.request, 0);
        EXPECT_EQ(c().GetStatusStep(), 0);
        EXPECT_EQ(gait().gaitState, 3);
        EXPECT_EQ(gait().gaitRequest, 0);
        EXPECT_EQ(gait().gaitPhase, 0.0f);
    }
}

TEST_F(WalkCommands, ThePointWalkRecordsItsTarget) {
    a().SpeedFactor() = 2.0f;
    WalkTo(-1.5f, 2.5f, 0.75f);
    const WalkData &walk = s().walk;
    EXPECT_EQ(walk.request, 1);
    EXPECT_EQ(walk.running, 1);
    EXPECT_EQ(walk.bySteps, 0);
    // The requested 0.75 times the overall speed of 2.
    EXPECT_FLOAT_EQ(walk.speed, 1.5f);
    EXPECT_FLOAT_EQ(walk.targetX, -1.5f);
    EXPECT_FLOAT_EQ(walk.targetZ, 2.5f);
    // Nothing moves before the frame takes it up.
    EXPECT_EQ(root().mx, 0.0f);
    EXPECT_EQ(gait().gaitState, 3);
}

TEST_F(WalkCommands, ASkippingPointWalkStandsOnThePointFacingTheWay) {
    const struct {
        float heading, x, z;
        // For example, from heading 170 to (-3, -3): atan2 gives -135, which is 305 degrees away,
        // so a whole turn is added and 225 is only 55 away. A heading of 720 stays 720 rather than
        // dropping to 0, so the root never spins back through whole turns.
        float want;
    } cases[] = {
        // atan2(dx, dz) in degrees, moved by whole turns to within half a turn of the heading.
        {0, 3, 0, 90},       {0, 0, -3, 180},  {170, -3, -3, 225},
        {-170, 3, -3, -225}, {720, 0, 3, 720}, {-10, -3, 0, -90},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.heading);
        // Starting at x = z = 0 makes the target itself the dx and dz of the table. The floor of
        // 0.25 has to reappear in the root's height at the end.
        c().Position(0, 0.25f, 0, 0, row.heading, 0, 1, E_CHARACTER_LOCATE_POSTURE_STANDING);
        gait().gaitState = 1;
        gait().gaitRequest = 1;
        // Bends a knee away from the standing pose, so the joint loop below fails unless the skip
        // puts the legs back.
        layer().joints[E_JOINT_LKNEE].rx = 55.0f;
        s().walk.running = 1;
        WalkTo(row.x, row.z, 1.0f, true);
        EXPECT_FLOAT_EQ(root().ry, row.want);
        EXPECT_FLOAT_EQ(root().mx, row.x);
        EXPECT_FLOAT_EQ(root().mz, row.z);
        EXPECT_FLOAT_EQ(root().my, 0.98f + 0.25f);
        EXPECT_EQ(s().walk.running, 0);
        EXPECT_EQ(s().walk.bySteps, 0);
        EXPECT_EQ(gait().gaitState, 3);
        EXPECT_EQ(gait().gaitRequest, 0);
        const ManData rest = a().DefaultPose(E_CHARACTER_LOCATE_POSTURE_STANDING, 0, 0);
        // Walks the enum from left hip to right ankle, so it depends on the leg joints staying
        // next to each other in that order.
        for (int joint = E_JOINT_LHIP; joint <= E_JOINT_RANKLE; ++joint) {
            EXPECT_EQ(layer().joints[joint].rx, rest.joints[joint].rx) << joint;
            EXPECT_EQ(layer().joints[joint].rz, rest.joints[joint].rz) << joint;
        }
        EXPECT_EQ(layer().joints[E_JOINT_LSHOULDER].rx, rest.joints[E_JOINT_LSHOULDER].rx);
    }
}

// ---- initialize ----

class Initialize : public ::testing::Test, protected GaitCharacter {
protected:
    // Hands out the model's own map, so a value written here is seen by the next initialize().
    // Writing after that call has no effect until it is called again.
    std::map<std::string, float> &parameters() { return model().description.parameters; }
};

TEST_F(Initialize, SwitchesTurnOnAtExactlyOne) {
    const struct {
        // Only exactly 1 counts as on. Neither 2 nor 0.99999 does, so a test for nonzero or a
        // rounding would break these rows.
        float value;
        int on;
    } cases[] = {{1.0f, 1}, {0.5f, 0}, {0.0f, 0}, {2.0f, 0}, {0.99999f, 0}};
    for (const auto &row : cases) {
        SCOPED_TRACE(row.value);
        parameters()["gesture_switch"] = row.value;
        parameters()["swing_switch"] = row.value;
        parameters()["blink_switch"] = row.value;
        // The first row turns both motions on and leaves their requests at 1. Without this, that
        // leftover could be mistaken for a request raised by a later row that is off.
        s().swing.request = s().blink.request = 0;
        c().initialize();
        EXPECT_EQ(s().gesture.switchOn, row.on);
        EXPECT_EQ(s().swing.switchOn, row.on);
        EXPECT_EQ(s().swing.request, row.on);
        EXPECT_EQ(s().blink.switchOn, row.on);
        EXPECT_EQ(s().blink.request, row.on);
    }
}

TEST_F(Initialize, ReadsTheValuesOfEachMotionAndTheOverallSpeedLast) {
    parameters()["gesture_switch"] = 1.0f;
    parameters()["gesture_degree"] = 2.0f;
    parameters()["gesture_speed"] = 3.0f;
    parameters()["swing_switch"] = 1.0f;
    parameters()["swing_speed"] = 1.5f;
    parameters()["swing_degree"] = 0.25f;
    parameters()["blink_switch"] = 1.0f;
    parameters()["blink_interval_time"] = 4.0f;
    parameters()["blink_duration_closed"] = 0.125f;
    parameters()["speed_all"] = 2.0f;
    c().initialize();
    // The gains are worked out rather than copied: neither the degree of 2 nor the speed of 3
    // appears among them. Their positions in the array matter.
    const float *gains = s().gesture.gains;
    EXPECT_FLOAT_EQ(gains[0], 8.0f);
    EXPECT_FLOAT_EQ(gains[1], 0.09f);
    EXPECT_FLOAT_EQ(gains[2], 10.0f);
    EXPECT_FLOAT_EQ(gains[3], 60.0f);
    EXPECT_FLOAT_EQ(gains[4], 0.15f);
    // The swing is not scaled by the overall speed.
    EXPECT_FLOAT_EQ(s().swing.speed, 1.5f);
    EXPECT_FLOAT_EQ(s().swing.degree, 0.25f);
    EXPECT_FLOAT_EQ(s().blink.interval, 4.0f);
    EXPECT_FLOAT_EQ(s().blink.closedTime, 0.125f);
    EXPECT_FLOAT_EQ(a().SpeedFactor(), 2.0f);
    // The overall speed is the commands' from now on.
    WalkSteps(2, 1.5f);
    // 1.5 times the speed_all of 2 that initialize has just read.
    EXPECT_FLOAT_EQ(s().walk.speed, 3.0f);
}

TEST_F(Initialize, AnOffSwitchKeepsTheOldValues) {
    parameters()["gesture_switch"] = 0.0f;
    parameters()["swing_switch"] = 0.0f;
    parameters()["blink_switch"] = 0.0f;
    parameters()["gesture_degree"] = 2.0f;
    parameters()["swing_speed"] = 9.0f;
    parameters()["blink_interval_time"] = 9.0f;
    // Old values that differ from the parameters above, so any read made despite the off switch
    // would show. The gesture bits are guarded in the same way as the numbers.
    s().gesture.gains[0] = 11.0f;
    s().gesture.bits = 5;
    s().swing.speed = 0.5f;
    s().blink.interval = 2.5f;
    c().initialize();
    EXPECT_EQ(s().gesture.gains[0], 11.0f);
    EXPECT_EQ(s().gesture.bits, 5);
    EXPECT_EQ(s().swing.speed, 0.5f);
    EXPECT_EQ(s().blink.interval, 2.5f);
    // A model that gives no overall speed reads 0.
    parameters().erase("speed_all");
    c().initialize();
    // Commands multiply their speed by this factor, so after such a model a walk would be recorded
    // with speed 0.
    EXPECT_EQ(a().SpeedFactor(), 0.0f);
}

TEST_F(Initialize, GestureWordsKeepTheirMeaningInTheTalkMotionsBits) {
    const struct {
        const char *words;
        // One bit for each meaning, with arm and hand sharing 2. Joined words add up:
        // tiltleft+pitch+stress is 4 + 64 + 1 = 69, and the last row sets all seven bits, 127.
        int bits;
    } cases[] = {
        {"stress", 1},
        {"arm", 2},
        {"hand", 2},
        {"swing", 16},
        {"twist", 32},
        {"pitch", 64},
        {"tiltleft", 4},
        {"tiltright", 8},
        {"tiltleft+pitch+stress", 69},
        {"swing+twist", 48},
        {"stress+arm+swing+twist+pitch+tiltleft+tiltright", 127},
    };
    TempDir dir;
    // The model file names box.obj without a path, so the mesh is written to the same directory
    // before any model is opened.
    dir.write("box.obj", BoxObj(-0.05f, -0.05f, -0.05f, 0.05f, 0.05f, 0.05f));
    for (const auto &row : cases) {
        SCOPED_TRACE(row.words);
        // From a model file, as the reader gives the words.
        const std::string path =
            dir.write("g.bm", std::string("Version 3.0\nBONE\nMODEL\nchracter_type separates\n"
                                          "model_hip box.obj\nANIMATION\ngesture_type ") +
                                  row.words + "\n");
        std::unique_ptr<Model> other = device().NewModel();
        // Comes before the model pointer is swapped, so a failed open leaves the test with the
        // character still on its own model.
        ASSERT_EQ(other->Open(path.c_str()), 0);
        Model *own = a().Model();
        a().Model() = other.get();
        s().gesture.bits = 0;
        c().initialize();
        // Must happen before the row ends: `other` is destroyed there, and the character would be
        // left with a dangling model pointer.
        a().Model() = own;
        EXPECT_EQ(s().gesture.bits, row.bits);
    }
}

TEST_F(Initialize, TheReadersDefaultGestureIsStressAndArm) {
    s().gesture.bits = 0;
    c().initialize();
    EXPECT_EQ(s().gesture.switchOn, 1);
    // 3 is stress (1) plus arm (2). The switch is on without being set here, and the small model
    // files of the test above rely on that too, since they give no gesture_switch.
    EXPECT_EQ(s().gesture.bits, 3);
}

} // namespace
