#pragma once
// Stopwatch on the engine's millisecond clock that leaves out the engine-wide pause intervals.
#include "foundation/QorvTypes.h"

namespace qorv {

//! Measures seconds since its last Reset, without the time the engine spent paused.
//! The pause list is process-wide: SetPause / SetResume (player's pause and play) stop and
//! restart every stopwatch at once. All times are unsigned 32-bit clock milliseconds.
class QorvTimer {
public:
    //! Starts running at once.
    QorvTimer();
    virtual ~QorvTimer();
    QorvTimer(const QorvTimer &) = default;
    //! Copies the start time.
    QorvTimer &operator=(const QorvTimer &) = default;

    //! Restarts from now.
    void Reset();
    //! Seconds since the last Reset, pauses left out.
    FLOAT32 GetTime();

    //! The engine's millisecond clock.
    static uINT32 GetTickMilliSecond();
    //! Milliseconds that the span [start, end] shares with the pause [pauseStart, pauseEnd];
    //! a pause still in force (pauseEnd == pauseStart) runs to the span's end. A span whose
    //! start lies after its end (the clock wrapped) overlaps nothing.
    static uINT32 GetTimeOverlap(uINT32 start, uINT32 end, uINT32 pauseStart, uINT32 pauseEnd);
    //! Length of [start, end] without the pause intervals.
    static uINT32 GetEffectiveTime(uINT32 start, uINT32 end);

    //! Opens a pause; nothing while one is in force.
    static void SetPause();
    //! Closes the pause in force (a pause of no clock millisecond is forgotten); nothing when
    //! not paused.
    static void SetResume();
    //! Forgets every pause interval and ends a pause in force.
    static void ClearTimer();

private:
    uINT32 start_ = 0; //!< clock milliseconds at the last Reset
};

} // namespace qorv
