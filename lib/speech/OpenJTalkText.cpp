/*
 * Turns wide text into a single UTF-8 line, and cuts UTF-8 text into pieces that fit a byte limit.
 * The two steps are separate calls that share no state. Cutting works on bytes, so character
 * starts are found from the UTF-8 continuation bits.
 */
#include "speech/OpenJTalkText.h"

#include "foundation/TextEncoding.h"

namespace qorv {

namespace {

const char *const kSentenceEnds[] = {"\xE3\x80\x82", "\xEF\xBC\x81", "\xEF\xBC\x9F", "!", "?"};
const char *const kPauses[] = {"\xE3\x80\x81", " ", "\xE3\x80\x80"};

bool IsContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

//! The furthest position in (start, end] right after one of the markers; 0 when none.
template <std::size_t N>
std::size_t LastAfter(const CSTRING &text, std::size_t start, std::size_t end,
                      const char *const (&markers)[N]) {
    // Zero can mean no match because a match ends at least one byte past start.
    std::size_t best = 0;
    for (const char *marker : markers) {
        const CSTRING m(marker);
        if (end - start < m.size()) {
            continue;
        }
        // Starting the backward search at end - m.size() keeps the whole marker inside the piece.
        const std::size_t at = text.rfind(m, end - m.size());
        if (at != CSTRING::npos && at >= start && at + m.size() > best) {
            best = at + m.size();
        }
    }
    return best;
}

// Only ASCII spaces count, so a piece of ideographic spaces is kept.
bool IsBlank(const CSTRING &piece) {
    return piece.find_first_not_of(' ') == CSTRING::npos;
}

} // namespace

CSTRING OpenJTalkText::ToCommandText(const WSTRING &text) {
    WSTRING line;
    line.reserve(text.size());
    for (WCS16 c : text) {
        if (c == L'\0') {
            break;
        }
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        line.push_back(control ? L' ' : c);
    }
    CSTRING utf8;
    ConvertWideToMultiByte(line, utf8, CODE_KIND_UTF8);
    return utf8;
}

VECTOR<CSTRING> OpenJTalkText::SplitPieces(const CSTRING &text, std::size_t limit) {
    VECTOR<CSTRING> pieces;
    if (limit < 4) {
        limit = 4; // room for one character of UTF-8
    }
    std::size_t start = 0;
    while (text.size() - start > limit) {
        std::size_t end = start + limit;
        // text[end] exists because more than limit bytes remain. With limit 4 and three 3-byte
        // characters, end moves from 4 back to 3.
        while (end > start && IsContinuation(text[end])) {
            --end;
        }
        // A sentence end wins even over a later pause: with limit 5, "a!b cde" is cut after "a!",
        // not after the space.
        std::size_t cut = LastAfter(text, start, end, kSentenceEnds);
        if (cut == 0) {
            cut = LastAfter(text, start, end, kPauses);
        }
        if (cut == 0) {
            cut = end;
        }
        if (cut <= start) {
            cut = start + limit; // not UTF-8: cut anywhere rather than stand still
        }
        const CSTRING piece = text.substr(start, cut - start);
        if (!IsBlank(piece)) {
            pieces.push_back(piece);
        }
        start = cut;
    }
    const CSTRING rest = text.substr(start);
    if (!rest.empty() && !IsBlank(rest)) {
        pieces.push_back(rest);
    }
    return pieces;
}

} // namespace qorv
