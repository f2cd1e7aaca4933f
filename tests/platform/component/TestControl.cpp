/*
 * Keeps a colour and a caption and shows the colour in a child window; a separate page object
 * shows a fixed text. Load feeds stored values through PutProperty, so loading and property calls
 * share one conversion, while a click reaches InvertColor from the panel. Changes set m_dirty,
 * which InitNew, Load and a clearing Save reset. The window exists from ShowInPlace until Close or
 * destruction, and Repaint does nothing outside that time.
 */
#include "TestControl.h"
#include "TestControlIds.h"
#include "platform/component/ModuleServer.h"
#include <wx/dcclient.h>
#include <wx/panel.h>
#include <wx/stattext.h>

namespace vyntest {

namespace {

constexpr int32_t kColorId = 1;
constexpr int32_t kCaptionId = 2;
// Load walks these rows in order and uses the names as keys in the property bag. Save spells the
// same names out and must be kept in step.
const PropertyRow kProperties[] = {
    {L"Color", kColorId, Variant::E_VT_UI4, L"Fill colour, 0xRRGGBB"},
    {L"Caption", kCaptionId, Variant::E_VT_TEXT, L"A text kept with the control"},
};

ControlObject::Identity IdentityOf(bool safe) {
    return {safe ? kSafeControlId : kUnsafeControlId,
            kDispatchId,
            kPageId,
            kProperties,
            sizeof kProperties / sizeof kProperties[0],
            kMiscStatus,
            safe ? ObjectSafety::SAFE_FOR_UNTRUSTED_CALLER | ObjectSafety::SAFE_FOR_UNTRUSTED_DATA
                 : 0};
}

} // namespace

// The control's surface: its colour, and a click inverts it.
class ColorPanel : public wxPanel {
public:
    ColorPanel(wxWindow *parent, TestControl *owner) : wxPanel(parent), owner_(owner) {
        // With this style wx does not clear the background first, so OnPaint has to cover the
        // whole client area.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &ColorPanel::OnPaint, this);
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent &) { owner_->InvertColor(); });
    }

private:
    void OnPaint(wxPaintEvent &) {
        wxPaintDC dc(this);
        const uint32_t c = owner_->Color();
        // The colour is split by shifting: 0xFF8000 gives 255, 128, 0. Bits above the low 24 are
        // not drawn.
        const wxColour colour((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
        dc.SetBrush(wxBrush(colour));
        dc.SetPen(wxPen(colour));
        const wxSize size = GetClientSize();
        dc.DrawRectangle(0, 0, size.GetWidth(), size.GetHeight());
    }
    TestControl *owner_;
};

TestControl::TestControl(bool safe)
    : ControlObject(IdentityOf(safe)), safe_(safe), color_(kDefaultColor) {}

TestControl::~TestControl() {
    // The panel and the size handler hold plain pointers to this object, so the window goes before
    // the members do.
    window_.Destroy();
}

int32_t TestControl::GetProperty(int32_t dispid, Variant *value) {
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

int32_t TestControl::PutProperty(int32_t dispid, const Variant &value) {
    Variant converted;
    switch (dispid) {
    case kColorId: {
        // Converting into a local keeps the old colour when the value does not fit. Text such as
        // "320" is accepted as 320.
        const int32_t result = value.ChangeType(Variant::E_VT_UI4, &converted);
        if (Failed(result))
            return result;
        color_ = converted.UI4Value();
        m_dirty = true;
        Repaint();
        return S_OK;
    }
    case kCaptionId: {
        const int32_t result = value.ChangeType(Variant::E_VT_TEXT, &converted);
        if (Failed(result))
            return result;
        caption_ = converted.TextValue();
        m_dirty = true;
        return S_OK;
    }
    }
    return DISP_E_MEMBERNOTFOUND;
}

int32_t TestControl::InitNew() {
    if (!OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    color_ = kDefaultColor;
    caption_.clear();
    m_dirty = false;
    return S_OK;
}

int32_t TestControl::Load(PropertyBag *bag) {
    if (!bag)
        return E_POINTER;
    if (!OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    for (const PropertyRow &row : kProperties) {
        Variant value;
        // A property the bag cannot give keeps its current value. One that cannot be converted
        // stops the load, with earlier rows already applied and the dirty flag as PutProperty left
        // it.
        if (Failed(bag->Read(row.name, &value)))
            continue;
        const int32_t result = PutProperty(row.dispid, value);
        if (Failed(result))
            return result;
    }
    // PutProperty marked the control dirty, but freshly loaded values match the stored ones.
    m_dirty = false;
    return S_OK;
}

int32_t TestControl::Save(PropertyBag *bag, bool clearDirty) {
    if (!bag)
        return E_POINTER;
    if (!OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    int32_t result = bag->Write(L"Color", Variant::UI4(color_));
    if (Succeeded(result))
        result = bag->Write(L"Caption", Variant::Text(caption_));
    // The flag drops only when both values are in the bag, so a failed save still counts as
    // unsaved.
    if (Succeeded(result) && clearDirty)
        m_dirty = false;
    return result;
}

int32_t TestControl::GetUserTypeName(std::wstring *name) {
    if (!name)
        return E_POINTER;
    *name = safe_ ? L"Vyn Test Control" : L"Vyn Test Control (unsafe)";
    return S_OK;
}

int32_t TestControl::ShowInPlace(unsigned long parent, const Rect &rect) {
    // A second call only moves the existing window, so no second panel is made.
    if (window_.Container()) {
        window_.Move(rect);
        return S_OK;
    }
    if (!window_.Create(parent, rect))
        return E_FAIL;
    panel_ = new ColorPanel(window_.Container(), this);
    // The size handler is bound below, so the first size is set by hand.
    panel_->SetSize(window_.Container()->GetClientSize());
    window_.Container()->Bind(wxEVT_SIZE, [this](wxSizeEvent &event) {
        if (panel_)
            panel_->SetSize(event.GetSize());
    });
    panel_->Show();
    return S_OK;
}

int32_t TestControl::SetObjectRects(const Rect &rect) {
    if (!OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    window_.Move(rect);
    if (panel_)
        panel_->SetSize(rect.width, rect.height);
    return S_OK;
}

int32_t TestControl::Close() {
    if (!OnOwnerThread())
        return RPC_E_WRONG_THREAD;
    // Cleared before the window is destroyed, so a size event or Repaint on the way down finds no
    // panel.
    panel_ = nullptr;
    window_.Destroy();
    SetClientSite(nullptr);
    return S_OK;
}

void TestControl::InvertColor() {
    // XOR flips the low 24 bits: 0x808080 becomes 0x7F7F7F, and a second click brings it back.
    color_ ^= 0xFFFFFF;
    m_dirty = true;
    Repaint();
}

void TestControl::Repaint() {
    if (panel_)
        panel_->Refresh();
}

TestPage::TestPage() {
    // Paired with ObjectDestroyed in the destructor, which comes last there, after the window and
    // the object are let go.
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
    // The count is copied because the object may be gone by the return.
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
    // Only the first object is kept, with a reference of its own. A zero count or a null array
    // leaves the page without one.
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
    // Nothing on the page can be edited, so there is nothing to write back.
    return S_OK;
}

} // namespace vyntest
