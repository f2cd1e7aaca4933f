/*
 * Searches, cuts, converts and escapes text, doing most of the work once in templates that serve
 * both character types. The A and W functions forward to those templates and add what differs,
 * such as null checks or a map of Shift-JIS character starts. Nothing is remembered between calls.
 * Functions that return a pointer point into the caller's own text, so the result lasts only as
 * long as that text. Letters and digits are tested by ASCII range, while white space and decimal
 * numbers go through the Sys functions, which keeps the process locale out of the results.
 */
#include "foundation/StringHelpers.h"

#include "foundation/SysRuntime.h"

#include <cstring>
#include <cwchar>

namespace qorv {

namespace {

template <class C> std::size_t Length(const C *text) {
    std::size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

template <class C>
std::basic_string<C> ReplaceAll(std::basic_string<C> &text, const C *search, const C *replacement) {
    // An empty search must be turned away here: find would report a match at every position and
    // the loop below would never end.
    if (!search || !replacement || !*search)
        return text;
    // Both arguments are copied before the text changes, since they may point into the text
    // itself.
    const std::basic_string<C> from(search);
    const std::basic_string<C> to(replacement);
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::basic_string<C>::npos) {
        text.replace(pos, from.size(), to);
        // Continuing behind the inserted text turns "aba" with "a" replaced by "aa" into "aabaa".
        // With an empty replacement, a match that forms across the closed gap is left alone:
        // removing "ab" from "aabb" gives "ab".
        pos += to.size();
    }
    return text;
}

template <class C> bool StartsWith(const C *text, const C *prefix) {
    if (!text || !prefix)
        return false;
    // compare cuts the range to the text's length, so a text shorter than the prefix simply
    // compares unequal.
    return std::basic_string<C>(text).compare(0, Length(prefix), prefix) == 0;
}

template <class C> bool EndsWith(const C *text, const C *suffix) {
    if (!text || !suffix)
        return false;
    std::size_t n = Length(text);
    std::size_t m = Length(suffix);
    // The length test has to come first, because n - m is unsigned and would wrap for a suffix
    // longer than the text.
    return m <= n && std::basic_string<C>(text + n - m) == suffix;
}

// Positions where the characters of Shift-JIS text start: a lead byte takes the next byte along.
std::vector<bool> SjisStarts(const CSTRING &text) {
    std::vector<bool> starts(text.size(), false);
    for (std::size_t i = 0; i < text.size();) {
        starts[i] = true;
        // A lead byte at the very end has no partner and counts as one character. The bytes 83 5C
        // 41 give true, false, true.
        i += IsSjisLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    }
    return starts;
}

// Looks backwards from the end for the closing character, so the text "ab"c with a double quote as
// the set gives ab. The map `starts` has one flag per element of the text; null means that every
// element is a character of its own, as for wide text.
template <class C>
std::basic_string<C> StripEnclosing(const std::basic_string<C> &text,
                                    const std::basic_string<C> &set,
                                    const std::vector<bool> *starts) {
    // Testing for empty first protects both text[0] and the size() - 1 below, which would wrap
    // around.
    if (text.empty() || set.find(text[0]) == std::basic_string<C>::npos)
        return std::basic_string<C>();
    // Stopping before index 0 keeps the opening character from serving as its own closing one.
    for (std::size_t i = text.size() - 1; i > 0; --i) {
        // The second byte of a Shift-JIS character can equal an ASCII character of the set, such
        // as 5C, the backslash, so it must not be taken for one.
        if (starts && !(*starts)[i])
            continue;
        if (set.find(text[i]) != std::basic_string<C>::npos)
            return text.substr(1, i - 1);
    }
    return std::basic_string<C>();
}

// Works in two steps: the keys are located in order in the original text, then their concatenation
// is looked up in a copy without blanks and tabs. For "width = 10" with the keys "width" and "=",
// `end` becomes 7, "width=" is found in "width=10", and the result points at " 10". Only the text
// is stripped, so a key that itself holds a blank or tab never matches.
template <class C>
const C *FindValueAfterKey(const C *text, const C *key1, const C *key2, const C *key3) {
    if (!text || !key1)
        return nullptr;
    const std::basic_string<C> whole(text);
    const C *keys[3] = {key1, key2, key3};
    std::size_t from = 0;
    std::size_t end = 0;
    std::basic_string<C> joined;
    for (const C *key : keys) {
        // A null key is skipped rather than ending the list, so key3 still counts when key2 is
        // null.
        if (!key)
            continue;
        std::size_t pos = whole.find(key, from);
        if (pos == std::basic_string<C>::npos)
            return nullptr;
        from = pos;
        end = pos + Length(key);
        joined += key;
    }
    std::basic_string<C> stripped;
    for (C c : whole)
        if (c != C(' ') && c != C('\t'))
            stripped.push_back(c);
    if (stripped.find(joined) == std::basic_string<C>::npos)
        return nullptr;
    // The offset is applied to the caller's pointer because `whole` is gone after the return.
    return text + end;
}

template <class C> std::basic_string<C> GetFirstLine(const C *text) {
    if (!text)
        return std::basic_string<C>();
    std::size_t n = 0;
    while (text[n] && text[n] != C('\r') && text[n] != C('\n'))
        ++n;
    return std::basic_string<C>(text, n);
}

template <class C> std::basic_string<C> GetFirstLines(const C *text, std::size_t lines) {
    if (!text || lines == 0)
        return std::basic_string<C>();
    std::size_t n = 0;
    std::size_t found = 0;
    while (text[n]) {
        if (text[n] == C('\r') || text[n] == C('\n')) {
            // Looking one element ahead stays within the text, as text[n] is not the terminator
            // here. For "a\r\nb\nc" and two lines the cut falls at 5, after the second line end.
            if (text[n] == C('\r') && text[n + 1] == C('\n'))
                ++n;
            ++n;
            if (++found == lines)
                return std::basic_string<C>(text, n);
        } else {
            ++n;
        }
    }
    return std::basic_string<C>(text, n);
}

template <class C> const C *SkipFirstLine(const C *text) {
    if (!text)
        return nullptr;
    const C *p = text;
    while (*p && *p != C('\r') && *p != C('\n'))
        ++p;
    if (!*p)
        return nullptr;
    // This also passes over empty lines, so "a\n\nb" continues at "b" and not at the empty second
    // line.
    while (*p == C('\r') || *p == C('\n'))
        ++p;
    return *p ? p : nullptr;
}

template <class S, class Blank> S Trim(const S &text, Blank blank) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    // The bound `begin` stops this loop for a text of nothing but blanks, which then gives an
    // empty result.
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

template <class C> C AsciiLower(C c) {
    return (c >= C('A') && c <= C('Z')) ? C(c + ('a' - 'A')) : c;
}
template <class C> C AsciiUpper(C c) {
    return (c >= C('a') && c <= C('z')) ? C(c - ('a' - 'A')) : c;
}

// Sets `value` only when it returns true; after false the caller must not read it.
template <class C> bool IsHexDigit(C c, int &value) {
    if (c >= C('0') && c <= C('9'))
        value = static_cast<int>(c - C('0'));
    else if (c >= C('a') && c <= C('f'))
        value = static_cast<int>(c - C('a')) + 10;
    else if (c >= C('A') && c <= C('F'))
        value = static_cast<int>(c - C('A')) + 10;
    else
        return false;
    return true;
}

// Adds the digits up in a double, so a long number loses precision instead of overflowing an
// integer. "1A.8" gives 1 * 16 + 10 = 26, then 8 / 16, so 26.5.
template <class C> double ParseHexadecimal(const C *text) {
    if (!text)
        return 0.0;
    double value = 0.0;
    std::size_t i = 0;
    int digit;
    while (IsHexDigit(text[i], digit)) {
        value = value * 16.0 + digit;
        ++i;
    }
    // A "." that is neither the first nor the last character opens the fraction.
    if (text[i] == C('.') && i > 0 && text[i + 1] != C(0)) {
        ++i;
        double weight = 1.0 / 16.0;
        while (IsHexDigit(text[i], digit)) {
            value += digit * weight;
            weight /= 16.0;
            ++i;
        }
    }
    return value;
}

template <class C>
VECTOR<std::basic_string<C>> Split(const std::basic_string<C> &text,
                                   const std::basic_string<C> &delimiter) {
    VECTOR<std::basic_string<C>> pieces;
    // An empty delimiter would match at `start` without moving it and loop forever, so the text is
    // returned as a single piece.
    if (delimiter.empty()) {
        if (!text.empty())
            pieces.push_back(text);
        return pieces;
    }
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t pos = text.find(delimiter, start);
        if (pos == std::basic_string<C>::npos)
            pos = text.size();
        if (pos > start)
            pieces.push_back(text.substr(start, pos - start));
        // After the last piece `pos` is the text's size, so adding the delimiter's length carries
        // `start` past the end and stops the loop.
        start = pos + delimiter.size();
    }
    return pieces;
}

} // namespace

