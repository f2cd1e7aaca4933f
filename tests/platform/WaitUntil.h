#pragma once
// Waiting on other threads in tests: poll a condition with a generous cap, never a fixed sleep.
#include <chrono>
#include <thread>

namespace qorvtest {

//! Polls done() until it returns true or cap runs out; returns done()'s last answer.
template <class Predicate>
bool WaitUntil(Predicate done, std::chrono::milliseconds cap = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + cap;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace qorvtest
