/*
 * Counts the mallocs of an armed thread and makes one chosen call return null; the others go on to
 * __libc_malloc. All state is per thread, so arming one thread leaves the others alone.
 */
#include "FailingMalloc.h"

#include <cstdlib>

extern "C" void *__libc_malloc(std::size_t size);

namespace {

// Plain thread-local integers of the program: reading them allocates nothing.
thread_local bool t_armed = false;
thread_local long t_failAt = 0;
thread_local long t_made = 0;
thread_local bool t_failed = false;

} // namespace

extern "C" void *malloc(std::size_t size) noexcept {
    if (t_armed) {
        ++t_made;
        // With t_failAt 0 this never matches, because t_made is already at least 1.
        if (t_made == t_failAt) {
            t_failed = true;
            return nullptr;
        }
    }
    return __libc_malloc(size);
}

namespace platformtest {

void FailingMalloc::Arm(long nth) {
    t_made = 0;
    t_failed = false;
    t_failAt = nth;
    t_armed = true;
}

long FailingMalloc::Disarm() {
    t_armed = false;
    return t_made;
}

bool FailingMalloc::Failed() {
    return t_failed;
}

} // namespace platformtest
