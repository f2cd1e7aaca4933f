#pragma once
// What a component module needs for its four exports: counts of live objects and locks for
// DllCanUnloadNow, and its registration. Linked statically into each module, so that every
// module counts its own objects.
#include "platform/component/ClassFactory.h"
#include "platform/component/ComponentRegistry.h"
#include <atomic>
#include <string>
#include <vector>

namespace qorv {
namespace component {

class ModuleServer {
public:
    //! What DllRegisterServer writes: the type library, then each class.
    struct Description {
        ComponentRegistry::TypeLibEntry typeLib;
        std::vector<ComponentRegistry::ClassEntry> classes; //!< `module` is filled in
    };

    static void ObjectCreated() { ++objects_; }
    static void ObjectDestroyed() { --objects_; }
    static void Lock(bool lock) { lock ? ++locks_ : --locks_; }
    //! S_OK when no object and no lock lives, else S_FALSE.
    static int32_t CanUnloadNow() { return objects_ == 0 && locks_ == 0 ? S_OK : S_FALSE; }

    //! The path this module was opened under (links not resolved); empty when unknown.
    static std::string ModulePath();

    //! Writes the type library (failure: SELFREG_E_TYPELIB), then every class (failure:
    //! SELFREG_E_CLASS). Nothing is rolled back.
    static int32_t Register(const Description &description);
    //! The same two steps, removing.
    static int32_t Unregister(const Description &description);

private:
    static std::atomic<long> objects_;
    static std::atomic<long> locks_;
};

//! The class factory of class T (made with `new T()`, one reference given to the caller). T
//! counts itself with ModuleServer.
template <class T> class ModuleClassFactory final : public ClassFactory {
public:
    int32_t QueryInterface(const Guid &iid, void **out) override {
        if (!out)
            return E_POINTER;
        if (iid == Unknown::IID || iid == ClassFactory::IID) {
            *out = static_cast<ClassFactory *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // One static factory per class: its references only keep the module, through the lock.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    int32_t CreateInstance(Unknown *outer, const Guid &iid, void **out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        T *object = new T();
        const int32_t result = object->QueryInterface(iid, out);
        object->Release();
        return result;
    }
    int32_t LockServer(bool lock) override {
        ModuleServer::Lock(lock);
        return S_OK;
    }
};

} // namespace component
} // namespace qorv

//! The module's four exports, written once at namespace scope in each module: `factoryOf` is a
//! function from a class identifier to the module's static factory of that class (null for one
//! it does not make), `describe` a function that gives what the registration writes.
#define QORV_COMPONENT_MODULE_EXPORTS(factoryOf, describe)                                         \
    extern "C" __attribute__((visibility("default"))) int32_t DllGetClassObject(                   \
        const qorv::component::Guid &clsid, const qorv::component::Guid &iid, void **out) {        \
        if (!out)                                                                                  \
            return qorv::component::E_POINTER;                                                     \
        *out = nullptr;                                                                            \
        qorv::component::ClassFactory *factory = factoryOf(clsid);                                 \
        if (!factory)                                                                              \
            return qorv::component::CLASS_E_CLASSNOTAVAILABLE;                                     \
        return factory->QueryInterface(iid, out);                                                  \
    }                                                                                              \
    extern "C" __attribute__((visibility("default"))) int32_t DllCanUnloadNow() {                  \
        return qorv::component::ModuleServer::CanUnloadNow();                                      \
    }                                                                                              \
    extern "C" __attribute__((visibility("default"))) int32_t DllRegisterServer() {                \
        return qorv::component::ModuleServer::Register(describe());                                \
    }                                                                                              \
    extern "C" __attribute__((visibility("default"))) int32_t DllUnregisterServer() {              \
        return qorv::component::ModuleServer::Unregister(describe());                              \
    }
