#include "directions/CharacterDirectionBuilder.h"

#include "entry/ConversionState.h"

namespace plover {

// Stub until character directions are built: every direction yields nothing.
std::wstring CharacterDirectionBuilder(ConversionState &, std::wstring, std::wstring) {
    return std::wstring();
}

} // namespace plover
