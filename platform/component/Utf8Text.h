#pragma once
// UTF-8 to and from wide text at the layer's file and C boundaries.
#include <string>

namespace qorv {
namespace component {

class Utf8Text {
public:
    static std::string Encode(const std::wstring &text);
    //! False on bytes that are not well-formed UTF-8 (overlong forms, surrogates included).
    static bool Decode(const std::string &bytes, std::wstring *out);
    //! Decode with U+FFFD for every bad byte.
    static std::wstring DecodeLossy(const std::string &bytes);
};

} // namespace component
} // namespace qorv
