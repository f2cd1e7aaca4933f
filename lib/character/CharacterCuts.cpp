// What a later line ends of the actions under way. A line that places or turns the character
// takes the body from the action that had it: the action ends at once, so a wait for it ends
// too, and nothing goes on steering the body from where the action was. The rule is kept here
// for every line that cuts, so each command only names itself.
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
    //! itself).
    bool legsToRest;
} kCuts[] = {
    // Placed: every motion of the root ends; the character stands or sits where it is put.
    {Character::E_CUTTING_LINE_POSITION,
     kCutWalk | kCutStep | kCutStop | kCutSit | kCutStand | kCutJump | kCutTurn | kCutMove, false},
    // A walker that turns stops walking (a walk to a point would steer against the turn).
    {Character::E_CUTTING_LINE_TURN, kCutWalk, true},
};

} // namespace

void Character::CutOff(E_CUTTING_LINE line) {
    for (const CutRow &row : kCuts) {
        if (row.line != line)
            continue;
        const bool walking = actions.walk.running != 0 || actions.walk.request != 0;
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
        } else if (walking && (row.ends & kCutWalk) && model != nullptr) {
            // The step under way ends, and the legs close as after a stop.
            actions.stop.request = 1;
            actions.stop.running = 1;
        }
    }
}

} // namespace qorv
