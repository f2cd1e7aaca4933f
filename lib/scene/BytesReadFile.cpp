#include "scene/BytesReadFile.h"

#include <cstring>
#include <utility>

namespace qorv {

BytesReadFile::BytesReadFile(std::string owned, const void *data, std::size_t size,
                             const irr::io::path &name)
    : m_owned(std::move(owned)), m_data(static_cast<const char *>(data)), m_size(size),
      m_name(name) {
    if (m_data == nullptr) {
        m_data = m_owned.data();
        m_size = m_owned.size();
    }
}

BytesReadFile *BytesReadFile::Owning(std::string bytes, const irr::io::path &name) {
    return new BytesReadFile(std::move(bytes), nullptr, 0, name);
}

BytesReadFile *BytesReadFile::Borrowing(const void *data, std::size_t size,
                                        const irr::io::path &name) {
    // A null pointer would stand for the (empty) copy of its own.
    return new BytesReadFile(std::string(), data != nullptr ? data : "", data != nullptr ? size : 0,
                             name);
}

irr::s32 BytesReadFile::read(void *buffer, irr::u32 sizeToRead) {
    if (buffer == nullptr)
        return 0;
    std::size_t amount = m_size - m_pos;
    if (sizeToRead < amount)
        amount = sizeToRead;
    // Irrlicht counts a read in s32.
    if (amount > 0x7FFFFFFFu)
        amount = 0x7FFFFFFFu;
    if (amount > 0)
        std::memcpy(buffer, m_data + m_pos, amount);
    m_pos += amount;
    return static_cast<irr::s32>(amount);
}

bool BytesReadFile::seek(long finalPos, bool relativeMovement) {
    const long long target = relativeMovement ? static_cast<long long>(m_pos) + finalPos
                                              : static_cast<long long>(finalPos);
    if (target < 0 || static_cast<unsigned long long>(target) > m_size)
        return false;
    m_pos = static_cast<std::size_t>(target);
    return true;
}

} // namespace qorv
