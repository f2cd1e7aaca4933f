#pragma once
// The control's type information as data: the library, its dispatch and event interfaces and
// the three properties. Registration writes it; the control answers its members from it.
#include "platform/component/ComponentRegistry.h"
#include "platform/component/Variant.h"

#include <cstddef>

namespace vynplayerax {

//! One property of the dispatch interface.
struct PropertyRow {
    const wchar_t *name;
    int32_t dispid;
    qorv::component::Variant::E_VARIANT_TYPE type;
    const wchar_t *helpString;
};

//! The three properties in DISPID order.
extern const PropertyRow kProperties[];
extern const std::size_t kPropertyCount;

//! The type library, version 1.0.
qorv::component::ComponentRegistry::TypeLibEntry TypeLibrary();

} // namespace vynplayerax
