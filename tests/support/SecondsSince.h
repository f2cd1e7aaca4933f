#pragma once
// Wall-clock seconds on the steady clock, for the tests that time a call or bound a wait.
#include <chrono>

namespace qorvtest {

//! Seconds on the steady clock since `start`.
inline double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace qorvtest
