#include "frontend/core/BoxLines.h"

#include <cstddef>

namespace qorvpl {

namespace {

//! Letters a line may end after: in Japanese text any letter, in a path its slashes.
bool BreaksAfter(wchar_t c) {
    return c == L'/' || c == L'\\' || (c >= 0x3000 && c <= 0x9FFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

//! One line of the text, broken.
void WrapLine(const std::wstring &line, int width,
              const std::function<int(const std::wstring &)> &measure, std::wstring &out) {
    std::wstring rest = line;
    while (!rest.empty() && measure(rest) > width) {
        // The longest head that fits (one letter at least).
        std::size_t fits = 1;
        while (fits < rest.size() && measure(rest.substr(0, fits + 1)) <= width)
            ++fits;
        // The last place to break within it: after a blank, a slash or a Japanese letter.
        std::size_t cut = fits;
        const std::size_t firstLetter = rest.find_first_not_of(L' ');
        for (std::size_t at = fits; at > firstLetter; --at) {
            const wchar_t c = rest[at - 1];
            if (c == L' ' || BreaksAfter(c) || (at < rest.size() && rest[at] == L' ')) {
                cut = at;
                break;
            }
        }
        std::size_t next = cut;
        std::size_t end = cut;
        while (end > 0 && rest[end - 1] == L' ')
            --end;
        while (next < rest.size() && rest[next] == L' ')
            ++next;
        out += rest.substr(0, end == 0 ? cut : end);
        out += L'\n';
        rest.erase(0, next);
    }
    out += rest;
}

} // namespace

std::wstring WrapBoxText(const std::wstring &text, int width,
                         const std::function<int(const std::wstring &)> &measure) {
    std::wstring out;
    out.reserve(text.size() + text.size() / 16);
    std::size_t at = 0;
    while (true) {
        const std::size_t feed = text.find(L'\n', at);
        WrapLine(text.substr(at, feed == std::wstring::npos ? std::wstring::npos : feed - at),
                 width, measure, out);
        if (feed == std::wstring::npos)
            break;
        out += L'\n';
        at = feed + 1;
    }
    return out;
}

} // namespace qorvpl
