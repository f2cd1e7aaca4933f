#include "character/ModelLineSource.h"

#include <string>

#include "foundation/File.h"

namespace qorv {

namespace {

// A line's text ends at its first NUL, as it would in a C buffer.
void KeepUpToNul(CSTRING &line) {
    const std::size_t nul = line.find('\0');
    if (nul != CSTRING::npos)
        line.resize(nul);
}

} // namespace

ModelLineSource::ModelLineSource(const VECTOR<CHAR8> &data) : m_data(&data) {}

ModelLineSource::ModelLineSource(File &stream) : m_stream(&stream) {}

bool ModelLineSource::Next(CSTRING &line) {
    line.clear();
    if (m_tooLong)
        return false;
    if (m_stream) {
        // Read at most one byte past the longest line with its CR: a longer line fails anyway,
        // and garbage without line ends is never held whole.
        std::streambuf *bytes = m_stream->rdbuf();
        if (!bytes || !m_stream->good())
            return false;
        bool any = false;
        for (;;) {
            const int c = bytes->sbumpc();
            if (c == std::char_traits<char>::eof()) {
                m_stream->setstate(std::ios_base::eofbit);
                break;
            }
            any = true;
            if (c == '\n')
                break;
            if (line.size() > kMaxLine + 1) {
                m_tooLong = true;
                line.clear();
                return false;
            }
            line.push_back(static_cast<char>(c));
        }
        if (!any)
            return false;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
    } else {
        const VECTOR<CHAR8> &data = *m_data;
        if (m_at >= data.size())
            return false;
        const std::size_t begin = m_at;
        std::size_t end = begin;
        while (end < data.size() && data[end] != '\r' && data[end] != '\n')
            ++end;
        line.assign(data.data() + begin, end - begin);
        m_at = end;
        if (m_at < data.size()) {
            if (data[m_at] == '\r' && m_at + 1 < data.size() && data[m_at + 1] == '\n')
                ++m_at;
            ++m_at;
        }
    }
    if (line.size() > kMaxLine) {
        m_tooLong = true;
        line.clear();
        return false;
    }
    KeepUpToNul(line);
    ++m_lineNumber;
    return true;
}

} // namespace qorv
