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
//! Phase per 1/60 s for a speed of 1 and a "walk_speed" of 1.
const float kPhaseUnit = 0.0494f;
//! The most phase a frame may advance.
const float kMaxPhaseStep = 0.9f;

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
    float difference = std::fmod(direction - heading, 360.0f);
    if (difference > 180.0f)
        difference -= 360.0f;
    else if (difference < -180.0f)
        difference += 360.0f;
    return heading + difference;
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

} // namespace

void Character::calcwalk() {
    GaitData &gait = actions.gait;
    WalkData &walk = actions.walk;
    StepData &step = actions.step;
    JointData &root = manData.joints[E_JOINT_ROOT];
    const float k = GaitParameter("walk_speed") * kPhaseUnit;

    // A new step.
    if (step.request == 1) {
        step.request = 0;
        step.running = 1;
        gait.gaitRequest = kRequestStep;
        ToOwnFrame(step.targetX - root.mx, step.targetZ - root.mz, root.ry, gait.stepSide,
                   gait.stepForward);
        if (step.type == E_CHARACTER_STEP_TYPE_CROSS)
            gait.swingFoot = gait.stepSide <= 0.0f ? 0 : 1;
        else
            gait.swingFoot = gait.stepSide > 0.0f ? 0 : 1;
        gait.gaitPhaseSpeed = step.speed * k;
        gait.gaitRaise = step.raise;
        gait.gaitUpdown = step.updown;
        gait.gaitChestSwing = step.chestSwing;
        gait.gaitArmSwing = step.armSwing;
        gait.gaitHipSwing = step.hipSwing;
        gait.gaitHeadSwing = step.headSwing;
        gait.gaitHipHeight = step.hipHeight;
    }

    // A new walk.
    if (walk.request == 1) {
        walk.request = 0;
        walk.running = 1;
        // The gait, not a motion capture, holds the root's height from now on.
        mocapMix.mocapDrivesRoot = 0;
        if (walk.bySteps == 0) {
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
        } else {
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
        gait.stepCounter = 0;
        gait.gaitPhaseSpeed = walk.speed * k;
        gait.gaitRaise = walk.raise;
        gait.gaitUpdown = walk.updown;
        gait.gaitChestSwing = walk.chestSwing;
        gait.gaitArmSwing = walk.armSwing;
        gait.gaitHipSwing = walk.hipSwing;
        gait.gaitHeadSwing = walk.headSwing;
        gait.gaitHipHeight = walk.hipHeight;
    }

    // Walk control: steer to the point, or count the steps; the walk ends at rest.
    if (walk.singleStep == 0) {
        if (walk.running == 1 && walk.bySteps == 0) {
            float dt = gait.gaitPhaseSpeed * frameTime;
            if (dt > kMaxPhaseStep)
                dt = kMaxPhaseStep;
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
        } else if (walk.running == 1) {
            // Decided a step ahead: the step under way is finished before the stop step.
            const bool last = walk.stepCount == 1 ? gait.stepCounter == 1
                                                  : gait.stepCounter >= walk.stepCount - 1;
            if (last) {
                gait.gaitRequest = kRequestStop;
                gait.walkFinishing = 1;
            }
        }
        if (gait.walkFinishing == 1 && (gait.gaitState == kStanding || gait.gaitState == kSeated)) {
            walk.running = 0;
            gait.walkFinishing = 0;
        }
    }

    // Stop, sit, stand and jump; a later one overrides an earlier one of the same frame. The
    // one overridden never runs, so its flag must not stay: a sit waits for seated, and a stop
    // for standing, which a sit never reaches.
    const bool stopThisFrame = actions.stop.request == 1;
    const bool sitThisFrame = actions.sit.request == 1;
    if (actions.stop.request == 1) {
        actions.stop.request = 0;
        actions.stop.running = 1;
        gait.gaitRequest = kRequestStop;
        walk.running = 0;
        gait.walkFinishing = 0;
    }
    if (actions.sit.request == 1) {
        actions.sit.request = 0;
        if (stopThisFrame)
            actions.stop.running = 0;
        actions.sit.running = 1;
        gait.gaitRequest = kRequestSit;
        gait.gaitPhaseSpeed = actions.sit.speed * k;
        walk.running = 0;
        gait.walkFinishing = 0;
    }
    if (actions.stand.request == 1) {
        actions.stand.request = 0;
        actions.stand.running = 1;
        gait.gaitRequest = kRequestStand;
        gait.gaitPhaseSpeed = actions.stand.speed * k;
        if (sitThisFrame)
            actions.sit.running = 0;
    }
    JumpData &jump = actions.jump;
    if (jump.request == 1) {
        jump.request = 0;
        jump.running = 1;
        if (sitThisFrame)
            actions.sit.running = 0;
        gait.gaitRequest = kRequestJump;
        gait.gaitPhaseSpeed = jump.speed * k * 0.5f;
        jump.startX = root.mx;
        jump.startHeight = baseHeight;
        jump.startZ = root.mz;
        jump.startHeading = root.ry;
        walk.running = 0;
        gait.walkFinishing = 0;
        step.running = 0;
    }

    smachine();

    // The commands end once the gait is at rest.
    const bool standing = gait.gaitState == kStanding;
    if (walk.singleStep == 1 && standing)
        walk.running = 0;
    if (actions.stop.running == 1 && standing) {
        walk.running = 0;
        actions.stop.running = 0;
    }
    if (step.running == 1 && standing) {
        walk.running = 0;
        step.running = 0;
    }
    if (gait.gaitState == kSeated)
        actions.sit.running = 0;
    if (standing) {
        actions.stand.running = 0;
        jump.running = 0;
    }
}

void Character::smachine() {
    GaitData &gait = actions.gait;
    JointData &root = manData.joints[E_JOINT_ROOT];
    const BodyDimensions &body = bodyDimensions;
    const JumpData &jump = actions.jump;
    if (model)
        model->description.justCast = 0;

    float dt = gait.gaitPhaseSpeed * frameTime;
    if (dt > kMaxPhaseStep)
        dt = kMaxPhaseStep;

    // A request starts its motion from standing or seated only; seated, anything but a sit
    // first stands the character up, and the request waits for standing.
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

    // The motion of the state: hip height h, hip forward f and side sd over the stance foot;
    // the swinging foot's forward w, height r and side offset side; the swing factor s.
    const float t = gait.gaitPhase;
    const float hs = body.initposeHipLevel - body.lengthFoot;
    const float hw = gait.gaitHipHeight;
    const float hsit = actions.sit.hipLevel;
    const float fsit = actions.sit.hipPosition;
    const float crouch = body.sitHipLevel;
    const float stride = gait.gaitStride;
    const float lift = gait.gaitRaise * std::sin(kPi * t);
    const float ease = std::sin(kPi * t / 2.0f);
    const float tri = t < 0.5f ? 2.0f * t : 2.0f - 2.0f * t;
    const float rise = 1.0f - std::cos(kPi * t); // 0 to 2
    const float fall = 1.0f + std::cos(kPi * t); // 2 to 0
    float h = hs;
    float w = 0.0f;
    float r = 0.0f;
    float side = 0.0f;
    float s = 0.0f;
    bool ownHip = false; // f is the state's own, not half the foot's
    float f = 0.0f;
    float x = root.mx;
    float z = root.mz;
    switch (state) {
    case kWalking:
        h = hw * (1.0f + gait.gaitUpdown * tri);
        w = (stride / 2.0f) * std::sin((t - 0.5f) * kPi / 1.3f) / std::sin(kPi / 2.6f);
        r = lift;
        s = t - 0.5f;
        break;
    case kStartStep:
        h = hs + (hw - hs) * ease;
        w = (stride / 4.0f) * rise;
        r = lift;
        s = t / 2.0f;
        break;
    case kStopStep:
        h = hw + (hs - hw) * ease;
        w = -(stride / 4.0f) * fall;
        r = lift;
        s = (t - 1.0f) / 2.0f;
        break;
    case kStepLead:
        h = hs + (hw - hs) * ease;
        w = (gait.stepForward / 2.0f) * rise;
        r = lift;
        side = (gait.stepSide / 2.0f) * rise;
        s = t / 2.0f;
        break;
    case kStepClose:
        h = hw + (hs - hw) * ease;
        w = -(gait.stepForward / 2.0f) * fall;
        r = lift;
        side = -(gait.stepSide / 2.0f) * fall;
        s = (t - 1.0f) / 2.0f;
        break;
    case kApproach:
        h = hw * (1.0f + gait.gaitUpdown * std::sin(kPi * t));
        w = (gait.approachForward / 2.0f) * rise - stride / 2.0f;
        r = lift;
        side = (gait.approachSide / 2.0f) * rise;
        s = t - 0.5f;
        break;
    case kApproachClose:
        h = hw + (hs - hw) * ease;
        w = -(gait.approachForward - stride / 2.0f) * fall / 2.0f;
        r = lift;
        side = -(gait.approachSide / 2.0f) * fall;
        s = (t - 1.0f) / 2.0f;
        break;
    case kStanding:
        dt = 0.0f;
        break;
    case kSittingDown:
        h = hs + (hsit - hs) * t;
        f = fsit * t;
        ownHip = true;
        break;
    case kSeated:
        h = hsit;
        f = fsit;
        ownHip = true;
        dt = 0.0f;
        break;
    case kStandingUp:
        h = hsit + (hs - hsit) * t;
        f = (1.0f - t) * fsit;
        ownHip = true;
        break;
    case kCrouch:
        h = hs + (crouch - hs) * t;
        gait.jumpBaseHeight = baseHeight;
        break;
    case kFlight: {
        const float arc = std::sin(kPi * t);
        if (t < 0.5f)
            baseHeight = gait.jumpBaseHeight + jump.height * arc;
        else
            baseHeight =
                jump.landingHeight + (gait.jumpBaseHeight + jump.height - jump.landingHeight) * arc;
        x = t * jump.targetX + (1.0f - t) * jump.startX;
        z = t * jump.targetZ + (1.0f - t) * jump.startZ;
        root.ry = t * jump.targetHeading + (1.0f - t) * jump.startHeading;
        break;
    }
    case kLanding:
        h = t < 0.5f ? hs + 2.0f * t * (crouch - hs)
                     : 2.0f * crouch - hs + 2.0f * t * (hs - crouch);
        dt *= 3.0f;
        baseHeight = jump.landingHeight;
        x = jump.targetX;
        z = jump.targetZ;
        root.ry = jump.targetHeading;
        break;
    default:
        break;
    }
    if (!ownHip)
        f = w / 2.0f;
    const float sd = side / 2.0f;

    // The legs: the stance ankle at (0, 0), the swinging one at (w, r); the side angle is one
    // value for both legs.
    const float u = body.lengthLegUpper;
    const float l = body.lengthLegLower;
    const LegAngles swingLeg = SolveLeg(f, h, w, r, u, l);
    const LegAngles stanceLeg = SolveLeg(f, h, 0.0f, 0.0f, u, l);
    const float phi = std::atan2(sd, h) * kRadToDegFloatPi;

    // The swing angles follow the swinging leg's side.
    const float sigma = gait.swingFoot == 0 ? 1.0f : -1.0f;
    const float armLeft = sigma * s * gait.gaitArmSwing;
    const float armRight = -sigma * s * gait.gaitArmSwing;
    const float chest = sigma * s * gait.gaitChestSwing;
    const float head = sigma * s * gait.gaitHeadSwing;

    // The root follows the hip over the stance foot, along the heading.
    const float heading = root.ry * kDegToRad;
    const float df = f - gait.prevHipForward;
    const float ds = sd - gait.prevHipSide;
    x += std::sin(heading) * df + std::cos(heading) * ds;
    z += std::cos(heading) * df - std::sin(heading) * ds;
    gait.prevHipForward = f;
    gait.prevHipSide = sd;
    const float y = h + body.lengthFoot + baseHeight + body.rootLevel - body.initposeHipLevel;
    const std::int32_t swingFoot = gait.swingFoot;

    // The phase; past 1 the step ends (the overshoot is dropped) and the legs change over.
    float phase = t + dt;
    if (phase > 1.0f) {
        phase = 0.0f;
        gait.swingFoot = gait.swingFoot == 0 ? 1 : 0;
        const float quarter = stride / 4.0f;
        switch (state) {
        case kWalking:
        case kStartStep:
            ++gait.stepCounter;
            gait.prevHipForward = -quarter;
            gait.prevHipSide = 0.0f;
            if (gait.gaitRequest == kRequestWalk) {
                state = kWalking;
            } else if (gait.gaitRequest == kRequestApproach) {
                state = kApproach;
                // From the root as the frame found it: the swinging foot comes down on the
                // point, the closing foot beside it.
                ToOwnFrame(actions.walk.targetX - root.mx, actions.walk.targetZ - root.mz, root.ry,
                           gait.approachSide, gait.approachForward);
                gait.approachForward += quarter;
            } else {
                state = kStopStep;
            }
            break;
        case kStopStep:
        case kStandingUp:
        case kApproachClose:
            state = kStanding;
            gait.prevHipForward = gait.prevHipSide = 0.0f;
            break;
        case kCrouch:
            state = kFlight;
            gait.prevHipForward = gait.prevHipSide = 0.0f;
            break;
        case kStepLead:
            state = kStepClose;
            gait.prevHipForward = -gait.stepForward / 2.0f;
            gait.prevHipSide = -gait.stepSide / 2.0f;
            break;
        case kStepClose:
            state = kStanding;
            gait.prevHipForward = gait.prevHipSide = 0.0f;
            if (gait.gaitRequest == kRequestStep)
                gait.gaitRequest = kRequestNone;
            break;
        case kSittingDown: {
            state = kSeated;
            gait.prevHipForward = fsit;
            gait.prevHipSide = 0.0f;
            // Seated: the hip the rest of the way back, the legs in the seated rest pose.
            const float rest = fsit - f;
            root.my = hsit + body.lengthFoot + baseHeight + body.rootLevel - body.initposeHipLevel;
            root.mx = x + std::sin(heading) * rest;
            root.mz = z + std::cos(heading) * rest;
            SetLegs(defaultpose(E_CHARACTER_LOCATE_POSTURE_SITTING, hsit, -fsit));
            break;
        }
        case kFlight:
            state = kLanding;
            gait.prevHipForward = gait.prevHipSide = 0.0f;
            x = jump.targetX;
            z = jump.targetZ;
            break;
        case kLanding:
            state = kStanding;
            gait.prevHipForward = gait.prevHipSide = 0.0f;
            if (gait.gaitRequest == kRequestJump)
                gait.gaitRequest = kRequestNone;
            break;
        case kApproach:
            state = kApproachClose;
            gait.prevHipForward = quarter - gait.approachForward / 2.0f;
            gait.prevHipSide = -gait.approachSide / 2.0f;
            break;
        default:
            break;
        }
        if (state == kStanding) {
            SetLegs(defaultpose(E_CHARACTER_LOCATE_POSTURE_STANDING, 0.0f, 0.0f));
            root.my = body.rootLevel + baseHeight;
        }
    }
    gait.gaitPhase = phase;
    if (state == kStanding || state == kSeated)
        return;

    root.mx = x;
    root.my = y;
    root.mz = z;
    ManData &layer = actions.pose.poseLayer;
    // Swinging and stance legs lean to opposite sides; the knees only bend.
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
    gait.armSwingLeft() = armLeft;
    gait.armSwingRight() = armRight;
    gait.chestSwingAngle() = chest;
    gait.headSwingAngle() = head;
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
