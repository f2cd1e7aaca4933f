/*
 * Loads a module on the first request for its path and answers later requests from a map of its
 * four entry points. `out` is written only on success and `error` only on failure; failures are
 * not remembered, so the next call tries again.
 */
#include "platform/component/ModuleLoader.h"
#include <dlfcn.h>
#include <map>
#include <mutex>

namespace qorv {
namespace component {

namespace {
std::mutex gModulesLock;
std::map<std::string, ModuleLoader::Module> gModules;
} // namespace

bool ModuleLoader::Open(const std::string &path, Module *out, std::string *error) {
    // Held across dlopen, which runs the module's static initializers: these must not call Open.
    std::lock_guard<std::mutex> lock(gModulesLock);
    const auto found = gModules.find(path);
    if (found != gModules.end()) {
        *out = found->second;
        return true;
    }
    if (path.empty() || path[0] != '/') {
        *error = "module path is not absolute: " + path;
        return false;
    }
    // Clears any older message, so that the text read after a failure belongs to this dlopen.
    dlerror();
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char *why = dlerror();
        *error = why ? why : ("cannot open " + path);
        return false;
    }
    Module module;
    module.getClassObject = reinterpret_cast<GetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
    module.canUnloadNow = reinterpret_cast<CanUnloadNowFn>(dlsym(handle, "DllCanUnloadNow"));
    module.registerServer = reinterpret_cast<ServerFn>(dlsym(handle, "DllRegisterServer"));
    module.unregisterServer = reinterpret_cast<ServerFn>(dlsym(handle, "DllUnregisterServer"));
    if (!module.getClassObject || !module.canUnloadNow || !module.registerServer ||
        !module.unregisterServer) {
        *error = path + " is not a component module (it lacks the Dll* exports)";
        // RTLD_NODELETE keeps it mapped; the handle's count still drops.
        dlclose(handle);
        return false;
    }
    // The key is the path as spelled, so a link and its target get separate entries.
    gModules[path] = module;
    *out = module;
    return true;
}

} // namespace component
} // namespace qorv
