#pragma once
// qorv::BytesReadFile: an Irrlicht read file over bytes in memory whose position never leaves
// them. Irrlicht's own memory file takes a seek before its start (a picture loader's look at the
// last 26 bytes of a smaller file) and then reads before its buffer; here such a seek fails and
// the position stays where it was.
#include <cstddef>
#include <string>

#include "scene/IrrlichtHeaders.h"

namespace qorv {

class BytesReadFile : public irr::io::IReadFile {
public:
    //! A file of its own copy of `bytes`.
    static BytesReadFile *Owning(std::string bytes, const irr::io::path &name);
    //! A file over `size` bytes at `data`, which the caller keeps for the file's life.
    static BytesReadFile *Borrowing(const void *data, std::size_t size, const irr::io::path &name);

    irr::s32 read(void *buffer, irr::u32 sizeToRead) override;
    bool seek(long finalPos, bool relativeMovement = false) override;
    long getSize() const override { return static_cast<long>(m_size); }
    long getPos() const override { return static_cast<long>(m_pos); }
    const irr::io::path &getFileName() const override { return m_name; }

private:
    BytesReadFile(std::string owned, const void *data, std::size_t size, const irr::io::path &name);

    std::string m_owned;
    const char *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    irr::io::path m_name;
};

} // namespace qorv
