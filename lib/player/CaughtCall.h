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

} // namespace qorv
