#pragma once
// Opens component modules: once per process, with RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE, and
// never closes them, since a module that started the toolkit must stay mapped.
#include "platform/component/Export.h"
#include "platform/component/Guid.h"
#include <cstdint>
#include <string>

namespace qorv {
namespace component {

class VYN_COMPONENT_API ModuleLoader {
public:
    using GetClassObjectFn = int32_t (*)(const Guid &clsid, const Guid &iid, void **out);
    using CanUnloadNowFn = int32_t (*)();
    using ServerFn = int32_t (*)();

    //! The four exports of a module.
    struct Module {
        GetClassObjectFn getClassObject = nullptr;
        CanUnloadNowFn canUnloadNow = nullptr;
        ServerFn registerServer = nullptr;
        ServerFn unregisterServer = nullptr;
    };

    //! The module at `path` (opened on first use); false with `error` set when it cannot be
    //! opened or lacks one of the four exports.
    static bool Open(const std::string &path, Module *out, std::string *error);
};

} // namespace component
} // namespace qorv
