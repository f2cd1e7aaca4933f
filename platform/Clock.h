#pragma once
// The engine's millisecond clock: the monotonic steady clock of the system.
#include <cstdint>

namespace qorv {
namespace platform {

//! Process-wide monotonic clock in milliseconds.
//! Every engine time reading goes through one clock function, so tests can replace time
//! itself; production code never swaps it.
class Clock {
public:
    //! A clock function: milliseconds since an arbitrary fixed start, never decreasing.
    typedef std::uint64_t (*Function)();

    //! Milliseconds from the current clock function.
    static std::uint64_t NowMilliseconds();

    //! Milliseconds of std::chrono::steady_clock (the default clock function).
    static std::uint64_t SteadyMilliseconds();

    //! Test seam: makes `function` the process-wide clock (atomically); null restores the steady
    //! clock. Returns the function that was in place.
    static Function SetClockFunction(Function function);

    //! Test seam: puts the steady clock back.
    static void RestoreDefaultClock();
};

} // namespace platform
} // namespace qorv
