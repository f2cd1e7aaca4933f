#include "vynplayerax/VynplayerAxCtrl.h"

#include "vynplayerax/ControlSurface.h"
#include "vynplayerax/PlayerDlg.h"
#include "vynplayerax/VynplayerAxIds.h"
#include "vynplayerax/VynplayerAxTypeInfo.h"

namespace vynplayerax {

namespace {

const wchar_t *const kVersionKey = L"_Version";

const ControlObject::Identity kIdentity = {
    kControlClassId,
    kDispatchId,
    kPropPageClassId,
    kProperties,
    kPropertyCount,
    kMiscStatus,
    ObjectSafety::SAFE_FOR_UNTRUSTED_CALLER | ObjectSafety::SAFE_FOR_UNTRUSTED_DATA,
};

} // namespace

CVynplayerAxCtrl::CVynplayerAxCtrl() : ControlObject(kIdentity) {}

CVynplayerAxCtrl::~CVynplayerAxCtrl() {
    Close();
}

int32_t CVynplayerAxCtrl::GetProperty(int32_t dispid, Variant *value) {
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

int32_t CVynplayerAxCtrl::PutProperty(int32_t dispid, const Variant &value) {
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

int32_t CVynplayerAxCtrl::InitNew() {
    if (!OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    // The properties are exchanged without defaults: a reset leaves them as they are.
    return S_OK;
}

int32_t CVynplayerAxCtrl::Load(PropertyBag *bag) {
    if (!bag)
        return E_POINTER;
    if (!OnOwnerThread())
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
        PutProperty(kProperties[i].dispid, value);
    }
    m_dirty = false;
    return S_OK;
}

int32_t CVynplayerAxCtrl::Save(PropertyBag *bag, bool clearDirty) {
    if (!bag)
        return E_POINTER;
    if (!OnOwnerThread())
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

int32_t CVynplayerAxCtrl::GetUserTypeName(std::wstring *name) {
    if (!name)
        return E_POINTER;
    *name = ResourceString(kIdsControlTypeName);
    return S_OK;
}

int32_t CVynplayerAxCtrl::ShowInPlace(unsigned long parent, const Rect &rect) {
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
    if (!OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    m_window.Move(rect);
    LayOut(rect);
    return S_OK;
}

int32_t CVynplayerAxCtrl::Close() {
    if (!OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    // The player window is a child of the surface: it goes with the control's window and runs
    // its own shut-down.
    m_surface = nullptr;
    m_window.Destroy();
    SetClientSite(nullptr);
    return S_OK;
}

} // namespace vynplayerax