WSTRING ReplaceAllW(WSTRING &text, const WCS16 *search, const WCS16 *replacement) {
    return ReplaceAll(text, search, replacement);
}
CSTRING ReplaceAllA(CSTRING &text, const CHAR8 *search, const CHAR8 *replacement) {
    return ReplaceAll(text, search, replacement);
}

bool StartsWithW(const WCS16 *text, const WCS16 *prefix) {
    return StartsWith(text, prefix);
}
bool StartsWithA(const CHAR8 *text, const CHAR8 *prefix) {
    return StartsWith(text, prefix);
}
bool EndsWithW(const WCS16 *text, const WCS16 *suffix) {
    return EndsWith(text, suffix);
}
bool EndsWithA(const CHAR8 *text, const CHAR8 *suffix) {
    return EndsWith(text, suffix);
}

CSTRING EscapeNonAsciiA(const CHAR8 *text) {
    CSTRING result;
    if (!text)
        return result;
    static const char kHex[] = "0123456789ABCDEF";
    for (; *text; ++text) {
        // Where char is signed, bytes above 127 are negative, and without this conversion neither
        // the test nor the table index would work.
        unsigned char c = static_cast<unsigned char>(*text);
        if (c > 127) {
            result += '%';
            result += kHex[c >> 4];
            result += kHex[c & 15];
        } else {
            result += static_cast<char>(c);
        }
    }
    return result;
}

