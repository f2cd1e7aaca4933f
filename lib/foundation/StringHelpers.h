#pragma once
// Text chores of the engine in narrow/wide twins (A: Shift-JIS bytes unless said otherwise,
// W: wide text). Null arguments answer false, 0, null or an empty text. Results are returned as
// strings, never written into caller buffers of unknown size.
#include "foundation/QorvTypes.h"

#include <cstddef>

namespace qorv {

//! True for a byte that starts a two-byte Shift-JIS character (the next byte belongs to it).
inline bool IsSjisLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

//! Replaces every occurrence of `search` in `text` in place, scanning on after each inserted
//! replacement (a replacement holding the search text does not loop). Nothing happens for a
//! null search or replacement or an empty search. Returns a copy of the result.
WSTRING ReplaceAllW(WSTRING &text, const WCS16 *search, const WCS16 *replacement);
CSTRING ReplaceAllA(CSTRING &text, const CHAR8 *search, const CHAR8 *replacement);

//! True when the text begins with the prefix (exact, with case).
bool StartsWithW(const WCS16 *text, const WCS16 *prefix);
bool StartsWithA(const CHAR8 *text, const CHAR8 *prefix);
//! True when the text ends with the suffix; an empty suffix gives true.
bool EndsWithW(const WCS16 *text, const WCS16 *suffix);
bool EndsWithA(const CHAR8 *text, const CHAR8 *suffix);

//! Every byte above 127 becomes "%" and two upper-case hexadecimal digits.
CSTRING EscapeNonAsciiA(const CHAR8 *text);
//! Every character above 127 becomes "%" and four upper-case hexadecimal digits per UTF-16
//! unit (a character outside the BMP gives its two surrogates).
WSTRING EscapeNonAsciiW(const WCS16 *text);

//! From the first occurrence of the start marker through the end of the last occurrence of the
//! end marker, markers included. The whole text for a null or empty marker; empty when a marker
//! is missing or the end marker's last occurrence does not lie after the start marker.
WSTRING ExtractBetweenMarkersW(const WCS16 *text, const WCS16 *startMarker, const WCS16 *endMarker);

//! When the text begins with a character of the set and holds a later one, the part between
//! the first character and the last character of the set; else empty. The whole text for a
//! null or empty set.
WSTRING StripEnclosingCharsW(const WCS16 *text, const WCS16 *set);
CSTRING StripEnclosingCharsA(const CHAR8 *text, const CHAR8 *set);

//! Finds key1, then key2 and key3 (optional) each from where the previous one was found; the
//! keys must then stand next to each other in the text with blanks and tabs removed. Returns
//! the position just after the last key's occurrence in `text`, or null.
const WCS16 *FindValueAfterKeyW(const WCS16 *text, const WCS16 *key1, const WCS16 *key2,
                                const WCS16 *key3);
const CHAR8 *FindValueAfterKeyA(const CHAR8 *text, const CHAR8 *key1, const CHAR8 *key2,
                                const CHAR8 *key3);

//! The text up to its first CR or LF (the whole text when there is none).
WSTRING GetFirstLineW(const WCS16 *text);
CSTRING GetFirstLineA(const CHAR8 *text);
//! The text cut right after its n-th line end (CR LF counts once), line end kept; the whole
//! text when it has fewer; empty for n = 0.
WSTRING GetFirstLinesW(const WCS16 *text, std::size_t lines);
CSTRING GetFirstLinesA(const CHAR8 *text, std::size_t lines);
//! The position after the first line end and any CR and LF that follow; null when the text has
//! no line end or nothing follows it.
const WCS16 *SkipFirstLineW(const WCS16 *text);
const CHAR8 *SkipFirstLineA(const CHAR8 *text);

//! Without leading and trailing white space (the fixed set of SysIswspace).
WSTRING TrimW(const WCS16 *text);
//! Without leading and trailing ASCII white space; a byte of 128 or more ends the trim.
CSTRING TrimA(const CHAR8 *text);

//! ASCII letters only, whatever locale the process has set. The narrow twin keeps the second
//! byte of each Shift-JIS character as it is.
WSTRING ToUpperW(const WCS16 *text);
WSTRING ToLowerW(const WCS16 *text);
CSTRING ToLowerA(const CHAR8 *text);
//! Equal after lower-casing both; false when either is null.
bool EqualsIgnoreCaseW(const WCS16 *a, const WCS16 *b);
bool EqualsIgnoreCaseA(const CHAR8 *a, const CHAR8 *b);

//! Optional sign, digits, at most one "." that is neither the first nor the last character;
//! stops at the first other character. A text beginning with "." reads 0.0.
double ParseDecimalW(const WCS16 *text);
//! The C runtime's decimal conversion in the C locale (leading white space, exponent).
double ParseDecimalA(const CHAR8 *text);
//! Hexadecimal digits with an optional fraction after one "." (neither first nor last) whose
//! digits weigh 1/16, 1/256, ...; no sign; stops at the first other character.
double ParseHexadecimalW(const WCS16 *text);
double ParseHexadecimalA(const CHAR8 *text);

//! Exactly six hexadecimal digits.
bool IsColorCode(const CHAR8 *text);
//! One of the nine colour names (exact, with case).
bool IsColorName(const CHAR8 *text);

//! Every yen sign (U+00A5) becomes a backslash.
void ReplaceYenWithBackslashW(WSTRING &text);
//! Every yen sign in UTF-8 (bytes C2 A5) becomes one backslash.
void ReplaceYenWithBackslashA(CSTRING &text);

//! The words separated by white space.
VECTOR<CSTRING> SplitWords(const CHAR8 *text);
//! The pieces between occurrences of the delimiter, empty pieces left out.
VECTOR<CSTRING> SplitByDelimiter(const CHAR8 *text, const CHAR8 *delimiter);

//! Zero-fills `output`, then copies line n (from 0; CR LF, CR or LF end a line, line ends not
//! copied), at most size - 1 bytes. True when at least one byte was copied.
bool GetLineOfBuffer(const VECTOR<CHAR8> &buffer, std::size_t line, CHAR8 *output,
                     std::size_t size);
//! Line ends (CR LF counts once), plus one when the buffer does not end with one; 0 when empty.
std::size_t CountLinesOfBuffer(const VECTOR<CHAR8> &buffer);

} // namespace qorv
