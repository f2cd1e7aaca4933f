#pragma once
// The host's C++ interface to the component layer: create registered controls by ProgID or class
// id, register modules, and the interfaces a control offers.
//
// Hosts and modules must be built by the same compiler and standard library: interfaces are
// plain C++ classes. Every object belongs to the thread that created it (a call from another
// thread answers RPC_E_WRONG_THREAD); that thread runs the GLib default main context, or calls
// Apartment::Pump / vyn_pump in its own loop.
#include "platform/component/Apartment.h"
#include "platform/component/ClassFactory.h"
#include "platform/component/ComponentRegistry.h"
#include "platform/component/Dispatch.h"
#include "platform/component/Export.h"
#include "platform/component/ObjectSafety.h"
#include "platform/component/OleControl.h"
#include "platform/component/PersistPropertyBag.h"
#include "platform/component/PropertyBagStore.h"
#include "platform/component/PropertyPage.h"
#include "platform/component/SpecifyPropertyPages.h"
#include <string>

namespace qorv {
namespace component {

//! The class factory of a registered class; REGDB_E_CLASSNOTREG when the class is not
//! registered, CO_E_ERRORINDLL when its module cannot be opened.
VYN_COMPONENT_API int32_t GetClassObject(const Guid &clsid, const Guid &iid, void **out);
//! A new object of a registered class (through its class factory).
VYN_COMPONENT_API int32_t CreateInstance(const Guid &clsid, Unknown *outer, const Guid &iid,
                                         void **out);
//! The class id of a registered ProgID; REGDB_E_CLASSNOTREG when none.
VYN_COMPONENT_API int32_t ClsidFromProgId(const std::wstring &progId, Guid *clsid);
VYN_COMPONENT_API int32_t CreateInstanceByProgId(const std::wstring &progId, Unknown *outer,
                                                 const Guid &iid, void **out);
//! Opens a module and runs its DllRegisterServer (or DllUnregisterServer); `error` gets a
//! message when the path is no module (the result is then CO_E_ERRORINDLL).
VYN_COMPONENT_API int32_t RegisterModule(const std::string &path, bool unregister,
                                         std::string *error);
//! Why nothing can be written where registrations go ("FOLDER: reason"), found by a trial that
//! leaves nothing behind; empty when a file can be written there.
VYN_COMPONENT_API std::string RegistryWriteProblem();

//! A reference to an interface, released on destruction.
template <class T> class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr &other) : p_(other.p_) {
        if (p_)
            p_->AddRef();
    }
    ComPtr &operator=(const ComPtr &other) {
        if (other.p_)
            other.p_->AddRef();
        Reset();
        p_ = other.p_;
        return *this;
    }
    ~ComPtr() { Reset(); }
    //! Releases the current pointer and gives the slot for an out parameter.
    void **Out() {
        Reset();
        return reinterpret_cast<void **>(&p_);
    }
    void Reset() {
        if (p_)
            p_->Release();
        p_ = nullptr;
    }
    //! Queries `source` for this interface.
    template <class U> int32_t From(U *source) {
        Reset();
        if (!source)
            return E_POINTER;
        return source->QueryInterface(T::IID, Out());
    }
    T *Get() const { return p_; }
    T *operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T *p_ = nullptr;
};

} // namespace component
} // namespace qorv
