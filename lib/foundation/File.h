#pragma once
// The engine's file stream: a standard byte stream opened by an engine path (wide, or narrow in
// UTF-8 or Shift-JIS; "\", "/" or yen separators; found without regard to case through the path
// layer). Opened for reading, the name is looked up once (OpenDataFile: a regular file only,
// never waiting for a FIFO's writer), and the stream reads that very file.
#include "foundation/QorvTypes.h"
#include "platform/ReadOpen.h"

#include <fstream>
#include <string>

namespace qorv {

class File : public std::basic_fstream<char> {
public:
    //! An unopened stream.
    File();
    //! Constructs, then opens as open() does.
    File(const WCS16 *name, std::ios_base::openmode mode);
    File(const CHAR8 *name, std::ios_base::openmode mode);
    //! Closes the stream when it is open (written data reaches the file).
    ~File() override;

    //! Opens by a wide name; a null name fails the open. Success is read from the stream
    //! (is_open, the state); nothing is thrown for a file that cannot be opened.
    void open(const WCS16 *name, std::ios_base::openmode mode);
    //! Opens by a narrow name (UTF-8 or Shift-JIS, as the path layer reads it); a null name
    //! fails the open.
    void open(const CHAR8 *name, std::ios_base::openmode mode);

    //! Closes the stream and the descriptor its read was checked by: a closed File holds no
    //! descriptor. Call it on the File itself (the stream's own close keeps that one).
    void close();

    //! Why the last open for reading failed (None after a successful one; Missing before any).
    platform::ReadRefusal Refusal() const { return m_refusal; }
    //! The name by which another reader opens the very file this stream reads
    //! (platform::DescriptorPath); empty when it is not open for reading.
    std::string DescriptorPath() const { return m_checked.Path(); }

private:
    void OpenSystemPath(const std::string &path, std::ios_base::openmode mode);

    platform::ReadDescriptor m_checked; // the file opened for reading, while the stream is
    platform::ReadRefusal m_refusal = platform::ReadRefusal::Missing;
};

} // namespace qorv
