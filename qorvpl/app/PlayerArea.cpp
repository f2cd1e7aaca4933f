#include "qorvpl/app/PlayerArea.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/dcclient.h>

namespace qorvpl {

CPlayerArea::CPlayerArea(wxWindow *parent, wxWindowID id) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, id, wxDefaultPosition, wxSize(12, 12), wxBORDER_NONE);
    // The engine draws here; painting the area would flicker over its frames.
    Bind(wxEVT_PAINT, [this](wxPaintEvent &) { wxPaintDC dc(this); });
}

std::uintptr_t CPlayerArea::NativeWindow() {
    GtkWidget *widget = GetHandle();
    if (widget == nullptr)
        return 0;
    gtk_widget_realize(widget);
    GdkWindow *window = GTKGetDrawingWindow();
    if (window == nullptr)
        window = gtk_widget_get_window(widget);
    if (window == nullptr || !GDK_IS_X11_WINDOW(window))
        return 0;
    if (!gdk_window_ensure_native(window))
        return 0;
    // The engine's own connection must find the window on the server.
    gdk_display_sync(gdk_window_get_display(window));
    return static_cast<std::uintptr_t>(gdk_x11_window_get_xid(window));
}

} // namespace qorvpl
