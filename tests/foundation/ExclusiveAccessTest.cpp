/*
 * Checks a re-entrant mutex and its scope guard by taking the mutex on the test's own thread and
 * then asking a second thread whether it can take it too. The second thread is needed because an
 * owner may take the mutex again, so a try from the owning thread would not show that it is held.
 * The helpers join their thread before they return, which keeps the steps of a test in a fixed
 * order. KeepsThreadsApart at the end lets threads compete instead.
 */
#include "foundation/ExclusiveAccess.h"
#include "ThreadWait.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using qorv::E_ACQUIRE_TRY;
using qorv::E_ACQUIRE_WAIT;
using qorv::ExclusiveAccess;
using qorv::ExclusiveAccessGuard;

namespace {

// Runs fn on a thread of its own and returns its answer once that thread has ended.
template <class Fn> bool OnOtherThread(Fn fn) {
    bool result = false;
    std::thread other([&] { result = fn(); });
    // join() also orders the other thread's write to result before the read below, so a plain bool
    // is enough.
    other.join();
    return result;
}

bool OtherThreadCanTake(ExclusiveAccess &mutex) {
    return OnOtherThread([&] {
        const bool taken = mutex.IsPossibleAcquire();
        // Only the owner can release, so a successful try is given back on this same thread.
        // Without that the thread would end as owner, and the next check would meet an abandoned
        // lock instead of a free one.
        if (taken)
            mutex.ReleaseAcquiredAuthority();
        return taken;
    });
}

} // namespace

TEST(ExclusiveAccess, TryFailsWhileAnotherThreadHoldsIt) {
    ExclusiveAccess mutex;
    ASSERT_TRUE(mutex.WaitsUntilAcquiring());
    EXPECT_FALSE(OtherThreadCanTake(mutex));
    ASSERT_TRUE(mutex.ReleaseAcquiredAuthority());
    EXPECT_TRUE(OtherThreadCanTake(mutex));
}

TEST(ExclusiveAccess, OwnerMustReleaseAsOftenAsItAcquired) {
    ExclusiveAccess mutex;
    ASSERT_TRUE(mutex.WaitsUntilAcquiring());
    EXPECT_TRUE(mutex.IsPossibleAcquire()); // re-entrant
    EXPECT_TRUE(mutex.WaitsUntilAcquiring());
    // The mutex is now held three times. The releases bring that to 2, 1 and 0, and the other
    // thread is refused until it reaches 0.
    EXPECT_TRUE(mutex.ReleaseAcquiredAuthority());
    EXPECT_FALSE(OtherThreadCanTake(mutex));
    EXPECT_TRUE(mutex.ReleaseAcquiredAuthority());
    EXPECT_FALSE(OtherThreadCanTake(mutex));
    EXPECT_TRUE(mutex.ReleaseAcquiredAuthority());
    EXPECT_TRUE(OtherThreadCanTake(mutex));
    EXPECT_FALSE(mutex.ReleaseAcquiredAuthority()); // nothing left to give back
}

TEST(ExclusiveAccess, ReleaseByANonOwnerFails) {
    ExclusiveAccess mutex;
    EXPECT_FALSE(mutex.ReleaseAcquiredAuthority()); // nobody owns it
    ASSERT_TRUE(mutex.WaitsUntilAcquiring());
    // Here the mutex is held, so the refusal rests on which thread calls, unlike the release above
    // that found no owner.
    EXPECT_FALSE(OnOtherThread([&] { return mutex.ReleaseAcquiredAuthority(); }));
    EXPECT_FALSE(OtherThreadCanTake(mutex)); // still ours
    EXPECT_TRUE(mutex.ReleaseAcquiredAuthority());
}

#if defined(__SANITIZE_THREAD__)
#define QORV_UNDER_TSAN 1
#endif

