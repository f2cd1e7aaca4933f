/*
 * Builds a modal dialog whose tabs host an object's property pages, each page drawing into the X11
 * window of its tab's panel. The pages are created and given the object before the dialog exists,
 * so a failed creation returns with nothing shown. They are activated once the panels can have
 * windows, and deactivated before the dialog goes out of scope.
 */
#include "platform/component/PropertyFrame.h"
#include "platform/component/Component.h"
#include "platform/component/ModuleToolkit.h"
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <vector>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>

namespace qorv {
namespace component {

namespace {

// A page's X11 window: the tab's panel made native, so that a page of another module can put
// its own window in it.
unsigned long NativeWindowOf(wxWindow *window) {
    GtkWidget *widget = window->GetHandle();
    if (!widget)
        return 0;
    // An unrealized widget has no GdkWindow, and a realized child may still share its parent's X11
    // window, so both steps are needed before there is an id to give away.
    gtk_widget_realize(widget);
    GdkWindow *gdkWindow = gtk_widget_get_window(widget);
    if (!gdkWindow || !gdk_window_ensure_native(gdkWindow))
        return 0;
    return GDK_WINDOW_XID(gdkWindow);
}

} // namespace

int32_t PropertyFrame::ShowModal(Unknown *object, const std::wstring &title) {
    int32_t result = ModuleToolkit::Ensure();
    if (Failed(result))
        return result;
    ComPtr<SpecifyPropertyPages> specify;
    result = specify.From(object);
    if (Failed(result))
        return result;
    uint32_t count = 0;
    specify->GetPageCount(&count);
    std::vector<ComPtr<PropertyPage>> pages;
    for (uint32_t i = 0; i < count; ++i) {
        Guid clsid;
        // A page whose class id cannot be had is skipped, while one that cannot be created ends
        // the call.
        if (Failed(specify->GetPage(i, &clsid)))
            continue;
        ComPtr<PropertyPage> page;
        result = CreateInstance(clsid, nullptr, PropertyPage::IID, page.Out());
        if (Failed(result))
            return result;
        Unknown *objects[] = {object};
        page->SetObjects(1, objects);
        pages.push_back(page);
    }

    wxDialog dialog(nullptr, wxID_ANY, wxString(title.c_str()), wxDefaultPosition, wxDefaultSize,
                    wxDEFAULT_DIALOG_STYLE);
    auto *notebook = new wxNotebook(&dialog, wxID_ANY);
    std::vector<wxPanel *> panels;
    for (auto &page : pages) {
        std::wstring caption;
        // These sizes stand when GetPageInfo writes none; the floor of 1 below also keeps -1 from
        // meaning wx's default size.
        int32_t width = 250;
        int32_t height = 62;
        page->GetPageInfo(&caption, &width, &height);
        auto *panel = new wxPanel(notebook, wxID_ANY, wxDefaultPosition,
                                  wxSize(std::max(width, 1), std::max(height, 1)));
        notebook->AddPage(panel, wxString(caption.c_str()));
        panels.push_back(panel);
    }
    auto *sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(notebook, 1, wxEXPAND | wxALL, 6);
    sizer->Add(dialog.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 6);
    dialog.SetSizerAndFit(sizer);
    // Shown without blocking so that the panels can be realized for Activate; ShowModal then shows
    // it again and waits.
    dialog.Show();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const wxSize size = panels[i]->GetClientSize();
        Rect rect{0, 0, size.GetWidth(), size.GetHeight()};
        pages[i]->Activate(NativeWindowOf(panels[i]), rect);
    }
    dialog.Hide();
    const int answer = dialog.ShowModal();
    // Apply comes first, while the page still has its contents and its object. Cancel skips only
    // that step, and the result is S_OK either way.
    for (auto &page : pages) {
        if (answer == wxID_OK)
            page->Apply();
        page->Deactivate();
        page->SetObjects(0, nullptr);
    }
    return S_OK;
}

} // namespace component
} // namespace qorv
