#pragma once
// Guessing the character set of a block of bytes, through uchardet: what code-page detection
// does on the original platform.
#include <cstddef>
#include <string>

namespace qorv {
namespace platform {

class CharsetDetector {
public:
    //! Feeds `size` bytes to a fresh detector and puts its verdict in `name`: uchardet's upper
    //! case name ("SHIFT_JIS", "UTF-8", "EUC-JP", "ISO-2022-JP", "ASCII", "WINDOWS-1252" …), or
    //! empty when it cannot tell. False only when no detector can be made.
    static bool Detect(const char *data, std::size_t size, std::string &name);
};

} // namespace platform
} // namespace qorv
