#pragma once
// One hexadecimal digit's value, header-only so the tools that link no platform library (the
// cube-model tool) read colours with the same digits as the URL and identifier readers.

namespace qorv {
namespace platform {

//! The value of one hexadecimal digit, either case; -1 for any other character.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace platform
} // namespace qorv
