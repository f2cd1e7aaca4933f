#pragma once
// Scene switches and the builder of directions without a speaker.
#include <string>

namespace plover {

class ConversionState;

//! Opening and ending on, no initial lighting, body not started.
void resetSceneFlags(ConversionState &state);
//! The script text of a bracketed direction without a speaker; empty when it is none.
std::wstring SceneDirectionBuilder(ConversionState &state, std::wstring direction);

} // namespace plover
