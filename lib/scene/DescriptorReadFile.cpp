/*
 * Passes Irrlicht's reads and seeks on to one owned C stream, whose size is measured once at
 * construction; without a stream it behaves as a file of zero bytes.
 */
#include "scene/DescriptorReadFile.h"

namespace qorv {

DescriptorReadFile::DescriptorReadFile(std::FILE *file, const irr::io::path &name)
    : m_file(file), m_name(name) {
    if (m_file != nullptr && std::fseek(m_file, 0, SEEK_END) == 0) {
        m_size = std::ftell(m_file);
        // ftell returns -1 on failure, which must not reach a loader as a size.
        if (m_size < 0)
            m_size = 0;
        // Measuring left the position at the end; reading starts at byte 0.
        std::fseek(m_file, 0, SEEK_SET);
    }
}

DescriptorReadFile::~DescriptorReadFile() {
    if (m_file != nullptr)
        std::fclose(m_file);
}

irr::s32 DescriptorReadFile::read(void *buffer, irr::u32 sizeToRead) {
    if (m_file == nullptr || buffer == nullptr)
        return 0;
    // Items of one byte make fread's count a byte count, also for a short read.
    return static_cast<irr::s32>(std::fread(buffer, 1, sizeToRead, m_file));
}

bool DescriptorReadFile::seek(long finalPos, bool relativeMovement) {
    if (m_file == nullptr)
        return finalPos == 0;
    return std::fseek(m_file, finalPos, relativeMovement ? SEEK_CUR : SEEK_SET) == 0;
}

long DescriptorReadFile::getPos() const {
    return m_file != nullptr ? std::ftell(m_file) : 0;
}

} // namespace qorv
