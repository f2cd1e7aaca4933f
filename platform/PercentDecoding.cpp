/*
 * Decodes percent escapes in a single pass from left to right.
 */
#include "platform/PercentDecoding.h"

namespace qorv {
namespace platform {

std::string PercentDecoded(const std::string &text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
            HexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            // Skips both digits, so decoded output is never read again: "%2541" gives "%41", not
            // "A".
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace platform
} // namespace qorv
