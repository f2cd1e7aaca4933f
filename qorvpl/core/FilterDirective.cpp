/*
 * Finds and rewrites the script lines that name a plug-in. Both functions recognise such a line
 * through IsDirective, and take the name from between its first two double quotes. WithFilterName
 * goes through the whole text, while FirstFilterName looks at the first line only.
 */
#include "qorvpl/core/FilterDirective.h"

namespace qorvpl {

const wchar_t *const kDefaultFilterName = L"defaultFil";

namespace {

const wchar_t *const kDirective = L"//!textfilter=";
const wchar_t *const kWrittenDirective = L"//! textfilter=";

// Blanks are dropped before comparing, so the spaced form that WithFilterName writes is recognised
// again on the next call. Case matters.
bool IsDirective(const std::wstring &line) {
    std::wstring bare;
    for (wchar_t c : line)
        if (c != L' ' && c != L'\t')
            bare += c;
    return bare.compare(0, std::wstring(kDirective).size(), kDirective) == 0;
}

} // namespace

std::wstring WithFilterName(const std::wstring &text, const std::wstring &name,
                            const std::wstring &lineBreak) {
    const std::wstring directive = std::wstring(kWrittenDirective) + L"\"" + name + L"\"";
    std::wstring result;
    result.reserve(text.size() + directive.size());
    bool replaced = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(L'\n', start);
        // next lies past the line feed and end before it, so the original line ending, or its
        // absence on the last line, is copied unchanged.
        const std::size_t next = end == std::wstring::npos ? text.size() : end + 1;
        if (end == std::wstring::npos)
            end = text.size();
        const std::wstring line = text.substr(start, end - start);
        const std::size_t first = line.find(L'"');
        const std::size_t second = first == std::wstring::npos ? first : line.find(L'"', first + 1);
        if (second != std::wstring::npos && IsDirective(line)) {
            result += directive;
            // A carriage return belongs to this remainder and so survives.
            result += line.substr(second + 1);
            result += text.substr(end, next - end);
            replaced = true;
        } else {
            result += text.substr(start, next - start);
        }
        start = next;
    }
    if (!replaced)
        return directive + lineBreak + text;
    return result;
}

bool FirstFilterName(const std::wstring &text, std::wstring &name) {
    std::wstring line = text.substr(0, text.find(L'\n'));
    if (!line.empty() && line.back() == L'\r')
        line.pop_back();
    name = kDefaultFilterName;
    if (line.empty() || !IsDirective(line))
        return true;
    const std::size_t first = line.find(L'"');
    if (first == std::wstring::npos)
        return true;
    const std::size_t second = line.find(L'"', first + 1);
    if (second == std::wstring::npos) {
        // An empty name with false marks the missing quote; a pair of quotes with nothing between
        // them gives an empty name with true.
        name.clear();
        return false;
    }
    name = line.substr(first + 1, second - first - 1);
    return true;
}

} // namespace qorvpl
