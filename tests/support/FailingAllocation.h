#pragma once
// A global operator new that fails on purpose, for tests that no failed allocation escapes a
// call or ends a process: FailingAllocation.cpp is the allocation of ReplacedNew.cpp, in a test
// program of its own.
#include <cstddef>

namespace qorvtest {

class FailingAllocation {
public:
    //! From now on the `nth` allocation of this thread (1: the next one) throws std::bad_alloc,
    //! once; the others succeed. Only the thread that arms it is touched: the engine's own
    //! threads allocate as ever.
    static void Arm(long nth);
    //! Ends the arming; whether the failure was thrown.
    static bool Disarm();

    //! The next allocation of at least `bytes` on any thread throws std::bad_alloc, once: a
    //! growth of a big buffer on a thread the test cannot reach.
    static void ArmLarge(std::size_t bytes);
    //! Ends that arming; whether the failure was thrown.
    static bool DisarmLarge();
};

} // namespace qorvtest
