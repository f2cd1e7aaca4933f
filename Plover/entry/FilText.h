#pragma once
// The text functions every part of the converter shares, and the line classifier.
// Texts are wide; positions and lengths count characters.
#include <string>
#include <string_view>
#include <utility>

namespace plover {

class ConversionState;
class KeywordTable;

//! True when `text` has `word` at `position`. An empty word is found nowhere: every keyword
//! search and prefix test goes through this and FindWord, so an empty keyword never matches.
//! Both are looked at in place.
bool HasWordAt(std::wstring_view text, std::wstring_view word, std::size_t position = 0);
//! The first position at or after `from` where `word` stands; npos for an empty word.
std::size_t FindWord(const std::wstring &text, const std::wstring &word, std::size_t from = 0);

//! Removes leading and trailing blanks: space, tab and every character of the keyword `space`.
std::wstring trimBlanks(const KeywordTable &keywords, const std::wstring &text);
//! Where text[from, to) begins and ends without its leading and trailing blanks (as trimBlanks).
std::pair<std::size_t, std::size_t> unblankedRange(const KeywordTable &keywords,
                                                   std::wstring_view text, std::size_t from,
                                                   std::size_t to);

//! Ends every line with "\n"; when the text has a line feed, every line is trimmed.
std::wstring splitLines(const KeywordTable &keywords, std::wstring text);

//! "A" to "Z" for a one-character text that is one of the four forms of a letter, else "".
std::wstring toCharacterName(const KeywordTable &keywords, std::wstring text);

//! The letter test: ASCII letters and the codes between the keyword letter forms (a1..z1,
//! A2..Z2), bounds included.
bool isLetter(const KeywordTable &keywords, wchar_t c);

//! Replaces every double quote by a single quote.
void escapeQuotes(std::wstring &text);

//! Replaces every occurrence of `from` by `to`, left to right, never rescanning replaced text.
//! An empty `from` changes nothing.
void replaceAll(std::wstring &text, std::wstring from, std::wstring to);

//! The smaller of two search results, npos meaning not found.
std::size_t firstPosition(std::size_t a, std::size_t b);
//! The larger of two search results, except that npos means not found.
std::size_t lastPosition(std::size_t a, std::size_t b);

//! False for the empty text; true when every character is below 128.
bool isAsciiText(std::wstring text);

//! True when the text begins with ":" or the keyword `colon`.
bool beginsWithColon(const KeywordTable &keywords, std::wstring_view text);

//! Trims `line` in place and returns its kind: "" (empty), "tag", "character" or "other".
std::wstring classifyLine(const ConversionState &state, std::wstring &line);

} // namespace plover

namespace plover {

//! The built-in tag words of FIL lines.
enum E_TAG_WORD {
    E_TAG_TITLE,
    E_TAG_SUBTITLE,
    E_TAG_RIGHTSUPER,
    E_TAG_LEFTSUPER,
    E_TAG_SUPER,
    E_TAG_MAINIMAGE,
    E_TAG_SUBIMAGE,
    E_TAG_BGIMAGE,
    E_TAG_RIGHTIMAGE,
    E_TAG_LEFTIMAGE,
    E_TAG_BGM,
    E_TAG_QORV,
    E_TAG_COUNT
};

//! Length of the first form of the tag word (in its list order) that `line` begins with; 0
//! when it begins with none.
std::size_t tagWordLength(const KeywordTable &keywords, const std::wstring &line, E_TAG_WORD tag);

} // namespace plover
