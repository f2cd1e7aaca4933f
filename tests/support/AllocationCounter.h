#pragma once
// Counting of the global operator new, for tests that a piece of work allocates nothing.
// AllocationCounter.cpp replaces the program's global operator new and delete: it goes into a
// test program of its own, never into a library that others link.
#include <atomic>

namespace qorvtest {

struct AllocationCounter {
    //! While true, every operator new and new[] adds one to `allocations`.
    static std::atomic<bool> counting;
    static std::atomic<long> allocations;
};

} // namespace qorvtest
