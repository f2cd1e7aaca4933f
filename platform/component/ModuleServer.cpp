#include "platform/component/ModuleServer.h"
#include <dlfcn.h>

namespace qorv {
namespace component {

std::atomic<long> ModuleServer::objects_{0};
std::atomic<long> ModuleServer::locks_{0};

std::string ModuleServer::ModulePath() {
    // The loader records the name the module was opened by, which keeps a link as a link.
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&ModuleServer::ModulePath), &info) == 0 || !info.dli_fname)
        return std::string();
    return info.dli_fname;
}

int32_t ModuleServer::Register(const Description &description) {
    // A registration that fails leaves no empty folders behind.
    if (!ComponentRegistry::WriteTypeLib(description.typeLib)) {
        ComponentRegistry::RemoveEmptyFolders(description.typeLib.id);
        return SELFREG_E_TYPELIB;
    }
    const std::string module = ModulePath();
    for (ComponentRegistry::ClassEntry entry : description.classes) {
        entry.module = module;
        if (module.empty() || !ComponentRegistry::WriteClass(entry)) {
            ComponentRegistry::RemoveEmptyFolders(description.typeLib.id);
            return SELFREG_E_CLASS;
        }
    }
    return S_OK;
}

int32_t ModuleServer::Unregister(const Description &description) {
    if (!ComponentRegistry::RemoveTypeLib(description.typeLib.id, description.typeLib.version))
        return SELFREG_E_TYPELIB;
    for (const ComponentRegistry::ClassEntry &entry : description.classes)
        if (!ComponentRegistry::RemoveClass(entry.clsid, entry.progId))
            return SELFREG_E_CLASS;
    return S_OK;
}

} // namespace component
} // namespace qorv
