#include "FailingAllocation.h"

#include <atomic>
#include <new>

#include "ReplacedNew.h"

namespace {

// Plain thread-local integers: reading them allocates nothing.
thread_local long t_failAt = 0; // 0: not armed
thread_local long t_made = 0;
thread_local bool t_thrown = false;

// The size from which an allocation of any thread fails (0: not armed), and whether one did.
std::atomic<std::size_t> g_largeFrom{0};
std::atomic<bool> g_largeThrown{false};

} // namespace

namespace qorvtest {

void *ReplacedAllocate(std::size_t size) {
    if (t_failAt != 0 && ++t_made == t_failAt) {
        t_thrown = true;
        throw std::bad_alloc();
    }
    std::size_t from = g_largeFrom.load(std::memory_order_relaxed);
    // Only the thread that takes the arming away fails: once, whoever else is allocating.
    if (from != 0 && size >= from && g_largeFrom.compare_exchange_strong(from, 0)) {
        g_largeThrown = true;
        throw std::bad_alloc();
    }
    return MallocOrThrow(size);
}

void FailingAllocation::Arm(long nth) {
    t_made = 0;
    t_thrown = false;
    t_failAt = nth;
}

bool FailingAllocation::Disarm() {
    t_failAt = 0;
    return t_thrown;
}

void FailingAllocation::ArmLarge(std::size_t bytes) {
    g_largeThrown = false;
    g_largeFrom = bytes;
}

bool FailingAllocation::DisarmLarge() {
    g_largeFrom = 0;
    return g_largeThrown;
}

} // namespace qorvtest
