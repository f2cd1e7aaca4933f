#pragma once
// qorv::ArchiveStream: an archive file opened for reading through a block buffer that survives
// seeks. A walk over an archive's records seeks before nearly every read; a file stream gives
// each of those seeks a system call and drops what it had read, so a small archive cost a few
// hundred calls to list. Here a seek into the bytes held costs nothing, also after a seek
// elsewhere that read nothing (a look at the end of the file for its size). The blocks are read
// from the file's one open (pread at the buffer's own offset): a stream opened on a file held
// for its line shares that open, and opens nothing again.
#include <istream>
#include <memory>
#include <streambuf>
#include <vector>

#include "foundation/QorvTypes.h"
#include "platform/ReadOpen.h"

namespace qorv {

class ArchiveStream : public std::istream {
public:
    //! Opens `name` (Shift-JIS) for reading; test is_open() (or the stream) for success.
    explicit ArchiveStream(const CHAR8 *name);
    ~ArchiveStream() override;
    bool is_open() const { return m_file.IsOpen(); }

private:
    class Buffer : public std::streambuf {
    public:
        //! Reads `file`, of `size` bytes (-1 when it cannot be told); the caller keeps it open.
        Buffer(const platform::ReadDescriptor &file, std::streamoff size);

    protected:
        int_type underflow() override;
        std::streamsize xsgetn(char_type *to, std::streamsize count) override;
        pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                         std::ios_base::openmode which) override;
        pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

    private:
        //! Where the next byte would be read from the file.
        std::streamoff Position() const { return m_start + (gptr() - eback()); }
        //! The file's bytes from `at` into the buffer; false at the end of the file.
        bool Fill(std::streamoff at);
        const platform::ReadDescriptor &m_file;
        std::vector<char> m_bytes;
        std::streamoff m_start = 0;      //!< file offset of eback()
        std::streamoff m_blockStart = 0; //!< file offset of m_bytes' first byte
        std::streamoff m_blockSize = 0;  //!< bytes of the file m_bytes holds
        std::streamoff m_size = -1;      //!< file size, or -1 when it cannot be told
    };

    platform::ReadDescriptor m_file;
    std::unique_ptr<Buffer> m_buffer;
};

} // namespace qorv
