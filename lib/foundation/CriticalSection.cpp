/*
 * Builds a re-entrant lock from an owner, a depth and a mutex held only while those two change, so
 * a thread waiting to enter never keeps the holder from leaving.
 */
#include "foundation/CriticalSection.h"

#include "foundation/QorvException.h"

namespace qorv {

CriticalSection::CriticalSection() = default;

// Nothing here can throw: a handler would only turn a failure into the end of the process.
CriticalSection::~CriticalSection() = default;

void CriticalSection::Enter() {
    QORV_TRY
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(mutex_);
    if (depth_ > 0 && owner_ == self) {
        ++depth_;
        return;
    }
    freed_.wait(lock, [this] { return depth_ == 0; });
    owner_ = self;
    depth_ = 1;
    QORV_CATCH("CriticalSection::Enter()")
}

void CriticalSection::Leave() {
    QORV_TRY {
        std::lock_guard<std::mutex> lock(mutex_);
        if (depth_ == 0 || owner_ != std::this_thread::get_id())
            return;
        if (--depth_ > 0)
            return;
        owner_ = std::thread::id();
    }
    // The block above has released the mutex, so the woken thread can take it at once. One wake is
    // enough, since only one waiter can enter.
    freed_.notify_one();
    QORV_CATCH("CriticalSection::Leave()")
}

bool CriticalSection::IsEntered() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return depth_ > 0;
}

} // namespace qorv