WSTRING EscapeNonAsciiW(const WCS16 *text) {
    WSTRING result;
    if (!text)
        return result;
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    // Writes the four digits from the highest down, so U+00E9 becomes "%00E9".
    auto put = [&result](unsigned int unit) {
        result += L'%';
        for (int shift = 12; shift >= 0; shift -= 4)
            result += kHex[(unit >> shift) & 15];
    };
    for (; *text; ++text) {
        unsigned int c = static_cast<unsigned int>(*text);
        if (c <= 127) {
            result += *text;
        } else if (c >= 0x10000 && c <= 0x10FFFF) {
            // The escape names UTF-16 units, as the text has them on the original platform.
            c -= 0x10000;
            // The upper ten bits go into the first surrogate and the lower ten into the second:
            // U+1F600 leaves F600, which gives "%D83D%DE00".
            put(0xD800 + (c >> 10));
            put(0xDC00 + (c & 0x3FF));
        } else {
            put(c & 0xFFFF);
        }
    }
    return result;
}

WSTRING ExtractBetweenMarkersW(const WCS16 *text, const WCS16 *startMarker,
                               const WCS16 *endMarker) {
    if (!text)
        return WSTRING();
    const WSTRING whole(text);
    if (!startMarker || !endMarker || !*startMarker || !*endMarker)
        return whole;
    std::size_t start = whole.find(startMarker);
    std::size_t end = whole.rfind(endMarker);
    // The end marker may not overlap the start marker. With "|" as both markers, "|a" finds the
    // same character twice and gives an empty text, while "|a|b|c" gives "|a|b|".
    if (start == WSTRING::npos || end == WSTRING::npos || end < start + Length(startMarker))
        return WSTRING();
    return whole.substr(start, end + Length(endMarker) - start);
}

WSTRING StripEnclosingCharsW(const WCS16 *text, const WCS16 *set) {
    if (!text)
        return WSTRING();
    if (!set || !*set)
        return text;
    return StripEnclosing<wchar_t>(text, set, nullptr);
}

