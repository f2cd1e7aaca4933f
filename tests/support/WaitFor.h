#pragma once
// Waits with a limit in tests and test tools. A wait that gives up is told, by what it waited
// for, never passed over in silence: a test that goes on after one would check a state it
// never reached, or pass on a hang.
#include <chrono>
#include <thread>

namespace qorvtest {

//! Told once a wait has given up: `what` it waited for and after how many seconds. In a test
//! program (WaitFor.cpp, in its main's library) a failure of the running test; a tool that
//! waits this way defines its own.
void GaveUp(const char *what, double seconds);

//! Calls `step` a `pause` apart until `done()` holds, for at most `limit`; true when it held.
//! On a give-up GaveUp tells `what` (a phrase: "a line held for its reads to be let go").
template <class Done, class Step>
bool WaitFor(const char *what, std::chrono::nanoseconds limit, Done done, Step step,
             std::chrono::milliseconds pause = std::chrono::milliseconds(1)) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        const auto waited = std::chrono::steady_clock::now() - start;
        if (waited >= limit) {
            if (done())
                return true;
            GaveUp(what, std::chrono::duration<double>(waited).count());
            return false;
        }
        std::this_thread::sleep_for(pause);
        step();
    }
    return true;
}

} // namespace qorvtest
