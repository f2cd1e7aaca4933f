/*
 * Counts an allocation before MallocOrThrow is tried, so one that fails while `counting` is true
 * is counted too.
 */
#include "AllocationCounter.h"

#include "ReplacedNew.h"

namespace qorvtest {

std::atomic<bool> AllocationCounter::counting{false};
std::atomic<long> AllocationCounter::allocations{0};

void *ReplacedAllocate(std::size_t size) {
    if (AllocationCounter::counting.load()) {
        ++AllocationCounter::allocations;
    }
    return MallocOrThrow(size);
}

} // namespace qorvtest
