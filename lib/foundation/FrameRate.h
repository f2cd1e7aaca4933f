#pragma once
// Frames per second over the last frame intervals, for the player's time base and its display.
#include <atomic>

#include "foundation/QorvTypes.h"

namespace qorv {

//! Measures the drawing rate from the clock times of the latest samples (one per frame).
//! Samples and readings come from the drawing thread; Initialize may come from any thread.
class FrameRate {
public:
    FrameRate();
    virtual ~FrameRate();
    FrameRate(const FrameRate &) = delete;
    FrameRate &operator=(const FrameRate &) = delete;

    //! Restarts the measurement at once: one interval of the default frame time is kept.
    void InitFrameRate();
    //! Asks the next SetFrameRate to restart the measurement instead of taking a sample.
    void Initialize();
    //! Takes one sample; called once per frame.
    void SetFrameRate();
    //! Frames per second over the kept intervals, rounded down.
    uINT32 GetFrameRate();

private:
    std::atomic<bool> restart_{false};
    uINT32 window_ = 2;        //!< frame intervals kept
    uINT32 last_ = 0;          //!< clock milliseconds at the latest sample
    uINT32 previous_ = 0;      //!< clock milliseconds at the sample before
    VECTOR<uINT32> intervals_; //!< milliseconds, oldest first
};

} // namespace qorv
