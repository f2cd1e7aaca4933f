#pragma once
// Direction canonicalisation: the user-language direction word at the start of a direction
// becomes a canonical English phrase ("bow", "look at B", "walk 3 steps", "twoshot of AB"), so
// that the direction builders test English phrases only. Also the readers of the pieces of a
// direction: its parameter words and the numbers written inside direction words.
#include <cstddef>
#include <string>

namespace plover {

class ConversionState;
class KeywordTable;

//! Rewrites the direction word (the trimmed text up to the first comma) at the start of a
//! trimmed direction into its canonical phrase; commas and parameters behind it stay as
//! written. A user pose name is rewritten into its direction name when no keyword matched.
//! A direction that matches nothing, or whose number or letter is not valid, stays unchanged.
void toCanonicalDirection(const ConversionState &state, std::wstring &direction);

//! Reads the parameter text behind the first comma of a direction (trimmed) into speed
//! ("4.0" to "0.25"), degree ("4.0" to "0.25") and wait ("yes"/"no"), "" where not given.
//! False for an empty text (the three keep their values) and for an item that is no parameter
//! word (the three keep what the items before it set).
bool parseDirectionParameters(const KeywordTable &keywords, std::wstring parameters,
                              std::wstring &speed, std::wstring &degree, std::wstring &wait);

//! Replaces the first parameter keyword that the item begins with by its English word
//! ("fast", "very much", "no blocking", ...). An item that begins with none stays as it is.
void canonicalParameterWord(const KeywordTable &keywords, std::wstring &item);

//! The number in ASCII ("-2", "0.5", "12"), written with ASCII or keyword digits, period and
//! minus; "" when the text is no number ("", "0", "05", "1.", "1.2.3", "-", "3x").
std::wstring normalizeNumber(const KeywordTable &keywords, std::wstring text);

//! The first comma of the text at or after `from`: ",", or the keyword `kanma`, `touten1` or
//! `touten2`; npos when there is none. `length` receives the length of the comma found.
std::size_t findComma(const KeywordTable &keywords, const std::wstring &text, std::size_t &length,
                      std::size_t from = 0);

} // namespace plover
