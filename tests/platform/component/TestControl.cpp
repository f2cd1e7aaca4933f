#include "TestControl.h"
#include "TestControlIds.h"
#include "platform/component/ModuleServer.h"
#include "platform/component/ModuleToolkit.h"
#include "platform/component/PropertyFrame.h"
#include <cwctype>
#include <wx/dcclient.h>
#include <wx/panel.h>
#include <wx/stattext.h>

namespace vyntest {

namespace {

struct PropertyRow {
    const wchar_t *name;
    int32_t dispid;
    Variant::E_VARIANT_TYPE type;
    const wchar_t *help;
};
constexpr int32_t kColorId = 1;
constexpr int32_t kCaptionId = 2;
const PropertyRow kProperties[] = {
    {L"Color", kColorId, Variant::E_VT_UI4, L"Fill colour, 0xRRGGBB"},
    {L"Caption", kCaptionId, Variant::E_VT_TEXT, L"A text kept with the control"},
};

bool SameName(const std::wstring &a, const wchar_t *b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i])))
            return false;
    return i == a.size() && !b[i];
}

} // namespace

// The control's surface: its colour, and a click inverts it.
class ColorPanel : public wxPanel {
public:
    ColorPanel(wxWindow *parent, TestControl *owner) : wxPanel(parent), owner_(owner) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &ColorPanel::OnPaint, this);
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent &) { owner_->InvertColor(); });
    }

