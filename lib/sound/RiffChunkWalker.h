#pragma once
// Walks the chunks of a RIFF file (or of one list inside it) without ever reading outside the
// bounds it was given: a chunk that claims more bytes than remain is cut to what remains.
#include <cstdint>
#include <functional>

namespace qorv {

//! A chunk found by the walker; `offset` is where its data starts.
struct RiffChunk {
    std::uint32_t id = 0;
    std::uint32_t declaredSize = 0; //!< the size the header claims
    std::uint64_t offset = 0;
    std::uint64_t size = 0; //!< the bytes that really follow, up to the declared size
};

class RiffChunkWalker {
public:
    //! Reads exactly `bytes` at `offset` into `out`; false when it cannot.
    typedef std::function<bool(std::uint64_t offset, void *out, std::uint64_t bytes)> ReadFunction;

    //! A four-character code as a number ("RIFF" -> 'R' in the low byte).
    static constexpr std::uint32_t FourCC(char a, char b, char c, char d) {
        return static_cast<std::uint32_t>(static_cast<std::uint8_t>(a)) |
               (static_cast<std::uint32_t>(static_cast<std::uint8_t>(b)) << 8) |
               (static_cast<std::uint32_t>(static_cast<std::uint8_t>(c)) << 16) |
               (static_cast<std::uint32_t>(static_cast<std::uint8_t>(d)) << 24);
    }

    //! A walker over nothing.
    RiffChunkWalker() : m_begin(0), m_end(0), m_next(0) {}
    //! Walks the chunks between `begin` and `end`.
    RiffChunkWalker(ReadFunction read, std::uint64_t begin, std::uint64_t end);

    //! Checks a "RIFF" header of form `form` at the start of a source of `sourceSize` bytes and
    //! returns a walker over the chunks inside it. False for another header or a short source.
    static bool OpenForm(const ReadFunction &read, std::uint64_t sourceSize, std::uint32_t form,
                         RiffChunkWalker &inside);

    //! The next chunk; false at the end or when a header cannot be read whole.
    bool Next(RiffChunk &chunk);
    //! The next chunk with identifier `id`, skipping others.
    bool Find(std::uint32_t id, RiffChunk &chunk);
    //! Starts again at the first chunk.
    void Restart() { m_next = m_begin; }

    std::uint64_t Begin() const { return m_begin; }
    std::uint64_t End() const { return m_end; }

private:
    ReadFunction m_read;
    std::uint64_t m_begin;
    std::uint64_t m_end;
    std::uint64_t m_next;
};

} // namespace qorv
