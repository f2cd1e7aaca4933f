#pragma once
// How long the actions that lines started may hold a later wait: what a line's values said at
// its start (a walk's way, a turn's angle, a motion's rounds at its speed, a throw's flight), in
// seconds of show time, so that a wait_... line knows before it waits whether what it waits for
// can end within the longest line.
#include <cstdint>
#include <vector>

namespace qorv {

//! The actions whose length only their starting line's values tell.
enum E_HELD_ACTION : std::int32_t {
    E_HELD_ACTION_WALK = 0,
    E_HELD_ACTION_TURN = 1,
    E_HELD_ACTION_MOCAP = 2,
    E_HELD_ACTION_MOVE = 3,
    E_HELD_ACTION_THROW = 4,
};

class HeldLengths {
public:
    //! `object`'s action `kind`, started at `now` (seconds of show time), lasts `seconds`
    //! (HUGE_VAL: for ever); it replaces what the object's action of that kind said before.
    void Started(const void *object, E_HELD_ACTION kind, double seconds, double now);
    //! Seconds left at `now` of `object`'s action `kind`; 0 when no line started one.
    double Left(const void *object, E_HELD_ACTION kind, double now) const;
    //! Forgets every action (the objects go).
    void Clear() { m_ends.clear(); }

private:
    struct End {
        const void *object;
        E_HELD_ACTION kind;
        double at; //!< seconds of show time; HUGE_VAL for never
    };
    std::vector<End> m_ends;
};

} // namespace qorv