private:
    void OnPaint(wxPaintEvent &) {
        wxPaintDC dc(this);
        const uint32_t c = owner_->Color();
        const wxColour colour((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
        dc.SetBrush(wxBrush(colour));
        dc.SetPen(wxPen(colour));
        const wxSize size = GetClientSize();
        dc.DrawRectangle(0, 0, size.GetWidth(), size.GetHeight());
    }
    TestControl *owner_;
};

TestControl::TestControl(bool safe) : safe_(safe), color_(kDefaultColor) {
    ModuleServer::ObjectCreated();
}

TestControl::~TestControl() {
    window_.Destroy();
    if (site_)
        site_->Release();
    ModuleServer::ObjectDestroyed();
}

int32_t TestControl::QueryInterface(const Guid &iid, void **out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!apartment_.OnOwnerThread())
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

uint32_t TestControl::AddRef() {
    return ++references_;
}

uint32_t TestControl::Release() {
    const uint32_t left = --references_;
    if (left == 0)
        delete this;
    return left;
}

int32_t TestControl::GetMemberCount(uint32_t *count) {
    if (!count)
        return E_POINTER;
    if (!apartment_.OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    *count = sizeof kProperties / sizeof kProperties[0];
    return S_OK;
}

int32_t TestControl::GetMember(uint32_t index, MemberDescription *out) {
    if (!out)
        return E_POINTER;
    if (!apartment_.OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    if (index >= sizeof kProperties / sizeof kProperties[0])
        return E_INVALIDARG;
    const PropertyRow &row = kProperties[index];
    out->name = row.name;
    out->dispid = row.dispid;
    out->type = row.type;
    out->helpString = row.help;
    return S_OK;
}

int32_t TestControl::GetIDOfName(const std::wstring &name, int32_t *dispid) {
    if (!dispid)
        return E_POINTER;
    if (!apartment_.OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    for (const PropertyRow &row : kProperties) {
        if (SameName(name, row.name)) {
            *dispid = row.dispid;
            return S_OK;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

int32_t TestControl::Invoke(int32_t dispid, E_INVOKE_KIND kind, Variant *value) {
    if (!value)
        return E_POINTER;
    if (!apartment_.OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    if (kind == E_INVOKE_PROPERTYPUT)
        return Put(dispid, *value);
    switch (dispid) {
    case kColorId:
        *value = Variant::UI4(color_);
        return S_OK;
    case kCaptionId:
        *value = Variant::Text(caption_);
        return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
}

int32_t TestControl::Put(int32_t dispid, const Variant &value) {
    Variant converted;
    switch (dispid) {
    case kColorId: {
        const int32_t result = value.ChangeType(Variant::E_VT_UI4, &converted);
        if (Failed(result))
            return result;
        color_ = converted.UI4Value();
        dirty_ = true;
        Repaint();
        return S_OK;
    }
    case kCaptionId: {
        const int32_t result = value.ChangeType(Variant::E_VT_TEXT, &converted);
        if (Failed(result))
            return result;
        caption_ = converted.TextValue();
        dirty_ = true;
        return S_OK;
    }
    }
    return DISP_E_MEMBERNOTFOUND;
}

int32_t TestControl::GetInterfaceSafetyOptions(const Guid &, uint32_t *supported,
                                               uint32_t *enabled) {
    if (!supported || !enabled)
        return E_POINTER;
    if (!apartment_.OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    const uint32_t answer = safe_ ? SAFE_FOR_UNTRUSTED_CALLER | SAFE_FOR_UNTRUSTED_DATA : 0;
    *supported = answer;
    *enabled = answer;
    return S_OK;
}

int32_t TestControl::SetInterfaceSafetyOptions(const Guid &, uint32_t, uint32_t) {
    if (!apartment_.OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    return S_OK;
}

int32_t TestControl::GetClassID(Guid *clsid) {
    if (!clsid)
        return E_POINTER;
    *clsid = safe_ ? kSafeControlId : kUnsafeControlId;
    return S_OK;
}

int32_t TestControl::InitNew() {
    if (!apartment_.OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    color_ = kDefaultColor;
    caption_.clear();
    dirty_ = false;
    return S_OK;
}

int32_t TestControl::Load(PropertyBag *bag) {
    if (!bag)
        return E_POINTER;
    if (!apartment_.OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    for (const PropertyRow &row : kProperties) {
        Variant value;
        if (Failed(bag->Read(row.name, &value)))
            continue;
        const int32_t result = Put(row.dispid, value);
        if (Failed(result))
            return result;
    }
    dirty_ = false;
    return S_OK;
}

int32_t TestControl::Save(PropertyBag *bag, bool clearDirty) {
    if (!bag)
        return E_POINTER;
    if (!apartment_.OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    int32_t result = bag->Write(L"Color", Variant::UI4(color_));
    if (Succeeded(result))
        result = bag->Write(L"Caption", Variant::Text(caption_));
    if (Succeeded(result) && clearDirty)
        dirty_ = false;
    return result;
}

int32_t TestControl::IsDirty() {
    if (!apartment_.OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    return dirty_ ? S_OK : S_FALSE;
}

int32_t TestControl::GetPageCount(uint32_t *count) {
    if (!count)
        return E_POINTER;
    *count = 1;
    return S_OK;
}

int32_t TestControl::GetPage(uint32_t index, Guid *clsid) {
    if (!clsid)
        return E_POINTER;
    if (index != 0)
        return E_INVALIDARG;
    *clsid = kPageId;
    return S_OK;
}

int32_t TestControl::SetClientSite(Unknown *site) {
    if (!apartment_.OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    if (site)
        site->AddRef();
    if (site_)
        site_->Release();
    site_ = site;
    return S_OK;
}

int32_t TestControl::GetMiscStatus(uint32_t *status) {
    if (!status)
        return E_POINTER;
    *status = kMiscStatus;
    return S_OK;
}

int32_t TestControl::GetUserTypeName(std::wstring *name) {
    if (!name)
        return E_POINTER;
    *name = safe_ ? L"Vyn Test Control" : L"Vyn Test Control (unsafe)";
    return S_OK;
}

int32_t TestControl::DoVerb(int32_t verb, unsigned long parent, const Rect &rect) {
    if (!apartment_.OnOwnerThread())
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
    if (window_.Container()) {
        window_.Move(rect);
        return S_OK;
    }
    if (!window_.Create(parent, rect))
        return E_FAIL;
    panel_ = new ColorPanel(window_.Container(), this);
    panel_->SetSize(window_.Container()->GetClientSize());
    window_.Container()->Bind(wxEVT_SIZE, [this](wxSizeEvent &event) {
        if (panel_)
            panel_->SetSize(event.GetSize());
    });
    panel_->Show();
    return S_OK;
}

int32_t TestControl::SetObjectRects(const Rect &rect) {
    if (!apartment_.OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    window_.Move(rect);
    if (panel_)
        panel_->SetSize(rect.width, rect.height);
    return S_OK;
}

int32_t TestControl::Close() {
    if (!apartment_.OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    panel_ = nullptr;
    window_.Destroy();
    SetClientSite(nullptr);
    return S_OK;
}

void TestControl::InvertColor() {
    color_ ^= 0xFFFFFF;
    dirty_ = true;
    Repaint();
}

void TestControl::Repaint() {
    if (panel_)
        panel_->Refresh();
}

TestPage::TestPage() {
    ModuleServer::ObjectCreated();
}

TestPage::~TestPage() {
    window_.Destroy();
    if (object_)
        object_->Release();
    ModuleServer::ObjectDestroyed();
}

int32_t TestPage::QueryInterface(const Guid &iid, void **out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!apartment_.OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    if (iid != Unknown::IID && iid != PropertyPage::IID)
        return E_NOINTERFACE;
    *out = static_cast<PropertyPage *>(this);
    AddRef();
    return S_OK;
}

uint32_t TestPage::AddRef() {
    return ++references_;
}

uint32_t TestPage::Release() {
    const uint32_t left = --references_;
    if (left == 0)
        delete this;
    return left;
}

int32_t TestPage::GetPageInfo(std::wstring *caption, int32_t *width, int32_t *height) {
    if (!caption || !width || !height)
        return E_POINTER;
    *caption = L"全般";
    *width = 250;
    *height = 62;
    return S_OK;
}

int32_t TestPage::SetObjects(uint32_t count, Unknown **objects) {
    if (!apartment_.OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    if (object_)
        object_->Release();
    object_ = count > 0 && objects ? objects[0] : nullptr;
    if (object_)
        object_->AddRef();
    return S_OK;
}

int32_t TestPage::Activate(unsigned long parent, const Rect &rect) {
    if (!apartment_.OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    if (!parent || !window_.Create(parent, rect))
        return E_FAIL;
    new wxStaticText(window_.Container(), wxID_ANY, "Properties of the test control");
    return S_OK;
}

int32_t TestPage::Deactivate() {
    window_.Destroy();
    return S_OK;
}

int32_t TestPage::Apply() {
    return S_OK;
}

} // namespace vyntest
