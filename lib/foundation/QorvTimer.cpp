/*
 * Measures elapsed time as a plain clock difference minus its overlap with a process-wide list of
 * pauses. Pausing appends an open interval and resuming closes it, so stopwatches hold only a
 * start time and need no notice of either. Readings and pause changes take the same lock.
 */
#include "foundation/QorvTimer.h"

#include <algorithm>
#include <mutex>

#include "foundation/SysRuntime.h"

namespace qorv {

namespace {

struct PauseInterval {
    uINT32 start;
    uINT32 end; //!< equals start while the pause is in force
};

// Shared by the UI thread (pause, play) and the drawing thread (every stopwatch reading).
struct PauseState {
    std::mutex mutex;
    bool paused = false;
    VECTOR<PauseInterval> intervals;
};

PauseState &Pauses() {
    static PauseState state;
    return state;
}

// Caller holds the pause lock.
uINT32 EffectiveTimeLocked(const PauseState &state, uINT32 start, uINT32 end) {
    uINT32 length = end - start;
    for (const PauseInterval &pause : state.intervals)
        length -= QorvTimer::GetTimeOverlap(start, end, pause.start, pause.end);
    return length;
}

} // namespace

QorvTimer::QorvTimer() {
    Reset();
}

QorvTimer::~QorvTimer() = default;

void QorvTimer::Reset() {
    start_ = GetTickMilliSecond();
}

FLOAT32 QorvTimer::GetTime() {
    PauseState &state = Pauses();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Calls the locked helper, since GetEffectiveTime would take the non-recursive mutex again.
    const uINT32 milliseconds = EffectiveTimeLocked(state, start_, GetTickMilliSecond());
    return static_cast<FLOAT32>(milliseconds * 0.001);
}

uINT32 QorvTimer::GetTickMilliSecond() {
    return SysTimeGetTime();
}

uINT32 QorvTimer::GetTimeOverlap(uINT32 start, uINT32 end, uINT32 pauseStart, uINT32 pauseEnd) {
    if (start > end || pauseEnd < pauseStart)
        return 0;
    // An open pause grows with the span: start 6000 read at 9000 overlaps by 3000.
    if (pauseEnd == pauseStart)
        pauseEnd = end;
    if (start > pauseEnd || pauseStart > end)
        return 0;
    const uINT32 lo = std::max(start, pauseStart);
    const uINT32 hi = std::min(end, pauseEnd);
    return lo > hi ? 0 : hi - lo;
}

uINT32 QorvTimer::GetEffectiveTime(uINT32 start, uINT32 end) {
    PauseState &state = Pauses();
    std::lock_guard<std::mutex> lock(state.mutex);
    return EffectiveTimeLocked(state, start, end);
}

void QorvTimer::SetPause() {
    PauseState &state = Pauses();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.paused)
        return;
    state.paused = true;
    const uINT32 now = GetTickMilliSecond();
    state.intervals.push_back({now, now});
}

void QorvTimer::SetResume() {
    PauseState &state = Pauses();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.paused)
        return;
    state.paused = false;
    const uINT32 now = GetTickMilliSecond();
    if (state.intervals.empty())
        return;
    PauseInterval &last = state.intervals.back();
    // Equal ends mean a pause in force, so keeping this entry would stop every stopwatch for good.
    if (now == last.start)
        state.intervals.pop_back(); // lasted no clock millisecond
    else
        last.end = now;
}

// A stopwatch started before this call counts the forgotten pauses as running time until its
// Reset.
void QorvTimer::ClearTimer() {
    PauseState &state = Pauses();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.intervals.clear();
    state.paused = false;
}

} // namespace qorv
