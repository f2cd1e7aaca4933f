// Locomotion: calcwalk turns the walk, step, stop, sit, stand and jump records into a gait
// request and steers a walk to its point; smachine, the gait state machine, moves the root,
// the leg joints of the pose layer and the swing angles from a phase that runs 0 to 1 a step.
#include <cmath>

#include "character/Character.h"
#include "character/Model.h"
#include "foundation/AngleConstants.h"

namespace qorv {

namespace {

const float kPi = 3.14159265f;
const float kDegToRad = kPi / 180.0f;
const float kPhaseUnit = Character::kGaitPhaseUnit;
const float kMaxPhaseStep = Character::kGaitMostPhasePerFrame;

// The gait states and requests.
enum : std::int32_t {
    kWalking = 1,
    kStartStep = 2,
    kStanding = 3,
    kStopStep = 4,
    kStepLead = 5,
    kStepClose = 6,
    kSittingDown = 7,
    kSeated = 8,
    kStandingUp = 9,
    kCrouch = 10,
    kFlight = 11,
    kLanding = 12,
    kApproach = 14,
    kApproachClose = 15,
};

enum : std::int32_t {
    kRequestNone = 0,
    kRequestWalk = 1,
    kRequestOneStep = 2,
    kRequestStep = 3,
    kRequestStop = 4,
    kRequestSit = 5,
    kRequestStand = 6,
    kRequestJump = 7,
    kRequestApproach = 9,
};

//! An angle of the law of cosines. A ratio of 1 or more is a leg at full reach (0); one of -1
//! or less a hip nearer the ankle than the bones' difference, folded shut; not a number, 0.
double CosineAngle(double ratio) {
    if (!(ratio < 1.0))
        return 0.0;
    return std::acos(ratio <= -1.0 ? -1.0 : ratio);
}

//! (dx, dz) in the frame of a character heading `heading` degrees: side, forward.
void ToOwnFrame(float dx, float dz, float heading, float &side, float &forward) {
    const float h = heading * kDegToRad;
    side = dx * std::cos(h) - dz * std::sin(h);
    forward = dx * std::sin(h) + dz * std::cos(h);
}

//! The direction from the root to a point in degrees, moved by whole turns when it lies more
//! than half a turn from the heading. The heading is not kept within one turn (turns and walks
//! add up), and a single turn's correction would then steer the long way round.
float DirectionTo(float dx, float dz, float heading) {
    const float direction = std::atan2(dx, dz) * kRadToDegFloatPi;
    return heading + FoldDegrees(direction - heading);
}

//! The three joints of one leg.
struct LegAngles {
    float hipRx, kneeRx, ankleRx;
};

//! The leg from the hip (forward f, height h) to the ankle (forward af, height ah), in the
//! leg's plane, with bones of length u (thigh) and l (shin). In double: near full reach the
//! angles change fast with the distance, and float ratios would move the planted foot.
LegAngles SolveLeg(float f, float h, float af, float ah, float u, float l) {
    const double dx = static_cast<double>(f) - af;
    const double dy = static_cast<double>(h) - ah;
    const double uu = static_cast<double>(u) * u;
    const double ll = static_cast<double>(l) * l;
    const double d2 = dx * dx + dy * dy;
    const double d = std::sqrt(d2);
    const double radToDeg = static_cast<double>(kRadToDegFloatPi);
    const double beta = CosineAngle((ll + d2 - uu) / (2.0 * d * l));
    const double theta = (std::atan2(dy, dx) - beta) * radToDeg - 90.0;
    const double kappa = CosineAngle((d2 - uu - ll) / (2.0 * u * l)) * radToDeg;
    return LegAngles{static_cast<float>(-(theta + kappa)), static_cast<float>(kappa),
                     static_cast<float>(theta)};
}

//! The phase a frame advances, at most kMaxPhaseStep.
float PhaseStep(const GaitData &gait, float frameTime) {
    const float dt = gait.gaitPhaseSpeed * frameTime;
    return dt > kMaxPhaseStep ? kMaxPhaseStep : dt;
}

//! The gait values of a walk or a step record go to the gait.
template <class Record> void TakeGaitValues(GaitData &gait, const Record &record, float k) {
    gait.gaitPhaseSpeed = record.speed * k;
    gait.gaitRaise = record.raise;
    gait.gaitUpdown = record.updown;
    gait.gaitChestSwing = record.chestSwing;
    gait.gaitArmSwing = record.armSwing;
    gait.gaitHipSwing = record.hipSwing;
    gait.gaitHeadSwing = record.headSwing;
    gait.gaitHipHeight = record.hipHeight;
}

//! A new step: its target in the character's own frame and the foot that swings.
void TakeStep(StepData &step, GaitData &gait, const JointData &root, float k) {
    step.request = 0;
    step.running = 1;
    gait.gaitRequest = kRequestStep;
    ToOwnFrame(step.targetX - root.mx, step.targetZ - root.mz, root.ry, gait.stepSide,
               gait.stepForward);
    if (step.type == E_CHARACTER_STEP_TYPE_CROSS)
        gait.swingFoot = gait.stepSide <= 0.0f ? 0 : 1;
    else
        gait.swingFoot = gait.stepSide > 0.0f ? 0 : 1;
    TakeGaitValues(gait, step, k);
}

//! A new walk to a point: one step onto it when it lies within a stride, else a walk.
void TakeWalkToPoint(WalkData &walk, GaitData &gait, const JointData &root) {
    const float dx = walk.targetX - root.mx;
    const float dz = walk.targetZ - root.mz;
    const float d = std::sqrt(dx * dx + dz * dz);
    if (walk.stride >= d) {
        // Within a stride: one step onto the point, no turning.
        walk.singleStep = 1;
        gait.gaitRequest = kRequestStep;
        ToOwnFrame(dx, dz, root.ry, gait.stepSide, gait.stepForward);
    } else {
        walk.singleStep = 0;
        gait.gaitRequest = kRequestWalk;
        gait.walkFinishing = 0;
        gait.gaitStride = walk.stride;
    }
}

//! A new walk of a number of steps; a negative count walks backward.
void TakeWalkBySteps(WalkData &walk, GaitData &gait) {
    walk.singleStep = 0;
    gait.walkFinishing = 0;
    if (walk.stepCount > 0) {
        gait.gaitStride = walk.stride;
    } else {
        // Backward: a negative stride and as many steps.
        gait.gaitStride = -walk.stride;
        walk.stepCount = -walk.stepCount;
    }
    gait.gaitRequest = walk.stepCount == 1 ? kRequestOneStep : kRequestWalk;
}

//! A walk to a point turns the heading towards it, and asks for the approach once within a
//! stride.
void SteerToPoint(const WalkData &walk, GaitData &gait, JointData &root, float frameTime) {
    const float dt = PhaseStep(gait, frameTime);
    // Above 1 the heading would overshoot the target direction, above 2 swing ever
    // wider: slow frames and long strides would then never arrive.
    float gain = dt * walk.stride * 3.0f;
    if (gain > 1.0f)
        gain = 1.0f;
    const float dx = walk.targetX - root.mx;
    const float dz = walk.targetZ - root.mz;
    const float d = std::sqrt(dx * dx + dz * dz);
    if (walk.stride < d) {
        root.ry += gain * (DirectionTo(dx, dz, root.ry) - root.ry);
    } else {
        gait.gaitRequest = kRequestApproach;
        gait.walkFinishing = 1;
    }
}

//! A walk of a number of steps asks for the stop step a step ahead: the step under way is
//! finished before it.
void CountSteps(const WalkData &walk, GaitData &gait) {
    const bool last =
        walk.stepCount == 1 ? gait.stepCounter == 1 : gait.stepCounter >= walk.stepCount - 1;
    if (last) {
        gait.gaitRequest = kRequestStop;
        gait.walkFinishing = 1;
    }
}

// ---- The gait states: what each makes of a frame, and where each goes when its step ends ----

//! What the gait works with in one frame.
struct GaitFrame {
    GaitData &gait;
    JointData &root;
    const BodyDimensions &body;
    const JumpData &jump;
    const WalkData &walk;
    bool turning; //!< a turn line took the heading from the jump
    float &baseHeight;
    float t;      //!< the phase, 0 to 1 over the step
    float hs;     //!< standing hip height over the ankle
    float hw;     //!< walking hip height
    float hsit;   //!< seated hip height
    float fsit;   //!< seated hip forward
    float crouch; //!< the jump's crouching hip height
    float stride;
    float lift; //!< the swinging foot's height
    float ease;
    float tri;
    float rise; //!< 0 to 2
    float fall; //!< 2 to 0
};

//! The frame's values from the phase and the body.
GaitFrame FrameOf(const MotionState &actions, GaitData &gait, JointData &root,
                  const BodyDimensions &body, float &baseHeight) {
    const float t = gait.gaitPhase;
    return GaitFrame{gait,
                     root,
                     body,
                     actions.jump,
                     actions.walk,
                     actions.jump.steersHeading == 0,
                     baseHeight,
                     t,
                     body.initposeHipLevel - body.lengthFoot,
                     gait.gaitHipHeight,
                     actions.sit.hipLevel,
                     actions.sit.hipPosition,
                     body.sitHipLevel,
                     gait.gaitStride,
                     gait.gaitRaise * std::sin(kPi * t),
                     std::sin(kPi * t / 2.0f),
                     t < 0.5f ? 2.0f * t : 2.0f - 2.0f * t,
                     1.0f - std::cos(kPi * t),
                     1.0f + std::cos(kPi * t)};
}

//! The motion of a state: hip height h, hip forward f and side offset over the stance foot;
//! the swinging foot's forward w, height r and side offset; the swing factor s; the root's
//! place x, z; the phase step dt.
struct GaitPose {
    float h = 0.0f;
    float w = 0.0f;
    float r = 0.0f;
    float side = 0.0f;
    float s = 0.0f;
    bool ownHip = false; //!< f is the state's own, not half the foot's
    float f = 0.0f;
    float x = 0.0f;
    float z = 0.0f;
    float dt = 0.0f;
};

void WalkingMotion(GaitFrame &g, GaitPose &p) {
    p.h = g.hw * (1.0f + g.gait.gaitUpdown * g.tri);
    p.w = (g.stride / 2.0f) * std::sin((g.t - 0.5f) * kPi / 1.3f) / std::sin(kPi / 2.6f);
    p.r = g.lift;
    p.s = g.t - 0.5f;
}

void StartStepMotion(GaitFrame &g, GaitPose &p) {
    p.h = g.hs + (g.hw - g.hs) * g.ease;
    p.w = (g.stride / 4.0f) * g.rise;
    p.r = g.lift;
    p.s = g.t / 2.0f;
}

void StopStepMotion(GaitFrame &g, GaitPose &p) {
    p.h = g.hw + (g.hs - g.hw) * g.ease;
    p.w = -(g.stride / 4.0f) * g.fall;
    p.r = g.lift;
    p.s = (g.t - 1.0f) / 2.0f;
}

void StepLeadMotion(GaitFrame &g, GaitPose &p) {
    p.h = g.hs + (g.hw - g.hs) * g.ease;
    p.w = (g.gait.stepForward / 2.0f) * g.rise;
    p.r = g.lift;
    p.side = (g.gait.stepSide / 2.0f) * g.rise;
    p.s = g.t / 2.0f;
}

void StepCloseMotion(GaitFrame &g, GaitPose &p) {
    p.h = g.hw + (g.hs - g.hw) * g.ease;
    p.w = -(g.gait.stepForward / 2.0f) * g.fall;
    p.r = g.lift;
    p.side = -(g.gait.stepSide / 2.0f) * g.fall;
    p.s = (g.t - 1.0f) / 2.0f;
}

void ApproachMotion(GaitFrame &g, GaitPose &p) {
    p.h = g.hw * (1.0f + g.gait.gaitUpdown * std::sin(kPi * g.t));
    p.w = (g.gait.approachForward / 2.0f) * g.rise - g.stride / 2.0f;
    p.r = g.lift;
    p.side = (g.gait.approachSide / 2.0f) * g.rise;
    p.s = g.t - 0.5f;
}

void ApproachCloseMotion(GaitFrame &g, GaitPose &p) {
    p.h = g.hw + (g.hs - g.hw) * g.ease;
    p.w = -(g.gait.approachForward - g.stride / 2.0f) * g.fall / 2.0f;
    p.r = g.lift;
    p.side = -(g.gait.approachSide / 2.0f) * g.fall;
    p.s = (g.t - 1.0f) / 2.0f;
}

void StandingMotion(GaitFrame &, GaitPose &p) {
    p.dt = 0.0f;
}

void SittingDownMotion(GaitFrame &g, GaitPose &p) {
    p.h = g.hs + (g.hsit - g.hs) * g.t;
    p.f = g.fsit * g.t;
    p.ownHip = true;
}

void SeatedMotion(GaitFrame &g, GaitPose &p) {
    p.h = g.hsit;
    p.f = g.fsit;
    p.ownHip = true;
    p.dt = 0.0f;
}

void StandingUpMotion(GaitFrame &g, GaitPose &p) {
    p.h = g.hsit + (g.hs - g.hsit) * g.t;
    p.f = (1.0f - g.t) * g.fsit;
    p.ownHip = true;
}

void CrouchMotion(GaitFrame &g, GaitPose &p) {
    p.h = g.hs + (g.crouch - g.hs) * g.t;
    g.gait.jumpBaseHeight = g.baseHeight;
}

void FlightMotion(GaitFrame &g, GaitPose &p) {
    const float t = g.t;
    const JumpData &jump = g.jump;
    const float arc = std::sin(kPi * t);
    if (t < 0.5f)
        g.baseHeight = g.gait.jumpBaseHeight + jump.flightHeight * arc;
    else
        g.baseHeight = jump.flightLanding +
                       (g.gait.jumpBaseHeight + jump.flightHeight - jump.flightLanding) * arc;
    p.x = t * jump.flightX + (1.0f - t) * jump.startX;
    p.z = t * jump.flightZ + (1.0f - t) * jump.startZ;
    if (!g.turning)
        g.root.ry = t * jump.flightHeading + (1.0f - t) * jump.startHeading;
}

void LandingMotion(GaitFrame &g, GaitPose &p) {
    const float t = g.t;
    p.h = t < 0.5f ? g.hs + 2.0f * t * (g.crouch - g.hs)
                   : 2.0f * g.crouch - g.hs + 2.0f * t * (g.hs - g.crouch);
    p.dt *= 3.0f;
    g.baseHeight = g.jump.flightLanding;
    p.x = g.jump.flightX;
    p.z = g.jump.flightZ;
    if (!g.turning)
        g.root.ry = g.jump.flightHeading;
}

//! The hip's place over the stance foot once the state changes.
void HipAt(GaitData &gait, float forward, float side) {
    gait.prevHipForward = forward;
    gait.prevHipSide = side;
}

//! The end of a walking or starting step: walk on, approach the point or stop.
void WalkStepEnd(GaitFrame &g, GaitPose &) {
    GaitData &gait = g.gait;
    const float quarter = g.stride / 4.0f;
    ++gait.stepCounter;
    HipAt(gait, -quarter, 0.0f);
    if (gait.gaitRequest == kRequestWalk) {
        gait.gaitState = kWalking;
    } else if (gait.gaitRequest == kRequestApproach) {
        gait.gaitState = kApproach;
        // From the root as the frame found it: the swinging foot comes down on the point,
        // the closing foot beside it.
        ToOwnFrame(g.walk.targetX - g.root.mx, g.walk.targetZ - g.root.mz, g.root.ry,
                   gait.approachSide, gait.approachForward);
        gait.approachForward += quarter;
    } else {
        gait.gaitState = kStopStep;
    }
}

void ToStanding(GaitFrame &g, GaitPose &) {
    g.gait.gaitState = kStanding;
    HipAt(g.gait, 0.0f, 0.0f);
}

void CrouchEnd(GaitFrame &g, GaitPose &) {
    g.gait.gaitState = kFlight;
    HipAt(g.gait, 0.0f, 0.0f);
}

void StepLeadEnd(GaitFrame &g, GaitPose &) {
    g.gait.gaitState = kStepClose;
    HipAt(g.gait, -g.gait.stepForward / 2.0f, -g.gait.stepSide / 2.0f);
}

void StepCloseEnd(GaitFrame &g, GaitPose &p) {
    ToStanding(g, p);
    if (g.gait.gaitRequest == kRequestStep)
        g.gait.gaitRequest = kRequestNone;
}

//! Seated: the hip the rest of the way back (the legs take the seated rest pose after).
void SittingDownEnd(GaitFrame &g, GaitPose &p) {
    g.gait.gaitState = kSeated;
    HipAt(g.gait, g.fsit, 0.0f);
    const float heading = g.root.ry * kDegToRad;
    const float rest = g.fsit - p.f;
    const BodyDimensions &body = g.body;
    g.root.my = g.hsit + body.lengthFoot + g.baseHeight + body.rootLevel - body.initposeHipLevel;
    g.root.mx = p.x + std::sin(heading) * rest;
    g.root.mz = p.z + std::cos(heading) * rest;
}

void FlightEnd(GaitFrame &g, GaitPose &p) {
    g.gait.gaitState = kLanding;
    HipAt(g.gait, 0.0f, 0.0f);
    p.x = g.jump.flightX;
    p.z = g.jump.flightZ;
}

void LandingEnd(GaitFrame &g, GaitPose &p) {
    ToStanding(g, p);
    if (g.gait.gaitRequest == kRequestJump)
        g.gait.gaitRequest = kRequestNone;
}

void ApproachEnd(GaitFrame &g, GaitPose &) {
    g.gait.gaitState = kApproachClose;
    HipAt(g.gait, g.stride / 4.0f - g.gait.approachForward / 2.0f, -g.gait.approachSide / 2.0f);
}

//! One gait state: its motion over the step, and what happens when the step ends (none: the
//! state stays).
struct GaitStateRow {
    std::int32_t state;
    void (*motion)(GaitFrame &, GaitPose &);
    void (*end)(GaitFrame &, GaitPose &);
};

const GaitStateRow kGaitStates[] = {
    {kWalking, WalkingMotion, WalkStepEnd},
    {kStartStep, StartStepMotion, WalkStepEnd},
    {kStanding, StandingMotion, nullptr},
    {kStopStep, StopStepMotion, ToStanding},
    {kStepLead, StepLeadMotion, StepLeadEnd},
    {kStepClose, StepCloseMotion, StepCloseEnd},
    {kSittingDown, SittingDownMotion, SittingDownEnd},
    {kSeated, SeatedMotion, nullptr},
    {kStandingUp, StandingUpMotion, ToStanding},
    {kCrouch, CrouchMotion, CrouchEnd},
    {kFlight, FlightMotion, FlightEnd},
    {kLanding, LandingMotion, LandingEnd},
    {kApproach, ApproachMotion, ApproachEnd},
    {kApproachClose, ApproachCloseMotion, ToStanding},
};

//! The row of a state; null for a state the gait does not know (before casting).
const GaitStateRow *GaitState(std::int32_t state) {
    for (const GaitStateRow &row : kGaitStates) {
        if (row.state == state)
            return &row;
    }
    return nullptr;
}

//! A request starts its motion from standing or seated only; seated, anything but a sit
//! first stands the character up, and the request waits for standing.
void StartRequested(GaitData &gait) {
    std::int32_t &state = gait.gaitState;
    const std::int32_t request = gait.gaitRequest;
    if (state == kStanding) {
        if (request == kRequestWalk || request == kRequestOneStep)
            state = kStartStep;
        else if (request == kRequestSit)
            state = kSittingDown;
        else if (request == kRequestStep)
            state = kStepLead;
        else if (request == kRequestJump)
            state = kCrouch;
    } else if (state == kSeated) {
        if (request == kRequestWalk || request == kRequestOneStep || request == kRequestStep ||
            request == kRequestStand || request == kRequestJump)
            state = kStandingUp;
    }
}

//! The phase; past 1 the step ends (the overshoot is dropped), the legs change over and the
//! state goes on to its next. Whether the step ended.
bool AdvancePhase(const GaitStateRow *row, GaitFrame &g, GaitPose &p) {
    float phase = g.t + p.dt;
    const bool ended = phase > 1.0f;
    if (ended) {
        phase = 0.0f;
        g.gait.swingFoot = g.gait.swingFoot == 0 ? 1 : 0;
        if (row != nullptr && row->end != nullptr)
            row->end(g, p);
    }
    g.gait.gaitPhase = phase;
    return ended;
}

//! The swing angles of the frame: they follow the swinging leg's side.
struct SwingAngles {
    float armLeft, armRight, chest, head;
};

SwingAngles SwingOf(const GaitData &gait, std::int32_t swingFoot, float s) {
    const float sigma = swingFoot == 0 ? 1.0f : -1.0f;
    return SwingAngles{sigma * s * gait.gaitArmSwing, -sigma * s * gait.gaitArmSwing,
                       sigma * s * gait.gaitChestSwing, sigma * s * gait.gaitHeadSwing};
}

//! The root follows the hip over the stance foot, along the heading.
void FollowHip(GaitData &gait, const JointData &root, GaitPose &p, float sd) {
    const float heading = root.ry * kDegToRad;
    const float df = p.f - gait.prevHipForward;
    const float ds = sd - gait.prevHipSide;
    p.x += std::sin(heading) * df + std::cos(heading) * ds;
    p.z += std::cos(heading) * df - std::sin(heading) * ds;
    gait.prevHipForward = p.f;
    gait.prevHipSide = sd;
}

//! The legs of a frame and their common side angle.
struct GaitLegs {
    LegAngles swing, stance;
    float phi;
};

//! The legs: the stance ankle at (0, 0), the swinging one at (w, r); the side angle is one
//! value for both legs.
GaitLegs SolveLegs(const GaitPose &p, float sd, const BodyDimensions &body) {
    const float u = body.lengthLegUpper;
    const float l = body.lengthLegLower;
    return GaitLegs{SolveLeg(p.f, p.h, p.w, p.r, u, l), SolveLeg(p.f, p.h, 0.0f, 0.0f, u, l),
                    std::atan2(sd, p.h) * kRadToDegFloatPi};
}

//! Both legs of the frame in the pose layer: swinging and stance legs lean to opposite
//! sides; the knees only bend.
void PlaceLegs(ManData &layer, std::int32_t swingFoot, const GaitLegs &solved) {
    const LegAngles &swingLeg = solved.swing;
    const LegAngles &stanceLeg = solved.stance;
    const float phi = solved.phi;
    const std::int32_t swingHip = swingFoot == 0 ? E_JOINT_LHIP : E_JOINT_RHIP;
    const std::int32_t stanceHip = swingFoot == 0 ? E_JOINT_RHIP : E_JOINT_LHIP;
    const struct {
        std::int32_t hip;
        const LegAngles &angles;
        float side;
    } legs[2] = {{swingHip, swingLeg, phi}, {stanceHip, stanceLeg, -phi}};
    for (const auto &leg : legs) {
        JointData &hipJoint = layer.joints[leg.hip];
        hipJoint.rx = leg.angles.hipRx;
        hipJoint.ry = 0.0f;
        hipJoint.rz = leg.side;
        layer.joints[leg.hip + 1].rx = leg.angles.kneeRx;
        JointData &ankle = layer.joints[leg.hip + 2];
        ankle.rx = leg.angles.ankleRx;
        ankle.ry = 0.0f;
        ankle.rz = -leg.side;
    }
}

} // namespace

void Character::calcwalk() {
    GaitData &gait = actions.gait;
    WalkData &walk = actions.walk;
    JointData &root = manData.joints[E_JOINT_ROOT];
    const float k = GaitParameter("walk_speed") * kPhaseUnit;
    // Lying, the legs' lines wait untaken: a walk measured from the fallen body would go wrong.
    if (gettingUp())
        return;
    // The gait, not a motion capture, holds the root's height from the walk line on.
    if (walk.request == 1)
        mocapMix.mocapDrivesRoot = 0;
    if (legsToRest(k)) {
        // Nothing is taken up yet, and the walk asked for does not steer the legs it waits for.
    } else {
        if (actions.step.request == 1) {
            TakeStep(actions.step, gait, root, k);
            TakeLegs(E_LEGS_STEP);
        }
        if (walk.request == 1) {
            walk.request = 0;
            walk.running = 1;
            if (walk.bySteps == 0)
                TakeWalkToPoint(walk, gait, root);
            else
                TakeWalkBySteps(walk, gait);
            gait.stepCounter = 0;
            TakeGaitValues(gait, walk, k);
            TakeLegs(E_LEGS_WALK);
        }
    }
    // Walk control: steer to the point, or count the steps; the walk ends at rest.
    if (walk.singleStep == 0 && walk.request == 0) {
        if (walk.running == 1 && walk.bySteps == 0)
            SteerToPoint(walk, gait, root, frameTime);
        else if (walk.running == 1)
            CountSteps(walk, gait);
        if (gait.walkFinishing == 1 && (gait.gaitState == kStanding || gait.gaitState == kSeated)) {
            walk.running = 0;
            gait.walkFinishing = 0;
        }
    }
    takePostureRequests(k);
    smachine();
    endGaitCommands();
}

void Character::takePostureRequests(float k) {
    // Each request takes the legs from what held them; of several in one frame the last wins.
    GaitData &gait = actions.gait;
    if (actions.stop.request == 1) {
        actions.stop.request = 0;
        actions.stop.running = 1;
        gait.gaitRequest = kRequestStop;
        TakeLegs(E_LEGS_STOP);
    }
    if (actions.sit.request == 1) {
        actions.sit.request = 0;
        actions.sit.running = 1;
        gait.gaitRequest = kRequestSit;
        gait.gaitPhaseSpeed = actions.sit.speed * k;
        TakeLegs(E_LEGS_SIT);
    }
    if (actions.stand.request == 1) {
        actions.stand.request = 0;
        actions.stand.running = 1;
        gait.gaitRequest = kRequestStand;
        gait.gaitPhaseSpeed = actions.stand.speed * k;
        TakeLegs(E_LEGS_STAND);
    }
    if (actions.jump.request == 1 && actions.gait.gaitState == kStanding)
        takeJump(k);
}

bool Character::legsToRest(float k) {
    GaitData &gait = actions.gait;
    const bool asked =
        actions.walk.request == 1 || actions.step.request == 1 || actions.jump.request == 1;
    // Standing, or before casting (no state the gait knows), the request is taken at once.
    if (!asked || gait.gaitState == kStanding || GaitState(gait.gaitState) == nullptr)
        return false;
    gait.walkFinishing = 0;
    if (gait.gaitState == kSeated) {
        // Up at the pace of what waits for it.
        const float speed = actions.walk.request == 1   ? actions.walk.speed
                            : actions.step.request == 1 ? actions.step.speed
                                                        : actions.jump.speed * 0.5f;
        gait.gaitRequest = kRequestStand;
        gait.gaitPhaseSpeed = speed * k;
    } else {
        // The step under way ends as a closing step; sitting down ends seated, and a jump lands.
        gait.gaitRequest = kRequestStop;
    }
    return true;
}

bool Character::tumbleWaitsForLegs() {
    const std::int32_t state = actions.gait.gaitState;
    if (state == kSittingDown || state == kStandingUp || state == kCrouch || state == kFlight ||
        state == kLanding)
        return true;
    if (state != kStanding && state != kSeated && GaitState(state) != nullptr)
        feetTogether();
    return false;
}

void Character::takeJump(float k) {
    JumpData &jump = actions.jump;
    const JointData &root = manData.joints[E_JOINT_ROOT];
    jump.request = 0;
    jump.running = 1;
    actions.gait.gaitRequest = kRequestJump;
    actions.gait.gaitPhaseSpeed = jump.speed * k * 0.5f;
    jump.startX = root.mx;
    jump.startHeight = baseHeight;
    jump.startZ = root.mz;
    jump.startHeading = root.ry;
    if (jump.relative != 0) {
        jump.targetX = jump.givenX + root.mx;
        jump.landingHeight = jump.givenY + baseHeight;
        jump.targetZ = jump.givenZ + root.mz;
        jump.targetHeading = jump.givenD + root.ry;
    }
    jump.flightX = jump.targetX;
    jump.flightZ = jump.targetZ;
    jump.flightHeading = jump.targetHeading;
    jump.flightLanding = jump.landingHeight;
    jump.flightHeight = jump.height;
    jump.steersHeading = 1;
    TakeLegs(E_LEGS_JUMP);
}

void Character::endGaitCommands() {
    // The commands end once the gait is at rest. A stop ends at either rest: seated, the gait
    // has nothing to bring to rest, and a stop that waited for standing would never end.
    const GaitData &gait = actions.gait;
    WalkData &walk = actions.walk;
    const bool standing = gait.gaitState == kStanding;
    const bool atRest = standing || gait.gaitState == kSeated;
    // A request not yet taken up (the legs on their way to rest) keeps its action running.
    if (walk.singleStep == 1 && standing && walk.request == 0)
        walk.running = 0;
    if (actions.stop.running == 1 && atRest) {
        walk.running = 0;
        actions.stop.running = 0;
    }
    if (actions.step.running == 1 && standing && actions.step.request == 0) {
        walk.running = 0;
        actions.step.running = 0;
    }
    if (gait.gaitState == kSeated)
        actions.sit.running = 0;
    if (standing) {
        actions.stand.running = 0;
        if (actions.jump.request == 0)
            actions.jump.running = 0;
    }
}

bool Character::lying() const {
    const TumbleData &tumble = actions.tumble;
    const float leanMost = 1.0f; // degrees: a tumble ends within one of its target
    return std::fabs(tumble.tilt.rx) >= leanMost || std::fabs(tumble.tilt.rz) >= leanMost;
}

bool Character::gettingUp() {
    const GaitData &gait = actions.gait;
    const bool legsMove =
        actions.walk.request == 1 || actions.step.request == 1 || actions.jump.request == 1;
    if (gait.gaitState != kStanding || !legsMove)
        return false;
    TumbleData &tumble = actions.tumble;
    const bool risingAlready = tumble.running == 1 && tumble.rx == 0.0f && tumble.rz == 0.0f;
    if (risingAlready)
        return true;
    if (!lying() && tumble.running == 0)
        return false;
    // Lying, or falling: up first, as a seated character stands up before it walks.
    tumble.request = 1;
    tumble.running = 1;
    tumble.rx = 0.0f;
    tumble.ry = 0.0f;
    tumble.rz = 0.0f;
    tumble.speed = Speed(1.0f, false);
    return true;
}

namespace {

//! The pose a state's motion starts from in this frame: the root where it stands.
GaitPose StartPose(const GaitFrame &frame, const GaitData &gait, const JointData &root,
                   float frameTime) {
    GaitPose pose;
    pose.h = frame.hs;
    pose.x = root.mx;
    pose.z = root.mz;
    pose.dt = PhaseStep(gait, frameTime);
    return pose;
}

} // namespace

void Character::smachine() {
    GaitData &gait = actions.gait;
    JointData &root = manData.joints[E_JOINT_ROOT];
    const BodyDimensions &body = bodyDimensions;
    if (model)
        model->description.justCast = 0;
    StartRequested(gait);

    const GaitStateRow *row = GaitState(gait.gaitState);
    const auto start = [&](const GaitFrame &frame) {
        return StartPose(frame, gait, root, frameTime);
    };
    if (row && row->end) {
        // The frame in which a step ends shows the step's end: the next state starts from
        // there, and a pose short of it would leave the rest of the step untaken (a step and
        // each stride of a walk fell short by what the last frame's phase left over).
        GaitFrame probe = FrameOf(actions, gait, root, body, baseHeight);
        GaitPose ahead = start(probe);
        row->motion(probe, ahead);
        if (gait.gaitPhase + ahead.dt > 1.0f)
            gait.gaitPhase = 1.0f;
    }
    GaitFrame g = FrameOf(actions, gait, root, body, baseHeight);
    GaitPose p = start(g);
    if (row)
        row->motion(g, p);
    if (!p.ownHip)
        p.f = p.w / 2.0f;
    const float sd = p.side / 2.0f;

    const GaitLegs legs = SolveLegs(p, sd, body);
    const std::int32_t swingFoot = gait.swingFoot;
    const SwingAngles swing = SwingOf(gait, swingFoot, p.s);
    FollowHip(gait, root, p, sd);
    const float y = p.h + body.lengthFoot + baseHeight + body.rootLevel - body.initposeHipLevel;

    const bool ended = AdvancePhase(row, g, p);
    if (ended)
        restLegs();
    if (gait.gaitState == kStanding || gait.gaitState == kSeated) {
        // A step that comes to rest in this frame still takes its last stretch (seated, the
        // state's end has placed the root).
        if (ended && gait.gaitState == kStanding) {
            root.mx = p.x;
            root.mz = p.z;
        }
        return;
    }
    root.mx = p.x;
    root.my = y;
    root.mz = p.z;
    PlaceLegs(actions.pose.poseLayer, swingFoot, legs);
    gait.armSwingLeft() = swing.armLeft;
    gait.armSwingRight() = swing.armRight;
    gait.chestSwingAngle() = swing.chest;
    gait.headSwingAngle() = swing.head;
}

void Character::restLegs() {
    const GaitData &gait = actions.gait;
    if (gait.gaitState == kSeated) {
        SetLegs(defaultpose(E_CHARACTER_LOCATE_POSTURE_SITTING, actions.sit.hipLevel,
                            -actions.sit.hipPosition));
    } else if (gait.gaitState == kStanding) {
        SetLegs(defaultpose(E_CHARACTER_LOCATE_POSTURE_STANDING, 0.0f, 0.0f));
        manData.joints[E_JOINT_ROOT].my = bodyDimensions.rootLevel + baseHeight;
    }
}

void Character::SetLegs(const ManData &pose) {
    ManData &layer = actions.pose.poseLayer;
    for (std::int32_t joint = E_JOINT_LHIP; joint <= E_JOINT_RANKLE; ++joint) {
        layer.joints[joint].rx = pose.joints[joint].rx;
        layer.joints[joint].ry = pose.joints[joint].ry;
        layer.joints[joint].rz = pose.joints[joint].rz;
    }
}

} // namespace qorv
