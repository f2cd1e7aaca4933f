#pragma once
// A global operator new that fails on purpose, for tests that no failed allocation escapes a
// call: FailingAllocation.cpp is the allocation of tests/support/ReplacedNew.cpp, in a test
// program of its own.

namespace playertest {

//! Only the thread that arms it is touched: the engine's own threads allocate as ever.
class FailingAllocation {
public:
    //! From now on the `nth` allocation of this thread (1: the next one) throws std::bad_alloc,
    //! once; the others succeed.
    static void Arm(long nth);
    //! Ends the arming; whether the failure was thrown.
    static bool Disarm();
};

} // namespace playertest
