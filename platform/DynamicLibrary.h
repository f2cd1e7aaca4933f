#pragma once
// Loading of shared libraries (plug-ins) at run time.
#include <string>

namespace qorv {
namespace platform {

class DynamicLibrary {
public:
    //! Opens a library with dlopen(RTLD_NOW | RTLD_LOCAL). An absolute path (UTF-8, "/" separated)
    //! is used as given; a relative one is joined to the program folder, never looked up in the
    //! current folder, which stays unchanged. Null on failure.
    static void *Open(const std::string &path);

    //! The address of an exported symbol, or null.
    static void *Symbol(void *handle, const char *name);

    //! Closes a handle from Open; true on success, false for null or a failed close.
    static bool Close(void *handle);
};

} // namespace platform
} // namespace qorv
