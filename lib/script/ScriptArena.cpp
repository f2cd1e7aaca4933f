// Chunks are plain heap blocks chained backwards; the arena frees them newest first.
#include "script/ScriptArena.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "platform/MemoryPages.h"

namespace qorv {

namespace {

//! Chunks stop growing here: the C library hands larger blocks straight back to the system
//! when they are freed, so a list parsed again would fault in fresh pages every time.
constexpr std::size_t CHUNK_CAP = 16 * 1024 * 1024;

//! Chunks from this size on are filled page after page by a long parse; large pages spare most
//! of the page faults of that first touch.
constexpr std::size_t LARGE_PAGES_FROM = 4 * 1024 * 1024;

} // namespace

//! Header in front of each chunk's data; the data starts max-aligned after it.
struct ScriptArena::Chunk {
    Chunk *previous;
};

namespace {

constexpr std::size_t HEADER = alignof(std::max_align_t);
static_assert(sizeof(void *) <= HEADER, "the chunk header fits in front of the data");

} // namespace

ScriptArena::ScriptArena(std::size_t firstChunk)
    : m_nextSize(std::max<std::size_t>(firstChunk, 256)) {}

ScriptArena::~ScriptArena() {
    while (m_last) {
        Chunk *previous = m_last->previous;
        ::operator delete(m_last);
        m_last = previous;
    }
}

void *ScriptArena::Allocate(std::size_t bytes, std::size_t alignment) {
    if (bytes == 0)
        bytes = 1;
    auto at = reinterpret_cast<std::uintptr_t>(m_next);
    std::uintptr_t aligned = (at + alignment - 1) & ~(static_cast<std::uintptr_t>(alignment) - 1);
    if (!m_next || aligned > reinterpret_cast<std::uintptr_t>(m_end) ||
        bytes > static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(m_end) - aligned)) {
        Grow(bytes);
        aligned = reinterpret_cast<std::uintptr_t>(m_next); // chunk data is max-aligned
    }
    char *memory = reinterpret_cast<char *>(aligned);
    m_used += static_cast<std::size_t>(memory + bytes - m_next);
    m_next = memory + bytes;
    return memory;
}

void ScriptArena::Grow(std::size_t bytes) {
    const std::size_t size = std::max(m_nextSize, bytes);
    char *block = static_cast<char *>(::operator new(HEADER + size));
    if (size >= LARGE_PAGES_FROM)
        platform::MemoryPages::PreferLargePages(block, HEADER + size);
    Chunk *chunk = new (block) Chunk{m_last};
    m_last = chunk;
    m_next = block + HEADER;
    m_end = m_next + size;
    m_nextSize = std::min(m_nextSize * 2, CHUNK_CAP);
    ++m_chunks;
}

} // namespace qorv
