/*
 * Reads time through one atomic function pointer, the steady clock until replaced, so threads can
 * read while another swaps it.
 */
#include "platform/Clock.h"

#include <atomic>
#include <chrono>

namespace qorv {
namespace platform {

namespace {
// Constant-initialised, so static constructors in other sources can already read the time.
std::atomic<Clock::Function> g_clockFunction{&Clock::SteadyMilliseconds};
}

std::uint64_t Clock::SteadyMilliseconds() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::uint64_t Clock::NowMilliseconds() {
    return g_clockFunction.load(std::memory_order_acquire)();
}

Clock::Function Clock::SetClockFunction(Function function) {
    // NowMilliseconds calls the stored pointer unchecked, so null must never reach it.
    if (function == nullptr) {
        function = &Clock::SteadyMilliseconds;
    }
    return g_clockFunction.exchange(function, std::memory_order_acq_rel);
}

void Clock::RestoreDefaultClock() {
    SetClockFunction(nullptr);
}

} // namespace platform
} // namespace qorv
