// The character commands of the script: what each writes into its record, with and without the
// skip flag, the speed factor, the texts the records keep, Push and Pop, visibility, the voice
// type and the position queries. NULL driver where nodes are needed.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BvhTestFiles.h"
#include "CharacterTestAccess.h"
#include "ModelTestSupport.h"
#include "TempDir.h"
#include "character/Character.h"
#include "character/Model.h"
#include "character/MotionCapture.h"

using namespace qorv;
using qorvtest::NullDevice;
using qorvtest::RecordingVoice;

namespace {

//! A motion of `frames` still frames, read from a file.
void LoadStill(MotionCapture &motion, int frames) {
    // The directory object ends with this function while the tests go on using the motion, so the
    // motion has to hold its frames itself once Open has returned.
    qorvtest::TempDir dir;
    // ASSERT_ leaves just this helper on failure: the calling test is marked failed but goes on
    // running with whatever the motion then holds.
    ASSERT_EQ(motion.Open(dir.write("still.bvh", qorvtest::BvhStillFile(frames)).c_str()), 0);
    ASSERT_EQ(motion.getFramecount(), frames);
}

// Builds a character that has a device but is never cast. The tests give it commands through c()
// and then read, or prepare, its inner state through a() and s(). No frame is run, so a request
// stays in its record until the test itself clears it.
class CharacterCommands : public ::testing::Test {
protected:
    CharacterCommands() {
        QorvObjectArgument argument;
        argument.device = device_.get();
        character_.reset(new Character(argument));
        access_.reset(new CharacterTestAccess(*character_));
        // Every timed speed is multiplied by the model's overall speed.
        access_->SpeedFactor() = 2.0f;
    }
    Character &c() { return *character_; }
    CharacterTestAccess &a() { return *access_; }
    // A reference into the live character, not a copy: what a test assigns here is what the next
    // command or Pop finds.
    MotionState &s() { return access_->Actions(); }

