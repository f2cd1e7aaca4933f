// The character's commands: each writes its action record and returns 0 at once; the frame's
// computations carry the motion out. Push and Pop, visibility, the voice type and the queries.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "speech/Voice.h"
#include "character/Character.h"
#include "character/Model.h"
#include "character/MotionCapture.h"

namespace qorv {

// CutOff runs before the record is filled, so the fields set here are the last word on the turn
// whatever the cut changes. The angle is stored as given; only the speed is converted, with skip
// folded into it by Speed.
std::int32_t Character::Turn(float d, float speed, E_CHARACTER_TURN_TYPE type,
                             E_CHARACTER_TURN_MODE mode, bool skip) {
    CutOff(E_CUTTING_LINE_TURN);
    TurnData &turn = actions.turn;
    turn.request = 1;
    turn.running = 1;
    turn.d = d;
    turn.speed = Speed(speed, skip);
    turn.type = type;
    turn.mode = mode;
    return 0;
}

// Common end of the four Look overloads. The target is kept as an untyped pointer, so targetKind
// is the only record of what it points to: a new kind of target needs its own enum value, and
// readers must test the kind before casting. The pointer is stored as it is, so the target has to
// outlive the look.
std::int32_t Character::LookAt(void *target, const CHAR8 *word, E_LOOK_TARGET_KIND kind,
                               float speed, E_CHARACTER_LOOK_TYPE type, bool track, bool skip) {
    LookData &look = actions.look;
    look.request = 1;
    look.running = 1;
    look.target = target;
    // The script's texts go with the parsed script: the record keeps its own copy.
    look.targetWord = word ? word : "";
    look.targetKind = kind;
    look.type = type;
    look.track = track ? 1 : 0;
    look.speed = Speed(speed, skip);
    actions.action.spinning = 0;
    // 1 stands for look and 2 for gaze. Push saves this number and Pop chooses by it which of the
    // two records to bring back.
    headDriver = 1;
    return 0;
}

// A target named by a word has no object behind it: the pointer is null and the text alone
// identifies it.
std::int32_t Character::Look(const CHAR8 *word, float speed, E_CHARACTER_LOOK_TYPE type, bool track,
                             bool skip) {
    return LookAt(nullptr, word, E_LOOK_TARGET_WORD, speed, type, track, skip);
}

std::int32_t Character::Look(Character *target, float speed, E_CHARACTER_LOOK_TYPE type, bool track,
                             bool skip) {
    return LookAt(target, nullptr, E_LOOK_TARGET_CHARACTER, speed, type, track, skip);
}

std::int32_t Character::Look(Camera *target, float speed, E_CHARACTER_LOOK_TYPE type, bool track,
                             bool skip) {
    return LookAt(target, nullptr, E_LOOK_TARGET_CAMERA, speed, type, track, skip);
}

std::int32_t Character::Look(Prop *target, float speed, E_CHARACTER_LOOK_TYPE type, bool track,
                             bool skip) {
    return LookAt(target, nullptr, E_LOOK_TARGET_PROP, speed, type, track, skip);
}

// Takes the head over from a look by setting headDriver to 2. The look record itself is left as it
// was, so the driver number, not the records, tells which command came last.
std::int32_t Character::Gaze(float rx, float ry, float rz, float speed, E_CHARACTER_GAZE_TYPE type,
                             bool skip) {
    GazeData &gaze = actions.gaze;
    gaze.request = 1;
    gaze.running = 1;
    gaze.rx = rx;
    gaze.ry = ry;
    gaze.rz = rz;
    gaze.type = type;
    gaze.speed = Speed(speed, skip);
    actions.action.spinning = 0;
    headDriver = 2;
    return 0;
}

// Skip means no bow at all here, unlike the commands that hand skip to Speed. The early return
// comes before the record is touched, so a bow already under way goes on unchanged, and Speed
// below can be given a plain false.
std::int32_t Character::Bow(float speed, float level, E_CHARACTER_BOW_TYPE type, bool skip) {
    if (skip)
        return 0;
    BowData &bow = actions.bow;
    bow.request = 1;
    bow.running = 1;
    bow.speed = Speed(speed, false);
    bow.level = level;
    bow.type = type;
    return 0;
}

// Stores the landing place twice: resolved against the present root, and raw in the given fields,
// so that a relative jump can be resolved again later. With the root at mx 10 and x 5, targetX is
// 15 while givenX stays 5.
std::int32_t Character::Jump(float x, float y, float z, float d, float height, float speed,
                             float spin, E_CHARACTER_JUMP_MODE mode, bool skip) {
    TakeLegs(E_LEGS_JUMP);
    JumpData &jump = actions.jump;
    jump.request = 1;
    jump.running = 1;
    const JointData &root = manData.joints[E_JOINT_ROOT];
    if (mode == E_CHARACTER_JUMP_MODE_RELATIVE) {
        jump.targetX = x + root.mx;
        // Height counts from baseHeight, not from root.my, because the root sits at hip height.
        // With baseHeight 2 and y 3 the landing height is 5.
        jump.landingHeight = y + baseHeight;
        jump.targetZ = z + root.mz;
        jump.targetHeading = d + root.ry;
    } else {
        jump.targetX = x;
        jump.landingHeight = y;
        jump.targetZ = z;
        jump.targetHeading = d;
    }
    // A relative jump that waits for the legs to come to rest counts from where they rest.
    jump.relative = mode == E_CHARACTER_JUMP_MODE_RELATIVE ? 1 : 0;
    jump.givenX = x;
    jump.givenY = y;
    jump.givenZ = z;
    jump.givenD = d;
    jump.height = height;
    jump.spin = spin;
    jump.speed = Speed(speed, skip);
    return 0;
}

std::int32_t Character::Stand(float speed, bool skip) {
    TakeLegs(E_LEGS_STAND);
    StandData &stand = actions.stand;
    stand.request = 1;
    stand.running = 1;
    stand.speed = Speed(speed, skip);
    return 0;
}

// A hip measure left out of the request falls back to the body's own sitting measure. Zero counts
// as given: a hipLevel of 0 is stored as 0, and only an empty optional takes sitHipLevel.
std::int32_t Character::Sit(const SitRequest &request) {
    TakeLegs(E_LEGS_SIT);
    SitData &sit = actions.sit;
    sit.request = 1;
    sit.running = 1;
    sit.hipLevel = request.hipLevel.value_or(bodyDimensions.sitHipLevel);
    sit.hipPosition = request.hipPosition.value_or(bodyDimensions.sitHipPosition);
    sit.speed = Speed(request.speed, request.skip);
    return 0;
}

// Claims the legs through its own call instead of TakeLegs with a leg number, and does so before
// the record is written, in the same order as the other leg commands.
std::int32_t Character::Tumble(float rx, float ry, float rz, float speed, bool skip) {
    TumbleTakesLegs();
    TumbleData &tumble = actions.tumble;
    tumble.request = 1;
    tumble.running = 1;
    tumble.rx = rx;
    tumble.ry = ry;
    tumble.rz = rz;
    tumble.speed = Speed(speed, skip);
    return 0;
}

// Closing is an ordinary request with the degree forced to 0, so it keeps the speed asked for. A
// call with on false and degree 0.8 stores 0.
std::int32_t Character::Openmouth(bool on, float degree, float speed, bool skip) {
    OpenmouthData &openmouth = actions.openmouth;
    openmouth.request = 1;
    openmouth.running = 1;
    openmouth.degree = on ? degree : 0.0f;
    openmouth.speed = Speed(speed, skip);
    return 0;
}

std::int32_t Character::Expression(E_CHARACTER_EXPRESSION_TYPE type, float degree, float speed,
                                   bool skip) {
    ExpressionData &expression = actions.expression;
    expression.request = 1;
    // Set together with request whenever an expression is asked for; Pop raises the same pair when
    // it restores one.
    expression.change = 1;
    expression.running = 1;
    expression.type = type;
    expression.degree = degree;
    expression.speed = Speed(speed, skip);
    return 0;
}

// Switching off is a request too: running is set to 1 either way and switchOn alone carries the
// difference. There is no skip parameter, hence the fixed false to Speed.
std::int32_t Character::Swing(bool on, float speed, float degree, E_CHARACTER_SWING_TYPE type) {
    SwingData &swing = actions.swing;
    swing.request = 1;
    swing.running = 1;
    swing.switchOn = on ? 1 : 0;
    swing.speed = Speed(speed, false);
    swing.degree = degree;
    swing.type = type;
    return 0;
}

std::int32_t Character::Shake(bool on, float degree) {
    ShakeData &shake = actions.shake;
    shake.request = 1;
    shake.running = 1;
    shake.switchOn = on ? 1 : 0;
    shake.degree = degree;
    return 0;
}

std::int32_t Character::Blink(bool on, float frequency) {
    BlinkData &blink = actions.blink;
    blink.request = 1;
    blink.running = 1;
    blink.switchOn = on ? 1 : 0;
    // Stored unchanged: the argument is used directly as the interval, with no reciprocal taken.
    blink.interval = frequency;
    return 0;
}

std::int32_t Character::Gesture(bool on, const CHAR8 *words, float degree, float speed) {
    GestureData &gesture = actions.gesture;
    gesture.request = 1;
    gesture.running = 1;
    gesture.switchOn = on ? 1 : 0;
    gesture.degree = degree;
    gesture.speed = Speed(speed, false);
    gesture.type = words ? words : "";
    return 0;
}

// Writes no action record, only two settings that stay until the next call. A null type empties
// the optional, which differs from an empty text, and the type is replaced even when the switch
// goes off.
std::int32_t Character::Autogesture(bool on, const CHAR8 *type) {
    autogestureSwitch = on;
    if (type)
        autogestureType = CSTRING(type);
    else
        autogestureType.reset();
    return 0;
}

// The second argument is ignored. The prop is held by pointer only, and the record does not take
// ownership of it.
std::int32_t Character::Grab(Prop *prop, bool) {
    GrabData &grab = actions.grab;
    grab.request = 1;
    grab.running = 1;
    grab.prop = prop;
    return 0;
}

// Each of the six values may be missing. The arrays here and the targets below share the order x,
// y, z, rx, ry, rz, which is also the index order of move.given, so they must be changed together.
// With only y given as 5, given becomes 0, 1, 0, 0, 0, 0.
std::int32_t Character::Move(const MoveRequest &request) {
    MoveData &move = actions.move;
    const std::optional<float> *values[6] = {&request.x,  &request.y,  &request.z,
                                             &request.rx, &request.ry, &request.rz};
    float *stored[6] = {&move.x, &move.y, &move.z, &move.rx, &move.ry, &move.rz};
    for (int i = 0; i < 6; ++i) {
        // A value not given runs along with the others but is never written to the root.
        *stored[i] = values[i]->value_or(0.0f);
        move.given[i] = values[i]->has_value() ? 1 : 0;
    }
    move.speed = request.speed;
    move.type = request.type;
    if (!request.skip) {
        move.request = 1;
        move.running = 1;
        return 0;
    }
    // A skipped move is finished within this call. Clearing both flags also ends an earlier move
    // in the same record, which would otherwise stay marked as running after the root has been
    // placed.
    move.request = 0;
    move.running = 0;
    JointData &root = manData.joints[E_JOINT_ROOT];
    float *targets[6] = {&root.mx, &root.my, &root.mz, &root.rx, &root.ry, &root.rz};
    // Values are absolute and replace the root's own; a missing one leaves its coordinate alone.
    // The height goes to root.my as it stands, without the hip level that the long getPosition
    // takes off.
    for (int i = 0; i < 6; ++i) {
        if (values[i]->has_value())
            *targets[i] = **values[i];
    }
    return 0;
}

// Uses the same record as Move, so a throw and a move replace each other, and type tells which set
// of fields counts.
std::int32_t Character::MoveThrow(float vx, float vy, float vz, float v0, float ylevel,
                                  float bounce, float gravity) {
    MoveData &move = actions.move;
    move.request = 1;
    move.running = 1;
    move.type = E_CHARACTER_MOVE_TYPE_THROW;
    move.vx = vx;
    move.vy = vy;
    move.vz = vz;
    move.v0 = v0;
    move.ylevel = ylevel;
    move.bounce = bounce;
    move.gravity = gravity;
    return 0;
}

// Fills the record, clamps the frame range, then turns the list of ignored joints into one flag
// per joint. The motion is held by pointer and must outlive its playing.
std::int32_t Character::Mocap(MotionCapture *motion, float preResetTime, float resetTime,
                              E_CHARACTER_MOCAP_STOPMODE stopMode, float yScale, float xzScale,
                              float speed, std::int32_t repeat, std::int32_t fromFrame,
                              std::int32_t toFrame, bool yDiff, const CHAR8 *jointIgnored,
                              bool skip) {
    MocapData &mocap = actions.mocap;
    mocap.request = 1;
    mocap.running = 1;
    mocap.motion = motion;
    mocap.preResetTime = preResetTime;
    mocap.resetTime = resetTime;
    mocap.stopMode = stopMode;
    mocap.yScale = yScale;
    mocap.xzScale = xzScale;
    // A motion keeps the pace it was captured at, times the line's factor; the model's own pace
    // of its gait is no part of it.
    mocap.speed = skip ? Speed(speed, skip) : speed;
    mocap.repeat = repeat;
    mocap.yDiff = yDiff ? 1 : 0;
    mocap.skip = skip ? 1 : 0;
    // The range within the motion's frames: the last frame for anything past the end.
    const std::int32_t last = (motion ? motion->getFramecount() : 0) - 1;
    // For a motion of 100 frames, last is 99: a start of -5 becomes 0 and a start of 250 becomes
    // 99, while an end of -1 means 99 and an end of 40 stays. Without a motion the count is 0 and
    // the end is -1.
    const std::int32_t count = last + 1;
    mocap.fromFrame = fromFrame < 0 ? 0 : fromFrame < count ? fromFrame : last;
    mocap.toFrame = toFrame >= 0 && toFrame < count ? toFrame : last;
    for (std::uint8_t &ignored : mocap.jointIgnored)
        ignored = 0;
    const CHAR8 *list = jointIgnored ? jointIgnored : "";
    // The list is searched for each joint word as a substring, so separators do not matter, and a
    // word contained in a longer one matches as well. The test against the jaw relies on the enum
    // placing the eyes after it.
    for (std::size_t i = 0; i < ManData::JOINT_WORD_COUNT; ++i) {
        const JointWord &word = ManData::JOINT_WORDS[i];
        // The eyes are not among the joints a motion drives.
        if (word.joint > E_JOINT_JAW)
            continue;
        if (std::strstr(list, word.word))
            mocap.jointIgnored[word.joint] = 1;
    }
    // A motion that drives the root takes it, and the legs, from a walk or a step.
    if (mocap.jointIgnored[E_JOINT_ROOT] == 0)
        CutOff(E_CUTTING_LINE_MOCAP);
    // Comes after the root test above, so the root flag set here has no say in the cut. The loop
    // includes both ends and depends on the enum keeping the root, hip and leg joints in one run
    // up to E_JOINT_RANKLE.
    if (std::strstr(list, "LowerBody")) {
        for (std::int32_t joint = E_JOINT_ROOT; joint <= E_JOINT_RANKLE; ++joint)
            mocap.jointIgnored[joint] = 1;
    }
    return 0;
}

// There is one slot, not a stack: a second Push overwrites the first. Pop does not empty it, so
// popping twice restores the same state again.
void Character::Push() {
    pushedActions.look = actions.look;
    pushedActions.gaze = actions.gaze;
    pushedActions.expression = actions.expression;
    pushedHeadDriver = headDriver;
    pushedExpressionSet = expressionSet;
}

void Character::Pop() {
    if (pushedHeadDriver == 1) {
        actions.look = pushedActions.look;
        // The saved copy may date from after its request was taken up, so the flag is raised again
        // to have the restored look start anew.
        actions.look.request = 1;
    } else if (pushedHeadDriver == 2) {
        actions.gaze = pushedActions.gaze;
        actions.gaze.request = 1;
    } else {
        // Nothing was pushed: look straight ahead.
        actions.look.request = 1;
        actions.look.running = 1;
        actions.look.targetKind = E_LOOK_TARGET_WORD;
        actions.action.spinning = 0;
        actions.look.speed = 1.0f;
    }
    if (pushedExpressionSet == 1) {
        actions.expression = pushedActions.expression;
        actions.expression.request = 1;
        actions.expression.change = 1;
    } else {
        actions.expression.request = 1;
        actions.expression.change = 1;
        actions.expression.running = 1;
        actions.expression.type = E_CHARACTER_EXPRESSION_TYPE_NEUTRAL;
    }
    // Applies to both branches above: an expression pushed at degree 0.5 comes back at 1.
    actions.expression.degree = 1.0f;
    actions.expression.speed = 1.0f;
    // pop() does not wait: the flags the pushed lines' waits left in their records stay out.
    actions.look.wait = 0;
    actions.gaze.wait = 0;
    actions.expression.wait = 0;
}

// The setting is not remembered: without a body the call has no effect on one cast later.
void Character::Visible(bool on) {
    if (rootNode)
        rootNode->setVisible(on);
}

void Character::SetVoice(const VoiceRequest &request) {
    if (voice)
        voice->SetVoice(request);
}

// Reports the height of the character's place, not of its hip. With a model, the hip level of the
// present posture is taken off root.my: at 17 with an initposeHipLevel of 15, y is 2. In gait
// state 8 the sitting hip level plus the foot length is taken off instead. Scale is read from sx
// alone.
void Character::getPosition(float &x, float &y, float &z, float &rx, float &ry, float &rz,
                            float &scale) const {
    const JointData &root = manData.joints[E_JOINT_ROOT];
    x = root.mx;
    y = root.my;
    if (model) {
        y -= actions.gait.gaitState == 8 ? bodyDimensions.sitHipLevel + bodyDimensions.lengthFoot
                                         : bodyDimensions.initposeHipLevel;
        // Two far measures: the height as near as a float comes.
        if (std::isinf(y))
            y = std::copysign(FLT_MAX, y);
    }
    z = root.mz;
    rx = root.rx;
    ry = root.ry;
    rz = root.rz;
    scale = root.sx;
}

// Gives the root as stored, so y here is the hip height: 17 where the longer form above would give
// 2.
void Character::getPosition(float &x, float &y, float &z) const {
    const JointData &root = manData.joints[E_JOINT_ROOT];
    x = root.mx;
    y = root.my;
    z = root.mz;
}

// A null node yields the origin, which a caller cannot tell from a node that really stands there.
void Character::getPosition(irr::scene::ISceneNode *node, float &x, float &y, float &z) const {
    if (!node) {
        x = y = z = 0.0f;
        return;
    }
    // Irrlicht caches absolute positions, so without this call a node moved since the last update
    // would report its old place. It refreshes this node only, from its parent's cached transform.
    node->updateAbsolutePosition();
    const irr::core::vector3df at = node->getAbsolutePosition();
    // Script space is the scene mirrored in x.
    x = -at.X;
    y = at.Y;
    z = at.Z;
}

} // namespace qorv
