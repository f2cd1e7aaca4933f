#pragma once
// Replaces the engine's millisecond clock for one test, so timings are exact and instant.
#include <atomic>
#include <cstdint>

#include "platform/Clock.h"

namespace qorvtest {

//! Installs a process-wide clock that reads what the test sets; the steady clock is back on
//! destruction.
class FakeClock {
public:
    explicit FakeClock(std::uint64_t start = 0) {
        Set(start);
        qorv::platform::Clock::SetClockFunction(&Now);
    }
    ~FakeClock() { qorv::platform::Clock::RestoreDefaultClock(); }
    FakeClock(const FakeClock &) = delete;
    FakeClock &operator=(const FakeClock &) = delete;

    //! The clock now reads milliseconds (cut to 32 bits by the engine's clock wrappers).
    static void Set(std::uint64_t milliseconds) { Value().store(milliseconds); }
    static void Advance(std::uint64_t milliseconds) { Value().fetch_add(milliseconds); }

private:
    static std::atomic<std::uint64_t> &Value() {
        static std::atomic<std::uint64_t> value{0};
        return value;
    }
    static std::uint64_t Now() { return Value().load(); }
};

} // namespace qorvtest
