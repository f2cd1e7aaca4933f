#include "foundation/archive/ArchiveStream.h"

#include <algorithm>
#include <cstring>

#include "foundation/DataFileOpen.h"
#include "foundation/StringHelpers.h"
#include "platform/PathLayer.h"

namespace qorv {

namespace {

// Large enough to hold a small archive whole, small enough to cost little at each header of a
// large one.
const std::size_t kBlock = 32 * 1024;

} // namespace

ArchiveStream::ArchiveStream(const CHAR8 *name) : std::istream(nullptr) {
    // The name as the engine's file streams read it; a refusal is told as theirs is.
    if (name != nullptr) {
        WSTRING wide = platform::NarrowPathToWide(name);
        ReplaceYenWithBackslashW(wide);
        m_file = OpenDataFile(platform::SystemPath(wide), "File");
    }
    if (!m_file.IsOpen()) {
        setstate(std::ios_base::failbit);
        return;
    }
    m_buffer.reset(new Buffer(m_file, static_cast<std::streamoff>(m_file.Size())));
    rdbuf(m_buffer.get());
}

ArchiveStream::~ArchiveStream() {
    rdbuf(nullptr);
}

ArchiveStream::Buffer::Buffer(const platform::ReadDescriptor &file, std::streamoff size)
    : m_file(file), m_bytes(kBlock), m_size(size) {
    setg(m_bytes.data(), m_bytes.data(), m_bytes.data());
}

bool ArchiveStream::Buffer::Fill(std::streamoff at) {
    m_start = at;
    m_blockStart = at;
    m_blockSize = 0;
    setg(m_bytes.data(), m_bytes.data(), m_bytes.data());
    if (at < 0 || (m_size >= 0 && at >= m_size))
        return false;
    const std::streamsize got = m_file.ReadAt(at, m_bytes.data(), m_bytes.size());
    if (got <= 0)
        return false;
    m_blockSize = got;
    setg(m_bytes.data(), m_bytes.data(), m_bytes.data() + got);
    return true;
}

ArchiveStream::Buffer::int_type ArchiveStream::Buffer::underflow() {
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (!Fill(Position()))
        return traits_type::eof();
    return traits_type::to_int_type(*gptr());
}

std::streamsize ArchiveStream::Buffer::xsgetn(char_type *to, std::streamsize count) {
    std::streamsize done = 0;
    while (done < count) {
        const std::streamsize held = egptr() - gptr();
        if (held > 0) {
            const std::streamsize take = std::min(held, count - done);
            std::memcpy(to + done, gptr(), static_cast<std::size_t>(take));
            gbump(static_cast<int>(take));
            done += take;
            continue;
        }
        const std::streamoff at = Position();
        if (count - done >= static_cast<std::streamsize>(m_bytes.size())) {
            // A long read goes straight to its destination.
            const std::streamsize got =
                m_file.ReadAt(at, to + done, static_cast<std::size_t>(count - done));
            m_start = at + std::max<std::streamsize>(got, 0);
            setg(m_bytes.data(), m_bytes.data(), m_bytes.data());
            if (got <= 0)
                break;
            done += got;
            continue;
        }
        if (!Fill(at))
            break;
    }
    return done;
}

ArchiveStream::Buffer::pos_type ArchiveStream::Buffer::seekoff(off_type offset,
                                                               std::ios_base::seekdir direction,
                                                               std::ios_base::openmode which) {
    std::streamoff base = 0;
    if (direction == std::ios_base::cur) {
        base = Position();
    } else if (direction == std::ios_base::end) {
        if (m_size < 0)
            return pos_type(off_type(-1));
        base = m_size;
    }
    return seekpos(pos_type(base + offset), which);
}

ArchiveStream::Buffer::pos_type ArchiveStream::Buffer::seekpos(pos_type position,
                                                               std::ios_base::openmode which) {
    const std::streamoff at = position;
    if (!(which & std::ios_base::in) || at < 0)
        return pos_type(off_type(-1));
    char *const block = m_bytes.data();
    if (at >= m_blockStart && at <= m_blockStart + m_blockSize) {
        // Back into the block: a walk that looked at the end of the file between two headers
        // reads nothing again.
        m_start = m_blockStart;
        setg(block, block + (at - m_blockStart), block + m_blockSize);
    } else {
        // Read when asked: a seek followed by another seek costs nothing, and the block stays
        // for a seek back into it.
        m_start = at;
        setg(block, block, block);
    }
    return position;
}

} // namespace qorv