    // Members are destroyed from the bottom up: the access first, then the character it refers to,
    // then the device whose pointer the character was given. Changing this order would leave the
    // character outliving its device.
    NullDevice device_;
    std::unique_ptr<Character> character_;
    std::unique_ptr<CharacterTestAccess> access_;
};

using Commands = CharacterCommands;

// Runs one table of commands, each with and without skip. A row holds the call and three readers
// for speed, request and running of the record that the call should fill. Every row passes the
// speed 1.5, which the fixture's factor 2 turns into 3.0.
TEST_F(Commands, TimedCommandsStoreSpeedTimesTheFactorOr1000WhenSkipping) {
    struct Case {
        const char *name;
        // The second parameter is the skip flag, which each row hands to its command, so one row
        // serves both runs.
        std::function<std::int32_t(Character &, bool)> call;
        std::function<float(MotionState &)> speed;
        std::function<std::int32_t(MotionState &)> request;
        std::function<std::int32_t(MotionState &)> running;
    } cases[] = {
        {"turn",
         [](Character &c, bool skip) {
             return c.Turn(90, 1.5f, E_CHARACTER_TURN_TYPE_WALK, E_CHARACTER_TURN_MODE_RELATIVE,
                           skip);
         },
         [](MotionState &s) { return s.turn.speed; }, [](MotionState &s) { return s.turn.request; },
         [](MotionState &s) { return s.turn.running; }},
        {"gaze",
         [](Character &c, bool skip) {
             return c.Gaze(1, 2, 3, 1.5f, E_CHARACTER_GAZE_TYPE_EYEONLY, skip);
         },
         [](MotionState &s) { return s.gaze.speed; }, [](MotionState &s) { return s.gaze.request; },
         [](MotionState &s) { return s.gaze.running; }},
        {"look",
         [](Character &c, bool skip) {
             return c.Look("front", 1.5f, E_CHARACTER_LOOK_TYPE_WITHEYE, true, skip);
         },
         [](MotionState &s) { return s.look.speed; }, [](MotionState &s) { return s.look.request; },
         [](MotionState &s) { return s.look.running; }},
        {"jump",
         [](Character &c, bool skip) {
             return c.Jump(1, 2, 3, 4, 5, 1.5f, 6, E_CHARACTER_JUMP_MODE_ABSOLUTE, skip);
         },
         [](MotionState &s) { return s.jump.speed; }, [](MotionState &s) { return s.jump.request; },
         [](MotionState &s) { return s.jump.running; }},
        {"stand", [](Character &c, bool skip) { return c.Stand(1.5f, skip); },
         [](MotionState &s) { return s.stand.speed; },
         [](MotionState &s) { return s.stand.request; },
         [](MotionState &s) { return s.stand.running; }},
        {"sit",
         [](Character &c, bool skip) {
             // Sit takes its arguments as a record. Both hip values are filled in here, so this
             // row does not depend on the body measures.
             SitRequest sit;
             sit.speed = 1.5f;
             sit.hipLevel = 0.4f;
             sit.hipPosition = 0.3f;
             sit.skip = skip;
             return c.Sit(sit);
         },
         [](MotionState &s) { return s.sit.speed; }, [](MotionState &s) { return s.sit.request; },
         [](MotionState &s) { return s.sit.running; }},
        {"tumble", [](Character &c, bool skip) { return c.Tumble(10, 20, 30, 1.5f, skip); },
         [](MotionState &s) { return s.tumble.speed; },
         [](MotionState &s) { return s.tumble.request; },
         [](MotionState &s) { return s.tumble.running; }},
        {"openmouth", [](Character &c, bool skip) { return c.Openmouth(true, 0.5f, 1.5f, skip); },
         [](MotionState &s) { return s.openmouth.speed; },
         [](MotionState &s) { return s.openmouth.request; },
         [](MotionState &s) { return s.openmouth.running; }},
        {"expression",
         [](Character &c, bool skip) {
             return c.Expression(E_CHARACTER_EXPRESSION_TYPE_ANGRY, 0.5f, 1.5f, skip);
         },
         [](MotionState &s) { return s.expression.speed; },
         [](MotionState &s) { return s.expression.request; },
         [](MotionState &s) { return s.expression.running; }},
    };
    for (const Case &k : cases) {
        for (bool skip : {false, true}) {
            SCOPED_TRACE(std::string(k.name) + (skip ? " skipped" : ""));
            // A fresh record before each call, so that a request or running flag of 1 can only
            // come from the command under test and not from the row before.
            s() = MotionState();
            EXPECT_EQ(k.call(c(), skip), 0);
            // 1.5 times 2 is exactly 3 in binary floating point, so plain equality is enough. The
            // skip value is stored as 1000 itself, not 1000 times the factor.
            EXPECT_EQ(k.speed(s()), skip ? 1000.0f : 3.0f);
            EXPECT_EQ(k.request(s()), 1);
            EXPECT_EQ(k.running(s()), 1);
        }
    }
    // A motion plays at the line's own factor on its recorded rate: the model's overall speed
    // is no part of it.
    for (bool skip : {false, true}) {
        SCOPED_TRACE(skip ? "mocap skipped" : "mocap");
        s() = MotionState();
        // No motion and the range 0 to 0: the command is still accepted, returns 0 and raises its
        // request. The speed is the seventh argument, after the two scales.
        EXPECT_EQ(c().Mocap(nullptr, 0, 0, E_CHARACTER_MOCAP_STOPMODE_RESET, 1, 1, 1.5f, 0, 0, 0,
                            false, "", skip),
                  0);
        EXPECT_EQ(s().mocap.speed, skip ? 1000.0f : 1.5f);
        EXPECT_EQ(s().mocap.request, 1);
        EXPECT_EQ(s().mocap.running, 1);
    }
}

// Gives the arguments of a command different numbers where it takes several, so that two swapped
// fields would show. Speeds given as 1 are stored as 2 because of the fixture's factor.
TEST_F(Commands, EachCommandWritesItsOwnFields) {
    c().Turn(90, 1, E_CHARACTER_TURN_TYPE_STUMP, E_CHARACTER_TURN_MODE_RELATIVE, false);
    EXPECT_EQ(s().turn.d, 90.0f);
    EXPECT_EQ(s().turn.type, E_CHARACTER_TURN_TYPE_STUMP);
    EXPECT_EQ(s().turn.mode, E_CHARACTER_TURN_MODE_RELATIVE);

    c().Gaze(1, 2, 3, 1, E_CHARACTER_GAZE_TYPE_FACEONLY, false);
    EXPECT_EQ(std::vector<float>({s().gaze.rx, s().gaze.ry, s().gaze.rz}),
              std::vector<float>({1, 2, 3}));
    EXPECT_EQ(s().gaze.type, E_CHARACTER_GAZE_TYPE_FACEONLY);
    // Gaze and Look share the head, and this value tells which was given last: 2 after a gaze, 1
    // after a look. Push saves it and Pop goes by it.
    EXPECT_EQ(a().HeadDriver(), 2);

    c().Bow(1, 30, E_CHARACTER_BOW_TYPE_CASUAL, false);
    EXPECT_EQ(s().bow.speed, 2.0f);
    EXPECT_EQ(s().bow.level, 30.0f);
    EXPECT_EQ(s().bow.type, E_CHARACTER_BOW_TYPE_CASUAL);
    EXPECT_EQ(s().bow.running, 1);

    c().Tumble(10, 20, 30, 1, false);
    EXPECT_EQ(std::vector<float>({s().tumble.rx, s().tumble.ry, s().tumble.rz}),
              std::vector<float>({10, 20, 30}));

    c().Expression(E_CHARACTER_EXPRESSION_TYPE_KIAI, 0.5f, 1, false);
    EXPECT_EQ(s().expression.type, E_CHARACTER_EXPRESSION_TYPE_KIAI);
    EXPECT_EQ(s().expression.degree, 0.5f);
    // Set along with the request; Pop raises the same flag when it puts an expression back.
    EXPECT_EQ(s().expression.change, 1);

    c().Openmouth(true, 0.7f, 1, false);
    EXPECT_EQ(s().openmouth.degree, 0.7f);
    // Closing the mouth stores degree 0 whatever degree is passed: the 0.7 given here is dropped.
    c().Openmouth(false, 0.7f, 1, false);
    EXPECT_EQ(s().openmouth.degree, 0.0f);

    // No skip, and the degree of a shake is not a speed.
    c().Swing(true, 1.5f, 4, E_CHARACTER_SWING_TYPE_DANCE);
    EXPECT_EQ(s().swing.switchOn, 1);
    EXPECT_EQ(s().swing.speed, 3.0f);
    EXPECT_EQ(s().swing.degree, 4.0f);
    EXPECT_EQ(s().swing.type, E_CHARACTER_SWING_TYPE_DANCE);
    EXPECT_EQ(s().swing.running, 1);
    c().Shake(true, 1.5f);
    EXPECT_EQ(s().shake.switchOn, 1);
    EXPECT_EQ(s().shake.degree, 1.5f);
    EXPECT_EQ(s().shake.running, 1);
    // The second argument is an interval, not a speed, so 4 stays 4 instead of becoming 8.
    // Switching off is a request too, hence request 1 beside switchOn 0.
    c().Blink(false, 4);
    EXPECT_EQ(s().blink.switchOn, 0);
    EXPECT_EQ(s().blink.interval, 4.0f);
    EXPECT_EQ(s().blink.request, 1);

    // The speed, 1, stands between the height 5 and the spin 6 in the argument list, which is why
    // the six values compared below skip over it.
    c().Jump(1, 2, 3, 4, 5, 1, 6, E_CHARACTER_JUMP_MODE_ABSOLUTE, false);
    EXPECT_EQ(std::vector<float>({s().jump.targetX, s().jump.landingHeight, s().jump.targetZ,
                                  s().jump.targetHeading, s().jump.height, s().jump.spin}),
              std::vector<float>({1, 2, 3, 4, 5, 6}));

    MoveData &move = s().move;
    // The throw shares the record of Move and is told apart by its type. Its seven numbers are
    // stored unscaled: the factor 2 touches none of them.
    c().MoveThrow(1, 2, 3, 4, 5, 6, 7);
    EXPECT_EQ(move.type, E_CHARACTER_MOVE_TYPE_THROW);
    EXPECT_EQ(std::vector<float>(
                  {move.vx, move.vy, move.vz, move.v0, move.ylevel, move.bounce, move.gravity}),
              std::vector<float>({1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(move.running, 1);
}

// Two commands that treat skip unlike the timed ones: a skipped bow returns 0 but leaves its
// record untouched, and a skipped grab stores its prop and runs as usual.
TEST_F(Commands, SkippedBowAndGrabAreTheirOwn) {
    const MotionState before = s();
    EXPECT_EQ(c().Bow(1, 30, E_CHARACTER_BOW_TYPE_NORMAL, true), 0);
    EXPECT_EQ(s().bow.request, 0);
    EXPECT_EQ(s().bow.level, 0.0f);
    // Compares the whole bow record byte by byte, which also covers the fields not named above. It
    // relies on the record holding plain values; a member such as std::string would make this
    // comparison meaningless.
    EXPECT_EQ(std::memcmp(&s().bow, &before.bow, sizeof before.bow), 0);
    // Just an address to recognise later. There is no real Prop behind it, so Grab may store the
    // pointer but must not follow it.
    int prop = 0;
    EXPECT_EQ(c().Grab(reinterpret_cast<Prop *>(&prop), true), 0);
    EXPECT_EQ(s().grab.prop, reinterpret_cast<Prop *>(&prop));
    EXPECT_EQ(s().grab.running, 1);
}

// Follows a relative jump of (1, 0, 0) with heading 10 from a root at x 1, z 2, heading 90. The
// offset is added along the world axes and not turned by the heading: x is 1 + 1 = 2 and z is 0 +
// 2 = 2. The heading becomes 10 + 90 = 100.
TEST_F(Commands, JumpRelativeAddsThePlacementAndTheBaseHeight) {
    JointData &root = a().Man().joints[0];
    root.mx = 1;
    root.my = 7; // the root height is not what a relative jump adds
    root.mz = 2;
    root.ry = 90;
    a().BaseHeight() = 0.5f;
    c().Jump(1, 0, 0, 10, 1, 1, 0, E_CHARACTER_JUMP_MODE_RELATIVE, false);
    EXPECT_EQ(s().jump.targetX, 2.0f);
    // The given height 0 plus the base height 0.5. Adding the root's height instead would give 7.
    EXPECT_EQ(s().jump.landingHeight, 0.5f);
    EXPECT_EQ(s().jump.targetZ, 2.0f);
    EXPECT_EQ(s().jump.targetHeading, 100.0f);
}

// The two hip values are optional and fall back separately: neither given, then just the level,
// then just the position. A missing value is one that is not set, so a negative position such as
// -0.45 is an ordinary value.
TEST_F(Commands, SitTakesTheMeasuresForHipValuesNotGiven) {
    a().Body().sitHipLevel = 0.4f;
    a().Body().sitHipPosition = -0.45f;
    SitRequest sit;
    c().Sit(sit);
    EXPECT_EQ(s().sit.hipLevel, 0.4f);
    EXPECT_EQ(s().sit.hipPosition, -0.45f);
    sit.hipLevel = 9.0f;
    c().Sit(sit);
    EXPECT_EQ(s().sit.hipLevel, 9.0f);
    EXPECT_EQ(s().sit.hipPosition, -0.45f);
    // reset() makes the level count as not given again, so the body's 0.4 has to replace the 9.0
    // still standing in the record.
    sit.hipLevel.reset();
    sit.hipPosition = 8.0f;
    c().Sit(sit);
    EXPECT_EQ(s().sit.hipLevel, 0.4f);
    EXPECT_EQ(s().sit.hipPosition, 8.0f);
}

// Checks Move both ways. Without skip the request is recorded and the root stays where it is; with
// skip the root is written at once and no request remains. The speed is stored as 1.5, not as 3.0,
// so the factor is not applied here.
TEST_F(Commands, MoveStoresItsSpeedAsGivenAndWritesTheRootWhenSkipping) {
    MoveRequest request;
    request.x = 1;
    request.y = 2;
    request.z = 3;
    request.rx = 4;
    request.rz = 6;
    request.speed = 1.5f;
    request.type = E_CHARACTER_MOVE_TYPE_GRAVITY;
    c().Move(request);
    const MoveData &move = s().move;
    EXPECT_EQ(move.speed, 1.5f);
    EXPECT_EQ(move.type, E_CHARACTER_MOVE_TYPE_GRAVITY);
    // One flag per value in the order x, y, z, rx, ry, rz. ry was not set in the request, hence
    // the single 0 in fifth place.
    EXPECT_EQ(std::vector<int>(move.given, move.given + 6), std::vector<int>({1, 1, 1, 1, 0, 1}));
    EXPECT_EQ(c().GetStatusMove(), 1);
    EXPECT_EQ(a().Man().joints[0].mx, 0.0f);

    JointData &root = a().Man().joints[0];
    // Different from anything in the request, to show which values survive: y is withdrawn and
    // must stay 9, while ry is now given and must change from 8 to 5.
    root.my = 9;
    root.ry = 8;
    request.y.reset();
    request.ry = 5;
    request.type = E_CHARACTER_MOVE_TYPE_SERVO;
    request.skip = true;
    c().Move(request);
    EXPECT_EQ(c().GetStatusMove(), 0);
    EXPECT_EQ(move.request, 0);
    // A value not given keeps the current one; every given one is written.
    EXPECT_EQ(std::vector<float>({root.mx, root.my, root.mz, root.rx, root.ry, root.rz}),
              std::vector<float>({1, 9, 3, 4, 5, 6}));
}

// With 120 frames the valid numbers run from 0 to 119. The two ends are limited separately, and a
// start behind the end is kept: 500 to 10 becomes 119 to 10, not 10 to 119.
TEST_F(Commands, MocapLimitsTheRangeToTheMotion) {
    MotionCapture motion;
    LoadStill(motion, 120);
    struct Case {
        int from, to, expectedFrom, expectedTo;
    } cases[] = {
        {-5, 1000, 0, 119},   {500, 10, 119, 10}, {0, 119, 0, 119},
        {119, 120, 119, 119}, {3, -1, 3, 119},    {120, 0, 119, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.from) + ".." + std::to_string(k.to));
        c().Mocap(&motion, 0.5f, 0.25f, E_CHARACTER_MOCAP_STOPMODE_RESET, 2, 3, 1, 4, k.from, k.to,
                  true, "", false);
        EXPECT_EQ(s().mocap.fromFrame, k.expectedFrom);
        EXPECT_EQ(s().mocap.toFrame, k.expectedTo);
    }
    // Holds what the last row wrote. The arguments other than the range are the same in all rows,
    // so checking them once is enough.
    const MocapData &m = s().mocap;
    EXPECT_EQ(m.motion, &motion);
    EXPECT_EQ(m.preResetTime, 0.5f);
    EXPECT_EQ(m.resetTime, 0.25f);
    EXPECT_EQ(m.stopMode, E_CHARACTER_MOCAP_STOPMODE_RESET);
    EXPECT_EQ(m.yScale, 2.0f);
    EXPECT_EQ(m.xzScale, 3.0f);
    EXPECT_EQ(m.repeat, 4);
    EXPECT_EQ(m.yDiff, 1);
    EXPECT_EQ(m.skip, 0);
}

// Names are found anywhere in the list, with or without separators, and upper and lower case
// matter: "xxRightHandyy" names joint 15, "head chest ROOT" names none. LowerBody stands for
// joints 0 to 6, and the eye names do not match any joint.
TEST_F(Commands, MocapIgnoresTheJointsItsListNames) {
    MotionCapture motion;
    LoadStill(motion, 10);
    struct Case {
        const char *list;
        std::vector<int> joints;
    } cases[] = {
        {"", {}},
        {"LowerBody,Head", {0, 1, 2, 3, 4, 5, 6, 17}},
        {"xxRightHandyy", {15}},
        {"LeftEye RightEye", {}},
        {"head chest ROOT", {}},
        {"Root Jaw Neck Chest", {0, 7, 16, 18}},
        {"LeftUpperArmRightLowerArm", {9, 14}},
        {"LeftThigh LeftShin LeftFoot RightThigh RightShin RightFoot", {1, 2, 3, 4, 5, 6}},
        {"LeftLowerArm LeftHand RightUpperArm", {10, 11, 13}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.list);
        // A new list replaces the old one whole.
        for (std::uint8_t &flag : s().mocap.jointIgnored)
            flag = 1;
        // The range 0 to 9 fits the ten frames exactly, so the limiting of frames plays no part
        // here.
        c().Mocap(&motion, 0, 0, E_CHARACTER_MOCAP_STOPMODE_REMAIN, 1, 1, 1, 0, 0, 9, false, k.list,
                  false);
        std::vector<int> ignored;
        for (int j = 0; j < 19; ++j) {
            if (s().mocap.jointIgnored[j])
                ignored.push_back(j);
        }
        EXPECT_EQ(ignored, k.joints);
    }
    // A null list is accepted like an empty one. The skip flag is also kept in the record, beside
    // its effect on the speed.
    c().Mocap(&motion, 0, 0, E_CHARACTER_MOCAP_STOPMODE_REMAIN, 1, 1, 1, 0, 0, 9, false, nullptr,
              true);
    EXPECT_EQ(s().mocap.skip, 1);
}

// The buffers are overwritten and then freed between the commands and the checks. Had the records
// kept pointers, the gesture would read "lower_left" instead of "stress+hand".
TEST_F(Commands, RecordsKeepTheirOwnCopiesOfTheScriptTexts) {
    std::unique_ptr<char[]> text(new char[32]);
    std::strcpy(text.get(), "stress+hand");
    c().Gesture(true, text.get(), 0.5f, 1);
    std::strcpy(text.get(), "lower_left");
    c().Look(text.get(), 1, E_CHARACTER_LOOK_TYPE_NORMAL, false, false);
    std::unique_ptr<char[]> type(new char[32]);
    std::strcpy(type.get(), "nod");
    c().Autogesture(true, type.get());
    // The script's texts are freed when the next script is parsed.
    text.reset();
    type.reset();
    EXPECT_EQ(s().gesture.type, "stress+hand");
    EXPECT_EQ(s().gesture.switchOn, 1);
    EXPECT_EQ(s().gesture.degree, 0.5f);
    EXPECT_EQ(s().gesture.speed, 2.0f);
    EXPECT_EQ(s().look.targetWord, "lower_left");
    EXPECT_EQ(s().look.targetKind, E_LOOK_TARGET_WORD);
    EXPECT_TRUE(c().GetAutogestureSwitch());
    EXPECT_STREQ(c().GetAutogestureType(), "nod");
    // Switching off with a null type makes the getter return null and not an empty text, so its
    // callers have to check before using it.
    c().Autogesture(false, nullptr);
    EXPECT_FALSE(c().GetAutogestureSwitch());
    EXPECT_EQ(c().GetAutogestureType(), nullptr);
}

// Look has an overload for each kind of target, and the record keeps an untyped pointer plus the
// kind. The kind is what tells how the pointer may be read, so the two must be written together.
TEST_F(Commands, LookNamesItsTargetKindAndStopsTheSpin) {
    QorvObjectArgument argument;
    // Built without a device: as a look target it supplies nothing but its address.
    Character other(argument);
    int camera = 0, prop = 0;
    struct Case {
        std::function<void(Character &)> look;
        void *target;
        int kind;
    } cases[] = {
        {[&](Character &c) { c.Look(&other, 1, E_CHARACTER_LOOK_TYPE_NORMAL, true, false); },
         &other, E_LOOK_TARGET_CHARACTER},
        {[&](Character &c) {
             c.Look(reinterpret_cast<Camera *>(&camera), 1, E_CHARACTER_LOOK_TYPE_NORMAL, false,
                    false);
         },
         &camera, E_LOOK_TARGET_CAMERA},
        {[&](Character &c) {
             c.Look(reinterpret_cast<Prop *>(&prop), 1, E_CHARACTER_LOOK_TYPE_FACEONLY, false,
                    false);
         },
         &prop, E_LOOK_TARGET_PROP},
    };
    for (const Case &k : cases) {
        // Set to the opposite of what is expected before each row, so the zero and the 1 below
        // must come from Look itself.
        s().action.spinning = 1;
        a().HeadDriver() = 2;
        k.look(c());
        EXPECT_EQ(s().look.target, k.target);
        EXPECT_EQ(s().look.targetKind, k.kind);
        EXPECT_EQ(s().action.spinning, 0);
        EXPECT_EQ(a().HeadDriver(), 1);
    }
    EXPECT_EQ(s().look.type, E_CHARACTER_LOOK_TYPE_FACEONLY);
    // The last row passed false for tracking, so a 1 here can only come from this call.
    c().Look(&other, 1, E_CHARACTER_LOOK_TYPE_NORMAL, true, false);
    EXPECT_EQ(s().look.track, 1);
}

// Commands do not wait for a model: the request is recorded, returns 0 and reports status 1 as
// running even though the character is not cast.
TEST_F(Commands, CommandsBeforeCastingAreAccepted) {
    EXPECT_FALSE(c().IsCasting());
    EXPECT_EQ(c().Turn(1, 1, E_CHARACTER_TURN_TYPE_SPIN, E_CHARACTER_TURN_MODE_ABSOLUTE, false), 0);
    EXPECT_EQ(c().Stand(1, false), 0);
    EXPECT_EQ(c().GetStatusTurn(), 1);
    EXPECT_EQ(c().GetStatusStand(), 1);
}

TEST_F(Commands, VisibilityNeedsARootNode) {
    c().Visible(false); // nothing to hide yet
    irr::scene::ISceneNode *root = device_.get()->getSceneManager()->addEmptySceneNode();
    a().RootNode() = root;
    c().Visible(false);
    EXPECT_FALSE(root->isVisible());
    c().Visible(true);
    EXPECT_TRUE(root->isVisible());
    // The scene manager owns the node. The pointer is taken back before the fixture destroys the
    // character, which otherwise would still refer to it.
    a().RootNode() = nullptr;
}

// The recorder notes a call as voice type, level and low pass, with "-" for a value left out. In
// the second call the level is given and the low pass withdrawn, so the 0.5 of the first call must
// not reappear.
TEST_F(Commands, SetVoiceHandsItsRequestToTheVoice) {
    RecordingVoice *voice = a().RecordVoice();
    // The request goes to the voice as it is; an adjustment not given stays left out.
    VoiceRequest request;
    request.voiceType = "woman_en";
    request.adjustLowPass = 0.5f;
    c().SetVoice(request);
    request.voiceType = "man_en";
    request.adjustLevel = 0.25f;
    request.adjustLowPass.reset();
    c().SetVoice(request);
    EXPECT_EQ(voice->setVoiceCalls,
              (std::vector<std::string>{"woman_en - 0.500000", "man_en 0.250000 -"}));
    a().SetVoice(nullptr);
    c().SetVoice(request); // no voice: nothing
}

// Covers three forms of getPosition: the full one, which lowers the height once there is a model,
// the short one, which gives the root as it stands, and the one for a scene node.
TEST_F(Commands, PositionsInScriptTerms) {
    JointData &root = a().Man().joints[0];
    root.mx = 1;
    root.my = 2;
    root.mz = 3;
    root.rx = 4;
    root.ry = 5;
    root.rz = 6;
    root.sx = 1.5f;
    a().Body().initposeHipLevel = 0.93f;
    a().Body().sitHipLevel = 0.4f;
    a().Body().lengthFoot = 0.08f;
    float x, y, z, rx, ry, rz, scale;
    c().getPosition(x, y, z, rx, ry, rz, scale);
    // Uncast: nothing is taken off the height.
    EXPECT_EQ(std::vector<float>({x, y, z, rx, ry, rz, scale}),
              std::vector<float>({1, 2, 3, 4, 5, 6, 1.5f}));
    std::unique_ptr<Model> model = device_.NewModel();
    a().Model() = model.get();
    // The gait state chooses what is taken off the height. In state 3 it is the initial hip level,
    // 2 - 0.93 = 1.07; in state 8 it is sitting hip level plus foot length, 2 - 0.48 = 1.52.
    a().Gait().gaitState = 3;
    c().getPosition(x, y, z, rx, ry, rz, scale);
    EXPECT_FLOAT_EQ(y, 2 - 0.93f);
    a().Gait().gaitState = 8;
    c().getPosition(x, y, z, rx, ry, rz, scale);
    EXPECT_FLOAT_EQ(y, 2 - (0.4f + 0.08f));
    // The short form still gives height 2 although a model is set and the full form has just given
    // 1.52.
    c().getPosition(x, y, z);
    EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({1, 2, 3}));
    // The model belongs to a local pointer that is gone before the fixture destroys the character,
    // so the character must let go of it first.
    a().Model() = nullptr;

    irr::scene::ISceneManager *scene = device_.get()->getSceneManager();
    irr::scene::ISceneNode *parent = scene->addEmptySceneNode();
    parent->setPosition(irr::core::vector3df(1, 2, 3));
    irr::scene::ISceneNode *node = scene->addEmptySceneNode(parent);
    node->setPosition(irr::core::vector3df(0.5f, 0.5f, 0.5f));
    // Irrlicht works out absolute positions while it animates the scene. No frame runs here, so
    // the parent is brought up to date by hand.
    parent->updateAbsolutePosition();
    c().getPosition(node, x, y, z);
    // Parent and offset add up to (1.5, 2.5, 3.5), and x changes its sign on the way out to the
    // script.
    EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({-1.5f, 2.5f, 3.5f}));
    c().getPosition(nullptr, x, y, z);
    EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({0, 0, 0}));
}

