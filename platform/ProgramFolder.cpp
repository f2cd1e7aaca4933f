#include "platform/ProgramFolder.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>

namespace qorv {
namespace platform {

namespace {

const char kExecutionVariable[] = "QORV_EXECUTION_FOLDER";

//! The folder part of an absolute path ("/" for a file at the root).
std::string FolderOf(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return std::string();
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string Resolved(const char *path) {
    char resolved[PATH_MAX];
    return realpath(path, resolved) != nullptr ? std::string(resolved) : std::string();
}

//! A function of the engine's own code: its address lies in the file that holds the engine.
void EngineAnchor() {}

} // namespace

const std::string &ProgramFolder::Path() {
    static const std::string folder = FolderOf(Resolved("/proc/self/exe"));
    return folder;
}

const std::string &ProgramFolder::EngineFolder() {
    static const std::string folder = [] {
        Dl_info info{};
        link_map *map = nullptr;
        if (dladdr1(reinterpret_cast<void *>(&EngineAnchor), &info, reinterpret_cast<void **>(&map),
                    RTLD_DL_LINKMAP) == 0 ||
            map == nullptr) {
            return Path();
        }
        // The program itself has no name in its map (dladdr would give argv[0], which may be
        // relative or a bare name).
        if (map->l_name == nullptr || map->l_name[0] == '\0') {
            return Path();
        }
        const std::string file = Resolved(map->l_name);
        return file.empty() ? Path() : FolderOf(file);
    }();
    return folder;
}

ProgramFolder::Execution ProgramFolder::ExecutionFolder() {
    Execution result;
    const char *variable = std::getenv(kExecutionVariable);
    if (variable != nullptr && variable[0] != '\0') {
        struct stat st;
        const std::string folder = Resolved(variable);
        if (!folder.empty() && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            result.folder = folder;
            return result;
        }
        result.ignoredVariable = variable;
    }
    result.folder = EngineFolder();
    return result;
}

} // namespace platform
} // namespace qorv
