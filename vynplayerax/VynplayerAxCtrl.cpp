#include "vynplayerax/VynplayerAxCtrl.h"

#include "platform/component/ModuleServer.h"
#include "platform/component/ModuleToolkit.h"
#include "platform/component/PropertyFrame.h"
#include "vynplayerax/ControlSurface.h"
#include "vynplayerax/PlayerDlg.h"
#include "vynplayerax/VynplayerAxIds.h"
#include "vynplayerax/VynplayerAxTypeInfo.h"

#include <cwctype>

namespace vynplayerax {

namespace {

const wchar_t *const kVersionKey = L"_Version";

bool SameName(const std::wstring &a, const wchar_t *b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i])))
            return false;
    return i == a.size() && !b[i];
}

} // namespace

CVynplayerAxCtrl::CVynplayerAxCtrl() {
    ModuleServer::ObjectCreated();
}

CVynplayerAxCtrl::~CVynplayerAxCtrl() {
    Close();
    ModuleServer::ObjectDestroyed();
}

int32_t CVynplayerAxCtrl::QueryInterface(const Guid &iid, void **out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!m_apartment.OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    if (iid == Unknown::IID || iid == Dispatch::IID || iid == kDispatchId)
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

uint32_t CVynplayerAxCtrl::AddRef() {
    return ++m_references;
}

uint32_t CVynplayerAxCtrl::Release() {
    const uint32_t left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

int32_t CVynplayerAxCtrl::GetMemberCount(uint32_t *count) {
    if (!count)
        return E_POINTER;
    if (!m_apartment.OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    *count = static_cast<uint32_t>(kPropertyCount);
    return S_OK;
}

int32_t CVynplayerAxCtrl::GetMember(uint32_t index, MemberDescription *out) {
    if (!out)
        return E_POINTER;
    if (!m_apartment.OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    if (index >= kPropertyCount)
        return E_INVALIDARG;
    const PropertyRow &row = kProperties[index];
    out->name = row.name;
    out->dispid = row.dispid;
    out->type = row.type;
    out->helpString = row.helpString;
    return S_OK;
}

int32_t CVynplayerAxCtrl::GetIDOfName(const std::wstring &name, int32_t *dispid) {
    if (!dispid)
        return E_POINTER;
    if (!m_apartment.OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    for (std::size_t i = 0; i < kPropertyCount; ++i) {
        if (SameName(name, kProperties[i].name)) {
            *dispid = kProperties[i].dispid;
            return S_OK;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

int32_t CVynplayerAxCtrl::Invoke(int32_t dispid, E_INVOKE_KIND kind, Variant *value) {
    if (!value)
        return E_POINTER;
    if (!m_apartment.OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    if (kind == E_INVOKE_PROPERTYPUT)
        return Put(dispid, *value);
    switch (dispid) {
    case kDispidTargetScript:
        *value = Variant::Text(m_targetScript);
        return S_OK;
    case kDispidPlayerSizeX:
        *value = Variant::UI4(m_playerSizeX);
        return S_OK;
    case kDispidPlayerSizeY:
        *value = Variant::UI4(m_playerSizeY);
        return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
}

int32_t CVynplayerAxCtrl::Put(int32_t dispid, const Variant &value) {
    const Variant::E_VARIANT_TYPE type =
        dispid == kDispidTargetScript ? Variant::E_VT_TEXT : Variant::E_VT_UI4;
    if (dispid != kDispidTargetScript && dispid != kDispidPlayerSizeX &&
        dispid != kDispidPlayerSizeY)
        return DISP_E_MEMBERNOTFOUND;
    Variant converted;
    const int32_t result = value.ChangeType(type, &converted);
    if (Failed(result))
        return result;
    // The player window read the values when it was made: a change only marks the control.
    if (dispid == kDispidTargetScript)
        m_targetScript = converted.TextValue();
    else if (dispid == kDispidPlayerSizeX)
        m_playerSizeX = converted.UI4Value();
    else
        m_playerSizeY = converted.UI4Value();
    m_dirty = true;
    return S_OK;
}

int32_t CVynplayerAxCtrl::GetInterfaceSafetyOptions(const Guid &, uint32_t *supported,
                                                    uint32_t *enabled) {
    if (!supported || !enabled)
        return E_POINTER;
    if (!m_apartment.OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    *supported = SAFE_FOR_UNTRUSTED_CALLER | SAFE_FOR_UNTRUSTED_DATA;
    *enabled = SAFE_FOR_UNTRUSTED_CALLER | SAFE_FOR_UNTRUSTED_DATA;
    return S_OK;
}

int32_t CVynplayerAxCtrl::SetInterfaceSafetyOptions(const Guid &, uint32_t, uint32_t) {
    if (!m_apartment.OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    return S_OK;
}

int32_t CVynplayerAxCtrl::GetClassID(Guid *clsid) {
    if (!clsid)
        return E_POINTER;
    *clsid = kControlClassId;
    return S_OK;
}

int32_t CVynplayerAxCtrl::InitNew() {
    if (!m_apartment.OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    // The properties are exchanged without defaults: a reset leaves them as they are.
    return S_OK;
}

int32_t CVynplayerAxCtrl::Load(PropertyBag *bag) {
    if (!bag)
        return E_POINTER;
    if (!m_apartment.OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    // Another version is accepted and converted: the three properties have kept their names
    // and types, so the version is read only to be sure it is a number.
    Variant version;
    if (Succeeded(bag->Read(kVersionKey, &version))) {
        Variant number;
        version.ChangeType(Variant::E_VT_UI4, &number);
    }
    for (std::size_t i = 0; i < kPropertyCount; ++i) {
        Variant value;
        if (Failed(bag->Read(kProperties[i].name, &value)))
            continue;
        Put(kProperties[i].dispid, value);
    }
    m_dirty = false;
    return S_OK;
}

int32_t CVynplayerAxCtrl::Save(PropertyBag *bag, bool clearDirty) {
    if (!bag)
        return E_POINTER;
    if (!m_apartment.OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    int32_t result = bag->Write(kVersionKey, Variant::UI4(kPersistVersion));
    if (Succeeded(result))
        result = bag->Write(L"TargetScript", Variant::Text(m_targetScript));
    if (Succeeded(result))
        result = bag->Write(L"PlayerSizeX", Variant::UI4(m_playerSizeX));
    if (Succeeded(result))
        result = bag->Write(L"PlayerSizeY", Variant::UI4(m_playerSizeY));
    if (Succeeded(result) && clearDirty)
        m_dirty = false;
    return result;
}

int32_t CVynplayerAxCtrl::IsDirty() {
    if (!m_apartment.OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    return m_dirty ? S_OK : S_FALSE;
}

int32_t CVynplayerAxCtrl::GetPageCount(uint32_t *count) {
    if (!count)
        return E_POINTER;
    *count = 1;
    return S_OK;
}

int32_t CVynplayerAxCtrl::GetPage(uint32_t index, Guid *clsid) {
    if (!clsid)
        return E_POINTER;
    if (index != 0)
        return E_INVALIDARG;
    *clsid = kPropPageClassId;
    return S_OK;
}

int32_t CVynplayerAxCtrl::SetClientSite(Unknown *site) {
    if (!m_apartment.OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    if (site)
        site->AddRef();
    if (m_site)
        m_site->Release();
    m_site = site;
    return S_OK;
}

int32_t CVynplayerAxCtrl::GetMiscStatus(uint32_t *status) {
    if (!status)
        return E_POINTER;
    *status = kMiscStatus;
    return S_OK;
}

int32_t CVynplayerAxCtrl::GetUserTypeName(std::wstring *name) {
    if (!name)
        return E_POINTER;
    *name = ResourceString(kIdsControlTypeName);
    return S_OK;
}

int32_t CVynplayerAxCtrl::DoVerb(int32_t verb, unsigned long parent, const Rect &rect) {
    if (!m_apartment.OnOwnerThread())
        return RPC_E_WRONG_THREAD;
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
    if (m_window.Container()) {
        SetObjectRects(rect);
        return S_OK;
    }
    return OnCreate(parent, rect);
}

int32_t CVynplayerAxCtrl::OnCreate(unsigned long parent, const Rect &rect) {
    if (!m_window.Create(parent, rect))
        return E_FAIL;
    m_surface = new ControlSurface(m_window.Container());
    LayOut(rect);
    m_surface->Show();
    // Only both sizes 0 take the default render size; one 0 stays 0.
    if (m_playerSizeX == 0 && m_playerSizeY == 0) {
        m_playerSizeX = 320;
        m_playerSizeY = 240;
    }
    CPlayerDlg *dialog = new CPlayerDlg(m_playerSizeX, m_playerSizeY, m_targetScript, m_surface);
    m_playerDlg = dialog;
    // A failure of the set-up is shown there; the control's window is made all the same.
    if (!dialog->OnInitDialog()) {
        dialog->Destroy();
        return S_OK;
    }
    LayOut(rect);
    dialog->Show();
    return S_OK;
}

void CVynplayerAxCtrl::LayOut(const Rect &) {
    if (!m_surface)
        return;
    const wxSize size = m_window.Container()->GetClientSize();
    m_surface->SetSize(0, 0, size.GetWidth(), size.GetHeight());
    if (m_playerDlg)
        m_playerDlg->SetSize(0, 0, size.GetWidth(), size.GetHeight());
}

int32_t CVynplayerAxCtrl::SetObjectRects(const Rect &rect) {
    if (!m_apartment.OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    m_window.Move(rect);
    LayOut(rect);
    return S_OK;
}

int32_t CVynplayerAxCtrl::Close() {
    if (!m_apartment.OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    // The player window is a child of the surface: it goes with the control's window and runs
    // its own shut-down.
    m_surface = nullptr;
    m_window.Destroy();
    SetClientSite(nullptr);
    return S_OK;
}

} // namespace vynplayerax
