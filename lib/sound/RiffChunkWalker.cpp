/*
 * Steps through the chunks of a RIFF source by reading their 8-byte headers through the caller's
 * read function; chunk data is left to the caller. OpenForm checks the outer header and hands back
 * a walker bounded by the form. Next and Find share one forward cursor, so a chunk already passed
 * is found again only after Restart.
 */
#include "sound/RiffChunkWalker.h"

#include <utility>

namespace qorv {

namespace {

std::uint32_t Le32(const std::uint8_t *p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

} // namespace

// An end before begin becomes an empty range: a form declaring size 0 gives end 8 against begin
// 12, and Next fails at once.
RiffChunkWalker::RiffChunkWalker(ReadFunction read, std::uint64_t begin, std::uint64_t end)
    : m_read(std::move(read)), m_begin(begin), m_end(end < begin ? begin : end), m_next(begin) {}

bool RiffChunkWalker::OpenForm(const ReadFunction &read, std::uint64_t sourceSize,
                               std::uint32_t form, RiffChunkWalker &inside) {
    std::uint8_t header[12];
    if (sourceSize < sizeof(header) || !read(0, header, sizeof(header))) {
        return false;
    }
    if (Le32(header) != FourCC('R', 'I', 'F', 'F') || Le32(header + 8) != form) {
        return false;
    }
    // The form type counts in the declared size; a file cut short keeps what it has.
    std::uint64_t end = 8 + static_cast<std::uint64_t>(Le32(header + 4));
    if (end > sourceSize) {
        end = sourceSize;
    }
    inside = RiffChunkWalker(read, 12, end);
    return true;
}

bool RiffChunkWalker::Next(RiffChunk &chunk) {
    // After a cut chunk the cursor may lie past the end, so it is compared first; the unsigned
    // subtraction would wrap otherwise.
    if (m_next >= m_end || m_end - m_next < 8) {
        return false;
    }
    std::uint8_t header[8];
    if (!m_read(m_next, header, sizeof(header))) {
        return false;
    }
    chunk.id = Le32(header);
    chunk.declaredSize = Le32(header + 4);
    chunk.offset = m_next + 8;
    const std::uint64_t remaining = m_end - chunk.offset;
    chunk.size = chunk.declaredSize < remaining ? chunk.declaredSize : remaining;
    // Chunks start on even offsets: an odd size is followed by a pad byte.
    m_next = chunk.offset + chunk.declaredSize + (chunk.declaredSize & 1u);
    return true;
}

bool RiffChunkWalker::Find(std::uint32_t id, RiffChunk &chunk) {
    // A local, so that `chunk` keeps its old value when nothing matches.
    RiffChunk next;
    while (Next(next)) {
        if (next.id == id) {
            chunk = next;
            return true;
        }
    }
    return false;
}

} // namespace qorv
