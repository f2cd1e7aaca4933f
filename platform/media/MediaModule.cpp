#include "platform/media/MediaModule.h"

#include "platform/EngineModule.h"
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
    const auto *module = static_cast<const MediaModule *>(
        LoadEngineModule(kMediaModuleFile, kMediaModuleSymbol, "media", loaded.error));
    if (module == nullptr)
        return loaded;
    if (module->version != kMediaModuleVersion) {
        loaded.error = ModuleVersionError(ProgramFolder::EngineFolder(), kMediaModuleFile, "media");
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
