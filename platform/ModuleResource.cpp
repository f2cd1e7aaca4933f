/*
 * Searches the caller's table from its first entry, unless a flag shared by all lookups hides
 * everything.
 */
#include "platform/ModuleResource.h"

#include <atomic>
#include <cstring>

namespace qorv {
namespace platform {

namespace {

std::atomic<bool> g_hidden{false};

} // namespace

const void *FindModuleResource(const ModuleResourceTable &table, const char *typeName,
                               unsigned int id, std::size_t &size) {
    // Cleared first, so every failing return leaves 0 here.
    size = 0;
    if (typeName == nullptr || table.entries == nullptr || g_hidden.load()) {
        return nullptr;
    }
    for (std::size_t i = 0; i < table.count; ++i) {
        const ModuleResource &entry = table.entries[i];
        // An entry with null data is passed over, so a later duplicate can still answer; otherwise
        // the first match wins.
        if (entry.id == id && entry.typeName != nullptr &&
            std::strcmp(entry.typeName, typeName) == 0 && entry.data != nullptr) {
            size = entry.size;
            return entry.data;
        }
    }
    return nullptr;
}

void HideModuleResources(bool hidden) {
    g_hidden.store(hidden);
}

} // namespace platform
} // namespace qorv
