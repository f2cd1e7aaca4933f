#pragma once
// The builder of a character's bracketed directions.
#include <string>

namespace plover {

class ConversionState;

//! The script text of a direction (brackets included) for the speaker ("A" to "Z", or "NO" for
//! none, which acts as "A"); empty when the direction cannot be read. Marks the body as started
//! for every direction it reads to its end, a direction of no known word included.
std::wstring CharacterDirectionBuilder(ConversionState &state, std::wstring speaker,
                                       std::wstring direction);

} // namespace plover
