#pragma once
// Counting of the global operator new, for tests that a piece of work allocates nothing.
// AllocationCounter.cpp is the allocation of ReplacedNew.cpp, which replaces the program's global
// operator new and delete: both go into a test program of its own, never into a library that
// others link.
#include <atomic>

namespace qorvtest {

struct AllocationCounter {
    //! While true, every operator new and new[] adds one to `allocations`.
    static std::atomic<bool> counting;
    static std::atomic<long> allocations;
};

} // namespace qorvtest
