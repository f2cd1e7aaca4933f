#pragma once
// The action records of a character: one per command, in the order the character holds them
// (MotionState). A command writes its record and raises `request` and `running`; the frame's
// computation takes the record up and clears `running` when the motion ends; the player's wait
// commands poll `running` and `wait`. Nothing here owns what its pointers name.
#include <cstdint>

#include "character/CharacterTypes.h"
#include "character/JointData.h"
#include "character/ManData.h"
#include "foundation/QorvTypes.h"

namespace qorv {

class MotionCapture;
class PoseC;
class Prop;
class SequencePose;

//! The gait state machine's record.
struct GaitData {
    float gaitPhaseSpeed = 0.0f; //!< phase advance per 1/60 s
    float gaitStride = 0.0f;     //!< negative walks backwards
    float gaitRaise = 0.0f;
    float stepSide = 0.0f, stepForward = 0.0f;         //!< single step target, own frame
    float approachSide = 0.0f, approachForward = 0.0f; //!< final approach step
    float gaitUpdown = 0.0f;
    float gaitChestSwing = 0.0f, gaitArmSwing = 0.0f, gaitHipSwing = 0.0f, gaitHeadSwing = 0.0f;
    float gaitHipHeight = 0.0f;
    std::int32_t gaitState = 0;   //!< 3 standing, 8 seated; 0 until cast
    std::int32_t gaitRequest = 0; //!< pending locomotion request, 0 none
    std::int32_t swingFoot = 0;   //!< 0 the left leg swings, 1 the right
    float gaitPhase = 0.0f;       //!< 0 to 1 over one step
    float prevHipForward = 0.0f, prevHipSide = 0.0f;
    float jumpBaseHeight = 0.0f;
    std::int32_t walkFinishing = 0;
    std::int32_t stepCounter = 0;
    JointData offsets[12]; //!< 6 to 9 carry the swing angles below

