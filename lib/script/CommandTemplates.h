#pragma once
// The built-in command templates, as narrow and as wide text with the same content.
#include "foundation/QorvTypes.h"

namespace qorv {

//! Number of built-in command templates.
constexpr int COMMAND_TEMPLATE_COUNT = 132;

//! The templates as narrow text, in vocabulary order, ended by a null entry.
extern const CHAR8 *const g_commandTemplatesC[];
//! The same templates as wide text, ended by a null entry.
extern const WCS16 *const g_commandTemplatesW[];

} // namespace qorv
