#pragma once
// No exception leaves a host's call, a callback or the drawing thread's work: what one throws
// (std::bad_alloc included) is told by one ERROR line, the call or the line has no effect, and
// the show goes on.
#include <utility>

namespace qorv {

//! Tells the exception being handled (call it in a catch block) by one ERROR line naming
//! `what` (the host's call, or "the line" for a script line's run). Thread cancellation passes
//! on untouched.
void TellCaught(const char *what);

//! Runs `call` and gives what it gives; when it throws, tells it (TellCaught) and gives
//! `failed`.
template <class Result, class Call>
Result CaughtCall(const char *what, Result failed, Call &&call) {
    try {
        return std::forward<Call>(call)();
    } catch (...) {
        TellCaught(what);
        return failed;
    }
}

//! Runs `call`; when it throws, tells it (TellCaught).
template <class Call> void CaughtCall(const char *what, Call &&call) {
    try {
        std::forward<Call>(call)();
    } catch (...) {
        TellCaught(what);
    }
}

// The host's calls, one rule. A public member of QorvPlayer (and a factory) whose body locks,
// allocates or calls code that may throw is one function-try-block, the same CaughtCall
// without a lambda around the body:
//     bool QorvPlayer::skipTo(std::int32_t line) try {
//         ...
//     } catch (...) {
//         return Caught(__func__, false);
//     }
// giving the failure its comment in QorvPlayer.h names (false, 0, null). A member that only
// reads or writes plain values (its own, or an inline getter's) is noexcept instead.
// tests/player/HostCallFailureTest.cpp holds every public member to this.

//! In the handler of a host call: tells the exception (TellCaught) and gives `failed`.
template <class Result> Result Caught(const char *what, Result failed) {
    TellCaught(what);
    return failed;
}
//! The same for a call that returns nothing.
inline void Caught(const char *what) {
    TellCaught(what);
}

} // namespace qorv
