// Cost of a stopwatch reading against the bare clock, with pause lists of growing length.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>

#include "foundation/QorvTimer.h"
#include "foundation/SysRuntime.h"
#include "platform/Clock.h"

namespace {

std::atomic<std::uint64_t> g_fakeNow{0};
std::uint64_t FakeNow() {
    return g_fakeNow.load();
}

// Fills the pause list with `count` closed 1 ms pauses that all lie inside the span a
// stopwatch started now-ish will measure, so every interval costs a full overlap.
qorv::QorvTimer TimerWithPauses(int count) {
    qorv::QorvTimer::ClearTimer();
    const std::uint64_t now = qorv::platform::Clock::NowMilliseconds();
    const std::uint64_t first = now - 2 * static_cast<std::uint64_t>(count) - 10;
    g_fakeNow = first - 1;
    qorv::platform::Clock::SetClockFunction(&FakeNow);
    qorv::QorvTimer timer;
    for (int i = 0; i < count; ++i) {
        g_fakeNow = first + 2 * static_cast<std::uint64_t>(i);
        qorv::QorvTimer::SetPause();
        g_fakeNow = first + 2 * static_cast<std::uint64_t>(i) + 1;
        qorv::QorvTimer::SetResume();
    }
    qorv::platform::Clock::RestoreDefaultClock();
    return timer;
}

void BM_SysTimeGetTime(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(qorv::SysTimeGetTime());
}
BENCHMARK(BM_SysTimeGetTime);

void BM_QorvTimerGetTime(benchmark::State &state) {
    qorv::QorvTimer timer = TimerWithPauses(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(timer.GetTime());
    qorv::QorvTimer::ClearTimer();
}
BENCHMARK(BM_QorvTimerGetTime)->Arg(0)->Arg(100)->Arg(10000);

} // namespace

BENCHMARK_MAIN();
