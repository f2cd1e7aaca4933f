// What a later line ends of the actions under way. A line that places or turns the character
// takes the body from the action that had it: the action ends at once, so a wait for it ends
// too, and nothing goes on steering the body from where the action was. The rule is kept here
// for every line that cuts, so each command only names itself. The legs hold one action at a
// time: the last line that asks for them ends every other (TakeLegs), and a tumble ends them
// all (TumbleTakesLegs). The gait brings the legs to rest before it takes up the new action.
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
    kCutJumpHeading = 1u << 8, //!< a jump flies and lands on, facing where the line turns it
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
    // A walker that turns stops walking (a walk to a point would steer against the turn); a
    // jumper turns in the air.
    {Character::E_CUTTING_LINE_TURN, kCutWalk | kCutJumpHeading, true},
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
        if (row.ends & kCutJumpHeading)
            actions.jump.steersHeading = 0;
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

//! The request and running flags of each legs action, by E_LEGS_ACTION.
struct LegsFlags {
    std::int32_t &request, &running;
};

LegsFlags LegsAction(MotionState &actions, std::int32_t action) {
    switch (action) {
    case Character::E_LEGS_WALK:
        return {actions.walk.request, actions.walk.running};
    case Character::E_LEGS_STEP:
        return {actions.step.request, actions.step.running};
    case Character::E_LEGS_STOP:
        return {actions.stop.request, actions.stop.running};
    case Character::E_LEGS_SIT:
        return {actions.sit.request, actions.sit.running};
    case Character::E_LEGS_STAND:
        return {actions.stand.request, actions.stand.running};
    default:
        return {actions.jump.request, actions.jump.running};
    }
}

} // namespace

void Character::TakeLegs(E_LEGS_ACTION taker) {
    // A line given before this one and not yet taken up ends too: the last line has the legs.
    for (std::int32_t action = E_LEGS_WALK; action <= E_LEGS_JUMP; ++action) {
        if (action == taker)
            continue;
        const LegsFlags flags = LegsAction(actions, action);
        flags.request = 0;
        flags.running = 0;
    }
    // A walk steers the heading, and a jump lands on its own: a turn under way would pull
    // against them for ever.
    if (taker == E_LEGS_WALK || taker == E_LEGS_JUMP)
        End(actions.turn);
    // A walk cut off no longer steers nor finishes: the new request brings the legs to rest.
    if (taker != E_LEGS_WALK)
        actions.gait.walkFinishing = 0;
}

void Character::TumbleTakesLegs() {
    // Every legs action ends with its wait, also one not yet taken up; the gait's own request
    // goes with them, so that nothing starts again once the legs are at rest. A step or walk
    // under way closes its feet where the tumble finds it (calctumble); sitting down, standing
    // up or in a jump the legs first reach their rest.
    for (std::int32_t action = E_LEGS_WALK; action <= E_LEGS_JUMP; ++action) {
        const LegsFlags flags = LegsAction(actions, action);
        flags.request = 0;
        flags.running = 0;
    }
    actions.gait.gaitRequest = 0;
    actions.gait.walkFinishing = 0;
}

} // namespace qorv
