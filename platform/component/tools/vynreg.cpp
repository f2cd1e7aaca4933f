// vynreg [-u] MODULE.so: runs a component module's DllRegisterServer (or, with -u,
// DllUnregisterServer) and prints its result. Exit 0 on success, 1 when the module reports a
// failure, 2 when the file is no module or the arguments are wrong.
#include "platform/component/Component.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: vynreg [-u] MODULE.so\n");
    return 2;
}

// Absolute, but a link stays a link: the registry records the path the user gave.
std::string Absolute(const std::string &path) {
    if (!path.empty() && path[0] == '/')
        return path;
    char folder[4096];
    if (!getcwd(folder, sizeof folder))
        return path;
    std::string base = folder;
    std::string rest = path;
    while (rest.compare(0, 2, "./") == 0)
        rest.erase(0, 2);
    return base + (base.back() == '/' ? "" : "/") + rest;
}

} // namespace

int main(int argc, char **argv) {
    bool unregister = false;
    const char *module = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-u") == 0 && !unregister)
            unregister = true;
        else if (!module && argv[i][0] != '-')
            module = argv[i];
        else
            return Usage();
    }
    if (!module)
        return Usage();
    std::string error;
    const int32_t result = qorv::component::RegisterModule(Absolute(module), unregister, &error);
    if (!error.empty()) {
        std::fprintf(stderr, "vynreg: %s\n", error.c_str());
        return 2;
    }
    std::printf("0x%08X\n", static_cast<unsigned>(result));
    if (qorv::component::Succeeded(result))
        return 0;
    // The code is the module's; what a user can mend is the folder and why it takes nothing.
    const std::string problem = qorv::component::RegistryWriteProblem();
    if (!problem.empty())
        std::fprintf(stderr, "vynreg: the registration cannot be written: %s\n", problem.c_str());
    else
        std::fprintf(stderr, "vynreg: the module refused the %s.\n",
                     unregister ? "removal of its registration" : "registration");
    return 1;
}
