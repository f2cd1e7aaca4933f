// The frame's arm and body motions: the grab's arm aim, and the turn, tumble, shake, swing and
// timed move of the whole body.
#include <cmath>

#include "character/Character.h"
#include "character/LimbIK.h"
#include "character/Model.h"
#include "foundation/AngleConstants.h"
#include "foundation/SysRuntime.h"
#include "scene/Prop.h"
#include "scene/TransformHelpers.h"
#include "script/Doit.h"

namespace qorv {

namespace {

// Advances one frame of a character's grab aim and whole-body motions, working from the action
// records that commands fill in. A raised request is taken up once, copied into running and given
// its start values; later frames then work from the record until the motion ends. Turn and timed
// move write the root joint in manData directly. Tumble and dance swing instead leave a per-frame
// change in their records, so each keeps last frame's value to subtract. calcbody fixes the order
// of the five body motions, while calcarm stands apart from it.
const float kHalfPi = 1.5707963705062866f;
const float kNoGap = 1e10f;

// TumbleData::work: the start's gaps to the target, the time, and the last frame's gaps.
enum TumbleWork { kDeltaX = 0, kDeltaZ = 1, kTime = 2, kLastGapX = 3, kLastGapZ = 4 };

// Caps a per-frame gain at the whole remaining gap; a larger gain would carry the heading past its
// target.
float AtMostOne(float value) {
    return value > 1.0f ? 1.0f : value;
}

//! The heading a turn ends on. Facing a direction goes the short way round from the heading,
//! which walks and turns leave beyond one turn; a relative turn turns by as much as it says.
float TurnTarget(float d, E_CHARACTER_TURN_MODE mode, float heading) {
    if (mode == E_CHARACTER_TURN_MODE_RELATIVE)
        return d + heading;
    // The result may lie outside one turn on purpose: from heading 350, facing 10 gives 370, so
    // the turn covers 20 degrees forward instead of 340 back.
    return heading + FoldDegrees(d - heading);
}

//! One frame of a turn from `heading` toward `target`; false once it was within half a degree.
bool TurnStep(float target, float &heading, float gain) {
    // The gap is measured before the step, so even a gain of 1 needs a second call to report
    // arrival. The heading is not snapped: a remainder below half a degree may stay.
    const float delta = target - heading;
    heading += delta * gain;
    return std::fabs(delta) >= 0.5f;
}

//! The hip sway's change since the last frame, which moves the root.
void HipSwayChange(SwingData &swing) {
    // Since each change is taken against the last sway, the changes add up to the current sway,
    // and the root drifts nowhere over a full cycle. The last values must be overwritten only
    // after the subtraction.
    const JointData &hip = swing.hipSway;
    JointData &last = swing.previousHipSway;
    JointData &change = swing.hipSwayChange;
    change.rz = hip.rz - last.rz;
    change.mx = hip.mx - last.mx;
    change.my = hip.my - last.my;
    last.rz = hip.rz;
    last.mx = hip.mx;
    last.my = hip.my;
}

//! A swing switched off dies away; at rest it ends.
void FadeSwing(SwingData &swing) {
    // The decay is per call and ignores frameTime: a chest sway of 10 degrees drops below 0.1
    // after 44 calls. The branch follows typeInForce, the type that last ran, because swing.type
    // may already name another.
    if (swing.typeInForce == E_CHARACTER_SWING_TYPE_NORMAL) {
        JointData &chest = swing.chestSway;
        chest.rx *= 0.9f;
        chest.ry *= 0.9f;
        chest.rz *= 0.9f;
        if (std::fabs(chest.rx) < 0.1f && std::fabs(chest.ry) < 0.1f &&
            std::fabs(chest.rz) < 0.1f) {
            chest.rx = chest.ry = chest.rz = 0.0f;
            swing.fading = 0;
        }
    } else if (swing.typeInForce == E_CHARACTER_SWING_TYPE_DANCE) {
        JointData &hip = swing.hipSway;
        hip.rz *= 0.9f;
        hip.mx *= 0.9f;
        hip.my *= 0.9f;
        HipSwayChange(swing);
        if (std::fabs(hip.mx) < 0.001f && std::fabs(hip.my) < 0.001f && std::fabs(hip.rz) < 0.1f) {
            // Nothing recomputes the change once fading is 0, so a leftover would stay in the
            // record. Clearing previousHipSway lets the next dance measure from zero.
            swing.hipSwayChange.Reset();
            swing.previousHipSway.Reset();
            swing.fading = 0;
        }
    }
}

} // namespace

void Character::calcarm() {
    GrabData &grab = actions.grab;
    if (grab.request) {
        grab.request = 0;
        grab.running = 1;
    }
    // Without a prop or a collar node the frame is skipped but running stays raised, so the aim is
    // tried again next frame.
    if (!grab.running || !grab.prop)
        return;
    const auto collar = partsNodes.find("l_collar");
    if (collar == partsNodes.end() || !collar->second)
        return;
    const irr::core::matrix4 &m = collar->second->getAbsoluteTransformation();
    irr::core::matrix4 inverse;
    if (!m.getInverse(inverse))
        inverse = m;
    float px = 0.0f, py = 0.0f, pz = 0.0f;
    grab.prop->getPosition(px, py, pz);
    // The prop in the collar's frame: a row vector times the inverse, x mirrored both ways.
    irr::core::vector3df target(-px, py, pz);
    inverse.transformVect(target);
    target.X = -target.X;
    LimbIK solver;
    LimbIK::Matrix upper;
    float bend = 0.0f;
    solver.SolveArm(target, frameParameters.lengthArmUpper, frameParameters.lengthArmLower, 0.0f,
                    &upper, &bend);
    // Kept, not applied: nothing in the frame's composition takes the aim.
    LimbIK::MatrixToEuler(&upper, &grab.arm[0].rx, &grab.arm[0].ry, &grab.arm[0].rz);
    grab.arm[2].rx = bend;
    grab.arm[2].ry = 180.0f;
    grab.arm[2].rz = 0.0f;
}

// The turn comes first because the tumble's pivot reads the root heading it has just written. The
// timed move comes last, so the root values it is given override what the turn wrote this frame.
void Character::calcbody() {
    calcturn();
    calctumble();
    calcshake();
    calcswing();
    calcmove();
}

void Character::calcturn() {
    TurnData &turn = actions.turn;
    JointData &root = manData.joints[E_JOINT_ROOT];
    if (turn.request) {
        turn.request = 0;
        turn.running = 1;
        // The target is fixed from the heading at take-up. A relative turn of 90 requested 30
        // degrees into another ends at 120, not at the sum of both turns.
        turn.targetHeading =
            TurnTarget(turn.d, static_cast<E_CHARACTER_TURN_MODE>(turn.mode), root.ry);
    }
    if (!turn.running)
        return;
    const float gain = AtMostOne(turn.speed * frameParameters.turnSpeed * 0.3f * frameTime);
    if (!TurnStep(turn.targetHeading, root.ry, gain))
        turn.running = 0;
}

// Predicts a turn's length without moving the character. With a gain of 0.3, a 90 degree turn is
// within half a degree after 15 steps and the 16th call reports it, giving 16/60 s. A turn that
// does not arrive within `longest` seconds gives HUGE_VAL.
double Character::TurnSeconds(float d, float speed, E_CHARACTER_TURN_MODE mode, bool skip,
                              double longest) const {
    // The frames calcturn takes at 60 a second, run in floats as it runs them: far off, a
    // heading's float steps are coarser than half a degree and the turn never arrives.
    const float from = manData.joints[E_JOINT_ROOT].ry;
    const float target = TurnTarget(d, mode, from);
    const float gain = AtMostOne(Speed(speed, skip) * frameParameters.turnSpeed * 0.3f);
    const double frames = longest * 60.0;
    float heading = from;
    for (double frame = 1.0; frame <= frames; frame += 1.0) {
        if (!TurnStep(target, heading, gain))
            return frame / 60.0;
    }
    return HUGE_VAL;
}

// Finds how far the root must shift so that the body tilts about a point rootLevel below it rather
// than about the root itself. No tilt gives no shift; a quarter turn about x lowers the root by
// the full rootLevel.
void Character::tumblePivot(JointData &tilt) const {
    const float h = bodyDimensions.rootLevel;
    irr::core::matrix4 m;
    MatrixRotateY(m, manData.joints[E_JOINT_ROOT].ry);
    MatrixRotateX(m, tilt.rx);
    MatrixRotateZ(m, tilt.rz);
    irr::core::vector3df offset(0.0f, h, 0.0f);
    m.transformVect(offset);
    tilt.mx = offset.X;
    tilt.my = offset.Y - h;
    tilt.mz = offset.Z;
}

void Character::calctumble() {
    TumbleData &tumble = actions.tumble;
    JointData &tilt = tumble.tilt;
    float *work = tumble.work;
    if (tumble.request && tumbleWaitsForLegs()) {
        // The tilt holds meanwhile: no change falls onto the root.
        tumble.output.Reset();
        return;
    }
    if (tumble.request) {
        tumble.request = 0;
        tumble.running = 1;
        work[kDeltaX] = tilt.rx - tumble.rx;
        work[kDeltaZ] = tilt.rz - tumble.rz;
        work[kTime] = 0.0f;
        // A gap no real tilt reaches, so the first frame's comparison cannot pass for an
        // overshoot.
        work[kLastGapX] = kNoGap;
        work[kLastGapZ] = kNoGap;
        tumble.settled = 0;
    }
    if (!tumble.running)
        return;
    if (tumble.settled) {
        tumble.settled = 0;
        tumble.output.Reset();
        tumble.running = 0;
        tilt.rx = tumble.rx;
        tilt.rz = tumble.rz;
        return;
    }
    const float t = work[kTime];
    // The step grows with the square of the time, so the fall accelerates. At speed 100 and
    // frameTime 1 the first frame moves nothing, the second 2.25 percent of the starting gap and
    // the third 9 percent.
    tilt.rx -= tumble.speed * 0.0001f * work[kDeltaX] * t * t;
    tilt.rz -= tumble.speed * 0.0001f * work[kDeltaZ] * t * t;
    work[kTime] += frameTime * 1.5f;
    tumblePivot(tilt);
    const float gapX = std::fabs(tumble.rx - tilt.rx);
    const float gapZ = std::fabs(tumble.rz - tilt.rz);
    // A step never changes direction, so a growing gap means the tilt has passed its target.
    // Either axis growing snaps both. An axis with no way to go keeps a constant gap and does not
    // trigger this.
    if ((gapX < 1.0f && gapZ < 1.0f) || gapX > work[kLastGapX] || gapZ > work[kLastGapZ]) {
        tilt.rx = tumble.rx;
        tilt.rz = tumble.rz;
        tumblePivot(tilt);
        // The snap still yields a last change for the root, so running must survive one more
        // frame; that frame clears the output, or the same change would be left standing.
        tumble.settled = 1;
    }
    // The change since the last frame falls onto the root in the composition.
    JointData &last = tumble.previousTilt;
    JointData &change = tumble.output;
    change.rx = tilt.rx - last.rx;
    change.rz = tilt.rz - last.rz;
    change.mx = tilt.mx - last.mx;
    change.my = tilt.my - last.my;
    change.mz = tilt.mz - last.mz;
    last.rx = tilt.rx;
    last.rz = tilt.rz;
    last.mx = tilt.mx;
    last.my = tilt.my;
    last.mz = tilt.mz;
    work[kLastGapX] = gapX;
    work[kLastGapZ] = gapZ;
}

void Character::calcshake() {
    ShakeData &shake = actions.shake;
    if (shake.request) {
        shake.request = 0;
        shake.running = shake.switchOn ? 1 : 0;
    }
    if (!shake.running) {
        // Cleared on every idle frame, so switching the shake off leaves no frozen shiver.
        shake.shiver.rx = 0.0f;
        shake.shiver.ry = 0.0f;
        return;
    }
    const float r1 = SysRandUnit() - 0.5f;
    const float r2 = SysRandUnit() - 0.5f;
    const float scale = frameParameters.shakeDegree;
    // Each frame draws a fresh shiver that replaces the last one; nothing accumulates and
    // frameTime plays no part.
    shake.shiver.rx = scale * r1 * shake.degree * 1.8f;
    shake.shiver.ry = scale * -r2 * shake.degree * 1.8f;
}

void Character::calcswing() {
    SwingData &swing = actions.swing;
    const float vrate = frameTime;
    if (swing.request) {
        swing.request = 0;
        swing.phase1 = 0.0f;
        swing.phase2 = 0.0f;
        swing.running = swing.switchOn ? 1 : 0;
        // Switching on cancels a fade in progress. previousHipSway is kept, so a dance restarted
        // in mid-fade moves the root by the difference only.
        swing.fading = swing.switchOn ? 0 : 1;
    }
    JointData &hip = swing.hipSway;
    if (swing.running) {
        if (swing.type == E_CHARACTER_SWING_TYPE_NORMAL) {
            swing.phase1 += swing.speed * 0.003f * vrate;
            swing.phase2 += swing.speed * 0.001f * vrate;
            // The slower phase2 varies the strength of the sway, while phase1 drives the sway
            // itself. The offsets of 10 and 20 read the noise at separate places, so the three
            // axes do not move in step.
            const float a = swing.degree * 50.0f * noise.Value(swing.phase2);
            swing.chestSway.rx = noise.Value(swing.phase1) * a;
            swing.chestSway.ry = noise.Value(swing.phase1 + 10.0f) * a;
            swing.chestSway.rz = noise.Value(swing.phase1 + 20.0f) * a;
        } else if (swing.type == E_CHARACTER_SWING_TYPE_DANCE) {
            swing.phase1 += swing.speed * 0.08f * vrate;
            swing.phase2 += vrate * 0.0001f;
            hip.mx = swing.degree * 0.05f * std::sin(swing.phase1);
            // Equals 1 - cos(2 * phase1), so the hip starts at 0 without a jump, never goes below
            // it and rises twice per side-to-side cycle. At degree 1 the peak is 0.06, reached at
            // either side.
            hip.my = swing.degree * 0.03f * (std::sin(2.0f * swing.phase1 - kHalfPi) + 1.0f);
            hip.rz = swing.degree * -4.0f * std::sin(swing.phase1);
            HipSwayChange(swing);
        }
        swing.typeInForce = swing.type;
    }
    if (swing.fading)
        FadeSwing(swing);
}

void Character::calcmove() {
    MoveData &move = actions.move;
    JointData &root = manData.joints[E_JOINT_ROOT];
    const bool thrown = move.type == E_CHARACTER_MOVE_TYPE_THROW;
    if (move.request) {
        move.request = 0;
        move.running = 1;
        if (!thrown) {
            // Both movers start from the root as it stands now, so a request during a move
            // continues from the current place.
            positionMover.InitUniform(root.mx, root.my, root.mz, move.x, move.y, move.z,
                                      move.speed);
            rotationMover.InitUniform(root.rx, root.ry, root.rz, move.rx, move.ry, move.rz,
                                      move.speed);
        } else {
            // The root rides at hip height, so the landing level is the floor level plus the
            // initial pose's hip level.
            positionMover.InitThrow(root.mx, root.my, root.mz, move.vx, move.vy, move.vz, move.v0,
                                    move.ylevel + bodyDimensions.initposeHipLevel, move.bounce,
                                    move.gravity);
        }
    }
    if (!move.running)
        return;
    if (thrown) {
        positionMover.CalcThrow(&root.mx, &root.my, &root.mz);
        if (!positionMover.IsThrowing()) {
            move.running = 0;
            baseHeight = move.ylevel;
        }
        return;
    }
    float values[6];
    positionMover.CalcUniform(&values[0], &values[1], &values[2]);
    rotationMover.CalcUniform(&values[3], &values[4], &values[5]);
    float *targets[6] = {&root.mx, &root.my, &root.mz, &root.rx, &root.ry, &root.rz};
    for (int i = 0; i < 6; ++i) {
        // The movers compute all six values, but only those the move was given reach the root; the
        // others stay with whatever else drives them.
        if (move.given[i] != 0)
            *targets[i] = values[i];
    }
    // Position and rotation may end at different times, so running falls only when both have
    // stopped.
    if (!positionMover.IsMoving() && !rotationMover.IsMoving()) {
        move.running = 0;
        baseHeight = root.my;
    }
}

} // namespace qorv
