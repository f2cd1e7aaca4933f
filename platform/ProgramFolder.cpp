#include "platform/ProgramFolder.h"

#include <climits>
#include <cstdlib>

namespace qorv {
namespace platform {

const std::string &ProgramFolder::Path() {
    static const std::string folder = [] {
        char resolved[PATH_MAX];
        if (realpath("/proc/self/exe", resolved) == nullptr) {
            return std::string();
        }
        std::string exe(resolved);
        const std::size_t slash = exe.rfind('/');
        return slash == 0 ? std::string("/") : exe.substr(0, slash);
    }();
    return folder;
}

} // namespace platform
} // namespace qorv
