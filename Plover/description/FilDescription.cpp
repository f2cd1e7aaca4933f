#include "description/FilDescription.h"

#include "entry/ConversionState.h"

namespace plover {

// Stub until the description reader is built: a cast of two, nothing else.
void readFilDescription(ConversionState &state, std::wstring) {
    state.lastCharacterLetter = L'B';
}

} // namespace plover
