/*
 * Answers the part of a control's interfaces that is the same for every control, out of the
 * constant identity it was built with, and leaves property values and the window to the derived
 * class. Invoke passes on to GetProperty or PutProperty, and DoVerb to ShowInPlace or the property
 * frame. Null outs are tested before the owner thread; GetClassID, GetMiscStatus and the page
 * methods skip the thread check, as they read only the constant identity.
 */
#include "platform/component/ControlObject.h"

#include "platform/component/ModuleServer.h"
#include "platform/component/ModuleToolkit.h"
#include "platform/component/PropertyFrame.h"

#include <cwctype>

namespace qorv {
namespace component {

namespace {

bool SameName(const std::wstring &a, const wchar_t *b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i])))
            return false;
    // Both strings must end together: "Vol" against "Volume" leaves the loop at i = 3 with b[3]
    // still 'u', so a prefix is no match.
    return i == a.size() && !b[i];
}

} // namespace

ControlObject::ControlObject(const Identity &identity) : m_identity(identity) {
    ModuleServer::ObjectCreated();
}

// Runs after the derived destructor, so the module's object count drops only once the derived
// members are gone; until then DllCanUnloadNow answers S_FALSE.
ControlObject::~ControlObject() {
    if (m_site)
        m_site->Release();
    ModuleServer::ObjectDestroyed();
}

int32_t ControlObject::QueryInterface(const Guid &iid, void **out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    // Each base is a separate subobject, hence the casts. Unknown is answered through Dispatch, so
    // asking for it gives the same pointer each time.
    if (iid == Unknown::IID || iid == Dispatch::IID || iid == m_identity.dispatchId)
        *out = static_cast<Dispatch *>(this);
    else if (iid == ObjectSafety::IID)
        *out = static_cast<ObjectSafety *>(this);
    else if (iid == PersistPropertyBag::IID)
        *out = static_cast<PersistPropertyBag *>(this);
    else if (iid == SpecifyPropertyPages::IID)
        *out = static_cast<SpecifyPropertyPages *>(this);
    else if (iid == OleControl::IID)
        *out = static_cast<OleControl *>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

uint32_t ControlObject::AddRef() {
    return ++m_references;
}

uint32_t ControlObject::Release() {
    // The count is copied because no member may be read after the delete. ModuleClassFactory
    // relies on this path: it drops its own reference after QueryInterface, so a refused interface
    // takes the count from 1 to 0 and frees the object.
    const uint32_t left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

int32_t ControlObject::GetMemberCount(uint32_t *count) {
    if (!count)
        return E_POINTER;
    if (!OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    *count = static_cast<uint32_t>(m_identity.propertyCount);
    return S_OK;
}

int32_t ControlObject::GetMember(uint32_t index, MemberDescription *out) {
    if (!out)
        return E_POINTER;
    if (!OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    if (index >= m_identity.propertyCount)
        return E_INVALIDARG;
    const PropertyRow &row = m_identity.properties[index];
    out->name = row.name;
    out->dispid = row.dispid;
    out->type = row.type;
    out->helpString = row.helpString;
    return S_OK;
}

int32_t ControlObject::GetIDOfName(const std::wstring &name, int32_t *dispid) {
    if (!dispid)
        return E_POINTER;
    if (!OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    // The first matching row wins; without a match `*dispid` keeps its old value.
    for (std::size_t i = 0; i < m_identity.propertyCount; ++i) {
        if (SameName(name, m_identity.properties[i].name)) {
            *dispid = m_identity.properties[i].dispid;
            return S_OK;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

int32_t ControlObject::Invoke(int32_t dispid, E_INVOKE_KIND kind, Variant *value) {
    if (!value)
        return E_POINTER;
    if (!OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    if (kind == E_INVOKE_PROPERTYPUT)
        return PutProperty(dispid, *value);
    return GetProperty(dispid, value);
}

int32_t ControlObject::GetInterfaceSafetyOptions(const Guid &, uint32_t *supported,
                                                 uint32_t *enabled) {
    if (!supported || !enabled)
        return E_POINTER;
    if (!OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    *supported = m_identity.safety;
    *enabled = m_identity.safety;
    return S_OK;
}

int32_t ControlObject::SetInterfaceSafetyOptions(const Guid &, uint32_t, uint32_t) {
    if (!OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    return S_OK;
}

int32_t ControlObject::GetClassID(Guid *clsid) {
    if (!clsid)
        return E_POINTER;
    *clsid = m_identity.classId;
    return S_OK;
}

int32_t ControlObject::IsDirty() {
    if (!OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    // S_FALSE is a success code too, so callers must compare with S_OK instead of testing for
    // failure.
    return m_dirty ? S_OK : S_FALSE;
}

int32_t ControlObject::GetPageCount(uint32_t *count) {
    if (!count)
        return E_POINTER;
    *count = 1;
    return S_OK;
}

int32_t ControlObject::GetPage(uint32_t index, Guid *clsid) {
    if (!clsid)
        return E_POINTER;
    if (index != 0)
        return E_INVALIDARG;
    *clsid = m_identity.pageClassId;
    return S_OK;
}

int32_t ControlObject::SetClientSite(Unknown *site) {
    if (!OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    // The new reference is taken before the old one is dropped: when the same site is set again
    // and the control holds its last reference, releasing first would destroy it. Null just clears
    // the site.
    if (site)
        site->AddRef();
    if (m_site)
        m_site->Release();
    m_site = site;
    return S_OK;
}

int32_t ControlObject::GetMiscStatus(uint32_t *status) {
    if (!status)
        return E_POINTER;
    *status = m_identity.miscStatus;
    return S_OK;
}

int32_t ControlObject::DoVerb(int32_t verb, unsigned long parent, const Rect &rect) {
    if (!OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    // Comes before the verb is looked at, so a toolkit failure is returned even for a verb refused
    // below.
    int32_t result = ModuleToolkit::Ensure();
    if (Failed(result))
        return result;
    if (verb == VERB_PROPERTIES) {
        std::wstring title;
        GetUserTypeName(&title);
        return PropertyFrame::ShowModal(static_cast<Dispatch *>(this), title);
    }
    if (verb != VERB_INPLACEACTIVATE && verb != VERB_SHOW)
        return E_NOTIMPL;
    return ShowInPlace(parent, rect);
}

} // namespace component
} // namespace qorv
