#pragma once
// Hints to the system about how a block of memory will be used.
#include <cstddef>

namespace qorv {
namespace platform {

class MemoryPages {
public:
    MemoryPages() = delete;

    //! Asks the system to back the whole large pages inside [memory, memory + bytes) with large
    //! pages when they are first touched: one page fault instead of hundreds for a block that
    //! is about to be filled. Only a hint; nothing happens where the system has no such pages.
    static void PreferLargePages(void *memory, std::size_t bytes);
};

} // namespace platform
} // namespace qorv
