#pragma once
// The kind of driver the configuration asks the engine for, known before any window is made:
// a program can then keep its toolkit from setting up OpenGL that nothing will draw with. And
// the language the configuration gives the engine, which a program has no setting of its own for.
#include "foundation/QorvExport.h"

namespace qorv {

//! True when the configured driver draws through OpenGL, and when the configuration cannot be
//! read (the player then reports it and uses its default, OpenGL). The store it read stays
//! for the player of this process, which reads no file again; a configuration that cannot be
//! read leaves no store, so the player reads it again and reports the error.
QORV_API bool ConfiguredDriverUsesOpenGL();

//! True when the configuration's Language is English: the language of the log, which the
//! program's own boxes follow too. False (Japanese, the default) when it cannot be read.
QORV_API bool ConfiguredLanguageIsEnglish();

} // namespace qorv
