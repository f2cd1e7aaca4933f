// Large-page hint through madvise; the kernel ignores it when transparent huge pages are off.
#include "platform/MemoryPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace qorv {
namespace platform {

void MemoryPages::PreferLargePages(void *memory, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    const long page = sysconf(_SC_PAGESIZE);
    if (!memory || page <= 0)
        return;
    // madvise wants a page-aligned start; the part before it is left as it is.
    const auto mask = static_cast<std::uintptr_t>(page) - 1;
    const auto start = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t first = (start + mask) & ~mask;
    const std::uintptr_t end = (start + bytes) & ~mask;
    if (end > first)
        madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
#else
    (void)memory;
    (void)bytes;
#endif
}

} // namespace platform
} // namespace qorv
