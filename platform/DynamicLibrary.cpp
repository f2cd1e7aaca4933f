#include "platform/DynamicLibrary.h"

#include "platform/ProgramFolder.h"

#include <dlfcn.h>

namespace qorv {
namespace platform {

void *DynamicLibrary::Open(const std::string &path) {
    if (path.empty()) {
        return nullptr;
    }
    std::string full = path;
    if (path[0] != '/') {
        // A name without "/" would make dlopen search the library path; a joined one never
        // touches the current folder either.
        const std::string &folder = ProgramFolder::Path();
        if (folder.empty()) {
            return nullptr;
        }
        full = folder == "/" ? "/" + path : folder + "/" + path;
    }
    return dlopen(full.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void *DynamicLibrary::Symbol(void *handle, const char *name) {
    if (handle == nullptr || name == nullptr) {
        return nullptr;
    }
    return dlsym(handle, name);
}

bool DynamicLibrary::Close(void *handle) {
    return handle != nullptr && dlclose(handle) == 0;
}

} // namespace platform
} // namespace qorv
