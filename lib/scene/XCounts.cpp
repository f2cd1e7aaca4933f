#include "scene/XCounts.h"

#include <cstdint>
#include <cstring>

namespace qorv {

namespace {

// A template whose count the loader sizes an array from: the count is integer `index` after
// the opening brace, and each record it counts holds at least `numbers` numbers.
struct XCount {
    const char *name;
    int index;
    std::int64_t numbers;
};
const XCount kXCounts[] = {{"Mesh", 0, 3},
                           {"MeshNormals", 0, 3},
                           {"MeshTextureCoords", 0, 2},
                           {"MeshVertexColors", 0, 5},
                           {"MeshMaterialList", 1, 1},
                           {"AnimationKey", 1, 3}};

const XCount *Counted(const char *name, std::size_t length) {
    for (const XCount &c : kXCounts) {
        if (std::strlen(c.name) == length && std::memcmp(c.name, name, length) == 0) {
            return &c;
        }
    }
    return nullptr;
}

// Text: a number takes a digit and a separator at least.
class TextX {
public:
    explicit TextX(const std::string &bytes) : m_bytes(bytes), m_at(16) {}

    bool Beyond() {
        while (m_at < m_bytes.size()) {
            SkipBlanks(false);
            const std::size_t start = m_at;
            while (m_at < m_bytes.size() && IsWord(m_bytes[m_at])) {
                ++m_at;
            }
            if (m_at == start) {
                ++m_at;
                continue;
            }
            const XCount *count = Counted(m_bytes.data() + start, m_at - start);
            if (count != nullptr && CountBeyond(*count)) {
                return true;
            }
        }
        return false;
    }

private:
    static bool IsWord(char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == '.';
    }
    // Blanks and comments; with `separators`, the list's commas and semicolons too.
    void SkipBlanks(bool separators) {
        while (m_at < m_bytes.size()) {
            const char c = m_bytes[m_at];
            if (c == '#' || (c == '/' && m_at + 1 < m_bytes.size() && m_bytes[m_at + 1] == '/')) {
                const std::size_t eol = m_bytes.find('\n', m_at);
                m_at = eol == std::string::npos ? m_bytes.size() : eol;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n' ||
                       (separators && (c == ',' || c == ';'))) {
                ++m_at;
            } else {
                return;
            }
        }
    }
    // After a template's name: an optional object name, the brace, then its counts. Anything
    // else (a template's declaration, a reference) is left to the loader.
    bool CountBeyond(const XCount &count) {
        SkipBlanks(false);
        while (m_at < m_bytes.size() && IsWord(m_bytes[m_at])) {
            ++m_at;
        }
        SkipBlanks(false);
        if (m_at >= m_bytes.size() || m_bytes[m_at] != '{') {
            return false;
        }
        ++m_at;
        std::int64_t value = -1;
        for (int i = 0; i <= count.index; ++i) {
            SkipBlanks(true);
            value = 0;
            if (m_at < m_bytes.size() && m_bytes[m_at] == '-') {
                return true; // a negative count is a count of billions to the loader
            }
            const std::size_t start = m_at;
            while (m_at < m_bytes.size() && m_bytes[m_at] >= '0' && m_bytes[m_at] <= '9' &&
                   value <= static_cast<std::int64_t>(m_bytes.size())) {
                value = value * 10 + (m_bytes[m_at++] - '0');
            }
            if (m_at == start) {
                return false;
            }
        }
        const std::int64_t left = static_cast<std::int64_t>(m_bytes.size() - m_at);
        return value > left || value * count.numbers * 2 > left;
    }

    const std::string &m_bytes;
    std::size_t m_at;
};

// Binary: 16-bit tokens; a name and a string carry a 32-bit length, a list a 32-bit count of
// 32-bit integers or of floats of the file's width. A number takes four bytes at least.
class BinaryX {
public:
    BinaryX(const std::string &bytes, std::int64_t floatBytes)
        : m_bytes(bytes), m_floatBytes(floatBytes), m_at(16) {}

    bool Beyond() {
        const XCount *pending = nullptr;
        int integers = -1; // integers seen since the pending template's brace; -1 before it
        while (m_at + 2 <= Size()) {
            const int token = Word16(m_at);
            m_at += 2;
            if (token == 0x01) { // name
                const std::int64_t length = Word32(m_at);
                if (length < 0 || length > Size() - m_at - 4) {
                    return true;
                }
                const XCount *named =
                    Counted(m_bytes.data() + m_at + 4, static_cast<std::size_t>(length));
                m_at += 4 + length;
                if (named != nullptr || integers >= 0) {
                    pending = named;
                    integers = -1;
                }
            } else if (token == 0x02) { // string, then its closing token
                const std::int64_t length = Word32(m_at);
                if (length < 0 || length > Size() - m_at - 6) {
                    return true;
                }
                m_at += 4 + length + 2;
            } else if (token == 0x03 || token == 0x06 || token == 0x07) {
                const bool list = token != 0x03;
                const std::int64_t n = list ? Word32(m_at) : 1;
                const std::int64_t each = token == 0x07 ? m_floatBytes : 4;
                const std::int64_t first = list ? m_at + 4 : m_at;
                if (n < 0 || n > (Size() - first) / each) {
                    return true;
                }
                for (std::int64_t i = 0; token != 0x07 && pending != nullptr && integers >= 0 &&
                                         i < n && integers <= pending->index;
                     ++i, ++integers) {
                    if (integers == pending->index &&
                        Word32(first + 4 * i) * pending->numbers * 4 > Size() - first - 4 * i) {
                        return true;
                    }
                }
                m_at = first + n * each;
            } else if (token == 0x05) { // GUID
                m_at += 16;
            } else if (token == 0x0A && pending != nullptr && integers < 0) {
                integers = 0;
            } else if (token == 0x0A || token == 0x0B) {
                pending = nullptr;
                integers = -1;
            }
        }
        return false;
    }

private:
    std::int64_t Size() const { return static_cast<std::int64_t>(m_bytes.size()); }
    int Word16(std::int64_t at) const {
        return static_cast<unsigned char>(m_bytes[static_cast<std::size_t>(at)]) |
               static_cast<unsigned char>(m_bytes[static_cast<std::size_t>(at + 1)]) << 8;
    }
    // An unsigned 32-bit field; -1 past the end.
    std::int64_t Word32(std::int64_t at) const {
        if (at < 0 || at + 4 > Size()) {
            return -1;
        }
        std::uint32_t value = 0;
        std::memcpy(&value, m_bytes.data() + at, 4);
        return value;
    }

    const std::string &m_bytes;
    std::int64_t m_floatBytes;
    std::int64_t m_at;
};

} // namespace

bool XCountsBeyondFile(const std::string &bytes) {
    if (bytes.size() < 16) {
        return false;
    }
    const std::string form = bytes.substr(8, 4);
    if (form == "txt ") {
        return TextX(bytes).Beyond();
    }
    if (form == "bin ") {
        return BinaryX(bytes, bytes.compare(12, 4, "0064") == 0 ? 8 : 4).Beyond();
    }
    return false;
}

} // namespace qorv