// ---- Push and Pop ----

using PushPop = CharacterCommands;

// With nothing saved, Pop falls back to fixed values. The old look and expression are filled in
// first so that each replaced field shows. Both speeds are a plain 1.0, not multiplied by the
// factor 2.
TEST_F(PushPop, PopWithoutPushLooksAheadWithANeutralFace) {
    s().look.targetKind = E_LOOK_TARGET_CHARACTER;
    s().look.target = this;
    s().action.spinning = 1;
    s().expression.type = E_CHARACTER_EXPRESSION_TYPE_HAPPY;
    s().expression.degree = 0.2f;
    c().Pop();
    EXPECT_EQ(s().look.request, 1);
    EXPECT_EQ(s().look.running, 1);
    EXPECT_EQ(s().look.targetKind, E_LOOK_TARGET_WORD);
    EXPECT_EQ(s().look.target, this); // the stored target is left as it is
    EXPECT_EQ(s().look.speed, 1.0f);
    EXPECT_EQ(s().action.spinning, 0);
    EXPECT_EQ(s().expression.request, 1);
    EXPECT_EQ(s().expression.change, 1);
    EXPECT_EQ(s().expression.running, 1);
    EXPECT_EQ(s().expression.type, E_CHARACTER_EXPRESSION_TYPE_NEUTRAL);
    EXPECT_EQ(s().expression.degree, 1.0f);
    EXPECT_EQ(s().expression.speed, 1.0f);
}

