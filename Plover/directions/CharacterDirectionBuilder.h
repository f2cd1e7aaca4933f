#pragma once
// The builder of a character's bracketed directions.
#include <string>

namespace plover {

class ConversionState;

//! The script text of a direction for the speaker ("A" to "Z", or "NO" for none); empty when
//! the direction cannot be read.
std::wstring CharacterDirectionBuilder(ConversionState &state, std::wstring speaker,
                                       std::wstring direction);

} // namespace plover
