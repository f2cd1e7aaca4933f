#pragma once
// The control's type information as data: the library, its dispatch and event interfaces and
// the three properties. Registration writes it; the control answers its members from it.
#include "platform/component/ComponentRegistry.h"
#include "platform/component/Dispatch.h"

#include <cstddef>

namespace vynplayerax {

using qorv::component::PropertyRow;

//! The three properties in DISPID order.
extern const PropertyRow kProperties[];
extern const std::size_t kPropertyCount;

//! The type library, version 1.0.
qorv::component::ComponentRegistry::TypeLibEntry TypeLibrary();

} // namespace vynplayerax
