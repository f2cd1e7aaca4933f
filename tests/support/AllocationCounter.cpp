#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace qorvtest {

std::atomic<bool> AllocationCounter::counting{false};
std::atomic<long> AllocationCounter::allocations{0};

} // namespace qorvtest

namespace {

void *Allocate(std::size_t size) {
    if (qorvtest::AllocationCounter::counting.load())
        ++qorvtest::AllocationCounter::allocations;
    void *p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

} // namespace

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