// The saved head driver decides what Pop brings back. It is 1 here, so the look returns with a new
// request, replacing "down", and the gaze keeps the values given after the push.
TEST_F(PushPop, APushedLookComesBackAfterAGaze) {
    c().Look("upper_right", 0.5f, E_CHARACTER_LOOK_TYPE_EYEONLY, true, false);
    s().look.request = 0; // taken up by a frame
    c().Push();
    EXPECT_EQ(a().PushedHeadDriver(), 1);
    c().Gaze(1, 2, 3, 1, E_CHARACTER_GAZE_TYPE_NORMAL, false);
    c().Look("down", 1, E_CHARACTER_LOOK_TYPE_NORMAL, false, false);
    // Cleared so that a gaze request wrongly raised by Pop would be seen below.
    s().gaze.request = 0;
    c().Pop();
    EXPECT_EQ(s().look.targetWord, "upper_right");
    EXPECT_EQ(s().look.type, E_CHARACTER_LOOK_TYPE_EYEONLY);
    EXPECT_EQ(s().look.speed, 1.0f); // 0.5 times the factor 2
    EXPECT_EQ(s().look.track, 1);
    EXPECT_EQ(s().look.request, 1);
    // The gaze given after the push is left alone.
    EXPECT_EQ(s().gaze.request, 0);
    EXPECT_EQ(s().gaze.ry, 2.0f);
}

