#pragma once
// Talk lines: the speaker's text with its options, split into sentences, each a filled talk
// template.
#include <string>

namespace plover {

class ConversionState;

//! Zero or more talk lines for the speaker ("A" to "Z") and the talk text.
std::wstring buildTalkLines(ConversionState &state, std::wstring speaker, std::wstring text);
//! True when a bracket of the text opens a caption direction (such a line is talk).
bool hasCaptionDirection(ConversionState &state, std::wstring text);
//! Gives every character the talk speed of its current model.
void initTalkSpeeds(ConversionState &state);

} // namespace plover
