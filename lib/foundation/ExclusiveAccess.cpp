/*
 * Wraps a recursive, robust pthread mutex and keeps its own record of who holds it. Both ways of
 * acquiring hand the pthread result to one function, which counts the depth and stores the owner;
 * a release checks that owner first and undoes the record before it unlocks. The guard pairs one
 * acquisition with one release over a scope. While open_ is false, acquiring and releasing return
 * false without touching the mutex.
 */
#include "foundation/ExclusiveAccess.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "foundation/Log.h"
#include "foundation/QorvException.h"

namespace qorv {

namespace {

std::atomic<int> g_mutexCount{0};

} // namespace

ExclusiveAccess::ExclusiveAccess() {
    QORV_TRY
    const int number = g_mutexCount.fetch_add(1);
    std::snprintf(name_, sizeof name_, "%s_%d_%d", "VYNCORE_MUTEX", static_cast<int>(getpid()),
                  number);

    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) == 0) {
        // Any failed step leaves created_ false, so open_ stays false too and the destructor does
        // not destroy a mutex that was never made.
        created_ = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
                   pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
                   pthread_mutex_init(&mutex_, &attributes) == 0;
        pthread_mutexattr_destroy(&attributes);
    }
    open_.store(created_);

    Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_EXCLUSIVEACCESS, 0),
                            Log::GetMessageString(E_VYN_CLASS_EXCLUSIVEACCESS, 0), name_);
    QORV_CATCH("ExclusiveAccess::ExclusiveAccess()")
}

// No handlers here: an exception leaving a destructor ends the process.
ExclusiveAccess::~ExclusiveAccess() {
    Close();
    if (created_)
        pthread_mutex_destroy(&mutex_);
}

bool ExclusiveAccess::WaitsUntilAcquiring() {
    QORV_TRY
    if (!open_.load())
        return false;
    return Acquired(pthread_mutex_lock(&mutex_));
    QORV_CATCH("ExclusiveAccess::WaitsUntilAcquiring()")
}

bool ExclusiveAccess::IsPossibleAcquire() {
    QORV_TRY
    if (!open_.load())
        return false;
    return Acquired(pthread_mutex_trylock(&mutex_)); // EBUSY: another thread owns it
    QORV_CATCH("ExclusiveAccess::IsPossibleAcquire()")
}

bool ExclusiveAccess::ReleaseAcquiredAuthority() {
    QORV_TRY
    if (!open_.load())
        return false;
    const std::thread::id self = std::this_thread::get_id();
    // Only a thread itself stores its own id here, so this comparison is reliable without holding
    // the mutex.
    if (owner_.load() != self)
        return false;
    // The count must drop before the unlock, since afterwards another thread may be changing it.
    const bool last = --depth_ == 0;
    if (last)
        owner_.store(std::thread::id()); // before another thread can take it
    if (pthread_mutex_unlock(&mutex_) != 0) {
        ++depth_;
        if (last)
            owner_.store(self);
        return false;
    }
    return true;
    QORV_CATCH("ExclusiveAccess::ReleaseAcquiredAuthority()")
}

bool ExclusiveAccess::Acquired(int result) {
    if (result == EOWNERDEAD) {
        // Left locked by a thread that ended: ours now, held once, whatever it held.
        if (pthread_mutex_consistent(&mutex_) != 0)
            return false;
        depth_ = 0;
    } else if (result != 0) {
        return false;
    }
    // Only the step from 0 to 1 stores the owner; a nested acquisition makes the depth 2, and two
    // releases bring it back to 0.
    if (depth_++ == 0)
        owner_.store(std::this_thread::get_id());
    return true;
}

void ExclusiveAccess::Close() {
    open_.store(false);
}

ExclusiveAccessGuard::ExclusiveAccessGuard(ExclusiveAccess &mutex, E_ACQUIRE_MODE mode)
    : mutex_(mutex),
      acquired_(mode == E_ACQUIRE_TRY ? mutex.IsPossibleAcquire() : mutex.WaitsUntilAcquiring()) {}

ExclusiveAccessGuard::~ExclusiveAccessGuard() {
    if (acquired_)
        mutex_.ReleaseAcquiredAuthority();
}

} // namespace qorv
