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
