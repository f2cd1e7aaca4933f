#include "description/BuiltInDefaults.h"

#include "entry/ConversionState.h"

namespace plover {

// Stub until the built-in defaults are built: what the description left unset stays unset.
void registerBuiltInDefaults(ConversionState &) {}

} // namespace plover
