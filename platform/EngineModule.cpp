/*
 * Turns a folder and file name into a module's table, or into null and a sentence saying why.
 * LoadEngineModule only supplies the engine's folder to LoadModuleFrom. Nothing is remembered
 * here, so each call runs dlopen and the export again.
 */
#include "platform/EngineModule.h"

#include <dlfcn.h>

#include "platform/ProgramFolder.h"

namespace qorv {
namespace platform {

namespace {

// The root folder adds no second slash: "/" and "a.so" give "/a.so".
std::string PathOf(const std::string &folder, const char *file) {
    return (folder == "/" ? "" : folder) + "/" + file;
}

} // namespace

std::string ModuleVersionError(const std::string &folder, const char *file, const char *kind) {
    return PathOf(folder, file) + " is not a " + kind + " module of this engine's version";
}

const void *LoadModuleFrom(const std::string &folder, const char *file, const char *symbol,
                           const char *kind, std::string &error) {
    // An empty folder would make PathOf name a file in the root folder.
    if (folder.empty()) {
        error = std::string("the engine's folder is unknown, so ") + file + " cannot be found";
        return nullptr;
    }
    const std::string path = PathOf(folder, file);
    // The path always holds a "/", so dlopen does not search the library path.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // Read once into a variable, since dlerror clears its message when called and may return
        // null.
        const char *reason = dlerror();
        error = "cannot load " + path + ": " + (reason != nullptr ? reason : "unknown");
        return nullptr;
    }
    using Entry = const void *(*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle, symbol));
    const void *table = entry != nullptr ? entry() : nullptr;
    // A missing export and a null table end alike, with the handle still open.
    if (table == nullptr) {
        error = ModuleVersionError(folder, file, kind);
        return nullptr;
    }
    return table;
}

const std::string &EngineModuleFolder() {
    return ProgramFolder::EngineFolder();
}

const void *LoadEngineModule(const char *file, const char *symbol, const char *kind,
                             std::string &error) {
    return LoadModuleFrom(EngineModuleFolder(), file, symbol, kind, error);
}

} // namespace platform
} // namespace qorv
