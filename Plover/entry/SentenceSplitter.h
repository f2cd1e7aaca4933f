#pragma once
// Sentence splitting of talk text: sentences, and long sentences cut into pieces, each become a
// talk line of their own. The Japanese splitter cuts at the keyword sentence and piece marks
// (40 / 58 characters), the English one at ". " and ", " (60 / 120 characters).
#include <string>

namespace plover {

class ConversionState;

//! The talk lines of Japanese text; the last line waits when `wait` is 1, every other line
//! waits. Empty for an empty speaker or text, a speaker outside the cast, or when any line's
//! template choice fails (the lines made before are dropped too).
std::wstring splitJapaneseTalk(ConversionState &state, std::wstring speaker, std::wstring text,
                               int wait);

//! The same for ASCII text with the English marks and limits.
std::wstring splitEnglishTalk(ConversionState &state, std::wstring speaker, std::wstring text,
                              int wait);

} // namespace plover
