#include "FailingAllocation.h"

#include <new>

#include "ReplacedNew.h"

namespace {

// Plain thread-local integers: reading them allocates nothing.
thread_local long t_failAt = 0; // 0: not armed
thread_local long t_made = 0;
thread_local bool t_thrown = false;

} // namespace

namespace qorvtest {

void *ReplacedAllocate(std::size_t size) {
    if (t_failAt != 0 && ++t_made == t_failAt) {
        t_thrown = true;
        throw std::bad_alloc();
    }
    return MallocOrThrow(size);
}

} // namespace qorvtest

namespace playertest {

void FailingAllocation::Arm(long nth) {
    t_made = 0;
    t_thrown = false;
    t_failAt = nth;
}

bool FailingAllocation::Disarm() {
    t_failAt = 0;
    return t_thrown;
}

} // namespace playertest