CSTRING StripEnclosingCharsA(const CHAR8 *text, const CHAR8 *set) {
    if (!text)
        return CSTRING();
    if (!set || !*set)
        return text;
    const CSTRING whole(text);
    // The map is indexed by byte position, so it must be built from the very string that is handed
    // on with it.
    const std::vector<bool> starts = SjisStarts(whole);
    return StripEnclosing<char>(whole, set, &starts);
}

const WCS16 *FindValueAfterKeyW(const WCS16 *text, const WCS16 *key1, const WCS16 *key2,
                                const WCS16 *key3) {
    return FindValueAfterKey(text, key1, key2, key3);
}
const CHAR8 *FindValueAfterKeyA(const CHAR8 *text, const CHAR8 *key1, const CHAR8 *key2,
                                const CHAR8 *key3) {
    return FindValueAfterKey(text, key1, key2, key3);
}

WSTRING GetFirstLineW(const WCS16 *text) {
    return GetFirstLine(text);
}
CSTRING GetFirstLineA(const CHAR8 *text) {
    return GetFirstLine(text);
}
WSTRING GetFirstLinesW(const WCS16 *text, std::size_t lines) {
    return GetFirstLines(text, lines);
}
CSTRING GetFirstLinesA(const CHAR8 *text, std::size_t lines) {
    return GetFirstLines(text, lines);
}
const WCS16 *SkipFirstLineW(const WCS16 *text) {
    return SkipFirstLine(text);
}
const CHAR8 *SkipFirstLineA(const CHAR8 *text) {
    return SkipFirstLine(text);
}

// The wide set includes the ideographic space U+3000, which the narrow twin leaves in place.
WSTRING TrimW(const WCS16 *text) {
    return text ? Trim(WSTRING(text), [](wchar_t c) { return SysIswspace(c); }) : WSTRING();
}

CSTRING TrimA(const CHAR8 *text) {
    // Only bytes below 128 can be white space; a Shift-JIS lead byte ends the trim.
    auto blank = [](char c) {
        unsigned char u = static_cast<unsigned char>(c);
        return u < 128 && SysIsspace(u);
    };
    return text ? Trim(CSTRING(text), blank) : CSTRING();
}

WSTRING ToUpperW(const WCS16 *text) {
    WSTRING result(text ? text : L"");
    for (wchar_t &c : result)
        c = AsciiUpper(c);
    return result;
}

WSTRING ToLowerW(const WCS16 *text) {
    WSTRING result(text ? text : L"");
    for (wchar_t &c : result)
        c = AsciiLower(c);
    return result;
}

CSTRING ToLowerA(const CHAR8 *text) {
    CSTRING result(text ? text : "");
    for (std::size_t i = 0; i < result.size(); ++i) {
        // Changing the second byte would make a different character, for example 83 41 into 83 61.
        // A lead byte at the end only moves `i` past the size, which ends the loop.
        if (IsSjisLeadByte(static_cast<unsigned char>(result[i])))
            ++i; // the second byte of a double-byte character is no letter
        else
            result[i] = AsciiLower(result[i]);
    }
    return result;
}

bool EqualsIgnoreCaseW(const WCS16 *a, const WCS16 *b) {
    return a && b && ToLowerW(a) == ToLowerW(b);
}
bool EqualsIgnoreCaseA(const CHAR8 *a, const CHAR8 *b) {
    return a && b && ToLowerA(a) == ToLowerA(b);
}

// Unlike the narrow twin this takes no exponent: "1e3" reads 1 here and 1000 there.
double ParseDecimalW(const WCS16 *text) {
    if (!text)
        return 0.0;
    // Gather the accepted characters, then convert them in the C locale.
    std::string accepted;
    std::size_t i = 0;
    if (text[i] == L'+' || text[i] == L'-')
        accepted += static_cast<char>(text[i++]);
    while (text[i] >= L'0' && text[i] <= L'9')
        accepted += static_cast<char>(text[i++]);
    // A sign counts towards `i`, so "-.5" passes this test and reads -0.5, while ".5" stops here
    // and reads 0.
    if (text[i] == L'.' && i > 0 && text[i + 1] != L'\0') {
        accepted += '.';
        ++i;
        while (text[i] >= L'0' && text[i] <= L'9')
            accepted += static_cast<char>(text[i++]);
    }
    return accepted.empty() ? 0.0 : SysAtof(accepted.c_str());
}

