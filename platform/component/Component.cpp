/*
 * Turns a ProgID or class id into an object: the registry gives the class's module path, the
 * loader opens that module, and the module's class factory makes the object. Each function builds
 * on the one before it and hands a failure code on unchanged. Registration skips the lookup and
 * opens the module by its path.
 */
#include "platform/component/Component.h"
#include "platform/component/ModuleLoader.h"
#include "platform/component/ComponentRegistry.h"

namespace qorv {
namespace component {

int32_t GetClassObject(const Guid &clsid, const Guid &iid, void **out) {
    // The out pointer is cleared before the lookup, so a caller finds null when the class or its
    // module is missing.
    if (!out)
        return E_POINTER;
    *out = nullptr;
    ComponentRegistry::ClassEntry entry;
    if (!ComponentRegistry::ReadClass(clsid, &entry))
        return REGDB_E_CLASSNOTREG;
    ModuleLoader::Module module;
    std::string error;
    if (!ModuleLoader::Open(entry.module, &module, &error))
        return CO_E_ERRORINDLL;
    return module.getClassObject(clsid, iid, out);
}

int32_t CreateInstance(const Guid &clsid, Unknown *outer, const Guid &iid, void **out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Holds the factory just for this call; its destructor releases it whether or not an object
    // was made.
    ComPtr<ClassFactory> factory;
    const int32_t result = GetClassObject(clsid, ClassFactory::IID, factory.Out());
    if (Failed(result))
        return result;
    return factory->CreateInstance(outer, iid, out);
}

int32_t ClsidFromProgId(const std::wstring &progId, Guid *clsid) {
    if (!clsid)
        return E_POINTER;
    return ComponentRegistry::FindProgId(progId, clsid) ? S_OK : REGDB_E_CLASSNOTREG;
}

int32_t CreateInstanceByProgId(const std::wstring &progId, Unknown *outer, const Guid &iid,
                               void **out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    Guid clsid;
    const int32_t result = ClsidFromProgId(progId, &clsid);
    if (Failed(result))
        return result;
    return CreateInstance(clsid, outer, iid, out);
}

int32_t RegisterModule(const std::string &path, bool unregister, std::string *error) {
    ModuleLoader::Module module;
    // A local string, because the caller's `error` may be null. It is filled only when opening
    // fails; a failure of the module's own registration shows in the result alone.
    std::string why;
    if (!ModuleLoader::Open(path, &module, &why)) {
        if (error)
            *error = why;
        return CO_E_ERRORINDLL;
    }
    return unregister ? module.unregisterServer() : module.registerServer();
}

std::string RegistryWriteProblem() {
    return ComponentRegistry::WriteProblem();
}

} // namespace component
} // namespace qorv
