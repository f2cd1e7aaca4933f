#pragma once
// The timer behind the script's direct wait command.
#include "foundation/QorvExport.h"
#include "foundation/QorvTimer.h"
#include "foundation/QorvTypes.h"

namespace qorv {

//! Holds the next script line for a number of seconds of unpaused time.
class QORV_API DirectCommand {
public:
    //! Duration 0, the stopwatch started.
    DirectCommand();
    virtual ~DirectCommand();
    DirectCommand(const DirectCommand &) = default;
    DirectCommand &operator=(const DirectCommand &) = default;

    //! Starts a wait of `seconds` from now.
    void Wait(FLOAT32 seconds);
    //! True while the unpaused time since the wait began is not greater than its duration.
    bool GetStatusWait();
    //! Divides the whole duration by `factor` when it is 1.0 or more; smaller factors are
    //! ignored. A wait already longer than the shortened duration ends at once.
    void SetTimeAccelerative(FLOAT32 factor);

private:
    FLOAT32 m_duration = 0.0f;
    QorvTimer m_timer;
};

} // namespace qorv
