#pragma once
// The control's pictures: PNG resources compiled into the module, found by number and decoded
// with wxImage.
#include "platform/ModuleResource.h"

class wxImage;

namespace vynplayerax {

//! The module's resources (generated at build time by images/pnggen.py).
const qorv::platform::ModuleResourceTable &ControlResources();

//! Decodes PNG resource `id` into `image`; false, leaving `image` alone, when the module has no
//! such resource or its bytes do not decode.
bool LoadPngResource(unsigned int id, wxImage &image);

} // namespace vynplayerax
