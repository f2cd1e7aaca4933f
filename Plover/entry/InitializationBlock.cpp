#include "entry/InitializationBlock.h"

#include "entry/ConversionState.h"

namespace plover {

// Stubs until the initialization block is built: each step leaves the texts as they are.

void scanAutoGesture(ConversionState &, const std::wstring &) {}

void scanAutoSwitching(ConversionState &, const std::wstring &) {}

void insertCastTexts(ConversionState &) {}

void applyInitialSet(ConversionState &) {}

void finishInitializationBlock(ConversionState &) {}

void removeUnfilledTitleLines(ConversionState &, std::wstring &, const std::wstring &) {}

} // namespace plover
