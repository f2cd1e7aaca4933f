#include "scene/LineBreak.h"

#include <cwchar>

namespace qorv {

namespace {

//! A last line this short reads as a stub.
constexpr std::size_t kStubCharacters = 3;

const wchar_t kNoBegin[] =
    // closing punctuation
    L"\x3001\x3002\xFF0C\xFF0E\x30FB\xFF1A\xFF1B\xFF1F\xFF01\xFF61\xFF64\xFF65\x2025\x2026"
    L"\x30FD\x30FE\x309D\x309E\x3005\x303B"
    // small kana
    L"\x3041\x3043\x3045\x3047\x3049\x3063\x3083\x3085\x3087\x308E\x3095\x3096"
    L"\x30A1\x30A3\x30A5\x30A7\x30A9\x30C3\x30E3\x30E5\x30E7\x30EE\x30F5\x30F6"
    L"\xFF67\xFF68\xFF69\xFF6A\xFF6B\xFF6C\xFF6D\xFF6E\xFF6F"
    // the long-vowel mark
    L"\x30FC\xFF70"
    // closing brackets and quotes
    L"\xFF09\x3015\xFF3D\xFF5D\x3009\x300B\x300D\x300F\x3011\x3019\x3017\x301F\x2019\x201D"
    L"\xFF60\x00BB\xFF63";

const wchar_t kNoEnd[] = L"\xFF08\x3014\xFF3B\xFF5B\x3008\x300A\x300C\x300E\x3010\x3018\x3016"
                         L"\x301D\x2018\x201C\xFF5F\x00AB\xFF62";

bool IsIn(const wchar_t *set, wchar_t c) {
    return c != 0 && std::wcschr(set, c) != nullptr;
}

wchar_t After(const wchar_t *text, std::size_t count, std::size_t i) {
    return i + 1 < count ? text[i + 1] : 0;
}

bool IsHiragana(wchar_t c) {
    return c >= 0x3041 && c <= 0x309F;
}

//! Characters that begin a word after a hiragana: kanji, katakana, Latin letters and digits.
bool BeginsAWord(wchar_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x30A0 && c <= 0x30FF) || (c >= 0xFF10 && c <= 0xFF5A) ||
           (c >= L'0' && c <= L'z') || IsIn(kNoEnd, c);
}

//! True where a line may begin at `j` without cutting a word: after a blank or a punctuation
//! mark, or where a kanji, katakana or Latin word follows a hiragana (a particle or a word's
//! ending).
bool IsWordStart(const wchar_t *text, std::size_t j) {
    const wchar_t before = text[j - 1];
    if (MayNotBeginLine(text[j]) || MayNotEndLine(before)) {
        return false;
    }
    return before == L' ' || before == 0x3000 || before == 0x3001 || before == 0x3002 ||
           before == 0xFF01 || before == 0xFF1F || before == 0xFF0C ||
           (IsHiragana(before) && BeginsAWord(text[j]));
}

//! The break at `k` moved back to the nearest word start in the second half of the line that
//! begins at `start`; `k` itself when there is none.
std::size_t AtWordStart(const wchar_t *text, std::size_t start, std::size_t k) {
    for (std::size_t j = k; j > start + 1 && (j - start) * 2 > k - start; --j) {
        if (IsWordStart(text, j)) {
            return j;
        }
    }
    return k;
}

//! The walk texts without Japanese characters have always had.
std::vector<std::size_t> PlainBreaks(const wchar_t *text, std::size_t count,
                                     const std::vector<std::int32_t> &advances,
                                     std::int32_t width) {
    std::vector<std::size_t> starts{0};
    std::int32_t pen = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > starts.back() && width < pen + advances[i] &&
            !MayHangAtLineEnd(text[i], After(text, count, i))) {
            starts.push_back(i);
            pen = 0;
        }
        pen += advances[i];
    }
    return starts;
}

//! The greedy walk under the Japanese rules: where a line would break before a character that
//! may not begin one, or after one that may not end one, the break moves back (the characters
//! before it go down with it). Only when no break on the line keeps the rules does it stay.
//! With `hang`, the full stop and the comma may hang past the edge instead.
std::vector<std::size_t> RuledBreaks(const wchar_t *text, std::size_t count,
                                     const std::vector<std::int32_t> &advances, std::int32_t width,
                                     bool hang) {
    std::vector<std::size_t> starts{0};
    std::int32_t pen = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t start = starts.back();
        if (i > start && width < pen + advances[i] &&
            !(hang && MayHangAtLineEnd(text[i], After(text, count, i)))) {
            std::size_t k = i;
            while (k > start + 1 && (MayNotBeginLine(text[k]) || MayNotEndLine(text[k - 1]))) {
                --k;
            }
            if (MayNotBeginLine(text[k]) || MayNotEndLine(text[k - 1])) {
                k = i;
            }
            k = AtWordStart(text, start, k);
            starts.push_back(k);
            pen = 0;
            for (std::size_t j = k; j < i; ++j) {
                pen += advances[j];
            }
        }
        pen += advances[i];
    }
    return starts;
}

} // namespace

bool MayHangAtLineEnd(wchar_t c, wchar_t next) {
    switch (c) {
    case 0x3001: // 、
    case 0x3002: // 。
    case 0xFF0C: // ，
    case 0xFF0E: // ．
    case 0x002C: // ,
    case 0x002E: // .
    case 0xFF61: // ｡
        return next != c;
    default:
        return false;
    }
}

bool MayNotBeginLine(wchar_t c) {
    return IsIn(kNoBegin, c);
}

bool MayNotEndLine(wchar_t c) {
    return IsIn(kNoEnd, c);
}

bool HasJapaneseCharacters(const wchar_t *text, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const auto u = static_cast<std::uint32_t>(text[i]);
        if ((u >= 0x3000 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFFEF) || u >= 0x20000) {
            return true;
        }
    }
    return false;
}

std::vector<std::size_t> WrapParagraph(const wchar_t *text, std::size_t count,
                                       const std::vector<std::int32_t> &advances,
                                       std::int32_t width) {
    if (!HasJapaneseCharacters(text, count)) {
        return PlainBreaks(text, count, advances, width);
    }
    const std::vector<std::size_t> greedy = RuledBreaks(text, count, advances, width, true);
    const std::size_t lastLine = count - greedy.back();
    if (greedy.size() < 2 || lastLine > kStubCharacters) {
        return greedy;
    }
    // The narrowest width that still takes the same number of lines shares the text most
    // evenly; nothing hangs there, so every line keeps inside the original width.
    std::int32_t low = 1;
    std::int32_t high = width;
    while (low < high) {
        const std::int32_t middle = low + (high - low) / 2;
        if (RuledBreaks(text, count, advances, middle, false).size() <= greedy.size()) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    std::vector<std::size_t> even = RuledBreaks(text, count, advances, low, false);
    if (even.size() == greedy.size() && count - even.back() > lastLine) {
        return even;
    }
    return greedy;
}

} // namespace qorv
