/*
 * Converts between UTF-8 and wide strings that hold one code point in each wchar_t, which needs a
 * 32-bit wchar_t. Encoding cannot fail, since it replaces what UTF-8 cannot carry. Both decoders
 * step through the bytes with Next, which moves at least one byte on every call, so their loops
 * end on bad input too.
 */
#include "platform/component/Utf8Text.h"
#include <cstdint>

namespace qorv {
namespace component {

std::string Utf8Text::Encode(const std::wstring &text) {
    std::string out;
    for (wchar_t w : text) {
        uint32_t c = static_cast<uint32_t>(w);
        // Surrogates and values past the last code point have no UTF-8 form and become U+FFFD.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // U+00E9 gives 0xC3 0xA9: the top bits, 3, go in the lead byte and the low six, 0x29,
            // in the next.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

namespace {
// One code point from bytes[i]; advances i. -1 on a bad sequence (i moves one byte).
int32_t Next(const std::string &bytes, std::size_t &i) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    int length = 0;
    uint32_t c = 0;
    uint32_t minimum = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, minimum = 0x10000;
    } else {
        ++i;
        return -1;
    }
    // Checked before the continuation bytes are read, so a sequence cut off at the end is never
    // read past.
    if (i + length > bytes.size()) {
        ++i;
        return -1;
    }
    for (int k = 1; k < length; ++k) {
        const unsigned char b = static_cast<unsigned char>(bytes[i + k]);
        if ((b & 0xC0) != 0x80) {
            // Moving one byte lets the byte that broke the sequence be read again as a lead: 0xC3
            // 0x41 is one error, then "A".
            ++i;
            return -1;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // The minimum rejects overlong forms: 0xC0 0x80 decodes to 0, which is below 0x80.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return -1;
    }
    i += length;
    return static_cast<int32_t>(c);
}
} // namespace

bool Utf8Text::Decode(const std::string &bytes, std::wstring *out) {
    std::wstring text;
    for (std::size_t i = 0; i < bytes.size();) {
        const int32_t c = Next(bytes, i);
        // Leaves the caller's string untouched on failure.
        if (c < 0)
            return false;
        text.push_back(static_cast<wchar_t>(c));
    }
    *out = text;
    return true;
}

std::wstring Utf8Text::DecodeLossy(const std::string &bytes) {
    std::wstring text;
    for (std::size_t i = 0; i < bytes.size();) {
        const int32_t c = Next(bytes, i);
        // One mark for each failed step, so a cut-off 0xE2 0x82 gives two.
        text.push_back(c < 0 ? L'\xFFFD' : static_cast<wchar_t>(c));
    }
    return text;
}

} // namespace component
} // namespace qorv