TEST(ExclusiveAccess, LockOfAnEndedOwnerIsTakenOver) {
#ifdef QORV_UNDER_TSAN
    // GTEST_SKIP returns from the test body, so nothing below runs in such a build.
    GTEST_SKIP() << "ThreadSanitizer does not model robust mutexes";
#endif
    ExclusiveAccess mutex;
    // By waiting: the thread ends holding the mutex twice; the next owner holds it once.
    EXPECT_TRUE(
        OnOtherThread([&] { return mutex.WaitsUntilAcquiring() && mutex.IsPossibleAcquire(); }));
    EXPECT_TRUE(mutex.WaitsUntilAcquiring());
    EXPECT_TRUE(mutex.ReleaseAcquiredAuthority());
    EXPECT_TRUE(OtherThreadCanTake(mutex));
    // Had the two holds of the ended thread been inherited, this second release would still
    // succeed.
    EXPECT_FALSE(mutex.ReleaseAcquiredAuthority());

    // By trying.
    EXPECT_TRUE(OnOtherThread([&] { return mutex.IsPossibleAcquire(); }));
    EXPECT_TRUE(mutex.IsPossibleAcquire());
    EXPECT_TRUE(mutex.ReleaseAcquiredAuthority());
    EXPECT_TRUE(OtherThreadCanTake(mutex));
}

TEST(ExclusiveAccess, EveryCallFailsAfterClose) {
    ExclusiveAccess mutex;
    mutex.Close();
    EXPECT_FALSE(mutex.WaitsUntilAcquiring());
    EXPECT_FALSE(mutex.IsPossibleAcquire());
    EXPECT_FALSE(mutex.ReleaseAcquiredAuthority());
    mutex.Close(); // twice: nothing
    EXPECT_FALSE(mutex.IsPossibleAcquire());
    ExclusiveAccessGuard guard(mutex);
    EXPECT_FALSE(guard.IsAcquired());
}

TEST(ExclusiveAccess, GuardHoldsForItsScope) {
    ExclusiveAccess mutex;
    {
        ExclusiveAccessGuard guard(mutex, E_ACQUIRE_WAIT);
        EXPECT_TRUE(guard.IsAcquired());
        EXPECT_FALSE(OtherThreadCanTake(mutex));
        ExclusiveAccessGuard inner(mutex, E_ACQUIRE_TRY); // re-entrant
        // The guards are destroyed in reverse order, inner first, so the mutex is free only after
        // both have given back their hold.
        EXPECT_TRUE(inner.IsAcquired());
    }
    EXPECT_TRUE(OtherThreadCanTake(mutex));
    EXPECT_FALSE(mutex.ReleaseAcquiredAuthority()); // each guard gave back only its own

    try {
        ExclusiveAccessGuard guard(mutex);
        // Unwinding destroys the guard before the handler runs, so the mutex is already free when
        // the other thread asks below.
        throw std::runtime_error("load failed");
    } catch (const std::runtime_error &) {
    }
    EXPECT_TRUE(OtherThreadCanTake(mutex));
}

TEST(ExclusiveAccess, TryingGuardOnABusyMutexReleasesNothing) {
    ExclusiveAccess mutex;
    ASSERT_TRUE(mutex.WaitsUntilAcquiring());
    // Starts as true so that the check below passes only if the thread really stored a refusal.
    bool acquired = true;
    std::thread drawing([&] {
        ExclusiveAccessGuard frame(mutex, E_ACQUIRE_TRY);
        acquired = frame.IsAcquired();
    });
    drawing.join();
    EXPECT_FALSE(acquired);
    EXPECT_FALSE(OtherThreadCanTake(mutex)); // the loader still holds it
    EXPECT_TRUE(mutex.ReleaseAcquiredAuthority());
}

TEST(ExclusiveAccess, KeepsThreadsApart) {
    ExclusiveAccess mutex;
    long counter = 0; // deliberately not atomic: the mutex is the only guard
    qorvtest::RunOnThreads(4, [&](int t) {
        for (int i = 0; i < 2000; ++i) {
            if (t % 2 == 0) {
                ExclusiveAccessGuard guard(mutex);
                ++counter;
            } else {
                ExclusiveAccessGuard guard(mutex, E_ACQUIRE_TRY);
                if (guard.IsAcquired())
                    ++counter;
                else
                    --i; // busy: try again, as the next frame would
            }
        }
    });
    // A failed try steps i back, so each callback adds exactly 2000 and four of them give 8000.
    // Two threads inside at once could lose an increment and leave less.
    EXPECT_EQ(4 * 2000, counter);
}
