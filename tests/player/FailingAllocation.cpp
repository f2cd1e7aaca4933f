#include "FailingAllocation.h"

#include <cstdlib>
#include <new>

namespace {

// Plain thread-local integers: reading them allocates nothing.
thread_local long t_failAt = 0; // 0: not armed
thread_local long t_made = 0;
thread_local bool t_thrown = false;

void *Allocate(std::size_t size) {
    if (t_failAt != 0 && ++t_made == t_failAt) {
        t_thrown = true;
        throw std::bad_alloc();
    }
    void *p = std::malloc(size != 0 ? size : 1);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

} // namespace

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

long FailingAllocation::Made() {
    return t_made;
}

} // namespace playertest

void *operator new(std::size_t size) {
    return Allocate(size);
}
void *operator new[](std::size_t size) {
    return Allocate(size);
}
void operator delete(void *p) noexcept {
    std::free(p);
}
void operator delete[](void *p) noexcept {
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept {
    std::free(p);
}
