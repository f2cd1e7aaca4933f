#include "ReplacedNew.h"

#include <cstdlib>
#include <new>

namespace qorvtest {

void *MallocOrThrow(std::size_t size) {
    void *p = std::malloc(size != 0 ? size : 1);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

} // namespace qorvtest

void *operator new(std::size_t size) {
    return qorvtest::ReplacedAllocate(size);
}
void *operator new[](std::size_t size) {
    return qorvtest::ReplacedAllocate(size);
}
namespace {
// The non-throwing forms too: the C++ library makes them of the throwing ones, but the address
// checker brings its own, whose blocks the delete below would free as malloc's.
void *AllocateOrNull(std::size_t size) noexcept {
    try {
        return qorvtest::ReplacedAllocate(size);
    } catch (...) {
        return nullptr;
    }
}
} // namespace

void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    return AllocateOrNull(size);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
    return AllocateOrNull(size);
}
void operator delete(void *p, const std::nothrow_t &) noexcept {
    std::free(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept {
    std::free(p);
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
