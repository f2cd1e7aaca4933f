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

//! True for one of the 27 voice-type names a FIL text and a staging may give.
bool isVoiceTypeName(const std::wstring &name);

} // namespace plover
