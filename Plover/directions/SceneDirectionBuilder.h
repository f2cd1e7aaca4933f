#pragma once
// The builder of directions without a speaker: pictures, waits, captions, supers, opening and
// ending, offline stretches, set, lighting, camera shots and camera switching.
#include <string>

namespace plover {

class ConversionState;

//! The script text of a bracketed direction without a speaker (brackets included); empty when
//! it is none of the scene directions or cannot be read.
std::wstring SceneDirectionBuilder(ConversionState &state, std::wstring direction);

} // namespace plover
