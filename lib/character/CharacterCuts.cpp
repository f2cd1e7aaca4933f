// What a later line ends of the actions under way. A line that places or turns the character
// takes the body from the action that had it: the action ends at once, so a wait for it ends
// too, and nothing goes on steering the body from where the action was. The rule is kept here
// for every line that cuts, so each command only names itself. The legs hold one action at a
// time: the one the gait takes up last ends every other (TakeLegs).
#include "character/Character.h"

namespace qorv {

namespace {

//! The action records a line may end.
enum CutAction : unsigned {
    kCutWalk = 1u << 0,
    kCutStep = 1u << 1,
    kCutStop = 1u << 2,
    kCutSit = 1u << 3,
    kCutStand = 1u << 4,
    kCutJump = 1u << 5,
    kCutTurn = 1u << 6,
    kCutMove = 1u << 7,
};

//! A record's flags: it neither runs nor waits to be taken up.
template <class Record> void End(Record &record) {
    record.request = 0;
    record.running = 0;
}

const struct CutRow {
    Character::E_CUTTING_LINE line;
    unsigned ends;
    //! Whether the legs come to rest by themselves (a line that places the body sets the gait
    //! itself): the feet close where the walker is.
    bool legsToRest;
} kCuts[] = {
    // Placed: every motion of the root ends; the character stands or sits where it is put.
    {Character::E_CUTTING_LINE_POSITION,
     kCutWalk | kCutStep | kCutStop | kCutSit | kCutStand | kCutJump | kCutTurn | kCutMove, false},
    // A walker that turns stops walking (a walk to a point would steer against the turn).
    {Character::E_CUTTING_LINE_TURN, kCutWalk, true},
    // A motion that drives the root: no motion of the legs goes on under it.
    {Character::E_CUTTING_LINE_MOCAP,
     kCutWalk | kCutStep | kCutStop | kCutStand | kCutJump | kCutTurn, true},
};

} // namespace

void Character::CutOff(E_CUTTING_LINE line) {
    for (const CutRow &row : kCuts) {
        if (row.line != line)
            continue;
        const bool walking = actions.walk.running != 0 || actions.walk.request != 0;
        // Whether the line takes the legs from a motion of theirs under way.
        const bool legsTaken = ((row.ends & kCutWalk) && walking) ||
                               ((row.ends & kCutStep) && actions.step.running != 0) ||
                               ((row.ends & kCutJump) && actions.jump.running != 0);
        if (row.ends & kCutWalk) {
            End(actions.walk);
            actions.gait.walkFinishing = 0;
        }
        if (row.ends & kCutStep)
            End(actions.step);
        if (row.ends & kCutStop)
            End(actions.stop);
        if (row.ends & kCutSit)
            End(actions.sit);
        if (row.ends & kCutStand)
            End(actions.stand);
        if (row.ends & kCutJump)
            End(actions.jump);
        if (row.ends & kCutTurn)
            End(actions.turn);
        if (row.ends & kCutMove)
            End(actions.move);
        if (!row.legsToRest) {
            actions.gait.gaitRequest = 0;
            actions.gait.gaitPhase = 0.0f;
        } else if (legsTaken && model != nullptr) {
            feetTogether();
        }
    }
}

void Character::feetTogether() {
    // The feet close where the walker is: a closing step would carry the root on along the
    // heading the turn is changing. Seated, sitting down or standing up, the gait goes on to
    // its rest without a request.
    GaitData &gait = actions.gait;
    gait.gaitRequest = 0;
    const std::int32_t state = gait.gaitState;
    const bool stepping = state != 3 && state != 7 && state != 8 && state != 9;
    if (!stepping)
        return;
    gait.gaitState = 3;
    gait.gaitPhase = 0.0f;
    restLegs();
}

namespace {

//! The running flag of each legs action, by E_LEGS_ACTION.
std::int32_t &LegsRunning(MotionState &actions, std::int32_t action) {
    switch (action) {
    case Character::E_LEGS_WALK:
        return actions.walk.running;
    case Character::E_LEGS_STEP:
        return actions.step.running;
    case Character::E_LEGS_STOP:
        return actions.stop.running;
    case Character::E_LEGS_SIT:
        return actions.sit.running;
    case Character::E_LEGS_STAND:
        return actions.stand.running;
    default:
        return actions.jump.running;
    }
}

} // namespace

void Character::TakeLegs(E_LEGS_ACTION taker) {
    for (std::int32_t action = E_LEGS_WALK; action <= E_LEGS_JUMP; ++action) {
        if (action != taker)
            LegsRunning(actions, action) = 0;
    }
    // A walk steers the heading, and a jump lands on its own: a turn under way would pull
    // against them for ever.
    if (taker == E_LEGS_WALK || taker == E_LEGS_JUMP)
        End(actions.turn);
    // A walk cut off no longer steers nor finishes: the new request brings the legs to rest.
    if (taker != E_LEGS_WALK)
        actions.gait.walkFinishing = 0;
}

} // namespace qorv