// The counterpart with a saved head driver of 2: Pop restores and requests the gaze again, and
// leaves the later look at "down".
TEST_F(PushPop, APushedGazeComesBackAndTheLookStays) {
    c().Gaze(10, 20, 30, 1, E_CHARACTER_GAZE_TYPE_WITHEYE, false);
    s().gaze.request = 0;
    c().Push();
    c().Gaze(0, 0, 0, 1, E_CHARACTER_GAZE_TYPE_NORMAL, false);
    c().Look("down", 1, E_CHARACTER_LOOK_TYPE_NORMAL, false, false);
    c().Pop();
    EXPECT_EQ(std::vector<float>({s().gaze.rx, s().gaze.ry, s().gaze.rz}),
              std::vector<float>({10, 20, 30}));
    EXPECT_EQ(s().gaze.type, E_CHARACTER_GAZE_TYPE_WITHEYE);
    EXPECT_EQ(s().gaze.request, 1);
    EXPECT_EQ(s().look.targetWord, "down");
}

TEST_F(PushPop, APushedExpressionComesBackWhenOneWasTakenUp) {
    c().Expression(E_CHARACTER_EXPRESSION_TYPE_SAD, 0.3f, 0.25f, false);
    s().expression.request = 0;
    s().expression.change = 0;
    s().expression.running = 0;
    // Marks that an expression has been taken up, which no frame does here. Push saves this mark,
    // and with it Pop brings back the saved expression rather than the neutral face.
    a().ExpressionSet() = 1;
    c().Push();
    EXPECT_EQ(a().PushedExpressionSet(), 1);
    c().Expression(E_CHARACTER_EXPRESSION_TYPE_HAPPY, 1, 1, false);
    c().Pop();
    EXPECT_EQ(s().expression.type, E_CHARACTER_EXPRESSION_TYPE_SAD);
    EXPECT_EQ(s().expression.request, 1);
    EXPECT_EQ(s().expression.change, 1);
    // Comes from the saved record: the second expression had set running to 1.
    EXPECT_EQ(s().expression.running, 0);
    EXPECT_EQ(s().expression.degree, 1.0f);
    // Set by Pop itself. The saved speed was 0.25 times 2 = 0.5 and the second command's was 2, so
    // neither is carried over. Likewise the degree is 1.0 and not the saved 0.3.
    EXPECT_EQ(s().expression.speed, 1.0f);
}

// The saved record has the full set of fields, but the turn in it stays at its initial 0 although
// 45 was commanded. Pop therefore has no earlier turn to go back to.
TEST_F(PushPop, PushCopiesOnlyLookGazeAndExpression) {
    c().Turn(45, 1, E_CHARACTER_TURN_TYPE_SPIN, E_CHARACTER_TURN_MODE_ABSOLUTE, false);
    c().Gaze(1, 1, 1, 1, E_CHARACTER_GAZE_TYPE_NORMAL, false);
    c().Push();
    EXPECT_EQ(a().PushedActions().turn.d, 0.0f);
    EXPECT_EQ(a().PushedActions().gaze.rx, 1.0f);
    EXPECT_EQ(a().PushedHeadDriver(), 2);
}

} // namespace
