#include "frontend/ui/OwnerPlacement.h"

#include <wx/display.h>
#include <wx/window.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace qorvpl {

std::uintptr_t X11WindowOf(wxWindow *window) {
    GtkWidget *widget = window != nullptr ? window->GetHandle() : nullptr;
    GdkWindow *gdkWindow = widget != nullptr ? gtk_widget_get_window(widget) : nullptr;
    if (gdkWindow == nullptr || !GDK_IS_X11_WINDOW(gdkWindow))
        return 0;
    return static_cast<std::uintptr_t>(gdk_x11_window_get_xid(gdkWindow));
}

bool ScreenRectOfWindow(std::uintptr_t window, wxRect &rect) {
    if (window == 0)
        return false;
    GdkDisplay *display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display))
        return false;
    // The owner may belong to another client and may be gone: its errors are trapped.
    gdk_x11_display_error_trap_push(display);
    GdkWindow *gdkWindow =
        gdk_x11_window_foreign_new_for_display(display, static_cast<Window>(window));
    bool found = false;
    if (gdkWindow != nullptr) {
        int x = 0;
        int y = 0;
        gdk_window_get_origin(gdkWindow, &x, &y);
        rect = wxRect(x, y, gdk_window_get_width(gdkWindow), gdk_window_get_height(gdkWindow));
        g_object_unref(gdkWindow);
        found = rect.width > 0 && rect.height > 0;
    }
    if (gdk_x11_display_error_trap_pop(display) != 0)
        return false;
    return found;
}

wxPoint CentredOn(const wxRect &owner, const wxSize &size) {
    return wxPoint(owner.x + (owner.width - size.x) / 2, owner.y + (owner.height - size.y) / 2);
}

wxRect OwnerRectOrScreen(std::uintptr_t window) {
    wxRect rect;
    if (ScreenRectOfWindow(window, rect))
        return rect;
    return wxDisplay(0u).GetGeometry();
}

} // namespace qorvpl
