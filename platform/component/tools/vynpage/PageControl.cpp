/*
 * Creates a component object from its class id, gives it its parameters, activates it in a native
 * child window and then serves the page's requests to move it or to read and write its properties.
 * Create runs these steps in a fixed order and returns nothing half-made. The safety options it
 * reads once into safety_ decide both whether parameters are loaded and whether Put and Get later
 * go through. Property values travel as text in both directions.
 */
#include "PageControl.h"
#include <algorithm>
#include <cstdio>
#include <memory>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/window.h>

namespace qc = qorv::component;

namespace vynpage {

namespace {

void Log(const std::string &line) {
    std::fprintf(stderr, "vynpage: %s\n", line.c_str());
    std::fflush(stderr);
}

std::string Hex(int32_t result) {
    // Ten characters and the terminator always fit, since the cast limits the number to eight
    // digits.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
    return text;
}

// X refuses a size of 0 and sizes beyond 32767, and Xlib's default error handler would end the
// program; positions keep to the 16-bit range too.
int ClampSize(int size) {
    return std::max(1, std::min(8192, size));
}
// Together with the size limit this keeps the far edge in range as well: 16384 + 8192 is 24576.
int ClampPosition(int position) {
    return std::max(-16384, std::min(16384, position));
}

// The child's own X11 window, which the control's window goes into.
unsigned long NativeWindowOf(wxWindow *window) {
    GtkWidget *widget = window->GetHandle();
    // A widget has no GdkWindow until it is realized.
    gtk_widget_realize(widget);
    GdkWindow *gdkWindow = gtk_widget_get_window(widget);
    // A GTK child may draw in its parent's X window; this gives it one of its own, whose id can be
    // handed out.
    if (!gdkWindow || !gdk_window_ensure_native(gdkWindow))
        return 0;
    // Puts it above its siblings, such as the web view.
    gdk_window_raise(gdkWindow);
    return GDK_WINDOW_XID(gdkWindow);
}

} // namespace

// The control is closed while its surrounding window still exists, and the window goes last.
// Either may be null when Create gave up early.
PageControl::~PageControl() {
    if (control_)
        control_->Close();
    control_.Reset();
    object_.Reset();
    if (window_)
        window_->Destroy();
}

PageControl *PageControl::Create(wxWindow *parent, const qc::Guid &clsid, const std::wstring &id,
                                 const Params &params) {
    const std::string name = clsid.ToString();
    qc::ComPtr<qc::Unknown> object;
    int32_t result = qc::CreateInstance(clsid, nullptr, qc::Unknown::IID, object.Out());
    if (result == qc::REGDB_E_CLASSNOTREG) {
        Log("class " + name + " is not registered; object skipped");
        return nullptr;
    }
    if (qc::Failed(result)) {
        Log("class " + name + " cannot be created: " + Hex(result));
        return nullptr;
    }
    // From here each early return destroys the page, which closes and frees whatever was set up so
    // far. The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<PageControl> page(new PageControl);
    page->object_ = object;
    page->id_ = id;
    qc::ComPtr<qc::ObjectSafety> safety;
    // An object without this interface keeps safety_ at 0: its parameters are ignored and Put and
    // Get are refused.
    if (qc::Succeeded(safety.From(object.Get()))) {
        uint32_t supported = 0;
        uint32_t enabled = 0;
        if (qc::Failed(safety->GetInterfaceSafetyOptions(qc::Dispatch::IID, &supported, &enabled)))
            enabled = 0;
        // An option counts only when it is both supported and enabled: supported 1 with enabled 3
        // gives 1.
        page->safety_ = enabled & supported;
    }
    qc::ComPtr<qc::PersistPropertyBag> persist;
    if (qc::Succeeded(persist.From(object.Get()))) {
        // Defaults come first, so the object is initialized even when there are no parameters or
        // they are withheld.
        persist->InitNew();
        if (!params.empty()) {
            if (page->safety_ & qc::ObjectSafety::SAFE_FOR_UNTRUSTED_DATA) {
                qc::PropertyBagStore *bag = qc::PropertyBagStore::Create();
                for (const auto &param : params)
                    bag->Write(param.first, qc::Variant::Text(param.second));
                result = persist->Load(bag);
                // The bag is a plain pointer, so our reference is dropped by hand, whatever Load
                // returned. Refused parameters are only logged and the object is still activated.
                bag->Release();
                if (qc::Failed(result))
                    Log("class " + name + " refused its parameters: " + Hex(result));
            } else {
                Log("class " + name + " is not safe for untrusted data; parameters ignored");
            }
        }
    }
    result = page->control_.From(object.Get());
    if (qc::Failed(result)) {
        Log("class " + name + " is no control: " + Hex(result));
        return nullptr;
    }
    // One pixel is a placeholder until the first Place brings the real box.
    page->window_ = new wxWindow(parent, wxID_ANY, wxPoint(0, 0), wxSize(1, 1));
    const unsigned long xid = NativeWindowOf(page->window_);
    result =
        page->control_->DoVerb(qc::OleControl::VERB_INPLACEACTIVATE, xid, qc::Rect{0, 0, 1, 1});
    if (qc::Failed(result)) {
        Log("class " + name + " cannot be activated: " + Hex(result));
        return nullptr;
    }
    // The caller owns the page from here on.
    return page.release();
}

void PageControl::Place(int x, int y, int width, int height, int visibleWidth, int visibleHeight) {
    // Any overlap with the view counts: x -50 with width 100 shows, x -100 with width 100 ends
    // exactly at the edge and hides.
    const bool inView = width > 0 && height > 0 && x < visibleWidth && y < visibleHeight &&
                        x + width > 0 && y + height > 0;
    if (!inView) {
        window_->Hide();
        return;
    }
    const int w = ClampSize(width);
    const int h = ClampSize(height);
    window_->SetSize(ClampPosition(x), ClampPosition(y), w, h);
    window_->Show();
    // The rectangle is relative to the child window, so it starts at 0,0, and it uses the clamped
    // size to match that window.
    control_->SetObjectRects(qc::Rect{0, 0, w, h});
}

int32_t PageControl::Put(const std::wstring &name, const std::wstring &value) {
    // Checked before the object is touched, so a refused caller cannot even learn which names
    // exist.
    if (!(safety_ & qc::ObjectSafety::SAFE_FOR_UNTRUSTED_CALLER))
        return qc::E_ACCESSDENIED;
    qc::ComPtr<qc::Dispatch> dispatch;
    int32_t result = dispatch.From(object_.Get());
    int32_t dispid = 0;
    if (qc::Succeeded(result))
        result = dispatch->GetIDOfName(name, &dispid);
    if (qc::Failed(result))
        return result;
    // Sent as text whatever type the property has.
    qc::Variant v = qc::Variant::Text(value);
    return dispatch->Invoke(dispid, qc::Dispatch::E_INVOKE_PROPERTYPUT, &v);
}

int32_t PageControl::Get(const std::wstring &name, std::wstring *value) {
    if (!(safety_ & qc::ObjectSafety::SAFE_FOR_UNTRUSTED_CALLER))
        return qc::E_ACCESSDENIED;
    qc::ComPtr<qc::Dispatch> dispatch;
    int32_t result = dispatch.From(object_.Get());
    int32_t dispid = 0;
    if (qc::Succeeded(result))
        result = dispatch->GetIDOfName(name, &dispid);
    if (qc::Failed(result))
        return result;
    qc::Variant v;
    result = dispatch->Invoke(dispid, qc::Dispatch::E_INVOKE_PROPERTYGET, &v);
    qc::Variant text;
    // Numbers and booleans are turned into text here, such as 5 into "5" and true into "true". On
    // any failure `value` is left as it was.
    if (qc::Succeeded(result))
        result = v.ChangeType(qc::Variant::E_VT_TEXT, &text);
    if (qc::Succeeded(result))
        *value = text.TextValue();
    return result;
}

} // namespace vynpage
