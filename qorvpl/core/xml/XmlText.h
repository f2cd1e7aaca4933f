// Text between Xerces-C's UTF-16 and the program's wide strings, shared by the module's readers.
#pragma once

#include <string>

#include <xercesc/util/XercesDefs.hpp>

namespace qorvpl {
namespace xmltext {

// XMLCh is UTF-16; wide text holds code points.
inline std::wstring Wide(const XMLCh *text) {
    std::wstring result;
    if (text == nullptr)
        return result;
    for (const XMLCh *at = text; *at != 0; ++at) {
        const unsigned unit = *at;
        if (unit >= 0xD800 && unit < 0xDC00 && at[1] >= 0xDC00 && at[1] < 0xE000) {
            result += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (at[1] - 0xDC00));
            ++at;
        } else {
            result += static_cast<wchar_t>(unit);
        }
    }
    return result;
}

inline std::u16string Utf16(const std::wstring &text) {
    std::u16string result;
    for (const wchar_t c : text) {
        const unsigned long code = static_cast<unsigned long>(c);
        if (code >= 0x10000) {
            result += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            result += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            result += static_cast<char16_t>(code);
        }
    }
    return result;
}

// Without the XML blanks at either end.
inline std::wstring Trimmed(const std::wstring &text) {
    const wchar_t *blanks = L" \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::wstring::npos)
        return std::wstring();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace xmltext
} // namespace qorvpl
