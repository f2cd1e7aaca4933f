/*
 * Converts identifiers between their braced text and the four fields, and compares them. The
 * wide-string functions go through the narrow ones, so the format is defined once, and text from
 * ToString reads back through Parse as an equal value.
 */
#include "platform/component/Guid.h"
#include <cstdio>
#include <cstring>

#include "platform/PercentDecoding.h"

namespace qorv {
namespace component {

std::string Guid::ToString() const {
    // Needs 39 characters: 38 of text and the terminating null.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1,
                  data2, data3, data4[0], data4[1], data4[2], data4[3], data4[4], data4[5],
                  data4[6], data4[7]);
    return text;
}

std::wstring Guid::ToWString() const {
    const std::string narrow = ToString();
    return std::wstring(narrow.begin(), narrow.end());
}

bool Guid::Parse(const std::string &text, Guid *out) {
    // Positions of the dashes in the braced form; every other inner character is a hex digit.
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return false;
    uint8_t bytes[16];
    std::size_t count = 0;
    // Dashes stand only where a group ends and each group has an even number of digits, so a pair
    // never straddles a dash and i + 1 stays within the text.
    for (std::size_t i = 1; i < 37;) {
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (text[i] != '-')
                return false;
            ++i;
            continue;
        }
        const int high = platform::HexDigitValue(text[i]);
        const int low = platform::HexDigitValue(text[i + 1]);
        if (high < 0 || low < 0 || count == 16)
            return false;
        bytes[count++] = static_cast<uint8_t>(high * 16 + low);
        i += 2;
    }
    if (count != 16)
        return false;
    Guid g;
    // Text order is most significant byte first: a first group of 0000012C gives the bytes 0, 0,
    // 1, 0x2C and data1 = 300 on any machine.
    g.data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) |
              bytes[3];
    g.data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    g.data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(g.data4, bytes + 8, 8);
    *out = g;
    return true;
}

bool Guid::Parse(const std::wstring &text, Guid *out) {
    std::string narrow;
    for (wchar_t c : text) {
        // Refused before the cast, which would otherwise cut U+0141 down to 0x41, a valid digit
        // 'A'.
        if (c > 0x7F)
            return false;
        narrow.push_back(static_cast<char>(c));
    }
    return Parse(narrow, out);
}

bool Guid::IsNull() const {
    return *this == Guid{};
}

bool operator==(const Guid &a, const Guid &b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, 8) == 0;
}

} // namespace component
} // namespace qorv
