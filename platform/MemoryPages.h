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

    //! Maps the whole pages of [memory, memory + bytes), which are about to be written, in one
    //! call rather than one page fault each. Only for a block that will be written whole:
    //! every page of it is made resident. Nothing happens where the system cannot do it.
    static void PrepareForWriting(void *memory, std::size_t bytes);
};

//! Maps the room of a growing buffer a step ahead of its writing (PrepareForWriting), so that a
//! room reserved on a generous guess maps little more than is written. Follows the buffer when
//! it moves (one at the same address is taken for the same buffer).
class PagesAhead {
public:
    explicit PagesAhead(std::size_t step) : m_step(step) {}

    //! Before the buffer `data` with room for `capacity` bytes, `written` of them written, is
    //! written up to `needed` bytes.
    void Before(void *data, std::size_t written, std::size_t needed, std::size_t capacity);

private:
    std::size_t m_step;
    const void *m_buffer = nullptr;
    std::size_t m_mapped = 0; //!< the buffer's bytes mapped or written
};

} // namespace platform
} // namespace qorv
