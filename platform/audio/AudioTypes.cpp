#include "platform/audio/AudioTypes.h"

#include <sys/mman.h>

#include <cstdint>

namespace qorv {
namespace platform {

void ReserveInLargePages(PcmBytes &pcm, std::size_t bytes) {
    pcm.reserve(bytes);
    // Filling the room touches every page of it once: large pages make that a few faults a
    // megabyte instead of hundreds. Only advice; nothing changes where the kernel declines.
    const std::uintptr_t kLarge = 2u << 20;
    const std::uintptr_t data = reinterpret_cast<std::uintptr_t>(pcm.data());
    const std::uintptr_t start = (data + kLarge - 1) & ~(kLarge - 1);
    const std::uintptr_t end = (data + pcm.capacity()) & ~(kLarge - 1);
    if (end > start) {
        madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
    }
}

} // namespace platform
} // namespace qorv
