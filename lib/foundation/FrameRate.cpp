#include "foundation/FrameRate.h"

#include "foundation/QorvException.h"
#include "foundation/SysRuntime.h"

namespace qorv {

namespace {
const uINT32 kDefaultFrameRate = 60;
}

FrameRate::FrameRate() {
    QORV_TRY
    InitFrameRate();
    QORV_CATCH("FrameRate::FrameRate()")
}

// Nothing here can throw: a handler would only turn a failure into the end of the process.
FrameRate::~FrameRate() = default;

void FrameRate::InitFrameRate() {
    QORV_TRY
    const uINT32 frameTime = 1000 / kDefaultFrameRate;
    last_ = SysTimeGetTime();
    previous_ = last_;
    intervals_.clear();
    while (intervals_.size() < window_ / 2)
        intervals_.push_back(frameTime);
    QORV_CATCH("FrameRate::InitFrameRate()")
}

void FrameRate::Initialize() {
    QORV_TRY
    restart_.store(true);
    QORV_CATCH("FrameRate::Initialize()")
}

void FrameRate::SetFrameRate() {
    QORV_TRY
    if (restart_.exchange(false)) {
        InitFrameRate();
        return;
    }
    previous_ = last_;
    last_ = SysTimeGetTime();
    // Two samples in one millisecond, or a clock that wrapped, count as no time.
    intervals_.push_back(last_ > previous_ ? last_ - previous_ : 0);
    while (intervals_.size() > window_)
        intervals_.erase(intervals_.begin());
    QORV_CATCH("FrameRate::SetFrameRate()")
}

uINT32 FrameRate::GetFrameRate() {
    QORV_TRY
    uINT32 sum = 0;
    for (uINT32 interval : intervals_)
        sum += interval;
    if (sum == 0)
        sum = 1;
    return static_cast<uINT32>(intervals_.size()) * 1000 / sum;
    QORV_CATCH("FrameRate::GetFrameRate()")
}

} // namespace qorv