// strtod rules apply, so "inf" and "nan" are accepted too; a caller that needs an integer has to
// limit the result first.
double ParseDecimalA(const CHAR8 *text) {
    return text ? SysAtof(text) : 0.0;
}

double ParseHexadecimalW(const WCS16 *text) {
    return ParseHexadecimal(text);
}
double ParseHexadecimalA(const CHAR8 *text) {
    return ParseHexadecimal(text);
}

bool IsColorCode(const CHAR8 *text) {
    if (!text)
        return false;
    int digit;
    std::size_t n = 0;
    // The length test comes before the digit test and ends the scan at the seventh character,
    // however long the text is. A leading "#" is refused like any other character that is no
    // digit.
    for (; text[n]; ++n)
        if (n >= 6 || !IsHexDigit(text[n], digit))
            return false;
    return n == 6;
}

bool IsColorName(const CHAR8 *text) {
    static const char *const kNames[] = {"black", "white",  "gray", "red",    "green",
                                         "blue",  "yellow", "cyan", "magenta"};
    if (!text)
        return false;
    for (const char *name : kNames)
        if (std::strcmp(text, name) == 0)
            return true;
    return false;
}

void ReplaceYenWithBackslashW(WSTRING &text) {
    for (wchar_t &c : text)
        if (c == 0x00A5)
            c = L'\\';
}

// Expects UTF-8. In Shift-JIS the bytes C2 A5 can be two half-width katakana, which this would
// destroy.
void ReplaceYenWithBackslashA(CSTRING &text) {
    std::size_t pos = 0;
    while ((pos = text.find("\xC2\xA5", pos)) != CSTRING::npos) {
        text.replace(pos, 2, "\\");
        ++pos;
    }
}

VECTOR<CSTRING> SplitWords(const CHAR8 *text) {
    VECTOR<CSTRING> words;
    if (!text)
        return words;
    CSTRING word;
    for (const CHAR8 *p = text;; ++p) {
        // The terminator is handled like a blank, so that the last word is stored before the loop
        // is left.
        if (!*p || SysIsspace(static_cast<unsigned char>(*p))) {
            if (!word.empty())
                words.push_back(word);
            word.clear();
            if (!*p)
                break;
        } else {
            word += *p;
        }
    }
    return words;
}

VECTOR<CSTRING> SplitByDelimiter(const CHAR8 *text, const CHAR8 *delimiter) {
    if (!text)
        return VECTOR<CSTRING>();
    return Split<char>(text, delimiter ? delimiter : "");
}

bool GetLineOfBuffer(const VECTOR<CHAR8> &buffer, std::size_t line, CHAR8 *output,
                     std::size_t size) {
    if (!output || size == 0)
        return false;
    std::memset(output, 0, size);
    std::size_t current = 0;
    std::size_t i = 0;
    while (i < buffer.size() && current < line) {
        if (buffer[i] == '\r' || buffer[i] == '\n') {
            if (buffer[i] == '\r' && i + 1 < buffer.size() && buffer[i + 1] == '\n')
                ++i;
            ++current;
        }
        ++i;
    }
    if (current < line)
        return false;
    std::size_t copied = 0;
    // Keeping one byte back leaves a zero from the memset as terminator: with size 4 the line
    // "abcdef" arrives as "abc".
    while (i < buffer.size() && buffer[i] != '\r' && buffer[i] != '\n' && copied + 1 < size)
        output[copied++] = buffer[i++];
    // An empty line gives false just like a missing one, so a caller that walks through all lines
    // needs CountLinesOfBuffer to know where to stop.
    return copied > 0;
}

std::size_t CountLinesOfBuffer(const VECTOR<CHAR8> &buffer) {
    if (buffer.empty())
        return 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        if (buffer[i] == '\r' || buffer[i] == '\n') {
            if (buffer[i] == '\r' && i + 1 < buffer.size() && buffer[i + 1] == '\n')
                ++i;
            ++count;
        }
    }
    char last = buffer.back();
    // Text after the last line end is a line too: "a\r\nb" counts 2, "a\n" counts 1.
    if (last != '\r' && last != '\n')
        ++count;
    return count;
}

} // namespace qorv
