#pragma once
// The engine's file stream: a standard byte stream opened by an engine path (wide, or narrow in
// UTF-8 or Shift-JIS; "\", "/" or yen separators; found without regard to case through the path
// layer).
#include "foundation/QorvTypes.h"

#include <fstream>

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

private:
    void OpenSystemPath(const std::string &path, std::ios_base::openmode mode);
};

} // namespace qorv