    float &armSwingLeft() { return offsets[6].rx; }
    float &armSwingRight() { return offsets[7].rx; }
    float &headSwingAngle() { return offsets[8].ry; }
    float &chestSwingAngle() { return offsets[9].ry; }
};

struct WalkData {
    std::int32_t request = 0;
    std::int32_t unused = 0;
    std::int32_t running = 0;
    std::int32_t singleStep = 0;
    float targetX = 0.0f, targetY = 0.0f, targetZ = 0.0f;
    std::int32_t stepCount = 0;
    std::int32_t bySteps = 0; //!< 1 = walk a number of steps
    float speed = 0.0f, stride = 0.0f, raise = 0.0f, updown = 0.0f;
    float chestSwing = 0.0f, armSwing = 0.0f, hipSwing = 0.0f, headSwing = 0.0f;
    float hipHeight = 0.0f;
    std::int32_t wait = 0;
};

struct StepData {
    std::int32_t request = 0;
    std::int32_t running = 0;
    float targetX = 0.0f, targetY = 0.0f, targetZ = 0.0f;
    float speed = 0.0f;
    float raise = 0.0f;
    std::int32_t type = E_CHARACTER_STEP_TYPE_NORMAL;
    float updown = 0.0f;
    float chestSwing = 0.0f, armSwing = 0.0f, hipSwing = 0.0f, headSwing = 0.0f;
    float hipHeight = 0.0f;
    std::int32_t wait = 0;
};

struct StopData {
    std::int32_t request = 0;
    std::int32_t running = 0;
    std::int32_t wait = 0;
};

struct SitData {
    std::int32_t request = 0;
    std::int32_t running = 0;
    float hipLevel = 0.0f, hipPosition = 0.0f;
    float speed = 0.0f;
    std::int32_t wait = 0;
};

struct StandData {
    std::int32_t request = 0;
    std::int32_t running = 0;
    float speed = 0.0f;
    std::int32_t wait = 0;
};

struct JumpData {
    std::int32_t request = 0;
    std::int32_t running = 0;
    float speed = 0.0f;
    float targetX = 0.0f, targetZ = 0.0f, targetHeading = 0.0f, landingHeight = 0.0f;
    float startX = 0.0f, startZ = 0.0f, startHeading = 0.0f, startHeight = 0.0f;
    float height = 0.0f;
    float spin = 0.0f;
    std::int32_t wait = 0;
    //! 1 when the line's x, y, z and d count from where the character is.
    std::int32_t relative = 0;
    float givenX = 0.0f, givenY = 0.0f, givenZ = 0.0f, givenD = 0.0f;
    //! The jump in the air, fixed when it is taken up: a later jump line does not move it.
    float flightX = 0.0f, flightZ = 0.0f, flightHeading = 0.0f, flightLanding = 0.0f;
    float flightHeight = 0.0f;
    std::int32_t steersHeading = 1; //!< 0 once a turn line has taken the heading in the air
};

struct TalkData {
    std::int32_t request = 0;
    std::int32_t running = 0;
    float lipsync = 0.0f;   //!< lip-sync gain
    JointData talkRotation; //!< head rotation of talk
    JointData talkOffset;   //!< jaw move; my is the jaw drop
    float lipsyncLevel = 0.0f;
    std::int32_t wait = 0;
};

struct TalkfileData {
    std::int32_t request = 0;
    std::int32_t running = 0;
    float lipsync = 0.0f;
    JointData rotation;
    JointData offset;
    std::int32_t wait = 0;
};

struct GestureData {
    std::int32_t request = 0;
    std::int32_t running = 0;
    std::uint8_t switchOn = 0;
    float degree = 0.0f;
    float speed = 0.0f;
    CSTRING type; //!< the gesture words, the character's own copy
    // Working state of the talk gestures.
    std::int32_t bits = 0; //!< the words as gesture bits of the talk motion
    std::uint8_t loud = 0;
    float stress = 0.0f, counterStress = 0.0f, tiltLeft = 0.0f, tiltRight = 0.0f;
    float arm[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float tiltTarget = 0.0f;
    float gains[14] = {}; //!< the first five derived by initialize
    JointData chest, head, leftUpperArm, rightUpperArm, leftLowerArm, rightLowerArm;
};

struct BowData {
    std::int32_t request = 0;
    std::int32_t running = 0;
    float speed = 0.0f;
    float level = 0.0f; //!< degrees
    std::int32_t type = E_CHARACTER_BOW_TYPE_NORMAL;
    float phase = 0.0f;
    float value = 0.0f;
    JointData chest, head;
    std::int32_t wait = 0;
};

struct GazeData {
    std::int32_t request = 0;
    std::int32_t running = 0;
    float rx = 0.0f, ry = 0.0f, rz = 0.0f;
    float speed = 0.0f;
    std::int32_t type = E_CHARACTER_GAZE_TYPE_NORMAL;
    std::int32_t wait = 0;
};

//! What LookData::target names.
enum E_LOOK_TARGET_KIND : std::int32_t {
    E_LOOK_TARGET_CHARACTER = 0,
    E_LOOK_TARGET_PROP = 1,
    E_LOOK_TARGET_CAMERA = 2,
    E_LOOK_TARGET_WORD = 3, //!< a named direction: targetWord
};

struct LookData {
    std::int32_t request = 0;
    std::int32_t running = 0;
    void *target = nullptr; //!< the character, prop or camera looked at (kinds 0 to 2)
    CSTRING targetWord;     //!< kind 3: the character's own copy of the direction word
    std::int32_t targetKind = E_LOOK_TARGET_CHARACTER;
    float work = 0.0f;
    float lastYaw = 0.0f;
    std::int32_t workInt = 0;
    float speed = 0.0f;
    std::uint8_t track = 0;
    std::uint8_t retarget = 0;
    std::int32_t type = E_CHARACTER_LOOK_TYPE_NORMAL;
    std::int32_t wait = 0;
};

struct HeadData {
    std::int32_t flag = 0;
    std::int32_t tracking = 0; //!< 1 while look or gaze tracking drives the head
    float targetRx = 0.0f, targetRy = 0.0f, targetRz = 0.0f;
    float work = 0.0f;
    float gain = 0.0f;
    std::int32_t lookType = E_CHARACTER_LOOK_TYPE_NORMAL; //!< the look or gaze type in force
    JointData first, second;
};

struct TurnData {
    std::int32_t request = 0;
    std::int32_t running = 0;
    float d = 0.0f; //!< degrees
    float targetHeading = 0.0f;
    float speed = 0.0f;
    std::int32_t type = E_CHARACTER_TURN_TYPE_SPIN;
    std::int32_t mode = E_CHARACTER_TURN_MODE_ABSOLUTE;
    std::int32_t wait = 0;
};

struct TumbleData {
    std::int32_t request = 0;
    std::int32_t running = 0;
    float rx = 0.0f, ry = 0.0f, rz = 0.0f;
    float speed = 0.0f;
    float work[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    std::int32_t settled = 0;
    JointData tilt;         //!< current tilt (positioning writes it)
    JointData previousTilt; //!< previous tilt and offset
    JointData output;       //!< the root's tilt and offset
    std::int32_t wait = 0;
};

struct OpenmouthData {
    std::int32_t request = 0;
    std::int32_t running = 0;
    float speed = 0.0f;
    float degree = 0.0f;
    JointData jaw;   //!< my is the jaw drop
    JointData skull; //!< rx is the skull rotation
    float level = 0.0f;
    std::int32_t wait = 0;
};

struct ExpressionData {
    std::int32_t request = 0;
    std::int32_t change = 0; //!< a change waits for the face morphing
    std::int32_t running = 0;
    float speed = 0.0f;
    float degree = 0.0f;
    std::int32_t type = E_CHARACTER_EXPRESSION_TYPE_NEUTRAL;
    std::int32_t wait = 0;
};

struct BlinkData {
    std::int32_t request = 0;
    std::int32_t running = 0;
    std::uint8_t switchOn = 0;
    float interval = 0.0f; //!< seconds, the "frequency" parameter
    float closedTime = 0.0f;
    float threshold = 0.0f;
    std::int32_t closingDue = 0;
    std::int32_t closed = 0;
};

struct ShakeData {
    std::int32_t request = 0;
    std::int32_t running = 0;
    std::uint8_t switchOn = 0;
    float degree = 0.0f;
    float work = 0.0f;
    JointData first;
    JointData shiver; //!< rx, ry carry the shiver
};

struct SwingData {
    std::int32_t request = 0;
    std::int32_t running = 0;
    std::int32_t fading = 0;
    std::int32_t switchOn = 0;
    float speed = 0.0f;
    float degree = 0.0f;
    float phase1 = 0.0f, phase2 = 0.0f, work = 0.0f;
    JointData chestSway;       //!< rx, ry, rz
    JointData hipSway;         //!< rz, mx, my
    JointData previousHipSway; //!< hipSway of the frame before
    JointData hipSwayChange;   //!< added to the root
    std::int32_t type = E_CHARACTER_SWING_TYPE_NORMAL;
    std::int32_t typeInForce = 0;
};

struct GrabData {
    std::int32_t request = 0;
    std::int32_t running = 0;
    Prop *prop = nullptr;
    std::int32_t work = 0;
    JointData arm[6]; //!< [0] the left upper arm's aim, [2] the elbow bend
};

//! A pose record: the pose action, the action layer and the wave's pose.
struct PoseData {
    std::int32_t request = 0;
    std::int32_t running = 0;
    std::int32_t isDefault = 0; //!< 1 = the target is the default pose
    PoseC *target = nullptr;
    float speed = 0.0f; //!< servo rate, or seconds for uniform and gravity
    std::int32_t type = E_CHARACTER_POSE_TYPE_SERVO;
    std::int32_t wait = 0;
    ManData poseLayer; //!< the joint values this record drives
};

//! A sequence record: pose sequences, actions and the wave.
struct SequencePoseData {
    std::int32_t request = 0;
    std::int32_t running = 0;
    std::int32_t nextStep = 0; //!< 1 = step `step` starts now
    SequencePose *sequence = nullptr;
    float speed = 0.0f;
    std::int32_t step = 0;
    std::int32_t wait = 0;
};

struct ActionData : SequencePoseData {
    std::int32_t spinSwitch = 0;
    std::int32_t spinning = 0;
    float spinAngle = 0.0f;
};

struct ByebyeData : SequencePoseData {
    std::int32_t unused[3] = {0, 0, 0};
};

struct MocapData {
    std::int32_t request = 0;
    std::int32_t flag = 0;
    std::int32_t running = 0;
    std::int32_t work = 0;
    float preResetTime = 0.0f;
    float resetTime = 0.0f;
    std::int32_t stopMode = E_CHARACTER_MOCAP_STOPMODE_REMAIN;
    float yScale = 0.0f, xzScale = 0.0f;
    float speed = 0.0f;
    std::int32_t repeat = 0;
    std::int32_t fromFrame = -1;
    std::int32_t toFrame = -1;
    std::uint8_t yDiff = 0;
    MotionCapture *motion = nullptr;
    float value = 0.0f;
    std::int32_t wait = 0;
    float working[10] = {};
    std::int32_t channelIndex = 0;
    std::uint8_t skip = 0;
    std::uint8_t jointIgnored[19] = {}; //!< per joint 0 (root) to 18 (jaw)
    std::uint8_t spare = 0;
};

struct MoveData {
    std::int32_t request = 0;
    std::int32_t running = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float rx = 0.0f, ry = 0.0f, rz = 0.0f;
    float speed = 0.0f;
    std::uint8_t given[6] = {}; //!< 1 for each of x, y, z, rx, ry, rz the move writes
    float vx = 0.0f, vy = 0.0f, vz = 0.0f, v0 = 0.0f;
    float ylevel = 0.0f, bounce = 0.0f, gravity = 0.0f;
    std::int32_t type = E_CHARACTER_MOVE_TYPE_SERVO;
    std::int32_t wait = 0;
};

//! Every action record of a character, in order. A character holds two: the current one and
//! the copy that Push saves.
struct MotionState {
    GaitData gait;
    WalkData walk;
    StepData step;
    StopData stop;
    SitData sit;
    StandData stand;
    JumpData jump;
    TalkData talk;
    TalkfileData talkfile;
    GestureData gesture;
    BowData bow;
    GazeData gaze;
    LookData look;
    HeadData head;
    TurnData turn;
    TumbleData tumble;
    OpenmouthData openmouth;
    ExpressionData expression;
    BlinkData blink;
    ShakeData shake;
    SwingData swing;
    GrabData grab;
    PoseData pose;
    SequencePoseData sequencepose;
    ActionData action;
    PoseData actionPose;
    ByebyeData byebye;
    PoseData byebyePose;
    MocapData mocap;
    MoveData move;
};

} // namespace qorv
