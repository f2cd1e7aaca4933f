#pragma once
// ModelLineSource: the lines of a character or model file, from the bytes of an archive member
// or from an open file stream. CR, LF and CR LF end a line in memory; the stream drops one CR
// before each LF. A line holds at most 1024 bytes; a longer one ends the source with TooLong.
#include <cstddef>

#include "foundation/QorvTypes.h"

namespace qorv {

class File;

class ModelLineSource {
public:
    //! The longest line a model file may hold, in bytes.
    static const std::size_t kMaxLine = 1024;

    //! Lines of `data` (which must outlive the source).
    explicit ModelLineSource(const VECTOR<CHAR8> &data);
    //! Lines of `stream` from where it stands (which must outlive the source).
    explicit ModelLineSource(File &stream);

    //! The next line, as text up to its first NUL byte. False at the end, and for a line longer
    //! than kMaxLine (TooLong then tells which).
    bool Next(CSTRING &line);
    //! The last Next met a line longer than kMaxLine.
    bool TooLong() const { return m_tooLong; }
    //! The number of the line Next gave last, from 1 (0 before the first).
    std::size_t LineNumber() const { return m_lineNumber; }

private:
    const VECTOR<CHAR8> *m_data = nullptr;
    File *m_stream = nullptr;
    std::size_t m_at = 0;
    bool m_tooLong = false;
    std::size_t m_lineNumber = 0;
};

} // namespace qorv
