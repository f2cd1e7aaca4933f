#include "entry/TagLines.h"

#include "entry/ConversionState.h"

namespace plover {

// Stub until tag lines are built: a tag line adds nothing.
void buildTagLine(ConversionState &, const std::wstring &, const std::wstring &, std::wstring &) {}

} // namespace plover
