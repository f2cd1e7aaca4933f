#include "platform/media/MediaModule.h"

#include <dlfcn.h>

#include "platform/ProgramFolder.h"

namespace qorv {
namespace platform {

namespace {

struct Loaded {
    const MediaModule *module = nullptr;
    std::string error;
};

Loaded Load() {
    Loaded loaded;
    const std::string &folder = ProgramFolder::EngineFolder();
    if (folder.empty()) {
        loaded.error = std::string("the engine's folder is unknown, so ") + kMediaModuleFile +
                       " cannot be found";
        return loaded;
    }
    const std::string path = (folder == "/" ? "" : folder) + "/" + kMediaModuleFile;
    // Never closed: the objects it made live until the process ends.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *reason = dlerror();
        loaded.error = "cannot load " + path + ": " + (reason != nullptr ? reason : "unknown");
        return loaded;
    }
    using Entry = const MediaModule *(*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle, kMediaModuleSymbol));
    const MediaModule *module = entry != nullptr ? entry() : nullptr;
    if (module == nullptr || module->version != kMediaModuleVersion) {
        loaded.error = path + " is not a media module of this engine's version";
        return loaded;
    }
    loaded.module = module;
    return loaded;
}

} // namespace

const MediaModule *LoadMediaModule(std::string &error) {
    static const Loaded loaded = Load();
    if (loaded.module == nullptr)
        error = loaded.error;
    return loaded.module;
}

} // namespace platform
} // namespace qorv
