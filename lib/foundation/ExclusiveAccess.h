#pragma once
// The engine mutex that keeps script loading and the per-frame drawing apart.
#include <atomic>
#include <pthread.h>
#include <thread>

#include "foundation/QorvTypes.h"

namespace qorv {

//! A re-entrant mutex owned by one thread at a time: the owner may acquire it again, and it is
//! free for others after as many releases as acquisitions. A lock left by a thread that ended
//! while holding it is taken over by the next acquirer, which then holds it once.
class ExclusiveAccess {
public:
    //! Creates the mutex; its name ("VYNCORE_MUTEX_<pid>_<n>", n counting the engine mutexes of
    //! this process) is only written to the log (message (6,0), TRACE).
    ExclusiveAccess();
    //! Destroys the mutex. Destroying it while a thread holds or waits for it is an error of
    //! the caller: the player ends its drawing thread first.
    virtual ~ExclusiveAccess();
    ExclusiveAccess(const ExclusiveAccess &) = delete;
    ExclusiveAccess &operator=(const ExclusiveAccess &) = delete;

    //! Waits without a time limit until the calling thread owns the mutex. False when the wait
    //! fails, when the mutex could not be created and after Close.
    bool WaitsUntilAcquiring();
    //! Takes the mutex without waiting. False when another thread owns it, when the attempt
    //! fails, when the mutex could not be created and after Close.
    bool IsPossibleAcquire();
    //! Gives back one acquisition of the calling thread. False when the calling thread does not
    //! own the mutex, when the mutex could not be created and after Close.
    bool ReleaseAcquiredAuthority();
    //! Makes every later call fail; nothing when already closed.
    void Close();

private:
    //! Books an acquisition from the result of a lock or try-lock; false when not acquired.
    bool Acquired(int result);

    pthread_mutex_t mutex_;
    // The owner as this object sees it, so a release by another thread is refused before it
    // reaches the mutex. depth_ is touched only by the thread that holds the mutex.
    std::atomic<std::thread::id> owner_{std::thread::id()};
    uINT32 depth_ = 0;
    bool created_ = false;
    std::atomic<bool> open_{false};
    CHAR8 name_[300] = {};
};

//! How an ExclusiveAccessGuard takes the mutex.
enum E_ACQUIRE_MODE {
    E_ACQUIRE_WAIT = 0, //!< wait without a time limit
    E_ACQUIRE_TRY = 1,  //!< take it only when free now
};

//! Holds one acquisition of an engine mutex for a scope, so no exception leaves it locked.
class ExclusiveAccessGuard {
public:
    //! Acquires mutex by waiting or by one try; see IsAcquired.
    explicit ExclusiveAccessGuard(ExclusiveAccess &mutex, E_ACQUIRE_MODE mode = E_ACQUIRE_WAIT);
    //! Releases the acquisition when there is one.
    ~ExclusiveAccessGuard();
    ExclusiveAccessGuard(const ExclusiveAccessGuard &) = delete;
    ExclusiveAccessGuard &operator=(const ExclusiveAccessGuard &) = delete;

    //! True when the constructor acquired the mutex.
    bool IsAcquired() const { return acquired_; }

private:
    ExclusiveAccess &mutex_;
    bool acquired_;
};

} // namespace qorv
