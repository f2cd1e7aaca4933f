#pragma once
// Resources compiled into a module (its pictures and the like), found by a named type and a
// number: what the engine asks of the original platform's module resources, where a resource is
// found, sized, loaded and locked in four calls. Here the module's generated source lists its
// resources in a table, and one lookup answers with the bytes and their size.
#include <cstddef>

namespace qorv {
namespace platform {

//! One resource: the bytes of a file, under a named type and a number.
struct ModuleResource {
    const char *typeName;
    unsigned int id;
    const unsigned char *data;
    std::size_t size;
};

//! The resources of one module, as its generated source lists them.
struct ModuleResourceTable {
    const ModuleResource *entries;
    std::size_t count;
};

//! The bytes of resource `id` of type `typeName` (compared exactly) in `table`, with their size
//! in `size`; null and 0 when the table has none, or while resources are hidden.
const void *FindModuleResource(const ModuleResourceTable &table, const char *typeName,
                               unsigned int id, std::size_t &size);

//! Tests only: while hidden, every lookup fails as for a module without that resource, so the
//! callers' failure paths can run.
void HideModuleResources(bool hidden);

} // namespace platform
} // namespace qorv
