#pragma once
// The lock that guards the player's play, pause and stop and each speech engine's operations.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "foundation/QorvTypes.h"

namespace qorv {

//! A re-entrant section owned by one thread at a time. Each Leave undoes one Enter of the
//! calling thread, so nested Enter/Leave pairs free it after the outermost Leave; a Leave by a
//! thread that holds nothing changes nothing and never frees another thread's hold.
class CriticalSection {
public:
    CriticalSection();
    virtual ~CriticalSection();
    CriticalSection(const CriticalSection &) = delete;
    CriticalSection &operator=(const CriticalSection &) = delete;

    //! Enters the section, waiting without a time limit; the owner enters again at once.
    void Enter();
    //! Undoes one Enter of the calling thread; nothing when the calling thread holds nothing.
    void Leave();
    //! True while some thread holds the section.
    bool IsEntered() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::thread::id owner_;
    uINT32 depth_ = 0; //!< Enters of owner_ not yet left; 0 when free
};

} // namespace qorv
