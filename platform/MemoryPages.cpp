// Memory hints through madvise; a kernel without the advice in question ignores it.
#include "platform/MemoryPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace qorv {
namespace platform {

namespace {

//! The whole pages inside [memory, memory + bytes) as [first, end); empty when there is none.
bool WholePages(void *memory, std::size_t bytes, std::uintptr_t &first, std::uintptr_t &end) {
    const long page = sysconf(_SC_PAGESIZE);
    if (!memory || page <= 0)
        return false;
    // madvise wants a page-aligned start; the part before it is left as it is.
    const auto mask = static_cast<std::uintptr_t>(page) - 1;
    const auto start = reinterpret_cast<std::uintptr_t>(memory);
    first = (start + mask) & ~mask;
    end = (start + bytes) & ~mask;
    return end > first;
}

} // namespace

void MemoryPages::PreferLargePages(void *memory, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    std::uintptr_t first = 0, end = 0;
    if (WholePages(memory, bytes, first, end))
        madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
#else
    (void)memory;
    (void)bytes;
#endif
}

void MemoryPages::PrepareForWriting(void *memory, std::size_t bytes) {
    // Kernels before 5.14 refuse the advice (EINVAL): the pages then come one fault at a time.
#ifdef MADV_POPULATE_WRITE
    const int kPopulateWrite = MADV_POPULATE_WRITE;
#else
    const int kPopulateWrite = 23;
#endif
    std::uintptr_t first = 0, end = 0;
    if (WholePages(memory, bytes, first, end))
        madvise(reinterpret_cast<void *>(first), end - first, kPopulateWrite);
}

void PagesAhead::Before(void *data, std::size_t written, std::size_t needed, std::size_t capacity) {
    if (data != m_buffer) {
        m_buffer = data;
        m_mapped = written;
    }
    if (needed <= m_mapped || needed > capacity) {
        return;
    }
    const std::size_t upTo = std::min(capacity, needed + m_step);
    MemoryPages::PrepareForWriting(static_cast<char *>(data) + m_mapped, upTo - m_mapped);
    m_mapped = upTo;
}

} // namespace platform
} // namespace qorv
