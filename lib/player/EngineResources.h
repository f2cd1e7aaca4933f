#pragma once
// The engine library's own resources (the watermark picture), held by a source that the build
// generates from the picture file.
#include "platform/ModuleResource.h"

namespace qorv {

//! Every resource compiled into the engine library.
const platform::ModuleResourceTable &EngineResources();

} // namespace qorv
