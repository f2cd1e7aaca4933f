#pragma once
// Where the lines of a wrapped paragraph start: the line breaking every caption, title and
// super shares. Texts without Japanese characters wrap as they always have: greedily, a
// character at a time, with the full stop and the comma allowed to hang past the edge.
// Japanese paragraphs keep the rules of Japanese typesetting (no line begins with closing
// punctuation, small kana, the long-vowel mark or a closing bracket; none ends with an opening
// bracket), and a last line of three characters or fewer is avoided by sharing the text more
// evenly over the same number of lines.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qorv {

//! True for the punctuation that may hang past a line's end when `next` differs from it.
bool MayHangAtLineEnd(wchar_t c, wchar_t next);

//! True for the characters no Japanese line may begin with.
bool MayNotBeginLine(wchar_t c);

//! True for the opening brackets no Japanese line may end with.
bool MayNotEndLine(wchar_t c);

//! True when the paragraph holds a Japanese (or other full-width) character.
bool HasJapaneseCharacters(const wchar_t *text, std::size_t count);

//! The index of each line's first character (the first is 0) when the `count` characters of
//! one paragraph (no line ends in it), `advances` wide each, are wrapped in `width`. A
//! character wider than the width still stands on its own line. { 0 } for an empty paragraph.
std::vector<std::size_t> WrapParagraph(const wchar_t *text, std::size_t count,
                                       const std::vector<std::int32_t> &advances,
                                       std::int32_t width);

} // namespace qorv
