#pragma once
// The kind of driver the configuration asks the engine for, known before any window is made:
// a program can then keep its toolkit from setting up OpenGL that nothing will draw with.
#include "foundation/QorvExport.h"

namespace qorv {

//! True when the configured driver draws through OpenGL, and when the configuration cannot be
//! read (the player then reports it and uses its default, OpenGL). Leaves no configuration
//! store behind: the player reads its own when it starts.
QORV_API bool ConfiguredDriverUsesOpenGL();

} // namespace qorv
