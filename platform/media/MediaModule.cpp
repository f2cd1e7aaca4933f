#include "platform/media/MediaModule.h"

#include "platform/EngineModule.h"

namespace qorv {
namespace platform {

const MediaModule *LoadMediaModule(std::string &error) {
    return LoadModuleOnce<MediaModule>(kMediaModuleFile, kMediaModuleSymbol, "media",
                                       kMediaModuleVersion, error);
}

} // namespace platform
} // namespace qorv
