#pragma once
// The pieces that every direction builder reads the same way: the parameter values, the comma
// at the start of a parameter suffix, and the automatic-gesture wrapping.
#include <map>
#include <string>

namespace plover {

class ConversionState;
class KeywordTable;
struct ModelSettings;

//! Speed, degree and wait of a direction; each empty when the direction does not give it.
struct DirectionParameters {
    std::wstring speed;
    std::wstring degree;
    std::wstring wait;
};

//! True when the text begins with one of the four commas.
bool beginsWithComma(const KeywordTable &keywords, const std::wstring &text);

//! Reads a parameter suffix: the text, trimmed, must begin with a comma; the comma (one
//! character) is dropped and the rest, trimmed, must be a parameter list. `parameters` changes
//! only when the suffix is accepted.
bool readParameterSuffix(const KeywordTable &keywords, const std::wstring &suffix,
                         DirectionParameters &parameters);

//! The parameter text, trimmed, as a whole parameter list; `parameters` changes only on success.
bool readParameterList(const KeywordTable &keywords, const std::wstring &text,
                       DirectionParameters &parameters);

//! The value when given, else the fallback.
inline std::wstring givenOr(const std::wstring &value, const wchar_t *fallback) {
    return value.empty() ? std::wstring(fallback) : value;
}

//! The template between the character's automatic-gesture off and on lines while its
//! automatic gestures are on; unchanged otherwise.
std::wstring wrapAutoGesture(const ConversionState &state, const std::wstring &letter,
                             const std::wstring &text);

//! A character's model by name in one of the model tables (by Japanese or by English name);
//! null when the letter or the model is not there.
const ModelSettings *
findModelSettings(const std::map<wchar_t, std::map<std::wstring, ModelSettings>> &tables,
                  wchar_t letter, const std::wstring &model);

} // namespace plover
