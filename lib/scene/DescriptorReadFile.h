#pragma once
// qorv::DescriptorReadFile: an Irrlicht read file over a file the engine opened itself
// (platform::OpenForReading), so that Irrlicht's loaders read the file checked at its one open
// and never open the name again. A file refused at that open is an empty read file of the same
// name: the loaders find nothing in it, and Irrlicht's own reader never opens the name (a FIFO
// would hold the drawing thread).
#include <cstdio>

#include "scene/IrrlichtHeaders.h"

namespace qorv {

class DescriptorReadFile : public irr::io::IReadFile {
public:
    //! Takes the stream `file` (null for an empty file) and closes it when dropped.
    DescriptorReadFile(std::FILE *file, const irr::io::path &name);
    ~DescriptorReadFile() override;
    DescriptorReadFile(const DescriptorReadFile &) = delete;
    DescriptorReadFile &operator=(const DescriptorReadFile &) = delete;

    irr::s32 read(void *buffer, irr::u32 sizeToRead) override;
    bool seek(long finalPos, bool relativeMovement = false) override;
    long getSize() const override { return m_size; }
    long getPos() const override;
    const irr::io::path &getFileName() const override { return m_name; }
    //! True for the empty file of a name refused at its open (which told why).
    bool IsRefused() const { return m_file == nullptr; }

private:
    std::FILE *m_file;
    irr::io::path m_name;
    long m_size = 0;
};

} // namespace qorv
