#pragma once
// Tag lines: titles, supers, pictures, background music, user tags and script text.
#include <string>

namespace plover {

class ConversionState;

//! Appends the script text of a tag line to the body. `line` is the trimmed line, `rawLine` the
//! line as read.
void buildTagLine(ConversionState &state, const std::wstring &line, const std::wstring &rawLine,
                  std::wstring &body);

} // namespace plover
